// The process-wide list of managed blocks and the two kinds of block (heap, mapped file).
#include "gallery/records/GalleryMemory.h"

#include "gallery/facade/Gallery.h"
#include "support/Limits.h"
#include "support/RegularFile.h"
#include "support/Text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace
{

// Live blocks are published in a fixed table of address ranges so that the question asked on every
// free ("is this inside a cache image?") never takes a lock: destroying a manifest asks it once per
// string and record. Entering and leaving blocks is rare and serialised by a mutex; readers only load
// atomics. Blocks beyond the table fall back to a locked overflow list, which readers consult only
// while it is non-empty.
constexpr size_t kSlots = 64;

struct Slot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0}; // 0 while the slot is free or being filled
    std::atomic<bool> clean{false};
};

Slot g_slots[kSlots];
std::atomic<size_t> g_slotsInUse{0}; // high-water mark of the slots ever filled
std::atomic<size_t> g_overflowCount{0};

std::mutex &BlocksMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<const CGalleryMemory *> &Overflow()
{
    static std::vector<const CGalleryMemory *> blocks;
    return blocks;
}

void Enter(const CGalleryMemory *block)
{
    const auto begin = reinterpret_cast<uintptr_t>(block->GetBase());
    const auto end = begin + static_cast<uintptr_t>(block->GetLength());
    std::lock_guard<std::mutex> guard(BlocksMutex());
    for (size_t i = 0; i < kSlots; ++i) {
        Slot &slot = g_slots[i];
        if (slot.begin.load(std::memory_order_relaxed) != 0) continue;
        slot.begin.store(begin, std::memory_order_relaxed);
        slot.end.store(end, std::memory_order_release);
        if (g_slotsInUse.load(std::memory_order_relaxed) <= i) g_slotsInUse.store(i + 1, std::memory_order_release);
        return;
    }
    Overflow().push_back(block);
    g_overflowCount.fetch_add(1, std::memory_order_release);
}

void Leave(const CGalleryMemory *block)
{
    const auto begin = reinterpret_cast<uintptr_t>(block->GetBase());
    std::lock_guard<std::mutex> guard(BlocksMutex());
    for (size_t i = 0; i < kSlots; ++i) {
        Slot &slot = g_slots[i];
        if (slot.begin.load(std::memory_order_relaxed) != begin) continue;
        slot.clean.store(false, std::memory_order_relaxed);
        slot.end.store(0, std::memory_order_release);
        slot.begin.store(0, std::memory_order_relaxed);
        return;
    }
    auto &blocks = Overflow();
    const auto found = std::find(blocks.begin(), blocks.end(), block);
    if (found == blocks.end()) return;
    blocks.erase(found);
    g_overflowCount.fetch_sub(1, std::memory_order_release);
}

// The table slot of the live block holding address, or null (also for blocks in the overflow list).
Slot *SlotOf(uintptr_t address)
{
    const size_t used = g_slotsInUse.load(std::memory_order_acquire);
    for (size_t i = 0; i < used; ++i) {
        const uintptr_t end = g_slots[i].end.load(std::memory_order_acquire);
        if (address < end && address >= g_slots[i].begin.load(std::memory_order_relaxed)) return &g_slots[i];
    }
    return nullptr;
}

} // namespace

namespace
{

// The arena chain being filled on this thread: the head that owns it and the block handed out from.
thread_local CGalleryMemory **t_arenaHead = nullptr;
thread_local CGalleryMemory *t_arenaCurrent = nullptr;

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kArenaAlignment = 8;
// Arenas this large get 2 MiB pages: on a virtual machine every first touch of a 4 KiB page costs
// microseconds, and a large model touches tens of thousands of them.
constexpr size_t kHugePageArena = size_t(8) << 20;

} // namespace

HRESULT CGalleryMemory::CreateArena(size_t reserve, CGalleryMemory **out)
{
    if (!out || *out) return E_INVALIDARG;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const bool huge = reserve >= kHugePageArena;
    const size_t unit = huge ? kHugePage : page;
    if (reserve > SIZE_MAX / 2) return E_OUTOFMEMORY;
    const size_t length = (std::max<size_t>(reserve, page) + unit - 1) / unit * unit;
    // Over-map by one unit so the block can start on a huge-page boundary; the rest goes back at once.
    const size_t mapped = length + (huge ? kHugePage : 0);
    void *raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return E_OUTOFMEMORY;
    auto *base = static_cast<unsigned char *>(raw);
    if (huge) {
        const auto address = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (address + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
        const size_t head = aligned - address;
        if (head) ::munmap(raw, head);
        if (kHugePage - head) ::munmap(reinterpret_cast<void *>(aligned + length), kHugePage - head);
        base = reinterpret_cast<unsigned char *>(aligned);
        (void)::madvise(base, length, MADV_HUGEPAGE); // only advice: small pages work as well
    }
    auto *block = static_cast<CGalleryMemory *>(std::calloc(1, sizeof(CGalleryMemory)));
    if (!block) {
        ::munmap(base, length);
        return E_OUTOFMEMORY;
    }
    block->m_base = base;
    block->m_length = length;
    block->m_fd = -1;
    block->m_arena = 1;
    Enter(block);
    *out = block;
    return S_OK;
}

void CGalleryMemory::AppendChain(CGalleryMemory **head, CGalleryMemory *tail)
{
    if (!head || !tail || *head == tail) return;
    if (!*head) {
        *head = tail;
        return;
    }
    CGalleryMemory *last = *head;
    while (last->m_next)
        last = last->m_next;
    last->m_next = tail;
}

void *CGalleryMemory::ArenaAllocate(size_t bytes)
{
    CGalleryMemory *block = t_arenaCurrent;
    if (!block) return nullptr;
    if (bytes > SIZE_MAX - kArenaAlignment) return nullptr;
    const size_t size = (std::max<size_t>(bytes, 1) + kArenaAlignment - 1) & ~(kArenaAlignment - 1);
    if (block->m_length - block->m_used < size) {
        // Full: a new block twice the size (at least this allocation) goes at the end of the chain.
        CGalleryMemory *next = nullptr;
        const size_t grown = block->m_length > SIZE_MAX / 4 ? size : static_cast<size_t>(block->m_length) * 2;
        if (FAILED(CreateArena(std::max(grown, size), &next))) return nullptr;
        block->m_next = next;
        t_arenaCurrent = block = next;
    }
    void *p = block->m_base + block->m_used;
    block->m_used += size;
    return p;
}

bool CGalleryMemory::ArenaExtend(void *address, size_t oldBytes, size_t newBytes)
{
    CGalleryMemory *block = t_arenaCurrent;
    if (!block || !address || newBytes < oldBytes || newBytes > SIZE_MAX - kArenaAlignment) return false;
    const auto round = [](size_t n) { return (std::max<size_t>(n, 1) + kArenaAlignment - 1) & ~(kArenaAlignment - 1); };
    auto *at = static_cast<unsigned char *>(address);
    if (at < block->m_base || at + round(oldBytes) != block->m_base + block->m_used) return false;
    const size_t more = round(newBytes) - round(oldBytes);
    if (block->m_length - block->m_used < more) return false;
    block->m_used += more;
    return true;
}

bool CGalleryMemory::ArenaActive()
{
    return t_arenaCurrent != nullptr;
}

void *CGalleryMemory::AllocateZeroed(size_t bytes)
{
    if (t_arenaCurrent) return ArenaAllocate(bytes); // never falls back: arena records own only arena memory
    return std::calloc(1, bytes ? bytes : 1);
}

void CGalleryMemory::FreeZeroed(void *address)
{
    if (!IsManagedMemory(address)) std::free(address);
}

bool CGalleryMemory::InCurrentArena(const void *address)
{
    if (!t_arenaHead || !address) return false;
    for (const CGalleryMemory *block = *t_arenaHead; block; block = block->m_next)
        if (block->m_arena && block->Contains(address)) return true;
    return false;
}

uint64_t CGalleryMemory::ArenaBytesUsed(const CGalleryMemory *head)
{
    uint64_t used = 0;
    for (; head; head = head->m_next)
        used += head->m_used;
    return used;
}

CGalleryArenaScope::CGalleryArenaScope(CGalleryMemory **head, size_t reserve)
{
    if (!head || t_arenaHead) return;
    if (!*head && FAILED(CGalleryMemory::CreateArena(reserve, head))) return;
    CGalleryMemory *last = *head;
    while (last->m_next)
        last = last->m_next;
    if (!last->m_arena) return; // a cache image is never filled
    t_arenaHead = head;
    t_arenaCurrent = last;
    m_active = true;
}

CGalleryArenaScope::~CGalleryArenaScope()
{
    if (!m_active) return;
    t_arenaHead = nullptr;
    t_arenaCurrent = nullptr;
}

CGalleryArenaPause::CGalleryArenaPause() : m_saved(t_arenaCurrent), m_savedHead(t_arenaHead)
{
    t_arenaHead = nullptr;
    t_arenaCurrent = nullptr;
}

CGalleryArenaPause::~CGalleryArenaPause()
{
    t_arenaHead = m_savedHead;
    t_arenaCurrent = m_saved;
}

HRESULT CGalleryMemory::CreateInstance(size_t size, CGalleryMemory **out)
{
    if (!out || *out) return E_INVALIDARG;
    auto *block = static_cast<CGalleryMemory *>(std::calloc(1, sizeof(CGalleryMemory)));
    if (!block) return E_OUTOFMEMORY;
    block->m_fd = -1;
    block->m_base = static_cast<unsigned char *>(std::calloc(size ? size : 1, 1));
    if (!block->m_base) {
        std::free(block);
        return E_OUTOFMEMORY;
    }
    block->m_length = size;
    Enter(block);
    *out = block;
    return S_OK;
}

HRESULT CGalleryMemory::CreateInstance(const wchar_t *filePath, CGalleryMemory **out)
{
    if (!out || *out || !filePath) return E_INVALIDARG;
    const CAtlStringA path = Text::ToUtf8(filePath);
    uint64_t size = 0;
    const int fd = RegularFile::OpenForReading(path, Limits::kMaxCacheImageBytes, &size);
    if (fd < 0) return E_FAIL;
    if (size == 0) {
        ::close(fd);
        return E_FAIL;
    }
    void *base = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
        ::close(fd);
        return E_FAIL;
    }
    auto *block = static_cast<CGalleryMemory *>(std::calloc(1, sizeof(CGalleryMemory)));
    if (!block) {
        ::munmap(base, static_cast<size_t>(size));
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    block->m_base = static_cast<unsigned char *>(base);
    block->m_length = size;
    block->m_fd = fd;
    block->m_mapped = 1;
    Enter(block);
    *out = block;
    return S_OK;
}

void CGalleryMemory::DeleteInstance(CGalleryMemory **inOut)
{
    if (!inOut || !*inOut) return;
    CGalleryMemory *block = *inOut;
    *inOut = nullptr;
    while (block) {
        CGalleryMemory *next = block->m_next;
        Leave(block);
        if (block->m_mapped) {
            ::munmap(block->m_base, static_cast<size_t>(block->m_length));
            ::close(block->m_fd);
        } else if (block->m_arena) {
            ::munmap(block->m_base, static_cast<size_t>(block->m_length));
        } else {
            std::free(block->m_base);
        }
        std::free(block);
        block = next;
    }
}

bool CGalleryMemory::Contains(const void *address) const
{
    const auto *p = static_cast<const unsigned char *>(address);
    return m_base && p >= m_base && p < m_base + m_length;
}

bool CGalleryMemory::IsManagedMemory(const void *address)
{
    if (!address || address == CGallery::EmptyString) return true;
    if (SlotOf(reinterpret_cast<uintptr_t>(address))) return true;
    if (g_overflowCount.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> guard(BlocksMutex());
    for (const CGalleryMemory *block : Overflow())
        if (block->Contains(address)) return true;
    return false;
}

void CGalleryMemory::MarkClean(const CGalleryMemory *block)
{
    if (!block || !block->m_base || block->m_next) return;
    if (Slot *slot = SlotOf(reinterpret_cast<uintptr_t>(block->m_base)))
        slot->clean.store(true, std::memory_order_release);
}

void CGalleryMemory::NoteWrite(const void *address)
{
    if (!address) return;
    // The arena being filled on this thread is not clean yet; nothing to look up.
    if (t_arenaCurrent && t_arenaCurrent->Contains(address)) return;
    Slot *slot = SlotOf(reinterpret_cast<uintptr_t>(address));
    if (slot && slot->clean.load(std::memory_order_relaxed)) slot->clean.store(false, std::memory_order_release);
}

bool CGalleryMemory::IsInCleanBlock(const void *address)
{
    if (!address) return false;
    const Slot *slot = SlotOf(reinterpret_cast<uintptr_t>(address));
    return slot && slot->clean.load(std::memory_order_acquire);
}
