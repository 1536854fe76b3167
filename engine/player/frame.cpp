/*
 * Draws the active effects of a scene between the device's begin and end calls. render_frame
 * builds on draw_frame and adds the hook and the flush, so a caller that wants the picture left
 * unshown stops at draw_frame.
 */
#include "engine/player/frame.h"

#include "engine/devices/device_interface.h"
#include "engine/model/effect.h"
#include "engine/model/layer.h"
#include "engine/model/scene.h"
#include "engine/model/time_context.h"
#include "engine/model/time_segment.h"

namespace {

// Flags of GraphicsDeviceC::clear: colour, depth, stencil and accumulation.
constexpr int kClearAll = 15;

}  // namespace

void render_layers(SceneC& scene, int32_t t, DeviceContextC* devices, TimeContextC* time_context) {
  for (int l = scene.get_layer_count() - 1; l >= 0; --l) {
    LayerC* layer = scene.get_layer(l);
    if (layer == nullptr) continue;
    TimeSegmentC* layer_segment = layer->get_time_segment();
    if (layer_segment == nullptr || !layer_segment->is_active(t)) continue;
    // Times are nested: at t 1000, with a layer offset of 200 and an effect offset of 300, the
    // effect's segment is tested at 800 and the effect renders at 500.
    const int32_t layer_time = t - layer_segment->get_offset();
    for (int e = layer->get_effect_count() - 1; e >= 0; --e) {
      EffectC* effect = layer->get_effect(e);
      if (effect == nullptr) continue;
      TimeSegmentC* segment = effect->get_time_segment();
      if (segment == nullptr || !segment->is_active(layer_time)) continue;
      effect->render(layer_time - segment->get_offset(), devices, time_context);
    }
  }
}

void draw_frame(GraphicsDeviceC& device, SceneC& scene, int32_t t, DeviceContextC* devices,
                TimeContextC* time_context) {
  // A null time context is accepted here, but the effects are handed the same null pointer.
  if (time_context != nullptr) time_context->set_frame_value(1);
  device.activate();
  device.begin_frame();
  device.clear(kClearAll, scene.get_layout_color(), 1.0f, 0);
  device.begin_draw();
  render_layers(scene, t, devices, time_context);
  device.end_draw();
  device.end_frame();
}

void render_frame(GraphicsDeviceC& device, SceneC& scene, int32_t t, DeviceContextC* devices,
                  TimeContextC* time_context, const std::function<void()>& before_flush) {
  draw_frame(device, scene, t, devices, time_context);
  // The default argument is an empty function, and calling that would throw.
  if (before_flush) before_flush();
  device.flush();
}
