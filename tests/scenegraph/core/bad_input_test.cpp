#include <cstring>
#include <random>
#include <set>
#include <string>

#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

using BadInputTest = LiveObjectTest;

// A small graph touching every link kind: a top-level root owning two
// children (one shared with a second top-level node), controllers with their
// object links, and plain links.
struct Sample {
  CountedRef<TestNode> root{new TestNode}, other{new TestNode}, left{new TestNode}, right{new TestNode};
  Sample() {
    root->SetName("root");
    root->children = {left, right};
    other->children = {right};
    left->buddy = right.Get();
    right->buddy = root.Get();
    root->AttachController(new TestController);
    root->AttachController(new TestController);
    left->AttachController(new TestController);
  }
  std::vector<Object*> Top() { return {root.Get(), other.Get()}; }
};

TEST_F(BadInputTest, TruncationAtEveryOffsetFailsCleanly) {
  Sample sample;
  const Bytes bytes = SaveBytes(sample.Top());
  // Cuts at record boundaries leave whole records; every other cut fails.
  const std::set<size_t> boundaries = RecordBoundaries(sample.Top());
  const int32_t live = Object::LiveCount();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    {
      ObjectStream stream;
      const bool ok = LoadExact(stream, bytes, cut);
      if (!boundaries.count(cut)) {
        EXPECT_FALSE(ok);
      }
      // What a failed load leaves is top-level and unlinked.
      for (int32_t i = 0; !ok && i < stream.TopLevelCount(); ++i) {
        auto* node = ObjectCast<TestNode>(stream.TopLevelAt(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->FirstController(), nullptr);
        EXPECT_EQ(node->buddy, nullptr);
        for (auto& child : node->children) EXPECT_EQ(child.Get(), nullptr);
        EXPECT_EQ(node->ReferenceCount(), 1);
      }
    }
    ASSERT_EQ(Object::LiveCount(), live);
  }
}

TEST_F(BadInputTest, WildLengthsAndCountsAtEveryOffset) {
  Sample sample;
  const Bytes bytes = SaveBytes(sample.Top());
  const int32_t live = Object::LiveCount();
  for (uint32_t wild : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x00010000u}) {
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
      Bytes bad = bytes;
      Patch32(bad, at, wild);
      {
        ObjectStream stream;
        LoadExact(stream, bad, bad.size());
      }
      ASSERT_EQ(Object::LiveCount(), live) << "offset " << at << " value " << wild;
    }
  }
}

TEST_F(BadInputTest, RandomBytesNeverCrashOrLeak) {
  Sample sample;
  const Bytes bytes = SaveBytes(sample.Top());
  std::mt19937 random(7);
  const int32_t live = Object::LiveCount();
  for (int round = 0; round < 2000; ++round) {
    Bytes bad = bytes;
    for (int flips = 1 + round % 4; flips > 0; --flips) bad[random() % bad.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    {
      ObjectStream stream;
      LoadExact(stream, bad, bad.size());
    }
    ASSERT_EQ(Object::LiveCount(), live) << "round " << round;
  }
}

TEST_F(BadInputTest, EveryByteCutZeroedOrSaturatedStaysBounded) {
  // Every test class with a stream: nodes, controllers, groups filled
  // through their own operation, 16-bit fields.
  Sample sample;
  CountedRef<TestGroup> group(new TestGroup), member(new TestGroup), inner(new TestGroup);
  group->PutMember(0, member.Get());
  group->PutMember(2, inner.Get());
  CountedRef<TestBuffer> buffer(new TestBuffer);
  buffer->heights[1] = -7;
  std::vector<Object*> top = sample.Top();
  top.push_back(group.Get());
  top.push_back(buffer.Get());
  const Bytes bytes = SaveBytes(top);
  const int32_t live = Object::LiveCount();
  auto load = [&](const Bytes& data, size_t length) {
    const int64_t calls = TestStreamInCalls();
    {
      ObjectStream stream;
      LoadExact(stream, data, length);
    }
    // Every record is at least 21 bytes, so one load reads no more records.
    EXPECT_LE(TestStreamInCalls() - calls, static_cast<int64_t>(length / 21 + 1));
    return Object::LiveCount() == live;
  };
  for (size_t at = 0; at < bytes.size(); ++at) {
    ASSERT_TRUE(load(bytes, at)) << "cut at " << at;
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
      Bytes bad = bytes;
      bad[at] = value;
      ASSERT_TRUE(load(bad, bad.size())) << "byte " << at << " set to " << int{value};
    }
  }
}

TEST_F(BadInputTest, PlainLinksToAnotherClassOrAnUnknownIdResolveToNull) {
  CountedRef<TestNode> root(new TestNode), friend_node(new TestNode);
  root->AttachController(new TestController);
  root->children = {friend_node};
  root->buddy = friend_node.Get();
  Bytes bytes = SaveBytes({root.Get()});
  // Records: root (1), its controller (2), the friend (3).
  for (uint32_t target : {3u, 2u, 0xDEADBEEFu}) {
    Patch32(bytes, RecordStarts({root.Get()})[0] + ChildAt(1), target);
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* loaded = ObjectCast<TestNode>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->buddy == nullptr, target != 3u) << target;
  }
}

// Links patched into a root owning one child: {root, child}.
class LinkPatchTest : public BadInputTest {
 protected:
  void SetUp() override {
    BadInputTest::SetUp();
    root = new TestNode;
    child = new TestNode;
    grandchild = new TestNode;
    hold = {root, child, grandchild};
    root->children = {CountedRef<TestNode>(child)};
    child->children = {CountedRef<TestNode>(grandchild)};
    root->AttachController(new TestController);
    bytes = SaveBytes({root});
    starts = RecordStarts({root});  // root, controller, child, grandchild
    ASSERT_EQ(starts.size(), 4u);
  }
  void TearDown() override {
    hold.clear();
    BadInputTest::TearDown();
  }
  bool Load(ObjectStream& stream) { return LoadExact(stream, bytes, bytes.size()); }

  TestNode *root, *child, *grandchild;
  std::vector<CountedRef<TestNode>> hold;
  Bytes bytes;
  std::vector<size_t> starts;
};

TEST_F(LinkPatchTest, WrongClassAndUnknownLinksResolveToNull) {
  // Patched: the root's first controller names the child node; the child's
  // child names the controller, or an ID no record carries. The objects left
  // without owner are destroyed.
  for (uint32_t grandchild_link : {0u, 2u, 0xDEADBEEFu}) {
    const bool patched = grandchild_link != 0;
    Bytes bad = bytes;
    if (patched) {
      Patch32(bad, starts[0] + kControllerAt, 3);
      Patch32(bad, starts[2] + ChildAt(0), grandchild_link);
    }
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bad, bad.size()));
    auto* loaded = ObjectCast<TestNode>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FirstController() == nullptr, patched);
    ASSERT_NE(loaded->children[0].Get(), nullptr);
    EXPECT_EQ(loaded->children[0]->children[0].Get() == nullptr, patched);
  }
}

TEST_F(LinkPatchTest, AnyDistinctLinkIdsLoadAndSaveBackAsRunningNumbers) {
  // Where each record's links sit: own ID, first controller, then its class's.
  const size_t controller_at = starts[1] + 21;  // after "OvkTestController"
  const std::vector<std::pair<size_t, uint32_t>> fields = {
      {starts[0] + kLinkAt, 1},        {starts[0] + kControllerAt, 2}, {starts[0] + ChildAt(0), 3},
      {controller_at, 2},              {controller_at + 41, 1},        {controller_at + 45, 0},
      {starts[2] + kLinkAt, 3},        {starts[2] + ChildAt(0), 4},    {starts[3] + kLinkAt, 4},
  };
  for (const auto& [at, id] : fields) {
    uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + at, 4);
    ASSERT_EQ(stored, id) << "field at " << at;
  }
  const uint32_t remap[] = {0, 0xFFFFFFFFu, 7, 0x80000000u, 0x10000001u};
  Bytes wild = bytes;
  for (const auto& [at, id] : fields) Patch32(wild, at, remap[id]);
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, wild, wild.size()));
  auto* loaded = ObjectCast<TestNode>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->FirstController(), nullptr);
  EXPECT_EQ(loaded->FirstController()->GetObject(), loaded);
  ASSERT_NE(loaded->children[0].Get(), nullptr);
  EXPECT_NE(loaded->children[0]->children[0].Get(), nullptr);
  EXPECT_EQ(SaveBytes({loaded}), bytes);
}

TEST_F(LinkPatchTest, OwningCyclesFailTheLoad) {
  const struct {
    const char* what;
    size_t field;
    uint32_t target;
  } cases[] = {
      {"root owns itself", 0, 1},
      {"child owns itself", 2, 3},
      {"grandchild owns the root", 3, 1},
      {"grandchild owns the child", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes original = bytes;
    if (c.field == 3) {
      // The grandchild has no child slot; give it one in place of its plain link.
      Patch32(bytes, starts[3] + kCountAt, 1);
      Patch32(bytes, starts[3] + ChildAt(0), c.target);
      bytes.insert(bytes.begin() + static_cast<long>(starts[3] + ChildAt(1)), 4, 0);
    } else {
      Patch32(bytes, starts[c.field] + ChildAt(0), c.target);
    }
    const int32_t live = Object::LiveCount();
    {
      ObjectStream stream;
      EXPECT_FALSE(Load(stream));
      ASSERT_EQ(stream.TopLevelCount(), 1);
      auto* loaded = ObjectCast<TestNode>(stream.TopLevelAt(0));
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(loaded->children[0].Get(), nullptr);
      EXPECT_EQ(loaded->FirstController(), nullptr);
      EXPECT_EQ(Object::LiveCount(), live + 1);
    }
    EXPECT_EQ(Object::LiveCount(), live);
    bytes = original;
  }
}

TEST_F(LinkPatchTest, ControllerChainCycleFailsTheLoad) {
  // The controller's next link (the last field of its base part, before
  // its speed) names itself.
  const size_t next_at = starts[1] + static_cast<size_t>(root->FirstController()->StreamBytes()) - 8;
  Patch32(bytes, next_at, 2);
  ObjectStream stream;
  EXPECT_FALSE(Load(stream));
}

TEST_F(LinkPatchTest, ObjectNamedOnlyByPlainLinksLivesWithTheTopLevelObject) {
  // The root no longer owns the child, but its plain link names it.
  Patch32(bytes, starts[0] + ChildAt(0), 0);
  Patch32(bytes, starts[0] + ChildAt(1), 3);
  const int32_t live = Object::LiveCount();
  CountedRef<TestNode> kept_root;
  {
    ObjectStream stream;
    ASSERT_TRUE(Load(stream));
    ASSERT_EQ(stream.TopLevelCount(), 1);
    kept_root = ObjectCast<TestNode>(stream.TopLevelAt(0));
  }
  // The stream is gone; the root still reaches the child and its grandchild.
  ASSERT_NE(kept_root->buddy, nullptr);
  ASSERT_EQ(kept_root->buddy->children.size(), 1u);
  EXPECT_NE(kept_root->buddy->children[0].Get(), nullptr);
  EXPECT_EQ(Object::LiveCount(), live + 4);
  kept_root.Reset();
  EXPECT_EQ(Object::LiveCount(), live);
}

TEST_F(LinkPatchTest, UnownedObjectIsDestroyedAfterASuccessfulLoad) {
  Patch32(bytes, starts[0] + ChildAt(0), 0);
  const int32_t live = Object::LiveCount();
  ObjectStream stream;
  ASSERT_TRUE(Load(stream));
  // Only the root and its controller remain.
  EXPECT_EQ(Object::LiveCount(), live + 2);
}

TEST_F(LinkPatchTest, DuplicateLinkIdsLeakNothing) {
  // The grandchild claims the child's link ID: the first record keeps it and
  // the second object is never linked, so it dies at the end of the load.
  Patch32(bytes, starts[3] + kLinkAt, 3);
  const int32_t live = Object::LiveCount();
  {
    ObjectStream stream;
    ASSERT_TRUE(Load(stream));
    auto* loaded = ObjectCast<TestNode>(stream.TopLevelAt(0));
    ASSERT_NE(loaded->children[0].Get(), nullptr);
    EXPECT_EQ(loaded->children[0]->children[0].Get(), nullptr);  // link 4 is gone
    EXPECT_EQ(Object::LiveCount(), live + 3);
  }
  // Link ID 0 never names an object.
  Patch32(bytes, starts[3] + kLinkAt, 0);
  ObjectStream stream;
  ASSERT_TRUE(Load(stream));
}

// A second top-level record claiming the first one's link ID: the first
// keeps the ID and every link to it; the second stays after the load, its
// own links all null, and what only it held dies.
TEST_F(BadInputTest, ASecondTopLevelRecordReusingALinkIdStaysUnlinked) {
  Bytes bytes;
  std::vector<size_t> starts;
  {
    CountedRef<TestNode> first(new TestNode), second(new TestNode), held(new TestNode);
    second->children = {held};
    held->buddy = first.Get();
    first->AttachController(new TestController);
    second->AttachController(new TestController);
    bytes = SaveBytes({first.Get(), second.Get()});
    starts = RecordStarts({first.Get(), second.Get()});  // first, its controller, second, held, controller
    ASSERT_EQ(starts.size(), 5u);
  }
  uint32_t first_id = 0;
  std::memcpy(&first_id, bytes.data() + starts[0] + kLinkAt, 4);
  Patch32(bytes, starts[2] + kLinkAt, first_id);
  const int32_t live = Object::LiveCount();
  {
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    ASSERT_EQ(stream.TopLevelCount(), 2);
    auto* first = ObjectCast<TestNode>(stream.TopLevelAt(0));
    auto* second = ObjectCast<TestNode>(stream.TopLevelAt(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->FirstController(), nullptr);
    EXPECT_EQ(second->FirstController(), nullptr);
    ASSERT_EQ(second->children.size(), 1u);
    EXPECT_EQ(second->children[0].Get(), nullptr);
    // The two nodes and the first one's controller remain.
    EXPECT_EQ(Object::LiveCount(), live + 3);
  }
  EXPECT_EQ(Object::LiveCount(), live);
}

// In the writer's order every owning link leads to a later record; with the
// records reversed every one leads to an earlier one. The limit holds both ways.
TEST_F(BadInputTest, OwningChainsDeeperThanTheLimitFail) {
  for (bool reversed : {false, true}) {
  for (int32_t depth : {ObjectStream::kMaxOwningDepth, ObjectStream::kMaxOwningDepth + 1}) {
    SCOPED_TRACE(std::to_string(depth) + (reversed ? " reversed" : ""));
    Bytes bytes;
    {
      CountedRef<TestNode> root(new TestNode);
      TestNode* last = root.Get();
      for (int32_t i = 1; i < depth; ++i) {
        last->children.emplace_back(new TestNode);
        last = last->children.back().Get();
      }
      bytes = reversed ? RecordsReversed({root.Get()}) : SaveBytes({root.Get()});
    }
    const int32_t live = Object::LiveCount();
    {
      ObjectStream stream;
      EXPECT_EQ(LoadExact(stream, bytes, bytes.size()), depth <= ObjectStream::kMaxOwningDepth);
      EXPECT_EQ(stream.TopLevelCount(), 1);
    }
    EXPECT_EQ(Object::LiveCount(), live);
  }
  }
}

TEST_F(BadInputTest, UnknownTypeInThirdRecordFailsAndKeepsEarlierTopLevelObjects) {
  CountedRef<TestNode> a(new TestNode), b(new TestNode), c(new TestNode);
  a->children.push_back(b);  // b is linked from a, but links are never resolved now
  CountedRef<TestNode> d(new TestNode);
  b->children.push_back(d);
  Bytes bytes = SaveBytes({a.Get(), b.Get(), c.Get()});
  const std::vector<size_t> starts = RecordStarts({a.Get(), b.Get(), c.Get()});  // a, b, d, c
  std::memcpy(bytes.data() + starts[2] + 4, "OvkTestNodX", 11);
  const int32_t live = Object::LiveCount();
  ObjectStream stream;
  EXPECT_FALSE(LoadExact(stream, bytes, bytes.size()));
  ASSERT_EQ(stream.TopLevelCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* node = ObjectCast<TestNode>(stream.TopLevelAt(i));
    ASSERT_NE(node, nullptr);
    for (auto& child : node->children) EXPECT_EQ(child.Get(), nullptr);
  }
  EXPECT_EQ(Object::LiveCount(), live + 2);
}

TEST_F(BadInputTest, EmptyAbstractAndMarkerOnlyRecordsFail) {
  auto record = [](const std::vector<std::string>& strings) {
    Bytes bytes;
    for (const std::string& s : strings) {
      uint32_t n = static_cast<uint32_t>(s.size());
      bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
      bytes.insert(bytes.end(), s.begin(), s.end());
    }
    bytes.resize(bytes.size() + 40, 0);
    return bytes;
  };
  for (const auto& strings : std::vector<std::vector<std::string>>{
           {""}, {"OvkObject"}, {"OvkController"}, {"OvkVindController"}, {"Top Level"}, {"Top Level", "Top Level"},
           {"Top Level", ""}, {"OvkRenderer"}, {"OvkTestVind"}}) {
    SCOPED_TRACE(strings.back());
    const Bytes bytes = record(strings);
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, bytes, bytes.size()));
    EXPECT_EQ(stream.TopLevelCount(), 0);
  }
}

}  // namespace
