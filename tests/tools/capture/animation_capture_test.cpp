// The demo's animation act as a fresh player process draws it: at each of
// the act's capture times, in one run, the row on screen equals that row
// alone before its camera with every track's value set still (a static
// reference), shows the pixels its tracks give (the cube's colour or its
// absence, the bar's angle, the morph's extent, the arm's effector on its
// target, the point's corner, the billboards' size) and nothing of the first
// act; times where a track holds draw alike, times where it runs do not; a
// time captured alone draws what it drew after the others. Cut and damaged
// copies of the act's scene load cleanly or draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/render_state.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/capture/capture.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_animation.h"
#include "tools/make_scene/animation_scene.h"
#include "tools/make_scene/motion_scenes.h"
#include "tools/make_scene/moving_scene.h"
#include "tools/make_scene/point_effects_scene.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/turning_morph_scene.h"

namespace {

using namespace capture_support;
using namespace make_scene;

constexpr int kTimeline = 0, kDeformers = 1, kEffects = 2;

int RowAt(double seconds) { return std::min(int(seconds / demo_animation::kRowSeconds), demo_animation::kRows - 1); }

// Where a point of a row (its own frame, the camera kAnimationCameraZ in
// front of its origin) lands: the scene player's view mirrors x.
std::pair<int, int> Pixel(const Vector3f& p) {
  const float f = 400.0f / std::tan(30.0f * 3.14159265f / 180.0f), depth = kAnimationCameraZ - p.z;
  return {int(std::lround(400.0f - f * p.x / depth)), int(std::lround(300.0f - f * p.y / depth))};
}
// The colour there, or (-1, -1, -1) outside the picture.
Rgb Seen(const PictureS& picture, const Vector3f& p) {
  const auto [x, y] = Pixel(p);
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return Rgb{-1, -1, -1};
  return picture.at(x, y);
}

Rgb ToRgb(const ColorRGB& c) {
  return Rgb{int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

// Linear between two keys, held outside them.
template <class K, class V>
V Between(const K (&keys)[2], double seconds, V (*value)(const K&)) {
  const double f = std::clamp((seconds - keys[0].seconds) / (keys[1].seconds - keys[0].seconds), 0.0, 1.0);
  return value(keys[0]) + (value(keys[1]) - value(keys[0])) * float(f);
}
ColorRGB CubeColourAt(double seconds) {
  return Between<demo_animation::ColourKeyS, ColorRGB>(demo_animation::kCubeColours, seconds, [](const auto& k) {
    return ColorRGB(k.color.r, k.color.g, k.color.b);
  });
}
float BillboardSizeAt(double seconds) {
  return Between<demo_animation::FloatKeyS, float>(demo_animation::kBillboardSizes, seconds,
                                                  [](const auto& k) { return k.value; });
}
float SpikeAngleAt(double seconds) {
  return Between<ScalarKeyS, float>(kEffectsSpikeAngles, seconds, [](const auto& k) { return k.value; });
}
Vector3f TargetAt(double seconds) {
  return kDeformArmAt + Between<TargetKeyS, Vector3f>(kDeformTargetKeys, seconds, [](const auto& k) { return k.at; });
}
bool CubeShownAt(double seconds) { return seconds < kTimelineHiddenFrom || seconds >= kTimelineHiddenTo; }

// The front face's fixed-function colour under the cube's lamp (N.L = 1).
Rgb CubeFace(const ColorRGB& diffuse) {
  const LitLookS& look = kLitCubeLook;
  auto lit = [&](float ColorRGB::*c) {
    const float v = look.emissive.*c + look.ambient.*c * look.light_ambient.*c +
                    diffuse.*c * look.light_diffuse.*c * look.intensity;
    return int(std::lround(std::min(v, 1.0f) * 255.0f));
  };
  return Rgb{lit(&ColorRGB::r), lit(&ColorRGB::g), lit(&ColorRGB::b)};
}

void DropControllers(Object* object) {
  while (object && object->FirstController()) object->DetachController(object->FirstController());
}
template <class T>
T* EffectOf(Spatial* on) {
  for (EffectState* e = on ? on->GetEffects() : nullptr; e; e = e->GetNext())
    if (auto* found = ObjectCast<T>(e)) return found;
  return nullptr;
}

// The row at the act's time with its tracks' values set still: the
// composition's colour and billboard keys, the scene's own visibility,
// rotation, morph and angle keys. The deformers keep their controllers,
// which the time alone drives.
CountedRef<Spatial> StillRow(int row, double seconds) {
  CountedRef<Spatial> content = kAnimationRows[row].build();
  if (row == kTimeline) {
    auto* cube = ObjectCast<Spatial>(content->FindByName(kTimelineCubeName));
    EXPECT_NE(cube, nullptr);
    if (!cube) return content;
    CountedRef<RenderState> state = cube->StateOfKind(RenderState::MATERIAL);
    auto* material = ObjectCast<MaterialState>(state.Get());
    EXPECT_NE(material, nullptr);
    if (material) {
      DropControllers(material);
      material->diffuse = CubeColourAt(seconds);
    }
    DropControllers(cube);
    cube->visible = CubeShownAt(seconds);
    for (const char* name : {kBarName, kSquareName})
      EXPECT_TRUE(StandAt(ObjectCast<Spatial>(content->FindByName(name)), float(seconds))) << name;
    auto* timeline = ObjectCast<Node>(content.Get());
    for (int32_t slot = 0; timeline && slot < timeline->GetQuantity(); ++slot) {
      CountedRef<Spatial> child = timeline->ChildAt(slot);
      if (child && child->GetName() && std::strcmp(child->GetName(), kTimelineMovingName) == 0)
        timeline->PutChild(slot, PosedQuad(kTimelineMovingName, MovingPoseAt(kTimelineMovingPoses, float(seconds)),
                                           kTimelineMovingColor).Get());
    }
  } else if (row == kDeformers) {
    auto* target = ObjectCast<Spatial>(content->FindByName("Target"));
    EXPECT_NE(target, nullptr);
    if (target) {
      DropControllers(target);
      target->localTranslate = TargetAt(seconds) - kDeformArmAt;
    }
  } else if (row == kEffects) {
    auto* billboards = EffectOf<EffectBillboard>(ObjectCast<Spatial>(content->FindByName("Billboard cube")));
    auto* spikes = EffectOf<EffectSpikes>(ObjectCast<Spatial>(content->FindByName("Spikes cube")));
    EXPECT_NE(billboards, nullptr);
    EXPECT_NE(spikes, nullptr);
    if (billboards) {
      DropControllers(billboards);
      billboards->sizeX = billboards->sizeY = BillboardSizeAt(seconds);
    }
    if (spikes) {
      DropControllers(spikes);
      spikes->angle = SpikeAngleAt(seconds);
    }
  }
  return content;
}

// The still row before a camera of its own, as the act's scene frames it,
// captured at the act's time.
PictureS CaptureStill(int row, double seconds, module_fixture::TempFolder& folder) {
  CountedRef<Spatial> content = StillRow(row, seconds);
  CountedRef<Node> root = Group("Still row", {CameraRig("Camera", Vector3f(0, 0, kAnimationCameraZ), 60).Get(),
                                              content.Get()});
  auto* cull = new CullState;
  cull->enabled = false;
  root->AttachState(cull);
  root->AttachState(DepthTest());
  const std::string scene = folder.file("still.kvo"), composition = folder.file("still.dmo");
  EXPECT_TRUE(WriteSceneFile(scene.c_str(), {root.Get()}));
  EXPECT_EQ(WriteSceneComposition(composition.c_str(), scene.c_str(), 800, 600, nullptr, 12), 0);
  return capture_at(composition, {float(seconds)}, folder).front();
}

// The joint chain solves from the pose it reached last frame, so its end
// marker, though on the target, may stand turned by either of the chain's
// two ways to reach it; its square is left out where frames are compared
// whole (TheArmsEffectorSitsOnItsMovingTarget checks where it sits).
PictureS WithoutTheMarker(PictureS picture, double seconds) {
  if (RowAt(seconds) != kDeformers) return picture;
  const auto [cx, cy] = Pixel(TargetAt(seconds));
  const int reach = Pixel(Vector3f(-kArmMarkerSize, 0, 0)).first - 400 + 2;
  for (int y = std::max(0, cy - reach); y <= std::min(picture.height - 1, cy + reach); ++y)
    for (int x = std::max(0, cx - reach); x <= std::min(picture.width - 1, cx + reach); ++x) {
      const size_t i = (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
      for (int c = 0; c < 3; ++c) picture.rgb[i + size_t(c)] = uint8_t(kLayoutRgb[size_t(c)]);
    }
  return picture;
}

int Differing(const PictureS& a, const PictureS& b, int x0, int x1) {
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = x0; x < x1; ++x) differing += near(a.at(x, y), b.at(x, y)) ? 0 : 1;
  return differing;
}

class AnimationAct : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new module_fixture::TempFolder;
    std::vector<float> times;
    for (double t : demo_animation::kCaptureTimes) times.push_back(float(demo::act(demo::ActE::animation).start + t));
    frames_ = new std::vector<PictureS>(capture_at(QB_DEMO, times, *folder_));
  }
  static void TearDownTestSuite() {
    delete frames_;
    delete folder_;
  }
  static const PictureS& At(double act_seconds) {
    const auto* at = std::find(std::begin(demo_animation::kCaptureTimes), std::end(demo_animation::kCaptureTimes),
                               act_seconds);
    return (*frames_)[size_t(at - std::begin(demo_animation::kCaptureTimes))];
  }
  static module_fixture::TempFolder* folder_;
  static std::vector<PictureS>* frames_;
};
module_fixture::TempFolder* AnimationAct::folder_ = nullptr;
std::vector<PictureS>* AnimationAct::frames_ = nullptr;

TEST_F(AnimationAct, EveryRowHasCaptureTimesAndEveryFrameIsWhole) {
  int per_row[demo_animation::kRows] = {};
  for (double t : demo_animation::kCaptureTimes) ++per_row[RowAt(t)];
  for (int row = 0; row < demo_animation::kRows; ++row) EXPECT_GE(per_row[row], 2) << row;
  ASSERT_EQ(frames_->size(), std::size(demo_animation::kCaptureTimes));
  for (const PictureS& frame : *frames_) {
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    // The free corner, and where the first act's plasma, picture, echo and
    // nested view drew.
    for (auto [x, y] : {std::pair{4, 4}, {255, 150}, {620, 110}, {150, 470}, {680, 520}})
      EXPECT_TRUE(near(frame.at(x, y), kLayoutRgb)) << x << "," << y;
  }
}

TEST_F(AnimationAct, EachFrameEqualsItsRowStandingStill) {
  module_fixture::TempFolder folder;
  for (double t : demo_animation::kCaptureTimes) {
    SCOPED_TRACE(t);
    const PictureS still = CaptureStill(RowAt(t), t, folder);
    ASSERT_EQ(still.width, 800);
    EXPECT_GT(expect_matches_away_from_the_silhouette(WithoutTheMarker(At(t), t), WithoutTheMarker(still, t)), 5000);
  }
}

TEST_F(AnimationAct, TheTimelineCubeTakesTheCompositionsColourAndHides) {
  const Vector3f face = kTimelineCubeAt + Vector3f(0, 0, kTimelineCubeSize * 0.5f);
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kTimeline) continue;
    SCOPED_TRACE(t);
    for (const Vector3f& offset : {Vector3f(0, 0, 0), Vector3f(0.3f, 0.3f, 0), Vector3f(-0.3f, -0.3f, 0)})
      EXPECT_TRUE(near(Seen(At(t), face + offset), CubeShownAt(t) ? CubeFace(CubeColourAt(t)) : kLayoutRgb));
  }
  // The composition's keys, not the scene's, drive it.
  EXPECT_FALSE(near(Seen(At(0.5), face), CubeFace(kTimelineColours[0].color)));
}

TEST_F(AnimationAct, TheBarStandsUpAndTheSquareIsADiamondOnTheSecondKey) {
  const PictureS& frame = At(kTurningKeyTimes[1]);
  const Rgb bar = ToRgb(kBarColor), square = ToRgb(kSquareColor);
  const float along = kBarScale.x * 0.4f, across = kBarScale.y;
  EXPECT_TRUE(near(Seen(frame, kBarAt + Vector3f(0, along, 0)), bar));
  EXPECT_TRUE(near(Seen(frame, kBarAt - Vector3f(0, along, 0)), bar));
  EXPECT_TRUE(near(Seen(frame, kBarAt + Vector3f(along, 0, 0)), kLayoutRgb));
  EXPECT_TRUE(near(Seen(frame, kBarAt - Vector3f(across, 0, 0)), kLayoutRgb));
  const float r = kDiamondReach;
  EXPECT_TRUE(near(Seen(frame, kSquareAt + Vector3f(r * 0.9f, 0, 0)), square));
  EXPECT_TRUE(near(Seen(frame, kSquareAt + Vector3f(0, -r * 0.9f, 0)), square));
  // The square's corner lies outside the diamond.
  EXPECT_TRUE(near(Seen(frame, kSquareAt + Vector3f(0.45f, 0.45f, 0) * kSquareSize), kLayoutRgb));
}

TEST_F(AnimationAct, TheMovingQuadFollowsItsPositionAndEulerTracks) {
  const Rgb colour = ToRgb(kTimelineMovingColor);
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kTimeline) continue;
    SCOPED_TRACE(t);
    const MovingPoseS pose = MovingPoseAt(kTimelineMovingPoses, float(t));
    const float h = kMovingQuadSize * 0.5f;
    // Points along the quad's own axes, inside and outside its edges.
    const Vector3f along(std::cos(pose.angle), std::sin(pose.angle), 0), across(-along.y, along.x, 0);
    EXPECT_TRUE(near(Seen(At(t), pose.translate), colour));
    for (const Vector3f& axis : {along, across}) {
      EXPECT_TRUE(near(Seen(At(t), pose.translate + axis * (h * 0.8f)), colour));
      EXPECT_TRUE(near(Seen(At(t), pose.translate - axis * (h * 0.8f)), colour));
      EXPECT_TRUE(near(Seen(At(t), pose.translate + axis * (h * 1.2f)), kLayoutRgb));
    }
  }
  // Half way between the keys it has moved and turned half way.
  EXPECT_FALSE(near(Seen(At(0.5), kTimelineMovingPoses[1].translate), colour));
  EXPECT_TRUE(near(Seen(At(2.5), kTimelineMovingPoses[1].translate), colour));
}

TEST_F(AnimationAct, TheArmsEffectorSitsOnItsMovingTarget) {
  const Rgb marker = ToRgb(kArmMarkerColor);
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kDeformers) continue;
    SCOPED_TRACE(t);
    const Vector3f target = TargetAt(t);
    EXPECT_TRUE(near(Seen(At(t), target), marker));
    for (const Vector3f& side : {Vector3f(1, 0, 0), Vector3f(0, 1, 0)}) {
      EXPECT_TRUE(near(Seen(At(t), target + side * (kArmMarkerSize * 0.3f)), marker));
      EXPECT_FALSE(near(Seen(At(t), target + side * kArmMarkerSize), marker));
      EXPECT_FALSE(near(Seen(At(t), target - side * kArmMarkerSize), marker));
    }
  }
  EXPECT_FALSE(near(Seen(At(4.5), TargetAt(7.5)), marker));
}

TEST_F(AnimationAct, ThePointSetPullsTheSquaresCornerOutwards) {
  const Rgb green = ToRgb(kPointQuadColor);
  // Just beyond the square's right edge near its top: reached once the
  // corner has moved far enough.
  const Vector3f probe = kDeformPointAt + Vector3f(kPointQuadSize * 0.5f + 0.2f, kPointQuadSize * 0.45f, 0);
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kDeformers) continue;
    SCOPED_TRACE(t);
    const float moved = kDeformPointSpeed * float(t - kDeformStart);
    // The edge from the lower right corner to the moved one crosses the
    // probe's height at this x.
    const float edge = kPointQuadSize * 0.5f + moved * 0.95f;
    if (std::abs(edge - (kPointQuadSize * 0.5f + 0.2f)) < 0.03f) continue;
    EXPECT_EQ(near(Seen(At(t), probe), green), edge > kPointQuadSize * 0.5f + 0.2f) << edge;
  }
  EXPECT_TRUE(near(Seen(At(7.5), probe), green));
  EXPECT_FALSE(near(Seen(At(4.5), probe), green));
}

TEST_F(AnimationAct, TheBillboardsGrowOnTheCompositionsKeys) {
  // The front upper corner of the billboard cube, nearest the camera; its
  // square stands turned 45 degrees, so its tips lie size/sqrt(2) above and
  // below it.
  const Vector3f corner(-kPointEffectsSpacing + 0.5f, 0.5f, 0.5f);
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kEffects) continue;
    SCOPED_TRACE(t);
    const float tip = BillboardSizeAt(t) / std::sqrt(2.0f);
    EXPECT_TRUE(near(Seen(At(t), corner + Vector3f(0, tip * 0.8f, 0)), Rgb{255, 255, 255}));
    EXPECT_TRUE(near(Seen(At(t), corner + Vector3f(0, tip * 1.2f + 0.05f, 0)), kLayoutRgb));
  }
}

TEST_F(AnimationAct, HeldTracksDrawAlikeAndRunningOnesDoNot) {
  // The timeline cube's colour holds after its last key (the bar and square
  // move on); its region alone is compared.
  const auto [cube_x, cube_y] = Pixel(kTimelineCubeAt);
  EXPECT_EQ(Differing(At(2.5), At(3.75), cube_x - 40, cube_x + 40), 0);
  EXPECT_GT(Differing(At(0.5), At(2.0), cube_x - 40, cube_x + 40), 1000);
  // The skin has turned all the way by 6 s; the columns right of the arm
  // show only it.
  const int skin_from = Pixel(kDeformSkinAt + Vector3f(kSkinGridSize * 0.5f + 0.2f, 0, 0)).first;
  EXPECT_EQ(Differing(At(6.0), At(7.5), skin_from, 800), 0);
  EXPECT_GT(Differing(At(4.5), At(6.0), skin_from, 800), 1000);
  // The trail's billboard circles on.
  EXPECT_GT(Differing(At(9.0), At(11.0), 60, 280), 100);
}

TEST_F(AnimationAct, ATimeCapturedAloneDrawsWhatItDrewAfterTheOthers) {
  module_fixture::TempFolder folder;
  for (double t : {7.5, 11.0}) {
    SCOPED_TRACE(t);
    const PictureS alone =
        capture_at(QB_DEMO, {float(demo::act(demo::ActE::animation).start + t)}, folder).front();
    EXPECT_EQ(Differing(WithoutTheMarker(alone, t), WithoutTheMarker(At(t), t), 0, 800), 0);
  }
}

// Copies of the demo cut at every 64th byte through the animation scene, or
// with a byte there set to 0x00 or 0xFF, end in a "Load Error" or load and
// draw a frame of the act; none crashes. One case per kind of damage, so the
// sanitizer build's shards share them out.
enum class DamageE { cut, zero, ones };

class AnimationActCopies : public ::testing::TestWithParam<DamageE> {};

TEST_P(AnimationActCopies, FailCleanlyOrDraw) {
  std::ifstream in(QB_DEMO, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = bytes.find("animation.kvo");
  ASSERT_NE(first, std::string::npos);
  // The file list ends where the composition's own chunk, named so, begins
  // (its header a few bytes before the name).
  size_t last = bytes.find("Quenbrath demo", first);
  ASSERT_NE(last, std::string::npos);
  last -= 32;
  module_fixture::TempFolder folder;
  const DamageE damage = GetParam();
  int loaded = 0, refused = 0;
  for (size_t at = first; at < last; at += 64) {
    SCOPED_TRACE(at);
    std::string damaged = damage == DamageE::cut ? bytes.substr(0, at) : bytes;
    if (damage != DamageE::cut) damaged[at] = damage == DamageE::zero ? '\0' : '\xff';
    ExpectLoadErrorOrFrame(damaged, folder.file("hostile.dmo"), demo::act(demo::ActE::animation).start + 1, loaded,
                           refused);
  }
  // A cut file never holds a whole scene; a changed byte mostly lands in
  // values that still load.
  if (damage == DamageE::cut) {
    EXPECT_GT(refused, 0) << loaded;
  } else {
    EXPECT_GT(loaded, 0) << refused;
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, AnimationActCopies, ::testing::Values(DamageE::cut, DamageE::zero, DamageE::ones));

}  // namespace
