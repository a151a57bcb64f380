// Loading a document for KELDASax: a plain file is mapped, a gzip copy inflated in memory.
#include "support/KELDASax.h"

#include "support/MappedGuard.h"
#include "support/RegularFile.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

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

// A plain document is parsed straight from a private read-only mapping of the file: no buffer the size
// of the file is zero-filled and no copy is made out of the page cache. As the parse moves on, the pages
// well behind it are dropped from the mapping, so a large document never holds more than a window of
// itself in the process; a page needed again (the name of an element still open) is simply read back
// from the file. The program replaces its documents by renaming a new file over them, which leaves a
// mapping of the old one intact.
class MappedDocument
{
  public:
    MappedDocument(const CAtlStringA &path, size_t maxBytes)
    {
        uint64_t size = 0;
        m_fd = RegularFile::OpenForReading(path, maxBytes, &size);
        if (m_fd < 0 || size == 0) return;
        MappedGuard::Install();
        void *base = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (base == MAP_FAILED) return;
        m_base = static_cast<const char *>(base);
        m_size = static_cast<size_t>(size);
        // This thread parses this mapping now (a document opened from within a parse takes over).
        m_guard.emplace(m_base, m_size);
        (void)::madvise(base, static_cast<size_t>(size), MADV_SEQUENTIAL);
    }
    ~MappedDocument()
    {
        if (m_base) {
            m_guard.reset();
            ::munmap(const_cast<char *>(m_base), m_size);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    MappedDocument(const MappedDocument &) = delete;
    MappedDocument &operator=(const MappedDocument &) = delete;

    // Opened, but empty or not mappable: read it the ordinary way.
    bool Opened() const { return m_fd >= 0; }
    const char *Data() const { return m_base; }
    size_t Size() const { return m_size; }
    bool Large() const { return m_size > 4 * kWindow; }
    // Whether the file was shortened while it was mapped (its missing part read as zero bytes).
    bool Shortened() const { return m_guard && m_guard->Shortened(); }

    // Called with the parse position (every kConsumedStep bytes or so): drops the pages more than a
    // window behind it.
    static constexpr size_t kConsumedStep = size_t(1) << 20;
    void Consumed(size_t position)
    {
        if (!m_base || position < m_dropped + 2 * kWindow) return;
        static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t until = (position - kWindow) / page * page;
        if (until <= m_dropped) return;
        (void)::madvise(const_cast<char *>(m_base) + m_dropped, until - m_dropped, MADV_DONTNEED);
        m_dropped = until;
    }

  private:
    static constexpr size_t kWindow = size_t(8) << 20;
    int m_fd = -1;
    const char *m_base = nullptr;
    size_t m_size = 0;
    size_t m_dropped = 0;
    std::optional<MappedGuard::Scope> m_guard;
};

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
    maxBytes = std::min(maxBytes, kMaxDocumentBytes);
    if (!HasGzExtension(path)) {
        MappedDocument document(path, maxBytes);
        if (!document.Opened()) return E_FAIL;
        if (document.Data()) {
            // Small documents have nothing to drop; one read from UTF-16 is parsed from its UTF-8 copy.
            const bool utf16 = static_cast<unsigned char>(document.Data()[0]) >= 0xFE;
            HRESULT hr = S_OK;
            if (!document.Large() || utf16) {
                hr = ReadXml(document.Data(), document.Size(), handler);
            } else {
                ProgressHook hook;
                hook.call = [](void *context, size_t offset) {
                    static_cast<MappedDocument *>(context)->Consumed(offset);
                };
                hook.context = &document;
                hook.every = MappedDocument::kConsumedStep;
                hr = ReadXml(document.Data(), document.Size(), handler, hook);
            }
            // Whatever the handler was told, a document that lost its end meanwhile is not read.
            return document.Shortened() ? E_FAIL : hr;
        }
    }
    std::vector<char> bytes;
    const HRESULT hr = LoadDocument(path, &bytes, maxBytes);
    if (FAILED(hr)) return hr;
    return ReadXml(bytes.data(), bytes.size(), handler);
}

HRESULT KELDASax::ReadXmlFile(const CAtlString &path, KELDASaxContentHandler *handler, size_t maxBytes)
{
    return ReadXmlFileUtf8(Text::ToUtf8(path), handler, maxBytes);
}
