// The registration list against the class tree: once it ran, every
// registered type record has its factory entry, concrete classes create
// objects of their own record and abstract ones create nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

// Classes not built yet. A class leaves this list when it joins the
// registration list of its folder; the walk fails for a class in neither.
const std::set<std::string> kNotYetBuilt = {
    "OvkBezierPatch", "OvkBezierCylinder", "OvkBezierCylinder2", "OvkBezierCylinder3",
    "OvkBezierRectangle", "OvkBezierRectangle2", "OvkBezierRectangle3", "OvkBezierTriangle",
    "OvkBezierTriangle2", "OvkBezierTriangle3", "OvkIKController",
    "OvkKeyframeController", "OvkParticleController", "OvkPointController", "OvkSkinController",
    "OvkEulerVindController", "OvkIVector3VindController", "OvkMorphVindController", "OvkQuaternionVindController",
    "OvkVector2VindController", "OvkVector3VindController", "OvkEffectBillboard",
    "OvkEffectBillboardWithTrail", "OvkEffectMetaballs", "OvkEffectSpikes", "OvkEffectStream",
    "OvkEffectTCBCurveField", "OvkEffectTCBCurveMorph", "OvkEffectTexDisplacement", "OvkEffectTexTransformer",
    "OvkIKGoal", "OvkIKJoint", "OvkPortal",
   
   
    "OvkBezierMesh", "OvkClodMesh",
    "OvkTerrainPage", "OvkBspNode", "OvkBspTree", "OvkConvexRegion",
    "OvkConvexRegionManager",
};

// Concrete in the class tree but enrolled, for now, in a least form whose
// stream factory creates nothing.
const std::set<std::string> kLeastForm = {};

TEST(SceneGraphRegistrationTest, EveryTypeRecordHasTheEntryItsKindAsks) {
  register_scene_graph_classes();
  for (const TypeRecord& record : kTypeRecords) {
    SCOPED_TRACE(record.name);
    const FactoryEntry* entry = FindFactory(record.name);
    if (!record.registered) {
      EXPECT_EQ(entry, nullptr) << "never registered";
      continue;
    }
    if (kNotYetBuilt.count(record.name)) {
      EXPECT_EQ(entry, nullptr) << "registered: take it off the not-yet-built list";
      continue;
    }
    ASSERT_NE(entry, nullptr) << "missing from the registration list";
    ASSERT_NE(entry->stream_factory, nullptr);
    if (record.abstract || kLeastForm.count(record.name)) {
      ObjectStream empty;
      EXPECT_EQ(entry->stream_factory(empty), nullptr);
      EXPECT_EQ(entry->construct, nullptr);
      EXPECT_EQ(entry->default_creator, nullptr);
      continue;
    }
    ASSERT_NE(entry->construct, nullptr);
    Object* object = entry->construct();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->TypeRecordOf(), &record);
    EXPECT_TRUE(Object::DeleteUnreferenced(object));
  }
}

}  // namespace
