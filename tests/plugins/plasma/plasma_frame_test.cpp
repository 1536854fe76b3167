// The plasma inside a composition, drawn by the player's layer traversal on
// the real OpenGL device: layers in their order, the device's own viewport,
// and a later layer that sets no blending of its own.
#include "tests/support/gl_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/devices/device_context.h"
#include "engine/player/frame.h"
#include "engine/model/layer.h"
#include "engine/model/scene.h"
#include "engine/model/time_segment.h"
#include "plugins/plasma/plasma_effect.h"
#include "tests/engine/composition_support.h"
#include "tests/engine/param_support.h"
#include "tests/plugins/plasma/gl_stage.h"

using namespace plasma;
using namespace test_support;

namespace {

constexpr int kEnd = 20480;

void set2(ParamC* p, float x, float y) {
  Vector2C v(x, y);
  static_cast<ParamVector2C*>(p)->set_value(0, &v);
}

void set1(ParamC* p, float x) { static_cast<ParamFloatC*>(p)->set_value(0, &x); }

void whole_time(TimeSegmentC* segment) {
  segment->add_key(0);
  segment->add_key(kEnd);
}

// Fills the left half of the layout with half-transparent blue and leaves the
// blending as it finds it, as an effect that draws opaque images does.
class HalfFillEffect : public TestEffect {
 public:
  int render(int, DeviceContextC* devices, TimeContextC*) override {
    DeviceInterfaceC* device = devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER);
    auto* viewport = static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID));
    const RectC layout(Vector2C(0, 0), Vector2C(640, 480));
    viewport->set_ortho(&layout, 0, 640, 480, 0, -1, 1);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 1, 0.5f);
    quad(0, 0, 320, 480);
    return 0;
  }
};

LayerC* layer_with(SceneC* scene, EffectC* effect) {
  LayerC* layer = new LayerC(scene);
  whole_time(layer->get_time_segment());
  whole_time(effect->get_time_segment());
  layer->add_effect(effect);
  return layer;
}

// The drawn picture at (x, y), compared within 2/255.
void expect_drawn(int x, int y, const Rgb& want) {
    const Rgb got = read_rgb(x, y);
  EXPECT_TRUE(near_rgb(got, want)) << "at " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2];
}

}  // namespace

TEST(PlasmaFrame, DrawsThroughTheFrameAndLeavesLaterLayersTheirState) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  DeviceContextC devices;
  auto* device = new OpenGLDeviceC();
  devices.add(device);
  ASSERT_TRUE(open_device(device, WINDOW_OVERLAPPED, 640, 480, 640, 480));
  device->activate();
  // Released before the device, while its context lives; the scene first.
  FileTable files;
  Released<SceneC> scene(new SceneC);
  scene->set_layout_color(ColorC(0, 0, 0, 1));
  PlasmaEffectC* effect = PlasmaEffectC::make();
  ASSERT_NE(effect, nullptr);
  set2(effect->transform_gizmo()->position(), 320, 240);
  set1(effect->ripple_gizmo()->amount(), 0);
  set2(effect->warp_gizmo()->amount(), 0, 0);
  set1(effect->rotation_gizmo()->amount(), 0);
  // Red, green in the bottom row, blue, white above.
  using plasma_test::texel;
  effect->set_default_file(0, files.add(new plasma_test::StageImageC(2, 2, {texel(255, 0, 0), texel(0, 255, 0),
                                                                            texel(0, 0, 255), texel(255, 255, 255)})));

  // Layer 0 ends on top: the fill is drawn after the plasma.
  scene->add_layer(layer_with(scene.get(), new HalfFillEffect));
  scene->add_layer(layer_with(scene.get(), effect));
  // The frame function's device calls up to the swap, whose back buffer is
  // undefined afterwards: the picture is read before it.
  device->begin_frame();
  device->clear(15, scene->get_layout_color(), 1.0f, 0);
  device->begin_draw();
  render_layers(*scene, 0, &devices, nullptr);
  device->end_draw();
  device->end_frame();

  // The plasma's right quadrants, texture (0, 0) at corner 0 (bottom left).
  expect_drawn(400, 180, kGreen);
  expect_drawn(400, 300, kWhite);
  expect_drawn(560, 240, kBlack);
  // Opaque blue over the left half: the plasma's blending is gone.
  expect_drawn(240, 180, kBlue);
  expect_drawn(240, 300, kBlue);
  expect_drawn(80, 240, kBlue);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
