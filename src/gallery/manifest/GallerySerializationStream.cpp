// The cache stream: an in-memory image published through CSaveFile when writing, a plain file
// descriptor when reading.
#include "gallery/manifest/GallerySerializationStream.h"

#include "gallery/manifest/GalleryFileOps_p.h"
#include "support/KeldaPath.h"
#include "support/Limits.h"
#include "support/MappedGuard.h"
#include "support/RegularFile.h"
#include "support/SaveFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

namespace
{

#ifndef MADV_POPULATE_READ
constexpr int MADV_POPULATE_READ = 22;
#endif

// Reads of at least this many bytes have their pages mapped ahead of the copy and dropped after it;
// smaller ones fault their pages in as they go.
constexpr uint64_t kMappedPiece = uint64_t(64) << 10;

// The 8-byte little-endian form of every stored value and offset.
void StoreLittleEndian(uint64_t value, unsigned char *to)
{
    for (int i = 0; i < 8; ++i)
        to[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

HRESULT CGallerySerializationStream::CreateInstance(CGallerySerializationStream **out)
{
    if (!out || *out) return E_INVALIDARG;
    *out = new (std::nothrow) CGallerySerializationStream;
    return *out ? S_OK : E_OUTOFMEMORY;
}

void CGallerySerializationStream::DeleteInstance(CGallerySerializationStream **inOut)
{
    if (!inOut || !*inOut) return;
    delete *inOut;
    *inOut = nullptr;
}

CGallerySerializationStream::~CGallerySerializationStream()
{
    // An image that was never closed is not published.
    m_failed = true;
    (void)Close();
}

HRESULT CGallerySerializationStream::Open(const CAtlString &path, bool write)
{
    (void)Close(); // a stream reopened before its Close gives up the earlier image
    m_path = path;
    m_position = m_length = 0;
    m_failed = false;
    m_write = write;
    const CKeldaFilePath file(path);
    if (write) {
        if (!GalleryFileOps::MakeDirectories(file.GetDirectoryPath())) return E_FAIL;
        return Reserve(uint64_t(64) << 10) ? S_OK : E_FAIL;
    }
    if (!file.FileExists()) return S_FALSE;
    // A FIFO or a device in place of the image neither blocks nor feeds the reader.
    m_fd = RegularFile::OpenForReading(Text::ToUtf8(path), Limits::kMaxCacheImageBytes, &m_length);
    if (m_fd < 0) return E_FAIL;
    if (m_length >= kMapFrom) {
        // Private and read-only: the program replaces a cache by renaming a new file over it, which
        // leaves this mapping of the old one intact. Without a mapping the file is read as a small one.
        MappedGuard::Install();
        void *mapped = ::mmap(nullptr, static_cast<size_t>(m_length), PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (mapped != MAP_FAILED) m_mapped = static_cast<const unsigned char *>(mapped);
    }
    return S_OK;
}

HRESULT CGallerySerializationStream::Close()
{
    HRESULT hr = S_OK;
    if (m_block) {
        if (m_failed) {
            hr = E_FAIL;
        } else {
            const std::string_view bytes(reinterpret_cast<const char *>(m_block), static_cast<size_t>(m_length));
            if (!CSaveFile::WriteWholeFile(CKeldaFilePath(m_path), bytes)) hr = E_FAIL;
        }
        ReleaseBlock();
    }
    if (m_mapped) {
        ::munmap(const_cast<unsigned char *>(m_mapped), static_cast<size_t>(m_length));
        m_mapped = nullptr;
    }
    m_shortened = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return hr;
}

void CGallerySerializationStream::Cancel()
{
    m_failed = true;
}

HRESULT CGallerySerializationStream::Seek(uint64_t position)
{
    if (position > kMaxLength) return E_FAIL;
    if (m_fd >= 0) {
        if (!m_mapped && ::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0) return E_FAIL;
        m_position = position;
        return S_OK;
    }
    if (!m_block) return E_FAIL;
    m_position = position;
    return S_OK;
}

HRESULT CGallerySerializationStream::Write(const void *bytes, uint64_t count)
{
    if (count == 0) return S_OK;
    if (!bytes) return E_INVALIDARG;
    if (!m_block || m_failed) return E_FAIL;
    if (count > kMaxLength || m_position > kMaxLength - count || !Reserve(m_position + count)) {
        m_failed = true;
        return E_FAIL;
    }
    // Bytes between the end and a position beyond it were never written: the block is still zero there.
    std::memcpy(m_block + m_position, bytes, static_cast<size_t>(count));
    m_position += count;
    if (m_position > m_length) m_length = m_position;
    return S_OK;
}

HRESULT CGallerySerializationStream::Write(uint64_t value)
{
    unsigned char bytes[8];
    StoreLittleEndian(value, bytes);
    return Write(bytes, sizeof bytes);
}

HRESULT CGallerySerializationStream::PadTo(uint64_t base, uint64_t alignment)
{
    static const unsigned char zeros[16] = {};
    if (alignment == 0 || alignment > sizeof zeros) return E_INVALIDARG;
    const uint64_t used = (m_length - base) % alignment;
    if (!used) return S_OK;
    HRESULT hr = m_position == m_length ? S_OK : Seek(m_length);
    if (SUCCEEDED(hr)) hr = Write(zeros, alignment - used);
    return hr;
}

bool CGallerySerializationStream::CopyMapped(void *buffer, uint64_t count)
{
    static const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t from = m_position / page * page;
    const uint64_t to = (m_position + count + page - 1) / page * page;
    auto *pages = const_cast<unsigned char *>(m_mapped);
    // Mapping a large read's pages in one call spares a fault per few pages (older kernels refuse the
    // advice, and the copy faults them in instead).
    if (count >= kMappedPiece) (void)::madvise(pages + from, static_cast<size_t>(to - from), MADV_POPULATE_READ);
    bool shortened = false;
    {
        const MappedGuard::Scope guard(m_mapped, static_cast<size_t>(m_length));
        std::memcpy(buffer, m_mapped + m_position, static_cast<size_t>(count));
        shortened = guard.Shortened();
    }
    if (shortened) {
        m_shortened = true;
        return false;
    }
    // The pages the read has gone past leave the mapping (a later read of them maps them again).
    const uint64_t copied = (m_position + count) / page * page;
    if (count >= kMappedPiece && copied > from)
        (void)::madvise(pages + from, static_cast<size_t>(copied - from), MADV_DONTNEED);
    return true;
}

HRESULT CGallerySerializationStream::Read(void *buffer, uint64_t count, uint64_t *got, bool exact)
{
    if (!got) return E_INVALIDARG;
    *got = 0;
    if (!buffer && count) return E_FAIL;
    size_t n = 0;
    HRESULT hr = S_OK;
    if (m_shortened) {
        return E_FAIL;
    } else if (m_mapped) {
        n = static_cast<size_t>(m_position < m_length ? std::min(count, m_length - m_position) : 0);
        if (n && !CopyMapped(buffer, n)) return E_FAIL;
    } else if (m_fd >= 0) {
        auto *p = static_cast<unsigned char *>(buffer);
        while (n < count) {
            const ssize_t got =
                ::read(m_fd, p + n, static_cast<size_t>(std::min<uint64_t>(count - n, Limits::kMaxStreamReadBytes)));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                hr = E_FAIL;
                break;
            }
            if (got == 0) break;
            n += static_cast<size_t>(got);
        }
    } else if (m_block) {
        n = static_cast<size_t>(m_position < m_length ? std::min(count, m_length - m_position) : 0);
        if (n) std::memcpy(buffer, m_block + m_position, n);
    } else {
        return E_FAIL;
    }
    m_position += n;
    *got = n;
    if (FAILED(hr)) return hr;
    return exact && n != count ? E_FAIL : S_OK;
}

HRESULT CGallerySerializationStream::Serialize(uint64_t recordPosition, uint64_t fieldOffset, uint64_t value)
{
    // A field inside what is written already is a store into the image; the position stays.
    if (m_block && !m_failed && recordPosition <= m_length && fieldOffset <= m_length - recordPosition &&
        m_length - recordPosition - fieldOffset >= 8) {
        StoreLittleEndian(value, m_block + recordPosition + fieldOffset);
        return S_OK;
    }
    const uint64_t here = m_position;
    HRESULT hr = Seek(recordPosition + fieldOffset);
    if (SUCCEEDED(hr)) hr = Write(value);
    if (SUCCEEDED(hr)) hr = Seek(here);
    if (FAILED(hr)) m_failed = true;
    return hr;
}

HRESULT CGallerySerializationStream::Serialize(uint64_t recordPosition, uint64_t fieldOffset, const void *bytes,
                                               uint64_t count)
{
    if (!bytes && count) return E_INVALIDARG;
    HRESULT hr = m_position == m_length ? S_OK : Seek(m_length);
    if (SUCCEEDED(hr)) hr = Serialize(recordPosition, fieldOffset, m_length);
    if (SUCCEEDED(hr)) hr = Write(bytes, count);
    return hr;
}

HRESULT CGallerySerializationStream::Serialize(uint64_t recordPosition, uint64_t fieldOffset, const wchar_t *text)
{
    static const wchar_t empty[1] = {0};
    if (!text) text = empty;
    static_assert(sizeof(wchar_t) == 4, "cache strings are 4 bytes per character");
    return Serialize(recordPosition, fieldOffset, text, (std::wcslen(text) + 1) * sizeof(wchar_t));
}

const unsigned char *CGallerySerializationStream::GetWrittenBytes() const
{
    return m_block;
}

bool CGallerySerializationStream::Reserve(uint64_t bytes)
{
    if (bytes <= m_capacity) return true;
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    uint64_t capacity = std::max(bytes, m_capacity * 2);
    capacity = std::min(capacity, kMaxLength + page);
    capacity = (capacity + page - 1) / page * page;
    void *block = m_block ? ::mremap(m_block, m_capacity, static_cast<size_t>(capacity), MREMAP_MAYMOVE)
                          : ::mmap(nullptr, static_cast<size_t>(capacity), PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    m_block = static_cast<unsigned char *>(block);
    m_capacity = capacity;
#ifdef MADV_HUGEPAGE
    // Large images are written and checksummed in one sweep: 2 MiB pages spare a fault per 4 KiB.
    if (m_capacity >= (uint64_t(4) << 20)) (void)::madvise(m_block, static_cast<size_t>(m_capacity), MADV_HUGEPAGE);
#endif
    return true;
}

void CGallerySerializationStream::ReleaseBlock()
{
    if (m_block) ::munmap(m_block, static_cast<size_t>(m_capacity));
    m_block = nullptr;
    m_capacity = 0;
}
