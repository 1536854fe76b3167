// The lights: defaults and parameter IDs, stream parts and their bytes,
// dumps, placement by a light node's matrix and the aiming of TARGET spot and
// directional lights by their target node's matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/math/constants.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/light.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/spot_light.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/scenegraph/scene/world_frames.h"

namespace {

using LightsTest = LiveObjectTest;

bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(LightsTest, DefaultsKindsAndParameterIds) {
  auto ambient = Make<AmbientLight>();
  auto point = Make<PointLight>();
  auto spot = Make<SpotLight>();
  EXPECT_EQ(ambient->GetLightKind(), 0);
  EXPECT_EQ(point->GetLightKind(), 2);
  EXPECT_EQ(spot->GetLightKind(), 3);
  EXPECT_TRUE(spot->HasBaseType(PointLight::TYPE));
  EXPECT_EQ(SpotLight::TYPE->base, PointLight::TYPE);
  EXPECT_EQ(PointLight::TYPE->base, Light::TYPE);
  EXPECT_EQ(AmbientLight::TYPE->base, Light::TYPE);

  const Light& light = *spot;
  EXPECT_EQ(light.type, Light::FREE);
  EXPECT_EQ(light.target, Vector3f(0, 0, 0));
  EXPECT_EQ(light.targetDistance, 0.0f);
  EXPECT_EQ(light.ambient, ColorRGB(0, 0, 0));
  EXPECT_EQ(light.diffuse, ColorRGB(0, 0, 0));
  EXPECT_EQ(light.specular, ColorRGB(0, 0, 0));
  EXPECT_EQ(light.constant, 1.0f);
  EXPECT_EQ(light.linear, 0.0f);
  EXPECT_EQ(light.quadratic, 0.0f);
  EXPECT_EQ(light.intensity, 1.0f);
  EXPECT_FALSE(light.attenuate);
  EXPECT_TRUE(light.on);
  EXPECT_TRUE(light.specularAfterTexture);
  EXPECT_EQ(spot->location, Vector3f(0, 0, 0));
  EXPECT_EQ(spot->direction, Vector3f(0, 0, -1));
  EXPECT_EQ(spot->angle, 90.0f);
  EXPECT_EQ(spot->exponent, 0.0f);
  EXPECT_EQ(spot->viewAxis, 2);
  EXPECT_FALSE(spot->viewFlip);
  EXPECT_FALSE(spot->inheritTargetUp);
  EXPECT_EQ(spot->roll, 0.0f);

  const struct {
    int32_t id;
    const void* field;
    ParamKind kind;
  } base[] = {
      {1124, &spot->ambient, ParamKind::Float3},   {1125, &spot->diffuse, ParamKind::Float3},   {1126, &spot->specular, ParamKind::Float3},  {1127, &spot->constant, ParamKind::Float},
      {1128, &spot->linear, ParamKind::Float},    {1129, &spot->quadratic, ParamKind::Float}, {1130, &spot->intensity, ParamKind::Float}, {1131, &spot->attenuate, ParamKind::Byte},
      {1132, &spot->on, ParamKind::Byte},        {1133, &spot->specularAfterTexture, ParamKind::Byte},
      {1774, &spot->roll, ParamKind::Float},      {1775, &spot->angle, ParamKind::Float},     {1776, &spot->exponent, ParamKind::Float},
  };
  for (const auto& c : base) EXPECT_EQ(spot->FindParameter(c.id, c.kind), c.field) << c.id;
  EXPECT_EQ(spot->Parameters().size(), std::size(base));
  // The base's ten and nothing more for the kinds that add no parameter.
  EXPECT_EQ(ambient->Parameters().size(), 10u);
  EXPECT_EQ(point->Parameters().size(), 10u);
  EXPECT_EQ(point->FindParameter(1130, ParamKind::Float), &point->intensity);
  *static_cast<float*>(spot->FindParameter(1775, ParamKind::Float)) = 45.0f;
  EXPECT_EQ(spot->angle, 45.0f);
}

// A spot light whose every field differs from its default.
CountedRef<SpotLight> FullSpot() {
  auto spot = Make<SpotLight>();
  spot->SetName("key");
  spot->ambient = ColorRGB(0.1f, 0.2f, 0.3f);
  spot->diffuse = ColorRGB(0.4f, 0.5f, 0.6f);
  spot->specular = ColorRGB(0.7f, 0.8f, 0.9f);
  spot->constant = 2;
  spot->linear = 0.5f;
  spot->quadratic = 0.25f;
  spot->intensity = 3;
  spot->attenuate = true;
  spot->on = false;
  spot->specularAfterTexture = false;
  spot->type = Light::TARGET;
  spot->targetDistance = 12;
  spot->location = Vector3f(1, 2, 3);
  spot->direction = Vector3f(0, 4, 0);
  spot->angle = 30;
  spot->exponent = 0.5f;
  spot->viewAxis = 1;
  spot->viewFlip = true;
  spot->inheritTargetUp = true;
  return spot;
}

TEST_F(LightsTest, StreamPartsRoundTripWithTheirSizes) {
  ExpectRegistryRoundTrips();
  auto ambient = Make<AmbientLight>();
  ambient->intensity = 0.5f;
  auto point = Make<PointLight>();
  point->location = Vector3f(-1, 0.5f, 8);
  point->AttachController(new RecordingController(Controller::PREPROCESS));
  auto spot = FullSpot();
  const struct {
    Light* light;
    int32_t part;
  } cases[] = {{ambient.Get(), 63}, {point.Get(), 75}, {spot.Get(), 98}};
  std::vector<Object*> top;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.light->TypeRecordOf()->name);
    const int32_t object_part = c.light->Object::StreamBytes();
    EXPECT_EQ(c.light->StreamBytes() - object_part, c.part);
    ExpectStreamRoundTrip({c.light});
    top.push_back(c.light);
  }

  const Bytes bytes = ExpectStreamRoundTrip(top);
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  ASSERT_EQ(stream.TopLevelCount(), 3);
  EXPECT_EQ(ObjectCast<AmbientLight>(stream.TopLevelAt(0))->intensity, 0.5f);
  auto* loaded_point = ObjectCast<PointLight>(stream.TopLevelAt(1));
  ASSERT_NE(loaded_point, nullptr);
  EXPECT_EQ(loaded_point->location, Vector3f(-1, 0.5f, 8));
  ASSERT_NE(loaded_point->FirstController(), nullptr);
  EXPECT_EQ(loaded_point->FirstController()->GetObject(), loaded_point);
  auto* s = ObjectCast<SpotLight>(stream.TopLevelAt(2));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetName(), "key");
  EXPECT_EQ(s->specular, ColorRGB(0.7f, 0.8f, 0.9f));
  EXPECT_EQ(s->quadratic, 0.25f);
  EXPECT_EQ(s->intensity, 3.0f);
  EXPECT_TRUE(s->attenuate);
  EXPECT_FALSE(s->on);
  EXPECT_FALSE(s->specularAfterTexture);
  EXPECT_EQ(s->type, Light::TARGET);
  EXPECT_EQ(s->targetDistance, 12.0f);
  EXPECT_EQ(s->location, Vector3f(1, 2, 3));
  EXPECT_EQ(s->direction, Vector3f(0, 4, 0));
  EXPECT_EQ(s->angle, 30.0f);
  EXPECT_EQ(s->exponent, 0.5f);
  EXPECT_EQ(s->viewAxis, 1);
  EXPECT_TRUE(s->viewFlip);
  EXPECT_TRUE(s->inheritTargetUp);
}

// The spot light saved alone and loaded into the stream; null on failure.
SpotLight* Reload(SpotLight& spot, ObjectStream& stream) {
  const Bytes bytes = SaveBytes({&spot});
  EXPECT_TRUE(LoadExact(stream, bytes, bytes.size()));
  return stream.TopLevelCount() == 1 ? ObjectCast<SpotLight>(stream.TopLevelAt(0)) : nullptr;
}

TEST_F(LightsTest, NewSpotReadsBackWithItsDefaultsAndWithoutTargetOrRoll) {
  auto spot = Make<SpotLight>();
  spot->roll = 30;
  spot->target = Vector3f(5, 5, 5);
  ObjectStream stream;
  SpotLight* loaded = Reload(*spot, stream);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->angle, 90.0f);
  EXPECT_EQ(loaded->exponent, 0.0f);
  EXPECT_EQ(loaded->direction, Vector3f(0, 0, -1));
  EXPECT_EQ(loaded->roll, 0.0f);
  EXPECT_EQ(loaded->target, Vector3f(0, 0, 0));
}

template <class T>
T ValueAt(const Bytes& bytes, size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}
float FloatAt(const Bytes& bytes, size_t at) { return ValueAt<float>(bytes, at); }

TEST_F(LightsTest, SpotRecordLayout) {
  auto spot = FullSpot();
  spot->SetName(nullptr);
  const Bytes bytes = SaveBytes({spot.Get()});
  // After the marker and the unnamed Object part.
  const size_t at = 13 + 21 + std::strlen("OvkSpotLight");
  ASSERT_EQ(bytes.size(), at + 98);
  EXPECT_EQ(FloatAt(bytes, at + 0), 0.1f);    // ambient
  EXPECT_EQ(FloatAt(bytes, at + 12), 0.4f);   // diffuse
  EXPECT_EQ(FloatAt(bytes, at + 32), 0.9f);   // specular blue
  EXPECT_EQ(FloatAt(bytes, at + 36), 2.0f);   // constant
  EXPECT_EQ(FloatAt(bytes, at + 48), 3.0f);   // intensity
  EXPECT_EQ(bytes[at + 52], 1);               // attenuate
  EXPECT_EQ(bytes[at + 53], 0);               // on
  EXPECT_EQ(bytes[at + 54], 0);               // specular after texture
  EXPECT_EQ(ValueAt<int32_t>(bytes, at + 55), 1);        // type
  EXPECT_EQ(FloatAt(bytes, at + 59), 12.0f);  // target distance
  EXPECT_EQ(FloatAt(bytes, at + 63), 1.0f);   // location
  EXPECT_EQ(FloatAt(bytes, at + 79), 4.0f);   // direction y
  EXPECT_EQ(FloatAt(bytes, at + 87), 30.0f);  // angle
  EXPECT_EQ(FloatAt(bytes, at + 91), 0.5f);   // exponent
  EXPECT_EQ(bytes[at + 95], 1);               // view axis
  EXPECT_EQ(bytes[at + 96], 1);               // view flip
  EXPECT_EQ(bytes[at + 97], 1);               // inherit target's up
}

TEST_F(LightsTest, StoredValuesOutsideTheirListsLoadAndSaveBackUnchanged) {
  auto spot = Make<SpotLight>();
  spot->type = 7;
  spot->viewAxis = 200;
  ObjectStream stream;
  SpotLight* loaded = Reload(*spot, stream);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->type, 7);
  EXPECT_EQ(loaded->viewAxis, 200);
  EXPECT_EQ(SaveBytes({loaded}), SaveBytes({spot.Get()}));
}

TEST_F(LightsTest, TruncationAtAnyByteFailsWithNothingLeft) {
  auto ambient = Make<AmbientLight>();
  auto point = Make<PointLight>();
  auto spot = FullSpot();
  spot->AttachController(new RecordingController);
  ExpectEveryCutFailsOrEndsAtARecord({ambient.Get(), point.Get(), spot.Get()});
}

TEST_F(LightsTest, DumpTable) {
  auto ambient = Make<AmbientLight>();
  ambient->SetName("fill");
  auto point = Make<PointLight>();
  point->location = Vector3f(1, 2, 3);
  auto free_spot = Make<SpotLight>();
  auto target_spot = FullSpot();
  auto odd = Make<SpotLight>();
  odd->type = 7;
  const struct {
    Object* object;
    std::vector<std::string> lines;
    const char* child;
  } cases[] = {
      {ambient.Get(), {"OvkAmbientLight <fill>"}, "OvkLight"},
      {point.Get(), {"OvkPointLight", "location = (x: 1.000000, y: 2.000000, z: 3.000000)"}, "OvkLight"},
      {free_spot.Get(),
       {"OvkSpotLight", "direction = (x: 0.000000, y: 0.000000, z: -1.000000)", "angle = 90.000000",
        "exponent = 0.000000"},
       "OvkPointLight"},
      {target_spot.Get(),
       {"OvkSpotLight <key>", "direction = (x: 0.000000, y: 4.000000, z: 0.000000)", "angle = 30.000000",
        "exponent = 0.500000", "view axis = 1", "view flip = true", "inherit target's up vector= true"},
       "OvkPointLight"},
      // A type outside FREE and TARGET adds no target lines.
      {odd.Get(),
       {"OvkSpotLight", "direction = (x: 0.000000, y: 0.000000, z: -1.000000)", "angle = 90.000000",
        "exponent = 0.000000"},
       "OvkPointLight"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    const auto [lines, child] = Dump(c.object);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(child, c.child);
  }

  // The Light part of each kind, reached through its lazy node.
  const struct {
    Light* light;
    std::vector<std::string> lines;
  } parts[] = {
      {ambient.Get(),
       {"OvkLight <fill>", "type = FREE", "light on = true", "intensity = 1.000000",
        "ambient = (r: 0.000000, g: 0.000000, b: 0.000000)", "diffuse = (r: 0.000000, g: 0.000000, b: 0.000000)",
        "specular = (r: 0.000000, g: 0.000000, b: 0.000000)",
        "attenuation = constant: 1.000000, linear: 0.000000, quadratic: 0.000000", "attenuate enabled = false",
        "specular after texture = true"}},
      {target_spot.Get(),
       {"OvkLight <key>", "type = TARGET", "light on = false", "intensity = 3.000000",
        "ambient = (r: 0.100000, g: 0.200000, b: 0.300000)", "diffuse = (r: 0.400000, g: 0.500000, b: 0.600000)",
        "specular = (r: 0.700000, g: 0.800000, b: 0.900000)",
        "attenuation = constant: 2.000000, linear: 0.500000, quadratic: 0.250000", "attenuate enabled = true",
        "specular after texture = false"}},
      {odd.Get(),
       {"OvkLight", "", "light on = true", "intensity = 1.000000",
        "ambient = (r: 0.000000, g: 0.000000, b: 0.000000)", "diffuse = (r: 0.000000, g: 0.000000, b: 0.000000)",
        "specular = (r: 0.000000, g: 0.000000, b: 0.000000)",
        "attenuation = constant: 1.000000, linear: 0.000000, quadratic: 0.000000", "attenuate enabled = false",
        "specular after texture = true"}},
  };
  for (const auto& p : parts) {
    SCOPED_TRACE(p.lines[0]);
    std::unique_ptr<DumpTree> node(p.light->Light::BuildDumpTree(true));
    EXPECT_EQ(Lines(node.get()), p.lines);
    EXPECT_EQ(ChildTypes(node.get()), std::vector<std::string>{"OvkObject"});
  }

  // Unexpanded: one lazy line, whose expansion is the whole kind.
  std::unique_ptr<DumpTree> lazy(target_spot->BuildDumpTree(false));
  EXPECT_TRUE(lazy->IsLazy());
  EXPECT_EQ(std::string(lazy->GetLine(0)).rfind("OvkSpotLight <key> [", 0), 0u);
  std::unique_ptr<DumpTree> expanded(lazy.release()->Expand());
  EXPECT_EQ(expanded->LineCount(), 7);
}

TEST_F(LightsTest, PlacementByTheLightNodesMatrix) {
  // A rotation whose third column is not the z axis: 90 degrees about x.
  const Matrix3f about_x = Matrix3f::FromAxisAngle(Vector3f::UNIT_X, HALF_PI);
  const Matrix4f world = World(about_x, Vector3f(1, 2, 3));

  auto point = Make<PointLight>();
  point->SetFrameFromNode(world);
  EXPECT_EQ(point->location, Vector3f(1, 2, 3));

  auto spot = Make<SpotLight>();
  spot->SetFrameFromNode(At(Vector3f(4, 5, 6)));
  EXPECT_EQ(spot->location, Vector3f(4, 5, 6));
  EXPECT_EQ(spot->direction, Vector3f(0, 0, -1));
  spot->SetFrameFromNode(world);
  ExpectNear(spot->direction, -world.Column(2));
  ExpectNear(spot->direction, Vector3f(0, 1, 0));

  // A FREE light takes the target but keeps its direction.
  spot->SetTargetFromNode(At(Vector3f(9, 9, 9)));
  EXPECT_EQ(spot->target, Vector3f(9, 9, 9));
  ExpectNear(spot->direction, Vector3f(0, 1, 0));

  // Any type but TARGET acts as FREE.
  spot->type = 7;
  spot->SetFrameFromNode(At(Vector3f(0, 0, 0)));
  EXPECT_EQ(spot->direction, Vector3f(0, 0, -1));
  spot->SetTargetFromNode(At(Vector3f(3, 0, 0)));
  EXPECT_EQ(spot->direction, Vector3f(0, 0, -1));

  // A TARGET light looks at its target from wherever the node puts it.
  spot->type = Light::TARGET;
  spot->SetFrameFromNode(world);
  EXPECT_EQ(spot->direction, Vector3f(2, -2, -3));
}

TEST_F(LightsTest, TargetDistance) {
  auto ambient = Make<AmbientLight>();
  ambient->targetDistance = 5;
  ambient->target = Vector3f(3, 4, 0);
  ambient->UpdateTargetDistance();
  EXPECT_EQ(ambient->targetDistance, 0.0f);
  auto point = Make<PointLight>();
  point->targetDistance = 5;
  point->target = Vector3f(3, 4, 0);
  point->UpdateTargetDistance();
  EXPECT_EQ(point->targetDistance, 0.0f);
  auto spot = Make<SpotLight>();
  spot->location = Vector3f(1, 1, 1);
  spot->target = Vector3f(4, 5, 1);
  spot->UpdateTargetDistance();
  EXPECT_EQ(spot->targetDistance, 5.0f);
}

// The aiming of a TARGET spot and directional light at (1, 2, 3) whose target
// node stands at (1, 7, 3): direction (0, 5, 0) before the turn; d = (0, -1,
// 0). With the z axis as up, the spot light's r = d x up = (-1, 0, 0), the
// directional light's r = up x d = (1, 0, 0), and u = (0, 0, 1) for both; with
// a target frame whose third column is the x axis, the spot light's r =
// (0, 0, 1), the directional one's (0, 0, -1), and u = (1, 0, 0).
TEST_F(LightsTest, AimingTable) {
  const float c = 5.0f * std::cos(30.0f * DEG_TO_RAD), s = 2.5f;
  // 90 degrees about y: the third column is (1, 0, 0).
  const Matrix3f x_up = Matrix3f::FromAxisAngle(Vector3f::UNIT_Y, HALF_PI);
  const struct {
    uint8_t axis;
    bool flip;
    float roll;
    bool inherit;
    Vector3f spot;
    Vector3f directional;
  } cases[] = {
      // Axis 0: a quarter turn about u; the roll then turns about d.
      {0, false, 0, false, {5, 0, 0}, {5, 0, 0}},
      {0, false, 30, false, {c, 0, s}, {c, 0, s}},
      {0, true, 0, false, {-5, 0, 0}, {-5, 0, 0}},
      {0, true, 30, false, {-c, 0, s}, {-c, 0, s}},
      // Axis 1: a quarter turn about r, flipped by a half turn about u.
      {1, false, 0, false, {0, 0, -5}, {0, 0, 5}},
      {1, false, 30, false, {s, 0, -c}, {-s, 0, c}},
      {1, true, 0, false, {0, 0, -5}, {0, 0, 5}},
      {1, true, 30, false, {-s, 0, -c}, {s, 0, c}},
      // Axis 2 looks at the target (or away from it); the roll turns the
      // direction about itself.
      {2, false, 0, false, {0, 5, 0}, {0, 5, 0}},
      {2, false, 30, false, {0, 5, 0}, {0, 5, 0}},
      {2, true, 0, false, {0, -5, 0}, {0, -5, 0}},
      {2, true, 30, false, {0, -5, 0}, {0, -5, 0}},
      // The target's third column as up.
      {0, false, 0, true, {0, 0, -5}, {0, 0, -5}},
      {1, false, 0, true, {-5, 0, 0}, {5, 0, 0}},
      // Any other axis: the spot light is not turned, the directional light
      // acts as for axis 2.
      {3, true, 30, false, {0, 5, 0}, {0, -5, 0}},
      {255, false, 30, true, {0, 5, 0}, {0, 5, 0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << int{row.axis} << " flip " << row.flip << " roll " << row.roll
                                    << " inherit " << row.inherit);
    const Matrix4f target_world = World(row.inherit ? x_up : Matrix3f::IDENTITY, Vector3f(1, 7, 3));
    const Vector3f location(1, 2, 3);
    ExpectNear(AimedDirection<SpotLight>(row.axis, row.flip, row.roll, row.inherit, location, target_world),
               row.spot);
    ExpectNear(AimedDirection<DirectionalLight>(row.axis, row.flip, row.roll, row.inherit, location, target_world),
               row.directional);
  }
}

TEST_F(LightsTest, TargetOnTheLightGivesZeroDirectionAndFiniteValuesAfter) {
  auto spot = Make<SpotLight>();
  spot->type = Light::TARGET;
  spot->viewAxis = 0;
  spot->roll = 30;
  spot->SetFrameFromNode(At(Vector3f(1, 2, 3)));
  spot->SetTargetFromNode(At(Vector3f(1, 2, 3)));
  EXPECT_EQ(spot->direction, Vector3f(0, 0, 0));
  spot->UpdateTargetDistance();
  EXPECT_EQ(spot->targetDistance, 0.0f);
  // The light moves off its target: every later step is finite again.
  spot->SetFrameFromNode(At(Vector3f(1, 2, 4)));
  EXPECT_EQ(spot->direction, Vector3f(0, 0, -1));
  for (uint8_t axis : {0, 1, 2}) {
    spot->viewAxis = axis;
    spot->SetTargetFromNode(At(Vector3f(1, 2, 3)));
    EXPECT_TRUE(Finite(spot->direction)) << int{axis};
    EXPECT_NEAR(spot->direction.Length(), 1.0f, 1e-5f) << int{axis};
    spot->UpdateTargetDistance();
    EXPECT_EQ(spot->targetDistance, 1.0f);
  }
}

// A target light placed before any target node ran aims at the origin, not
// at an unset point.
TEST_F(LightsTest, TargetLightBeforeItsTargetAimsAtTheOrigin) {
  auto spot = Make<SpotLight>();
  spot->type = Light::TARGET;
  spot->SetFrameFromNode(At(Vector3f(2, 0, 0)));
  EXPECT_EQ(spot->direction, Vector3f(-2, 0, 0));
  spot->UpdateTargetDistance();
  EXPECT_EQ(spot->targetDistance, 2.0f);
}

TEST_F(LightsTest, RunControllersRunsTheWholeChainWhateverItsModes) {
  std::vector<std::string> log;
  auto spot = Make<SpotLight>();
  auto* post = new RecordingController(Controller::POSTPROCESS, &log, "post");
  auto* pre = new RecordingController(Controller::PREPROCESS, &log, "pre");
  post->active = false;
  spot->AttachController(post);
  spot->AttachController(pre);
  spot->RunControllers(1.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"post", "pre"}));
  EXPECT_EQ(pre->times, std::vector<float>{1.5f});
}

}  // namespace
