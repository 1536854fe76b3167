#include "scenegraph/effects/effect_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/random.h"
#include "scenegraph/math/vector3f.h"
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

// One drawn flare: its four corners as emitted, and the colour it got.
struct Flare {
  std::array<Vector3f, 4> corners;
  std::array<float, 4> color;

  Vector3f Centre() const { return (corners[0] + corners[2]) * 0.5f; }
  // The quad's first edge (twice the half width along the right vector)
  // and its second (twice the half height along the up vector).
  Vector3f Across() const { return corners[1] - corners[0]; }
  Vector3f Along() const { return corners[2] - corners[1]; }
};

void ExpectNear(const Vector3f& got, const Vector3f& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

class EffectStreamTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    LiveObjectTest::SetUp();
    mesh = MeshWithCorners({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  }
  void TearDown() override {
    mesh.Reset();
    LiveObjectTest::TearDown();
  }

  // A stream built from the generator's first state, so its seed is 41, on
  // the test's mesh.
  CountedRef<EffectStream> FirstStream() {
    platform::seed(1);
    CountedRef<EffectStream> stream(new EffectStream);
    EXPECT_TRUE(mesh->AddEffect(stream.Get()));
    return stream;
  }

  // Draws once and reads back the flares.
  std::vector<Flare> Draw(EffectStream& stream) {
    seam.Clear();
    EXPECT_TRUE(stream.Draw());
    std::vector<Flare> flares;
    EXPECT_EQ(seam.vertices.size(), 4 * seam.colors.size());
    for (size_t i = 0; i < seam.colors.size() && 4 * i + 3 < seam.vertices.size(); ++i) {
      Flare flare{};
      for (size_t k = 0; k < 4; ++k) {
        const auto& v = seam.vertices[4 * i + k];
        flare.corners[k] = Vector3f(v[0], v[1], v[2]);
      }
      flare.color = seam.colors[i];
      flares.push_back(flare);
    }
    return flares;
  }

  CountedRef<TriMesh> mesh;
  RecordingSeam seam;
  DrawingSeamScope scope{&seam};
};

TEST_F(EffectStreamTest, TheSeedIsOneDrawAtConstructionAndTheDefaultsAreEntered) {
  platform::seed(1);
  CountedRef<EffectStream> first(new EffectStream);
  CountedRef<EffectStream> second(new EffectStream);
  EXPECT_EQ(first->GetSeed(), 41u);
  EXPECT_EQ(second->GetSeed(), 18467u);
  EXPECT_EQ(first->GetEffectTime(), 0.0f);
  EXPECT_EQ(first->GetEffectType(), EffectState::STREAM);
  EXPECT_TRUE(first->IsSupported());

  EffectStream& s = *first;
  struct Entry {
    int32_t id;
    void* address;
    ParamKind kind;
  };
  const Entry entries[] = {
      {10240, &s.flares, ParamKind::Int32},      {10241, &s.speed, ParamKind::Float},
      {10242, &s.sizeX, ParamKind::Float},       {10243, &s.sizeY, ParamKind::Float},
      {10244, &s.length, ParamKind::Float},      {10245, &s.radius, ParamKind::Float},
      {10246, &s.threads, ParamKind::Int32},     {10247, &s.angle, ParamKind::Float},
      {10248, &s.timeScale, ParamKind::Float},   {10249, &s.timeShift, ParamKind::Float},
      {10250, &s.widthScale, ParamKind::Float},  {10251, &s.heightScale, ParamKind::Float},
      {10252, &s.spreadScale, ParamKind::Float}, {10253, &s.color.r, ParamKind::Float3},
      {10254, &s.alpha, ParamKind::Float},
  };
  EXPECT_EQ(s.Parameters().size(), std::size(entries));
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(s.FindParameter(e.id, e.kind), e.address);
  }
  EXPECT_EQ(s.FindParameter(10253, ParamKind::Float), nullptr);
  EXPECT_EQ(std::make_tuple(s.flares, s.speed, s.sizeX, s.sizeY, s.length, s.radius, s.threads),
            std::make_tuple(100, 20.0f, 5.0f, 5.0f, 100.0f, 10.0f, 8));
  EXPECT_EQ(std::make_tuple(s.angle, s.timeScale, s.timeShift, s.widthScale, s.heightScale, s.spreadScale, s.alpha),
            std::make_tuple(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(std::make_tuple(s.color.r, s.color.g, s.color.b), std::make_tuple(1.0f, 1.0f, 1.0f));
}

TEST_F(EffectStreamTest, TheDefaultsLayTheirFlaresOutFromTheSeed) {
  CountedRef<EffectStream> stream = FirstStream();
  const std::vector<Flare> flares = Draw(*stream);
  ASSERT_EQ(flares.size(), 800u);
  // Thread 0's first two flares.
  ExpectNear(flares[0].Centre(), Vector3f(-10.27976f, 4.68450f, -0.29000f), 1e-4f);
  ExpectNear(flares[1].Centre(), Vector3f(-5.92860f, -7.47938f, 27.02000f), 1e-4f);
  // Seen along -z with the identity view: 5 wide and 5 high, corners
  // counter-clockwise from the lower left, texture corners to match.
  ExpectNear(flares[0].Across(), Vector3f(5, 0, 0), 1e-5f);
  ExpectNear(flares[0].Along(), Vector3f(0, 5, 0), 1e-5f);
  std::vector<std::vector<int64_t>> coords;
  for (const RecordingSeam::Call& call : seam.CallsNamed("TexCoord")) coords.push_back(call.arguments);
  ASSERT_GE(coords.size(), 4u);
  EXPECT_EQ(std::vector(coords.begin(), coords.begin() + 4),
            (std::vector<std::vector<int64_t>>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
  // Every flare lies on its thread: wrapped into [0, length] along z.
  for (const Flare& flare : flares) {
    EXPECT_GE(flare.Centre().z, -3.1f - 1e-3f);
    EXPECT_LE(flare.Centre().z, 100.0f + 3.4f + 1e-3f);
  }
  // The same time draws the same frame.
  const std::vector<RecordingSeam::Call> before = seam.calls;
  Draw(*stream);
  EXPECT_EQ(seam.calls, before);
}

TEST_F(EffectStreamTest, DrawsOneQuadListUnderItsOwnAttributes) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->flares = 2;
  stream->threads = 1;
  Draw(*stream);
  std::vector<std::string> framing;
  for (const std::string& name : seam.Names())
    if (name != "Vertex" && name != "TexCoord" && name != "Normal" && name != "Color") framing.push_back(name);
  EXPECT_EQ(framing,
            (std::vector<std::string>{"PushAttributes", "Enable", "ColorMaterial", "Begin", "End", "PopAttributes"}));
  using Call = RecordingSeam::Call;
  EXPECT_EQ(seam.CallsNamed("PushAttributes"), (std::vector<Call>{{"PushAttributes", {0x2045}}}));
  EXPECT_EQ(seam.CallsNamed("Enable"), (std::vector<Call>{{"Enable", {DrawingSeam::kColorMaterial}}}));
  EXPECT_EQ(seam.CallsNamed("ColorMaterial"),
            (std::vector<Call>{{"ColorMaterial", {DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse}}}));
  EXPECT_EQ(seam.CallsNamed("Begin"), (std::vector<Call>{{"Begin", {DrawingSeam::kQuads}}}));
  // Each flare: its normal, its colour, then four corners.
  const std::vector<std::string> names = seam.Names();
  EXPECT_EQ(std::vector(names.begin() + 4, names.begin() + 14),
            (std::vector<std::string>{"Normal", "Color", "TexCoord", "Vertex", "TexCoord", "Vertex", "TexCoord",
                                      "Vertex", "TexCoord", "Vertex"}));
  for (const Call& normal : seam.CallsNamed("Normal")) EXPECT_EQ(normal.arguments, (std::vector<int64_t>{0, 0, 1000}));
}

// The view's right and up vectors come from the model-view matrix's rows,
// so the flares face the camera whatever the view.
TEST_F(EffectStreamTest, FlaresFaceTheViewAndRollByTheAngle) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->flares = 3;
  stream->threads = 2;
  stream->sizeX = 4.0f;
  stream->sizeY = 2.0f;
  const std::vector<Flare> straight = Draw(*stream);
  struct Case {
    const char* what;
    std::array<float, 16> view;  // column order
    float angle;
    Vector3f across, along, normal;
  };
  // A view turned a quarter about z: the camera's right is model +y.
  const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::array<float, 16> turned{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  const Case cases[] = {
      {"identity", identity, 0.0f, {4, 0, 0}, {0, 2, 0}, {0, 0, 1}},
      {"quarter roll", identity, 90.0f, {0, 4, 0}, {-2, 0, 0}, {0, 0, 1}},
      {"half roll", identity, 180.0f, {-4, 0, 0}, {0, -2, 0}, {0, 0, 1}},
      {"turned view", turned, 0.0f, {0, 4, 0}, {-2, 0, 0}, {0, 0, 1}},
      {"turned view, quarter roll", turned, 90.0f, {-4, 0, 0}, {0, -2, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seam.MatrixMode(DrawingSeam::kModelview);
    seam.LoadMatrix(c.view.data());
    stream->angle = c.angle;
    const std::vector<Flare> flares = Draw(*stream);
    ASSERT_EQ(flares.size(), straight.size());
    for (size_t i = 0; i < flares.size(); ++i) {
      // Only the quad turns; the centres stay where the layout put them.
      ExpectNear(flares[i].Centre(), straight[i].Centre(), 1e-4f);
      ExpectNear(flares[i].Across(), c.across, 1e-5f);
      ExpectNear(flares[i].Along(), c.along, 1e-5f);
    }
    const std::vector<int64_t> normal = {std::llround(c.normal.x * 1000), std::llround(c.normal.y * 1000),
                                         std::llround(c.normal.z * 1000)};
    for (const RecordingSeam::Call& call : seam.CallsNamed("Normal")) EXPECT_EQ(call.arguments, normal);
  }
}

TEST_F(EffectStreamTest, TimeScaleAndShiftMakeTheTimeTheFlaresMoveBy) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->flares = 20;
  stream->threads = 3;
  // Compares the frame at one setting with the frame at plain time t.
  const auto frame = [&](float time, float scale, float shift) {
    stream->Update(time);
    stream->timeScale = scale;
    stream->timeShift = shift;
    Draw(*stream);
    return seam.calls;
  };
  const auto at_two = frame(2.0f, 1.0f, 0.0f);
  EXPECT_NE(frame(0.0f, 1.0f, 0.0f), at_two);
  EXPECT_EQ(frame(5.0f, 0.0f, 2.0f), at_two) << "time scale 0 freezes at the shift";
  EXPECT_EQ(frame(123.0f, 0.0f, 2.0f), at_two);
  EXPECT_EQ(frame(1.0f, 2.0f, 0.0f), at_two);
  EXPECT_EQ(frame(3.0f, 1.0f, -1.0f), at_two);
  // Moving on by 1 s moves every flare 20 units further along its thread
  // (modulo the length), up to the 0.01 steps of the wrap.
  const std::vector<Flare> now = Draw(*stream);
  stream->Update(4.0f);
  const std::vector<Flare> later = Draw(*stream);
  ASSERT_EQ(now.size(), later.size());
  for (size_t i = 0; i < now.size(); ++i) {
    const float moved = std::fmod(later[i].Centre().z - now[i].Centre().z + 100.0f, 100.0f);
    EXPECT_NEAR(moved, 20.0f, 0.011f) << i;
  }
}

TEST_F(EffectStreamTest, ThreadsStartAtTheirTableEntriesScaledByTheRadius) {
  // The start offsets in hundredths of the radius, thread by thread.
  const Vector3f table[16] = {
      {-4, 0, -3},  {18, 0, 0},    {-22, 0, -6}, {-2, 0, -18}, {1, 0, 8},      {-11, 0, 17}, {10, 0, 29},
      {24, 0, -18}, {-31, 0, 8},   {-15, 0, -23}, {-9, 0, 34}, {30, 0, -6},   {-29, 0, -21}, {27, 0, 20},
      {-24, 0, 18}, {2, 0, -31},
  };
  CountedRef<EffectStream> stream = FirstStream();
  // One flare per thread exactly on its start: no sideways spread, and a
  // length of 0.01 wraps every distance to 0.
  stream->flares = 1;
  stream->spreadScale = 0.0f;
  stream->length = 0.01f;
  struct Case {
    int32_t threads;
    float radius;
    size_t drawn;
  };
  const Case cases[] = {{1, 10, 1}, {8, 10, 8}, {16, 10, 16}, {40, 10, 16}, {16, 30, 16}, {0, 10, 0}, {-5, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, radius " << c.radius);
    stream->threads = c.threads;
    stream->radius = c.radius;
    const std::vector<Flare> flares = Draw(*stream);
    ASSERT_EQ(flares.size(), c.drawn);
    for (size_t i = 0; i < flares.size(); ++i) ExpectNear(flares[i].Centre(), table[i] * (c.radius * 0.01f), 1e-5f);
  }
  ExpectNear(table[0] * 0.1f, Vector3f(-0.4f, 0, -0.3f), 1e-6f);
}

TEST_F(EffectStreamTest, FlareCountsBeyondTheBoundDrawTheBound) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->threads = 1;
  struct Case {
    int32_t flares;
    size_t drawn;
  };
  const Case cases[] = {{0, 0}, {-7, 0}, {1, 1}, {1024, 1024}, {1025, 1024}, {2000000000, 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flares);
    stream->flares = c.flares;
    EXPECT_EQ(Draw(*stream).size(), c.drawn);
    // Even an empty list opens and closes.
    EXPECT_EQ(seam.CallsNamed("Begin").size(), 1u);
    EXPECT_EQ(seam.CallsNamed("End").size(), 1u);
  }
}

// Lengths that wrap at nothing draw nothing (no remainder by zero), and
// times far beyond the integer range still wrap onto the thread.
TEST_F(EffectStreamTest, LengthsAndTimesOutsideTheWrapAreSafe) {
  CountedRef<EffectStream> stream = FirstStream();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float length : {0.0f, 0.005f, -0.005f, 0.0099f, nan}) {
    SCOPED_TRACE(length);
    stream->length = length;
    seam.Clear();
    EXPECT_FALSE(stream->Draw());
    EXPECT_TRUE(seam.calls.empty());
  }
  stream->length = -0.01f;
  EXPECT_TRUE(stream->Draw());

  stream->length = 100.0f;
  stream->threads = 1;
  stream->flares = 50;
  struct Case {
    float time, speed;
  };
  // The last two travel an infinite distance: such flares sit at their
  // thread's start.
  const Case cases[] = {{1e5f, 1e6f}, {-1e5f, 1e6f}, {1e30f, -1.0f}, {3e38f, 3e38f}, {3e38f, -3e38f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << ", speed " << c.speed);
    stream->speed = c.speed;
    stream->Update(c.time);
    const std::vector<Flare> flares = Draw(*stream);
    ASSERT_EQ(flares.size(), 50u);
    for (const Flare& flare : flares) {
      // Thread 0 starts 0.3 back; the remainder keeps the distance's sign.
      const float along = flare.Centre().z + 0.3f;
      EXPECT_GT(along, -100.0f - 1e-3f);
      EXPECT_LT(along, 100.0f + 1e-3f);
    }
  }
  // A time that is not a number draws, with every track at its start.
  CountedRef<Ramp> fade(new Ramp(EffectStream::ALPHA_PARAMETER, 1.0f, 0.0f, 0.0f, 2.0f));
  ASSERT_TRUE(stream->AttachController(fade.Get()));
  stream->Update(nan);
  fade->times.clear();
  EXPECT_EQ(Draw(*stream).size(), 50u);
  ASSERT_EQ(fade->times.size(), 50u);
  for (float t : fade->times) EXPECT_EQ(t, 0.0f);
}

TEST_F(EffectStreamTest, NothingIsDrawnWithoutAnOwnerOrASeam) {
  platform::seed(1);
  CountedRef<EffectStream> alone(new EffectStream);
  EXPECT_FALSE(alone->Draw());
  CountedRef<EffectStream> stream = FirstStream();
  {
    DrawingSeamScope none(nullptr);
    EXPECT_FALSE(stream->Draw());
  }
  EXPECT_TRUE(seam.calls.empty());
}

TEST_F(EffectStreamTest, UpdateRunsTheControllersThenKeepsTheTime) {
  CountedRef<EffectStream> stream = FirstStream();
  CountedRef<RecordingController> recorder(new RecordingController(Controller::TRANSFORM));
  ASSERT_TRUE(stream->AttachController(recorder.Get()));
  recorder->on_update = [&](float) { EXPECT_EQ(stream->GetEffectTime(), 0.0f); };
  EXPECT_TRUE(stream->Update(2.5f));
  EXPECT_EQ(recorder->times, std::vector<float>{2.5f});
  EXPECT_EQ(stream->GetEffectTime(), 2.5f);
}

// A track on a scale, the colour or the alpha runs once per flare, at the
// flare's progress along its thread mapped onto the track's time range.
TEST_F(EffectStreamTest, TracksRunPerFlareAtItsProgressAlongTheThread) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->threads = 1;
  stream->flares = 40;
  stream->Update(0.7f);
  CountedRef<Ramp> fade(new Ramp(EffectStream::ALPHA_PARAMETER, 1.0f, 0.0f, 2.0f, 6.0f));
  CountedRef<Ramp> widen(new Ramp(EffectStream::WIDTH_SCALE_PARAMETER, 1.0f, 3.0f, 0.0f, 1.0f));
  CountedRef<Ramp> tint(new Ramp(EffectStream::COLOR_PARAMETER, 1.0f, 0.5f, 0.0f, 1.0f, 3));
  for (Ramp* ramp : {fade.Get(), widen.Get(), tint.Get()}) ASSERT_TRUE(stream->AttachController(ramp));
  // A track on another parameter is not run per flare.
  CountedRef<Ramp> other(new Ramp(EffectStream::FLARES_PARAMETER + 1, 0.0f, 1.0f, 0.0f, 1.0f));
  ASSERT_TRUE(stream->AttachController(other.Get()));
  const std::vector<Flare> flares = Draw(*stream);
  ASSERT_EQ(flares.size(), 40u);
  EXPECT_EQ(fade->times.size(), 40u);
  EXPECT_TRUE(other->times.empty());
  float lowest = 1.0f, highest = 0.0f;
  for (size_t i = 0; i < flares.size(); ++i) {
    SCOPED_TRACE(i);
    const float progress = (flares[i].Centre().z + 0.3f) / 100.0f;
    EXPECT_NEAR(fade->times[i], 2.0f + 4.0f * progress, 1e-4f);
    EXPECT_NEAR(flares[i].color[3], 1.0f - progress, 1e-4f);
    EXPECT_NEAR(flares[i].Across().x, 5.0f * (1.0f + 2.0f * progress), 1e-3f);
    const float tinted = 1.0f - 0.5f * progress;
    EXPECT_NEAR(flares[i].color[0], tinted, 1e-4f);
    EXPECT_NEAR(flares[i].color[2], tinted, 1e-4f);
    lowest = std::min(lowest, flares[i].color[3]);
    highest = std::max(highest, flares[i].color[3]);
  }
  // The flares spread along the whole thread: some near its start, some
  // near its end.
  EXPECT_LT(lowest, 0.2f);
  EXPECT_GT(highest, 0.8f);
  // After the draw the members hold the last flare's values.
  EXPECT_EQ(stream->alpha, flares.back().color[3]);
}

TEST_F(EffectStreamTest, FlaresTakeTheOwnersDiffuseColourTintedByTheirOwn) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->threads = 1;
  stream->flares = 3;
  stream->color = ColorRGB(0.5f, 0.25f, 1.0f);
  stream->alpha = 0.75f;
  for (const Flare& flare : Draw(*stream)) EXPECT_EQ(flare.color, (std::array<float, 4>{0.5f, 0.25f, 1.0f, 0.75f}));

  CountedRef<MaterialState> material(new MaterialState);
  material->diffuse = ColorRGB(0.5f, 0.5f, 0.25f);
  material->ambient = ColorRGB(1, 0, 0);
  mesh->AttachState(material.Get());
  const int32_t references = material->ReferenceCount();
  for (const Flare& flare : Draw(*stream))
    EXPECT_EQ(flare.color, (std::array<float, 4>{0.25f, 0.125f, 0.25f, 0.75f}));
  EXPECT_EQ(material->ReferenceCount(), references);

  // A material on a parent is not the owner's own.
  CountedRef<Node> parent(new Node);
  CountedRef<TriMesh> child = MeshWithCorners({{0, 0, 0}});
  parent->InsertChild(child.Get());
  parent->AttachState(material.Get());
  ASSERT_TRUE(mesh->DropEffect(stream.Get()));
  ASSERT_TRUE(child->AddEffect(stream.Get()));
  for (const Flare& flare : Draw(*stream)) EXPECT_EQ(flare.color, (std::array<float, 4>{0.5f, 0.25f, 1.0f, 0.75f}));
}

TEST_F(EffectStreamTest, StreamsItsFifteenFieldsAfterTheEffectPart) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->SetName("flow");
  EffectStream& s = *stream;
  s.flares = 7;
  s.speed = 2.5f;
  s.sizeX = 3.25f;
  s.sizeY = 4.5f;
  s.length = 60.0f;
  s.radius = 6.5f;
  s.threads = 5;
  s.angle = 33.0f;
  s.timeScale = 0.5f;
  s.timeShift = 1.75f;
  s.widthScale = 1.5f;
  s.heightScale = 2.25f;
  s.spreadScale = 0.125f;
  s.color = ColorRGB(0.1f, 0.2f, 0.3f);
  s.alpha = 0.625f;
  EXPECT_EQ(s.StreamBytes(), s.Object::StreamBytes() + 76);
  ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();

  // The part, field by field, after the two links.
  // The part, field by field, after the two links, in the owner's stream.
  const std::vector<uint32_t> expected = {
      Word(7),     Word(2.5f),  Word(3.25f), Word(4.5f),   Word(60.0f), Word(6.5f), Word(5),    Word(33.0f),
      Word(0.5f),  Word(1.75f), Word(1.5f),  Word(2.25f),  Word(0.125f), Word(0.1f), Word(0.2f), Word(0.3f),
      Word(0.625f),
  };
  EXPECT_EQ(StoredEffectWords(mesh.Get(), stream.Get(), 17), expected);

  // A load takes every field back and draws a seed of its own.
  const Bytes bytes = SaveBytes({mesh.Get()});
  platform::seed(1);
  ObjectStream in;
  ASSERT_TRUE(LoadExact(in, bytes, bytes.size()));
  auto* owner = ObjectCast<TriMesh>(in.TopLevelAt(0));
  ASSERT_NE(owner, nullptr);
  auto* loaded = ObjectCast<EffectStream>(owner->GetEffects());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSeed(), 41u);
  EXPECT_EQ(loaded->GetOwner(), owner);
  EXPECT_EQ(SaveBytes({owner}), bytes);
  ExpectDefaultCreator(EffectStream::TYPE);
}

TEST_F(EffectStreamTest, ACutPartFailsTheLoad) {
  CountedRef<EffectStream> stream = FirstStream();
  ExpectEveryCutFailsOrEndsAtARecord({mesh.Get()});
  ExpectEveryCutFailsOrEndsAtARecord({stream.Get()});
}

TEST_F(EffectStreamTest, DumpsItsTenPlainFields) {
  CountedRef<EffectStream> stream = FirstStream();
  stream->SetName("flow");
  stream->threads = 3;
  stream->timeShift = -1.5f;
  const auto [lines, child] = Dump(stream.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkEffectStream <flow>", "flares = 100", "speed = 20.000000",
                                             "size x = 5.000000", "size y = 5.000000", "length = 100.000000",
                                             "radius = 10.000000", "threads = 3", "angle = 0.000000",
                                             "time scale = 1.000000", "time shift = -1.500000"}));
  EXPECT_EQ(child, "OvkEffectState");
}

}  // namespace
