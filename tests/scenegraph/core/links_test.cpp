// The link rules every scene class relies on: a save that misses a link
// fails, links resolved into the wrong field show in the harness, a group
// filled through its own operation keeps the cycle, owner and depth checks
// and is taken back when a load fails, objects only plain links reach live
// with the load, and the vertex-buffer passes reach the classes above.
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

using LinkRulesTest = LiveObjectTest;

TEST_F(LinkRulesTest, ALinkTheCollectionMissedFailsTheSave) {
  CountedRef<Forgetful> holder(new Forgetful);
  holder->child = new TestNode;
  ObjectStream stream;
  stream.Insert(holder.Get());
  std::unique_ptr<uint8_t[]> buffer;
  // Starts at -1 so that the check for 0 proves the failed save wrote it.
  int32_t size = -1;
  EXPECT_FALSE(stream.SaveToMemory(buffer, size));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  // Once something else registers the child, the same link saves.
  stream.Insert(holder->child.Get());
  EXPECT_TRUE(stream.SaveToMemory(buffer, size));
  EXPECT_NE(buffer, nullptr);
  // A null link always saves.
  holder->child.Reset();
  // Takes the child's own entry out as well, so the save that follows rests on the holder with its
  // null link alone.
  stream.RemoveAll();
  stream.Insert(holder.Get());
  EXPECT_TRUE(stream.SaveToMemory(buffer, size));
}

TEST_F(LinkRulesTest, HarnessReportsLinksResolvedIntoTheWrongField) {
  CountedRef<Swapped> holder(new Swapped);
  holder->first = new TestNode;
  holder->second = new TestNode;
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // The failures expected from the harness are caught by the reporter, so they do not fail this
    // test. The reporter lives only in this inner scope; checks after it count as usual again.
    ExpectStreamRoundTrip({holder.Get()});
  }
  bool reported = false;
  for (int i = 0; i < failures.size(); ++i) {
    // One message about the link structure is enough; the harness may report other failures beside
    // it.
    reported = reported || std::strstr(failures.GetTestPartResult(i).message(), "link structure") != nullptr;
  }
  EXPECT_TRUE(reported) << failures.size() << " failures, none about the link structure";
  // When both fields name one object the swap cannot show.
  holder->second = holder->first;
  // Runs without the reporter, so a failure here is a real one.
  ExpectStreamRoundTrip({holder.Get()});
}

// --- a group filled through its own put operation ---

void PutString(Bytes& bytes, const std::string& text) {
  // The 4-byte length counts the characters, and no terminator follows: "OvkTestGroup" takes 4 +
  // 12 = 16 bytes.
  const uint32_t n = static_cast<uint32_t>(text.size());
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
  bytes.insert(bytes.end(), text.begin(), text.end());
}

void Put32(Bytes& bytes, uint32_t value) {
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 4);
}

// One group record: own link ID and the members' link IDs.
void GroupRecord(Bytes& bytes, bool top_level, uint32_t link, const std::vector<uint32_t>& members) {
  // Only a top-level record has the marker in front. Without it a record is 16 bytes of class
  // name, 17 of Object part, 4 of member count and 4 per member, so 45 bytes for two members.
  if (top_level) PutString(bytes, kTopLevelMarker);
  PutString(bytes, "OvkTestGroup");
  Put32(bytes, link);
  Put32(bytes, 0);     // no name
  bytes.push_back(0);  // player link
  Put32(bytes, 1000 + link);
  Put32(bytes, 0);  // no controller
  Put32(bytes, static_cast<uint32_t>(members.size()));
  for (uint32_t member : members) Put32(bytes, member);
}

// Points TestGroup at a list held by the fixture, in which the groups of a load are collected with
// a counted reference each. That keeps them alive for inspection even when the load has failed.
class GroupTest : public LinkRulesTest {
 protected:
  void SetUp() override {
    LinkRulesTest::SetUp();
    TestGroup::loaded = &loaded;
  }
  void TearDown() override {
    // The pointer goes first so that nothing can be added any more, and the list is emptied before
    // the base TearDown runs, so this fixture holds no group by then.
    TestGroup::loaded = nullptr;
    loaded.clear();
    LinkRulesTest::TearDown();
  }
  std::vector<CountedRef<TestGroup>> loaded;
};

// Putting a member at index 2 leaves slot 1 empty: the list has three slots but used is 2. The
// loaded groups have to show the same count and the parents, neither of which is a link the test
// wrote itself.
TEST_F(GroupTest, MembersGetTheirParentsAndTheUsedCount) {
  CountedRef<TestGroup> a(new TestGroup), b(new TestGroup), c(new TestGroup), d(new TestGroup);
  a->PutMember(0, b.Get());
  a->PutMember(2, c.Get());
  b->PutMember(0, d.Get());
  const Bytes bytes = ExpectStreamRoundTrip({a.Get()});
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  auto* root = ObjectCast<TestGroup>(stream.TopLevelAt(0));
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->members.size(), 3u);
  EXPECT_EQ(root->used, 2);
  EXPECT_EQ(root->members[1].Get(), nullptr);
  EXPECT_EQ(root->members[0]->parent, root);
  EXPECT_EQ(root->members[2]->parent, root);
  ASSERT_EQ(root->members[0]->used, 1);
  EXPECT_EQ(root->members[0]->members[0]->parent, root->members[0].Get());
  EXPECT_EQ(root->parent, nullptr);
}

TEST_F(GroupTest, CyclesSecondOwnersAndDeepChainsFailAndTakeEverythingBack) {
  Bytes deep;
  // Each record names the next one and the last names none, which makes a chain of kMaxOwningDepth
  // + 1 groups, one more than allowed.
  for (uint32_t i = 1; i <= static_cast<uint32_t>(ObjectStream::kMaxOwningDepth) + 1; ++i) {
    GroupRecord(deep, i == 1, i, i <= static_cast<uint32_t>(ObjectStream::kMaxOwningDepth) ? std::vector<uint32_t>{i + 1}
                                                                                               : std::vector<uint32_t>{});
  }
  Bytes self, pair, two_owners, own_ancestor;
  GroupRecord(self, true, 1, {1});
  GroupRecord(pair, true, 1, {2});
  GroupRecord(pair, false, 2, {1});
  GroupRecord(two_owners, true, 1, {3});
  GroupRecord(two_owners, true, 2, {3});
  GroupRecord(two_owners, false, 3, {});
  // Group 1 holds 2, 2 holds 3 and 3 holds 1 again. The zeros are empty slots, so the bad link
  // sits at slot 1 behind one.
  GroupRecord(own_ancestor, true, 1, {2, 0});
  GroupRecord(own_ancestor, false, 2, {3});
  GroupRecord(own_ancestor, false, 3, {0, 1});
  const struct {
    const char* what;
    const Bytes& bytes;
    size_t groups;
  } cases[] = {
      {"a member of itself", self, 1},
      {"A and B members of each other", pair, 2},
      {"one member of two groups", two_owners, 3},
      {"a member of its own descendant", own_ancestor, 3},
      {"a chain one deeper than the limit", deep, static_cast<size_t>(ObjectStream::kMaxOwningDepth) + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t live = Object::LiveCount();
    {
      // The stream gets a scope of its own so that its references are gone before the objects are
      // counted.
      ObjectStream stream;
      EXPECT_FALSE(LoadExact(stream, c.bytes, c.bytes.size()));
      // All groups in the bytes were created, so the failure comes from linking them and not from
      // reading the records.
      ASSERT_EQ(loaded.size(), c.groups);
      // Nothing the link pass set survives on the groups the test kept.
      for (const auto& group : loaded) {
        EXPECT_EQ(group->parent, nullptr);
        EXPECT_EQ(group->used, 0);
        for (const auto& member : group->members) EXPECT_EQ(member.Get(), nullptr);
        // One reference belongs to the fixture's list, and the stream still holds its top-level
        // groups after a failed load. Any reference beyond these would be a membership that was
        // not taken back.
        EXPECT_EQ(group->ReferenceCount(), 1 + (stream.IsTopLevel(group.Get()) ? 1 : 0));
      }
    }
    // Drops the last references and empties the list, so the next case counts its groups from
    // zero.
    loaded.clear();
    EXPECT_EQ(Object::LiveCount(), live);
  }
  // The same shapes without the offending link load.
  Bytes fine;
  // Differs from own_ancestor in a single number: the last slot of group 3 holds 0 instead of 1.
  GroupRecord(fine, true, 1, {2, 0});
  GroupRecord(fine, false, 2, {3});
  GroupRecord(fine, false, 3, {0, 0});
  ObjectStream stream;
  EXPECT_TRUE(LoadExact(stream, fine, fine.size()));
}

TEST_F(GroupTest, AMemberOfAnotherClassOrUnknownIdLeavesTheSlotEmpty) {
  Bytes bytes;
  GroupRecord(bytes, true, 1, {2, 0xBADu});
  // Link 2 is a node, not a group.
  CountedRef<TestNode> node(new TestNode);
  Bytes node_bytes = SaveBytes({node.Get()});
  // Gives the saved node link number 2, the one the group asks for. The 13 bytes skipped are the
  // top-level marker, which the node keeps, so it loads as a second top-level object.
  Patch32(node_bytes, 13 + kLinkAt, 2);
  bytes.insert(bytes.end(), node_bytes.begin(), node_bytes.end());
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  auto* group = ObjectCast<TestGroup>(stream.TopLevelAt(0));
  ASSERT_NE(group, nullptr);
  // Neither link makes the load fail. A slot left empty is not counted as used either.
  EXPECT_EQ(group->used, 0);
  EXPECT_EQ(group->members[0].Get(), nullptr);
  EXPECT_EQ(group->members[1].Get(), nullptr);
}

// --- objects that only plain links reach ---

TEST_F(LinkRulesTest, PlainOnlyObjectsLiveUntilTheLastTopLevelObjectInEveryReleaseOrder) {
  // Three top-level nodes name an object nobody owns (and its child) by
  // plain links; the unowned object names one of them back.
  Bytes bytes;
  {
    // The children list owns and buddy is a plain link. Nobody owns the orphan, and its child
    // belongs to the orphan alone, so the references held here are all that keeps these two alive
    // until the block ends.
    std::array<CountedRef<TestNode>, 3> top = {new TestNode, new TestNode, new TestNode};
    CountedRef<TestNode> orphan(new TestNode), orphan_child(new TestNode);
    orphan->value = 7;
    orphan_child->value = 8;
    orphan->children = {orphan_child};
    orphan->buddy = top[1].Get();
    top[0]->buddy = orphan.Get();
    top[1]->buddy = orphan.Get();
    top[2]->buddy = orphan_child.Get();
    // Three objects are inserted but five are saved, as the orphan and its child are found through
    // the links.
    bytes = ExpectStreamRoundTrip({top[0].Get(), top[1].Get(), top[2].Get()});
  }
  // next_permutation covers all six orders only when it starts from the sorted one.
  std::array<int, 3> order = {0, 1, 2};
  do {
    SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
    const int32_t live = Object::LiveCount();
    // Declared outside the stream's scope, so these references outlast the stream and become the
    // only outside hold on the load.
    std::array<CountedRef<TestNode>, 3> top;
    {
      ObjectStream stream;
      ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
      ASSERT_EQ(stream.TopLevelCount(), 3);
      for (int i = 0; i < 3; ++i) top[static_cast<size_t>(i)] = ObjectCast<TestNode>(stream.TopLevelAt(i));
    }
    EXPECT_EQ(Object::LiveCount(), live + 5);
    for (int released = 0; released < 3; ++released) {
      top[static_cast<size_t>(order[static_cast<size_t>(released)])].Reset();
      // Every plain link of what remains still reaches a live object.
      for (const auto& node : top) {
        if (!node) continue;
        ASSERT_NE(node->buddy, nullptr);
        // Values 7 and 8 belong to the orphan and its child, so a top-level node must always reach
        // one of the two.
        EXPECT_GE(node->buddy->value, 7);
        if (node->buddy->value == 7) {
          EXPECT_EQ(node->buddy->children[0]->value, 8);
        }
      }
    }
    // With the third release the orphan and its child go too, in whichever order the nodes were
    // dropped.
    EXPECT_EQ(Object::LiveCount(), live);
  } while (std::next_permutation(order.begin(), order.end()));
}

// The top-level node would keep the orphan alive through its plain link while the orphan owns the
// node, so neither could ever be released. The load refuses this shape.
TEST_F(LinkRulesTest, APlainOnlyObjectThatOwnsATopLevelObjectFailsTheLoad) {
  Bytes bytes;
  {
    CountedRef<TestNode> top(new TestNode), orphan(new TestNode);
    orphan->children = {top};
    top->buddy = orphan.Get();
    bytes = SaveBytes({top.Get()});
  }
  const int32_t live = Object::LiveCount();
  {
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, bytes, bytes.size()));
    ASSERT_EQ(stream.TopLevelCount(), 1);
    // After the failure the stream still has its top-level object, but the plain link is cleared
    // and cannot point at the orphan, which is gone.
    EXPECT_EQ(ObjectCast<TestNode>(stream.TopLevelAt(0))->buddy, nullptr);
  }
  EXPECT_EQ(Object::LiveCount(), live);
}

// --- vertex-buffer passes ---

void LogPass(const char* pass, Object& object) {
  // The cast holds because LogPass is only used in hooks enrolled for the TestBuffer record. With
  // no log set it writes nothing.
  if (TestBuffer::log) TestBuffer::log->push_back(std::string(pass) + " " + std::to_string(static_cast<TestBuffer&>(object).value));
}

TEST_F(LinkRulesTest, VertexBufferPassesReachTheirTypeInRegistrationOrder) {
  // Hooks are enrolled for the ObjectStream class, not for one stream, and this test does not take
  // them out again. They stay quiet elsewhere because each one checks the log pointer first.
  ObjectStream::EnrollVertexBufferHook(VertexBufferPass::ChooseTypes, &kTestBufferRecord,
                                       [](Object& o) { LogPass("choose", o); });
  ObjectStream::EnrollVertexBufferHook(VertexBufferPass::Create, &kTestBufferRecord,
                                       [](Object& o) { LogPass("create", o); });
  ObjectStream::EnrollVertexBufferHook(VertexBufferPass::Release, &kTestBufferRecord,
                                       [](Object& o) { LogPass("release", o); });
  // A hook for a base type reaches its subclasses too.
  ObjectStream::EnrollVertexBufferHook(VertexBufferPass::Release, Object::TYPE, [](Object& o) {
    if (TestBuffer::log) TestBuffer::log->push_back(std::string("any ") + o.TypeRecordOf()->name);
  });
  std::vector<std::string> log;
  TestBuffer::log = &log;
  CountedRef<TestBuffer> first(new TestBuffer), second(new TestBuffer);
  CountedRef<TestNode> node(new TestNode);
  first->value = 1;
  second->value = 2;
  ObjectStream stream;
  // The second buffer goes in first, so the log shows that the passes follow the order of
  // insertion and not that of creation.
  stream.Insert(second.Get());
  stream.Insert(node.Get());
  stream.Insert(first.Get());
  stream.RegisterAll();
  stream.PrepareAll();
  stream.CreateVertexBuffers();
  stream.ReleaseVertexBuffers();
  stream.ClearRegistry();
  // Has to happen before the vector goes out of scope, or the hooks would be left with a dangling
  // pointer.
  TestBuffer::log = nullptr;
  // Choosing finishes for all objects before the first is prepared. Within the release pass each
  // object goes through its matching hooks in enrolment order before the next object's turn; the
  // node matches only the hook for the base type.
  EXPECT_EQ(log, (std::vector<std::string>{"choose 2", "choose 1", "prepare 2", "prepare 1", "create 2", "create 1",
                                           "release 2", "any OvkTestBuffer", "any OvkTestNode", "release 1",
                                           "any OvkTestBuffer"}));
}

// --- 16-bit fields ---

TEST_F(LinkRulesTest, SixteenBitFieldsRoundTripAndAReadPastTheEndFails) {
  CountedRef<TestBuffer> buffer(new TestBuffer);
  // The values sit at or near the ends of their ranges: 65535 and 40000 do not fit a signed 16-bit
  // field, where 40000 would come back as -25536.
  buffer->level = -32768;
  buffer->mask = 65535;
  buffer->heights[0] = 1;
  buffer->heights[1] = -2;
  buffer->heights[2] = 32767;
  buffer->marks[1] = 40000;
  const Bytes bytes = ExpectStreamRoundTrip({buffer.Get()});
  // Little-endian on disk: the last mark is 40000 = 0x9C40.
  ASSERT_GE(bytes.size(), 2u);
  // The lower byte comes first, so the file ends in 0x40, 0x9C.
  EXPECT_EQ(bytes[bytes.size() - 2], 0x40);
  EXPECT_EQ(bytes[bytes.size() - 1], 0x9C);
  {
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* loaded = ObjectCast<TestBuffer>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->level, -32768);
    EXPECT_EQ(loaded->mask, 65535);
    EXPECT_EQ(loaded->heights[2], 32767);
    EXPECT_EQ(loaded->heights[1], -2);
    EXPECT_EQ(loaded->marks[1], 40000);
  }
  // Cuts inside the 14 bytes of 16-bit fields.
  for (size_t cut = bytes.size() - 14; cut < bytes.size(); ++cut) {
    // The 14 bytes are level, mask, three heights and two marks at 2 bytes each. The cuts run from
    // none of them present to a single byte missing, so both whole and half fields are lost, and
    // each load must fail.
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, bytes, cut)) << cut;
  }
}

}  // namespace
