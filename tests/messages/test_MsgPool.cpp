// Tests of the message pool: blocks of 256, reuse order, fresh construction, FreeAll, threads.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "messages/MsgPool.h"
#include "tests/messages/StubMsg.h"

namespace
{

// A pooled class written the way the protocols write theirs: only the pool constructs it.
class PooledMsg : public StubMsg
{
public:
    static CMsgPool<PooledMsg>& Pool()
    {
        static CMsgPool<PooledMsg> pool(256);
        return pool;
    }
    static PooledMsg* Create() { return Pool().Alloc(); }
    void Recycle() override { Pool().Release(this); }

private:
    friend class CMsgPool<PooledMsg>;
    PooledMsg() noexcept = default;
};

class MsgPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { PooledMsg::Pool().FreeAll(); }
    void TearDown() override { PooledMsg::Pool().FreeAll(); }
    CMsgPool<PooledMsg>& pool() { return PooledMsg::Pool(); }
};

TEST_F(MsgPoolTest, BlocksOf256)
{
    EXPECT_EQ(pool().GetBlockCount(), 0U);
    PooledMsg* first = PooledMsg::Create();
    EXPECT_EQ(pool().GetBlockCount(), 1U);
    EXPECT_EQ(first->GetRefCount(), 1);

    PooledMsg* last = nullptr;
    for (int i = 1; i < 256; ++i)
    {
        last = PooledMsg::Create();
    }
    EXPECT_EQ(last, first + 255);
    EXPECT_EQ(pool().GetBlockCount(), 1U);

    PooledMsg* next = PooledMsg::Create();
    EXPECT_EQ(pool().GetBlockCount(), 2U);
    const auto inFirstBlock =
        std::less_equal<const PooledMsg*>()(first, next) && std::less<const PooledMsg*>()(next, first + 256);
    EXPECT_FALSE(inFirstBlock);
    EXPECT_EQ(pool().GetFreeCount(), 0U);
}

TEST_F(MsgPoolTest, ReleasedMessageComesBackFreshlyConstructed)
{
    static const std::string name("X");
    PooledMsg* msg = PooledMsg::Create();
    msg->SetStatus(MsgStatus::Ok);
    msg->SetSerial(12);
    msg->SetName(&name);
    msg->SetTimeStamp(platform::FileTime{1});
    msg->payload = 42;
    msg->AddRef();
    EXPECT_EQ(msg->Release(), 1);
    EXPECT_EQ(pool().GetFreeCount(), 0U);
    EXPECT_EQ(msg->Release(), 0);
    EXPECT_EQ(pool().GetFreeCount(), 1U);

    PooledMsg* again = PooledMsg::Create();
    EXPECT_EQ(again, msg);
    EXPECT_EQ(pool().GetFreeCount(), 0U);
    EXPECT_EQ(again->GetRefCount(), 1);
    EXPECT_EQ(again->GetStatus(), MsgStatus::Unknown);
    EXPECT_EQ(again->GetSerial(), 0U);
    EXPECT_EQ(again->GetName(), "N/A");
    EXPECT_GT(again->GetTimeStamp().ticks, 1U);
    EXPECT_EQ(again->payload, 0);
    EXPECT_EQ(again->GetNext(), nullptr);
    EXPECT_EQ(pool().GetBlockCount(), 1U);
}

TEST_F(MsgPoolTest, ReleasedMessagesComeBackOldestFirst)
{
    PooledMsg* a = PooledMsg::Create();
    PooledMsg* b = PooledMsg::Create();
    PooledMsg* c = PooledMsg::Create();
    b->Release();
    c->Release();
    a->Release();
    EXPECT_EQ(PooledMsg::Create(), b);
    EXPECT_EQ(PooledMsg::Create(), c);
    EXPECT_EQ(PooledMsg::Create(), a);
    // Free list empty again: the next object of the block follows.
    EXPECT_EQ(PooledMsg::Create(), a + 3);
}

TEST_F(MsgPoolTest, ReleaseFromHistoryChainUnlinksBeforeReuse)
{
    PooledMsg* older = PooledMsg::Create();
    PooledMsg* middle = PooledMsg::Create();
    PooledMsg* newer = PooledMsg::Create();
    older->SetNext(middle);
    middle->SetPrev(older);
    middle->SetNext(newer);
    newer->SetPrev(middle);
    middle->Release();
    EXPECT_EQ(older->GetNext(), newer);
    EXPECT_EQ(newer->GetPrev(), older);
}

TEST_F(MsgPoolTest, FreeAllThenAllocMakesNewBlock)
{
    PooledMsg* msg = PooledMsg::Create();
    PooledMsg::Create()->Release();
    EXPECT_EQ(pool().GetFreeCount(), 1U);
    (void)msg;
    pool().FreeAll();
    EXPECT_EQ(pool().GetBlockCount(), 0U);
    EXPECT_EQ(pool().GetFreeCount(), 0U);
    PooledMsg* fresh = PooledMsg::Create();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(pool().GetBlockCount(), 1U);
    EXPECT_EQ(fresh->GetRefCount(), 1);
}

TEST(MsgPool, BlockSizeBelowOneCountsAsOne)
{
    CMsgPool<PooledMsg> pool(0);
    EXPECT_EQ(pool.GetBlockSize(), 1);
    pool.Alloc();
    pool.Alloc();
    EXPECT_EQ(pool.GetBlockCount(), 2U);
}

// Two threads take messages; each hands half of them to the other, which releases them, as a device
// thread and a log writer do. Every object ends up on the free list exactly once.
TEST_F(MsgPoolTest, TwoThreadsAllocAndReleaseConcurrently)
{
    constexpr int kRounds = 20000;
    struct Mailbox
    {
        std::mutex mutex;
        std::deque<PooledMsg*> items;
    };
    Mailbox toA;
    Mailbox toB;
    std::unordered_set<const PooledMsg*> seenA;
    std::unordered_set<const PooledMsg*> seenB;

    auto work = [](Mailbox& outbox, Mailbox& inbox, std::unordered_set<const PooledMsg*>& seen, int id)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            PooledMsg* msg = PooledMsg::Create();
            seen.insert(msg);
            msg->SetSerial(static_cast<std::uint32_t>(round));
            msg->SetReceiverIndex(id);
            if (round % 2 == 0)
            {
                msg->AddRef(); // the other thread's reference
                std::lock_guard<std::mutex> lock(outbox.mutex);
                outbox.items.push_back(msg);
            }
            msg->Release();
            std::deque<PooledMsg*> received;
            {
                std::lock_guard<std::mutex> lock(inbox.mutex);
                received.swap(inbox.items);
            }
            for (PooledMsg* other : received)
            {
                EXPECT_NE(other->GetReceiverIndex(), id);
                other->Release();
            }
        }
    };
    std::thread a(work, std::ref(toB), std::ref(toA), std::ref(seenA), 1);
    std::thread b(work, std::ref(toA), std::ref(toB), std::ref(seenB), 2);
    a.join();
    b.join();
    for (Mailbox* box : {&toA, &toB})
    {
        for (PooledMsg* msg : box->items)
        {
            msg->Release();
        }
    }
    std::unordered_set<const PooledMsg*> all(seenA);
    all.insert(seenB.begin(), seenB.end());
    EXPECT_EQ(pool().GetFreeCount(), all.size());
    // Reuse keeps the pool small: far fewer objects than allocations.
    EXPECT_LT(all.size(), static_cast<std::size_t>(kRounds));
}

// Receivers' reading threads take messages and hand each to a console thread, which releases them in
// batches; its queue has a bound, so far fewer messages are held at once than the pool has free. The
// free messages then gather in one shard, and the readers take them from each other in whole lists
// many times a second. A list on its way between shards must not pass for missing: a reader that
// found none meanwhile would add a block, and the pool would grow with every such miss (without the
// care for it, most runs of this test ended with one to four blocks too many).
TEST_F(MsgPoolTest, FreeListsMovingBetweenShardsAreNotMissed)
{
    constexpr int kReaders = 6;
    constexpr std::size_t kQueueLimit = 800;
    constexpr std::size_t kBlocksMade = 20; // far more than the queue and a batch being released hold
    constexpr int kMessagesPerReader = 1000000;
    std::vector<PooledMsg*> made;
    for (std::size_t i = 0; i < kBlocksMade * 256; ++i)
    {
        made.push_back(PooledMsg::Create());
    }
    for (PooledMsg* msg : made)
    {
        msg->Release();
    }
    ASSERT_EQ(pool().GetBlockCount(), kBlocksMade);

    std::mutex queueLock;
    std::vector<PooledMsg*> queue;
    std::atomic<int> readersLeft{kReaders};
    auto reader = [&]
    {
        for (int i = 0; i < kMessagesPerReader; ++i)
        {
            PooledMsg* msg = PooledMsg::Create();
            for (;;)
            {
                {
                    std::lock_guard<std::mutex> lock(queueLock);
                    if (queue.size() < kQueueLimit)
                    {
                        queue.push_back(msg);
                        break;
                    }
                }
                std::this_thread::yield();
            }
        }
        --readersLeft;
    };
    auto console = [&]
    {
        std::vector<PooledMsg*> taken;
        while (readersLeft.load() > 0 || !taken.empty())
        {
            taken.clear();
            {
                std::lock_guard<std::mutex> lock(queueLock);
                taken.swap(queue);
            }
            for (PooledMsg* msg : taken)
            {
                msg->Release();
            }
            std::this_thread::yield();
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(console);
    for (int i = 0; i < kReaders; ++i)
    {
        threads.emplace_back(reader);
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (PooledMsg* msg : queue)
    {
        msg->Release();
    }

    // Never were more than 2 * kQueueLimit + kReaders messages held: a free one was always there.
    EXPECT_EQ(pool().GetBlockCount(), kBlocksMade);
    EXPECT_EQ(pool().GetFreeCount(), kBlocksMade * 256);
}

} // namespace
