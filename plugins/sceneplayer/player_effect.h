// "ZRK KVO Player": draws a 3D scene imported by the KVO scene importer into
// a rectangle of its layer, through a camera of the scene, and mirrors the
// values the scene's timeline controllers expose as extra parameter groups
// so that the composition's key tracks animate the scene. Each frame runs
// inside an attribute push and pop (also of the client state and of both
// matrices), so nothing the scene sets reaches later layers. The order of
// the virtual operations is the binary interface with plug-in modules; add
// nothing in between.
#pragma once
#include <memory>

#include "engine/classes/descriptor_base.h"
#include "engine/model/child_list.h"
#include "engine/model/effect.h"
#include "engine/model/time_context.h"
#include "engine/model/value_types.h"
#include "plugins/sceneplayer/player_gizmos.h"
#include "scenegraph/core/counted_ref.h"

class Camera;
class KVOParamSetC;
class PlayerContext;
class ViewportInterfaceC;
class KVOSceneImporterC;
class VindOGLRenderer;

class KVOPlayerEffectC : public EffectC {
 public:
  // With "Transform", "Attributes", an empty parameter set and a 320 x 200 renderer.
  KVOPlayerEffectC();
  // A snapshot: it shares its source's gizmos, set and renderer once restored.
  explicit KVOPlayerEffectC(EditableC* source);

  KVOPlayerEffectC* create() override;
  KVOPlayerEffectC* create_from(EditableC* source) override;
  // The base, the gizmos' values, the last time and a deep copy of the set.
  void copy(const EditableC* other) override;
  // The base, the last time and, for a snapshot, the other's gizmos and set,
  // shared; a live effect takes their values instead. Sets the loaded flag.
  void restore(const EditableC* other) override;
  // 0x1000 base, 0x1500 last time, 0x2000 "Transform", 0x3000 "Attributes",
  // 0x4000 the parameter set; every chunk version 1.
  int save(FileSaverC* saver) override;
  // The chunks in any order, others skipped; a failing parameter-set load
  // ends the load with 5. Sets the loaded flag.
  int load(FileLoaderC* loader) override;
  // Re-evaluates "Scene" at the last time first: 2, plus the set's groups
  // while a scene is current.
  int get_gizmo_count() override;
  // 0 "Transform", 1 "Attributes", then the set's groups in display order
  // (their parent becomes this effect).
  GizmoC* get_gizmo(int index) override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  // "Scene" at that time, inside the undo pair when a receiver is set.
  void set_default_file(int time, FileHandleC* file) override;
  // 1 "Position", 3 "Scale".
  ParamC* get_tool_param(int tool) override;
  // Inside the layer rectangle, edges included.
  bool hit_test(const Vector2C& point) override;
  // Takes a copy of the time context, starts GLEW and probes the renderer.
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) override;
  RectC get_bbox() override;
  Matrix2C* get_corners() override;

  virtual VindOGLRenderer* get_renderer();
  // The renderer later frames draw with, in place of the effect's own (tests
  // hand in one that records its calls); null is ignored. Takes a reference.
  void set_renderer(VindOGLRenderer* renderer);

  // "Scene" changed (from the attributes gizmo): a new scene labels the
  // cameras and exports its parameters, unless a loaded set is kept.
  void on_scene_changed(int time);

  // Inspection.
  KVOParamSetC* param_set() const { return params_; }
  KVOSceneImporterC* current_scene() const { return scene_; }
  float scale_aspect() const { return scale_aspect_; }
  int last_time() const { return last_time_; }
  bool loaded() const { return loaded_; }
  const Vector2C* corner_points() const { return corners_; }
  KVOTransformGizmoC* transform_gizmo() const { return static_cast<KVOTransformGizmoC*>(gizmos_.at(0)); }
  KVOAttributesGizmoC* attributes_gizmo() const { return static_cast<KVOAttributesGizmoC*>(gizmos_.at(1)); }

 protected:
  ~KVOPlayerEffectC() override;

 private:
  // Steps 2 to 4 of a frame: layer matrix, rectangle, corners, scale aspect,
  // camera index and current scene at time t.
  void evaluate(int t, int* camera_index);
  // Labels, range and parameter export for a new current scene.
  void take_scene(KVOSceneImporterC* scene);
  void export_parameters();
  // Everything of a frame that needs a scene, a camera and the viewport.
  void draw_scene(PlayerContext* context, int t, int camera_index, ViewportInterfaceC* viewport);
  // Gizmos, set and renderer of this effect's own in place of shared ones;
  // false when one cannot be made.
  bool own_parts();

  ChildListT<GizmoC> gizmos_{true};
  KVOParamSetC* params_ = nullptr;
  bool owns_params_ = true;
  CountedRef<VindOGLRenderer> renderer_;
  float scale_aspect_ = 1.0f;
  Vector2C size_{320, 200};
  Matrix2C layer_matrix_;
  RectC layer_rect_;
  Vector2C corners_[4];
  int last_time_ = 0;
  KVOSceneImporterC* scene_ = nullptr;
  bool loaded_ = false;
};

class KVOPlayerDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr KVOPlayerDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

PluginClass::ClassDescC* kvo_player_desc();

// The camera view multiplied into the current model-view matrix: the fixed
// rotations of a TARGET camera's view axis and flip, the rotation with rows
// r, u' and d (d = -direction), the roll about d and the move by -location.
void apply_camera_view(const Camera& camera);
