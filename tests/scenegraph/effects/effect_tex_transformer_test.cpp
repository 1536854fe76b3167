// The texture-matrix animation through a recording seam: the unit count
// from the extension list, which units are transformed and untextured, the
// state left afterwards, out-of-range values, the first draw of a loaded
// transformer, the parameter map and the stream part.
#include "scenegraph/effects/effect_tex_transformer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/support/recording_seam.h"

namespace {

// What happened on each unit, in order: the unit's calls by name, the index
// draw as "draw" and the closing calls under "after".
struct UnitLog {
  // Both arrays are indexed by the unit active when a call was made, counted from 0, so a recorded
  // unit must stay below kMaxUnits.
  std::vector<std::string> opening[EffectTexTransformer::kMaxUnits];
  std::vector<std::string> closing[EffectTexTransformer::kMaxUnits];
  int draws = 0;
  std::vector<std::string> after;
};

// Replays the recorded calls while tracking the active unit and whether the draw has happened.
// Select unit 2, PushMatrix, DrawIndexed, PopMatrix gives opening[2] = {PushMatrix} and closing[2]
// = {PopMatrix}. The replay starts on unit 0, so the recording must also start with unit 0 active.
UnitLog LogOf(const RecordingSeam& seam) {
  UnitLog log;
  int unit = 0;
  bool drawn = false;
  for (const RecordingSeam::Call& call : seam.calls) {
    if (call.name == "ActiveTextureUnit") {
      // The selection itself is not logged, and the unit carries over the draw: a call made right
      // after it is filed under the last unit selected before it.
      unit = static_cast<int>(call.arguments[0]);
      continue;
    }
    if (call.name == "DrawIndexed") {
      ++log.draws;
      drawn = true;
      continue;
    }
    std::string name = call.name;
    // A switch of anything but the 2D texture is logged with a question mark, so it fails the
    // comparison instead of passing for a texture switch.
    if (name == "Enable" || name == "Disable") name += call.arguments[0] == DrawingSeam::kTexture2D ? " 2D" : " ?";
    if (name == "MatrixMode") name += call.arguments[0] == DrawingSeam::kTexture ? " texture" : " model-view";
    (drawn ? log.closing : log.opening)[unit].push_back(name);
  }
  return log;
}

using Names = std::vector<std::string>;
// The five products are one translation, three rotations (one for each axis) and one scale. They
// are expected with default parameters too, so a transform that changes nothing is still
// multiplied in.
const Names kTransform = {"MatrixMode texture", "PushMatrix",     "LoadIdentity",   "MultiplyMatrix",
                          "MultiplyMatrix",     "MultiplyMatrix", "MultiplyMatrix", "MultiplyMatrix"};

class EffectTexTransformerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    // The multitexture name stands between two others, so finding it takes a search through the
    // list, not a comparison with the whole string.
    seam.extensions = "GL_EXT_texture_env_add GL_ARB_multitexture GL_ARB_vertex_buffer_object";
    seam.integers[DrawingSeam::kMaxTextureUnits] = 4;
    // Every unit textured.
    for (int unit = 0; unit < 4; ++unit) seam.texturedUnits.insert(unit);
  }

  // A mesh owner of two triangles with the transformer.
  static CountedRef<TriMesh> Owner(EffectTexTransformer* transformer) {
    // Only the sizes matter here: the values are never filled in, because the seam records the
    // draw. Six indices are just enough for two separate triangles.
    CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(4));
    CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6));
    CountedRef<TriMesh> mesh(new TriMesh(4, vertices.Get(), nullptr, nullptr, nullptr, 2, indices.Get()));
    EXPECT_TRUE(mesh->AddEffect(transformer));
    return mesh;
  }

  RecordingSeam seam;
  // Declared after the seam, so it is built after it and destroyed before it; the seam in force is
  // never one already destroyed.
  DrawingSeamScope scope{&seam};
};

// The count is the offered number held between 1 and 8 when the extension is listed, and 1
// otherwise: 16 gives 8, -5 gives 1, and 4 without the exact name gives 1.
TEST_F(EffectTexTransformerTest, TheUnitCountComesFromTheExtensionListByWholeNames) {
  struct Case {
    const char* extensions;
    int32_t offered, count;
  };
  const Case cases[] = {
      {"GL_ARB_multitexture", 4, 4},       {"GL_EXT_a GL_ARB_multitexture GL_EXT_b", 2, 2},
      {"GL_ARB_multitexture", 16, 8},      {"GL_ARB_multitexture", 0, 1},
      {"GL_ARB_multitexture", -5, 1},      {"", 4, 1},
      {"GL_ARB_multitexture_extra", 4, 1}, {"XGL_ARB_multitexture", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extensions);
    seam.extensions = c.extensions;
    seam.integers[DrawingSeam::kMaxTextureUnits] = c.offered;
    CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
    // Construction does not ask the seam; the count stays at 1 until IsSupported or a draw takes
    // it.
    EXPECT_EQ(transformer->GetUnitCount(), 1);
    EXPECT_TRUE(transformer->IsSupported());
    EXPECT_EQ(transformer->GetUnitCount(), c.count);
  }
  // Asked with no seam in force (the scene player's export pass), it waits
  // for its first draw.
  CountedRef<EffectTexTransformer> early(new EffectTexTransformer);
  {
    // Hides the fixture's seam for this block only. When it ends, the fixture's seam is in force
    // again, which the draw below depends on.
    DrawingSeamScope none(nullptr);
    EXPECT_TRUE(early->IsSupported());
    EXPECT_TRUE(early->Draw());
  }
  EXPECT_EQ(early->GetUnitCount(), 1);
  seam.extensions = "GL_ARB_multitexture";
  seam.integers[DrawingSeam::kMaxTextureUnits] = 3;
  CountedRef<TriMesh> mesh = Owner(early.Get());
  EXPECT_TRUE(early->Draw());
  EXPECT_EQ(early->GetUnitCount(), 3);
  // Index 2 is the last of the three units, so its full transform shows that the count was taken
  // before the units were prepared, within the same draw.
  EXPECT_EQ(LogOf(seam).opening[2], kTransform);
}

// unit and soloUnit count from 1 and 0 means no choice, while the vectors count from 0. With unit
// 2 and solo 3, index 1 is transformed, and indices 0, 1 and 3 lose their texture for the draw.
TEST_F(EffectTexTransformerTest, UnitAndSoloUnitChooseWhatEachUnitDoes) {
  struct Case {
    const char* what;
    int32_t unit, solo;
    std::vector<bool> transformed, untextured;
  };
  const Case cases[] = {
      {"every unit", 0, 0, {true, true, true, true}, {false, false, false, false}},
      {"unit 2 is the second unit only", 2, 0, {false, true, false, false}, {false, false, false, false}},
      {"unit 4 is the last", 4, 0, {false, false, false, true}, {false, false, false, false}},
      {"a unit past the count transforms none", 5, 0, {false, false, false, false}, {false, false, false, false}},
      {"a negative unit transforms none", -1, 0, {false, false, false, false}, {false, false, false, false}},
      {"the lowest unit value transforms none", INT_MIN, 0, {false, false, false, false}, {false, false, false, false}},
      {"solo unit 1 untextures the others", 0, 1, {true, true, true, true}, {false, true, true, true}},
      {"solo unit 3", 2, 3, {false, true, false, false}, {true, true, false, true}},
      {"a solo unit past the count touches none", 0, 5, {true, true, true, true}, {false, false, false, false}},
      {"a negative solo unit touches none", 0, -2, {true, true, true, true}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the calls of the row before, which would otherwise be filed with this one's. The
    // extension list, unit limit and textured units must survive it, since they are set once for
    // the whole table.
    seam.Clear();
    CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
    transformer->unit = c.unit;
    transformer->soloUnit = c.solo;
    transformer->IsSupported();
    CountedRef<TriMesh> mesh = Owner(transformer.Get());
    EXPECT_TRUE(transformer->Draw());
    const UnitLog log = LogOf(seam);
    EXPECT_EQ(log.draws, 1);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      Names opening = c.transformed[i] ? kTransform : Names{};
      Names closing = c.transformed[i] ? Names{"PopMatrix"} : Names{};
      // The texture is switched off after the unit's matrix is made, so this name goes last.
      if (c.untextured[i]) opening.push_back("Disable 2D");
      // Every unit was textured: each one is switched on again.
      closing.push_back("Enable 2D");
      // The last unit is still active after the draw, when the matrix mode
      // is set for the pops, and after them, when the model-view mode is.
      bool any = false;
      for (bool t : c.transformed) any = any || t;
      // The mode call must come before the first pop, or the pop would hit another stack; with no
      // unit transformed there is nothing to pop and no such call. For unit 4 alone, index 3
      // closes with texture mode, PopMatrix, Enable 2D, model-view mode.
      if (i == 3 && any) closing.insert(closing.begin(), "MatrixMode texture");
      if (i == 3) closing.push_back("MatrixMode model-view");
      EXPECT_EQ(log.opening[i], opening);
      EXPECT_EQ(log.closing[i], closing);
      EXPECT_EQ(seam.texturedUnits.count(i), 1u) << "textured again afterwards";
    }
    EXPECT_EQ(seam.activeUnit, 0);
    EXPECT_EQ(seam.matrixMode, DrawingSeam::kModelview);
  }
}

TEST_F(EffectTexTransformerTest, UntexturedUnitsStayUntexturedAndOneUnitSwitchesNoUnit) {
  // Solo unit 1 is index 0, so of the textured units only index 2 is switched off and on again.
  // Indices 1 and 3 must not gain a texture they never had.
  seam.texturedUnits = {0, 2};
  CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
  transformer->soloUnit = 1;
  transformer->IsSupported();
  CountedRef<TriMesh> mesh = Owner(transformer.Get());
  transformer->Draw();
  EXPECT_EQ(seam.texturedUnits, (std::set<int32_t>{0, 2}));
  const UnitLog log = LogOf(seam);
  // A pop with no Enable: restoring goes by what was textured before the draw, not by which units
  // were passed over.
  EXPECT_EQ(log.closing[1], Names{"PopMatrix"});
  EXPECT_EQ(log.closing[3], (Names{"MatrixMode texture", "PopMatrix", "MatrixMode model-view"}));

  // Without multitexturing no unit is switched.
  seam.extensions = "GL_EXT_texture_env_add";
  seam.Clear();
  CountedRef<EffectTexTransformer> single(new EffectTexTransformer);
  single->IsSupported();
  CountedRef<TriMesh> other = Owner(single.Get());
  single->Draw();
  // With a single unit not even unit 0 is selected, neither before the draw nor after it.
  EXPECT_TRUE(seam.CallsNamed("ActiveTextureUnit").empty());
  EXPECT_EQ(seam.CallsNamed("PushMatrix").size(), 1u);
  EXPECT_EQ(seam.calls.back().name, "MatrixMode");
  EXPECT_EQ(seam.calls.back().arguments[0], DrawingSeam::kModelview);
}

TEST_F(EffectTexTransformerTest, EachOrderCallsItsTransformsAndAnUnknownOrderNone) {
  struct Case {
    int32_t order;
    size_t multiplies;
  };
  // Orders 0 to 5 are the known ones; 6 and -1 lie just outside them on either side. An unknown
  // order still loads the identity, so the texture coordinates pass unchanged.
  for (const Case& c : {Case{0, 5}, Case{3, 5}, Case{5, 5}, Case{6, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.order);
    seam.Clear();
    CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
    transformer->order = c.order;
    transformer->ApplyTextureMatrix(seam);
    EXPECT_EQ(seam.CallsNamed("MultiplyMatrix").size(), c.multiplies);
    EXPECT_EQ(seam.matrixMode, DrawingSeam::kTexture);
    EXPECT_EQ(seam.CallsNamed("LoadIdentity").size(), 1u);
    // ApplyTextureMatrix leaves its matrix pushed and texture mode set; the caller has to pop it.
    seam.PopMatrix();
  }
}

// The expected number is the index count of the draw: a list takes 2 x 3 = 6, a strip 2 + 2 = 4.
// Fifty claimed triangles would need 150 indices, but the draw is held to the 6 stored.
TEST_F(EffectTexTransformerTest, TheOwnersTrianglesGoThroughTheModelsIndexDraw) {
  struct Case {
    const char* what;
    bool mesh_owner;
    int32_t primitive, triangles;
    std::vector<int64_t> counts;
  };
  const Case cases[] = {
      {"a triangle list", true, TriMesh::TRIANGLES, 2, {6}},
      {"a strip", true, TriMesh::TRIANGLE_STRIP, 2, {4}},
      {"more triangles claimed than stored", true, TriMesh::TRIANGLES, 50, {6}},
      {"points", true, TriMesh::POINTS, 2, {}},
      {"no triangles", true, TriMesh::TRIANGLES, 0, {}},
      {"a node owner", false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seam.Clear();
    CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
    // Both handles live outside the branches so that the owner is still there when the transformer
    // draws.
    CountedRef<TriMesh> mesh;
    CountedRef<Node> node;
    if (c.mesh_owner) {
      mesh = Owner(transformer.Get());
      mesh->primitiveType = c.primitive;
      mesh->triangleQuantity = c.triangles;
    } else {
      node = new Node;
      ASSERT_TRUE(node->AddEffect(transformer.Get()));
    }
    // IsSupported was not called, so this first draw also counts the four units that the push and
    // pop checks rely on.
    EXPECT_TRUE(transformer->Draw());
    std::vector<int64_t> counts;
    for (const RecordingSeam::Call& call : seam.CallsNamed("DrawIndexed")) counts.push_back(call.arguments[1]);
    EXPECT_EQ(counts, c.counts);
    // The four units' matrices are pushed and popped whatever is drawn.
    EXPECT_EQ(seam.CallsNamed("PushMatrix").size(), 4u);
    EXPECT_EQ(seam.CallsNamed("PopMatrix").size(), 4u);
  }
}

TEST_F(EffectTexTransformerTest, TwelveParametersThatAreNotStored) {
  CountedRef<EffectTexTransformer> transformer(new EffectTexTransformer);
  EffectTexTransformer& e = *transformer;
  void* const addresses[12] = {&e.order,   &e.unit,    &e.soloUnit, &e.translateX, &e.translateY, &e.translateZ,
                               &e.rotateX, &e.rotateY, &e.rotateZ,  &e.scaleX,     &e.scaleY,     &e.scaleZ};
  for (int32_t n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    // The ids run from 10240 to 10251, three integers and then nine floats. The result is the
    // field's own address, so a write through it changes the transformer directly.
    EXPECT_EQ(e.FindParameter(10240 + n, n < 3 ? ParamKind::Int32 : ParamKind::Float), addresses[n]);
  }
  EXPECT_EQ(e.FindParameter(10252, ParamKind::Float), nullptr);
  EXPECT_EQ(e.scaleY, 1.0f);
  EXPECT_EQ(e.GetEffectType(), EffectState::TEX_TRANSFORMER);

  e.SetName("scroll");
  // Values other than the defaults, so that finding 0 again after loading proves they were not
  // stored.
  e.translateX = 0.5f;
  e.unit = 2;
  CountedRef<TriMesh> mesh = Owner(transformer.Get());
  e.IsSupported();
  // Twelve four-byte parameters would take 48 bytes; the 8 added here leave no room for them.
  EXPECT_EQ(e.StreamBytes(), e.Object::StreamBytes() + 8);
  // The 7 bytes beyond the object are the name: six letters of "scroll" and the terminating zero.
  EXPECT_EQ(e.MemoryBytes(), static_cast<int32_t>(sizeof(EffectTexTransformer)) + 7);
  ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();
  ExpectEveryCutFailsOrEndsAtARecord({mesh.Get()});

  // Loaded, it starts from the defaults and counts its units on the first
  // draw: every unit is transformed.
  ObjectStream in;
  TriMesh* loaded_mesh = ReloadFirst<TriMesh>(in, mesh.Get());
  ASSERT_NE(loaded_mesh, nullptr);
  auto* loaded = ObjectCast<EffectTexTransformer>(loaded_mesh->GetEffects());
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetName(), "scroll");
  EXPECT_EQ(loaded->translateX, 0.0f);
  EXPECT_EQ(loaded->unit, 0);
  // The saved transformer had already counted 4 units, so the 1 here shows that the count is not
  // stored either.
  EXPECT_EQ(loaded->GetUnitCount(), 1);
  seam.Clear();
  loaded->Draw();
  EXPECT_EQ(loaded->GetUnitCount(), 4);
  EXPECT_EQ(seam.CallsNamed("PushMatrix").size(), 4u);

  const auto [lines, child] = Dump(transformer.Get());
  // The dump names the object but lists none of its parameters, although translateX and unit are
  // set on this one.
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkEffectTexTransformer <scroll>"}));
  EXPECT_EQ(child, "OvkEffectState");
}

}  // namespace
