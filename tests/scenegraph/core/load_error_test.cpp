// What a failed load reports about itself: the kind of failure, the offset of
// the failing read and the record it was in. The inspect tool's tests check
// the file road; these the memory road and the reset between loads.
#include <signal.h>

#include <cstring>

#include "platform/quit_signals.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

using LoadErrorTest = LiveObjectTest;

TEST_F(LoadErrorTest, OffsetsCountFromTheDataAndASuccessClearsThem) {
  CountedRef<TestNode> root(new TestNode), child(new TestNode);
  root->children = {child};
  const Bytes bytes = SaveBytes({root.Get()});
  const std::vector<size_t> starts = RecordStarts({root.Get()});
  ASSERT_EQ(starts.size(), 2u);
  Bytes wild = bytes, unknown = bytes;
  Patch32(wild, starts[1] + kCountAt, 0x40000000);
  std::memcpy(unknown.data() + starts[1] + 4, "OvkTestNodX", 11);
  const struct {
    const char* what;
    Bytes bytes;
    size_t length;
    StreamLoadError::Kind kind;
    int32_t offset, record_offset;
    const char* type;
  } cases[] = {
      {"whole", bytes, bytes.size(), StreamLoadError::kNone, -1, -1, ""},
      {"cut in the child's weight", bytes, starts[1] + 38, StreamLoadError::kDataEnds, int32_t(starts[1] + 36),
       int32_t(starts[1]), "OvkTestNode"},
      {"wild count", wild, wild.size(), StreamLoadError::kCount, int32_t(starts[1] + kCountAt), int32_t(starts[1]),
       "OvkTestNode"},
      {"unknown type", unknown, unknown.size(), StreamLoadError::kUnknownType, int32_t(starts[1]), int32_t(starts[1]),
       "OvkTestNodX"},
  };
  ObjectStream stream;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadExact(stream, c.bytes, c.length), c.kind == StreamLoadError::kNone);
    EXPECT_EQ(stream.LoadError().kind, c.kind);
    EXPECT_EQ(stream.LoadError().offset, c.offset);
    EXPECT_EQ(stream.LoadError().record_offset, c.record_offset);
    EXPECT_EQ(stream.LoadError().type, c.type);
  }
  // A load that succeeds after a failed one leaves no error behind.
  EXPECT_TRUE(LoadExact(stream, bytes, bytes.size()));
  EXPECT_EQ(stream.LoadError().kind, StreamLoadError::kNone);
  EXPECT_EQ(stream.LoadError().offset, -1);
  EXPECT_FALSE(stream.LoadFromFile("/nonexistent/stream.kvo"));
  EXPECT_EQ(stream.LoadError().kind, StreamLoadError::kFile);
}

// A quit signal that arrives while a long stream loads ends the load before
// the next record, as a failure of its own kind; the next load reads whole.
TEST_F(LoadErrorTest, AQuitSignalEndsALoadBeforeTheNextRecord) {
  CountedRef<TestNode> root(new TestNode);
  for (int i = 0; i < 100; ++i) root->children.emplace_back(new TestNode);
  const Bytes bytes = SaveBytes({root.Get()});
  ObjectStream stream;
  platform::catch_quit_signals();
  const int64_t before = TestStreamInCalls();
  AtTestStreamInCall(before + 10, [] { raise(SIGTERM); });
  const bool loaded = LoadExact(stream, bytes, bytes.size());
  const int64_t read = TestStreamInCalls() - before;
  const bool received = platform::quit_signal_received();
  platform::release_quit_signals();
  AtTestStreamInCall(0, nullptr);
  EXPECT_TRUE(received);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(read, 10);
  EXPECT_EQ(stream.LoadError().kind, StreamLoadError::kQuit);
  EXPECT_EQ(stream.LoadError().offset, -1);
  EXPECT_EQ(stream.LoadError().record_offset, -1);
  EXPECT_TRUE(LoadExact(stream, bytes, bytes.size()));
  EXPECT_EQ(TestStreamInCalls() - before, 10 + 101);
}

}  // namespace
