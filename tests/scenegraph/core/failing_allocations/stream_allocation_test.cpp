// A stream load with one allocation made to fail, at every allocation the
// load makes: the load boundary turns the failure into a failed load, and
// once the stream is gone no object of the load is left alive. The binary is
// one of its own because it replaces the global allocation functions.
#include <gtest/gtest.h>

#include "platform/load_boundary.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/test_classes.h"
#include "tests/support/failing_allocations.h"

namespace {

TEST(StreamLoadAllocations, AFailedAllocationLeavesNoObjectOfTheLoadAlive) {
  RegisterTestClasses();
  Bytes bytes;
  {
    CountedRef<TestNode> root(new TestNode);
    for (int i = 0; i < 16; ++i) {
      root->children.emplace_back(new TestNode);
      root->children.back()->buddy = root.Get();
    }
    bytes = SaveBytes({root.Get()});
  }
  ASSERT_FALSE(bytes.empty());
  const int32_t live = Object::LiveCount();
  int failed = 0;
  for (long n = 0;; ++n) {
    bool loaded = false, reached = false;
    {
      ObjectStream stream;
      failing_allocations::fail_after(n);
      loaded = platform::within_load_boundary(
          false, [&] { return stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()); });
      reached = failing_allocations::failed();
    }
    if (!loaded) ++failed;
    EXPECT_EQ(Object::LiveCount(), live) << "objects left alive by the load failing at allocation " << n;
    if (!reached || Object::LiveCount() != live) break;
  }
  EXPECT_GT(failed, 16);
}

}  // namespace
