/*
 * Checks two curve effects, one that draws a field of curves and one that blends neighbouring
 * curves into a single strip, through their shared base. A typed fixture runs the common tests
 * once for each class, then each class gets tests of its own. An effect goes from parameters to
 * BuildCurves, then to SampleCurves, then to strips, and Draw runs whichever of these steps a
 * change has made necessary. A recording seam stands in for the graphics library, so that tests
 * read back calls, vertices and colours. Tests that call BuildCurves directly with a vertex layout
 * must call SetUpFromOwner first.
 */
#include "scenegraph/effects/effect_tcb_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/effects/effect_test_support.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/support/recording_controller.h"
#include "tests/support/recording_seam.h"

namespace {

// The tolerance is absolute and applies to each axis separately, so a failure shows which
// component is off.
void ExpectNear(const Vector3f& got, const Vector3f& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Key j of curve c: segment j's start, the last key the end of the last
// segment.
Vector3f Key(const TCBCurve& curve, int32_t j) {
  // There is no segment after the last key, so that key is evaluated from the curve at its maximum
  // time. It can therefore carry rounding that the stored keys do not, and tests compare it with a
  // tolerance.
  return j < curve.SegmentCount() ? curve.A()[j] : curve.Position(curve.MaxTime());
}

// Four distinct corners, two of them twice, so that the point list has
// four entries from six vertices.
const std::vector<Vector3f> kCorners = {{1, 2, 3}, {-4, 5, 6}, {1, 2, 3}, {7, -8, 9}, {-4, 5, 6}, {10, 11, -12}};
// The corners of kCorners in order of first appearance. Tests index this array with positions in
// the effect's point list, so the two orders must stay the same.
const Vector3f kDistinct[4] = {{1, 2, 3}, {-4, 5, 6}, {7, -8, 9}, {10, 11, -12}};

// Gives each test a mesh with a freshly made effect attached, plus a seam that records what is
// drawn. The parameters start at their defaults, so a test sets just what it needs.
template <class T>
class CurveEffectTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    LiveObjectTest::SetUp();
    mesh = MeshWithCorners(kCorners);
    effect = new T;
    EXPECT_TRUE(mesh->AddEffect(effect.Get()));
  }
  // Members are destroyed only after TearDown returns, so both references are dropped by hand
  // here. Otherwise the mesh and the effect would still be alive while the base class tears down.
  void TearDown() override {
    effect.Reset();
    mesh.Reset();
    LiveObjectTest::TearDown();
  }

  // Draws once; the strips' vertices as drawn.
  std::vector<std::vector<Vector3f>> Strips() {
    // Forget earlier draws, so that the strips and whatever the test reads from the seam
    // afterwards belong to this one draw.
    seam.Clear();
    EXPECT_TRUE(effect->Draw());
    std::vector<std::vector<Vector3f>> strips;
    // Coordinates are kept in a list apart from the calls. This index runs on across strips: with
    // 7 samples, the second strip starts at vertex 7.
    size_t vertex = 0;
    for (const RecordingSeam::Call& call : seam.calls) {
      if (call.name == "Begin") strips.emplace_back();
      if (call.name == "Vertex" && !strips.empty()) {
        const auto& v = seam.vertices[vertex++];
        strips.back().push_back(Vector3f(v[0], v[1], v[2]));
      }
    }
    return strips;
  }

  CountedRef<TriMesh> mesh;
  CountedRef<T> effect;
  RecordingSeam seam;
  // Declared after the seam it points to, so it is destroyed first and never outlasts it.
  DrawingSeamScope scope{&seam};
};

using CurveClasses = ::testing::Types<EffectTCBCurveField, EffectTCBCurveMorph>;
// Puts a readable suffix in the test names, where the test library would otherwise use the index
// of the type.
class CurveClassNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, EffectTCBCurveField> ? "Field" : "Morph";
  }
};
TYPED_TEST_SUITE(CurveEffectTest, CurveClasses, CurveClassNames);

TYPED_TEST(CurveEffectTest, EntersItsParametersWithTheirDefaults) {
  TCBCurveEffect& e = *this->effect;
  // Ties an id to the address of the member it must reach. Comparing addresses catches two ids
  // swapped between members that hold equal defaults, such as the three box sizes.
  struct Entry {
    int32_t id;
    void* address;
    ParamKind kind;
  };
  std::vector<Entry> entries = {
      {10240, &e.layout, ParamKind::Int32},      {10241, &e.curveCount, ParamKind::Int32},
      {10242, &e.segments, ParamKind::Int32},    {10243, &e.boxSizeX, ParamKind::Float},
      {10244, &e.boxSizeY, ParamKind::Float},    {10245, &e.boxSizeZ, ParamKind::Float},
      {10246, &e.tension, ParamKind::Float},     {10247, &e.continuity, ParamKind::Float},
      {10248, &e.bias, ParamKind::Float},        {10249, &e.seed, ParamKind::Int32},
      {10250, &e.samples, ParamKind::Int32},     {10251, &e.sampleStart, ParamKind::Float},
      {10252, &e.sampleEnd, ParamKind::Float},   {10253, &e.lineWidth, ParamKind::Float},
  };
  // The cast gives null for the field class, which has 14 parameters. The morph class adds one
  // more, with the next id.
  if (auto* morph = ObjectCast<EffectTCBCurveMorph>(&e)) {
    entries.push_back({10254, &morph->morph, ParamKind::Float});
    EXPECT_EQ(morph->morph, 0.0f);
    EXPECT_EQ(e.GetEffectType(), EffectState::TCB_CURVE_MORPH);
  } else {
    EXPECT_EQ(e.GetEffectType(), EffectState::TCB_CURVE_FIELD);
  }
  // The lookups below would not notice a parameter that is not in the table, so the count is
  // compared too.
  EXPECT_EQ(e.Parameters().size(), entries.size());
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.id);
    EXPECT_EQ(e.FindParameter(entry.id, entry.kind), entry.address);
  }
  EXPECT_EQ(std::make_tuple(e.layout, e.curveCount, e.segments, e.seed, e.samples),
            std::make_tuple(0, 10, 8, 0, 50));
  EXPECT_EQ(std::make_tuple(e.boxSizeX, e.boxSizeY, e.boxSizeZ, e.tension, e.continuity, e.bias),
            std::make_tuple(100.0f, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(std::make_tuple(e.sampleStart, e.sampleEnd, e.lineWidth), std::make_tuple(0.0f, 1.0f, 1.0f));
  // Attaching the effect builds nothing. Curves appear with the first BuildCurves or Draw.
  EXPECT_EQ(e.CurveCount(), 0);
  EXPECT_EQ(e.GetEffectTime(), 0.0f);
  EXPECT_TRUE(e.IsSupported());
}

TYPED_TEST(CurveEffectTest, TheDefaultBoxCurvesComeFromTheSeed) {
  TCBCurveEffect& e = *this->effect;
  // The box layout needs no point list, so this works without SetUpFromOwner.
  ASSERT_TRUE(e.BuildCurves());
  ASSERT_EQ(e.CurveCount(), 10);
  // Draws 38, 7719 and 21238 of seed 0 give z, y and x of the first key.
  ExpectNear(Key(*e.CurveAt(0), 0), Vector3f(14.8152f, -26.4428f, -49.8840f), 1e-4f);
  for (int32_t c = 0; c < 10; ++c) {
    const TCBCurve& curve = *e.CurveAt(c);
    ASSERT_EQ(curve.SegmentCount(), 8);
    for (int32_t j = 0; j <= 8; ++j) {
      SCOPED_TRACE(testing::Message() << "curve " << c << ", key " << j);
      // Steps of 0.125 are exact in binary, so the times can be compared without a tolerance.
      EXPECT_EQ(curve.Times()[j], 0.125f * static_cast<float>(j));
      const Vector3f key = Key(curve, j);
      // A box side of 100 centred on the origin reaches 50 each way. For instance draw 38 gives z
      // = 38 / 32767 * 100 - 50 = -49.884. The slack covers rounding, as in the evaluated last
      // key.
      for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::fabs(key[axis]), 50.0f + 1e-3f);
    }
  }
  // One seed, one set of curves; another seed, another set.
  CountedRef<TypeParam> twin(new TypeParam);
  ASSERT_TRUE(twin->BuildCurves());
  for (int32_t c = 0; c < 10; ++c)
    for (int32_t j = 0; j < 8; ++j) EXPECT_EQ(Key(*twin->CurveAt(c), j), Key(*e.CurveAt(c), j));
  // Changing the seed leaves the curves already built as they are. They are replaced by the next
  // build.
  twin->seed = 1;
  ASSERT_TRUE(twin->BuildCurves());
  EXPECT_NE(Key(*twin->CurveAt(0), 0), Key(*e.CurveAt(0), 0));
}

TYPED_TEST(CurveEffectTest, KeyTimesStepByARealDivision) {
  TCBCurveEffect& e = *this->effect;
  e.segments = 3;
  e.curveCount = 1;
  ASSERT_TRUE(e.BuildCurves());
  const float* times = e.CurveAt(0)->Times();
  // Dividing as integers would give 0 and put all the keys at time 0. The later times are expected
  // as repeated sums of the rounded step, to match exactly.
  const float step = static_cast<float>(1.0 / 3.0);
  EXPECT_EQ(times[0], 0.0f);
  EXPECT_EQ(times[1], step);
  EXPECT_EQ(times[2], step + step);
  EXPECT_EQ(times[3], step + step + step);
}

TYPED_TEST(CurveEffectTest, TheFanStartsEveryCurveAtTheOrigin) {
  TCBCurveEffect& e = *this->effect;
  // Keys spread with their index: key 1 of 8 segments gets an eighth of the box offset. Draw 2437
  // gives z = (2437 / 32767 * 100 - 50) / 8 = -5.3203.
  e.layout = TCBCurveEffect::FAN;
  ASSERT_TRUE(e.BuildCurves());
  ASSERT_EQ(e.CurveCount(), 10);
  for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(Key(*e.CurveAt(c), 0), Vector3f(0, 0, 0)) << c;
  // Key 1 spreads over an eighth of the box, from draws 2437, 8855, 11797.
  ExpectNear(Key(*e.CurveAt(0), 1), Vector3f(-1.74966f, -2.87198f, -5.32033f), 1e-4f);
}

TYPED_TEST(CurveEffectTest, VertexLayoutsJoinTheDistinctCorners) {
  TCBCurveEffect& e = *this->effect;
  // BuildCurves is called directly below, so the point list must be taken from the mesh first. Six
  // vertices shrink to four entries because repeated corners are merged.
  e.SetUpFromOwner();
  ASSERT_EQ(e.PointList().Size(), 4);
  // The function maps a curve's number to the point list entry it starts from. The curve ends at
  // the following entry, wrapping from 3 to 0.
  struct Case {
    int32_t layout;
    std::function<int32_t(int32_t)> from;
  };
  const Case cases[] = {
      {TCBCurveEffect::VERTEX_CHAIN, [](int32_t c) { return c % 4; }},
      // 10 curves: entry 10 mod 4 to the next, for every curve.
      {TCBCurveEffect::VERTEX_PAIR, [](int32_t) { return 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    e.layout = c.layout;
    ASSERT_TRUE(e.BuildCurves());
    ASSERT_EQ(e.CurveCount(), 10);
    for (int32_t i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      const TCBCurve& curve = *e.CurveAt(i);
      // The first key is stored as given and must match exactly, while key 8 is evaluated at the
      // end of the last segment and needs the tolerance.
      EXPECT_EQ(Key(curve, 0), kDistinct[c.from(i)]);
      ExpectNear(Key(curve, 8), kDistinct[(c.from(i) + 1) % 4], 1e-4f);
      // The middles are box randoms of their own.
      if (i > 0) {
        EXPECT_NE(Key(curve, 4), Key(*e.CurveAt(i - 1), 4));
      }
    }
  }
}

// The vertex layouts need corners; the box and the fan do not.
TYPED_TEST(CurveEffectTest, WithoutAMeshOwnerOnlyTheBoxAndFanBuild) {
  CountedRef<Node> node(new Node);
  // One effect has an owner that is not a mesh, the other has no owner. Both must end up with an
  // empty point list.
  CountedRef<TypeParam> on_node(new TypeParam);
  ASSERT_TRUE(node->AddEffect(on_node.Get()));
  CountedRef<TypeParam> alone(new TypeParam);
  for (TCBCurveEffect* e : {static_cast<TCBCurveEffect*>(on_node.Get()), static_cast<TCBCurveEffect*>(alone.Get())}) {
    e->SetUpFromOwner();
    EXPECT_TRUE(e->PointList().Empty());
    for (int32_t layout : {0, 1, 2, 3}) {
      SCOPED_TRACE(layout);
      e->layout = layout;
      EXPECT_EQ(e->BuildCurves(), layout < 2);
      // Layout 2 comes right after a successful build of layout 1, so the zero also shows that a
      // refused build drops the earlier curves.
      EXPECT_EQ(e->CurveCount(), layout < 2 ? 10 : 0);
    }
    // The draw takes the point list from the missing owner too.
    EXPECT_TRUE(e->Draw());
    EXPECT_TRUE(this->seam.CallsNamed("Vertex").empty());
  }
}

TYPED_TEST(CurveEffectTest, CountsOutsideTheirBoundsBuildNoCurves) {
  TCBCurveEffect& e = *this->effect;
  struct Case {
    const char* what;
    int32_t layout, curves, segments, samples;
    bool builds;
  };
  // Curves times keys and curves times samples may each reach 8192 but not pass it. Two curves of
  // 4096 segments have 2 * 4097 = 8194 keys and are refused; ten curves of 820 samples make 8200
  // points and are refused as well. The INT_MAX rows have products too large for 32 bits, which
  // must not wrap round into the allowed range. Samples have no lower bound for building.
  const Case cases[] = {
      {"defaults", 0, 10, 8, 50, true},
      {"no curve", 0, 0, 8, 50, false},
      {"negative curves", 0, -3, 8, 50, false},
      {"two segments", 0, 10, 2, 50, false},
      {"three segments", 0, 10, 3, 50, true},
      {"layout 4", 4, 10, 8, 50, false},
      {"layout -1", -1, 10, 8, 50, false},
      {"2^13 keys and one more", 0, 2, 4096, 2, false},
      {"the widest count", 0, INT_MAX, INT_MAX, 50, false},
      {"2^13 points and ten more", 0, 10, 8, 820, false},
      {"2^13 points", 0, 1, 3, 1 << 13, true},
      // Sampled in halving steps per point, not a walk over every segment.
      {"2^13 points on 2^13 keys", 0, 1, (1 << 13) - 1, 1 << 13, true},
      {"the most samples", 0, 10, 8, INT_MAX, false},
      {"no sample", 0, 10, 8, 0, true},
      {"negative samples", 0, 10, 8, -5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e.layout = c.layout;
    e.curveCount = c.curves;
    e.segments = c.segments;
    e.samples = c.samples;
    EXPECT_EQ(e.BuildCurves(), c.builds);
    // All rows share one effect, so a refused row following a good one must also clear the curves
    // left by it.
    EXPECT_EQ(e.CurveCount(), c.builds ? c.curves : 0);
    // Drawing what was built (or nothing) is safe; the bound itself is
    // only sampled, not recorded.
    if (c.samples <= 1000) {
      EXPECT_TRUE(e.Draw());
    } else if (c.builds) {
      e.SampleCurves();
      // The sample range ends at 1 by default, and the last sample must fall exactly on that end
      // even after 8191 steps.
      EXPECT_EQ(e.SamplesOf(0)[c.samples - 1], e.CurveAt(0)->Position(1.0f));
    }
  }
}

// Curves are built when a value they depend on changes, and only sampled
// again when only the sample range moves.
TYPED_TEST(CurveEffectTest, OnlyWhatChangedIsRebuiltOrResampled) {
  TCBCurveEffect& e = *this->effect;
  EXPECT_TRUE(e.Draw());
  EXPECT_EQ(e.BuildsDone(), 1);
  EXPECT_EQ(e.SamplingsDone(), 1);
  EXPECT_TRUE(e.Draw());
  EXPECT_EQ(e.BuildsDone(), 1);
  EXPECT_EQ(e.SamplingsDone(), 1);

  // Half the range: the same curves, drawn up to their middle.
  const Vector3f middle = e.CurveAt(3)->Position(0.5f);
  const TCBCurve* before = e.CurveAt(3);
  e.sampleEnd = 0.5f;
  EXPECT_TRUE(e.Draw());
  EXPECT_EQ(e.BuildsDone(), 1);
  EXPECT_EQ(e.SamplingsDone(), 2);
  EXPECT_EQ(e.CurveAt(3), before);
  EXPECT_EQ(e.SamplesOf(3)[e.samples - 1], middle);
  EXPECT_EQ(e.SamplesOf(3)[0], e.CurveAt(3)->Position(0.0f));

  struct Change {
    const char* what;
    std::function<void()> apply;
    bool rebuilds, resamples;
  };
  // The changes pile up on the same effect, each on top of the ones before. A new sample count
  // rebuilds as well, since BuildCurves checks it against the point limit. The line width is only
  // passed on when drawing, so it causes neither step.
  const Change changes[] = {
      {"sample start", [&] { e.sampleStart = 0.25f; }, false, true},
      {"line width", [&] { e.lineWidth = 2.0f; }, false, false},
      {"seed", [&] { e.seed = 7; }, true, true},
      {"layout", [&] { e.layout = TCBCurveEffect::FAN; }, true, true},
      {"curve count", [&] { e.curveCount = 4; }, true, true},
      {"segments", [&] { e.segments = 5; }, true, true},
      {"box x", [&] { e.boxSizeX = 3.0f; }, true, true},
      {"box y", [&] { e.boxSizeY = 3.0f; }, true, true},
      {"box z", [&] { e.boxSizeZ = 3.0f; }, true, true},
      {"tension", [&] { e.tension = 0.5f; }, true, true},
      {"continuity", [&] { e.continuity = -0.5f; }, true, true},
      {"bias", [&] { e.bias = 0.25f; }, true, true},
      {"samples", [&] { e.samples = 12; }, true, true},
      {"the effect time", [&] { e.Update(9.0f); }, false, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // Counters are read before each change, so that every row is judged by its own increase.
    const int32_t builds = e.BuildsDone(), samplings = e.SamplingsDone();
    change.apply();
    EXPECT_TRUE(e.Draw());
    EXPECT_EQ(e.BuildsDone(), builds + (change.rebuilds ? 1 : 0));
    EXPECT_EQ(e.SamplingsDone(), samplings + (change.resamples ? 1 : 0));
  }
  // A seed of another value builds other curves on the next draw.
  const Vector3f first = Key(*e.CurveAt(0), 1);
  e.seed = 8;
  EXPECT_TRUE(e.Draw());
  EXPECT_NE(Key(*e.CurveAt(0), 1), first);
}

TYPED_TEST(CurveEffectTest, FewerThanTwoSamplesSampleAndDrawNothing) {
  TCBCurveEffect& e = *this->effect;
  // A strip needs two points. The curves are still built, so raising the count later is enough to
  // see them.
  for (int32_t samples : {1, 0, -4}) {
    SCOPED_TRACE(samples);
    e.samples = samples;
    const std::vector<std::vector<Vector3f>> strips = this->Strips();
    EXPECT_TRUE(strips.empty());
    EXPECT_EQ(e.CurveCount(), 10);
  }
}

TYPED_TEST(CurveEffectTest, DrawsUnderItsOwnAttributesWithTheLineWidth) {
  TCBCurveEffect& e = *this->effect;
  e.lineWidth = 2.5f;
  e.samples = 4;
  this->Strips();
  using Call = RecordingSeam::Call;
  const std::vector<Call> opening = {
      {"PushAttributes", {0x2005}},
      {"Enable", {DrawingSeam::kColorMaterial}},
      {"ColorMaterial", {DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse}},
      {"LineWidth", {2500}},
      {"Begin", {DrawingSeam::kLineStrip}},
  };
  // The range taken below would run past the end of a shorter list, so the test stops here in that
  // case.
  ASSERT_GE(this->seam.calls.size(), opening.size());
  EXPECT_EQ(std::vector(this->seam.calls.begin(), this->seam.calls.begin() + 5), opening);
  EXPECT_EQ(this->seam.calls.back(), (Call{"PopAttributes", {}}));
  // Colour and point alternate, the alpha falling by a quarter a point.
  const std::vector<std::string> names = this->seam.Names();
  EXPECT_EQ(std::vector(names.begin() + 5, names.begin() + 13),
            (std::vector<std::string>{"Color", "Vertex", "Color", "Vertex", "Color", "Vertex", "Color", "Vertex"}));
  std::vector<float> alphas;
  for (size_t k = 0; k < 4; ++k) alphas.push_back(this->seam.colors[k][3]);
  // Point k of n has alpha 1 - k / n, so the last of four is drawn at a quarter and never fades to
  // nothing.
  EXPECT_EQ(alphas, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
}

// Widths the library refuses draw at 1, and one past its largest at that.
TYPED_TEST(CurveEffectTest, StoredLineWidthsDrawWithinTheLibrarysRange) {
  TCBCurveEffect& e = *this->effect;
  e.samples = 4;
  // The range the seam reports when the effect asks for the supported widths.
  this->seam.floats[DrawingSeam::kAliasedLineWidthRange] = {1.0f, 10.0f};
  const struct {
    float stored;
    int64_t drawn;  // thousandths
  } rows[] = {{2.5f, 2500},
              {0.0f, 1000},
              {-3.0f, 1000},
              {std::numeric_limits<float>::quiet_NaN(), 1000},
              {std::numeric_limits<float>::infinity(), 1000},
              {-std::numeric_limits<float>::infinity(), 1000},
              {1e30f, 10000},
              {10.0f, 10000}};
  // Whether the width is finite matters before the limit does: infinity draws at 1, while 1e30 is
  // finite and is cut to 10.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    e.lineWidth = row.stored;
    this->Strips();
    const std::vector<RecordingSeam::Call> widths = this->seam.CallsNamed("LineWidth");
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(widths[0].arguments, (std::vector<int64_t>{row.drawn}));
  }
}

TYPED_TEST(CurveEffectTest, LinesTakeTheLastDiffuseColourTheOwnerShowed) {
  TCBCurveEffect& e = *this->effect;
  e.samples = 3;
  // Draws again and returns the colour of the first point without its alpha.
  const auto rgb = [&] {
    this->Strips();
    const auto& c = this->seam.colors.front();
    return std::vector<float>{c[0], c[1], c[2]};
  };
  // White is used until a material has been seen.
  EXPECT_EQ(rgb(), (std::vector<float>{1, 1, 1}));
  CountedRef<MaterialState> material(new MaterialState);
  material->diffuse = ColorRGB(0.25f, 0.5f, 0.75f);
  this->mesh->AttachState(material.Get());
  EXPECT_EQ(rgb(), (std::vector<float>{0.25f, 0.5f, 0.75f}));
  this->mesh->DetachState(RenderState::MATERIAL);
  // The colour stays what the material last gave.
  EXPECT_EQ(rgb(), (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TYPED_TEST(CurveEffectTest, UpdateRunsTheControllersAndTheDrawIgnoresTheTime) {
  TCBCurveEffect& e = *this->effect;
  CountedRef<RecordingController> recorder(new RecordingController(Controller::TRANSFORM));
  ASSERT_TRUE(e.AttachController(recorder.Get()));
  EXPECT_TRUE(e.Update(1.5f));
  EXPECT_EQ(recorder->times, std::vector<float>{1.5f});
  EXPECT_EQ(e.GetEffectTime(), 1.5f);
  this->Strips();
  const std::vector<RecordingSeam::Call> at_one = this->seam.calls;
  e.Update(40.0f);
  this->Strips();
  EXPECT_EQ(this->seam.calls, at_one);
}

// A controller on the sample end grows the strips along their curves.
TYPED_TEST(CurveEffectTest, AnAnimatedSampleEndGrowsTheStrips) {
  TCBCurveEffect& e = *this->effect;
  // Twelve past the first id is sampleEnd, 10252 in the parameter table. The ramp goes from 0 to 1
  // over times 0 to 1, so its value equals the time.
  CountedRef<Ramp> grow(new Ramp(EffectState::kFirstParameterId + 12, 0.0f, 1.0f, 0.0f, 1.0f));
  ASSERT_TRUE(e.AttachController(grow.Get()));
  for (float time : {0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(time);
    e.Update(time);
    EXPECT_EQ(e.sampleEnd, time);
    EXPECT_TRUE(e.Draw());
    EXPECT_EQ(e.SamplesOf(0)[e.samples - 1], e.CurveAt(0)->Position(time));
  }
  // The first draw builds and samples; the other two only sample again, as the controller moves
  // nothing but the range.
  EXPECT_EQ(e.BuildsDone(), 1);
  EXPECT_EQ(e.SamplingsDone(), 3);
}

TYPED_TEST(CurveEffectTest, StreamsItsParametersAfterTheEffectPart) {
  TCBCurveEffect& e = *this->effect;
  e.SetName("curves");
  // Every field gets a different value, so two fields written in the wrong order would show up
  // below.
  e.layout = 3;
  e.curveCount = 6;
  e.segments = 5;
  e.boxSizeX = 1.5f;
  e.boxSizeY = 2.5f;
  e.boxSizeZ = 3.5f;
  e.tension = 0.25f;
  e.continuity = -0.5f;
  e.bias = 0.75f;
  e.seed = 99;
  e.samples = 21;
  e.sampleStart = 0.125f;
  e.sampleEnd = 0.875f;
  e.lineWidth = 4.0f;
  std::vector<uint32_t> expected = {Word(3),     Word(6),     Word(5),     Word(1.5f),  Word(2.5f),
                                   Word(3.5f),  Word(0.25f), Word(-0.5f), Word(0.75f), Word(99),
                                   Word(21),    Word(0.125f), Word(0.875f), Word(4.0f)};
  // Two links of 4 bytes and 14 parameters of 4 bytes make 64. The morph value follows them as one
  // more word.
  int32_t part_bytes = 64;
  if (auto* morph = ObjectCast<EffectTCBCurveMorph>(&e)) {
    morph->morph = 2.75f;
    expected.push_back(Word(2.75f));
    part_bytes = 68;
  }
  // The qualified call skips the overrides and counts the base object part alone, including the
  // name set above.
  EXPECT_EQ(e.StreamBytes(), e.Object::StreamBytes() + part_bytes);
  ExpectStreamRoundTrip({this->mesh.Get()});
  ExpectRegistryRoundTrips();

  // Field by field after the two links, in the owner's stream.
  EXPECT_EQ(StoredEffectWords(this->mesh.Get(), &e, expected.size()), expected);
  ExpectEveryCutFailsOrEndsAtARecord({this->mesh.Get()});
  ExpectDefaultCreator(TypeParam::TYPE);
}

TYPED_TEST(CurveEffectTest, DumpsOnlyItsTypeOverTheEffectPart) {
  this->effect->SetName("curves");
  const auto [lines, child] = Dump(this->effect.Get());
  // A single line is expected, so no parameter value appears in the dump.
  EXPECT_EQ(lines, std::vector<std::string>{std::string(TypeParam::TYPE->name) + " <curves>"});
  EXPECT_EQ(child, "OvkEffectState");
}

// --- the field ---

using CurveFieldTest = CurveEffectTest<EffectTCBCurveField>;

TEST_F(CurveFieldTest, DrawsEveryCurveAsItsSamples) {
  effect->samples = 7;
  effect->sampleStart = 0.2f;
  effect->sampleEnd = 0.9f;
  const std::vector<std::vector<Vector3f>> strips = Strips();
  ASSERT_EQ(strips.size(), 10u);
  for (int32_t c = 0; c < 10; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(strips[static_cast<size_t>(c)].size(), 7u);
    for (int32_t k = 0; k < 7; ++k) {
      // The vertices must be the cached samples exactly. The samples themselves are checked
      // against a time worked out here: k = 3 gives 0.2 + 3 * 0.7 / 6 = 0.55.
      EXPECT_EQ(strips[static_cast<size_t>(c)][static_cast<size_t>(k)], effect->SamplesOf(c)[k]);
      const float t = 0.2f + static_cast<float>(k) * (0.9f - 0.2f) / 6.0f;
      ExpectNear(effect->SamplesOf(c)[k], effect->CurveAt(c)->Position(t), 1e-5f);
    }
  }
  // Each strip fades from opaque to a seventh.
  ASSERT_EQ(seam.colors.size(), 70u);
  EXPECT_EQ(seam.colors[0][3], 1.0f);
  EXPECT_NEAR(seam.colors[6][3], 1.0f / 7.0f, 1e-6f);
  // The fade starts again for each strip: colour 7 is the first point of the second curve.
  EXPECT_EQ(seam.colors[7][3], 1.0f);
}

// --- the morph ---

using CurveMorphTest = CurveEffectTest<EffectTCBCurveMorph>;

TEST_F(CurveMorphTest, BlendsACurveWithTheNextInTheSequence) {
  effect->samples = 6;
  struct Case {
    float morph;
    int32_t from, to;
    float f;
  };
  // The whole part, rounded down, picks the first curve modulo 10, and the remainder is the weight
  // of the next. So -0.75 rounds down to -1, which is curve 9 with weight 0.25, and -21.5 rounds
  // down to -22, which is curve 8 with weight 0.5.
  const Case cases[] = {
      {0.0f, 0, 1, 0.0f},   {2.25f, 2, 3, 0.25f},  {9.5f, 9, 0, 0.5f},   {12.25f, 2, 3, 0.25f},
      {-0.75f, 9, 0, 0.25f}, {-10.0f, 0, 1, 0.0f}, {-21.5f, 8, 9, 0.5f}, {1e9f, 0, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.morph);
    effect->morph = c.morph;
    const std::vector<std::vector<Vector3f>> strips = Strips();
    // One strip is drawn however many curves there are.
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0].size(), 6u);
    const Vector3f* a = effect->SamplesOf(c.from);
    const Vector3f* b = effect->SamplesOf(c.to);
    for (size_t k = 0; k < 6; ++k) ExpectNear(strips[0][k], a[k] * (1.0f - c.f) + b[k] * c.f, 1e-4f);
    EXPECT_EQ(seam.colors.front()[3], 1.0f);
  }
  // 12.25 is drawn exactly as 2.25.
  effect->morph = 2.25f;
  Strips();
  const std::vector<RecordingSeam::Call> two = seam.calls;
  effect->morph = 12.25f;
  Strips();
  EXPECT_EQ(seam.calls, two);
}

TEST_F(CurveMorphTest, DrawsNoStripWithoutCurvesOrAFiniteMorph) {
  struct Case {
    const char* what;
    int32_t curves;
    float morph;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"no curve", 0, 1.0f},
      {"not a number", 10, std::numeric_limits<float>::quiet_NaN()},
      {"infinite", 10, inf},
      {"minus infinite", 10, -inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    effect->curveCount = c.curves;
    effect->morph = c.morph;
    // Strips also expects Draw to succeed, so having nothing to blend is not reported as a
    // failure.
    EXPECT_TRUE(Strips().empty());
    // The attributes are still pushed and popped.
    EXPECT_EQ(seam.CallsNamed("PushAttributes").size(), 1u);
    EXPECT_EQ(seam.CallsNamed("PopAttributes").size(), 1u);
  }
  // One curve blends with itself.
  effect->curveCount = 1;
  effect->morph = 0.5f;
  const std::vector<std::vector<Vector3f>> strips = Strips();
  ASSERT_EQ(strips.size(), 1u);
  for (size_t k = 0; k < strips[0].size(); ++k) ExpectNear(strips[0][k], effect->SamplesOf(0)[k], 1e-4f);
}

}  // namespace
