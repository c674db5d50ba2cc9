/*
 * Checks a table that hands out positive integer handles for shared records and finds a record
 * again by its handle. A registry is built with a kind number and, optionally, a capacity; adding
 * returns a handle, or 0 when the table is full, and lookup and remove return null for a handle
 * that is not live. The low 16 bits of a handle tell its slot, and the rest must differ between
 * uses of a slot, so an old handle does not find a newer record. The last test does this from four
 * threads at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/HandleRegistry.h"

namespace {

using plat::HandleRegistry;

TEST(HandleRegistry, HandlesArePositiveAndNameTheirRecord) {
  HandleRegistry<int> reg(3);
  const int32_t a = reg.add(std::make_shared<int>(1));
  const int32_t b = reg.add(std::make_shared<int>(2));
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(*reg.lookup(a), 1);
  EXPECT_EQ(*reg.lookup(b), 2);
  EXPECT_EQ(reg.size(), 2u);
}

TEST(HandleRegistry, RefusesNullForeignAndStaleHandles) {
  HandleRegistry<int> logins(1), views(2);
  const int32_t login = logins.add(std::make_shared<int>(1));
  const int32_t view = views.add(std::make_shared<int>(2));
  // Zero, a negative number, a small number, the largest positive value and the neighbour of a
  // live handle must all miss, although one record is live.
  for (int32_t bad : {0, -1, 1, 0x7FFFFFFF, login + 1}) EXPECT_EQ(logins.lookup(bad), nullptr) << bad;
  EXPECT_EQ(logins.lookup(view), nullptr) << "a handle of another kind";
  ASSERT_NE(logins.remove(login), nullptr);
  EXPECT_EQ(logins.lookup(login), nullptr) << "a freed handle";
  EXPECT_EQ(logins.remove(login), nullptr);
  const int32_t again = logins.add(std::make_shared<int>(3));
  // The new record gets a different number even if it lands in the freed slot, so the old handle
  // stays dead.
  EXPECT_NE(again, login);
  EXPECT_EQ(logins.lookup(login), nullptr);
}

TEST(HandleRegistry, LookupKeepsARecordAliveAfterRemoval) {
  HandleRegistry<int> reg(4);
  const int32_t h = reg.add(std::make_shared<int>(42));
  auto held = reg.lookup(h);
  reg.remove(h);
  EXPECT_EQ(*held, 42);
  // The registry drops its reference on removal, and the pointer that remove returns is discarded
  // at once, so only the one looked up before remains.
  EXPECT_EQ(held.use_count(), 1);
}

TEST(HandleRegistry, FullRegistryRefusesAndFreedSlotsComeBackLast) {
  HandleRegistry<int> reg(5, 3);
  const int32_t h[3] = {reg.add(std::make_shared<int>(0)), reg.add(std::make_shared<int>(1)),
                        reg.add(std::make_shared<int>(2))};
  EXPECT_EQ(reg.add(std::make_shared<int>(3)), 0);
  reg.remove(h[1]);
  // Freed in the order slot of h[1], then slot of h[0]. The next add takes the one that has waited
  // longest, and 3 - 2 + 1 = 2 records remain.
  reg.remove(h[0]);
  const int32_t n1 = reg.add(std::make_shared<int>(4));
  EXPECT_EQ(n1 & 0xFFFF, h[1] & 0xFFFF) << "the first slot freed is reused first";
  EXPECT_EQ(reg.snapshot().size(), 2u);
}

TEST(HandleRegistry, ConcurrentAddAndRemoveGiveDistinctLiveHandles) {
  HandleRegistry<int> reg(6);
  std::vector<std::thread> threads;
  std::vector<std::vector<int32_t>> kept(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const int32_t h = reg.add(std::make_shared<int>(i));
        // Each thread keeps its even rounds, 1000 of 2000, in a vector of its own, so the test
        // itself needs no lock.
        if (i % 2) reg.remove(h); else kept[t].push_back(h);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<int32_t> all;
  for (auto& v : kept) all.insert(v.begin(), v.end());
  // The set drops duplicates, so 4000 entries mean that no two live records got the same handle.
  EXPECT_EQ(all.size(), 4u * 1000u);
  EXPECT_EQ(reg.size(), all.size());
  for (int32_t h : all) EXPECT_NE(reg.lookup(h), nullptr);
}

}  // namespace
