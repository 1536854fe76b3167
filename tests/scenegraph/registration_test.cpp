// The registration list against the class tree: once it ran, every
// registered type record has its factory entry, concrete classes create
// objects of their own record and abstract ones create nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/animation/register_classes.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/register_classes.h"
#include "scenegraph/effects/register_classes.h"
#include "scenegraph/render/register_classes.h"
#include "scenegraph/scene/register_classes.h"
#include "scenegraph/scene_graph_classes.h"
#include "scenegraph/surfaces/register_classes.h"

namespace {

// Copies the names into a set, so a snapshot stays fixed while later registrations extend the map.
std::set<std::string> EnrolledNames() {
  std::set<std::string> names;
  for (const auto& [name, entry] : FactoryMap()) names.insert(name);
  return names;
}

// The folders' registration functions run one by one in folder order, each
// followed by what it enrolled; then the whole list, which must add nothing.
// Done once per process, before anything else registers.
const std::map<std::string, std::set<std::string>>& RoomWalk() {
  // The static local runs the lambda on the first call and keeps its result. Classes stay
  // enrolled, so a second walk would find nothing new and report empty rooms.
  static const std::map<std::string, std::set<std::string>> walk = [] {
    // A vector keeps the rooms in running order, which matters because a class is credited to the
    // first room whose run makes it appear.
    const std::vector<std::pair<std::string, std::function<void()>>> rooms = {
        {"core", RegisterCoreClasses},           {"scene", RegisterSceneClasses},
        {"render", RegisterRenderClasses},       {"animation", RegisterAnimationClasses},
        {"effects", RegisterEffectClasses},      {"surfaces", RegisterSurfaceClasses},
    };
    std::map<std::string, std::set<std::string>> enrolled;
    std::set<std::string> before = EnrolledNames();
    for (const auto& [room, run] : rooms) {
      run();
      const std::set<std::string> after = EnrolledNames();
      for (const std::string& name : after)
        if (!before.count(name)) enrolled[room].insert(name);
      // Gives a room that enrolled nothing an empty set, so that at() in the tests finds the key
      // and the comparison fails readably instead of throwing. An existing set is left alone.
      enrolled.try_emplace(room);
      before = after;
    }
    register_scene_graph_classes();
    // The key is created only when a name is new, so its absence means that the list added
    // nothing.
    for (const std::string& name : EnrolledNames())
      if (!before.count(name)) enrolled["the whole list"].insert(name);
    return enrolled;
  }();
  return walk;
}

TEST(SceneGraphRegistrationTest, EachRoomEnrollsItsOwnClassesAndTheListNoMore) {
  const auto& walk = RoomWalk();
  EXPECT_EQ(walk.count("the whole list"), 0u) << "the list registers a class no room does";
  // Core and scene are only probed for one class each. The other rooms are compared as whole sets,
  // so adding or removing a class there means editing its list here.
  EXPECT_TRUE(walk.at("core").count("OvkObject"));
  EXPECT_TRUE(walk.at("scene").count("OvkTriMesh"));
  EXPECT_EQ(walk.at("render"), (std::set<std::string>{"OvkOpenGLCamera"}));
  EXPECT_EQ(walk.at("effects"), (std::set<std::string>{"OvkEffectModel", "OvkEffectBillboard", "OvkEffectSpikes",
                                                       "OvkEffectBillboardWithTrail", "OvkEffectStream",
                                                       "OvkEffectTCBCurveField", "OvkEffectTCBCurveMorph",
                                                       "OvkEffectMetaballs", "OvkEffectTexDisplacement",
                                                       "OvkEffectTexTransformer"}));
  EXPECT_EQ(walk.at("animation"),
            (std::set<std::string>{"OvkColorRGBVindController", "OvkFloatVindController", "OvkIKController",
                                   "OvkIKGoal", "OvkIKJoint", "OvkIntVindController", "OvkKeyframeController",
                                   "OvkMorphVindController", "OvkParticleController", "OvkPointController",
                                   "OvkQuaternionVindController", "OvkSkinController", "OvkVector2VindController",
                                   "OvkVector3VindController", "OvkEulerVindController", "OvkIVector3VindController"}));
  EXPECT_EQ(walk.at("surfaces"),
            (std::set<std::string>{"OvkBezierCylinder", "OvkBezierCylinder2", "OvkBezierCylinder3", "OvkBezierMesh",
                                   "OvkBezierPatch", "OvkBezierRectangle", "OvkBezierRectangle2",
                                   "OvkBezierRectangle3", "OvkBezierTriangle", "OvkBezierTriangle2",
                                   "OvkBezierTriangle3", "OvkBspNode", "OvkBspTree", "OvkClodMesh",
                                   "OvkConvexRegion", "OvkConvexRegionManager", "OvkPortal", "OvkTerrainPage"}));
}

TEST(SceneGraphRegistrationTest, EveryTypeRecordHasTheEntryItsKindAsks) {
  // Called for its side effect: this test may run alone or before the other one, and the factory
  // map has to be filled first.
  RoomWalk();
  // Iterates by reference because the address of the record is compared below; a copy would never
  // match.
  for (const TypeRecord& record : kTypeRecords) {
    SCOPED_TRACE(record.name);
    const FactoryEntry* entry = FindFactory(record.name);
    // A record marked as not registered must have no entry at all, so an accidental registration
    // fails as well.
    if (!record.registered) {
      EXPECT_EQ(entry, nullptr) << "never registered";
      continue;
    }
    // Fatal, because the entry is dereferenced next; the first missing class therefore ends the
    // loop over the records.
    ASSERT_NE(entry, nullptr) << "missing from the registration list";
    ASSERT_NE(entry->stream_factory, nullptr);
    if (record.abstract) {
      // For an abstract class the stream factory exists but returns null, here given a stream with
      // nothing loaded. For concrete classes the test only checks that the factory is set and
      // never calls it.
      ObjectStream empty;
      EXPECT_EQ(entry->stream_factory(empty), nullptr);
      EXPECT_EQ(entry->construct, nullptr);
      EXPECT_EQ(entry->default_creator, nullptr);
      continue;
    }
    ASSERT_NE(entry->construct, nullptr);
    Object* object = entry->construct();
    ASSERT_NE(object, nullptr);
    // Compares addresses, not names, so a class that still reports its parent's record is caught.
    EXPECT_EQ(object->TypeRecordOf(), &record);
    // The test holds the new object only through a raw pointer, so it has to be released here; the
    // result must be true, or an object would be left over for each record.
    EXPECT_TRUE(Object::DeleteUnreferenced(object));
  }
}

}  // namespace
