#include "core/events/ZOREventPool.h"

#include <windows.h>

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

// Every block, pooled or not, starts with this header; the object follows.
// owner is the pool's address with the shard in its low bits (the pool is
// aligned to 64 bytes), or 0 for a heap block.
struct ZOREventPool::Header {
    std::uintptr_t owner;
    std::atomic<Header*> next;  // while free: the next free block of the shard
};

namespace {
const std::uint64_t kPointerBits = 48;
const std::uint64_t kPointerMask = (std::uint64_t(1) << kPointerBits) - 1;

inline std::uint64_t packed(void* block, std::uint64_t count) {
    return (count << kPointerBits) | (reinterpret_cast<std::uintptr_t>(block) & kPointerMask);
}

inline std::uint64_t countOf(std::uint64_t head) {
    return head >> kPointerBits;
}

std::size_t shardOfThisThread(std::size_t shards) {
    // Thread ids are multiples of four.
    return (static_cast<std::size_t>(::GetCurrentThreadId()) >> 2) % shards;
}
}  // namespace

static_assert(sizeof(std::uintptr_t) + sizeof(std::atomic<void*>) <= ZOREventPool::kHeaderBytes,
              "the block header fits its room");
static_assert(alignof(ZOREventPool) >= 64, "the shard fits the low bits of the pool's address");
static_assert(ZOREventPool::kBlockBytes % ZOREventPool::kHeaderBytes == 0,
              "blocks keep the alignment of the slab");

ZOREventPool::ZOREventPool(std::size_t maxBlocks_)
    : slabLock(new ZORMutexWindows(false, "EventPool slab lock")), made(0), maxBlocks(maxBlocks_) {}

ZOREventPool::~ZOREventPool() {
    for (void* slab : slabs)
        ::operator delete(slab);
    delete slabLock;
}

void* ZOREventPool::allocateUnpooled(std::size_t size) {
    Header* header = static_cast<Header*>(::operator new(size + kHeaderBytes));
    header->owner = 0;
    header->next.store(nullptr, std::memory_order_relaxed);
    return reinterpret_cast<char*>(header) + kHeaderBytes;
}

void ZOREventPool::release(void* object) noexcept {
    if (object == nullptr)
        return;
    Header* header = reinterpret_cast<Header*>(static_cast<char*>(object) - kHeaderBytes);
    if (header->owner == 0) {
        ::operator delete(header);
        return;
    }
    ZOREventPool* pool = reinterpret_cast<ZOREventPool*>(header->owner & ~std::uintptr_t(63));
    pool->giveBack(header, header->owner & 63);
}

ZOREventPool::Header* ZOREventPool::pop(std::size_t index) {
    Shard& shard = shards[index];
    std::uint64_t head = shard.head.load(std::memory_order_acquire);
    for (;;) {
        Header* block = reinterpret_cast<Header*>(head & kPointerMask);
        if (block == nullptr)
            return nullptr;
        // The block may be taken by another thread meanwhile; its memory
        // stays a block of this pool all the same, and the count in the head
        // makes the exchange fail.
        Header* next = block->next.load(std::memory_order_relaxed);
        if (shard.head.compare_exchange_weak(head, packed(next, countOf(head) + 1),
                                             std::memory_order_acquire,
                                             std::memory_order_acquire)) {
            // The next event of this thread will most likely be built in
            // next: its lines are fetched meanwhile, since after the log
            // writer's run a long free list is seldom still in the cache.
            if (next != nullptr) {
                __builtin_prefetch(next, 1);
                __builtin_prefetch(reinterpret_cast<char*>(next) + 64, 1);
                __builtin_prefetch(reinterpret_cast<char*>(next) + 128, 1);
            }
            return block;
        }
    }
}

void* ZOREventPool::take() {
    const std::size_t index = shardOfThisThread(kShards);
    const std::uintptr_t owner = reinterpret_cast<std::uintptr_t>(this) | index;
    for (;;) {
        if (Header* block = pop(index)) {
            // A block taken over from another shard comes back to this one.
            block->owner = owner;
            return reinterpret_cast<char*>(block) + kHeaderBytes;
        }
        // This thread's shard is empty: before the pool grows, it takes over
        // the free blocks of another shard, all at once, so that it does not
        // come back for each block (the shard of a thread that has ended
        // keeps its blocks otherwise).
        if (stealInto(index))
            continue;
        if (!refill(index))
            return nullptr;
    }
}

bool ZOREventPool::stealInto(std::size_t index) {
    for (std::size_t i = 1; i < kShards; ++i) {
        Shard& victim = shards[(index + i) % kShards];
        std::uint64_t head = victim.head.load(std::memory_order_acquire);
        while ((head & kPointerMask) != 0) {
            if (!victim.head.compare_exchange_weak(head, packed(nullptr, countOf(head) + 1),
                                                   std::memory_order_acquire,
                                                   std::memory_order_acquire))
                continue;
            // The whole list is ours: it becomes this shard's list if that is
            // still empty, else its blocks join it one by one.
            Header* chain = reinterpret_cast<Header*>(head & kPointerMask);
            Shard& own = shards[index];
            std::uint64_t ownHead = own.head.load(std::memory_order_relaxed);
            while ((ownHead & kPointerMask) == 0) {
                if (own.head.compare_exchange_weak(ownHead, packed(chain, countOf(ownHead) + 1),
                                                   std::memory_order_release,
                                                   std::memory_order_relaxed))
                    return true;
            }
            while (chain != nullptr) {
                Header* next = chain->next.load(std::memory_order_relaxed);
                giveBack(chain, index);
                chain = next;
            }
            return true;
        }
    }
    return false;
}

void ZOREventPool::giveBack(Header* block, std::size_t index) noexcept {
    Shard& shard = shards[index];
    std::uint64_t head = shard.head.load(std::memory_order_relaxed);
    do {
        block->next.store(reinterpret_cast<Header*>(head & kPointerMask),
                          std::memory_order_relaxed);
    } while (!shard.head.compare_exchange_weak(head, packed(block, countOf(head) + 1),
                                               std::memory_order_release,
                                               std::memory_order_relaxed));
}

bool ZOREventPool::refill(std::size_t index) {
    ZORMutexLock guard(slabLock);
    // Another thread of this shard may have refilled it meanwhile.
    if ((shards[index].head.load() & kPointerMask) != 0)
        return true;
    if (made.load() + kBlocksPerSlab > maxBlocks)
        return false;
    slabs.reserve(slabs.size() + 1);
    char* slab = static_cast<char*>(::operator new(kSlabBytes));
    if ((reinterpret_cast<std::uintptr_t>(slab) + kSlabBytes) > kPointerMask) {
        ::operator delete(slab);
        return false;
    }
    slabs.push_back(slab);
    made.fetch_add(kBlocksPerSlab);
    const std::uintptr_t owner = reinterpret_cast<std::uintptr_t>(this) | index;
    for (std::size_t i = kBlocksPerSlab; i-- > 0;) {
        Header* block = reinterpret_cast<Header*>(slab + i * kBlockBytes);
        block->owner = owner;
        giveBack(block, index);
    }
    return true;
}

std::size_t ZOREventPool::freeBlocks() const {
    std::size_t count = 0;
    for (const Shard& shard : shards) {
        for (Header* block = reinterpret_cast<Header*>(shard.head.load() & kPointerMask);
             block != nullptr; block = block->next.load())
            ++count;
    }
    return count;
}
