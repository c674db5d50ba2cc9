// Threads, event mailboxes and worker components.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/util/Component.h"
#include "sdk/util/EventBox.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"
#include "testbed/Patience.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// ---- Threads -----------------------------------------------------------------

TEST(Thread, StopWakesASleepingRoutineAndJoinsIt) {
  std::atomic<bool> woken{false};
  auto thread = sol::thread_start([&](std::stop_token stop) { woken = !sol::sleep_ms(60000, stop); });
  ASSERT_TRUE(thread);
  sol::ScopedTimeScale patient(30);  // a grace long enough for a loaded machine
  EXPECT_TRUE(thread->stop()) << "ended within the stop's grace";
  EXPECT_TRUE(woken) << "the minute's sleep ended early, by the stop";
  EXPECT_TRUE(thread->finished());
  sol::thread_stop(thread);
  EXPECT_FALSE(thread);
  sol::thread_stop(thread);  // null is ignored
}

TEST(Thread, AThreadThatIgnoresItsFlagIsWaitedForNeverKilled) {
  sol::ScopedTimeScale fast(0.02);  // a grace of 20 ms
  std::atomic<bool> completed{false};
  sol::Thread thread("stubborn");
  // Goes on for fifty graces after the stop request, however late that
  // comes.
  ASSERT_TRUE(thread.start([&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(1s);
    completed = true;
  }));
  EXPECT_FALSE(thread.stop()) << "late end is reported";
  EXPECT_TRUE(completed) << "the routine ran to its end";
}

// A routine held in a call that no stop request ends is left to end by
// itself: its owner goes on, and the routine still ends on what it holds.
TEST(Thread, StopOrLeaveLeavesARoutineThatCannotBeInterrupted) {
  sol::ScopedTimeScale fast(0.02);  // a grace of 20 ms
  struct Held {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool ended = false;
  };
  auto held = std::make_shared<Held>();
  auto thread = sol::thread_start([held](std::stop_token) {
    std::unique_lock<std::mutex> guard(held->lock);
    held->changed.wait(guard, [&] { return held->released; });  // deaf to the stop request
    held->ended = true;
    held->changed.notify_all();
  });
  ASSERT_TRUE(thread);
  EXPECT_FALSE(thread->stop_or_leave()) << "not ended within the grace";
  sol::thread_stop_or_leave(thread);  // already left: nothing more to wait for
  EXPECT_FALSE(thread);
  {
    std::unique_lock<std::mutex> guard(held->lock);
    EXPECT_FALSE(held->ended) << "the owner went on while the routine was held";
    EXPECT_FALSE(sol::wait_left_threads(0ms)) << "the left thread is counted";
    held->released = true;
    held->changed.notify_all();
  }
  // Counted until the routine has ended, with what it held.
  EXPECT_TRUE(sol::wait_left_threads(60s));
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_TRUE(held->ended);

  // A routine that ends in time is joined (a grace long enough for a
  // loaded machine).
  sol::ScopedTimeScale patient(30);
  auto prompt = sol::thread_start([](std::stop_token stop) { sol::sleep_ms(60000, stop); });
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(prompt->stop_or_leave());
  EXPECT_TRUE(prompt->finished());
}

// A routine that stops its own thread (a callback that ends what runs it)
// is detached, not joined; the owner's stop from another thread still waits
// for the routine to end before the owner's memory goes.
TEST(Thread, AStopOnItselfDetachesAndTheOwnersStopStillWaitsForTheRoutine) {
  std::promise<void> started;
  std::promise<void> self_stopped;
  std::atomic<bool> release{false};
  std::atomic<bool> ended{false};
  sol::Thread thread("self");
  std::shared_future<void> owner_ready = started.get_future().share();
  ASSERT_TRUE(thread.start([&, owner_ready](std::stop_token stop) {
    owner_ready.wait();  // the Thread is complete
    EXPECT_TRUE(thread.stop()) << "on itself: returns at once";
    EXPECT_TRUE(stop.stop_requested());
    self_stopped.set_value();
    while (!release.load()) std::this_thread::sleep_for(1ms);
    ended = true;
  }));
  started.set_value();
  self_stopped.get_future().wait();
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release = true;
  });
  thread.stop();
  EXPECT_TRUE(ended) << "the owner's stop returned while the routine still ran";
  releaser.join();
  EXPECT_TRUE(thread.stop()) << "again: nothing to wait for";
}

TEST(Thread, ConstructedThenStartedOnceAndStopOfAnEndedThreadReturnsAtOnce) {
  sol::Thread thread;
  EXPECT_FALSE(thread.started());
  EXPECT_TRUE(thread.stop()) << "never started";
  std::atomic<int> runs{0};
  ASSERT_TRUE(thread.start([&](std::stop_token) { ++runs; }));
  EXPECT_FALSE(thread.start([&](std::stop_token) { ++runs; }));
  while (!thread.finished()) std::this_thread::sleep_for(1ms);
  // With a grace of a minute: a stop that waited for its grace shows.
  sol::ScopedTimeScale long_grace(60);
  const auto start = Clock::now();
  EXPECT_TRUE(thread.stop());
  EXPECT_LT(Clock::now() - start, sol::scaled(sol::Thread::kStopGraceMs)) << "did not wait for its grace";
  EXPECT_EQ(runs, 1);
}

// ---- Event mailboxes -----------------------------------------------------------

TEST(EventBox, KeepsTheFirst128InOrderAndDropsThe129th) {
  auto box = sol::EventBox::create();
  ASSERT_TRUE(box);
  static int marker;
  for (int i = 0; i < 129; ++i) {
    sol::EventMessage e;
    e.code = i;
    e.value[0] = i * 10;
    e.value[3] = reinterpret_cast<intptr_t>(&marker);
    EXPECT_EQ(box->post(e), i < 128) << i;
  }
  EXPECT_EQ(box->pending(), 128u);
  for (int i = 0; i < 128; ++i) {
    sol::EventMessage e;
    ASSERT_EQ(box->wait(&e, 0), 0) << i;
    EXPECT_EQ(e.code, i);
    EXPECT_EQ(e.value[0], i * 10);
    EXPECT_EQ(reinterpret_cast<int*>(e.value[3]), &marker);
  }
  sol::EventMessage e;
  const auto start = Clock::now();
  EXPECT_EQ(box->wait(&e, 10), -1);
  EXPECT_GE(ms_since(start), 10);
}

TEST(EventBox, AStopRequestEndsAWaitEarly) {
  auto box = sol::EventBox::create();
  std::stop_source stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
  });
  sol::EventMessage e;
  const auto start = Clock::now();
  EXPECT_EQ(box->wait(&e, 60000, stop.get_token()), -1);
  EXPECT_LT(Clock::now() - start, sol::scaled(60000)) << "ended before its time-out";
  EXPECT_TRUE(stop.stop_requested());
  stopper.join();
}

TEST(EventBox, ManyPostersOneWaiterLoseNothingAndKeepEachPostersOrder) {
  auto box = sol::EventBox::create();
  constexpr int kPosters = 4, kEach = 2000;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        sol::EventMessage e;
        e.code = p;
        e.value[0] = i;
        while (!box->post(e)) std::this_thread::yield();  // full: try again
      }
    });
  }
  std::vector<intptr_t> next(kPosters, 0);
  for (int n = 0; n < kPosters * kEach; ++n) {
    sol::EventMessage e;
    ASSERT_EQ(box->wait(&e, 60000), 0) << n;  // a minute: the posters may be held up
    ASSERT_EQ(e.value[0], next[e.code]) << "poster " << e.code;
    ++next[e.code];
  }
  for (auto& t : posters) t.join();
  EXPECT_EQ(box->pending(), 0u);
}

// ---- Components ----------------------------------------------------------------

// A stage whose thread dispatches its component's commands between rounds.
struct Stage {
  enum : int32_t { kDouble = 1, kSnapshot = 2 };

  // The next command waits until the test lets it go (a safety of a
  // minute keeps a test that never does from hanging).
  std::mutex lock;
  std::condition_variable changed;
  bool hold_next = false;
  bool let_go = false;
  std::unique_ptr<sol::ComponentHandle> component;
  std::unique_ptr<sol::Thread> thread;

  void hold_next_command() {
    std::lock_guard<std::mutex> guard(lock);
    hold_next = true;
    let_go = false;
  }
  void let_go_held() {
    {
      std::lock_guard<std::mutex> guard(lock);
      let_go = true;
    }
    changed.notify_all();
  }

  static int command(void* owner, sol::ComponentMessage& m) {
    auto* self = static_cast<Stage*>(owner);
    {
      std::unique_lock<std::mutex> held(self->lock);
      if (std::exchange(self->hold_next, false)) {
        soltest::PatientWait(self->changed, held, 60s, [&] { return self->let_go; });
      }
    }
    switch (m.command) {
      case kDouble:
        return static_cast<int>(m.argument) * 2;
      case kSnapshot: {  // a path in, a time out
        const int length = static_cast<int>(std::strlen(m.payload.text()));
        m.payload.put(2.5);
        return length;
      }
      default:
        return -1;
    }
  }

  explicit Stage(const sol::ComponentDescriptor& kind, sol::MailboxNames names = {"tstq", "tstr"}) {
    component = sol::component_open(kind, this, std::move(names));
  }
  void run() {
    thread = sol::thread_start([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (component->dispatch() != 0) sol::sleep_ms(1, stop);
      }
    });
  }
  ~Stage() {
    let_go_held();
    sol::thread_stop(thread);
    component.reset();
  }
};

const sol::ComponentDescriptor kStageKind{&Stage::command};
const sol::ComponentDescriptor kNoHandler{};

struct Components : testing::Test {
  void SetUp() override { sol::msgPool_init(); }
  void TearDown() override {
    EXPECT_EQ(sol::msgPool_free_count(), sol::kMessageSlots) << "every slot back in the pool";
    sol::msgPool_term();
  }
};

// A call that must be answered waits up to a minute: the stage's thread
// may be held up on a busy machine.
sol::ComponentMessage message(int32_t command, intptr_t argument, int32_t wait_ticks = 60000) {
  sol::ComponentMessage m;
  m.command = command;
  m.argument = argument;
  m.wait_ticks = wait_ticks;
  return m;
}

TEST_F(Components, PingIsAnsweredWithoutAHandlerOtherCommandsAreNot) {
  Stage stage(kNoHandler);
  ASSERT_TRUE(stage.component);
  stage.run();
  auto ping = message(sol::kComponentPing, 99);
  EXPECT_EQ(stage.component->call(sol::kCallWait, ping), 0);
  EXPECT_EQ(ping.command, sol::kComponentAck);
  EXPECT_EQ(ping.argument, 0);
  auto other = message(5, 7, 20);
  EXPECT_EQ(stage.component->call(sol::kCallWait, other), -1);
  EXPECT_EQ(other.command, 5) << "left as it was";
  EXPECT_EQ(other.argument, 7);
}

TEST_F(Components, ALateAcknowledgementNeverAnswersTheNextCall) {
  Stage stage(kStageKind);
  stage.run();
  // The first command is answered only once its call has given up.
  stage.hold_next_command();
  auto first = message(Stage::kDouble, 10);
  EXPECT_EQ(stage.component->call(0, first), -1) << "a call without the wait flag waits about 1 ms";
  stage.let_go_held();
  for (int argument : {21, 5}) {
    auto next = message(Stage::kDouble, argument);
    EXPECT_EQ(stage.component->call(sol::kCallWait, next), argument * 2);
    EXPECT_EQ(next.command, sol::kComponentAck);
    EXPECT_EQ(next.argument, argument);
    EXPECT_EQ(next.value, argument * 2);
  }
}

TEST_F(Components, ConcurrentCallersEachGetTheirOwnAnswer) {
  Stage stage(kStageKind);
  stage.run();
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&, c] {
      for (int i = 0; i < 100; ++i) {
        auto m = message(Stage::kDouble, c * 1000 + i);
        if (stage.component->call(sol::kCallWait, m) != 2 * (c * 1000 + i)) ++wrong;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(Components, ThePayloadIsCopiedInAndOut) {
  Stage stage(kStageKind);
  stage.run();
  auto m = message(Stage::kSnapshot, 0);
  {
    std::string path = "/tmp/snapshot.bmp";  // gone before the stage reads it
    ASSERT_TRUE(m.payload.set_text(path));
  }
  EXPECT_EQ(stage.component->call(sol::kCallWait, m), 17);
  double time = 0;
  ASSERT_TRUE(m.payload.get(&time));
  EXPECT_EQ(time, 2.5);
  EXPECT_FALSE(m.payload.set_text(std::string(sol::ComponentPayload::kCapacity, 'x')));
}

TEST_F(Components, TheComponentSideCanAnswerThroughIo) {
  auto component = sol::component_open(kNoHandler, nullptr);
  ASSERT_TRUE(component);
  std::thread side([&] {
    sol::ComponentMessage in;
    in.wait_ticks = 60000;
    if (component->io(sol::kIoGet | sol::kIoWait, in) != 0) return;
    in.command = sol::kComponentAck;
    in.value = static_cast<int32_t>(in.argument) + 1;
    component->io(sol::kIoPut, in);
  });
  auto m = message(40, 41);
  EXPECT_EQ(component->call(sol::kCallWait, m), 42);
  side.join();
}

TEST_F(Components, PoolExhaustionFailsCallsAndClosingReturnsTheSlots) {
  sol::ScopedTimeScale fast(0.01);
  Stage stage(kNoHandler);  // nothing dispatches: every command stays queued
  for (size_t i = 0; i < sol::kMessageSlots; ++i) {
    auto m = message(1, 0);
    ASSERT_EQ(stage.component->call(0, m), -1);
  }
  EXPECT_EQ(sol::msgPool_free_count(), 0u);
  auto m = message(1, 0);
  EXPECT_EQ(stage.component->call(0, m), -1);
  sol::ComponentMessage direct;
  EXPECT_EQ(stage.component->io(sol::kIoPut, direct), 0) << "an unexpected acknowledgement is dropped";
  stage.component->close_mailboxes();
  EXPECT_EQ(sol::msgPool_free_count(), sol::kMessageSlots);
  EXPECT_EQ(stage.component->call(sol::kCallWait, m), -1) << "no mailboxes";
  EXPECT_EQ(stage.component->dispatch(), 0) << "no mailboxes";
}

TEST_F(Components, NamesDefaultToCmd0AndRsp0AndAreWrittenBack) {
  sol::ComponentHandle component(0, kNoHandler);
  sol::MailboxNames names;
  ASSERT_EQ(component.open_mailboxes(names), 0);
  EXPECT_EQ(names.command, "CMD0");
  EXPECT_EQ(names.response, "RSP0");
  EXPECT_EQ(component.command_mailbox_name(), "CMD0");
  EXPECT_EQ(component.response_mailbox_name(), "RSP0");
  EXPECT_EQ(component.open_mailboxes(names), -1) << "already open";

  Stage reader(kNoHandler, {"arcq", "arrq"});
  EXPECT_EQ(reader.component->command_mailbox_name(), "arcq");
  EXPECT_EQ(reader.component->response_mailbox_name(), "arrq");
}

TEST(ComponentsWithoutPool, EveryPutFails) {
  sol::msgPool_term();
  auto component = sol::component_open(kNoHandler, nullptr);
  ASSERT_TRUE(component);
  auto m = message(sol::kComponentPing, 0, 0);
  EXPECT_EQ(component->call(sol::kCallWait, m), -1);
  EXPECT_EQ(sol::msgPool_free_count(), 0u);
}

}  // namespace
