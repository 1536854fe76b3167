// A scene of layers as an animated composition has them: each layer one
// Simple Image effect whose position, rotation and fill colour carry keys.
#pragma once
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "engine/model/layer.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene.h"
#include "engine/model/time_segment.h"
#include "engine/model/value_types.h"
#include "plugins/image/simple_image.h"
#include "plugins/image/simple_image_parts.h"

namespace bench {

// Builds a scene in memory for benchmarks to run on. keyed_image_scene makes the layers and
// effects, and add_keys fills one parameter track at a time from a function of the key index. Keys
// fall at times 0, 256 and so on up to 1792, so nearly all of the 1048576 units of scene length
// lie after the last key.
constexpr int kKeysPerTrack = 8;
constexpr int kKeySpacing = 256;
constexpr int kSceneLength = 1 << 20;

// value(k) is the value of key k.
template <class P, class Value>
void add_keys(ParamGizmoC* gizmo, int id, Value value) {
  // The cast is unchecked and the result is used at once, so id must exist in this gizmo and name
  // a parameter of type P.
  P* param = static_cast<P*>(gizmo->find_param(id));
  param->add_flags(kParamAnimated);
  for (int k = 0; k < kKeysPerTrack; ++k) {
    const auto v = value(k);
    param->set_value(k * kKeySpacing, &v);
  }
}

inline SceneC* keyed_image_scene(int layers) {
  SceneC* scene = new SceneC;
  scene->set_tempo(120, 4, 1, 1);
  scene->set_length(kSceneLength);
  scene->set_layout_size(640, 480);
  for (int l = 0; l < layers; ++l) {
    LayerC* layer = new LayerC(scene);
    layer->get_time_segment()->add_key(0);
    layer->get_time_segment()->add_key(kSceneLength);
    EffectC* effect = static_cast<EffectC*>(simple_image_desc()->create());
    effect->get_time_segment()->add_key(0);
    effect->get_time_segment()->add_key(kSceneLength);
    auto* transform = static_cast<ParamGizmoC*>(effect->get_gizmo(0));
    auto* attributes = static_cast<ParamGizmoC*>(effect->get_gizmo(1));
    // The remainders keep positions inside the 640 by 480 layout: layer 2, key 3 gives (107, 53).
    add_keys<ParamVector2C>(transform, IMAGE_POSITION, [l](int k) {
      return Vector2C(float((l * 37 + k * 11) % 640), float((l * 7 + k * 13) % 480));
    });
    add_keys<ParamFloatC>(transform, IMAGE_ROTATION, [](int k) { return float(k * 45); });
    // Converting k to float first avoids integer division, so the first component climbs from 0 to
    // 0.875.
    add_keys<ParamColorC>(attributes, IMAGE_FILL_COLOR,
                          [](int k) { return ColorC(float(k) / kKeysPerTrack, 0.5f, 1.0f, 1.0f); });
    layer->add_effect(effect);
    scene->add_layer(layer);
  }
  return scene;
}

}  // namespace bench
