#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "engine/model/block_pool.h"

namespace {

constexpr size_t kBlock = 100;

// Each block holds its own mark over its whole width, so overlapping blocks
// or a block handed out twice show as a spoilt mark.
void mark(void* block, uint8_t value) { std::memset(block, value, kBlock); }
bool marked(const void* block, uint8_t value) {
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < kBlock; ++i)
    if (bytes[i] != value) return false;
  return true;
}

TEST(BlockPool, BlocksAreDistinctAlignedAndServedAgainAfterRelease) {
  static BlockPoolC pool(kBlock);
  for (int round = 0; round < 2; ++round) {
    // More blocks than one slab holds.
    std::vector<void*> blocks;
    std::set<void*> distinct;
    for (int i = 0; i < 3000; ++i) {
      void* block = pool.take(kBlock);
      ASSERT_NE(block, nullptr);
      // An object of 100 bytes needs at most 4-byte alignment.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u);
      mark(block, uint8_t(i));
      blocks.push_back(block);
      distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_TRUE(marked(blocks[i], uint8_t(i))) << i;
    for (void* block : blocks) pool.give(block, kBlock);
  }
}

// A block serves any object of its size: the object's alignment divides its
// size and is at most that of max_align_t, so a size that is a multiple of
// 16 gets 16-aligned blocks and one that is a multiple of 8 gets 8-aligned
// ones, from fresh slabs and from the free lists alike.
TEST(BlockPool, BlocksAreAlignedForAnyObjectOfTheirSize) {
  static BlockPoolC pool(BlockPoolC::kLargestBlock);
  for (size_t size : {8u, 16u, 24u, 40u, 48u, 112u, 120u, 128u, 136u, 168u, 512u}) {
    const size_t needed = std::min<size_t>(size & (~size + 1), alignof(std::max_align_t));
    for (int round = 0; round < 2; ++round) {
      std::vector<void*> blocks;
      for (int i = 0; i < 700; ++i) {
        void* block = pool.take(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % needed, 0u) << size;
        blocks.push_back(block);
      }
      for (void* block : blocks) pool.give(block, size);
    }
  }
}

TEST(BlockPool, LargerObjectsGetAllocationsOfTheirOwn) {
  static BlockPoolC pool(kBlock);
  void* small = pool.take(kBlock);
  void* large = pool.take(4096);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  std::memset(large, 0x5a, 4096);
  mark(small, 7);
  EXPECT_TRUE(marked(small, 7));
  pool.give(large, 4096);
  pool.give(small, kBlock);
  pool.give(nullptr, kBlock);
}

TEST(BlockPool, ThreadsTakeAndGiveAtOnce) {
  static BlockPoolC pool(kBlock);
  std::vector<std::thread> threads;
  std::vector<int> spoilt(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &spoilt] {
      std::vector<void*> held;
      for (int i = 0; i < 20000; ++i) {
        void* block = pool.take(kBlock);
        if (!block) continue;
        mark(block, uint8_t(t + 1));
        held.push_back(block);
        if (held.size() == 16) {
          for (void* b : held) {
            if (!marked(b, uint8_t(t + 1))) ++spoilt[size_t(t)];
            pool.give(b, kBlock);
          }
          held.clear();
        }
      }
      for (void* b : held) pool.give(b, kBlock);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(spoilt[size_t(t)], 0) << "thread " << t;
}

// Blocks taken on one thread and given back on another serve that other
// thread from then on; neither thread is handed a block the other holds.
TEST(BlockPool, BlocksGivenOnAnotherThreadServeThatThread) {
  static BlockPoolC pool(kBlock);
  std::vector<void*> taken;
  for (int i = 0; i < 200; ++i) taken.push_back(pool.take(kBlock));
  std::set<void*> worker_held;
  std::thread worker([&] {
    for (void* block : taken) pool.give(block, kBlock);
    for (int i = 0; i < 200; ++i) {
      void* block = pool.take(kBlock);
      mark(block, 0x33);
      worker_held.insert(block);
    }
  });
  worker.join();
#ifndef __SANITIZE_ADDRESS__
  // Under the address sanitizer every block is an allocation of its own.
  EXPECT_EQ(worker_held, std::set<void*>(taken.begin(), taken.end()));
#endif
  std::vector<void*> held;
  for (int i = 0; i < 200; ++i) {
    void* block = pool.take(kBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(worker_held.count(block), 0u);
    mark(block, 0x44);
    held.push_back(block);
  }
  for (void* block : worker_held) EXPECT_TRUE(marked(block, 0x33));
  for (void* block : held) pool.give(block, kBlock);
  for (void* block : worker_held) pool.give(block, kBlock);
}

}  // namespace
