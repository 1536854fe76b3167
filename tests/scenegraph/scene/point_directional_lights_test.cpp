// Point and directional lights: the directional light's defaults, stream
// part and dump, placement and aiming by node matrices, target distances and
// the two software-lighting operations of both kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/point_light.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/scenegraph/scene/world_frames.h"

namespace {

using PointDirectionalLightsTest = LiveObjectTest;

// The tolerance absorbs the rounding of rotations and normalising. A NaN component fails as well,
// since no comparison with it holds.
void ExpectNear(const ColorRGB& actual, const ColorRGB& expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-5f);
  EXPECT_NEAR(actual.g, expected.g, 1e-5f);
  EXPECT_NEAR(actual.b, expected.b, 1e-5f);
}

// A directional light whose stored fields all differ from their defaults.
CountedRef<DirectionalLight> FullDirectional() {
  CountedRef<DirectionalLight> light(new DirectionalLight);
  light->SetName("sun");
  light->diffuse = ColorRGB(0.4f, 0.5f, 0.6f);
  light->intensity = 2;
  // Assigning the fields does not aim the light, so the direction set below stays as given even
  // though the type is TARGET.
  light->type = Light::TARGET;
  light->direction = Vector3f(1, -2, 3);
  light->viewAxis = 1;
  light->viewFlip = true;
  light->inheritTargetUp = true;
  return light;
}

TEST_F(PointDirectionalLightsTest, DirectionalDefaultsKindAndParameters) {
  auto light = Make<DirectionalLight>();
  EXPECT_EQ(light->GetLightKind(), 1);
  EXPECT_EQ(Make<PointLight>()->GetLightKind(), 2);
  EXPECT_EQ(DirectionalLight::TYPE->base, Light::TYPE);
  EXPECT_EQ(light->location, Vector3f(0, 0, 0));
  EXPECT_EQ(light->direction, Vector3f(0, 0, 1));
  EXPECT_EQ(light->viewAxis, 2);
  EXPECT_FALSE(light->viewFlip);
  EXPECT_FALSE(light->inheritTargetUp);
  EXPECT_EQ(light->roll, 0.0f);
  EXPECT_EQ(light->type, Light::FREE);
  // The base's ten and the roll.
  EXPECT_EQ(light->Parameters().size(), 11u);
  // Comparing addresses shows that the parameter refers to the light's own field and not to a
  // copy, so a change made through it reaches the light. The next line checks the same for a field
  // of the base class.
  EXPECT_EQ(light->FindParameter(1724, ParamKind::Float), &light->roll);
  EXPECT_EQ(light->FindParameter(1130, ParamKind::Float), &light->intensity);
}

TEST_F(PointDirectionalLightsTest, StreamPartsAndTheFieldsLeftOut) {
  auto point = Make<PointLight>();
  point->location = Vector3f(-1, 0.5f, 8);
  auto directional = FullDirectional();
  // Location and roll get values other than their defaults, so finding the defaults after loading
  // proves that they were not stored.
  directional->location = Vector3f(5, 6, 7);
  directional->roll = 30;
  EXPECT_EQ(point->StreamBytes(), point->Light::StreamBytes() + 12);
  // The 15 bytes are three floats of direction and one byte each for the view axis, the flip and
  // the inherited up.
  EXPECT_EQ(directional->StreamBytes(), directional->Light::StreamBytes() + 15);
  ExpectStreamRoundTrip({point.Get()});
  const Bytes bytes = ExpectStreamRoundTrip({point.Get(), directional.Get()});

  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  EXPECT_EQ(ObjectCast<PointLight>(stream.TopLevelAt(0))->location, Vector3f(-1, 0.5f, 8));
  auto* loaded = ObjectCast<DirectionalLight>(stream.TopLevelAt(1));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetName(), "sun");
  EXPECT_EQ(loaded->diffuse, ColorRGB(0.4f, 0.5f, 0.6f));
  EXPECT_EQ(loaded->type, Light::TARGET);
  EXPECT_EQ(loaded->direction, Vector3f(1, -2, 3));
  EXPECT_EQ(loaded->viewAxis, 1);
  EXPECT_TRUE(loaded->viewFlip);
  EXPECT_TRUE(loaded->inheritTargetUp);
  // Neither the location nor the roll is stored.
  EXPECT_EQ(loaded->location, Vector3f(0, 0, 0));
  EXPECT_EQ(loaded->roll, 0.0f);
}

TEST_F(PointDirectionalLightsTest, DirectionalRecordLayoutAndOddStoredBytes) {
  auto light = FullDirectional();
  // Without a name the record has a fixed length, which the offset below depends on.
  light->SetName(nullptr);
  Bytes bytes = SaveBytes({light.Get()});
  const size_t part = 13 + 21 + std::strlen("OvkDirectionalLight") + 63;
  // The directional part must be the last 15 bytes of the record. If the layout changes, the test
  // stops here before it reads or patches a wrong offset.
  ASSERT_EQ(bytes.size(), part + 15);
  float y = 0;
  // The y component is the second float, 4 bytes into the part. It is copied out because the
  // offset need not be aligned for a float.
  std::memcpy(&y, bytes.data() + part + 4, 4);
  EXPECT_EQ(y, -2.0f);
  EXPECT_EQ(bytes[part + 12], 1);  // view axis
  EXPECT_EQ(bytes[part + 13], 1);  // view flip
  EXPECT_EQ(bytes[part + 14], 1);  // inherit target's up

  // A flag byte of 2 reads as true and writes back as 1; a view axis
  // outside 0 to 2 is kept as stored.
  bytes[part + 12] = 7;
  bytes[part + 13] = 2;
  bytes[part + 14] = 2;
  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded = ObjectCast<DirectionalLight>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  // The axis is a plain byte with no range check on loading, so code that uses it may meet values
  // above 2.
  EXPECT_EQ(loaded->viewAxis, 7);
  EXPECT_TRUE(loaded->viewFlip);
  EXPECT_TRUE(loaded->inheritTargetUp);
  const Bytes again = SaveBytes({loaded});
  EXPECT_EQ(again[part + 12], 7);
  EXPECT_EQ(again[part + 13], 1);
  EXPECT_EQ(again[part + 14], 1);
}

TEST_F(PointDirectionalLightsTest, TruncationAtAnyByteFailsWithNothingLeft) {
  auto point = Make<PointLight>();
  // Two records are saved so that the cuts also include the one exactly between them.
  auto directional = FullDirectional();
  ExpectEveryCutFailsOrEndsAtARecord({point.Get(), directional.Get()});
}

TEST_F(PointDirectionalLightsTest, DumpTable) {
  auto free_light = Make<DirectionalLight>();
  auto target_light = FullDirectional();
  auto odd = Make<DirectionalLight>();
  // A type that is neither FREE nor TARGET, to show that the dump asks for TARGET and does not
  // merely exclude FREE.
  odd->type = 5;
  const std::string direction_line = "direction = (x: 1.000000, y: -2.000000, z: 3.000000)";
  const struct {
    Object* object;
    std::vector<std::string> lines;
  } cases[] = {
      {free_light.Get(), {"OvkDirectionalLight", "direction = (x: 0.000000, y: 0.000000, z: 1.000000)"}},
      {target_light.Get(),
       {"OvkDirectionalLight <sun>", direction_line, "view axis = 1", "view flip = true",
        "inherit target's up vector= true"}},
      // Only a TARGET light shows its view values.
      {odd.Get(), {"OvkDirectionalLight", "direction = (x: 0.000000, y: 0.000000, z: 1.000000)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    const auto [lines, child] = Dump(c.object);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(child, "OvkLight");
  }
  // The second pass shows that false flags and the default axis 2 are still printed: the type
  // alone decides whether these lines appear.
  target_light->viewFlip = false;
  target_light->inheritTargetUp = false;
  target_light->viewAxis = 2;
  EXPECT_EQ(Dump(target_light.Get()).first,
            (std::vector<std::string>{"OvkDirectionalLight <sun>", direction_line, "view axis = 2",
                                      "view flip = false", "inherit target's up vector= false"}));
}

TEST_F(PointDirectionalLightsTest, PlacementByTheLightNodesMatrix) {
  // A quarter turn about x takes z to -y, so the third column is (0, -1, 0). A FREE light shines
  // along its negation, (0, 1, 0).
  const Matrix3f about_x = Matrix3f::FromAxisAngle(Vector3f::UNIT_X, HALF_PI);
  const struct {
    const char* what;
    int32_t type;
    Matrix4f world;
    Vector3f direction;
  } cases[] = {
      {"FREE under the identity", Light::FREE, Matrix4f::IDENTITY, {0, 0, -1}},
      {"FREE along the negated third column", Light::FREE, World(about_x, {1, 2, 3}), {0, 1, 0}},
      {"TARGET looks at its target", Light::TARGET, World(about_x, {1, 2, 3}), {3, 2, 1}},
      {"any type but FREE looks at its target", 7, At({4, 4, 4}), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto light = Make<DirectionalLight>();
    light->type = c.type;
    // The target must be set before the frame, since SetFrameFromNode already aims the light: from
    // (1, 2, 3) to (4, 4, 4) the direction is (3, 2, 1), not made unit. In the last row both
    // places coincide and it is zero.
    light->target = Vector3f(4, 4, 4);
    light->SetFrameFromNode(c.world);
    EXPECT_EQ(light->location, c.world.Translation());
    ExpectNear(light->direction, c.direction);
  }
  auto point = Make<PointLight>();
  point->SetFrameFromNode(World(about_x, {1, 2, 3}));
  EXPECT_EQ(point->location, Vector3f(1, 2, 3));
  // A point light is never aimed.
  point->type = Light::TARGET;
  // A TARGET type makes no difference to a point light: both calls must leave its location as the
  // node's matrix set it.
  point->SetTargetFromNode(At({9, 9, 9}));
  point->PointAtTarget();
  EXPECT_EQ(point->location, Vector3f(1, 2, 3));
}

TEST_F(PointDirectionalLightsTest, TargetDistance) {
  auto point = Make<PointLight>();
  point->location = Vector3f(1, 1, 1);
  point->target = Vector3f(4, 5, 1);
  point->targetDistance = 9;
  point->UpdateTargetDistance();
  // The points are 5 apart and the field held 9, yet a point light resets its distance to 0 and
  // does not measure it.
  EXPECT_EQ(point->targetDistance, 0.0f);
  auto directional = Make<DirectionalLight>();
  directional->SetFrameFromNode(At({1, 1, 1}));
  directional->SetTargetFromNode(At({4, 5, 1}));
  directional->UpdateTargetDistance();
  // The difference is (3, 4, 0), so the distance is 5. The light is still FREE here, so the
  // distance does not depend on the type.
  EXPECT_EQ(directional->targetDistance, 5.0f);
}

// v turned by the unit quaternion q: q · (0, v) · conjugate(q).
Vector3f Rotated(const Quaternion& q, const Vector3f& v) {
  // The conjugate equals the inverse only for a unit quaternion. With any other q the result would
  // also be scaled by its squared length.
  const Quaternion p = q * Quaternion(0.0f, v) * Quaternion(q.w, -q.x, -q.y, -q.z);
  return {p.x, p.y, p.z};
}
Quaternion About(float degrees, const Vector3f& axis) {
  return Quaternion::FromAxisAngle(degrees * DEG_TO_RAD, axis);
}

// Every view axis, flip, roll and up choice at a slanted target, against the
// turn built from quaternions: B by the table of the axis and flip, then the
// roll Q about d, each applied as q · v · q*.
TEST_F(PointDirectionalLightsTest, AimingAgainstHandBuiltQuaternions) {
  // The aim is (3, 4, 2.5), parallel to neither up vector used below. Otherwise the cross product
  // that gives r would vanish and the expected frame would be undefined.
  const Vector3f location(1, -2, 0.5f), target(4, 2, 3);
  // A target frame turned 40 degrees about (1, 1, 0): its third column is up.
  const Matrix3f tilted = Matrix3f::FromAxisAngle(Vector3f(1, 1, 0) * (1.0f / std::sqrt(2.0f)), 40 * DEG_TO_RAD);
  for (uint8_t axis : {0, 1, 2}) {
    for (bool flip : {false, true}) {
      for (float roll : {0.0f, 30.0f}) {
        for (bool inherit : {false, true}) {
          SCOPED_TRACE(testing::Message() << "axis " << int{axis} << " flip " << flip << " roll " << roll
                                          << " inherit " << inherit);
          const Vector3f aim = target - location;
          // The frame's axis d points back from the target to the light, so the aim lies along -d.
          Vector3f d = -aim;
          Vector3f up = inherit ? tilted * Vector3f::UNIT_Z : Vector3f::UNIT_Z;
          d.Normalize();
          up.Normalize();
          // Together r, u2 and d form three unit vectors at right angles, with u2 the part of up
          // that is square to d. The order of each cross product fixes the sign of the turns
          // below.
          Vector3f r = up.Cross(d);
          r.Normalize();
          Vector3f u2 = d.Cross(r);
          u2.Normalize();
          Quaternion b = Quaternion::IDENTITY;
          if (axis == 0) b = About(flip ? 90 : -90, u2);
          // In a product the right factor acts first: a quarter turn about r, then for the flip a
          // half turn about u2.
          if (axis == 1) b = flip ? About(180, u2) * About(90, r) : About(90, r);
          if (axis == 2 && flip) b = About(180, u2);
          // The flip also reverses the sense of the roll, so 30 degrees becomes -30.
          const Quaternion q = About(flip ? -roll : roll, d);
          // The axis turn comes first and the roll second. Swapped, the roll would do nothing,
          // since the aim still lies along d at that point.
          const Vector3f expected = Rotated(q, Rotated(b, aim));

          const Vector3f direction =
              AimedDirection<DirectionalLight>(axis, flip, roll, inherit, location, World(tilted, target));
          ExpectNear(direction, expected);
          // Only rotations are applied, so the length stays that of the aim, the square root of
          // 31.25 or about 5.59, and is not made 1.
          EXPECT_NEAR(direction.Length(), aim.Length(), 1e-4f);
          // Axis 2 without flip looks at the target whatever the roll.
          if (axis == 2 && !flip) ExpectNear(direction, aim);
        }
      }
    }
  }
}

TEST_F(PointDirectionalLightsTest, OnlyATargetLightIsTurnedByItsTarget) {
  for (int32_t type : {Light::FREE, 5}) {
    SCOPED_TRACE(type);
    auto light = Make<DirectionalLight>();
    light->type = type;
    light->direction = Vector3f(0, 0, 1);
    // The target is stored for these types too, but the direction stays put.
    light->SetTargetFromNode(At({3, 0, 0}));
    EXPECT_EQ(light->target, Vector3f(3, 0, 0));
    EXPECT_EQ(light->direction, Vector3f(0, 0, 1));
  }
  // A target on the light gives a zero direction and nothing worse.
  auto light = Make<DirectionalLight>();
  light->type = Light::TARGET;
  // Axis 0 and a roll make the aiming go through both turns with an aim of zero length. Exact
  // equality with zero below also rules out NaN from normalising it.
  light->viewAxis = 0;
  light->roll = 30;
  light->SetFrameFromNode(At({1, 1, 1}));
  light->SetTargetFromNode(At({1, 1, 1}));
  EXPECT_EQ(light->direction, Vector3f(0, 0, 0));
}

// The model-to-world transform of the lighting cases: 90 degrees about z,
// then (10, 0, 0), scale 2. A point light at (10, 4, 0) stands at (2, 0, 0)
// in the model; a directional light along (0, -2, 0) shines along (-2, 0, 0)
// there.
const Matrix3f kQuarterAboutZ{0, -1, 0, 1, 0, 0, 0, 0, 1};
// Worked back for the light at (10, 4, 0): less the translation it is (0, 4, 0), turned back by 90
// degrees (4, 0, 0), and divided by the scale (2, 0, 0).
const Vector3f kTranslation(10, 0, 0);
// The scale applies to positions only. A direction is just turned back, so the directional light
// keeps its length of 2 in the model.
constexpr float kScale = 2.0f;
// A start other than black shows that light is added to the colour and does not replace it. An
// unlit vertex must keep exactly this value.
const ColorRGB kStart(0.1f, 0.1f, 0.1f);

struct LitVertex {
  const char* what;
  Vector3f vertex;
  Vector3f normal;
  uint8_t flag;
  float times;  // of the light colour added to kStart
};

// Runs one of the two operations over the rows and checks each colour.
template <class Run>
void ExpectLighting(const std::vector<LitVertex>& rows, const ColorRGB& light_color, Run&& run) {
  std::vector<Vector3f> vertices, normals;
  std::vector<uint8_t> flags;
  std::vector<ColorRGB> colors(rows.size(), kStart);
  for (const LitVertex& row : rows) {
    vertices.push_back(row.vertex);
    normals.push_back(row.normal);
    flags.push_back(row.flag);
  }
  // The callback gets parallel arrays, one entry per row, and must add into the colours in place.
  // The pointers are valid only during the call.
  run(vertices.data(), normals.data(), static_cast<int32_t>(rows.size()), flags.data(), colors.data());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].what);
    ExpectNear(colors[i], kStart + rows[i].times * light_color);
  }
}

TEST_F(PointDirectionalLightsTest, SoftwareLightingOfAPointLight) {
  auto light = Make<PointLight>();
  light->location = Vector3f(10, 4, 0);
  light->intensity = 0.5f;
  light->diffuse = ColorRGB(1, 0.5f, 0.25f);
  light->specular = ColorRGB(0.2f, 0.4f, 0.8f);
  // From (0, 2, 0) the way to the light is (2, -2, 0), whose cosine with the x axis is 0.7071.
  // Vertices at different distances get the bare cosine, so there is no falloff.
  const float diagonal = 1.0f / std::sqrt(2.0f);
  ExpectLighting(
      {
          {"facing the light", {0, 0, 0}, {1, 0, 0}, 1, 1},
          {"at 45 degrees", {0, 2, 0}, {1, 0, 0}, 1, diagonal},
          {"from beside", {2, 2, 0}, {0, -1, 0}, 1, 1},
          {"edge-on", {0, 0, 0}, {0, 1, 0}, 1, 0},
          {"facing away", {0, 0, 0}, {-1, 0, 0}, 1, 0},
          {"unflagged", {0, 0, 0}, {1, 0, 0}, 0, 0},
          {"flag byte 2 is lit", {0, 0, 0}, {1, 0, 0}, 2, 1},
          {"on the light", {2, 0, 0}, {1, 0, 0}, 1, 0},
          {"a rounding error off the light", {2, -1e-8f, 0}, {0, 1, 0}, 1, 0},
      },
      0.5f * light->diffuse, [&](const Vector3f* v, const Vector3f* n, int32_t count, const uint8_t* f, ColorRGB* c) {
        // In the last row the way to the light is only 1e-8 long but along the normal. Normalised
        // it would give full light, so such a tiny length must count as standing on the light.
        light->ComputeVertexLightVectors(kQuarterAboutZ, kTranslation, kScale, v, n, count, f, c);
      });
  // Seen from (0, 3, 0): the cosine between the way to the eye and the
  // reflection of the way to the light, without an exponent.
  ExpectLighting(
      {
          {"reflection at the eye", {0, 0, 0}, {diagonal, diagonal, 0}, 1, 1},
          {"tilted normal", {0, 0, 0}, {0.6f, 0.8f, 0}, 1, 0.96f},
          {"reflection across the eye", {0, 0, 0}, {1, 0, 0}, 1, 0},
          {"reflection away", {0, 0, 0}, {0, 1, 0}, 1, 0},
          {"unflagged", {0, 0, 0}, {diagonal, diagonal, 0}, 0, 0},
          {"on the light", {2, 0, 0}, {1, 0, 0}, 1, 0},
          {"a rounding error off the light", {2, -1e-8f, 0}, {0, 1, 0}, 1, 0},
          {"on the eye", {0, 3, 0}, {0, 1, 0}, 1, 0},
      },
      0.5f * light->specular, [&](const Vector3f* v, const Vector3f* n, int32_t count, const uint8_t* f, ColorRGB* c) {
        // The eye is given in model space, as the row at (0, 3, 0) shows. For the tilted normal
        // the way to the light (1, 0, 0) reflects to (-0.28, 0.96, 0), whose cosine with the way
        // to the eye is 0.96.
        light->ComputeVertexLighting(kQuarterAboutZ, kTranslation, kScale, v, n, count, f, Vector3f(0, 3, 0), c);
      });
}

TEST_F(PointDirectionalLightsTest, SoftwareLightingOfADirectionalLight) {
  auto light = Make<DirectionalLight>();
  light->direction = Vector3f(0, -2, 0);
  light->intensity = 0.5f;
  light->diffuse = ColorRGB(1, 0.5f, 0.25f);
  light->specular = ColorRGB(0.2f, 0.4f, 0.8f);
  // The direction is not made unit: a length of 2 doubles the term.
  ExpectLighting(
      {
          {"facing the light", {7, -3, 2}, {1, 0, 0}, 1, 2},
          {"anywhere, facing the light", {-50, 0, 9}, {1, 0, 0}, 1, 2},
          {"at 60 degrees", {0, 0, 0}, {0.5f, std::sqrt(0.75f), 0}, 1, 1},
          {"edge-on", {0, 0, 0}, {0, 1, 0}, 1, 0},
          {"facing away", {0, 0, 0}, {-1, 0, 0}, 1, 0},
          {"unflagged", {0, 0, 0}, {1, 0, 0}, 0, 0},
      },
      0.5f * light->diffuse, [&](const Vector3f* v, const Vector3f* n, int32_t count, const uint8_t* f, ColorRGB* c) {
        // The way to the light is the reversed model direction, (2, 0, 0). At 60 degrees that
        // gives 2 times 0.5, which is 1. The vertex position plays no part.
        light->ComputeVertexLightVectors(kQuarterAboutZ, kTranslation, kScale, v, n, count, f, c);
      });
  // Seen from (3, 0, 0): (E · W)² / |E|², W the reflection of the direction.
  ExpectLighting(
      {
          {"reflection at the eye", {0, 0, 0}, {1, 0, 0}, 1, 4},
          {"reflection away", {0, 0, 0}, {0, 1, 0}, 1, 0},
          {"on the eye", {3, 0, 0}, {1, 0, 0}, 1, 0},
          {"unflagged", {0, 0, 0}, {1, 0, 0}, 0, 0},
      },
      0.5f * light->specular, [&](const Vector3f* v, const Vector3f* n, int32_t count, const uint8_t* f, ColorRGB* c) {
        // In the first row E is (3, 0, 0) and W is (2, 0, 0), so 6² / 9 = 4. In the second E · W
        // is -6: it must be cut to zero before squaring, or it would also give 4. On the eye |E|
        // is zero and the division must be avoided.
        light->ComputeVertexLighting(kQuarterAboutZ, kTranslation, kScale, v, n, count, f, Vector3f(3, 0, 0), c);
      });
}

}  // namespace
