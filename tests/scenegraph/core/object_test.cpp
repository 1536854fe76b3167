/*
 * Checks the object core against small models the tests keep themselves: reference counts against
 * a recount of the holders, type records against a tree of class names, and IDs against a set of
 * the live ones. Tests on the LiveObjectTest aliases also compare the number of live objects
 * before and after, so a leak fails them even when their own expectations hold. The type record
 * tests read kTree and kTypeRecords by the same index, so both must list the classes in one order.
 * The ID tests take a starting number from a short-lived object instead of assuming where the
 * numbering stands.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "scenegraph/core/factory_map.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

using CountedRefTest = LiveObjectTest;

// After every step the expected counts are recomputed from the holders themselves, so a wrong
// count shows at the step that caused it. The fixed seed and the plain modulo picks give the same
// run each time.
TEST_F(CountedRefTest, RandomCopiesAssignsResetsAndSwapsKeepCountEqualToHolders) {
  std::mt19937 random(1234);
  constexpr int kObjects = 6;
  constexpr int kHolders = 10;
  for (int round = 0; round < 50; ++round) {
    std::vector<int32_t> deaths(kObjects, 0);
    std::vector<TestNode*> objects;
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(new TestNode);
      // The object reports its destruction through this pointer. The vector is sized up front, so
      // the address stays put, and it is declared before the holders, so it outlives them.
      objects.back()->deaths = &deaths[static_cast<size_t>(i)];
    }
    // One holder keeps each object alive while the others churn.
    std::vector<CountedRef<TestNode>> anchors(objects.begin(), objects.end());
    // The holders start empty, so the early steps also copy, swap and reset null references.
    std::vector<CountedRef<TestNode>> holders(kHolders);
    auto expect_counts = [&] {
      for (int i = 0; i < kObjects; ++i) {
        // An anchor is only ever reset, never pointed elsewhere, so a non-empty one holds object
        // i. With its anchor and two holders on it, an object must report a count of 3.
        int32_t held = anchors[static_cast<size_t>(i)] ? 1 : 0;
        for (auto& h : holders) held += h.Get() == objects[static_cast<size_t>(i)] ? 1 : 0;
        if (held > 0) {
          ASSERT_EQ(deaths[static_cast<size_t>(i)], 0);
          // The raw pointer may be followed only while something holds the object. Once held is 0
          // the object is gone, and only its death counter can be read.
          ASSERT_EQ(objects[static_cast<size_t>(i)]->ReferenceCount(), held);
        } else {
          ASSERT_EQ(deaths[static_cast<size_t>(i)], 1);
        }
      }
    };
    for (int step = 0; step < 400; ++step) {
      // a and b may be the same element, so the copy, swap and move cases below also run on a
      // single holder.
      auto& a = holders[random() % kHolders];
      auto& b = holders[random() % kHolders];
      auto& anchor = anchors[random() % kObjects];
      const size_t pick = random() % kObjects;
      TestNode* target = objects[pick];
      // Read before the operation: a dead object's raw pointer must not be handed to a holder
      // again.
      const bool alive = deaths[pick] == 0;
      switch (random() % 8) {
        case 0: if (alive) a = target; break;
        case 1: a = b; break;
        case 2: a = a; break;
        case 3: a.Reset(); break;
        case 4: a.Swap(b); break;
        // The copy raises the count, the assignment raises it again, and the closing brace gives
        // the first one back. Only b's hold is left when the counts are checked.
        case 5: { CountedRef<TestNode> copy(a); b = copy; } break;
        // The check recounts what the holders contain, so it asks for no particular value in b
        // when a and b are the same holder.
        case 6: b = std::move(a); break;
        // Through step 200 the anchors keep every object alive. From step 201 on they may let go,
        // so objects also die in the middle of the churn.
        case 7: if (step > 200) anchor.Reset(); break;
      }
      expect_counts();
    }
    holders.clear();
    anchors.clear();
    // A counter still at 0 means a leak, and 2 means a second destruction.
    for (int32_t d : deaths) EXPECT_EQ(d, 1);
  }
}

// Assigning the node its holder already has is risky at a count of 1: releasing the old value
// before taking the new one would destroy the object in between.
TEST_F(CountedRefTest, SelfAssignmentOfTheOnlyHolderKeepsTheObject) {
  int32_t deaths = 0;
  TestNode* node = new TestNode;
  node->deaths = &deaths;
  // A new object starts at zero, not one; the first holder brings it to 1.
  EXPECT_EQ(node->ReferenceCount(), 0);
  CountedRef<TestNode> ref(node);
  EXPECT_EQ(node->ReferenceCount(), 1);
  ref = node;
  ref = ref;
  EXPECT_EQ(node->ReferenceCount(), 1);
  EXPECT_EQ(deaths, 0);
  ref.Reset();
  EXPECT_EQ(deaths, 1);
}

// DeleteUnreferenced answers whether it deleted: false for a held object, which stays usable, and
// false for null.
TEST_F(CountedRefTest, UnheldObjectIsDeletedOnlyWhileNobodyHoldsIt) {
  TestNode* node = new TestNode;
  {
    CountedRef<TestNode> ref(node);
    EXPECT_FALSE(Object::DeleteUnreferenced(node));
    // A holder of the base type adds to the same count, so the object has 2 holders until the
    // block ends and both let go.
    CountedRef<Object> up(ref);
    EXPECT_EQ(node->ReferenceCount(), 2);
  }
  TestNode* other = new TestNode;
  // No holder ever took this object, so this call alone must destroy it; the fixture's count would
  // show it left over.
  EXPECT_TRUE(Object::DeleteUnreferenced(other));
  EXPECT_FALSE(Object::DeleteUnreferenced(nullptr));
}

// Independent oracle: the class tree as (class, base) names.
struct Row {
  const char* name;
  const char* base;
  char kind;  // 'a' abstract, 'c' concrete, 'u' unregistered
};
// Each table row is turned into strings, and the first letter of its kind picks the code: 'A'
// gives 'a', 'C' gives 'c', and any other letter gives 'u'.
constexpr Row kTree[] = {
#define QB_ROW(cls, base, kind) {#cls, #base, #kind[0] == 'A' ? 'a' : #kind[0] == 'C' ? 'c' : 'u'},
    QB_SCENE_TYPES(QB_ROW)
#undef QB_ROW
};

// Climbs from a name to its base's name until it meets the one asked for or the root. A class
// counts as deriving from itself, and SpotLight passes PointLight and Light on its way to Object.
bool NameDerivesFrom(const std::string& name, const std::string& base) {
  std::string at = name;
  // A name found in no row would leave the climb standing still; the guard ends it after 200
  // rounds with false.
  for (int guard = 0; guard < 200; ++guard) {
    if (at == base) return true;
    if (at == "Object") return false;
    for (const Row& row : kTree) {
      if (at == row.name) {
        at = row.base;
        break;
      }
    }
  }
  return false;
}

TEST(TypeRecordTest, TableMatchesTheClassTree) {
  // An ASSERT, because the loop below uses the record index to read kTree as well.
  ASSERT_EQ(kTypeRecordCount, 104);
  int abstract = 0, concrete = 0, unregistered = 0;
  std::set<std::string> names;
  for (int32_t i = 0; i < kTypeRecordCount; ++i) {
    const TypeRecord& r = kTypeRecords[i];
    const Row& row = kTree[i];
    EXPECT_EQ(std::string(r.name), std::string("Ovk") + row.name);
    // The insertion reports false for a name already seen, so two records cannot share one.
    EXPECT_TRUE(names.insert(r.name).second);
    if (i == 0) {
      EXPECT_EQ(r.base, nullptr);
    } else {
      ASSERT_NE(r.base, nullptr);
      // Both pointers lie in the same array, so comparing them compares positions: a base has to
      // come before the classes built on it.
      EXPECT_LT(r.base, &r) << "parent listed before child";
      EXPECT_EQ(std::string(r.base->name), std::string("Ovk") + row.base);
    }
    // The flags add as 0 or 1. Every record falls under at least one of the three sums, and 14 +
    // 87 + 3 = 104, so no record is counted twice.
    abstract += r.abstract;
    concrete += !r.abstract && r.registered;
    unregistered += !r.registered;
    EXPECT_EQ(r.abstract, row.kind == 'a');
  }
  EXPECT_EQ(abstract, 14);
  EXPECT_EQ(concrete, 87);
  EXPECT_EQ(unregistered, 3);
}

// Runs all 104 x 104 pairs, with a probe that carries a given record in place of an object of the
// real class.
TEST(TypeRecordTest, BaseAndExactTypeForEveryPair) {
  for (int32_t a = 0; a < kTypeRecordCount; ++a) {
    RecordProbe* probe = new RecordProbe(&kTypeRecords[a]);
    // Owns the probe until the end of this round; the raw pointer is kept only to make the calls.
    CountedRef<Object> hold(probe);
    for (int32_t b = 0; b < kTypeRecordCount; ++b) {
      const bool derives = NameDerivesFrom(kTree[a].name, kTree[b].name);
      ASSERT_EQ(probe->HasBaseType(&kTypeRecords[b]), derives) << kTree[a].name << " / " << kTree[b].name;
      ASSERT_EQ(probe->HasExactType(&kTypeRecords[b]), a == b);
      // A successful cast gives back the same object, and a refused one gives null.
      ASSERT_EQ(probe->CheckedCast(&kTypeRecords[b]), derives ? probe : nullptr);
    }
  }
}

TEST(TypeRecordTest, SpotLightAndShaders) {
  CountedRef<Object> spot(new RecordProbe(TypeRecordAt(TypeIndex::SpotLight)));
  for (TypeIndex base : {TypeIndex::SpotLight, TypeIndex::PointLight, TypeIndex::Light, TypeIndex::Object}) {
    EXPECT_TRUE(spot->HasBaseType(TypeRecordAt(base)));
  }
  // DirectionalLight is no ancestor of SpotLight, so the test for a base must not accept it merely
  // for being another light.
  EXPECT_FALSE(spot->HasBaseType(TypeRecordAt(TypeIndex::DirectionalLight)));
  EXPECT_TRUE(spot->HasExactType(TypeRecordAt(TypeIndex::SpotLight)));
  EXPECT_FALSE(spot->HasExactType(TypeRecordAt(TypeIndex::PointLight)));
  for (TypeIndex shader : {TypeIndex::PixelShader, TypeIndex::VertexShader}) {
    CountedRef<Object> probe(new RecordProbe(TypeRecordAt(shader)));
    EXPECT_TRUE(probe->HasBaseType(TypeRecordAt(TypeIndex::Shader)));
  }
}

// The casts go from a plain Object pointer up to two bases of the real class, then to an unrelated
// class, then from null.
TEST(TypeRecordTest, TypedCastFollowsTheRecords) {
  CountedRef<TestVind> vind(new TestVind);
  Object* object = vind.Get();
  EXPECT_EQ(ObjectCast<VindController>(object), vind.Get());
  EXPECT_EQ(ObjectCast<Controller>(object), vind.Get());
  EXPECT_EQ(ObjectCast<TestNode>(object), nullptr);
  EXPECT_EQ(ObjectCast<TestNode>(static_cast<Object*>(nullptr)), nullptr);
}

// The cast that compares the object's own class first answers as the plain
// one: for that class, for a base (the out-of-line rest), for another class
// and for null.
TEST(TypeRecordTest, OwnClassFirstCastAnswersAsThePlainCast) {
  CountedRef<TestVind> vind(new TestVind);
  Object* object = vind.Get();
  EXPECT_EQ(ObjectCastOwnClassFirst<TestVind>(object), vind.Get());
  EXPECT_EQ(ObjectCastOwnClassFirst<VindController>(object), vind.Get());
  EXPECT_EQ(ObjectCastOwnClassFirst<Controller>(object), vind.Get());
  EXPECT_EQ(ObjectCastOwnClassFirst<TestNode>(object), nullptr);
  EXPECT_EQ(ObjectCastOwnClassFirst<TestNode>(static_cast<Object*>(nullptr)), nullptr);
}

TEST(FactoryMapTest, RegistrationIsIdempotentAndLookupsFindTheirEntries) {
  const size_t size = FactoryMap().size();
  // A copy, not a pointer, so that the later comparison would notice a repeated registration
  // overwriting the entry in place.
  const FactoryEntry before = *FindFactory("OvkTestNode");
  // The class is already in the map, as the lookup above relies on, so both further attempts
  // report false.
  EXPECT_FALSE(TestNode::EnrollFactory());
  EXPECT_FALSE(TestNode::EnrollFactory());
  EXPECT_EQ(FactoryMap().size(), size);
  const FactoryEntry* after = FindFactory("OvkTestNode");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->stream_factory, before.stream_factory);
  EXPECT_EQ(after->stream_factory, &ReadNewObject<TestNode>);
  EXPECT_EQ(after->default_creator, nullptr);

  // Abstract classes answer a factory that creates nothing.
  for (const char* abstract : {"OvkObject", "OvkController", "OvkVindController"}) {
    const FactoryEntry* entry = FindFactory(abstract);
    ASSERT_NE(entry, nullptr) << abstract;
    ObjectStream stream;
    EXPECT_EQ(entry->stream_factory(stream), nullptr);
    EXPECT_EQ(entry->default_creator, nullptr);
  }
  // The renderers are never registered, even when asked to be.
  EXPECT_FALSE(EnrollFactoryEntry(TypeRecordAt(TypeIndex::Renderer), {&ReadNothing, nullptr, nullptr}));
  EXPECT_EQ(FindFactory("OvkRenderer"), nullptr);
  EXPECT_EQ(FindFactory("OvkOpenGLRenderer"), nullptr);
  EXPECT_EQ(FindFactory(""), nullptr);
  // Neither the refused renderer nor the lookups of absent names may have added an entry.
  EXPECT_EQ(FactoryMap().size(), size);
}

using RegistryWalkTest = LiveObjectTest;

// Under this fixture, an object that a round trip leaves behind or destroys twice also fails the
// test.
TEST_F(RegistryWalkTest, EveryRegisteredClassRoundTrips) { ExpectRegistryRoundTrips(); }

using ObjectTest = LiveObjectTest;

TEST_F(ObjectTest, ParameterMapTable) {
  CountedRef<TestNode> node(new TestNode);
  int a = 0, b = 0;
  struct Step {
    char op;  // a add, r remove, f find
    int32_t id;
    void* address;
    // A found address is compared as an integer, with 0 standing for not found.
    int64_t expected;  // bool, count or expected address
  };
  // The steps share one map, so their order matters. The second add of 1025 is refused and the
  // find after it still gives &a; the first removal counts 1 and the repeat 0, while 10240 stays.
  const Step steps[] = {
      {'f', 1025, nullptr, 0},
      {'a', 1025, &a, 1},
      {'a', 1025, &b, 0},
      {'f', 1025, nullptr, reinterpret_cast<intptr_t>(&a)},
      {'a', 10240, &b, 1},
      {'f', 10240, nullptr, reinterpret_cast<intptr_t>(&b)},
      {'r', 1025, nullptr, 1},
      {'r', 1025, nullptr, 0},
      {'f', 1025, nullptr, 0},
      {'f', 10240, nullptr, reinterpret_cast<intptr_t>(&b)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.id));
    if (s.op == 'a') {
      EXPECT_EQ(node->AddParameter(s.id, s.address, ParamKind::Float), s.expected != 0);
    } else if (s.op == 'r') {
      EXPECT_EQ(node->RemoveParameter(s.id), s.expected);
    } else {
      EXPECT_EQ(reinterpret_cast<intptr_t>(node->FindParameter(s.id, ParamKind::Float)), s.expected);
    }
  }
  EXPECT_EQ(node->Parameters().size(), 1u);
}

// Many parameters entered in any order: each keeps its own address and kind,
// a second entry of an ID is refused, and removing some leaves the rest.
TEST_F(ObjectTest, ParameterMapKeepsEveryEntryWhateverTheOrder) {
  CountedRef<TestNode> node(new TestNode);
  std::vector<int32_t> ids;
  // Odd i gives 1007 up to 1273 and even i gives 0 down to -114, so the 40 IDs are distinct and
  // include zero and negative numbers.
  for (int32_t i = 0; i < 40; ++i) ids.push_back(i % 2 ? 1000 + 7 * i : -3 * i);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
  // Only the addresses matter here, whatever kind an entry is given. The vector never grows, so
  // they stay valid.
  std::vector<float> members(ids.size());
  const ParamKind kinds[] = {ParamKind::Float, ParamKind::Int32, ParamKind::Float3};
  // Kinds repeat every three indexes, so kind_of(i + 1) always differs from kind_of(i). The lookup
  // with it below must fail although the ID exists.
  auto kind_of = [&](size_t i) { return kinds[i % std::size(kinds)]; };
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(node->AddParameter(ids[i], &members[i], kind_of(i))) << ids[i];
  // The refused entry brings a null address, so if it replaced the first one the lookups below
  // would show it.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_FALSE(node->AddParameter(ids[i], nullptr, kind_of(i))) << ids[i];
  EXPECT_EQ(node->Parameters().size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(node->FindParameter(ids[i], kind_of(i)), &members[i]) << ids[i];
    EXPECT_EQ(node->FindParameter(ids[i], kind_of(i + 1)), nullptr) << ids[i];
  }
  for (size_t i = 0; i < ids.size(); i += 3) EXPECT_EQ(node->RemoveParameter(ids[i]), 1) << ids[i];
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(node->FindParameter(ids[i], kind_of(i)), i % 3 ? &members[i] : nullptr) << ids[i];
  }
  // Every third entry from index 0 went: (40 + 2) / 3 = 14 removed, 26 left.
  EXPECT_EQ(node->Parameters().size(), ids.size() - (ids.size() + 2) / 3);
  EXPECT_EQ(node->FindParameter(12345, ParamKind::Float), nullptr);
}

TEST_F(ObjectTest, ControllerChainTable) {
  CountedRef<TestNode> node(new TestNode);
  CountedRef<TestNode> other(new TestNode);
  CountedRef<TestController> c1(new TestController), c2(new TestController), c3(new TestController);
  CountedRef<TestVind> v1(new TestVind), v2(new TestVind);
  v1->SetParamID(1025);
  v2->SetParamID(1026);

  // Lists the chain from its head through the next links, so the tests can compare membership and
  // order together.
  auto chain = [&](Object* o) {
    std::vector<Controller*> list;
    for (Controller* c = o->FirstController(); c; c = c->GetNext()) list.push_back(c);
    return list;
  };
  EXPECT_FALSE(node->AttachController(nullptr));
  EXPECT_FALSE(node->DetachController(c1.Get()));  // empty chain
  EXPECT_TRUE(node->AttachController(c1.Get()));
  EXPECT_TRUE(node->AttachController(c2.Get()));
  EXPECT_TRUE(node->AttachController(c3.Get()));
  // Controllers join at the tail, so the chain keeps the order of attachment.
  EXPECT_EQ(chain(node.Get()), (std::vector<Controller*>{c1.Get(), c2.Get(), c3.Get()}));
  EXPECT_EQ(c2->GetObject(), node.Get());
  // Already driving an object: refused, in either chain.
  EXPECT_FALSE(other->AttachController(c2.Get()));
  EXPECT_FALSE(node->AttachController(c2.Get()));
  EXPECT_EQ(c2->ReferenceCount(), 2);  // the test's and c1's next

  // Taking out the middle one must link c1 to c3 and clear c2's own object and next. Otherwise c2
  // would still lead into a chain it has left.
  EXPECT_TRUE(node->DetachController(c2.Get()));
  EXPECT_EQ(chain(node.Get()), (std::vector<Controller*>{c1.Get(), c3.Get()}));
  EXPECT_EQ(c2->GetObject(), nullptr);
  EXPECT_EQ(c2->GetNext(), nullptr);
  EXPECT_EQ(c2->ReferenceCount(), 1);
  EXPECT_FALSE(node->DetachController(c2.Get()));
  EXPECT_FALSE(node->DetachController(nullptr));

  // A detached controller nothing else holds dies at the end of the detach.
  TestController* loose = new TestController;
  // From here the chain is the only holder, so loose must not be followed after the detach.
  EXPECT_TRUE(node->AttachController(loose));
  // Counted after attaching, so the drop by one comes from the detach alone.
  const int32_t live = Object::LiveCount();
  EXPECT_TRUE(node->DetachController(loose));
  EXPECT_EQ(Object::LiveCount(), live - 1);

  EXPECT_TRUE(node->AttachController(v1.Get()));
  EXPECT_TRUE(node->AttachController(v2.Get()));
  // The chain is now c1, c3, v1, v2: the search has to pass over the plain controllers and the one
  // with another parameter ID.
  EXPECT_EQ(node->FindVindController(1026), v2.Get());
  EXPECT_EQ(node->FindVindController(1025), v1.Get());
  EXPECT_EQ(node->FindVindController(0), nullptr);
  EXPECT_EQ(other->FindVindController(1025), nullptr);

  // Detaching the first moves the head.
  EXPECT_TRUE(node->DetachController(c1.Get()));
  EXPECT_EQ(node->FirstController(), c3.Get());
}

TEST_F(ObjectTest, SizesNamesAndSearch) {
  CountedRef<Object> plain(new RecordProbe(Object::TYPE));
  EXPECT_EQ(plain->MemoryBytes(), static_cast<int32_t>(sizeof(Object)));
  EXPECT_EQ(plain->StreamBytes(), 30);  // 21 + "OvkObject"
  plain->SetName("abc");
  EXPECT_STREQ(plain->GetName(), "abc");
  // The memory size counts the terminator, so "abc" adds 4; the stream size below adds only its 3
  // characters, 30 to 33.
  EXPECT_EQ(plain->MemoryBytes(), static_cast<int32_t>(sizeof(Object)) + 4);
  EXPECT_EQ(plain->StreamBytes(), 33);
  EXPECT_EQ(plain->FindByName("abc"), plain.Get());
  EXPECT_EQ(plain->FindByName("ABC"), nullptr);
  EXPECT_EQ(plain->FindByName(nullptr), nullptr);
  plain->SetName(nullptr);
  EXPECT_EQ(plain->GetName(), nullptr);
  EXPECT_EQ(plain->FindByName("abc"), nullptr);

  CountedRef<TestNode> root(new TestNode), child(new TestNode);
  root->children.push_back(child);
  child->SetName("leaf");
  root->SetName("leaf");
  std::vector<Object*> found;
  root->FindAllByName("leaf", found);
  // The child carries the name too, but the search does not go below an object that matches.
  EXPECT_EQ(found, std::vector<Object*>{root.Get()});
  root->SetName("root");
  // With the root renamed, the same search goes on into the children.
  EXPECT_EQ(root->FindByName("leaf"), child.Get());
  EXPECT_EQ(plain->Clone(), nullptr);
}

TEST_F(ObjectTest, IdsAreDistinctAndSkipHeldOnes) {
  std::vector<CountedRef<TestNode>> nodes;
  std::set<int32_t> ids;
  for (int i = 0; i < 100; ++i) {
    nodes.emplace_back(new TestNode);
    EXPECT_NE(nodes.back()->GetId(), 0);
    EXPECT_TRUE(ids.insert(nodes.back()->GetId()).second);
  }
  // Loaded IDs sit anywhere; new objects step around them.
  const int32_t last = nodes.back()->GetId();
  CountedRef<TestNode> a(new TestNode), b(new TestNode);
  // Both objects took their own IDs when they were made; only now do they move to numbers close
  // ahead, where the next objects would come by.
  a->SetId(last + 2);
  b->SetId(last + 3);
  CountedRef<TestNode> next1(new TestNode), next2(new TestNode);
  EXPECT_NE(next1->GetId(), last + 2);
  EXPECT_NE(next1->GetId(), last + 3);
  EXPECT_NE(next2->GetId(), last + 2);
  EXPECT_NE(next2->GetId(), last + 3);
  EXPECT_NE(next1->GetId(), next2->GetId());
}

// The live-ID set under churn: loaded IDs crowd the counter's path, some
// shared by two objects, and objects die in random order. Whatever survives
// keeps its ID held, so no new object ever takes one of them.
TEST_F(ObjectTest, HeldIdsSurviveChurn) {
  std::mt19937 random(7);
  std::vector<CountedRef<TestNode>> nodes;
  // The temporary dies at the end of the statement, leaving just the number where the IDs stand
  // now.
  const int32_t base = CountedRef<TestNode>(new TestNode)->GetId();
  for (int i = 0; i < 6000; ++i) {
    nodes.emplace_back(new TestNode);
    // Half of the objects get an ID drawn from the 12000 numbers after base, where they collide
    // with each other and with IDs handed out in turn.
    if (i % 2 == 0) nodes.back()->SetId(base + 1 + static_cast<int32_t>(random() % 12000));
  }
  std::shuffle(nodes.begin(), nodes.end(), random);
  // After the shuffle the cut destroys 4200 of the 6000 objects in random order.
  nodes.resize(1800);
  std::multiset<int32_t> live;
  for (const CountedRef<TestNode>& node : nodes) live.insert(node->GetId());
  for (int i = 0; i < 20000; ++i) {
    CountedRef<TestNode> fresh(new TestNode);
    ASSERT_EQ(live.count(fresh->GetId()), 0u) << "new object took the held ID " << fresh->GetId();
    // One new object in four is kept, 5000 in all, so the held set grows while it is tested. The
    // others free their ID at the end of the iteration.
    if (i % 4 == 0) {
      live.insert(fresh->GetId());
      nodes.push_back(fresh);
    }
  }
}

// An ID is held exactly while a live object carries it: ahead of the
// counter, loaded IDs (some shared by two objects, half of them dead in
// random order) are stepped over while alive and handed out again once
// dead, so the new objects take every ID of the range but the live ones.
TEST_F(ObjectTest, NewObjectsTakeEveryIdButTheLiveOnes) {
  std::mt19937 random(11);
  const int32_t base = CountedRef<TestNode>(new TestNode)->GetId();
  constexpr int32_t kLoaded = 4000;
  constexpr int32_t kSpan = 6000;
  // Past the counter IDs the loaded objects take before their own are set.
  const int32_t first = base + 2 * kLoaded;
  std::vector<CountedRef<TestNode>> loaded;
  for (int32_t i = 0; i < kLoaded; ++i) {
    loaded.emplace_back(new TestNode);
    // 4000 draws from 6000 numbers are bound to leave some numbers unused, and repeated draws give
    // shared IDs.
    loaded.back()->SetId(first + static_cast<int32_t>(random() % kSpan));
  }
  std::shuffle(loaded.begin(), loaded.end(), random);
  loaded.resize(kLoaded / 2);
  std::set<int32_t> live;
  // An ID shared by a dead and a surviving object is entered here, since the survivor still holds
  // it.
  for (const CountedRef<TestNode>& node : loaded) live.insert(node->GetId());

  std::set<int32_t> taken;
  for (;;) {
    const int32_t id = CountedRef<TestNode>(new TestNode)->GetId();
    // The range ends at base + 14000 and the limit is base + 22000, so an ID that overshoots the
    // end by 8000 or more fails.
    ASSERT_LT(id - base, 4 * kLoaded + kSpan) << "the counter ran past the range";
    if (id >= first + kSpan) break;
    // Numbers below first are only the approach to the range and are not recorded.
    if (id >= first) taken.insert(id);
  }
  for (int32_t id = first; id < first + kSpan; ++id) {
    // Comparing the two answers for inequality demands exactly one of them: an ID both live and
    // taken fails, and so does one that is neither.
    ASSERT_NE(live.count(id) != 0, taken.count(id) != 0) << "ID " << id << (live.count(id) ? " was live" : " was free");
  }
}

// Loaded IDs in every pattern a stream may bring: long runs of consecutive
// numbers (a writer's objects made together), strides that share their low
// bits, and values at the ends of the range. New objects never take one of
// them, also after half of them died.
TEST_F(ObjectTest, LoadedIdPatternsStayHeld) {
  const int32_t base = CountedRef<TestNode>(new TestNode)->GetId();
  // Each function maps i from 0 to 2999 to a distinct ID. The last alternates between the ends:
  // INT32_MAX, INT32_MIN + 1, INT32_MAX - 2 and so on.
  const struct {
    const char* what;
    std::function<int32_t(int32_t)> id;
  } patterns[] = {
      {"consecutive", [&](int32_t i) { return base + 1 + i; }},
      {"stride 8", [&](int32_t i) { return base + 8 * (i + 1); }},
      {"stride 4096", [&](int32_t i) { return base + 4096 * (i + 1); }},
      {"ends of the range", [](int32_t i) { return i % 2 ? INT32_MIN + i : INT32_MAX - i; }},
  };
  for (const auto& pattern : patterns) {
    SCOPED_TRACE(pattern.what);
    std::vector<CountedRef<TestNode>> held;
    std::multiset<int32_t> live;
    for (int32_t i = 0; i < 3000; ++i) {
      held.emplace_back(new TestNode);
      held.back()->SetId(pattern.id(i));
      live.insert(pattern.id(i));
    }
    // The first round tests against 3000 held IDs, the second against the 1500 left after every
    // other holder let go.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 6000; ++i) {
        CountedRef<TestNode> fresh(new TestNode);
        ASSERT_EQ(live.count(fresh->GetId()), 0u) << "new object took the held ID " << fresh->GetId();
      }
      for (size_t i = 0; i < held.size(); i += 2) {
        // The ID has to be read and struck from the model before the reset, while the object still
        // exists.
        live.erase(live.find(held[i]->GetId()));
        held[i].Reset();
      }
      // Drops the emptied holders, so the next round does not ask a null reference for its ID.
      std::erase(held, CountedRef<TestNode>());
    }
  }
}

}  // namespace
