// The demo's animation act as a fresh player process draws it: at each of
// the act's capture times, in one run, the row on screen equals that row
// alone before its camera with every track's value set still (a static
// reference), shows the pixels its tracks give (the cube's colour or its
// absence, the bar's angle, the morph's extent, the arm's effector on its
// target, the point's corner, the billboards' size, the metaballs' colour
// where their centres are, the flares present at their thread's start and
// faded at its end, the curve morph's strip, the relief's colours at its
// height, the scrolled picture's columns) and nothing of the first act; times where a track holds draw alike, times where it runs do not; a
// time captured alone draws what it drew after the others. Cut and damaged
// copies of the act's scene load cleanly or draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/effects/effect_tcb_curves.h"
#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/effects/effect_tex_transformer.h"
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

// How much of the colour a pixel shows blended over the background (0 to
// 1), or -1 when it is no such blend (within 3/255 on every channel) or
// the background itself.
float MixOf(const Rgb& seen, const Rgb& colour, const Rgb& background) {
  size_t widest = 0;
  for (size_t c = 1; c < 3; ++c)
    if (std::abs(colour[c] - background[c]) > std::abs(colour[widest] - background[widest])) widest = c;
  const float share = float(seen[widest] - background[widest]) / float(colour[widest] - background[widest]);
  if (share < 0.02f || share > 1.02f) return -1;
  for (size_t c = 0; c < 3; ++c)
    if (std::abs(float(seen[c]) - (float(background[c]) + share * float(colour[c] - background[c]))) > 3.0f) return -1;
  return share;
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
// A float track's value: the scene's keys or the composition's.
template <class K>
float ValueAt(const K (&keys)[2], double seconds) {
  return Between<K, float>(keys, seconds, [](const K& k) { return float(k.value); });
}
float BillboardSizeAt(double seconds) { return ValueAt(demo_animation::kBillboardSizes, seconds); }
float SpikeAngleAt(double seconds) { return ValueAt(kEffectsSpikeAngles, seconds); }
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

Spatial* HolderIn(Spatial* row, const char* effect) {
  return ObjectCast<Spatial>(row ? row->FindByName(EffectsHolderName(effect).c_str()) : nullptr);
}

// The row at the act's time with its tracks' values set still: the
// composition's colour, billboard, relief and scroll keys, the scene's own
// visibility, rotation, morph, angle and ball keys. The deformers keep
// their controllers, which the time alone drives, and so do the flares,
// whose alpha track is read along their thread.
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
    auto* blobs = EffectOf<EffectMetaballs>(HolderIn(content.Get(), kEffectsBlobsName));
    auto* morph = EffectOf<EffectTCBCurveMorph>(HolderIn(content.Get(), kEffectsMorphName));
    auto* relief = EffectOf<EffectTexDisplacement>(HolderIn(content.Get(), kEffectsReliefName));
    auto* scroll = EffectOf<EffectTexTransformer>(ObjectCast<Spatial>(content->FindByName(kEffectsScrollQuadName)));
    EXPECT_TRUE(blobs && morph && relief && scroll);
    if (!blobs || !morph || !relief || !scroll) return content;
    DropControllers(blobs);
    for (int b = 0; b < 2; ++b) blobs->balls[b].center[0] = ValueAt(kEffectsBlobCentres[b], seconds);
    DropControllers(morph);
    morph->morph = ValueAt(kEffectsMorphKeys, seconds);
    DropControllers(relief);
    relief->heightScale = ValueAt(demo_animation::kReliefHeights, seconds);
    // The transformer stores none of its values: a track holding the
    // evaluated one sets it.
    DropControllers(scroll);
    const float shift = ValueAt(demo_animation::kScrollKeys, seconds);
    scroll->AttachController(FloatTrack("Held scroll", EffectState::kFirstParameterId + 3, {{0.0f, shift}, {12.0f, shift}}));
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
  // The effects row's relief and scrolled quad show its picture.
  std::string picture;
  if (row == kEffects) {
    picture = folder.file(kEffectsPictureFile);
    EXPECT_TRUE(WriteTexelsPicture(picture.c_str(), kEffectsPictureTexels));
  }
  EXPECT_EQ(WriteSceneComposition(composition.c_str(), scene.c_str(), 800, 600,
                                  picture.empty() ? nullptr : picture.c_str(), 12),
            0);
  return capture_at(composition, {float(seconds)}, folder).front();
}

// The joint chain solves from the pose it reached last frame, so its end
// marker, though on the target, may stand turned by either of the chain's
// two ways to reach it, and its links with it; the arm's whole reach is left
// out where frames are compared whole (TheArmsEffectorSitsOnItsMovingTarget
// checks where the marker sits, TheArmsLinksJoinItsRootToTheMarker the links).
PictureS WithoutTheMarker(PictureS picture, double seconds) {
  if (RowAt(seconds) != kDeformers) return picture;
  const auto [cx, cy] = Pixel(kDeformArmAt);
  const int reach = Pixel(Vector3f(-(2 * kArmLink + kArmTargetSize), 0, 0)).first - 400 + 2;
  for (int y = std::max(0, cy - reach); y <= std::min(picture.height - 1, cy + reach); ++y)
    for (int x = std::max(0, cx - reach); x <= std::min(picture.width - 1, cx + reach); ++x) {
      const size_t i = (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
      for (int c = 0; c < 3; ++c) picture.rgb[i + size_t(c)] = uint8_t(kLayoutRgb[size_t(c)]);
    }
  return picture;
}

// Pixels from x0 up to x1 and y0 up to y1.
struct BoxS {
  int x0, x1, y0, y1;
};
BoxS Columns(int x0, int x1) { return {x0, x1, 0, 600}; }
// The pixels over a box of the row (centre +- half on each axis), with a
// pixel to spare on every side, within the picture.
BoxS Around(const Vector3f& centre, const Vector3f& half) {
  BoxS box{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3f p = centre + Vector3f(corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                         corner & 4 ? half.z : -half.z);
    const auto [x, y] = Pixel(p);
    box = {std::min(box.x0, x), std::max(box.x1, x), std::min(box.y0, y), std::max(box.y1, y)};
  }
  return {std::max(0, box.x0 - 1), std::min(800, box.x1 + 2), std::max(0, box.y0 - 1), std::min(600, box.y1 + 2)};
}

int Differing(const PictureS& a, const PictureS& b, const BoxS& box) {
  int differing = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) differing += close(a.at(x, y), b.at(x, y)) ? 0 : 1;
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

// The links are seen between the joints: the root joint shows a link, and
// the link colour fills about two bars of the links' size.
TEST_F(AnimationAct, TheArmsLinksJoinItsRootToTheMarker) {
  const Rgb link = ToRgb(kArmLinkColor);
  const float f = 400.0f / std::tan(30.0f * 3.14159265f / 180.0f) / kAnimationCameraZ;
  const int bar_pixels = int(f * kArmLink * f * kArmLinkWidth);
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kDeformers) continue;
    SCOPED_TRACE(t);
    EXPECT_TRUE(near(Seen(At(t), kDeformArmAt), link));
    EXPECT_GT(count_close(At(t), link), bar_pixels);
  }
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
  EXPECT_EQ(Differing(At(2.5), At(3.75), Columns(cube_x - 40, cube_x + 40)), 0);
  EXPECT_GT(Differing(At(0.5), At(2.0), Columns(cube_x - 40, cube_x + 40)), 1000);
  // The skin has turned all the way by 6 s; the columns right of the arm
  // show only it.
  const int skin_from = Pixel(kDeformSkinAt + Vector3f(kSkinGridSize * 0.5f + 0.2f, 0, 0)).first;
  EXPECT_EQ(Differing(At(6.0), At(7.5), Columns(skin_from, 800)), 0);
  EXPECT_GT(Differing(At(4.5), At(6.0), Columns(skin_from, 800)), 1000);
  // The trail's billboard circles on.
  const BoxS trail = Around(Vector3f(kPointEffectsSpacing, 0, 0), Vector3f(1.0f, 1.0f, 0.3f));
  EXPECT_GT(Differing(At(9.0), At(11.0), trail), 100);
  // The balls' centres and the relief's height hold after 11 s; the flares,
  // the morph and the scroll run on.
  const BoxS blobs = Around(kEffectsBlobsAt, Vector3f(0.9f, 0.4f, 0.5f));
  const BoxS relief = Around(kEffectsReliefAt + Vector3f(0, 0, 0.3f), Vector3f(0.62f, 0.62f, 0.32f));
  for (const BoxS& held : {blobs, relief}) {
    EXPECT_EQ(Differing(At(11.0), At(11.5), held), 0);
    EXPECT_GT(Differing(At(8.5), At(9.0), held), 100);
  }
  const float reach = kEffectsFlareSpread + kEffectsFlareSize;
  const BoxS flares = Around(kEffectsFlaresFrom + Vector3f(kEffectsFlareLength * 0.5f, 0, 0),
                             Vector3f(kEffectsFlareLength * 0.5f + kEffectsFlareSize, reach, kEffectsFlareSpread));
  const BoxS morph = Around(kEffectsMorphAt, kEffectsMorphBox * 0.75f);
  const BoxS scroll = Around(kEffectsScrollAt, Vector3f(kEffectsScrollSize * 0.5f, kEffectsScrollSize * 0.5f, 0));
  for (const BoxS& running : {flares, morph, scroll}) EXPECT_GT(Differing(At(11.0), At(11.5), running), 50);
}

// The trail behind the circling billboard fades out along its length,
// blended over what lies behind it: beside the cube, where the layout colour
// lies behind, many of its pixels show a part of its colour over it, from
// faint to nearly whole.
TEST_F(AnimationAct, TheTrailFadesBlendedOverTheBackground) {
  const Rgb trail = ToRgb(kPointEffectsTrailColor);
  const float reach = kPointEffectsTrailRadius + 0.2f;
  const BoxS around = Around(Vector3f(kPointEffectsSpacing, 0, 0), Vector3f(reach, reach, reach));
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kEffects) continue;
    SCOPED_TRACE(t);
    int faint = 0, strong = 0;
    for (int y = around.y0; y < around.y1; ++y)
      for (int x = around.x0; x < around.x1; ++x) {
        const float share = MixOf(At(t).at(x, y), trail, kLayoutRgb);
        faint += share > 0.05f && share < 0.45f ? 1 : 0;
        strong += share >= 0.45f && share < 0.9f ? 1 : 0;
      }
    EXPECT_GT(faint, 50);
    EXPECT_GT(strong, 50);
  }
}

TEST_F(AnimationAct, TheBlobsMoveTogetherAndMerge) {
  const LitLookS& look = kEffectsBlobLook;
  // Where the surface faces the lamp, straight in front.
  const Rgb facing = ToRgb(look.emissive + look.diffuse * look.intensity);
  const float r = kEffectsBlobRadius;
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kEffects) continue;
    SCOPED_TRACE(t);
    const float left = ValueAt(kEffectsBlobCentres[0], t), right = ValueAt(kEffectsBlobCentres[1], t);
    const float half = (right - left) * 0.5f, middle = (left + right) * 0.5f;
    // The field midway: above 1 the balls have merged.
    const float between = 2.0f * r * r / (half * half);
    if (between < 1.0f) {
      EXPECT_TRUE(near(Seen(At(t), kEffectsBlobsAt + Vector3f(middle, 0, 0)), kLayoutRgb));
      for (float x : {left, right}) EXPECT_TRUE(near(Seen(At(t), kEffectsBlobsAt + Vector3f(x, 0, r)), facing)) << x;
    } else {
      EXPECT_FALSE(near(Seen(At(t), kEffectsBlobsAt + Vector3f(middle, 0, 0)), kLayoutRgb));
      // Well merged, the middle of the front faces the lamp.
      if (between > 2.0f) {
        EXPECT_TRUE(near(Seen(At(t), kEffectsBlobsAt + Vector3f(middle, 0, std::sqrt(2 * r * r - half * half))),
                         facing));
      }
    }
    for (float x : {left - r * 1.3f, right + r * 1.3f})
      EXPECT_TRUE(near(Seen(At(t), kEffectsBlobsAt + Vector3f(x, 0, 0)), kLayoutRgb)) << x;
  }
  EXPECT_TRUE(near(Seen(At(8.5), kEffectsBlobsAt), kLayoutRgb));
  EXPECT_FALSE(near(Seen(At(11.0), kEffectsBlobsAt), kLayoutRgb));
}

TEST_F(AnimationAct, TheFlaresArePresentAtTheThreadsStartAndFadedAtItsEnd) {
  // How far a pixel has gone from the layout colour towards the flares' in
  // red, where the two differ most.
  const int red = ToRgb(kEffectsFlareColor)[0];
  auto toward = [red](const Rgb& seen) { return float(seen[0] - kLayoutRgb[0]) / float(red - kLayoutRgb[0]); };
  const float length = kEffectsFlareLength, reach = kEffectsFlareSpread + kEffectsFlareSize * 0.5f;
  // The pixels over a stretch of the thread, from and to fractions of its length.
  auto most = [&](const PictureS& frame, float from, float to) {
    const BoxS box = Around(kEffectsFlaresFrom + Vector3f((from + to) * 0.5f * length, 0, 0),
                            Vector3f((to - from) * 0.5f * length, reach, kEffectsFlareSpread));
    float found = 0.0f;
    for (int y = box.y0; y < box.y1; ++y)
      for (int x = box.x0; x < box.x1; ++x) found = std::max(found, toward(frame.at(x, y)));
    return found;
  };
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kEffects) continue;
    SCOPED_TRACE(t);
    // Near the start a flare shows at least three quarters of its colour;
    // past 95 % of the thread what is left of them is faint.
    EXPECT_GT(most(At(t), 0.0f, 0.25f), 0.7f);
    EXPECT_LT(most(At(t), 0.95f, 1.0f + kEffectsFlareSize / length), 0.35f);
  }
}

TEST_F(AnimationAct, TheCurveMorphDrawsTheBlendOfItsCurvesInTurn) {
  // The scene's own morph effect builds and samples the curves the player
  // draws (its layout repeats from its seed).
  CountedRef<Spatial> row = EffectsRow();
  auto* curves = EffectOf<EffectTCBCurveMorph>(HolderIn(row.Get(), kEffectsMorphName));
  ASSERT_NE(curves, nullptr);
  ASSERT_TRUE(curves->BuildCurves());
  curves->SampleCurves();
  const int32_t n = curves->CurveCount();
  ASSERT_EQ(n, kEffectsMorphCurves);
  const Rgb line = ToRgb(kEffectsMorphColor);
  // Blended: the strip fades from the line's colour at its first sample to
  // the layout colour at its last, each pixel a mix of the two.
  auto on_line = [&line](const Rgb& seen) { return MixOf(seen, line, kLayoutRgb) > 0.0f; };
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kEffects) continue;
    SCOPED_TRACE(t);
    const float m = ValueAt(kEffectsMorphKeys, t), whole = std::floor(m), f = m - whole;
    const Vector3f* a = curves->SamplesOf(int32_t(whole) % n);
    const Vector3f* b = curves->SamplesOf((int32_t(whole) + 1) % n);
    ASSERT_TRUE(a && b);
    // The box of every sample, and of those not yet faded to near nothing.
    BoxS expected{INT_MAX, INT_MIN, INT_MAX, INT_MIN}, unfaded = expected;
    const int32_t faded_from = kEffectsMorphSamples * 9 / 10;
    for (int32_t k = 0; k < kEffectsMorphSamples; ++k) {
      const auto [x, y] = Pixel(kEffectsMorphAt + a[k] * (1.0f - f) + b[k] * f);
      expected = {std::min(expected.x0, x), std::max(expected.x1, x), std::min(expected.y0, y),
                  std::max(expected.y1, y)};
      if (k < faded_from)
        unfaded = {std::min(unfaded.x0, x), std::max(unfaded.x1, x), std::min(unfaded.y0, y), std::max(unfaded.y1, y)};
      // The strip, three pixels wide, passes through every blended sample
      // (give or take the rounding to pixel centres).
      bool on_the_strip = false, whole = false;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          on_the_strip = on_the_strip || on_line(At(t).at(x + dx, y + dy));
          whole = whole || close(At(t).at(x + dx, y + dy), line);
        }
      // The last samples fade into the layout colour.
      EXPECT_TRUE(on_the_strip || k >= faded_from) << k;
      if (k == 0) {
        EXPECT_TRUE(whole) << "the strip starts in the line's colour";
      }
      if (k == kEffectsMorphSamples * 3 / 4) {
        EXPECT_FALSE(whole) << "three quarters along, the strip has faded";
      }
    }
    // And reaches no further than they do.
    const BoxS region = Around(kEffectsMorphAt, kEffectsMorphBox * 0.75f);
    BoxS seen{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    for (int y = region.y0; y < region.y1; ++y)
      for (int x = region.x0; x < region.x1; ++x)
        if (on_line(At(t).at(x, y))) seen = {std::min(seen.x0, x), std::max(seen.x1, x), std::min(seen.y0, y),
                                                std::max(seen.y1, y)};
    // At least as far as the unfaded samples, no further than all of them.
    EXPECT_LE(seen.x0, unfaded.x0 + 3);
    EXPECT_GE(seen.x0, expected.x0 - 3);
    EXPECT_GE(seen.x1, unfaded.x1 - 3);
    EXPECT_LE(seen.x1, expected.x1 + 3);
    EXPECT_LE(seen.y0, unfaded.y0 + 3);
    EXPECT_GE(seen.y0, expected.y0 - 3);
    EXPECT_GE(seen.y1, unfaded.y1 - 3);
    EXPECT_LE(seen.y1, expected.y1 + 3);
  }
}

TEST_F(AnimationAct, TheReliefStandsInThePicturesColoursAtItsTracksHeight) {
  const float cell = kEffectsReliefSize / float(kEffectsPictureSide);
  const int half = kEffectsPictureSide / 2;
  auto colour = [](int column) {
    const uint8_t* c = kEffectsColumnColours[column];
    return Rgb{c[0], c[1], c[2]};
  };
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kEffects) continue;
    SCOPED_TRACE(t);
    // The composition's height: a cell's top stands its pixel's alpha of it
    // high. Cell (c, r) takes pixel (c, r) of the picture's rows as stored.
    const float scale = ValueAt(demo_animation::kReliefHeights, t);
    for (int r = 0; r < kEffectsPictureSide; ++r)
      for (int c = 0; c < kEffectsPictureSide; ++c) {
        const float h = float(kEffectsPicture.rgba[r][c][3]) / 255.0f * scale;
        const Vector3f top = kEffectsReliefAt + Vector3f((float(c - half) + 0.5f) * cell, (float(r - half) + 0.5f) * cell, h);
        EXPECT_TRUE(near(Seen(At(t), top), colour(c))) << c << "," << r;
      }
    // The outermost cell is the tallest: its top's outer edge stands where
    // the height puts it.
    const Vector3f edge = kEffectsReliefAt + Vector3f(-float(half) * cell, (0.5f - float(half)) * cell, scale);
    EXPECT_TRUE(near(Seen(At(t), edge + Vector3f(0.03f, 0, 0)), colour(0)));
    EXPECT_TRUE(near(Seen(At(t), edge - Vector3f(0.03f, 0, 0)), kLayoutRgb));
  }
}

TEST_F(AnimationAct, TheScrolledPicturesColumnsMoveAlongS) {
  const float h = kEffectsScrollSize * 0.5f;
  for (double t : demo_animation::kCaptureTimes) {
    if (RowAt(t) != kEffects) continue;
    SCOPED_TRACE(t);
    // The picture wraps along s, which runs over the quad along +x; the
    // composition's track shifts it.
    const float shift = ValueAt(demo_animation::kScrollKeys, t);
    for (int k = 1; k < 100; ++k) {
      const float s = float(k) / 100.0f, column = (s + shift) * float(kEffectsPictureSide);
      const float into = column - std::floor(column);
      if (into < 0.08f || into > 0.92f) continue;
      const uint8_t* c = kEffectsColumnColours[int(std::floor(column)) % kEffectsPictureSide];
      EXPECT_TRUE(near(Seen(At(t), kEffectsScrollAt + Vector3f(-h + s * 2 * h, 0, 0)), Rgb{c[0], c[1], c[2]})) << s;
    }
  }
}

TEST_F(AnimationAct, ATimeCapturedAloneDrawsWhatItDrewAfterTheOthers) {
  module_fixture::TempFolder folder;
  for (double t : {7.5, 11.0}) {
    SCOPED_TRACE(t);
    const PictureS alone =
        capture_at(QB_DEMO, {float(demo::act(demo::ActE::animation).start + t)}, folder).front();
    EXPECT_EQ(Differing(WithoutTheMarker(alone, t), WithoutTheMarker(At(t), t), Columns(0, 800)), 0);
  }
}

// Copies of the demo cut at every 64th byte through the animation scene, or
// with a byte there set to 0x00 or 0xFF, end in a "Load Error" or load and
// draw a frame of the act; none crashes. Each kind of damage runs as two
// cases, taking every other 64th byte, so that the sanitizer build's shards
// share them out.
enum class DamageE { cut, zero, ones };
constexpr int kDamageParts = 2;

class AnimationActCopies : public ::testing::TestWithParam<std::tuple<DamageE, int>> {};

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
  const auto [damage, part] = GetParam();
  int loaded = 0, refused = 0;
  for (size_t at = first + 64 * size_t(part); at < last; at += 64 * kDamageParts) {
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

INSTANTIATE_TEST_SUITE_P(Damage, AnimationActCopies,
                         ::testing::Combine(::testing::Values(DamageE::cut, DamageE::zero, DamageE::ones),
                                            ::testing::Range(0, kDamageParts)));

}  // namespace
