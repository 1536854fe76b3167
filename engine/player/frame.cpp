#include "engine/player/frame.h"

#include "engine/devices/device_interface.h"
#include "engine/model/effect.h"
#include "engine/model/fetch_ahead.h"
#include "engine/model/layer.h"
#include "engine/model/scene.h"
#include "engine/model/time_context.h"
#include "engine/model/time_segment.h"

namespace {

// Flags of GraphicsDeviceC::clear: colour, depth, stencil and accumulation.
constexpr int kClearAll = 15;

// The top of the next layers' chains, as held, a level per layer drawn:
// three layers ahead the layer object, two ahead its segment and effect
// list, one ahead the segment's key list and the effect drawn first. Only
// reads what an earlier call fetched, and fetches.
void fetch_layers_ahead(const ChildVectorT<LayerC>& layers, int l) {
  const auto at = [&layers](int index) -> const LayerC* {
    return index >= 0 && size_t(index) < layers.size() ? layers[size_t(index)] : nullptr;
  };
  fetch_span(at(l - 3), sizeof(LayerC));
  if (const LayerC* layer = at(l - 2)) {
    fetch_span(layer->held_segment(), sizeof(TimeSegmentC));
    __builtin_prefetch(layer->held_effects().data());
  }
  if (const LayerC* layer = at(l - 1)) {
    if (const TimeSegmentC* segment = layer->held_segment()) segment->fetch_keys(0);
    const auto& effects = layer->held_effects();
    if (!effects.empty()) fetch_span(effects.back(), sizeof(EffectC));
  }
}

}  // namespace

void render_layers(SceneC& scene, int32_t t, DeviceContextC* devices, TimeContextC* time_context) {
  const auto& held = scene.held_layers();
  for (int l = scene.get_layer_count() - 1; l >= 0; --l) {
    fetch_layers_ahead(held, l);
    LayerC* layer = scene.get_layer(l);
    if (layer == nullptr) continue;
    TimeSegmentC* layer_segment = layer->get_time_segment();
    if (layer_segment == nullptr || !layer_segment->is_active(t)) continue;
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
  if (before_flush) before_flush();
  device.flush();
}
