// The switch between the two ways of reading a cache image, apart from the tests that use it (their
// fixture shares the cache namespace's name).
#include "CacheTestSupport.h"

#include "gallery/manifest/GalleryCache_p.h"
#include "support/Limits.h"

void CacheTest::UseConcurrentCacheRead(bool on)
{
    // Pieces of an odd size, each read only when the relocation waits for it, so that characters and
    // blocks straddle what has arrived.
    if (on)
        GalleryCache::SetConcurrentRead(0, 7, true);
    else
        GalleryCache::SetConcurrentRead(GalleryCache::kConcurrentReadFrom, Limits::kCacheReadPiece, false);
}
