// CMsgPool<T>: message objects of one class kept in blocks of 256 and reused, with a locked free list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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
// Threads: every operation holds the pool's own mutex for its whole length; any thread may allocate,
// and whichever thread drops the last reference releases.
template <class T> class CMsgPool
{
    static_assert(std::is_base_of_v<CMsgBase, T>, "CMsgPool holds messages");

public:
    // blockSize: objects per block (256 in the program's pools); values below 1 count as 1.
    explicit CMsgPool(std::int32_t blockSize = 256)
        : blockSize_(blockSize < 1 ? 1 : blockSize), next_(blockSize_)
    {
    }
    CMsgPool(const CMsgPool&) = delete;
    CMsgPool& operator=(const CMsgPool&) = delete;
    ~CMsgPool() { FreeAll(); }

    // A freshly constructed message with count 1, status 0 and a new time stamp. Reuses the message
    // given back longest ago, else the next unused object of the newest block, else makes a block.
    // Throws std::bad_alloc only when a new block cannot be allocated. The caller owns the reference.
    T* Alloc()
    {
        static_assert(noexcept(T()), "a pooled class needs a noexcept default constructor");
        std::lock_guard<std::mutex> lock(mutex_);
        if (freeHead_ != nullptr)
        {
            T* msg = freeHead_;
            freeHead_ = static_cast<T*>(msg->GetNext());
            if (freeHead_ == nullptr)
            {
                freeTail_ = nullptr;
            }
            --freeCount_;
            msg->~T();
            return ::new (static_cast<void*>(msg)) T();
        }
        if (next_ >= blockSize_)
        {
            auto block = std::unique_ptr<T[]>(new T[static_cast<std::size_t>(blockSize_)]);
            blocks_.push_back(std::move(block));
            next_ = 0;
        }
        // Constructed afresh on hand-out, not when its block was made: its time stamp and the values
        // it copies from program-wide state (the learned TBP variant) are those of now.
        T* msg = &blocks_.back()[static_cast<std::size_t>(next_)];
        ++next_;
        msg->~T();
        return ::new (static_cast<void*>(msg)) T();
    }

    // Gives back a message whose count has reached 0; called only from the pooled class's Recycle.
    // It is appended to the tail of the free list and left alone until handed out again.
    void Release(T* msg)
    {
        if (msg == nullptr)
        {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The history link is free once the count is 0: the free list threads through it.
        msg->SetNext(nullptr);
        if (freeTail_ != nullptr)
        {
            freeTail_->SetNext(msg);
        }
        else
        {
            freeHead_ = msg;
        }
        freeTail_ = msg;
        ++freeCount_;
    }

    // Destroys and frees every block (every object in it, handed out or not). Only safe when no
    // message of the pool is held any more (program exit, tests).
    void FreeAll()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        freeHead_ = nullptr;
        freeTail_ = nullptr;
        freeCount_ = 0;
        blocks_.clear();
        next_ = blockSize_;
    }

    // Introspection for tests and diagnostics.
    std::size_t GetBlockCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_.size();
    }
    std::size_t GetFreeCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return freeCount_;
    }
    std::int32_t GetBlockSize() const { return blockSize_; }

private:
    const std::int32_t blockSize_;
    std::int32_t next_; // next unused object of the newest block; blockSize_ when a new block is due
    mutable std::mutex mutex_;
    T* freeHead_ = nullptr; // given back longest ago
    T* freeTail_ = nullptr;
    std::size_t freeCount_ = 0;
    std::vector<std::unique_ptr<T[]>> blocks_; // in order of making
};
