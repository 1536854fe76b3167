// The controller base: time mapping, its stream part and links, name
// searches and its dump.
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "scenegraph/core/dump_tree.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

using ControllerTest = LiveObjectTest;

// Each row sets up the controller and gives a time and its result. The time is first turned into
// time * frequency + phase, so 0.2 at frequency 2 and phase 0.5 becomes 0.9, while 0.3 becomes
// 1.1, which CLAMP cuts to 1. WRAP and CYCLE count in periods from min: over [1, 3] time 0.5 lies
// at -0.25, a fraction of 0.75 in period -1, so WRAP gives 1 + 0.75 * 2 = 2.5 and CYCLE, running
// backwards in that odd period, gives 3 - 1.5 = 1.5.
TEST(MapAppTimeTest, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The CLAMP rows with max below min pin the order of its tests: min is compared first, so over
  // [3, 1] time 2 gives 3, and time 3, no longer below min, gives 1.
  const struct {
    int32_t repeat;
    float min, max, phase, frequency, time, expected;
  } cases[] = {
      // frequency 2, phase 0.5, CLAMP over [0, 1]
      {Controller::CLAMP, 0, 1, 0.5f, 2, 0.2f, 0.9f},
      {Controller::CLAMP, 0, 1, 0.5f, 2, 0.3f, 1.0f},
      {Controller::CLAMP, 0, 1, 0.5f, 2, -1, 0},
      // WRAP over [1, 3]
      {Controller::WRAP, 1, 3, 0, 1, 4, 2},
      {Controller::WRAP, 1, 3, 0, 1, 3, 1},
      {Controller::WRAP, 1, 3, 0, 1, 0.5f, 2.5f},
      // CYCLE over [1, 3]: backwards in odd periods, the one before the range too
      {Controller::CYCLE, 1, 3, 0, 1, 3.5f, 2.5f},
      {Controller::CYCLE, 1, 3, 0, 1, 5.5f, 1.5f},
      {Controller::CYCLE, 1, 3, 0, 1, 0.5f, 1.5f},
      {Controller::CYCLE, 1, 3, 0, 1, 2, 2},
      // any other repeat value cycles
      {7, 1, 3, 0, 1, 3.5f, 2.5f},
      // min equal to max
      {Controller::WRAP, 2, 2, 0, 1, 5, 2},
      {Controller::CYCLE, 2, 2, 0, 1, -5, 2},
      // max below min
      {Controller::CLAMP, 3, 1, 0, 1, 0, 3},
      {Controller::CLAMP, 3, 1, 0, 1, 2, 3},
      {Controller::CLAMP, 3, 1, 0, 1, 3, 1},
      {Controller::CLAMP, 3, 1, 0, 1, 9, 1},
      {Controller::WRAP, 3, 1, 0, 1, 2, 3},
      // times far beyond any integer: the parity comes from the float
      {Controller::CYCLE, 1, 3, 0, 1, 1e30f, 1},
      {Controller::CYCLE, 1, 3, 0, 1, -1e30f, 1},
      {Controller::WRAP, 1, 3, 0, 1, 1e30f, 1},
      {Controller::CLAMP, 1, 3, 0, 1, 1e30f, 3},
      {Controller::CLAMP, 1, 3, 0, 1, -1e30f, 1},
      {Controller::CYCLE, 1, 3, 0, 1e30f, 1e30f, nan},  // infinite time
      // NaN: CLAMP falls through to max, the others stay NaN
      {Controller::CLAMP, 1, 3, 0, 1, nan, 3},
      {Controller::WRAP, 1, 3, 0, 1, nan, nan},
      {Controller::CYCLE, 1, 3, 0, 1, nan, nan},
  };
  CountedRef<TestController> controller(new TestController);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "repeat " << c.repeat << " [" << c.min << ", " << c.max << "] at " << c.time);
    // One controller serves all rows, so each row has to set all five fields; one left out would
    // keep the value of the row before.
    controller->repeat = c.repeat;
    controller->minTime = c.min;
    controller->maxTime = c.max;
    controller->phase = c.phase;
    controller->frequency = c.frequency;
    const float mapped = controller->MapAppTime(c.time);
    // NaN is unequal to itself, so comparing with the expected value would fail even for a correct
    // NaN.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(mapped)) << mapped;
    } else {
      EXPECT_FLOAT_EQ(mapped, c.expected);
    }
  }
}

// The size is 21 bytes of class name with its 4-byte length, 17 of Object part, 32 of Controller
// part and 4 of speed. The 32 are six 4-byte values (repeat, both times, phase, frequency, mode)
// and two 4-byte links, which leaves no room for the active flag.
TEST_F(ControllerTest, DefaultsAndTheStreamPart) {
  CountedRef<TestController> controller(new TestController);
  EXPECT_EQ(controller->repeat, Controller::CLAMP);
  EXPECT_EQ(controller->minTime, 0.0f);
  EXPECT_EQ(controller->maxTime, 0.0f);
  EXPECT_EQ(controller->phase, 0.0f);
  EXPECT_EQ(controller->frequency, 1.0f);
  EXPECT_TRUE(controller->active);
  EXPECT_EQ(controller->mode, Controller::TRANSFORM);
  EXPECT_EQ(controller->GetObject(), nullptr);
  // 32 bytes after the Object part; the test class adds its speed.
  EXPECT_EQ(controller->StreamBytes(), 21 + 17 + 32 + 4);
  ExpectStreamRoundTrip({controller.Get()});
  controller->repeat = 9;  // stored values outside the list are kept
  // The six stored values now differ from their defaults and from each other, so one that is
  // skipped or swapped shows in the checks after the load. The fractions are exact in binary,
  // which lets those checks use plain equality.
  controller->minTime = -1.5f;
  controller->maxTime = 4.0f;
  controller->phase = 0.25f;
  controller->frequency = -3.0f;
  controller->mode = -2;
  const Bytes bytes = ExpectStreamRoundTrip({controller.Get()});
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  auto* loaded = ObjectCast<TestController>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->repeat, 9);
  EXPECT_EQ(loaded->minTime, -1.5f);
  EXPECT_EQ(loaded->maxTime, 4.0f);
  EXPECT_EQ(loaded->phase, 0.25f);
  EXPECT_EQ(loaded->frequency, -3.0f);
  EXPECT_EQ(loaded->mode, -2);
}

// The controllers are saved with active off and come back with it on. Speed and mode mark each
// one's position (1.0 with 0, 2.0 with 1, 3.0 with 2), so the walk over the loaded chain can tell
// that the attach order was kept.
TEST_F(ControllerTest, AChainOfThreeKeepsItsOrderAndIsActiveAfterALoad) {
  CountedRef<TestNode> node(new TestNode);
  for (float speed : {1.0f, 2.0f, 3.0f}) {
    auto* controller = new TestController;
    controller->speed = speed;
    controller->active = false;
    controller->mode = static_cast<int32_t>(speed) - 1;
    node->AttachController(controller);
  }
  const Bytes bytes = ExpectStreamRoundTrip({node.Get()});
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  auto* loaded = ObjectCast<TestNode>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  float speed = 1.0f;
  int32_t count = 0;
  for (Controller* c = loaded->FirstController(); c; c = c->GetNext(), ++count, speed += 1.0f) {
    auto* controller = ObjectCast<TestController>(c);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->speed, speed);
    EXPECT_EQ(controller->mode, count);
    EXPECT_TRUE(controller->active);
    EXPECT_EQ(controller->GetObject(), loaded);
  }
  // The loop only looks at controllers it meets, so without this count a chain that came back
  // short or empty would pass.
  EXPECT_EQ(count, 3);
}

TEST_F(ControllerTest, AnObjectLinkNamingNothingLoadedResolvesToNull) {
  CountedRef<TestController> controller(new TestController);
  CountedRef<TestNode> node(new TestNode);
  node->AttachController(controller.Get());
  // Only the controller is saved as a top-level object; the node comes along through the link and
  // is numbered after it.
  Bytes bytes = SaveBytes({controller.Get()});
  // The controller's object link (first of the two) names the node, record 2.
  const size_t object_at = 13 + 21 + 17 + 24;
  // The offset comes to 75: 13 bytes of top-level marker, 21 of class name, 17 of Object part and
  // the 24 bytes of six values in front of the links.
  uint32_t stored = 0;
  std::memcpy(&stored, bytes.data() + object_at, 4);
  // Stops the test if the layout has moved; otherwise the patches below would land in some other
  // field.
  ASSERT_EQ(stored, 2u);
  for (uint32_t target : {0u, 1u, 0xFEEDu}) {
    // Each pass overwrites the same four bytes, so nothing has to be restored in between.
    Patch32(bytes, object_at, target);
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* loaded = ObjectCast<TestController>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    // A controller may name itself as its object; nothing else was loaded.
    EXPECT_EQ(loaded->GetObject(), target == 1u ? loaded : nullptr) << target;
  }
}

TEST_F(ControllerTest, NameSearchTriesItselfItsObjectThenItsNext) {
  CountedRef<TestNode> node(new TestNode);
  auto* first = new TestController;
  auto* second = new TestController;
  node->AttachController(first);
  node->AttachController(second);
  node->SetName("node");
  first->SetName("first");
  second->SetName("second");
  EXPECT_EQ(first->FindByName("first"), first);
  EXPECT_EQ(first->FindByName("node"), node.Get());
  EXPECT_EQ(first->FindByName("second"), second);
  // The search only runs forward: second asks itself and then the node, has no next, and neither
  // of them leads back to first.
  EXPECT_EQ(second->FindByName("first"), nullptr);
  EXPECT_EQ(first->FindByName(nullptr), nullptr);
  second->SetName("node");
  std::vector<Object*> found;
  // Collecting takes the same path without stopping at a match or dropping duplicates. First
  // itself no longer matches but its object does; then second matches and asks the same object
  // again, which puts the node in the list twice.
  first->FindAllByName("node", found);
  EXPECT_EQ(found, (std::vector<Object*>{node.Get(), second, node.Get()}));
}

// Takes over the tree and deletes it on return, so callers must finish with the node before the
// call. A null line becomes "<null>", because a string cannot be built from a null pointer.
std::vector<std::string> Lines(DumpTree* node) {
  std::unique_ptr<DumpTree> owned(node);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < node->LineCount(); ++i) lines.emplace_back(node->GetLine(i) ? node->GetLine(i) : "<null>");
  return lines;
}

// The calls name Controller:: explicitly, which switches off virtual dispatch: the dump holds the
// Controller part alone, headed OvkController and without a speed line, although the object is a
// TestController. Mode and repeat values outside their lists are printed as numbers.
TEST_F(ControllerTest, DumpTable) {
  CountedRef<TestController> controller(new TestController);
  controller->SetName("spin");
  const struct {
    int32_t mode, repeat;
    const char* mode_line;
    const char* repeat_line;
  } cases[] = {
      {Controller::TRANSFORM, Controller::CLAMP, "mode = TRANSFORM", "repeat = CLAMP"},
      {Controller::PREPROCESS, Controller::WRAP, "mode = PREPROCESS", "repeat = WRAP"},
      {Controller::POSTPROCESS, Controller::CYCLE, "mode = POSTPROCESS", "repeat = CYCLE"},
      {7, -3, "mode = 7", "repeat = -3"},
      {-1, 3, "mode = -1", "repeat = 3"},
  };
  for (const auto& c : cases) {
    controller->mode = c.mode;
    controller->repeat = c.repeat;
    controller->minTime = 0.5f;
    controller->frequency = 2.0f;
    DumpTree* node = controller->Controller::BuildDumpTree(true);
    // The child checks have to come before Lines, which destroys the tree.
    ASSERT_EQ(node->ChildCount(), 1);
    EXPECT_TRUE(node->ChildAt(0)->IsLazy());
    EXPECT_EQ(Lines(node), (std::vector<std::string>{"OvkController <spin>", "min time = 0.500000", "max time = 0.000000",
                                                     "phase = 0.000000", "frequency = 2.000000", c.mode_line,
                                                     c.repeat_line}));
  }
  // Unexpanded: the lazy node of the Controller part.
  DumpTree* lazy = controller->Controller::BuildDumpTree(false);
  EXPECT_TRUE(lazy->IsLazy());
  delete lazy;
}

}  // namespace
