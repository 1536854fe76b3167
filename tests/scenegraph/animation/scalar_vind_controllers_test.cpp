/*
 * Tests the float, integer and colour keyframe controllers: exporting raw keys and static values
 * as player parameters, writing the player's values back into scene members, and saving, loading
 * and dumping the controllers. Most tests take one path: Drive puts a controller with raw keys on
 * a scene object, Export publishes it, Published looks the parameter up, and Update at a time in
 * seconds brings the value back to the object. Published parameters gather in the shared set,
 * which some tests clear between exports to start afresh. Key times are given in seconds and
 * checked in player ticks, 2048 to the second. The last tests save controllers to bytes, alter or
 * cut those bytes and load them again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/param_kinds.h"
#include "engine/model/time_context.h"
#include "platform/debug.h"
#include "platform/message_box.h"
#include "plugins/sceneplayer/param_set.h"
#include "plugins/sceneplayer/scene_time.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/timing_warning.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/core/test_classes.h"
#include "tests/scenegraph/animation/vind_fixture.h"

namespace {

// With both inner control points a third of the interval from their keys, the curve's time runs
// evenly with its parameter. Over a one-second interval a flat pair of handles then gives 3t^2 -
// 2t^3 of the rise, which is where the expected values below come from.
constexpr float kThird = 1.0f / 3.0f;

ColorKey Color(float time, float r, float g, float b, float a = 1.0f) { return ColorKey{time, {r, g, b, a}}; }

// An empty subclass gives these tests their own suite name while they keep what the fixture
// provides.
class ScalarVindTest : public VindFixture {};

TEST_F(ScalarVindTest, AngleStyleHandsDegreesOverAndWritesRadians) {
  CountedRef<Camera> camera(new Camera);
  camera->SetName("Camera01");
  camera->fov = PI / 2.0f;
  // The key list is empty but present, so a parameter is still published, only without animation.
  // That leaves its static value as the one passed both ways.
  auto vind = Drive<FloatVindController>(camera.Get(), Camera::FOV_PARAMETER,
                                         Keys<ScalarKey>(1, kScalarKeySizes, {}), VindController::LINEAR);
  vind->SetName("fov");
  vind->SetValueStyle(FloatVindController::ANGLE);
  EXPECT_EQ(Export(vind.Get()), 0);
  auto* param = static_cast<ParamFloatC*>(Published(vind.Get(), Camera::FOV_PARAMETER));
  ASSERT_NE(param, nullptr);
  EXPECT_STREQ(param->get_name(), "fov");
  EXPECT_EQ(param->get_style(), 65);
  EXPECT_EQ(param->get_flags() & kParamAnimated, 0u);
  float value = 0.0f;
  param->get_value(0, &value);
  // The camera holds PI / 2 radians, so the angle style has to publish 90 degrees.
  EXPECT_NEAR(value, 90.0f, 1e-4f);
  // Export converts a copy of the value; the camera's own field has to stay in radians.
  EXPECT_FLOAT_EQ(camera->fov, PI / 2.0f);
  const float half_turn = 180.0f;
  // Changing the static value on the player's side checks the way back: 180 degrees has to arrive
  // in the camera as PI.
  param->set_value(0, &half_turn);
  Update(vind.Get(), 0.5f);
  EXPECT_NEAR(camera->fov, PI, 1e-5f);
  // A value style the class does not know acts as the plain one.
  set->clear();
  vind->SetValueStyle(9);
  ASSERT_EQ(Export(vind.Get()), 0);
  // The set was cleared, so the parameter is looked up again instead of going on with the earlier
  // pointer.
  param = static_cast<ParamFloatC*>(Published(vind.Get(), Camera::FOV_PARAMETER));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_style(), 1);
  param->get_value(0, &value);
  // The camera still holds PI from the update above, and the plain style publishes that number
  // without converting it.
  EXPECT_FLOAT_EQ(value, PI);
  param->set_value(0, &half_turn);
  Update(vind.Get(), 0.5f);
  // The plain style does not convert on the way back either, so 180 lands in the field as 180.
  EXPECT_EQ(camera->fov, 180.0f);
  camera->DetachController(vind.Get());
}

TEST_F(ScalarVindTest, FloatKeysOfEachTypeBecomePlayerKeys) {
  CountedRef<Camera> camera(new Camera);
  camera->SetName("Camera01");
  // The same number serves as the raw key layout and as the controller's key type. Each one has to
  // set exactly one of the three interpolation flags on the player's keys.
  const struct {
    int32_t key_type;
    uint32_t flags;
  } cases[] = {{0, kKeyHold}, {1, kKeyLinear}, {2, kKeySmooth}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_type);
    set->clear();
    std::unique_ptr<RawKeys> keys;
    if (c.key_type == 2) {
      // The later key is listed first to exercise the sorting. Its five shape values all differ,
      // so a mix-up between any two of them shows in the checks below.
      keys = Keys<ScalarTcbKey>(2, kScalarKeySizes,
                                {{0.5f, 3.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {0.0f, 1.0f, 0, 0, 0, 0, 0}});
    } else {
      keys = Keys<ScalarKey>(c.key_type, kScalarKeySizes, {{0.5f, 3.0f}, {0.0f, 1.0f}});
    }
    auto vind = Drive<FloatVindController>(camera.Get(), Camera::FOV_PARAMETER, std::move(keys), c.key_type);
    // Type 3 has to reach the player's track unchanged, as get_before_mode shows below.
    vind->SetORT(VindController::BEFORE, 3);
    ASSERT_EQ(Export(vind.Get()), 0);
    ParamC* param = Published(vind.Get(), Camera::FOV_PARAMETER);
    ASSERT_NE(param, nullptr);
    // The controller was given no name here, and an unnamed one is published as a question mark.
    EXPECT_STREQ(param->get_name(), "?");
    EXPECT_EQ(param->get_style(), 1);
    // All three bits of 0x380 (0x200, 0x100 and 0x80) have to be set; comparing with zero would
    // accept just one of them.
    EXPECT_EQ(param->get_flags() & 0x380u, 0x380u);
    ControllerC* track = param->get_controller();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->get_key_count(), 2);
    EXPECT_EQ(track->get_before_mode(), 3);
    // Sorted by time, at the converted ticks.
    auto* first = static_cast<FloatKeyC*>(track->get_key(0));
    auto* second = static_cast<FloatKeyC*>(track->get_key(1));
    EXPECT_EQ(first->get_time(), 0);
    // Half a second at 2048 ticks a second is tick 1024.
    EXPECT_EQ(second->get_time(), 1024);
    EXPECT_EQ(second->values()[0], 3.0f);
    // The mask covers all three interpolation flags, so a second one set by mistake fails the
    // check too.
    EXPECT_EQ(second->get_flags() & (kKeyHold | kKeyLinear | kKeySmooth), c.flags);
    if (c.key_type == 2) {
      EXPECT_EQ(second->ease_in(), 0.1f);
      EXPECT_EQ(second->ease_out(), 0.2f);
      EXPECT_EQ(second->tension(), 0.3f);
      EXPECT_EQ(second->continuity(), 0.4f);
      EXPECT_EQ(second->bias(), 0.5f);
    }
    // Half a second is exactly the last key's time, so hold, linear and smooth keys all have to
    // give 3.
    Update(vind.Get(), 0.5f);
    EXPECT_EQ(camera->fov, 3.0f);
    camera->DetachController(vind.Get());
  }
}

TEST_F(ScalarVindTest, BezierKeysFollowTheCurveAndItsOutOfRangeTypes) {
  CountedRef<Camera> camera(new Camera);
  camera->SetName("Camera01");
  const BezierHandle flat{0, kThird, 0.0f};
  auto vind = Drive<FloatVindController>(
      camera.Get(), Camera::FOV_PARAMETER,
      Keys<ScalarBezierKey>(3, kScalarKeySizes, {{0.0f, 0.0f, 0, flat, flat}, {1.0f, 1.0f, 0, flat, flat}}),
      VindController::BEZIER);
  vind->SetORT(VindController::AFTER, 2);
  // The range gives the out-of-range types their period: with AFTER set to 2, 1.25 s is wrapped
  // back by the one-second length to 0.25 s.
  vind->minTime = 0.0f;
  vind->maxTime = 1.0f;
  ASSERT_EQ(Export(vind.Get()), 0);
  const struct {
    float seconds, fov;
  } cases[] = {{0.25f, 0.15625f}, {-1.0f, 0.0f}, {1.25f, 0.15625f}, {1.0f, 0.0f}};
  for (const auto& c : cases) {
    // At 0.25 s the curve gives 3 * 0.0625 - 2 * 0.015625 = 0.15625, and 1.25 s gives the same
    // after wrapping. The end of the range, 1.0 s, already counts as the start of the next cycle
    // and gives 0, not the last key's 1. Before the range, -1 s gives the first key's 0.
    Update(vind.Get(), c.seconds);
    EXPECT_NEAR(camera->fov, c.fov, 1e-4f) << c.seconds;
  }
  // Re-keyed values in the composition take effect: the curve now ends at 2.
  auto* last = static_cast<FloatKeyC*>(Published(vind.Get(), Camera::FOV_PARAMETER)->get_controller()->get_key(1));
  const float two = 2.0f;
  // Only the player's key changes, not the raw key. With the end at 2 the value at 0.25 s becomes
  // 2 * 0.15625 = 0.3125, so the update takes its shape from the raw handles and its values from
  // the published keys.
  last->set_values(&two);
  Update(vind.Get(), 0.25f);
  EXPECT_NEAR(camera->fov, 0.3125f, 1e-4f);
  // Raw keys that no longer match the track fall back to the parameter's own value.
  Published(vind.Get(), Camera::FOV_PARAMETER)->get_controller()->add_key(1500);
  Update(vind.Get(), 0.25f);
  // The straight line from 0 to 2 is at 0.5 after a quarter of the way, while the raw curve would
  // still give 0.3125. The extra key makes three published keys against two raw ones, so the
  // handles can no longer be matched up.
  EXPECT_NEAR(camera->fov, 0.5f, 1e-4f);
  camera->DetachController(vind.Get());
}

// Bezier keys stored out of time order: each key keeps its own handles and
// flags, so a step out of the first key holds its value up to the second
// key, as the same track stored in order does.
TEST_F(ScalarVindTest, BezierKeysStoredOutOfOrderKeepTheirHandles) {
  const BezierHandle flat{0, kThird, 0.0f};
  const std::vector<ScalarBezierKey> in_order = {
      {0.0f, 0.0f, kBezierStepOut, flat, flat}, {1.0f, 5.0f, 0, flat, flat}, {2.0f, 1.0f, 0, flat, flat}};
  // Two stored orders of the same keys: as written, and the first two
  // records swapped in the stream's bytes.
  auto fov_at = [&](bool shuffled, float seconds) {
    // Each call builds its own camera, controller and streams, so the ordered and the shuffled run
    // share nothing but the key table.
    CountedRef<Camera> camera(new Camera);
    camera->SetName("Camera01");
    auto vind = Drive<FloatVindController>(camera.Get(), Camera::FOV_PARAMETER,
                                           Keys<ScalarBezierKey>(3, kScalarKeySizes, in_order), VindController::BEZIER);
    ObjectStream out;
    out.Insert(camera.Get());
    std::unique_ptr<uint8_t[]> buffer;
    int32_t size = 0;
    EXPECT_TRUE(out.SaveToMemory(buffer, size));
    std::vector<uint8_t> bytes(buffer.get(), buffer.get() + size);
    if (shuffled) {
      const auto* first = reinterpret_cast<const uint8_t*>(&in_order[0]);
      // Finding the record this way relies on keys being saved byte for byte as they lie in
      // memory, one straight after the other.
      auto at = std::search(bytes.begin(), bytes.end(), first, first + sizeof(ScalarBezierKey));
      EXPECT_NE(at, bytes.end());
      // NAN compares unequal even to itself, so a run that breaks off here cannot pass the
      // comparison at the end.
      if (at == bytes.end()) return NAN;
      // The swap leaves the stored times as 1, 0 and 2 seconds, each record moving whole with its
      // flags and handles.
      std::swap_ranges(at, at + sizeof(ScalarBezierKey), at + sizeof(ScalarBezierKey));
    }
    camera->DetachController(vind.Get());
    ObjectStream in;
    EXPECT_TRUE(in.LoadFromMemory(0, int32_t(bytes.size()), bytes.data()));
    auto* loaded = ObjectCast<Camera>(in.TopLevelAt(0));
    auto* track = loaded ? ObjectCast<FloatVindController>(loaded->FirstController()) : nullptr;
    EXPECT_NE(track, nullptr);
    if (track == nullptr) return NAN;
    // This holds for the shuffled stream as well, so the keys are back in time order once loaded.
    EXPECT_EQ(track->GetRawKeys()->TimeAt(0), 0.0f);
    track->minTime = 0.0f;
    // The range is set by hand to span the three keys, from 0 to 2 seconds.
    track->maxTime = 2.0f;
    EXPECT_EQ(Export(track), 0);
    Update(track, seconds);
    const float fov = loaded->fov;
    loaded->DetachController(track);
    return fov;
  };
  // The first two times lie in the stepped segment, 0.99 s just short of the jump; 1.5 s lies on
  // the ordinary curve after it.
  for (float seconds : {0.5f, 0.99f, 1.5f}) {
    SCOPED_TRACE(seconds);
    const float expected = fov_at(false, seconds);
    // Before the second key the step holds the first key's 0, although the next value is 5.
    // Handles or flags attached to the wrong key would let the value rise here.
    if (seconds < 1.0f) {
      EXPECT_EQ(expected, 0.0f);
    }
    EXPECT_EQ(fov_at(true, seconds), expected);
  }
}

TEST_F(ScalarVindTest, IntegerStylesAndTruncation) {
  CountedRef<Node> node(new Node);
  node->SetName("Box");
  node->visible = true;
  // A hold key of 5 on the boolean visible byte.
  auto flag = Drive<IntVindController>(node.Get(), 1029, Keys<ScalarKey>(0, kScalarKeySizes, {{0.0f, 5.0f}}),
                                       VindController::HOLD);
  flag->SetValueStyle(IntVindController::BOOLEAN);
  ASSERT_EQ(Export(flag.Get()), 0);
  auto* param = static_cast<ParamIntC*>(Published(flag.Get(), 1029));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_style(), 2);
  ASSERT_EQ(param->get_label_count(), 2);
  EXPECT_STREQ(param->get_label_name(0), "False");
  EXPECT_STREQ(param->get_label_name(1), "True");
  // Set to false after the export, so that the value checked next can only come from the update.
  node->visible = false;
  Update(flag.Get(), 0.0f);
  // The key holds 5, but a boolean member gets exactly 1.
  EXPECT_EQ(node->visible, 1);
  node->DetachController(flag.Get());

  // A Bezier curve through -1.4 and 0 gives -0.7 half way: truncated to 0.
  CountedRef<AlphaState> alpha(new AlphaState);
  alpha->SetName("Alpha");
  const BezierHandle flat{0, kThird, 0.0f};
  auto curve = Drive<IntVindController>(
      alpha.Get(), 1178,
      Keys<ScalarBezierKey>(3, kScalarKeySizes, {{0.0f, -1.4f, 0, flat, flat}, {1.0f, 0.0f, 0, flat, flat}}),
      VindController::BEZIER);
  ASSERT_EQ(Export(curve.Get()), 0);
  // The 99 stands for a value no key gives, so a missing write cannot look like the expected 0.
  alpha->testFunc = 99;
  Update(curve.Get(), 0.5f);
  // Cutting -0.7 towards zero gives 0, where rounding or flooring would give -1.
  EXPECT_EQ(alpha->testFunc, 0);
  Update(curve.Get(), 0.0f);
  // At the first key -1.4 becomes -1; flooring would give -2.
  EXPECT_EQ(alpha->testFunc, -1);
  alpha->DetachController(curve.Get());
}

TEST_F(ScalarVindTest, LabelsAreKeptByValue) {
  CountedRef<IntVindController> vind(new IntVindController);
  EXPECT_TRUE(vind->AddLabel(2, "B"));
  // The name is a temporary string that is gone after this line, so the controller has to keep its
  // own copy of the text.
  EXPECT_TRUE(vind->AddLabel(1, std::string("A")));
  // A value that already has a label is refused, and the first name stays, as the check for "B"
  // below shows.
  EXPECT_FALSE(vind->AddLabel(2, "other"));
  EXPECT_EQ(vind->LabelCount(), 2);
  // Labels are kept in order of value: 1 was added after 2 but is found at index 0.
  EXPECT_STREQ(vind->GetLabelName(0), "A");
  EXPECT_EQ(vind->GetLabelValue(1), 2);
  EXPECT_STREQ(vind->GetLabelName(1), "B");
  // An index out of range gives an empty name or the value 0 instead of failing.
  EXPECT_STREQ(vind->GetLabelName(2), "");
  EXPECT_EQ(vind->GetLabelValue(-1), 0);
  // The argument is an index, not a value: a label with the value 2 exists, but only indexes 0 and
  // 1 do.
  EXPECT_FALSE(vind->RemoveLabel(2));
  EXPECT_TRUE(vind->RemoveLabel(0));
  // Removing index 0 moves the remaining label down into its place.
  EXPECT_STREQ(vind->GetLabelName(0), "B");

  // Named values go to the parameter in value order.
  CountedRef<AlphaState> alpha(new AlphaState);
  alpha->SetName("Alpha");
  auto named = Drive<IntVindController>(alpha.Get(), 1178, Keys<ScalarKey>(0, kScalarKeySizes, {{0.0f, 1.0f}}),
                                        VindController::HOLD);
  named->AddLabel(7, "Seven");
  named->AddLabel(-3, "Minus three");
  named->SetValueStyle(IntVindController::NAMED);
  ASSERT_EQ(Export(named.Get()), 0);
  auto* param = static_cast<ParamIntC*>(Published(named.Get(), 1178));
  ASSERT_NE(param, nullptr);
  ASSERT_EQ(param->get_label_count(), 2);
  EXPECT_EQ(param->get_label_value(0), -3);
  EXPECT_STREQ(param->get_label_name(1), "Seven");
  alpha->DetachController(named.Get());
}

TEST_F(ScalarVindTest, ColourTracksClampAndDropTheStoredAlpha) {
  CountedRef<MaterialState> material(new MaterialState);
  material->SetName("Material");
  material->diffuse = ColorRGB(0.25f, 0.5f, 0.75f);
  auto vind = Drive<ColorRGBVindController>(
      material.Get(), 1074,
      Keys<ColorTcbKey>(2, kColorKeySizes, {{0.0f, {0.1f, 0.2f, 0.3f, 0.3f}, 0, 0, 0, 0, 0},
                                             {1.0f, {0.5f, 0.5f, 0.5f, 0.3f}, 0, 0, 0, 0, 0}}),
      VindController::TCB);
  ASSERT_EQ(Export(vind.Get()), 0);
  auto* param = static_cast<ParamColorC*>(Published(vind.Get(), 1074));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_style(), 16);
  ControllerC* track = param->get_controller();
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->get_key_count(), 2);
  // The stored alpha is 0.3 in both keys, but the published key has to carry 1. The blue channel
  // beside it, also 0.3, must stay as it was.
  EXPECT_EQ(static_cast<FloatKeyC*>(track->get_key(0))->values()[3], 1.0f);
  EXPECT_EQ(static_cast<FloatKeyC*>(track->get_key(0))->values()[2], 0.3f);
  Update(vind.Get(), 1.0f);
  EXPECT_EQ(material->diffuse, ColorRGB(0.5f, 0.5f, 0.5f));
  // An out-of-range value is clamped per channel.
  param->set_controller(nullptr);
  track->release();
  param->set_flags(0x80);
  const ColorC wild(1.5f, -0.2f, 0.5f, 3.0f);
  param->set_value(0, &wild);
  Update(vind.Get(), 0.5f);
  // Red 1.5 is cut to 1, green -0.2 is raised to 0 and blue 0.5 passes through; the alpha of 3 has
  // no place in the three-channel member.
  EXPECT_EQ(material->diffuse, ColorRGB(1.0f, 0.0f, 0.5f));
  material->DetachController(vind.Get());
}

TEST_F(ScalarVindTest, ExportCodesAndAFailedCheckPublishesTheStaticValue) {
  CountedRef<Camera> camera(new Camera);
  camera->SetName("Camera01");
  camera->fov = 1.25f;
  // No raw keys: nothing to publish.
  CountedRef<FloatVindController> bare(new FloatVindController);
  // The link is on, so the missing raw keys alone are the reason that nothing is published.
  bare->SetPlayerLink(1);
  camera->AttachController(bare.Get());
  EXPECT_EQ(Export(bare.Get()), 0);
  EXPECT_EQ(Published(bare.Get(), 0), nullptr);
  camera->DetachController(bare.Get());
  // Raw keys without a context: no parameter can be built.
  auto vind = Drive<FloatVindController>(camera.Get(), Camera::FOV_PARAMETER,
                                         Keys<ScalarKey>(1, kScalarKeySizes, {{0.0312f, 1.0f}}), VindController::LINEAR);
  {
    // The scope sets the current context to null as well as the argument, so the export has none
    // to fall back on and returns 1. Its braces end it before the exports below.
    PlayerContextScope none(nullptr);
    EXPECT_EQ(vind->ExportParameters(nullptr), 1);
  }
  // Without the player link nothing happens at all.
  vind->SetPlayerLink(0);
  EXPECT_EQ(Export(vind.Get()), 0);
  EXPECT_EQ(Published(vind.Get(), Camera::FOV_PARAMETER), nullptr);
  vind->SetPlayerLink(1);
  // Tick 63 misses the quantum: published without a key track.
  TimingWarning::SetBoxHook([](const char*, const char*) {});
  // At 2048 ticks a second 0.0312 s is 63.9, cut to tick 63. The failed check does not make the
  // export fail: it still returns 0. The empty hook in place here takes the warning instead of a
  // box on screen.
  EXPECT_EQ(Export(vind.Get()), 0);
  TimingWarning::SetBoxHook(nullptr);
  EXPECT_TRUE(TimingWarning::Shown());
  auto* param = static_cast<ParamFloatC*>(Published(vind.Get(), Camera::FOV_PARAMETER));
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_flags() & kParamAnimated, 0u);
  EXPECT_TRUE(param->get_controller() == nullptr || param->get_controller()->get_key_count() == 0);
  float value = 0.0f;
  param->get_value(5000, &value);
  // The static value is the camera's field of view at the time of export, 1.25, and not the key's
  // 1.
  EXPECT_EQ(value, 1.25f);
  // Another value goes into the field so that the update has to write the published 1.25 back over
  // it.
  camera->fov = 3.0f;
  Update(vind.Get(), 2.0f);
  EXPECT_EQ(camera->fov, 1.25f);
  camera->DetachController(vind.Get());
}

TEST_F(ScalarVindTest, TheBoxOfAPassThroughThePlayersMessageBox) {
  struct Shown {
    std::string caption, text;
    platform::BoxIcon icon;
  };
  std::vector<Shown> boxes;
  // The recorder keeps a reference to the local list, so it has to be taken out again before this
  // test ends.
  platform::set_message_box_recorder(
      [&boxes](const char* caption, const char* text, platform::BoxIcon icon) { boxes.push_back({caption, text, icon}); });
  CountedRef<Camera> camera(new Camera);
  camera->SetName("Camera01");
  auto named = Drive<FloatVindController>(camera.Get(), Camera::FOV_PARAMETER,
                                          Keys<ScalarKey>(1, kScalarKeySizes, {{0.0312f, 1.0f}}), VindController::LINEAR);
  named->SetName("fov");
  // This track fails for another reason: both keys lie at time 0. It drives the roll, so the two
  // controllers do not share a member.
  auto unnamed = Drive<FloatVindController>(camera.Get(), Camera::ROLL_PARAMETER,
                                            Keys<ScalarKey>(1, kScalarKeySizes, {{0.0f, 1.0f}, {0.0f, 2.0f}}),
                                            VindController::LINEAR);
  // Each pass exports two failing tracks, one of them twice, yet only its first failure brings up
  // a box. The first pass starts with the named track and the second with the unnamed one, so six
  // exports give two boxes.
  for (int pass = 0; pass < 2; ++pass) {
    set->clear();
    sceneplayer::begin_timing_pass();
    EXPECT_EQ(Export(pass == 0 ? named.Get() : unnamed.Get()), 0);
    EXPECT_EQ(Export(named.Get()), 0);
    EXPECT_EQ(Export(unnamed.Get()), 0);
  }
  platform::set_message_box_recorder(nullptr);
  TimingWarning::SetBoxHook(nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  for (const Shown& box : boxes) {
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, platform::BoxIcon::warning);
  }
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test that ignores what follows in the message.
  EXPECT_EQ(boxes[0].text.rfind("Animation track: Camera01: fov has invalid vindrake timing synchronization.\n", 0), 0u);
  // Without a name of its own the controller is reported as unknown, although the camera it drives
  // has one.
  EXPECT_EQ(boxes[1].text.rfind("Unknown animation track has invalid vindrake timing synchronization.\n", 0), 0u);
  camera->DetachController(named.Get());
  camera->DetachController(unnamed.Get());
}

// Every controller kind against a member of every kind: only the matching
// member is written, and only its own bytes.
TEST_F(ScalarVindTest, TypedMapTable) {
  constexpr ParamKind kKinds[] = {ParamKind::Byte,   ParamKind::Int32, ParamKind::Float,     ParamKind::Float2,
                                  ParamKind::Float3, ParamKind::Int3,  ParamKind::Quaternion};
  struct Writer {
    const char* name;
    ParamKind writes;
    // A factory, not a finished controller, because each pairing needs a new one: a controller
    // logs only its first miss, and a reused one would stay silent.
    CountedRef<KeyedVindController> (*make)();
  };
  const Writer writers[] = {
      {"float", ParamKind::Float,
       [] {
         CountedRef<KeyedVindController> c(new FloatVindController);
         c->SetRawKeys(Keys<ScalarKey>(0, kScalarKeySizes, {{0.0f, 2.5f}}));
         return c;
       }},
      {"int", ParamKind::Int32,
       [] {
         CountedRef<KeyedVindController> c(new IntVindController);
         c->SetRawKeys(Keys<ScalarKey>(0, kScalarKeySizes, {{0.0f, 3.0f}}));
         return c;
       }},
      {"bool", ParamKind::Byte,
       [] {
         // The value style is set through the concrete type before the reference to the base type
         // takes the object over.
         auto* i = new IntVindController;
         i->SetValueStyle(IntVindController::BOOLEAN);
         CountedRef<KeyedVindController> c(i);
         c->SetRawKeys(Keys<ScalarKey>(0, kScalarKeySizes, {{0.0f, 3.0f}}));
         return c;
       }},
      {"colour", ParamKind::Float3,
       [] {
         CountedRef<KeyedVindController> c(new ColorRGBVindController);
         c->SetRawKeys(Keys<ColorKey>(0, kColorKeySizes, {Color(0.0f, 0.5f, 0.25f, 0.75f)}));
         return c;
       }},
  };
  for (const Writer& w : writers) {
    for (ParamKind member : kKinds) {
      SCOPED_TRACE(std::string(w.name) + " on kind " + std::to_string(static_cast<int>(member)));
      set->clear();
      CountedRef<TestNode> node(new TestNode);
      node->SetName("Target");
      // The member sits in the middle of a guard of 0xAA bytes.
      alignas(16) std::array<uint8_t, 48> storage;
      storage.fill(0xAA);
      // The member starts at byte 16, leaving 16 guard bytes before it and at least 16 after the
      // widest kind, the quaternion.
      ASSERT_TRUE(node->AddParameter(500, storage.data() + 16, member));
      CountedRef<KeyedVindController> vind = w.make();
      vind->SetParamID(500);
      vind->SetKeyType(VindController::HOLD);
      vind->SetPlayerLink(1);
      node->AttachController(vind.Get());
      // Capturing starts before the export, so a line logged there counts as well as one from the
      // updates.
      platform::DebugCapture capture;
      ASSERT_EQ(Export(vind.Get()), 0);
      // A boolean member is rewritten as 0 or 1 at export.
      if (w.writes == ParamKind::Byte && member == ParamKind::Byte) {
        // The byte held 0xAA, which counts as true and is rewritten as 1.
        EXPECT_EQ(storage[16], 1);
      }
      // The guard pattern is restored after the export, so any byte that differs below was written
      // by an update.
      std::fill(storage.begin(), storage.end(), 0xAA);
      Update(vind.Get(), 0.0f);
      Update(vind.Get(), 0.5f);
      // For a kind that does not match, the width is 0 and all 48 bytes have to stay 0xAA. A float
      // controller must leave an Int32 member alone even though both take four bytes.
      const int32_t width = member == w.writes ? ParamKindBytes(member) : 0;
      for (int32_t i = 0; i < 48; ++i) {
        if (i < 16 || i >= 16 + width) {
          EXPECT_EQ(storage[size_t(i)], 0xAA) << "byte " << i;
        }
      }
      if (width > 0) {
        EXPECT_TRUE(capture.text().empty()) << capture.text();
        float f = 0.0f;
        int32_t n = 0;
        switch (member) {
          case ParamKind::Float: std::memcpy(&f, storage.data() + 16, 4); EXPECT_EQ(f, 2.5f); break;
          case ParamKind::Int32: std::memcpy(&n, storage.data() + 16, 4); EXPECT_EQ(n, 3); break;
          case ParamKind::Byte: EXPECT_EQ(storage[16], 1); break;
          // Only the colour on a Float3 member gets here. Offset 20 is its second float, the green
          // 0.25, which tells the channel order apart from a plain fill.
          default: std::memcpy(&f, storage.data() + 20, 4); EXPECT_EQ(f, 0.25f); break;
        }
      } else {
        // One line for the controller's first miss, however often it runs.
        const std::string text = capture.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("parameter ID 500"), std::string::npos) << text;
      }
      node->DetachController(vind.Get());
    }
  }
}

TEST_F(ScalarVindTest, StreamsRoundTripWithKeysLabelsAndSubTracks) {
  ExpectRegistryRoundTrips();
  CountedRef<Node> root(new Node);
  root->SetName("Root");
  const BezierHandle h{0x01020304, 0.25f, -0.5f};
  CountedRef<FloatVindController> f(new FloatVindController);
  f->SetName("f");
  f->SetKeyType(VindController::BEZIER);
  f->SetRawKeys(Keys<ScalarBezierKey>(3, kScalarKeySizes, {{0.0f, 1.0f, 6, h, h}, {1.0f, 2.0f, 0, h, h}}));
  f->SetValueStyle(FloatVindController::ANGLE);
  f->SetORT(VindController::BEFORE, 3);
  f->SetExposed(1);
  f->SetParamID(1026);
  CountedRef<IntVindController> n(new IntVindController);
  n->SetKeyType(VindController::TCB);
  n->SetRawKeys(Keys<ScalarTcbKey>(2, kScalarKeySizes, {{0.5f, 4.0f, 1, 2, 3, 4, 5}}));
  n->AddLabel(4, "four");
  n->AddLabel(-1, "");
  n->SetValueStyle(IntVindController::NAMED);
  CountedRef<ColorRGBVindController> c(new ColorRGBVindController);
  c->SetKeyType(VindController::HOLD);
  c->SetRawKeys(Keys<ColorKey>(0, kColorKeySizes, {Color(0.0f, 1, 0, 0), Color(2.0f, 0, 1, 0)}));
  // Sub-tracks are plain links: the float and the colour controller.
  c->SetSubTracks({f.Get(), nullptr, n.Get()});
  root->AttachController(f.Get());
  root->AttachController(n.Get());
  root->AttachController(c.Get());
  // Value style 4, has-raw byte and key count 5, then two Bezier keys of 36 bytes each.
  EXPECT_EQ(f->StreamBytes(), f->VindController::StreamBytes() + 4 + 5 + 2 * 36);
  // Has-raw byte and key count 5, one TCB key of seven 4-byte fields 28, value style and label
  // count 8. Each label adds 8 for its value and name length plus the text without a terminator:
  // 12 for "four", 8 for the empty name.
  EXPECT_EQ(n->StreamBytes(), n->VindController::StreamBytes() + 5 + 28 + 8 + (8 + 4) + 8);
  // Colour controllers store no value style, only the 5 leading bytes and two keys of 20: a time
  // and four channels.
  EXPECT_EQ(c->StreamBytes(), c->VindController::StreamBytes() + 5 + 2 * 20);
  ExpectStreamRoundTrip({root.Get()});
  root->DetachController(c.Get());
  root->DetachController(n.Get());
  root->DetachController(f.Get());
}

TEST_F(ScalarVindTest, DumpsShowRawAndPublishedKeyCounts) {
  CountedRef<Camera> camera(new Camera);
  camera->SetName("Camera01");
  auto vind = Drive<FloatVindController>(camera.Get(), Camera::FOV_PARAMETER,
                                         Keys<ScalarKey>(1, kScalarKeySizes, {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.0f}}),
                                         VindController::LINEAR);
  vind->SetName("fov");
  vind->SetExposed(1);
  ASSERT_EQ(Export(vind.Get()), 0);
  // The tree is built with the context in place, since its last line counts the keys of the
  // published track, not the raw ones.
  PlayerContextScope published(&context);
  std::unique_ptr<DumpTree> node(vind->BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 3);
  EXPECT_STREQ(node->GetLine(0), "OvkFloatVindController <fov>");
  EXPECT_STREQ(node->GetLine(1), "raw key count = 3");
  EXPECT_STREQ(node->GetLine(2), "vind key count = 3");
  ASSERT_EQ(node->ChildCount(), 1);
  // The base class's lines sit in a child node of their own, which is expanded to read them.
  DumpTree* base = node->ChildAt(0)->Expand();
  const char* expected[] = {"OvkVindController <fov>", "type = 1", "ORT before = 0", "ORT after = 0", "exposed = true",
                            "param ID = 1224"};
  ASSERT_EQ(base->LineCount(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(base->GetLine(i), expected[i]) << i;
  camera->DetachController(vind.Get());
}

TEST_F(ScalarVindTest, TimeRangeSpansTheKeysAlsoBeforeZero) {
  CountedRef<FloatVindController> vind(new FloatVindController);
  vind->ComputeTimeRange();
  EXPECT_EQ(vind->minTime, 0.0f);
  EXPECT_EQ(vind->maxTime, 0.0f);
  // Both keys lie before zero and the later one comes first. A maximum that started from 0 would
  // wrongly stay at 0 instead of -1.
  vind->SetRawKeys(Keys<ScalarKey>(1, kScalarKeySizes, {{-1.0f, 0.0f}, {-2.0f, 0.0f}}));
  vind->ComputeTimeRange();
  EXPECT_EQ(vind->minTime, -2.0f);
  EXPECT_EQ(vind->maxTime, -1.0f);
  CountedRef<ColorRGBVindController> colour(new ColorRGBVindController);
  colour->SetRawKeys(Keys<ColorKey>(0, kColorKeySizes, {Color(3.0f, 0, 0, 0), Color(0.5f, 0, 0, 0)}));
  colour->ComputeTimeRange();
  EXPECT_EQ(colour->minTime, 0.5f);
  EXPECT_EQ(colour->maxTime, 3.0f);
}

// --- hostile streams ---

constexpr int32_t kMarker = 0x13572468;

// Returns a copy of the saved bytes, so callers can patch or cut it freely.
std::vector<uint8_t> Save(Object* top) {
  ObjectStream stream;
  stream.Insert(top);
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  EXPECT_TRUE(stream.SaveToMemory(buffer, size));
  return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

bool Load(const std::vector<uint8_t>& bytes) {
  ObjectStream stream;
  return stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data());
}

// Where the parameter ID (the marker) sits in the saved bytes.
size_t MarkerAt(const std::vector<uint8_t>& bytes) {
  // The search goes byte by byte because fields in the stream are not aligned. Writing the bound
  // as i + 4 also keeps it from wrapping round when there are fewer than four bytes.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    int32_t value;
    std::memcpy(&value, bytes.data() + i, 4);
    if (value == kMarker) return i;
  }
  ADD_FAILURE() << "no marker";
  return 0;
}

// Overwrites four bytes without checking the range: the caller has to make sure that at + 4 lies
// within the vector.
void Patch(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST_F(ScalarVindTest, HostileStreamsFailCleanly) {
  CountedRef<FloatVindController> f(new FloatVindController);
  f->SetParamID(kMarker);
  f->SetRawKeys(Keys<ScalarKey>(1, kScalarKeySizes, {{0.0f, 1.0f}, {1.0f, 2.0f}}));
  CountedRef<IntVindController> n(new IntVindController);
  n->SetParamID(kMarker);
  n->SetRawKeys(Keys<ScalarKey>(1, kScalarKeySizes, {{0.0f, 1.0f}}));
  n->AddLabel(1, "one");
  const std::vector<uint8_t> float_bytes = Save(f.Get()), int_bytes = Save(n.Get());
  // The untouched bytes have to load first; otherwise the failures below would prove nothing about
  // the patched field.
  ASSERT_TRUE(Load(float_bytes));
  ASSERT_TRUE(Load(int_bytes));
  // Offsets from the parameter ID: key type 13 before it, sub-track count
  // after it; then the float's value style, has-raw byte and key count, and
  // the integer's has-raw byte, key count, one key, value style and labels.
  const size_t fp = MarkerAt(float_bytes), np = MarkerAt(int_bytes);
  // From the parameter ID: 8 for the ID and the sub-track count, 1 for the has-raw byte, 4 for the
  // key count, 8 for the one key and 4 for the value style. Here lies the label count; the first
  // name's length is 8 further on, after the count and the label's value.
  const size_t labels = np + 8 + 1 + 4 + 8 + 4;
  const struct {
    const char* what;
    bool is_int;
    size_t at;
    int32_t value;
    bool loads;
  } cases[] = {
      {"key type 7", false, fp - 13, 7, false},
      {"key type -1", true, np - 13, -1, false},
      {"sub-track count -1", false, fp + 4, -1, false},
      {"sub-track count 2^31-1", true, np + 4, INT32_MAX, false},
      {"raw-key count -1", false, fp + 13, -1, false},
      {"raw-key count 2^31-1", false, fp + 13, INT32_MAX, false},
      {"raw-key count one too many", true, np + 9, 2, false},
      {"label count -1", true, labels, -1, false},
      {"label count 2^31-1", true, labels, INT32_MAX, false},
      {"label name past the end", true, labels + 8, 1000, false},
      {"label name length -1", true, labels + 8, -1, false},
      {"value style 9 acts as plain", false, fp + 8, 9, true},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh copy, so one patch is tested at a time. With a key count of 2
    // in place of 1, for example, the second key swallows the value style and the label count, and
    // what follows is misread.
    std::vector<uint8_t> bytes = c.is_int ? int_bytes : float_bytes;
    Patch(bytes, c.at, c.value);
    EXPECT_EQ(Load(bytes), c.loads) << c.what;
  }
  // A has-raw byte other than 0 counts as 1.
  std::vector<uint8_t> bytes = float_bytes;
  // The has-raw byte comes right after the float's four-byte value style at fp + 8.
  bytes[fp + 12] = 0x7F;
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* loaded = ObjectCast<FloatVindController>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetRawKeys(), nullptr);
  EXPECT_EQ(loaded->GetRawKeys()->Count(), 2);
  // Cut anywhere, the records fail without reading past the end.
  for (size_t cut = 0; cut < int_bytes.size(); ++cut) {
    // Each cut gets a vector of its own size, so a read past the end leaves the allocation and a
    // memory checker can catch it. The result of the load is not looked at; what counts is that it
    // returns.
    const std::vector<uint8_t> head(int_bytes.begin(), int_bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    Load(head);
  }
}

TEST_F(ScalarVindTest, SubTrackLinksResolveToTimelineControllersOnly) {
  CountedRef<Node> root(new Node);
  CountedRef<Node> other(new Node);
  CountedRef<FloatVindController> axis(new FloatVindController);
  CountedRef<ColorRGBVindController> compound(new ColorRGBVindController);
  compound->SetSubTracks({axis.Get()});
  root->AttachController(compound.Get());
  root->InsertChild(other.Get());
  // The linked controller sits on the child node while the one that links to it sits on the root,
  // so the link has to be resolved across two objects of the stream.
  other->AttachController(axis.Get());
  const std::vector<uint8_t> bytes = Save(root.Get());
  {
    ObjectStream stream;
    ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
    auto* node = ObjectCast<Node>(stream.TopLevelAt(0));
    ASSERT_NE(node, nullptr);
    auto* c = ObjectCast<ColorRGBVindController>(node->FirstController());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->SubTrackCount(), 1);
    // The link has to lead to a loaded controller of the right class; a null or a different type
    // would make the cast give null.
    EXPECT_NE(ObjectCast<FloatVindController>(c->GetSubTrack(0)), nullptr);
  }
  root->DetachController(compound.Get());
  other->DetachController(axis.Get());
}

}  // namespace
