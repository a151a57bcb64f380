// CGallerySerializationStream: the stream through which the binary manifest cache is written and read,
// with the patching calls that make the image relocatable: a record is written with its pointer fields
// as they are, and each field is then overwritten with the absolute position of the data it points to,
// which is appended at the end.
//
// Writing collects the image in memory and publishes it on Close() crash-safely (temporary file beside
// the target, synced and renamed over it), so a reader never sees a torn cache and a failed write
// leaves no partial file. The image lives in one block of anonymous memory that grows by remapping
// (its pages move, not its bytes), and a patch is a store into it. Reading copies straight from the
// file into the caller's buffer, so that a whole image arrives with one copy: a small file through its
// descriptor, a large one (kMapFrom bytes and more) out of a read-only mapping, each large read's pages
// mapped just before the copy and dropped just after, which copies faster than read(2) and leaves no more
// of the file in the process than the read at hand. A large file that another program shortens while it
// is read fails the read instead of ending the process. Positions and lengths are 64-bit values of which
// only the low 32 bits are used: an image is limited to 4 GiB.
#pragma once

#include "support/Result.h"
#include "support/Limits.h"
#include "support/Text.h"

#include <cstddef>
#include <cstdint>

class CGallerySerializationStream
{
  public:
    // Largest image written or read.
    static constexpr uint64_t kMaxLength = Limits::kMaxCacheImageBytes;
    // Files of this size and more are read through a mapping.
    static constexpr uint64_t kMapFrom = uint64_t(1) << 20;

    [[nodiscard]] static HRESULT CreateInstance(CGallerySerializationStream **out);
    static void DeleteInstance(CGallerySerializationStream **inOut);
    ~CGallerySerializationStream();

    // write: creates the file's directory (E_FAIL when that fails) and starts a new image for the file.
    // Read: S_FALSE when the file does not exist, else a readable stream on it. E_FAIL without a stream.
    [[nodiscard]] HRESULT Open(const CAtlString &path, bool write);
    // Publishes a written image (S_OK only when the whole file is in place) or closes the read stream.
    [[nodiscard]] HRESULT Close();
    // Abandons a written image: Close() then publishes nothing and the target stays as it was.
    void Cancel();

    uint64_t GetPosition() const { return m_position; }
    [[nodiscard]] HRESULT Seek(uint64_t position);
    uint64_t GetLength() const { return m_length; }

    // 0 for count 0; E_INVALIDARG for null bytes.
    [[nodiscard]] HRESULT Write(const void *bytes, uint64_t count);
    // 8 bytes, little-endian.
    [[nodiscard]] HRESULT Write(uint64_t value);
    // Appends zero bytes until the end position is a multiple of alignment relative to base.
    [[nodiscard]] HRESULT PadTo(uint64_t base, uint64_t alignment);
    // E_INVALIDARG without got; E_FAIL when exact and fewer bytes arrived, and for every read once the
    // file turned out to be shorter than when it was opened.
    [[nodiscard]] HRESULT Read(void *buffer, uint64_t count, uint64_t *got, bool exact);

    // Writes value into the 8-byte field at recordPosition + fieldOffset and returns to the current
    // position.
    [[nodiscard]] HRESULT Serialize(uint64_t recordPosition, uint64_t fieldOffset, uint64_t value);
    // Puts the end position into that field, then appends the bytes at the end.
    [[nodiscard]] HRESULT Serialize(uint64_t recordPosition, uint64_t fieldOffset, const void *bytes, uint64_t count);
    // The same with the string's characters and its terminating zero, 4 bytes per character.
    [[nodiscard]] HRESULT Serialize(uint64_t recordPosition, uint64_t fieldOffset, const wchar_t *text);

    // The bytes written so far (write mode), e.g. to checksum them.
    const unsigned char *GetWrittenBytes() const;

  private:
    CGallerySerializationStream() = default;
    // Write mode: room for at least bytes in the block; false when memory ran out.
    bool Reserve(uint64_t bytes);
    void ReleaseBlock();
    // Read mode, a large file: copies count bytes from the position into buffer; false when the file was
    // shortened meanwhile.
    bool CopyMapped(void *buffer, uint64_t count);

    CAtlString m_path;
    bool m_write = false;
    bool m_failed = false;
    unsigned char *m_block = nullptr; // write mode: the image, m_length bytes of m_capacity
    uint64_t m_capacity = 0;
    int m_fd = -1;                           // read mode
    const unsigned char *m_mapped = nullptr; // read mode, a large file: all of it
    bool m_shortened = false;                // read mode: a read met the end of a shortened file
    uint64_t m_position = 0;
    uint64_t m_length = 0;
};
