/*
 * Tests the push, pop, reset and set commands of the render state effect against GL's attribute
 * stack. The device's begin_draw pushes one level and end_draw takes the stack back to 0, so
 * inside a frame depth 1 belongs to the device and anything above it to the effects. The tests
 * render effects between those two calls and watch the depth and the GL state. Those about set
 * alone render without a frame, so that the state stays readable afterwards.
 */
#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "tests/plugins/renderstate/render_state_support.h"

using namespace rs_test;
using namespace renderstate;

namespace {

GLint depth() {
  GLint value = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &value);
  return value;
}

struct Recorder {
  static inline std::vector<std::string> calls;
  static void color(GLclampf, GLclampf, GLclampf, GLclampf) { calls.push_back("color"); }
  static void point(GLenum, GLfloat) { calls.push_back("point"); }
};

// The OpenGL device in a device context, framing draws on the test's context.
class RenderStateFrames : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    device_ = static_cast<GraphicsDeviceC*>(opengl_device_desc()->create());
    devices_.add(device_);
  }

  void TearDown() override {
    // The effects go before the base teardown, which resets the entry points and ends the
    // context's use.
    for (RenderStateEffectC* e : effects_) e->release();
    GlTest::TearDown();
  }

  // Builds an effect with the given command and kinds switched on. The fixture keeps the reference
  // and releases it in TearDown, so tests must not release the result.
  RenderStateEffectC* effect(int command, std::initializer_list<int> kinds = {}) {
    effects_.push_back(static_cast<RenderStateEffectC*>(render_state_desc()->create()));
    set_states(effects_.back(), command, kinds);
    return effects_.back();
  }
  void render(RenderStateEffectC* e) { e->render(0, &devices_, nullptr); }

  DeviceContextC devices_;
  GraphicsDeviceC* device_ = nullptr;
  std::vector<RenderStateEffectC*> effects_;
};

TEST_F(RenderStateFrames, PushThenPopRestoresState) {
  RenderStateEffectC* push = effect(COMMAND_PUSH);
  RenderStateEffectC* pop = effect(COMMAND_POP);
  device_->begin_draw();
  ASSERT_EQ(depth(), 1);
  render(push);
  EXPECT_EQ(depth(), 2);
  // Changed directly in GL, so only the pop can bring back the values saved by the push.
  glEnable(GL_BLEND);
  glDepthFunc(GL_GREATER);
  render(pop);
  EXPECT_EQ(depth(), 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint func = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LESS);
  device_->end_draw();
  EXPECT_EQ(depth(), 0);
}

TEST_F(RenderStateFrames, ResetLeavesTheDevicesLevel) {
  RenderStateEffectC* push = effect(COMMAND_PUSH);
  RenderStateEffectC* reset = effect(COMMAND_RESET);
  device_->begin_draw();
  render(push);
  render(push);
  ASSERT_EQ(depth(), 3);
  render(reset);
  // Two levels of the effects' own are dropped, 3 to 1. A second reset finds nothing above the
  // device's level and leaves it alone.
  EXPECT_EQ(depth(), 1);
  render(reset);
  EXPECT_EQ(depth(), 1);
  device_->end_draw();
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderStateFrames, UnmatchedPushIsUndoneEveryFrame) {
  RenderStateEffectC* push = effect(COMMAND_PUSH_SET, {kCull});
  set_int(push->find_state(kCull), 0, 1);
  // GL guarantees only 16 levels on this stack, so a push left behind in each of 20 frames could
  // overflow it.
  for (int frame = 0; frame < 20; ++frame) {
    device_->begin_draw();
    render(push);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    device_->end_draw();
    ASSERT_EQ(depth(), 0) << "frame " << frame;
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderStateFrames, UnmatchedPopKeepsTheDevicesLevel) {
  RenderStateEffectC* pop_set = effect(COMMAND_POP_SET, {kMisc});
  set_int(pop_set->find_state(kMisc), 0, 1);
  RenderStateEffectC* pop = effect(COMMAND_POP);
  device_->begin_draw();
  // Nothing was pushed by an effect, so popping here would take the level that end_draw relies on.
  render(pop);
  EXPECT_EQ(depth(), 1);
  render(pop_set);
  EXPECT_EQ(depth(), 1);
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));  // the set still runs
  device_->end_draw();
  EXPECT_EQ(depth(), 0);
  // The state was set inside the device's level, so end_draw undoes it too.
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderStateFrames, SetAppliesActiveKindsInKindOrder) {
  // Blending's colour, then Point's parameters, although Point was switched on first.
  Recorder::calls.clear();
  StateEntryPointsS entry{};
  entry.blend_color = Recorder::color;
  entry.point_parameter_f = Recorder::point;
  override_entry_points(&entry);
  RenderStateEffectC* set = effect(COMMAND_SET, {kPoint, kBlending});
  set_int(set->find_state(kBlending), 0, 1);
  render(set);
  // Point may call its entry point several times, so only the first and last records are compared.
  ASSERT_GE(Recorder::calls.size(), 2u);
  EXPECT_EQ(Recorder::calls.front(), "color");
  EXPECT_EQ(Recorder::calls.back(), "point");
}

TEST_F(RenderStateFrames, InactiveStatesAndMissingDeviceChangeNothing) {
  RenderStateEffectC* set = effect(COMMAND_SET, {kFog, kLighting});
  set_int(set->find_state(kFog), 0, 1);
  set_int(set->find_state(kLighting), 0, 1);
  // Parameter 0 of Commands is the command itself, so the switch of a kind sits at its number plus
  // one. Lighting's own enable stays 1, which shows that an inactive kind is skipped whatever its
  // values.
  set_command_param(set, kLighting + 1, 0);
  render(set);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

  // Cleared by hand, so that a render reaching GL without a device would turn fog on again.
  glDisable(GL_FOG);
  DeviceContextC empty;
  set->render(0, &empty, nullptr);
  set->render(0, nullptr, nullptr);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  RenderStateEffectC* push = effect(COMMAND_PUSH);
  push->render(0, &empty, nullptr);
  EXPECT_EQ(depth(), 0);

  // "None" and values outside the commands do nothing.
  RenderStateEffectC* none = effect(COMMAND_NONE);
  render(none);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_EQ(depth(), 0);
}

// Animated values are read at the frame's local time.
TEST_F(RenderStateFrames, ValuesAreReadAtTheLocalTime) {
  RenderStateEffectC* set = effect(COMMAND_SET, {kZBuffer});
  ParamIntC* enabled = int_param(set->find_state(kZBuffer), 0);
  // The flag comes before the values, so that times 0 and 100 can hold different ones.
  enabled->add_flags(kParamAnimated);
  const int off = 0, on = 1;
  enabled->set_value(0, &off);
  enabled->set_value(100, &on);
  set->render(0, &devices_, nullptr);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  set->render(100, &devices_, nullptr);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

}  // namespace
