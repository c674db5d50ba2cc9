/*
 * Checks the intrusive queue, the mutex wrappers and the debug print macro through their return
 * values and visible effects. The single-threaded queue tests share a fixture that supplies an
 * empty queue and four nodes, and they read results back by draining it. Two producers and two
 * consumers then run on one queue and must account for all nodes. The mutex tests use promises to
 * fix which thread holds the lock before another one tries it, so their outcome does not hang on
 * thread timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "pondrel/pondrel.h"

namespace {

struct QueueFixture : testing::Test {
  // The nodes belong to the fixture, not the queue. They are destroyed after the destructor's
  // body, so they still exist when q_close runs.
  Queue* q = q_open();
  QueueNode nodes[4] = {};
  ~QueueFixture() override { q_close(q); }

  // Empties the queue until q_dequeue gives null, which also lets a test queue the same nodes
  // again.
  std::vector<QueueNode*> drain() {
    std::vector<QueueNode*> out;
    while (QueueNode* n = q_dequeue(q)) out.push_back(n);
    return out;
  }
};

TEST_F(QueueFixture, DequeueReturnsNodesInAppendOrderAndNullWhenEmpty) {
  EXPECT_EQ(q_dequeue(q), nullptr);
  EXPECT_EQ(q_getnum(q), 0);
  for (auto& n : nodes) EXPECT_EQ(q_enqueue(q, &n), &n);
  EXPECT_EQ(q_getnum(q), 4);
  EXPECT_EQ(drain(), (std::vector<QueueNode*>{&nodes[0], &nodes[1], &nodes[2], &nodes[3]}));
  EXPECT_EQ(q_getnum(q), 0);
}

TEST_F(QueueFixture, RemoveKeepsHeadAndTailConsistent) {
  // The numbers are indexes into nodes. Node 3 must not be in queued, since it is appended after
  // the removal.
  struct Case {
    std::vector<int> queued;
    int removed;
    bool found;
    std::vector<int> after;  // contents after removal and one more append of node 3
  };
  const Case cases[] = {
      {{0}, 0, true, {3}},              // only node: queue empties, new node is head and tail
      {{0, 1, 2}, 2, true, {0, 1, 3}},  // tail: previous node becomes the tail
      {{0, 1, 2}, 0, true, {1, 2, 3}},  // head
      {{0, 1, 2}, 1, true, {0, 2, 3}},  // middle
      {{0, 1}, 2, false, {0, 1, 3}},    // not in the queue: unchanged
  };
  for (const Case& c : cases) {
    for (int i : c.queued) q_enqueue(q, &nodes[i]);
    EXPECT_EQ(q_remove(q, &nodes[c.removed]), c.found ? &nodes[c.removed] : nullptr);
    // This append exposes a stale tail. With 0, 1, 2 queued and 2 removed, a tail still at node 2
    // would link node 3 behind it, and the drain would end after 1.
    q_enqueue(q, &nodes[3]);
    std::vector<QueueNode*> expected;
    for (int i : c.after) expected.push_back(&nodes[i]);
    EXPECT_EQ(drain(), expected) << "removing " << c.removed;
  }
}

TEST_F(QueueFixture, NullArgumentsGiveNullOrZero) {
  EXPECT_EQ(q_enqueue(nullptr, &nodes[0]), nullptr);
  EXPECT_EQ(q_enqueue(q, nullptr), nullptr);
  EXPECT_EQ(q_dequeue(nullptr), nullptr);
  EXPECT_EQ(q_remove(nullptr, &nodes[0]), nullptr);
  EXPECT_EQ(q_getnum(nullptr), 0);
  EXPECT_EQ(q_close(nullptr), 0);
}

TEST_F(QueueFixture, CloseLeavesNodesToTheirOwner) {
  int payload = 7;
  nodes[0].payload = &payload;
  q_enqueue(q, &nodes[0]);
  q_enqueue(q, &nodes[1]);
  EXPECT_EQ(q_close(q), 0);
  // The fixture's destructor closes q again; null makes that a harmless call returning 0.
  q = nullptr;
  EXPECT_EQ(nodes[0].payload, &payload);
  EXPECT_EQ(nodes[0].next, &nodes[1]);
}

TEST_F(QueueFixture, WalkVisitsInOrderAndStopsWhereTheVisitorSays) {
  for (auto& n : nodes) q_enqueue(q, &n);
  struct Ctx {
    std::vector<QueueNode*> seen;
    QueueNode* stop_at;
  } ctx{{}, &nodes[2]};
  // The lambda captures nothing, so its state travels through the void pointer. A nonzero return
  // ends the walk and makes q_walk return that node.
  QueueNode* stopped = q_walk(q, [](QueueNode* n, void* c) {
    auto* ctx = static_cast<Ctx*>(c);
    ctx->seen.push_back(n);
    return n == ctx->stop_at ? 1 : 0;
  }, &ctx);
  EXPECT_EQ(stopped, &nodes[2]);
  EXPECT_EQ(ctx.seen, (std::vector<QueueNode*>{&nodes[0], &nodes[1], &nodes[2]}));
  EXPECT_EQ(q_getnum(q), 4);
}

TEST(QueueConcurrency, ProducersAndConsumersLoseNothing) {
  Queue* q = q_open();
  constexpr int kPerProducer = 5000;
  // Sized once, so node addresses stay valid while queued. The producers take 0 to 4999 and 5000
  // to 9999, so no node is queued twice.
  std::vector<QueueNode> nodes(2 * kPerProducer);
  std::atomic<int> taken{0};
  auto produce = [&](int first) {
    for (int i = 0; i < kPerProducer; ++i) q_enqueue(q, &nodes[first + i]);
  };
  auto consume = [&] {
    // An empty queue may only mean the producers are behind, so the shared count ends the loop. A
    // lost node would leave the consumers spinning and the test hanging in join.
    while (taken.load() < 2 * kPerProducer) {
      if (q_dequeue(q)) taken.fetch_add(1);
    }
  };
  std::thread p1(produce, 0), p2(produce, kPerProducer), c1(consume), c2(consume);
  p1.join();
  p2.join();
  c1.join();
  c2.join();
  EXPECT_EQ(taken.load(), 2 * kPerProducer);
  EXPECT_EQ(q_getnum(q), 0);
  q_close(q);
}

TEST(Mutex, TryLockFailsAtOnceWhileAnotherThreadHoldsIt) {
  UB_MUTEX m = ub_CreateMutex();
  ASSERT_NE(m, nullptr);
  std::promise<void> locked, release;
  std::thread holder([&] {
    ub_mutexP(m);
    locked.set_value();
    release.get_future().wait();
    ub_mutexV(m);
  });
  locked.get_future().wait();
  // The holder lets go only after this call came back, so a call that
  // waited for the mutex would never come back.
  EXPECT_EQ(ub_mutexP_timeout(m, 0), -1);
  EXPECT_EQ(ub_mutexV(m), -1) << "a thread that does not own the mutex cannot release it";
  release.set_value();
  // Joining first guarantees the mutex is released, which the zero timeout below depends on.
  holder.join();
  EXPECT_EQ(ub_mutexP_timeout(m, 0), 0);
  EXPECT_EQ(ub_mutexV(m), 0);
  ub_DestroyMutex(m);
}

TEST(Mutex, TimedWaitAcquiresWhenReleasedInTime) {
  UB_MUTEX m = ub_CreateMutex();
  std::promise<void> locked;
  std::thread holder([&] {
    ub_mutexP(m);
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ub_mutexV(m);
  });
  locked.get_future().wait();
  // Released after 50 ms: a wait of a minute leaves a loaded machine ample
  // room to hand the mutex over.
  EXPECT_EQ(ub_mutexP_timeout(m, 60000), 0);
  EXPECT_EQ(ub_mutexV(m), 0);
  holder.join();
  ub_DestroyMutex(m);
}

TEST(Mutex, IsRecursiveForItsOwner) {
  UB_MUTEX m = nullptr;
  EXPECT_EQ(ub_pthread_mutex_init(&m, nullptr), 0);
  EXPECT_EQ(ub_pthread_mutex_lock(&m), 0);
  EXPECT_EQ(ub_pthread_mutex_lock(&m), 0);
  EXPECT_EQ(ub_pthread_mutex_unlock(&m), 0);
  // Still held once: another thread cannot take it.
  std::thread([&] { EXPECT_EQ(ub_mutexP_timeout(m, 0), -1); }).join();
  EXPECT_EQ(ub_pthread_mutex_unlock(&m), 0);
  EXPECT_EQ(ub_pthread_mutex_unlock(&m), -1);
  // A fresh thread must try, because the mutex is recursive and this thread could lock it even if
  // it still held it.
  std::thread([&] {
    EXPECT_EQ(ub_mutexP_timeout(m, 0), 0);
    ub_mutexV(m);
  }).join();
  EXPECT_EQ(ub_pthread_mutex_destroy(&m), 0);
}

TEST(Mutex, NullHandlesFail) {
  UB_MUTEX none = nullptr;
  EXPECT_EQ(ub_mutexP(nullptr), -1);
  EXPECT_EQ(ub_mutexP_timeout(nullptr, 10), -1);
  EXPECT_EQ(ub_mutexV(nullptr), -1);
  // Here the pointer is valid but the handle it points to is null.
  EXPECT_EQ(ub_pthread_mutex_lock(&none), -1);
  EXPECT_EQ(ub_pthread_mutex_unlock(&none), -1);
}

TEST(DebugPrint, PrintsNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  DP("***** Error ***** File:[%s] *** Line: [%d]\n", "x.cpp", 12);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
