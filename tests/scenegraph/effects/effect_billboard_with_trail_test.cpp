/*
 * Checks an effect that draws a billboard at each point of its owner mesh, with a fading line
 * trail found by moving the owner back in time. The drawing tests mostly take one route: put the
 * effect on a mesh, refresh the world transform to set the effect time and the owner's position,
 * draw through the fixture, then read the calls a recording seam kept. The seam holds coordinates,
 * colours and widths as integers in thousandths, so 3.5 reads as 3500. The path offset and the
 * segment limit are static functions and are tested with no scene at all. Random paths reseed the
 * platform generator, so their expected values follow from the seed alone.
 */
#include "scenegraph/effects/effect_billboard_with_trail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/random.h"
#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/effects/effect_meshes.h"
#include "tests/scenegraph/effects/point_effect_test.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/support/recording_effect_state.h"

namespace {

using Trail = EffectBillboardWithTrail;

// Moves its object along x by one unit a second, from 0 at 0 s to 100 at 100 s.
CountedRef<KeyframeController> AlongX() {
  CountedRef<KeyframeController> kf(new KeyframeController);
  // The quantity has to agree with the two times and two keys set below.
  kf->translateQuantity = 2;
  kf->translateTimes = {0.0f, 100.0f};
  kf->translateKeys = {{0, 0, 0}, {100, 0, 0}};
  kf->maxTime = 100.0f;
  return kf;
}

// A mesh of one vertex and no triangles, normals or colours. The vertex is not written here; the
// expected positions in the tests take it to be the origin, so a drawn position equals the owner's
// translation plus any path offset.
CountedRef<TriMesh> OnePoint() {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(1));
  return CountedRef<TriMesh>(new TriMesh(1, vertices.Get(), nullptr, nullptr, nullptr, 0, nullptr));
}

// Shares the seam of the base fixture, which records what the effect draws.
class TrailTest : public PointEffectTest {
 protected:
  // Draws as the mesh draw would: inside a pushed model-view matrix.
  void DrawInMeshDraw(Trail& trail) {
    seam.PushMatrix();
    // Clearing after the push leaves that push out of the record and drops the calls of earlier
    // draws, so counts cover this draw alone. The pop below is still recorded and is the last call
    // a test sees.
    seam.Clear();
    EXPECT_TRUE(trail.Draw());
    seam.PopMatrix();
  }
  // The alpha of every trail colour, in thousandths.
  std::vector<int64_t> Alphas() const {
    std::vector<int64_t> alphas;
    // The arguments of a colour are red, green, blue and alpha, so index 3 is the alpha.
    for (const RecordingSeam::Call& call : seam.CallsNamed("Color")) alphas.push_back(call.arguments[3]);
    return alphas;
  }
};

// At angle 0.5 and radius 10, s is about 4.79 and c about 8.78. Kinds 7 to 13 are random and seed
// with the whole part of 0.5, which is 0, so the draws are the same on every run.
TEST(TrailPathTest, EachKindGivesItsOffset) {
  const float a = 0.5f, r = 10.0f, s = r * std::sin(a), c = r * std::cos(a);
  // The first three draws after seed(0), as offsets of radius 10.
  const float d0 = -9.976806f, d1 = -5.288553f, d2 = 2.963042f;
  struct Case {
    int32_t kind;
    Vector3f expected;
  };
  // When several axes are random, the last one takes the first draw: kind 13 gives z the value d0,
  // y d1 and x d2. Kind 0 and the numbers outside 1 to 13 give no offset.
  const Case cases[] = {
      {0, {0, 0, 0}},   {1, {s, c, 0}},   {2, {s, 0, c}},    {3, {0, s, c}},    {4, {s, 0, 0}},
      {5, {0, s, 0}},   {6, {0, 0, s}},   {7, {d0, 0, 0}},   {8, {0, d0, 0}},   {9, {0, 0, d0}},
      {10, {d1, d0, 0}}, {11, {d1, 0, d0}}, {12, {0, d1, d0}}, {13, {d2, d1, d0}}, {14, {0, 0, 0}},
      {-1, {0, 0, 0}},  {1000, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(Near(Trail::PathOffset(k.kind, a, r), k.expected)) << "kind " << k.kind;
  }
}

// A random kind seeds with the integer part of the angle: it holds while the
// angle stays in one whole unit.
TEST(TrailPathTest, RandomKindsHoldWithinAWholeAngleUnit) {
  // Speed 0.5: the angle is half the time.
  for (float t : {0.5f, 0.9f, 1.3f, 1.9f}) EXPECT_NEAR(Trail::PathOffset(7, t * 0.5f, 10).x, -9.976806f, 1e-5f) << t;
  // Time 2.1 gives angle 1.05, whose whole part is 1, so the seed and the offset change.
  EXPECT_NEAR(Trail::PathOffset(7, 2.1f * 0.5f, 10).x, -9.974975f, 1e-5f);
  // Truncation toward zero: -0.5 seeds 0 as well, -1.5 seeds -1.
  EXPECT_EQ(Trail::PathOffset(7, -0.5f, 10), Trail::PathOffset(7, 0.25f, 10));
  // The seed is unsigned, so -1 is passed as its 32-bit pattern.
  platform::seed(0xFFFFFFFFu);
  // A draw of 0 maps to -10 and one of 32767 to 10. The comparison below is exact, so the scaling
  // has to round just as the effect's does; the final doubling adds no rounding of its own.
  const float minus_one = (static_cast<float>(platform::draw()) * (1.0f / 32767.0f) - 0.5f) * 10.0f * 2.0f;
  EXPECT_EQ(Trail::PathOffset(7, -1.5f, 10).x, minus_one);
}

// Converting a NaN or an out-of-range float to int is undefined in C++, so the seed needs a
// defined result for each: 0 for NaN and the nearest int limit for the rest. The last row,
// 2147483520, is the largest float below 2^31 and still converts exactly.
TEST(TrailPathTest, AnglesOutsideTheIntRangeSeedSaturated) {
  // Seeds before drawing, as the path offset does, so the two sides of the comparison below can be
  // evaluated in either order.
  const auto first_draw = [](uint32_t seed) {
    platform::seed(seed);
    return (static_cast<float>(platform::draw()) * (1.0f / 32767.0f) - 0.5f) * 20.0f;
  };
  struct Case {
    float angle;
    uint32_t seed;
  };
  const Case cases[] = {
      {std::nanf(""), 0u},
      {1e20f, 0x7FFFFFFFu},
      {std::numeric_limits<float>::infinity(), 0x7FFFFFFFu},
      {-1e20f, 0x80000000u},
      {-std::numeric_limits<float>::infinity(), 0x80000000u},
      {2147483520.0f, 2147483520u},
  };
  for (const Case& c : cases) {
    // Kind 8 puts the first draw on y.
    EXPECT_EQ(Trail::PathOffset(8, c.angle, 10).y, first_draw(c.seed)) << c.angle;
  }
}

// The trail samples the owner at t − step, t − 2 step, ... with alpha
// falling by 1 / segments from 1, and puts the owner back at t after.
TEST_F(TrailTest, SegmentsSampleBackInTimeWithFallingAlpha) {
  CountedRef<TriMesh> mesh = OnePoint();
  CountedRef<Trail> trail(new Trail);
  ASSERT_TRUE(mesh->AddEffect(trail.Get()));
  auto* emitter = new RecordingEffectState;
  ASSERT_TRUE(mesh->AddEffect(emitter));
  mesh->RefreshWorldTransform(3.0f);
  EXPECT_EQ(trail->EffectTime(), 3.0f);
  // The refresh above has already updated the emitter at 3 s. Dropping that leaves only the
  // updates made by the trail.
  emitter->update_times.clear();
  DrawInMeshDraw(*trail);
  // The default trail has five segments over one second, a step of 0.2 s. From 3 s that gives 2.8
  // down to 2.0, and the final 3.0 is the owner being put back.
  const std::vector<float> expected = {2.8f, 2.6f, 2.4f, 2.2f, 2.0f, 3.0f};
  ASSERT_EQ(emitter->update_times.size(), expected.size());
  // The step 0.2 has no exact float form, so the times are compared with a tolerance.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(emitter->update_times[i], expected[i], 1e-5f) << i;
  EXPECT_EQ(Alphas(), (std::vector<int64_t>{1000, 800, 600, 400, 200}));
  // The owner's own update did not move the effect's time meanwhile.
  EXPECT_EQ(trail->EffectTime(), 3.0f);
  EXPECT_FALSE(trail->Busy());
}

TEST_F(TrailTest, TheTrailDrawsInWorldSpaceAndLeavesTheStateAsFound) {
  CountedRef<TriMesh> mesh = OnePoint();
  mesh->AttachController(AlongX().Get());
  CountedRef<Trail> trail(new Trail);
  // Two segments over one second make a step of 0.5 s. The owner's x equals the time, so the
  // samples from 4 s lie at x 4, 3.5 and 3.
  trail->trailSegments = 2;
  trail->trailDuration = 1.0f;
  trail->lineWidth = 3.0f;
  trail->color = ColorRGB(0.5f, 0.25f, 1.0f);
  ASSERT_TRUE(mesh->AddEffect(trail.Get()));
  mesh->RefreshWorldTransform(4.0f);
  constexpr float kCamera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  // The camera lies under the matrix that the fixture pushes. The trail pops to reach it, draws
  // world positions there, and needs its own push so that the fixture's later pop still finds a
  // matrix to remove.
  seam.LoadMatrix(kCamera);
  DrawInMeshDraw(*trail);
  using Call = RecordingSeam::Call;
  const std::vector<Call> head(seam.calls.begin(), seam.calls.begin() + 10);
  const std::vector<Call> expected_head = {
      {"PushAttributes", {DrawingSeam::kEnableBit | DrawingSeam::kLightingBit | DrawingSeam::kLineBit |
                          DrawingSeam::kCurrentBit}},
      {"MatrixMode", {DrawingSeam::kModelview}},
      {"PopMatrix", {DrawingSeam::kModelview}},
      {"PushMatrix", {DrawingSeam::kModelview}},
      {"Enable", {DrawingSeam::kColorMaterial}},
      {"ColorMaterial", {DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse}},
      {"Disable", {DrawingSeam::kTexture2D}},
      {"LineWidth", {3000}},
      {"Begin", {DrawingSeam::kLines}},
      {"Normal", {0, 0, 1000}},
  };
  EXPECT_EQ(head, expected_head);
  // World positions of the point at 4, 3.5 and 3 s: x = t.
  const std::vector<std::string> names = seam.Names();
  const std::vector<Call> vertices = seam.CallsNamed("Vertex");
  // Lines take their vertices in pairs, so the sample at 3.5 s appears twice: as the end of the
  // first segment and the start of the second.
  const std::vector<std::vector<int64_t>> expected_vertices = {
      {4000, 0, 0}, {3500, 0, 0}, {3500, 0, 0}, {3000, 0, 0}};
  ASSERT_EQ(vertices.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(vertices[i].arguments, expected_vertices[i]) << i;
  // The first segment is opaque, so its alpha is 1000 beside the stored colour.
  EXPECT_EQ(seam.CallsNamed("Color")[0].arguments, (std::vector<int64_t>{500, 250, 1000, 1000}));
  // After the lines: the camera and world matrix again, the attributes
  // popped, then the billboards.
  const std::vector<std::string> tail(names.end() - 8, names.end());
  // The closing PopMatrix is the fixture's. LoadMatrix stands in for a pop and push pair here: it
  // refills the matrix the trail pushed, so the billboards draw in the owner's space again.
  EXPECT_EQ(tail, (std::vector<std::string>{"End", "LoadMatrix", "PopAttributes", "PushClientAttributes",
                                            "InterleavedArrays", "DrawArrays", "PopClientAttributes",
                                            "PopMatrix"}));
  // The last sample was at 3 s, so a missing restore would show as x 3.
  EXPECT_FLOAT_EQ(mesh->worldTranslate.x, 4.0f);
}

TEST_F(TrailTest, ACircularPathMovesTheBillboardsAndBendsTheTrail) {
  CountedRef<TriMesh> mesh = OnePoint();
  CountedRef<Trail> trail(new Trail);
  trail->pathKind = 1;
  trail->pathSpeed = 1.0f;
  trail->pathRadius = 10.0f;
  trail->sizeX = trail->sizeY = 2.0f;
  trail->trailSegments = 4;
  trail->trailDuration = 2.0f;
  ASSERT_TRUE(mesh->AddEffect(trail.Get()));
  // With speed 1 the path angle equals the time. At 1.25 the offset is about (9.49, 3.15, 0).
  const float t = 1.25f;
  mesh->RefreshWorldTransform(t);
  DrawInMeshDraw(*trail);
  const std::vector<QuadVertex> quad = QuadVertices(trail->Buffer());
  ASSERT_EQ(quad.size(), 4u);
  // Corners 0 and 2 are opposite, so their mean is the centre of the quad. Corner 0 lies half of
  // each size, here 1, below and left of it.
  EXPECT_TRUE(Near((quad[0].position + quad[2].position) * 0.5f, Vector3f(10 * std::sin(t), 10 * std::cos(t), 0)));
  EXPECT_TRUE(Near(quad[0].position, Vector3f(10 * std::sin(t) - 1, 10 * std::cos(t) - 1, 0)));
  // Each segment joins the circle at one sample to the circle at the next.
  const std::vector<RecordingSeam::Call> vertices = seam.CallsNamed("Vertex");
  ASSERT_EQ(vertices.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    // Integer division pairs the vertices: i = 0 gives 0, 1 and 2 give 1, and 7 gives 4. With a
    // step of 0.5 the angles run 1.25, 0.75, 0.25, -0.25 and -0.75, so samples before time zero
    // are drawn too.
    const float at = t - 0.5f * static_cast<float>((i + 1) / 2);
    // A difference of one thousandth is allowed for rounding to integers.
    EXPECT_NEAR(vertices[i].arguments[0], std::llround(10000 * std::sin(at)), 1) << i;
    EXPECT_NEAR(vertices[i].arguments[1], std::llround(10000 * std::cos(at)), 1) << i;
  }
}

TEST_F(TrailTest, SourcesBuildTheirPointsAndAChangeRebuilds) {
  CountedRef<TriMesh> cube = effect_meshes::Cube();
  CountedRef<Trail> trail(new Trail);
  trail->trailSegments = 1;
  ASSERT_TRUE(cube->AddEffect(trail.Get()));
  struct Step {
    int32_t source;
    int32_t points;
    int32_t lines;
  };
  // Source 1 merges the cube's 24 vertices into its 8 distinct positions, source 0 gives a single
  // point, and other numbers give none. Coming back to 1 and 0 shows that the points are built
  // again after each change and not left from an earlier source.
  const Step steps[] = {{1, 8, 8}, {0, 1, 1}, {1, 8, 8}, {7, 0, 0}, {-1, 0, 0}, {0, 1, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.source);
    trail->source = step.source;
    DrawInMeshDraw(*trail);
    EXPECT_EQ(trail->Points().Size(), step.points);
    EXPECT_EQ(trail->VertexCount(), 4 * step.points);
    // With one segment each point adds one line, which is two vertices.
    EXPECT_EQ(seam.CallsNamed("Vertex").size(), 2u * static_cast<size_t>(step.lines));
    EXPECT_EQ(seam.CallsNamed("DrawArrays").size(), step.points > 0 ? 1u : 0u);
    if (step.source == 0) {
      // The single point stands for no mesh vertex, hence the index -1, which must not be used to
      // look up mesh data.
      EXPECT_EQ(trail->Points()[0].vertex, -1);
      EXPECT_EQ(trail->Points()[0].normal, Vector3f::UNIT_Z);
    }
  }
  // Source 1: each corner's normal is the unit sum of its three faces'.
  trail->source = 1;
  DrawInMeshDraw(*trail);
  // Three perpendicular unit normals sum to a vector of length √3, so each component of the unit
  // sum is about 0.577 with the sign of the corner's coordinate.
  const float third = 1.0f / std::sqrt(3.0f);
  for (const DistinctPointList::Point& p : trail->Points().Points()) {
    const Vector3f corner = (*cube->vertices)[p.vertex];
    EXPECT_TRUE(Near(p.normal, Vector3f(std::copysign(third, corner.x), std::copysign(third, corner.y),
                                        std::copysign(third, corner.z))));
  }
  // Without normals every point faces (0, 0, 1); a shrunk mesh shrinks the list.
  cube->normals = nullptr;
  // The first four vertices are the corners of the +z face, at four different positions, so four
  // points remain. The source stays at 1, so it is the change in the mesh that brings the rebuild.
  cube->vertexQuantity = 4;
  DrawInMeshDraw(*trail);
  ASSERT_EQ(trail->Points().Size(), 4);
  for (const DistinctPointList::Point& p : trail->Points().Points()) EXPECT_EQ(p.normal, Vector3f::UNIT_Z);
}

TEST_F(TrailTest, StoredLineWidthsDrawWithinTheLibrarysRange) {
  // The range the seam reports when asked, in place of a real driver's.
  seam.floats[DrawingSeam::kAliasedLineWidthRange] = {1.0f, 8.0f};
  const struct {
    float stored;
    // Finite widths are clamped to the range, so 1e30 gives 8. NaN and infinity both fall back to
    // 1; infinity is not treated as a very large width.
    int64_t drawn;  // thousandths
  } rows[] = {{3.0f, 3000},
              {0.0f, 1000},
              {-1.0f, 1000},
              {std::numeric_limits<float>::quiet_NaN(), 1000},
              {std::numeric_limits<float>::infinity(), 1000},
              {1e30f, 8000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    CountedRef<TriMesh> mesh = OnePoint();
    CountedRef<Trail> trail(new Trail);
    trail->trailSegments = 2;
    trail->lineWidth = row.stored;
    ASSERT_TRUE(mesh->AddEffect(trail.Get()));
    DrawInMeshDraw(*trail);
    const std::vector<RecordingSeam::Call> widths = seam.CallsNamed("LineWidth");
    // One width serves both segments. OpenGL does not accept a width change between Begin and End,
    // so it has to be set before the lines start.
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(widths[0].arguments, (std::vector<int64_t>{row.drawn}));
  }
}

// The segments a frame draws: the stored count up to 1024, fewer where the
// points and ancestors make each segment dear, never fewer than one.
TEST(TrailSegments, TheWorkOfAFrameIsBounded) {
  // With 255 points, 1024 segments drop to 256, which is 65280 lines. A million points or a
  // million ancestors alone bring the count down to one. With neither, the cap of 1024 is the only
  // limit.
  const struct {
    int32_t stored;
    int64_t points, ancestors;
    int32_t drawn;
  } rows[] = {{12, 4, 2, 12},          {5000, 1, 0, 1024}, {1024, 255, 0, 256}, {1024, 1 << 20, 0, 1},
              {1024, 0, 1 << 20, 1},   {100, 100, 100, 100}, {INT32_MAX, 0, 0, 1024}};
  for (const auto& row : rows) {
    EXPECT_EQ(Trail::DrawnSegments(row.stored, row.points, row.ancestors), row.drawn)
        << row.stored << " " << row.points << " " << row.ancestors;
  }
}

TEST_F(TrailTest, SegmentCountsOutsideTheRange) {
  struct Case {
    int32_t segments;
    size_t colors;
  };
  // Zero and negative counts mean no trail, unlike the floor of one that applies when a positive
  // count is cut down for its cost. With one point the cost does not bind here, so the counts stop
  // at 1024.
  const Case cases[] = {{0, 0}, {-3, 0}, {1, 1}, {1024, 1024}, {5000, 1024}, {std::numeric_limits<int32_t>::max(), 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segments);
    CountedRef<TriMesh> mesh = OnePoint();
    CountedRef<Trail> trail(new Trail);
    trail->trailSegments = c.segments;
    ASSERT_TRUE(mesh->AddEffect(trail.Get()));
    DrawInMeshDraw(*trail);
    EXPECT_EQ(seam.CallsNamed("Color").size(), c.colors);
    // Without a trail only the billboards draw: no attribute or matrix work.
    EXPECT_EQ(seam.CallsNamed("PushAttributes").size(), c.colors > 0 ? 1u : 0u);
    EXPECT_EQ(seam.CallsNamed("DrawArrays").size(), 1u);
    EXPECT_FALSE(trail->Busy());
  }
}

// The owner's parents are refreshed at every sample; afterwards the whole
// tree is back at the effect time, so a sibling drawn later is where it
// belongs.
TEST_F(TrailTest, ASiblingDrawnAfterTheOwnerSitsAtTheCurrentTime) {
  // The owner has no controller and moves only through the root, while the sibling adds its own
  // motion to the root's.
  CountedRef<Node> root(new Node);
  root->AttachController(AlongX().Get());
  CountedRef<TriMesh> owner = OnePoint();
  CountedRef<TriMesh> sibling = OnePoint();
  sibling->AttachController(AlongX().Get());
  root->InsertChild(owner.Get());
  root->InsertChild(sibling.Get());
  CountedRef<Trail> trail(new Trail);
  trail->trailSegments = 3;
  trail->trailDuration = 1.5f;
  ASSERT_TRUE(owner->AddEffect(trail.Get()));
  root->RefreshWorldTransform(6.0f);
  // At 6 s the root gives 6 and the sibling's own controller another 6.
  ASSERT_FLOAT_EQ(sibling->worldTranslate.x, 12.0f);
  DrawInMeshDraw(*trail);
  EXPECT_FLOAT_EQ(root->worldTranslate.x, 6.0f);
  EXPECT_FLOAT_EQ(owner->worldTranslate.x, 6.0f);
  EXPECT_FLOAT_EQ(sibling->worldTranslate.x, 12.0f);
  // The local value comes from the sibling's own controller, so it shows that this one was not
  // left at a sample time either.
  EXPECT_FLOAT_EQ(sibling->localTranslate.x, 6.0f);
  // The samples followed the parent: 6, 5.5, 5, 4.5.
  const std::vector<RecordingSeam::Call> vertices = seam.CallsNamed("Vertex");
  ASSERT_EQ(vertices.size(), 6u);
  EXPECT_EQ(vertices[0].arguments[0], 6000);
  EXPECT_EQ(vertices[5].arguments[0], 4500);
}

// A timeline controller that only records its update times.
inline constexpr TypeRecord kTimesOnlyRecord{TypeRecordAt(TypeIndex::VindController), "OvkTimesOnly", false, true};
// Holds the times in call order, so a test can check both which samples ran and that the effect
// time came last. A test that wants the refresh to run it sets the mode to TRANSFORM after
// construction.
class TimesOnly : public VindController {
  QB_OBJECT_TYPE_AS(TimesOnly, &kTimesOnlyRecord)

  explicit TimesOnly(int32_t parameter_id) {
    SetParamID(parameter_id);
    // No refresh runs it by itself: only the trail does.
    mode = 7;
  }
  bool Update(float time) override {
    times.push_back(time);
    return true;
  }
  void ComputeTimeRange() override {}
  ParamC* BuildPlayerParameter() override { return nullptr; }
  bool ReservedQuery() override { return false; }
  std::vector<float> times;

 protected:
  // Being protected, it rules out stack objects and a direct delete by the tests; the counted
  // references end the object's life.
  ~TimesOnly() override = default;
};
// Enrols nothing and reports so; no test here streams this type.
[[maybe_unused]] bool TimesOnly::EnrollFactory() { return false; }

// The path controllers are looked up on the owner and run at every sample
// time, then once more at the effect time; others are left alone.
TEST_F(TrailTest, PathControllersOnTheOwnerRunAtEachSample) {
  CountedRef<TriMesh> mesh = OnePoint();
  std::vector<CountedRef<TimesOnly>> controllers;
  // The first id, 10248, is not one of the path controllers and serves as the control; the other
  // three are.
  for (int32_t id : {10248, 10249, 10250, 10251}) {
    controllers.emplace_back(new TimesOnly(id));
    mesh->AttachController(controllers.back().Get());
  }
  CountedRef<Trail> trail(new Trail);
  trail->trailSegments = 2;
  ASSERT_TRUE(mesh->AddEffect(trail.Get()));
  mesh->RefreshWorldTransform(2.0f);
  DrawInMeshDraw(*trail);
  EXPECT_TRUE(controllers[0]->times.empty());
  // Two segments over the default second step by 0.5 s, so from 2 s the samples are 1.5 and 1.0,
  // followed by the return to 2.0. The refresh at 2 s adds no entry because of the controllers'
  // mode.
  for (size_t c = 1; c < 4; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(controllers[c]->times.size(), 3u);
    EXPECT_FLOAT_EQ(controllers[c]->times[0], 1.5f);
    EXPECT_FLOAT_EQ(controllers[c]->times[1], 1.0f);
    EXPECT_FLOAT_EQ(controllers[c]->times[2], 2.0f);
  }
  EXPECT_EQ(trail->EffectTime(), 2.0f);
}

// The samples refresh the owner's ancestors and the owner alone: a
// controller elsewhere under those ancestors (a solver, an integrating
// controller) never runs at a sample time, while the parent's does.
TEST_F(TrailTest, TheSamplesLeaveTheRestOfTheSceneAlone) {
  CountedRef<Node> root(new Node);
  CountedRef<Node> parent(new Node);
  CountedRef<TriMesh> owner = OnePoint();
  CountedRef<TriMesh> cousin = OnePoint();
  CountedRef<Node> uncle(new Node);
  root->InsertChild(parent.Get());
  root->InsertChild(uncle.Get());
  parent->InsertChild(owner.Get());
  uncle->InsertChild(cousin.Get());
  CountedRef<TimesOnly> on_parent(new TimesOnly(0)), on_cousin(new TimesOnly(0)), on_uncle(new TimesOnly(0));
  // In this mode the scene refresh runs the controllers, so a refresh that strayed to the uncle or
  // the cousin would leave times behind.
  for (TimesOnly* c : {on_parent.Get(), on_cousin.Get(), on_uncle.Get()}) c->mode = Controller::TRANSFORM;
  parent->AttachController(on_parent.Get());
  cousin->AttachController(on_cousin.Get());
  uncle->AttachController(on_uncle.Get());
  CountedRef<Trail> trail(new Trail);
  trail->trailSegments = 2;
  ASSERT_TRUE(owner->AddEffect(trail.Get()));
  root->RefreshWorldTransform(2.0f);
  // The refresh from the root ran all three at 2 s; those entries would hide what the trail does.
  for (TimesOnly* c : {on_parent.Get(), on_cousin.Get(), on_uncle.Get()}) c->times.clear();
  DrawInMeshDraw(*trail);
  EXPECT_TRUE(on_cousin->times.empty());
  EXPECT_TRUE(on_uncle->times.empty());
  ASSERT_EQ(on_parent->times.size(), 3u);
  EXPECT_FLOAT_EQ(on_parent->times[0], 1.5f);
  EXPECT_FLOAT_EQ(on_parent->times[1], 1.0f);
  EXPECT_FLOAT_EQ(on_parent->times[2], 2.0f);
  // The cousin keeps the time of the root's refresh, so it was neither sampled nor left behind.
  EXPECT_FLOAT_EQ(cousin->lastUpdateTime, 2.0f);
}

// A missing or non-mesh owner is no failure: Draw still returns true. The effect on a node does
// follow the time, but it makes no drawing call, not even a matrix push. The fixture's draw helper
// is avoided here because its own pop would be recorded.
TEST_F(TrailTest, DrawsNothingWithoutAMeshOwner) {
  CountedRef<Trail> alone(new Trail);
  EXPECT_TRUE(alone->Draw());
  CountedRef<Node> node(new Node);
  CountedRef<Trail> on_node(new Trail);
  ASSERT_TRUE(node->AddEffect(on_node.Get()));
  node->RefreshWorldTransform(1.0f);
  EXPECT_EQ(on_node->EffectTime(), 1.0f);
  EXPECT_TRUE(on_node->Draw());
  EXPECT_TRUE(seam.calls.empty());
}

TEST_F(TrailTest, ParametersStreamAndDump) {
  CountedRef<Trail> trail(new Trail);
  EXPECT_EQ(trail->GetEffectType(), EffectState::BILLBOARD_WITH_TRAIL);
  EXPECT_EQ(trail->EffectTime(), 0.0f);
  // Each entry pairs a field's address with its kind, so the list ties a parameter to its own
  // storage. The colour counts as one parameter of three floats.
  ExpectParameters(*trail, {{&trail->source, ParamKind::Int32},
                            {&trail->sizeX, ParamKind::Float},
                            {&trail->sizeY, ParamKind::Float},
                            {&trail->angle, ParamKind::Float},
                            {&trail->color.r, ParamKind::Float3},
                            {&trail->lineWidth, ParamKind::Float},
                            {&trail->trailSegments, ParamKind::Int32},
                            {&trail->trailDuration, ParamKind::Float},
                            {&trail->pathKind, ParamKind::Int32},
                            {&trail->pathPhase, ParamKind::Float},
                            {&trail->pathSpeed, ParamKind::Float},
                            {&trail->pathRadius, ParamKind::Float}});
  // The count is taken from the root class, so the 64 bytes cover everything added above it. The
  // twelve parameters hold fourteen four-byte values, 56 of those bytes.
  EXPECT_EQ(trail->StreamBytes(), trail->Object::StreamBytes() + 64);
  const auto [lines, child] = Dump(trail.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkEffectBillboardWithTrail"}));
  EXPECT_EQ(child, "OvkEffectState");
  ExpectDefaultCreatorMakes<Trail>("OvkEffectBillboardWithTrail");

  CountedRef<TriMesh> mesh = OnePoint();
  // The values differ from one another, so fields read back in the wrong order would show.
  trail->source = 1;
  trail->color = ColorRGB(0.1f, 0.2f, 0.3f);
  trail->trailSegments = 9;
  trail->pathKind = 13;
  trail->pathRadius = 2.5f;
  ASSERT_TRUE(mesh->AddEffect(trail.Get()));
  const Bytes bytes = ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();
  // The loaded effect is held by a raw pointer, so the stream is kept in scope until the last
  // read.
  ObjectStream stream;
  auto* loaded = LoadedFirstEffect<Trail>(stream, bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->source, 1);
  EXPECT_EQ(loaded->color, ColorRGB(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(loaded->trailSegments, 9);
  EXPECT_EQ(loaded->pathKind, 13);
  EXPECT_EQ(loaded->pathRadius, 2.5f);
  ExpectEveryCutFailsOrEndsAtARecord({mesh.Get()});
}

// Whatever a stream brings, the loaded effect draws within bounds: wild
// counts are capped, unknown kinds and sources draw nothing of theirs.
TEST_F(TrailTest, AStreamOfWildValuesLoadsAndDrawsBounded) {
  const float nan = std::nanf("");
  struct Case {
    const char* label;
    int32_t source, segments, kind;
    float angle, duration, speed;
    size_t colors;
  };
  // A colour is set once per segment and not per point, so eight points and a capped count still
  // give 1024. The unknown source has no points, yet its two segments set their colours. NaN in
  // the duration does not alter the count, which comes from the stored integers.
  const Case cases[] = {
      {"huge counts", 1, std::numeric_limits<int32_t>::max(), 13, 1e30f, 1e30f, 1e30f, 1024},
      {"negative counts and kinds", -7, -1, -3, -1e30f, -1.0f, -2.0f, 0},
      {"NaN everywhere", 1, 3, 9, nan, nan, nan, 3},
      {"an unknown source", 1000, 2, 99, 0.0f, 1.0f, 1.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CountedRef<TriMesh> cube = effect_meshes::Cube();
    CountedRef<Trail> trail(new Trail);
    trail->source = c.source;
    trail->trailSegments = c.segments;
    trail->pathKind = c.kind;
    trail->angle = c.angle;
    trail->trailDuration = c.duration;
    trail->pathSpeed = c.speed;
    ASSERT_TRUE(cube->AddEffect(trail.Get()));
    const Bytes bytes = SaveBytes({cube.Get()});
    ObjectStream stream;
    Trail* loaded = LoadedFirstEffect<Trail>(stream, bytes);
    ASSERT_NE(loaded, nullptr);
    // The speed also serves as the effect time, so the huge, negative and NaN values reach the
    // sample times as well as the path angle.
    loaded->GetOwner()->RefreshWorldTransform(c.speed);
    seam.PushMatrix();
    seam.Clear();
    EXPECT_TRUE(loaded->Draw());
    seam.PopMatrix();
    EXPECT_EQ(seam.CallsNamed("Color").size(), c.colors);
    // The cube has eight distinct positions, the most that any source can give here.
    EXPECT_LE(loaded->Points().Size(), 8);
    EXPECT_FALSE(loaded->Busy());
  }
}

}  // namespace
