// CGalleryMemory: one block of bytes that owns records loaded from a binary manifest cache, or built by
// an XML open (an arena). Every live block is entered in a process-wide list; records, collections and
// strings inside a live block are "managed" and never freed one by one.
//
// An arena is a chain of reserved, lazily committed anonymous blocks that a manifest's XML open fills
// from the front: while a CGalleryArenaScope is alive on a thread, every allocation of the gallery
// model made on that thread (records, strings, arrays, string-pair buffers) comes from it, zero-filled,
// with no per-allocation header or free. The manifest holds the chain and releases it whole.
#pragma once

#include "support/Result.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class CGalleryMemory
{
  public:
    // A zero-filled heap block of size bytes.
    [[nodiscard]] static HRESULT CreateInstance(size_t size, CGalleryMemory **out);
    // The whole file mapped read-only and private; the descriptor stays open while the block lives.
    [[nodiscard]] static HRESULT CreateInstance(const wchar_t *filePath, CGalleryMemory **out);
    // An empty arena with room for about reserve bytes (address space only; pages are committed as
    // they are first written). Large arenas are advised onto 2 MiB pages.
    [[nodiscard]] static HRESULT CreateArena(size_t reserve, CGalleryMemory **out);
    // Frees the block and every block chained behind it.
    static void DeleteInstance(CGalleryMemory **inOut);

    // Links the chain tail (with its blocks) behind the chain at *head, which takes ownership of it; an
    // empty *head simply becomes tail. Records built in one manifest's arena can then move into another
    // manifest that lives longer.
    static void AppendChain(CGalleryMemory **head, CGalleryMemory *tail);

    // The arena current on this thread (see CGalleryArenaScope): bytes from it, 8-byte aligned and
    // zero-filled, or null when no arena is current (the caller then uses the heap) or it cannot grow.
    static void *ArenaAllocate(size_t bytes);
    static bool ArenaActive();
    // Grows the current arena's latest allocation, at address with oldBytes, to newBytes in place when
    // nothing was allocated after it and the block has room; false otherwise (nothing changes).
    static bool ArenaExtend(void *address, size_t oldBytes, size_t newBytes);
    // Zero-filled bytes from the current arena, or from the heap when none is current; null when out
    // of memory. Freed with FreeZeroed, or any free of the model that skips managed memory.
    static void *AllocateZeroed(size_t bytes);
    static void FreeZeroed(void *address);
    // Whether address lies in the arena current on this thread.
    static bool InCurrentArena(const void *address);
    // Bytes handed out by the arena chain at head (for measurements).
    static uint64_t ArenaBytesUsed(const CGalleryMemory *head);

    unsigned char *GetBase() const { return m_base; }
    uint64_t GetLength() const { return m_length; }
    bool Contains(const void *address) const;
    bool IsArena() const { return m_arena != 0; }

    // True for null, the shared empty string and any address inside a live block.
    static bool IsManagedMemory(const void *address);

    // A block whose records, once loaded, own nothing outside it is "clean": destroying such a record
    // needs no walk through its members. MarkClean is called when loading has finished; every
    // allocation or transfer of ownership that stores into a block (strings, arrays, sub-records,
    // collection members) calls NoteWrite with the address written, which makes the block dirty for
    // the rest of its life. Blocks beyond the lock-free table are never clean.
    // An arena chain of more than one block is never marked clean: a record in one block may own
    // something in another, which the per-block marks could not follow.
    static void MarkClean(const CGalleryMemory *block);
    static void NoteWrite(const void *address);
    static bool IsInCleanBlock(const void *address);

  private:
    friend class CGalleryArenaScope;
    unsigned char *m_base;
    uint64_t m_length;
    int32_t m_fd; // mapped file, -1 for a heap block or an arena
    uint8_t m_mapped;
    uint8_t m_arena;
    uint64_t m_used;        // arena: bytes handed out from the front
    CGalleryMemory *m_next; // the next block of the chain
};
static_assert(std::is_standard_layout_v<CGalleryMemory>);

// Makes the arena chain at *head current on this thread for the scope's life, creating it with the
// given reserve when *head is null. Scopes do not nest: an inner scope leaves the outer arena current.
// Code that may allocate gallery memory for something other than the manifest being built (an
// observer called back from the parse) runs inside a CGalleryArenaPause.
class CGalleryArenaScope
{
  public:
    CGalleryArenaScope(CGalleryMemory **head, size_t reserve);
    ~CGalleryArenaScope();
    CGalleryArenaScope(const CGalleryArenaScope &) = delete;
    CGalleryArenaScope &operator=(const CGalleryArenaScope &) = delete;
    bool Active() const { return m_active; }

  private:
    bool m_active = false;
};

class CGalleryArenaPause
{
  public:
    CGalleryArenaPause();
    ~CGalleryArenaPause();
    CGalleryArenaPause(const CGalleryArenaPause &) = delete;
    CGalleryArenaPause &operator=(const CGalleryArenaPause &) = delete;

  private:
    CGalleryMemory *m_saved;
    CGalleryMemory **m_savedHead;
};
