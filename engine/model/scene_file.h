// The interface of the "Scene" importable: a file whose content is a whole
// nested composition, answered in the slot after ImportableC's last
// operation. The class itself is a built-in plug-in; the engine reaches
// nested compositions only through scene_of.
#pragma once
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "engine/model/importable.h"
#include "engine/model/layer.h"
#include "engine/model/param_file.h"
#include "engine/model/scene.h"

class FileHandleC;

class SceneFileC : public ImportableC {
 public:
  SceneFileC();
  explicit SceneFileC(EditableC* source);

  virtual SceneC* get_scene() = 0;

 protected:
  ~SceneFileC() override;
};

// The nested composition of a "Scene" importable. Null for none and for an
// importable of another class: a link or file parameter patched by index can
// name a folder or any other entry.
SceneC* scene_of(ImportableC* importable);
SceneC* scene_of(FileHandleC* file);

// Every file parameter of the composition's effects, layer by layer, effect
// by effect, gizmo by gizmo, in order, until visit answers false.
template <class Visit>
void for_each_file_param(SceneC* scene, Visit visit) {
  constexpr int kFileParamType = 7;
  for (int l = 0; scene && l < scene->get_layer_count(); ++l) {
    LayerC* layer = scene->get_layer(l);
    for (int e = 0; layer && e < layer->get_effect_count(); ++e) {
      EffectC* effect = layer->get_effect(e);
      for (int g = 0; effect && g < effect->get_gizmo_count(); ++g) {
        GizmoC* gizmo = effect->get_gizmo(g);
        for (int p = 0; gizmo && p < gizmo->get_param_count(); ++p) {
          ParamC* param = gizmo->get_param(p);
          if (param && param->get_type() == kFileParamType && !visit(static_cast<ParamFileC*>(param))) return;
        }
      }
    }
  }
}
