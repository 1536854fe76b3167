// The plasma effect: an image drawn over a finely divided quad whose texture
// coordinates ripple, warp and rotate with time. Its five parameter groups
// keep their parameters as members and save them as numbered chunks.
#pragma once
#include <cstdint>

#include "engine/classes/class_desc.h"
#include "engine/model/child_list.h"
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "engine/model/importable.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/model/value_types.h"
#include "plugins/plasma/plasma_grid.h"

namespace plasma {

// Render modes of the "Render mode" parameter.
enum RenderModeE : int { RENDER_NORMAL = 0, RENDER_ADD = 1, RENDER_MULT = 2 };

// Where each parameter of a group goes in the file, in the order written.
struct ParamChunkS {
  int index;
  uint32_t chunk;
};

// A gizmo of a fixed set of parameters. It owns them unless it shares them
// with the gizmo it is a snapshot of; a deep copy always leaves it owning
// duplicates.
class MemberGizmoC : public GizmoC {
 public:
  static constexpr int kMaxParams = 5;

  int get_param_count() override { return count_; }
  ParamC* get_param(int index) override;
  // GizmoC::copy, then duplicates of the other's parameters.
  void copy(const EditableC* other) override;
  // GizmoC::restore, then the other's parameters, shared.
  void restore(const EditableC* other) override;
  // Chunk 0x1000 with the gizmo's fields, then one chunk per parameter.
  int save(FileSaverC* saver) override;
  // Chunks of other ids or versions are skipped.
  int load(FileLoaderC* loader) override;

  // False when a parameter could not be made.
  bool complete() const;

 protected:
  MemberGizmoC(const char* name, const ParamChunkS* chunks, int count);
  MemberGizmoC(EditableC* source, const ParamChunkS* chunks, int count);
  ~MemberGizmoC() override;

  // count_ places in chunk-table order; shared with the source while a
  // snapshot has none of its own.
  ChildListT<ParamC> params_;

 private:
  const ParamChunkS* chunks_;
  int count_;
};

// Ordinary and snapshot construction of a gizmo class G.
template <class G>
class GizmoT : public MemberGizmoC {
 public:
  GizmoC* create() override;
  GizmoC* create_from(EditableC* source) override;

 protected:
  using MemberGizmoC::MemberGizmoC;
};

class TransformGizmoC : public GizmoT<TransformGizmoC> {
 public:
  TransformGizmoC();
  explicit TransformGizmoC(EditableC* source);
  ParamVector2C* position() { return static_cast<ParamVector2C*>(params_.at(0)); }
  ParamVector2C* pivot() { return static_cast<ParamVector2C*>(params_.at(1)); }
  ParamFloatC* rotation() { return static_cast<ParamFloatC*>(params_.at(2)); }
  ParamVector2C* scale() { return static_cast<ParamVector2C*>(params_.at(3)); }
};

class AttributesGizmoC : public GizmoT<AttributesGizmoC> {
 public:
  AttributesGizmoC();
  explicit AttributesGizmoC(EditableC* source);
  ParamVector2C* size() { return static_cast<ParamVector2C*>(params_.at(0)); }
  ParamColorC* color() { return static_cast<ParamColorC*>(params_.at(1)); }
  ParamIntC* render_mode() { return static_cast<ParamIntC*>(params_.at(2)); }
  ParamVector2C* tile() { return static_cast<ParamVector2C*>(params_.at(3)); }
  ParamFileC* image() { return static_cast<ParamFileC*>(params_.at(4)); }
};

class RippleGizmoC : public GizmoT<RippleGizmoC> {
 public:
  RippleGizmoC();
  explicit RippleGizmoC(EditableC* source);
  ParamFloatC* amount() { return static_cast<ParamFloatC*>(params_.at(0)); }
  ParamVector2C* center() { return static_cast<ParamVector2C*>(params_.at(1)); }
  ParamFloatC* frequency() { return static_cast<ParamFloatC*>(params_.at(2)); }
  ParamFloatC* speed() { return static_cast<ParamFloatC*>(params_.at(3)); }
};

class WarpGizmoC : public GizmoT<WarpGizmoC> {
 public:
  WarpGizmoC();
  explicit WarpGizmoC(EditableC* source);
  ParamVector2C* amount() { return static_cast<ParamVector2C*>(params_.at(0)); }
  ParamVector2C* center() { return static_cast<ParamVector2C*>(params_.at(1)); }
  ParamVector2C* frequency() { return static_cast<ParamVector2C*>(params_.at(2)); }
  ParamVector2C* speed() { return static_cast<ParamVector2C*>(params_.at(3)); }
};

class RotationGizmoC : public GizmoT<RotationGizmoC> {
 public:
  RotationGizmoC();
  explicit RotationGizmoC(EditableC* source);
  ParamFloatC* amount() { return static_cast<ParamFloatC*>(params_.at(0)); }
  ParamVector2C* center() { return static_cast<ParamVector2C*>(params_.at(1)); }
  ParamVector2C* speed() { return static_cast<ParamVector2C*>(params_.at(2)); }
};

// What render read at its time, kept for inspection between frames.
struct FrameValuesS {
  ColorC color{1, 1, 1, 1};
  int render_mode = RENDER_NORMAL;
  DistortionS distortion;
};

class PlasmaEffectC : public EffectC {
 public:
  static constexpr int kGizmoCount = 5;

  // A new effect with its five gizmos; null when something could not be made.
  static PlasmaEffectC* make();

  PlasmaEffectC* create() override;
  PlasmaEffectC* create_from(EditableC* source) override;
  // EffectC::copy, then duplicates of the other's gizmos.
  void copy(const EditableC* other) override;
  // EffectC::restore, then the other's gizmos, shared.
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  int get_gizmo_count() override { return kGizmoCount; }
  GizmoC* get_gizmo(int index) override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  void set_default_file(int time, FileHandleC* file) override;
  ParamC* get_tool_param(int tool) override;
  bool hit_test(const Vector2C& point) override;
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) override;
  RectC get_bbox() override { return bbox_; }
  Matrix2C* get_corners() override { return &transform_; }

  const Vector2C* corner_points() const { return corners_; }
  const FrameValuesS& frame_values() const { return values_; }

  TransformGizmoC* transform_gizmo() { return static_cast<TransformGizmoC*>(gizmos_.at(0)); }
  AttributesGizmoC* attributes_gizmo() { return static_cast<AttributesGizmoC*>(gizmos_.at(1)); }
  RippleGizmoC* ripple_gizmo() { return static_cast<RippleGizmoC*>(gizmos_.at(2)); }
  WarpGizmoC* warp_gizmo() { return static_cast<WarpGizmoC*>(gizmos_.at(3)); }
  RotationGizmoC* rotation_gizmo() { return static_cast<RotationGizmoC*>(gizmos_.at(4)); }

 protected:
  PlasmaEffectC();
  explicit PlasmaEffectC(EditableC* source);
  ~PlasmaEffectC() override;

 private:
  bool has_gizmos() const;
  // Transform, corners and bounding rectangle at time t.
  void place(int t, Vector2C* size);
  // The frame's values at time t, scaled as drawing uses them.
  void read_values(int t, const Vector2C& size);
  // The image importable in effect at time t and its local time; null when
  // the file has none or it supplies no texture.
  ImageImportableC* image_at(int t, int* file_time);

  // Transform, Attributes, Ripple, Warp, Rotation; none in a snapshot until restore.
  ChildListT<MemberGizmoC> gizmos_{false};
  Matrix2C transform_;
  RectC bbox_;
  Vector2C corners_[4];
  FrameValuesS values_;
};

// The module's one class descriptor.
PluginClass::ClassDescC* plasma_descriptor();

}  // namespace plasma
