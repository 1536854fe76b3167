// Node: the child operations, the stream with empty slots and both record
// versions, bounds, picking, name search, the dump, and malformed streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/scene_classes.h"

namespace {

using NodeTest = LiveObjectTest;

// The leaf comes back without an owner; the node it is put into takes the counted reference that
// keeps it alive.
TestLeaf* NamedLeaf(const char* name) {
  auto* leaf = new TestLeaf;
  leaf->SetName(name);
  return leaf;
}

// Empty slots appear as null, so the index in the result is the slot number. The pointers are
// plain and hold only as long as the node keeps its children.
std::vector<Spatial*> Slots(const Node& node) {
  std::vector<Spatial*> slots;
  for (int32_t i = 0; i < node.GetQuantity(); ++i) slots.push_back(node.ChildAt(i).Get());
  return slots;
}

// --- the child operations ---

TEST_F(NodeTest, ChildOperations) {
  CountedRef<Node> node(new Node(3, 2));
  CountedRef<TestLeaf> a(new TestLeaf), b(new TestLeaf), c(new TestLeaf), d(new TestLeaf);
  EXPECT_EQ(node->GetQuantity(), 3);
  EXPECT_EQ(node->GetUsed(), 0);
  // PutChild returns what the slot held before, which is null for an empty slot.
  EXPECT_EQ(node->PutChild(0, a.Get()).Get(), nullptr);
  EXPECT_EQ(node->PutChild(2, b.Get()).Get(), nullptr);
  EXPECT_EQ(a->GetParent(), node.Get());
  EXPECT_EQ(node->GetUsed(), 2);
  EXPECT_EQ(node->ChildAt(1).Get(), nullptr);
  // Reading past the end or at a negative index gives null and leaves the array as it is.
  EXPECT_EQ(node->ChildAt(3).Get(), nullptr);
  EXPECT_EQ(node->ChildAt(-1).Get(), nullptr);

  // (A, null, B): the first empty slot; then a full array grows by growBy.
  EXPECT_EQ(node->InsertChild(c.Get()), 1);
  // Slots 0 to 2 are now full, so d lands in slot 3 and the array grows from 3 to 3 + 2 = 5, with
  // slot 4 left empty.
  EXPECT_EQ(node->InsertChild(d.Get()), 3);
  EXPECT_EQ(node->GetQuantity(), 5);
  EXPECT_EQ(node->ChildAt(4).Get(), nullptr);
  EXPECT_EQ(node->GetUsed(), 4);
  // InsertChild refuses null with -1; PutChild, further down, takes null as a request to clear the
  // slot.
  EXPECT_EQ(node->InsertChild(nullptr), -1);

  // A slot inside the array: the previous child comes back without parent.
  CountedRef<TestLeaf> e(new TestLeaf);
  EXPECT_EQ(node->PutChild(1, e.Get()).Get(), c.Get());
  EXPECT_EQ(c->GetParent(), nullptr);
  // One child replaced another, so the number of used slots stays at 4; only the null put below
  // lowers it.
  EXPECT_EQ(node->GetUsed(), 4);
  EXPECT_EQ(node->PutChild(1, nullptr).Get(), e.Get());
  EXPECT_EQ(node->GetUsed(), 3);

  // Removing.
  EXPECT_EQ(node->RemoveChild(nullptr), -1);
  // c lost its slot to e above, so it is no longer found.
  EXPECT_EQ(node->RemoveChild(c.Get()), -1);
  // The result is the slot the child was in, not a count.
  EXPECT_EQ(node->RemoveChild(d.Get()), 3);
  EXPECT_EQ(d->GetParent(), nullptr);
  // Only the reference held by this test is left, so the node has let go of its own.
  EXPECT_EQ(d->ReferenceCount(), 1);
  EXPECT_EQ(node->RemoveChildAt(0).Get(), a.Get());
  EXPECT_EQ(node->RemoveChildAt(0).Get(), nullptr);
  EXPECT_EQ(node->RemoveChildAt(9).Get(), nullptr);
  EXPECT_EQ(node->GetUsed(), 1);
  // Removing empties a slot but never shrinks the array or moves the other children: b is still in
  // slot 2.
  EXPECT_EQ(node->GetQuantity(), 5);
  // The node's death clears its children's parent.
  node.Reset();
  // b outlives the node through the reference held here, which is what makes it possible to look
  // at its parent now.
  EXPECT_EQ(b->GetParent(), nullptr);
  EXPECT_EQ(b->ReferenceCount(), 1);
}

TEST_F(NodeTest, PutChildBeyondTheArray) {
  CountedRef<Node> node(new Node(3, 1));
  CountedRef<TestLeaf> child(new TestLeaf);
  EXPECT_EQ(node->PutChild(7, child.Get()).Get(), nullptr);
  // Growing by growBy alone would give 4 slots; the array has to reach index 7 and therefore gets
  // 8.
  EXPECT_EQ(node->GetQuantity(), 8);
  EXPECT_EQ(node->GetUsed(), 1);
  EXPECT_EQ(child->GetParent(), node.Get());
  // Nothing to put: nothing changes.
  EXPECT_EQ(node->PutChild(20, nullptr).Get(), nullptr);
  EXPECT_EQ(node->GetQuantity(), 8);
  // A negative index puts nothing and returns null, the same answer as for an empty slot.
  EXPECT_EQ(node->PutChild(-1, child.Get()).Get(), nullptr);
  // growBy 0 (or a stored negative one) still makes room for the slot.
  CountedRef<Node> tight(new Node(0, 0));
  CountedRef<TestLeaf> other(new TestLeaf);
  EXPECT_EQ(tight->InsertChild(other.Get()), 0);
  EXPECT_EQ(tight->GetQuantity(), 1);
  // With one slot, growing by -5 would shrink the array; the request for slot 2 still has to bring
  // it to exactly 3.
  tight->growBy = -5;
  CountedRef<TestLeaf> third(new TestLeaf);
  EXPECT_EQ(tight->PutChild(2, third.Get()).Get(), nullptr);
  EXPECT_EQ(tight->GetQuantity(), 3);
}

// --- the stream ---

TEST_F(NodeTest, EmptySlotsSurviveTheStream) {
  CountedRef<Node> node(new Node(3, 4));
  TestLeaf* a = NamedLeaf("a");
  TestLeaf* b = NamedLeaf("b");
  node->PutChild(0, a);
  node->PutChild(2, b);
  // SavedScene keeps the saved bytes together with the id of each object and the offsets of its
  // fields, so the checks below can look at single words of a record.
  SavedScene saved({node.Get()});
  EXPECT_EQ(saved.Read32(saved.GrowByAt(node.Get())), 4u);
  EXPECT_EQ(saved.Read32(saved.ChildCountAt(node.Get())), 3u);
  EXPECT_EQ(saved.Read32(saved.ChildSlotAt(node.Get(), 0)), saved.id.at(a));
  // An empty slot is written as id 0, which keeps b at index 2 instead of closing the gap.
  EXPECT_EQ(saved.Read32(saved.ChildSlotAt(node.Get(), 1)), 0u);
  EXPECT_EQ(saved.Read32(saved.ChildSlotAt(node.Get(), 2)), saved.id.at(b));
  // This node has no states or effects, so beyond the Object part there are 129 fixed bytes and
  // one four-byte id per slot, empty ones included: 129 + 12 = 141.
  EXPECT_EQ(node->StreamBytes(), node->Object::StreamBytes() + 129 + 3 * 4);

  const Bytes bytes = ExpectStreamRoundTrip({node.Get()});
  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded = ObjectCast<Node>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetQuantity(), 3);
  EXPECT_EQ(loaded->GetUsed(), 2);
  EXPECT_EQ(loaded->growBy, 4);
  ASSERT_NE(loaded->ChildAt(0).Get(), nullptr);
  EXPECT_STREQ(loaded->ChildAt(0)->GetName(), "a");
  EXPECT_EQ(loaded->ChildAt(1).Get(), nullptr);
  // The parent is the loaded node, not the one that was saved.
  EXPECT_EQ(loaded->ChildAt(2)->GetParent(), loaded);
}

TEST_F(NodeTest, VersionsOneHundredAndOneHundredOne) {
  CountedRef<Node> node(new Node(2, 3));
  node->PutChild(1, NamedLeaf("x"));
  SavedScene saved({node.Get()});
  // 1.00 carries one more int32 after growBy; 1.01 and later do not.
  Bytes v100 = saved.bytes;
  // The slot count directly follows growBy, so inserting at its offset puts the extra word where
  // the 1.00 layout has it.
  const size_t at = saved.ChildCountAt(node.Get());
  // Any value would do for a reader that skips the word. This one is negative as an int32 in
  // either byte order, so a reader that takes it for the slot count has to fail, which the end of
  // the test relies on.
  const uint8_t extra[4] = {0xEF, 0xBE, 0xAD, 0xDE};
  v100.insert(v100.begin() + static_cast<std::ptrdiff_t>(at), extra, extra + 4);
  // The pairs hold pointers to the two buffers, so the loop does not copy them.
  for (auto [version, data] : {std::pair{StreamFormatVersion{1, 0}, &v100},
                              std::pair{StreamFormatVersion{1, 1}, &saved.bytes}}) {
    SCOPED_TRACE(version.Number());
    // A leading byte, so that the load keeps the version set here.
    Bytes padded(1, 0);
    padded.insert(padded.end(), data->begin(), data->end());
    ObjectStream stream;
    stream.SetVersion(version);
    // The size passed includes the leading byte.
    ASSERT_TRUE(stream.LoadFromMemory(1, static_cast<int32_t>(padded.size()), padded.data()));
    auto* loaded = ObjectCast<Node>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->growBy, 3);
    // Both slots must come back, the empty slot 0 as well; had the extra word been read as the
    // count, this would not be 2.
    EXPECT_EQ(Slots(*loaded).size(), 2u);
    ASSERT_NE(loaded->ChildAt(1).Get(), nullptr);
    EXPECT_STREQ(loaded->ChildAt(1)->GetName(), "x");
  }
  // Read as 1.01, the 1.00 record is misread and fails.
  Bytes padded(1, 0);
  padded.insert(padded.end(), v100.begin(), v100.end());
  ObjectStream stream;
  stream.SetVersion({1, 1});
  EXPECT_FALSE(stream.LoadFromMemory(1, static_cast<int32_t>(padded.size()), padded.data()));
}

TEST_F(NodeTest, ASceneRoundTripsAndEveryClassDoes) {
  CountedRef<Node> root(new Node(2, 1));
  auto* inner = new Node(1, 2);
  auto* leaf = NamedLeaf("leaf");
  root->PutChild(0, inner);
  root->PutChild(1, new TestLeaf);
  inner->PutChild(0, leaf);
  // One state with two owners, the root and the leaf: the round trip has to cope with an object
  // that is reached twice.
  auto* shared = new CullState;
  root->AttachState(shared);
  leaf->AttachState(shared);
  leaf->AttachState(new FogState);
  root->AddEffect(new RecordingEffectState);
  leaf->AddEffect(new RecordingEffectState);
  // The second effect gives the leaf a chain of two, so the link between effects goes through the
  // stream as well.
  leaf->AddEffect(new RecordingEffectState);
  inner->AttachController(new RecordingController(Controller::PREPROCESS));
  root->localTranslate = {1, 2, 3};
  root->visible = false;
  leaf->offsetScale = {2, 2, 2};
  ExpectStreamRoundTrip({root.Get()});
  ExpectRegistryRoundTrips();
  // The stream factory's node before its record is read.
  CountedRef<Node> fresh(new Node);
  // The defaults matter because this is what a loaded node looks like until its own slot count and
  // growBy are read.
  EXPECT_EQ(fresh->GetQuantity(), 1);
  EXPECT_EQ(fresh->growBy, 1);
}

// --- bounds, picking, search, dump ---

TEST_F(NodeTest, BoundsMergeTheChildrenAndAChildlessNodeKeepsItsOwn) {
  CountedRef<Node> node(new Node(3, 1));
  // Set by hand: with three empty slots there is nothing to merge, so the refresh must leave this
  // sphere alone.
  node->worldBound = BoundingSphere({4, 4, 4}, 3);
  node->RefreshWorldBound();
  EXPECT_EQ(node->worldBound.centre, Vector3f(4, 4, 4));
  EXPECT_EQ(node->worldBound.radius, 3.0f);
  auto* a = new TestLeaf;
  auto* b = new TestLeaf;
  a->modelBound = BoundingSphere({0, 0, 0}, 1);
  b->modelBound = BoundingSphere({0, 0, 0}, 1);
  b->localTranslate = {4, 0, 0};
  node->PutChild(1, a);
  node->PutChild(2, b);
  // The transforms go first, because the world bound of b depends on its shift by 4 along x; the
  // other way round, both leaves would still be bounded at the origin.
  node->RefreshWorldTransform(0.0f);
  node->RefreshWorldBound();
  // The spheres reach from -1 to 1 and from 3 to 5 along x, so together from -1 to 5: centre 2,
  // radius 3. The old sphere at (4, 4, 4) and the empty slot 0 play no part in it.
  EXPECT_NEAR(node->worldBound.centre.x, 2.0f, 1e-6f);
  EXPECT_NEAR(node->worldBound.radius, 3.0f, 1e-6f);
}

TEST_F(NodeTest, PickingEntersOnlyWhenTheRayMeetsTheBound) {
  CountedRef<Node> root(new Node(2, 1));
  auto* inner = new Node(1, 1);
  auto* leaf = new TestLeaf;
  root->PutChild(1, inner);
  inner->PutChild(0, leaf);
  // The bounds are set directly and never refreshed here, so each pick is decided by these spheres
  // alone.
  root->worldBound = BoundingSphere({0, 0, 0}, 1);
  inner->worldBound = BoundingSphere({0, 0, 0}, 1);
  PickArray results;
  root->DoPick({0, 0, -5}, {0, 0, 1}, results);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->object.Get(), leaf);
  // One reference belongs to the inner node and one to the pick record; clearing the results below
  // drops the second.
  EXPECT_EQ(leaf->ReferenceCount(), 2);
  results.clear();
  EXPECT_EQ(leaf->ReferenceCount(), 1);
  // Moved by 5 in x and y, the ray passes about 7.1 from the centre of a sphere of radius 1, so it
  // misses the root itself.
  root->DoPick({5, 5, -5}, {0, 0, 1}, results);
  EXPECT_TRUE(results.empty());
  // An inner node that the ray misses stops the descent there.
  inner->worldBound = BoundingSphere({3, 3, 3}, 1);
  // The ray still meets the root, but passes about 4.2 from the centre of the inner sphere, whose
  // radius is 1, so the leaf is never asked.
  root->DoPick({0, 0, -5}, {0, 0, 1}, results);
  EXPECT_TRUE(results.empty());
}

TEST_F(NodeTest, NameSearchTriesTheNodeItsStatesThenItsChildren) {
  CountedRef<Node> root(new Node(3, 1));
  root->SetName("root");
  auto* state = new CullState;
  state->SetName("twin");
  root->AttachState(state);
  auto* first = NamedLeaf("twin");
  auto* inner = new Node(1, 1);
  auto* deep = NamedLeaf("deep");
  root->PutChild(1, first);
  root->PutChild(2, inner);
  inner->PutChild(0, deep);
  EXPECT_EQ(root->FindByName("root"), root.Get());
  // A state and a child share this name; the state wins because a node searches its states before
  // its children.
  EXPECT_EQ(root->FindByName("twin"), state);
  EXPECT_EQ(root->FindByName("deep"), deep);
  EXPECT_EQ(root->FindByName("none"), nullptr);
  EXPECT_EQ(root->FindByName(nullptr), nullptr);
  // Now three objects have the name, one of them a level deeper, which shows the order of the full
  // search.
  deep->SetName("twin");
  std::vector<Object*> found;
  root->FindAllByName("twin", found);
  // The same order as the single search: the states of the root, then the children by slot, each
  // with its subtree. The results are appended to the vector.
  EXPECT_EQ(found, (std::vector<Object*>{state, first, deep}));
}

TEST_F(NodeTest, DumpHasFourLinesThenTheSpatialPartAndTheChildren) {
  CountedRef<Node> node(new Node(3, 2));
  node->PutChild(0, new TestLeaf);
  node->PutChild(2, new TestLeaf);
  // The caller owns the tree that is returned, hence the unique_ptr.
  std::unique_ptr<DumpTree> dump(node->BuildDumpTree(true));
  ASSERT_EQ(dump->LineCount(), 4);
  EXPECT_STREQ(dump->GetLine(0), "OvkNode");
  EXPECT_STREQ(dump->GetLine(1), "quantity = 3");
  EXPECT_STREQ(dump->GetLine(2), "used = 2");
  EXPECT_STREQ(dump->GetLine(3), "grow by = 2");
  // One entry for the Spatial part and one for each used slot: the quantity line says 3, but the
  // empty slot 1 gets no entry.
  ASSERT_EQ(dump->ChildCount(), 3);
  // The entries are compared by what they would expand, a function for the Spatial part and an
  // object for each child, without expanding them.
  EXPECT_EQ(dump->ChildAt(0)->LazyExpand(), &DumpPartOf<Spatial>);
  EXPECT_EQ(dump->ChildAt(1)->LazyObject(), node->ChildAt(0).Get());
  EXPECT_EQ(dump->ChildAt(2)->LazyObject(), node->ChildAt(2).Get());
  EXPECT_GT(node->MemoryBytes(), node->Spatial::MemoryBytes());
}

// --- malformed streams ---

// Two nodes, each with a leaf and an effect chain; a, the top-level one, also
// holds b. Each case patches the saved bytes.
struct Malformed {
  // The only counted reference in the struct. The plain pointers below are kept alive through the
  // tree under a, so they are good for as long as a is.
  CountedRef<Node> a{new Node(2, 1)};
  Node* b = new Node(1, 1);
  TestLeaf* leaf = new TestLeaf;
  TestLeaf* other = new TestLeaf;
  RecordingEffectState* e1 = new RecordingEffectState;
  RecordingEffectState* e2 = new RecordingEffectState;
  RecordingEffectState* e3 = new RecordingEffectState;
  Malformed() {
    a->PutChild(0, leaf);
    a->PutChild(1, b);
    b->PutChild(0, other);
    leaf->AttachState(new CullState);
    // e1 becomes the head of the chain and e2 follows it; the patch that makes a loop depends on
    // this order.
    leaf->AddEffect(e1);
    leaf->AddEffect(e2);
    other->AddEffect(e3);
  }
};

TEST_F(NodeTest, MalformedStreamsFailCleanly) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing. The patch finds its
    // offsets and ids in the unpatched scene and writes to the copy.
    void (*patch)(const SavedScene& s, const Malformed& m, Bytes& bytes);
    StreamLoadError::Kind kind;
  };
  const Case cases[] = {
      {"negative state count", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // All bits set is -1 when read as an int32.
         Patch32(bytes, s.StateCountAt(m.leaf), 0xFFFFFFFF);
       }, StreamLoadError::kCount},
      {"state count beyond the data", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // A positive count, about 268 million, that only a comparison with the bytes left in the
         // stream can turn down.
         Patch32(bytes, s.StateCountAt(m.leaf), 0x10000000);
       }, StreamLoadError::kCount},
      {"negative slot count", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         Patch32(bytes, s.ChildCountAt(m.b), 0x80000000);
       }, StreamLoadError::kCount},
      {"slot count beyond the data", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // The largest int32. At four bytes per slot it comes to about 8.6 billion bytes, which
         // does not fit in 32 bits, so the size must not be computed there.
         Patch32(bytes, s.ChildCountAt(m.a.Get()), 0x7FFFFFFF);
       }, StreamLoadError::kCount},
      {"own child", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // The single slot of b names b itself, the shortest possible cycle.
         Patch32(bytes, s.ChildSlotAt(m.b, 0), s.id.at(m.b));
       }, StreamLoadError::kLinks},
      {"child of its child", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // a holds b and b now holds a, so the cycle runs through the top-level node.
         Patch32(bytes, s.ChildSlotAt(m.b, 0), s.id.at(m.a.Get()));
       }, StreamLoadError::kLinks},
      {"a child in two slots", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // Slot 0 of a already names the leaf; b is still in the stream, but no slot names it any
         // more.
         Patch32(bytes, s.ChildSlotAt(m.a.Get(), 1), s.id.at(m.leaf));
       }, StreamLoadError::kLinks},
      {"a child of two nodes", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         Patch32(bytes, s.ChildSlotAt(m.b, 0), s.id.at(m.leaf));
       }, StreamLoadError::kLinks},
      {"an effect in two chains", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // e2 already follows e1 in the chain of the leaf, and now it also heads the chain of the
         // other leaf.
         Patch32(bytes, s.EffectLinkAt(m.other), s.id.at(m.e2));
       }, StreamLoadError::kLinks},
      {"an effect twice in one chain", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         Patch32(bytes, s.EffectLinkAt(m.other), s.id.at(m.e1));
         // With both patches e2 is named as next by e1 and by e3, and e1 heads the chains of both
         // leaves.
         Patch32(bytes, s.NextAt(m.e3), s.id.at(m.e2));
       }, StreamLoadError::kLinks},
      {"an effect loop", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // e2 was the end of the chain; pointing it back at e1 means that a plain walk along the
         // links would never finish.
         Patch32(bytes, s.NextAt(m.e2), s.id.at(m.e1));
       }, StreamLoadError::kLinks},
      {"a node as an effect's next", [](const SavedScene& s, const Malformed& m, Bytes& bytes) {
         // Another class resolves to null: the load stands.
         Patch32(bytes, s.NextAt(m.e2), s.id.at(m.b));
       }, StreamLoadError::kNone},
  };
  Malformed m;
  SavedScene saved({m.a.Get()});
  // Counted after the scene is built and saved, so that what m holds is part of the baseline and
  // only objects left over from a load can change it.
  const int32_t live = Object::LiveCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case patches its own copy, so the damage does not carry over to the next.
    Bytes bytes = saved.bytes;
    c.patch(saved, m, bytes);
    {
      // The stream gets a scope of its own, because the objects it loaded must be released before
      // the live count is compared.
      ObjectStream stream;
      const bool ok = LoadBytes(stream, bytes);
      EXPECT_EQ(ok, c.kind == StreamLoadError::kNone);
      EXPECT_EQ(stream.LoadError().kind, c.kind);
      // A failed load does not have to leave a top-level object, so the node is looked at only
      // when there is one.
      if (!ok && stream.TopLevelCount() == 1) {
        // What a failed load leaves is the top-level node, unlinked.
        auto* node = ObjectCast<Node>(stream.TopLevelAt(0));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetUsed(), 0);
        for (Spatial* slot : Slots(*node)) EXPECT_EQ(slot, nullptr);
      }
    }
    EXPECT_EQ(Object::LiveCount(), live);
  }
}

TEST_F(NodeTest, TruncationAtEveryOffsetFailsCleanly) {
  Malformed m;
  const std::vector<Object*> top = {m.a.Get()};
  const Bytes bytes = SaveBytes(top);
  // Cuts at record boundaries leave whole records; every other cut fails.
  const std::set<size_t> boundaries = RecordBoundaries(top);
  const int32_t live = Object::LiveCount();
  // The full length is not tried: it is the intact stream, and each cut here is shorter by at
  // least one byte.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    {
      ObjectStream stream;
      // The check works both ways: a cut at a boundary must load, and a cut anywhere else must
      // not.
      EXPECT_EQ(LoadExact(stream, bytes, cut), boundaries.count(cut) != 0) << cut;
    }
    // An assertion that ends the test, since objects leaked by one cut would make the count wrong
    // for all the later ones too.
    ASSERT_EQ(Object::LiveCount(), live) << cut;
  }
}

// A load meets more classes than it keeps factories at hand for: a node whose
// children, each with a state, cycle twice through every registered spatial
// class comes back with the same class in every place.
TEST_F(NodeTest, ChildrenOfEveryClassInTurnLoadAsTheirClasses) {
  std::vector<const FactoryEntry*> kinds;
  for (const auto& [name, entry] : FactoryMap()) {
    // Some registered entries have no construct function and cannot be instantiated.
    if (!entry.construct) continue;
    // The probe exists only to find out whether the class is a Spatial; the counted reference
    // frees it at the end of the turn.
    CountedRef<Object> probe(entry.construct());
    if (ObjectCast<Spatial>(probe.Get())) kinds.push_back(&entry);
  }
  // With too few classes the load would never run out of factories at hand, and the test would
  // pass without trying anything.
  ASSERT_GT(kinds.size(), 8u);
  CountedRef<Node> root(new Node);
  int32_t slot = 0;
  for (int round = 0; round < 2; ++round) {
    for (const FactoryEntry* kind : kinds) {
      // The cast needs no check, because only kinds whose probe was a Spatial are in the list.
      auto* child = static_cast<Spatial*>(kind->construct());
      // The state class alternates by slot. With an odd number of kinds, say 9, the first kind
      // takes slots 0 and 9 and so meets both states; with an even number it gets the same state
      // twice.
      if (slot % 2) child->AttachState(new ZBufferState);
      else child->AttachState(new CullState);
      // The default node starts with one slot, so PutChild grows the array as the slot number
      // climbs.
      root->PutChild(slot++, child);
    }
  }
  ExpectStreamRoundTrip({root.Get()});
}

}  // namespace
