// CMsgPool<T>: message objects of one class kept in blocks of 256 and reused, with a locked free list.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <new>
#include <type_traits>
#include <vector>

#include "messages/MsgBase.h"

// Keeps the messages of one pooled class in blocks and reuses returned ones, so that framing a
// message costs no heap allocation in the steady state. Objects never move: an address stays valid
// until FreeAll.
//
// How a pooled class uses it (NMEA and both TBP variants):
// - The pool is a function-local static inside one non-inline function of the class's .cpp, e.g.
//       CMsgPool<CNmeaMsg>& CNmeaMsg::Pool() { static CMsgPool<CNmeaMsg> pool(256); return pool; }
//   (created on first use, so there is no static-initialisation order problem, and plug-ins built
//   with hidden visibility still reach the program's single pool through it).
// - The pool is the only way to make such a message: the class keeps its default constructor
//   private, declares `friend class CMsgPool<CNmeaMsg>;` and offers `static CNmeaMsg* Create()`
//   returning `Pool().Alloc()`. Its Recycle override calls `Pool().Release(this)`. A pooled object
//   made with `new` would be handed to the pool at count 0 and never freed.
// - The default constructor must be noexcept: a free-list object is destroyed and constructed again
//   in place, and a throw in between would leave a dead object inside a block.
//
// Threads: the pool is split into shards, each with its own lock, free list and blocks; a thread
// works on the shard it was given on first use, so receivers on different threads do not queue on one
// lock. A shard whose free list is empty takes a free message from another shard before it makes a
// new block, and makes one only when no free list was on its way between shards during its search:
// the pool grows with the messages held at once, not with the traffic. Within one thread the order is
// that of one free list: oldest given back first. Any thread may allocate, and whichever thread drops
// the last reference releases (into its own shard).
template <class T> class CMsgPool
{
    static_assert(std::is_base_of_v<CMsgBase, T>, "CMsgPool holds messages");

public:
    static constexpr std::size_t kShards = 8;

    // blockSize: objects per block (256 in the program's pools); values below 1 count as 1.
    explicit CMsgPool(std::int32_t blockSize = 256) : blockSize_(blockSize < 1 ? 1 : blockSize)
    {
        for (Shard& shard : shards_)
            shard.next = blockSize_;
    }
    CMsgPool(const CMsgPool&) = delete;
    CMsgPool& operator=(const CMsgPool&) = delete;
    ~CMsgPool() { FreeAll(); }

    // A freshly constructed message with count 1, status 0 and a new time stamp. Reuses the message
    // given back longest ago (this thread's shard first, then any other), else the next unused object
    // of the shard's newest block, else makes a block. Throws std::bad_alloc only when a new block
    // cannot be allocated. The caller owns the reference.
    T* Alloc()
    {
        static_assert(noexcept(T()), "a pooled class needs a noexcept default constructor");
        const std::size_t own = ThreadShard();
        T* msg = nullptr;
        for (;;)
        {
            const std::uint64_t movedBefore = moved_.load();
            msg = TakeFree(shards_[own]);
            for (std::size_t i = 1; msg == nullptr && i < kShards; ++i)
                msg = Steal(shards_[(own + i) % kShards], shards_[own]);
            // A free list that another thread was moving between shards meanwhile may have gone past
            // this search (out of a shard not yet searched into one already searched, or between two
            // shards at the end). A block made then would be one too many, and as the whole free list
            // hops from thread to thread many times a second, the pool would grow without end: look
            // again once it has landed.
            if (msg != nullptr || (moving_.load() == 0 && moved_.load() == movedBefore))
            {
                break;
            }
            std::this_thread::yield();
        }
        if (msg == nullptr)
        {
            Shard& shard = shards_[own];
            std::lock_guard<ShardLock> lock(shard.mutex);
            if (shard.next >= blockSize_)
            {
                shard.blocks.push_back(std::unique_ptr<T[]>(new T[static_cast<std::size_t>(blockSize_)]));
                shard.next = 0;
            }
            msg = &shard.blocks.back()[static_cast<std::size_t>(shard.next)];
            ++shard.next;
        }
        // Constructed afresh on hand-out (also an unused object of a block, made when the block was):
        // its time stamp and the values it copies from program-wide state (the learned TBP variant)
        // are those of now. The object is ours alone here, so no lock is needed.
        return Renew(msg);
    }

    // Gives back a message whose count has reached 0; called only from the pooled class's Recycle.
    // It is appended to the tail of this thread's free list and left alone until handed out again.
    void Release(T* msg)
    {
        if (msg == nullptr)
        {
            return;
        }
        Shard& shard = shards_[ThreadShard()];
        std::lock_guard<ShardLock> lock(shard.mutex);
        // The history link is free once the count is 0: the free list threads through it.
        msg->SetNext(nullptr);
        if (shard.freeTail != nullptr)
        {
            shard.freeTail->SetNext(msg);
        }
        else
        {
            shard.freeHead = msg;
        }
        shard.freeTail = msg;
        ++shard.freeCount;
    }

    // Destroys and frees every block (every object in it, handed out or not). Only safe when no
    // message of the pool is held any more (program exit, tests).
    void FreeAll()
    {
        for (Shard& shard : shards_)
        {
            std::lock_guard<ShardLock> lock(shard.mutex);
            shard.freeHead = nullptr;
            shard.freeTail = nullptr;
            shard.freeCount = 0;
            shard.blocks.clear();
            shard.next = blockSize_;
        }
    }

    // Introspection for tests and diagnostics: totals over the shards.
    std::size_t GetBlockCount() const
    {
        std::size_t count = 0;
        for (const Shard& shard : shards_)
        {
            std::lock_guard<ShardLock> lock(shard.mutex);
            count += shard.blocks.size();
        }
        return count;
    }
    std::size_t GetFreeCount() const
    {
        std::size_t count = 0;
        for (const Shard& shard : shards_)
        {
            std::lock_guard<ShardLock> lock(shard.mutex);
            count += shard.freeCount;
        }
        return count;
    }
    std::int32_t GetBlockSize() const { return blockSize_; }

private:
    // A shard's lock is held for a few pointer moves (a new block aside), by one thread nearly always:
    // an atomic flag costs less than a mutex's calls for every message. A waiter gives up its turn
    // while the holder works, which also keeps a busy single core going.
    class ShardLock
    {
    public:
        void lock() noexcept
        {
            while (locked_.exchange(true, std::memory_order_acquire))
            {
                while (locked_.load(std::memory_order_relaxed))
                {
                    std::this_thread::yield();
                }
            }
        }
        void unlock() noexcept { locked_.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> locked_{false};
    };

    // One lock, free list and set of blocks; on a cache line of its own.
    struct alignas(64) Shard
    {
        mutable ShardLock mutex;
        T* freeHead = nullptr; // given back longest ago
        T* freeTail = nullptr;
        std::size_t freeCount = 0;
        std::vector<std::unique_ptr<T[]>> blocks; // in order of making
        std::int32_t next = 0;                    // next unused object of the newest block
    };

    // A class may offer `void ReuseFromPool() noexcept` (private, the pool is its friend) that gives an
    // object the state of a freshly constructed one more cheaply than destroying and constructing it
    // (e.g. without zeroing buffers it keeps clean); otherwise the object is made anew in place.
    static T* Renew(T* msg) noexcept
    {
        if constexpr (requires(T& m) { m.ReuseFromPool(); })
        {
            static_assert(noexcept(msg->ReuseFromPool()), "ReuseFromPool must be noexcept");
            msg->ReuseFromPool();
            return msg;
        }
        else
        {
            msg->~T();
            return ::new (static_cast<void*>(msg)) T();
        }
    }

    // The calling thread's shard, given round-robin on the thread's first use.
    static std::size_t ThreadShard()
    {
        static std::atomic<std::size_t> counter{0};
        thread_local const std::size_t index = counter.fetch_add(1, std::memory_order_relaxed) % kShards;
        return index;
    }

    // The head of the shard's free list, or null.
    static T* TakeFree(Shard& shard)
    {
        std::lock_guard<ShardLock> lock(shard.mutex);
        T* msg = shard.freeHead;
        if (msg == nullptr)
        {
            return nullptr;
        }
        shard.freeHead = static_cast<T*>(msg->GetNext());
        if (shard.freeHead == nullptr)
        {
            shard.freeTail = nullptr;
        }
        else
        {
            Prefetch(shard.freeHead);
        }
        --shard.freeCount;
        return msg;
    }

    // The free list hands out the message given back longest ago, which no cache holds any more: the
    // next Alloc would wait for memory for its link, and the building and filling of the message for
    // every line they write. Asking for the object's head now lets its lines arrive while this thread
    // handles the message it just took. Only the head: a renewal and a received frame or sentence
    // write the fields and the start of the buffer, and asking for lines nobody writes (the rest of a
    // large frame buffer) costs memory traffic and stalls when too many requests are under way.
    static void Prefetch(const T* msg) noexcept
    {
        constexpr std::size_t kLine = 64;
        constexpr std::size_t kHead = std::min<std::size_t>(sizeof(T), 9 * kLine);
        const auto* bytes = reinterpret_cast<const char*>(msg);
        for (std::size_t offset = 0; offset < kHead; offset += kLine)
        {
            __builtin_prefetch(bytes + offset, 1, 3);
        }
    }

    // Takes every free message of another shard at once (oldest first): the first is returned, the
    // rest go to the tail of this thread's shard, so one thread that only allocates and another that
    // only releases meet at one lock per batch. The whole list moves without walking it: a walk
    // touched every free message, each in memory no cache held any more. Never holds two locks at
    // once; while the rest is in neither shard, moving_ says so, and moved_ counts its landing.
    T* Steal(Shard& from, Shard& to)
    {
        T* first = nullptr;
        T* rest = nullptr;
        T* last = nullptr;
        std::size_t count = 0;
        {
            std::lock_guard<ShardLock> lock(from.mutex);
            first = from.freeHead;
            if (first == nullptr)
            {
                return nullptr;
            }
            last = from.freeTail;
            count = from.freeCount;
            from.freeHead = nullptr;
            from.freeTail = nullptr;
            from.freeCount = 0;
            rest = static_cast<T*>(first->GetNext());
            if (rest != nullptr)
            {
                moving_.fetch_add(1);
            }
        }
        if (rest != nullptr)
        {
            Prefetch(rest);
            {
                std::lock_guard<ShardLock> lock(to.mutex);
                if (to.freeTail != nullptr)
                {
                    to.freeTail->SetNext(rest);
                }
                else
                {
                    to.freeHead = rest;
                }
                to.freeTail = last;
                to.freeCount += count - 1;
            }
            moved_.fetch_add(1);
            moving_.fetch_sub(1);
        }
        return first;
    }

    const std::int32_t blockSize_;
    std::array<Shard, kShards> shards_;
    // Free lists taken out of one shard and not yet put into another, and how many have landed: an
    // allocation makes a block only when no free message can have slipped past its search. Both
    // change once per stolen list, not per message. Sequentially consistent, as the search's order
    // against the moves is what they tell.
    alignas(64) std::atomic<std::uint32_t> moving_{0};
    std::atomic<std::uint64_t> moved_{0};
};
