// Loading a document for KELDASax: a plain file, or a gzip copy inflated in memory.
#include "support/KELDASax.h"

#include "support/RegularFile.h"

#include <zlib.h>

#include <algorithm>

namespace
{

bool ReadWholeFile(const CAtlStringA &path, size_t maxBytes, std::vector<char> *bytes)
{
    return RegularFile::ReadAll(path, maxBytes, *bytes);
}

// Inflates every gzip member of the input, in blocks of 131072 bytes; more than maxBytes fails.
bool Gunzip(const std::vector<char> &in, size_t maxBytes, std::vector<char> *out)
{
    constexpr size_t kBlock = Limits::kXmlInflateBlock;
    out->clear();
    if (in.empty()) return false;
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    bool ok = false;
    for (;;) {
        if (out->size() >= maxBytes + 1) break; // one byte past the limit is proof enough
        const size_t have = out->size();
        const size_t step = std::min(kBlock, maxBytes + 1 - have);
        out->resize(have + step);
        zs.next_out = reinterpret_cast<Bytef *>(out->data() + have);
        zs.avail_out = static_cast<uInt>(step);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        out->resize(have + (step - zs.avail_out));
        if (out->size() > maxBytes) break;
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0) {
                ok = true;
                break;
            }
            if (inflateReset(&zs) != Z_OK) break; // another member follows
            continue;
        }
        if (rc != Z_OK) break;                            // damaged data
        if (zs.avail_in == 0 && zs.avail_out != 0) break; // truncated: input used up, stream not ended
    }
    inflateEnd(&zs);
    if (!ok) out->clear();
    return ok;
}

bool HasGzExtension(const CAtlStringA &path)
{
    return path.size() >= 3 && Text::EqualsNoCaseAscii(std::string_view(path).substr(path.size() - 3), ".gz");
}

} // namespace

HRESULT KELDASax::LoadDocument(const CAtlStringA &path, std::vector<char> *bytes, size_t maxBytes)
{
    if (!bytes) return E_INVALIDARG;
    maxBytes = std::min(maxBytes, kMaxDocumentBytes);
    std::vector<char> raw;
    const bool gz = HasGzExtension(path);
    // The compressed file itself is never larger than what it inflates to, give or take its header.
    if (!ReadWholeFile(path, gz ? kMaxDocumentBytes : maxBytes, &raw)) return E_FAIL;
    if (!gz) {
        *bytes = std::move(raw);
        return S_OK;
    }
    std::vector<char> inflated;
    if (!Gunzip(raw, maxBytes, &inflated)) return E_FAIL;
    inflated.shrink_to_fit();
    *bytes = std::move(inflated);
    return S_OK;
}

HRESULT KELDASax::ReadXmlFileUtf8(const CAtlStringA &path, KELDASaxContentHandler *handler, size_t maxBytes)
{
    if (!handler) return E_INVALIDARG;
    std::vector<char> bytes;
    const HRESULT hr = LoadDocument(path, &bytes, maxBytes);
    if (FAILED(hr)) return hr;
    return ReadXml(bytes.data(), bytes.size(), handler);
}

HRESULT KELDASax::ReadXmlFile(const CAtlString &path, KELDASaxContentHandler *handler, size_t maxBytes)
{
    return ReadXmlFileUtf8(Text::ToUtf8(path), handler, maxBytes);
}
