// Memory for the host's events: fixed blocks that hold an event and its
// texts, reused as the log writer deletes the events it has written.
//
// The blocks are kept in shards chosen by thread id (the DLL uses no
// thread-local storage), each a lock-free stack. Taking a block pops it from
// the calling thread's shard; deleting an event pushes its block back onto
// the shard of the thread that took it, from whatever thread, without a
// lock. A thread whose shard has run dry takes over the free blocks of
// another shard at once (those of a thread that has ended, say); only when
// every shard is dry does it take the pool's lock, to carve a new slab.
//
// Bounds: at most maxBlocks blocks are ever made; beyond them, and for an
// event larger than a block, make() puts the event on the heap. The pool
// frees every slab when it is destroyed, so every block must have come back
// by then: the event queue owns the pool and deletes its events first.
#ifndef ZOR_CORE_EVENTS_ZOREVENTPOOL_H
#define ZOR_CORE_EVENTS_ZOREVENTPOOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/events/ZOREventInfo.h"

class ZORMutex;

class ZOREventPool {
public:
    static constexpr std::size_t kBlockBytes = 256;
    static constexpr std::size_t kHeaderBytes = 16;
    static constexpr std::size_t kObjectBytes = kBlockBytes - kHeaderBytes;
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    static constexpr std::size_t kBlocksPerSlab = kSlabBytes / kBlockBytes;
    // 32 MB at most, reached only while that many events wait at once.
    static constexpr std::size_t kDefaultMaxBlocks = 131072;

    explicit ZOREventPool(std::size_t maxBlocks = kDefaultMaxBlocks);
    ~ZOREventPool();

    // Builds T(args..., space) in a block of this pool, its texts in the
    // rest of the block where they fit; on the heap when T is larger than a
    // block or the pool is at its bound.
    template <typename T, typename... Args>
    T* make(Args&&... args) {
        if constexpr (sizeof(T) <= kObjectBytes && alignof(T) <= kHeaderBytes) {
            if (void* object = take()) {
                const ZOREventSpace space{static_cast<char*>(object) + sizeof(T),
                                          kObjectBytes - sizeof(T)};
                try {
                    return ::new (object) T(std::forward<Args>(args)..., space);
                } catch (...) {
                    release(object);
                    throw;
                }
            }
        }
        return new T(std::forward<Args>(args)..., ZOREventSpace());
    }

    // The memory of ZOREventInfo's own operator new and delete: a heap block
    // with the header of a block of no pool; release gives any block back.
    static void* allocateUnpooled(std::size_t size);
    static void release(void* object) noexcept;

    // Blocks made so far, and of them those free now (a count for tests:
    // exact only while nobody takes or gives blocks).
    std::size_t blocksMade() const { return made.load(); }
    std::size_t freeBlocks() const;

    ZOREventPool(const ZOREventPool&) = delete;
    ZOREventPool& operator=(const ZOREventPool&) = delete;

private:
    struct Header;
    static constexpr std::size_t kShards = 16;
    // The head of a shard's stack: the block in the low 48 bits, a count of
    // changes in the high 16, so that a pop that read a stale head fails.
    struct alignas(64) Shard {
        std::atomic<std::uint64_t> head{0};
    };

    void* take();
    Header* pop(std::size_t shard);
    bool stealInto(std::size_t shard);
    void giveBack(Header* block, std::size_t shard) noexcept;
    bool refill(std::size_t shard);

    Shard shards[kShards];
    ZORMutex* slabLock;  // guards slabs; taken only by refill and at destruction
    std::vector<void*> slabs;
    std::atomic<std::size_t> made;
    std::size_t maxBlocks;
};

#endif
