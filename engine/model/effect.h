// The base of every effect plug-in class: a named object with flags, its own
// time segment and a parent layer, holding gizmos (parameter groups) of the
// derived class. The player calls render once per frame with the
// effect-local time. The order of the virtual operations is the binary
// interface with plug-in modules; add nothing in between.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/classes/class_id.h"
#include "engine/model/editable.h"
#include "engine/model/value_types.h"

class DeviceContextC;
class FileHandleC;
class GizmoC;
class LayerC;
class ParamC;
class TimeContextC;
class TimeSegmentC;

inline constexpr uint32_t kEffectDefaultFlags = 0x24;

// Reasons handed to initialize.
inline constexpr int kInitPlaybackStart = 1;
inline constexpr int kInitDevicesAgain = 2;

class EffectC : public EditableC {
 public:
  // With a new, empty time segment of its own.
  EffectC();
  // A snapshot: no time segment until restore shares its source's.
  explicit EffectC(EditableC* source);

  // Name, flags, parent, and the other's time segment copied into this one's own.
  void copy(const EditableC* other) override;
  // Name, flags, parent and the other's time segment, shared.
  void restore(const EditableC* other) override;
  // Name (at most 255 characters), flags, then the time segment's chunks;
  // derived classes wrap this in a chunk of their own.
  int save(FileSaverC* saver) override;
  // A stored name of 256 characters or more ends the load with 5.
  int load(FileLoaderC* loader) override;

  virtual void set_name(const char* name);
  virtual const char* get_name();
  virtual int get_gizmo_count() = 0;
  // Null for an index out of range.
  virtual GizmoC* get_gizmo(int index) = 0;
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t flags);
  virtual void remove_flags(uint32_t flags);
  virtual void toggle_flags(uint32_t flags);
  virtual uint32_t get_flags();
  virtual TimeSegmentC* get_time_segment();
  virtual SuperClassIdC get_super_class_id();
  virtual ClassIdC get_class_id() = 0;
  // The plug-in's display name.
  virtual const char* get_class_name() = 0;
  // Makes the file the effect's main input at that time; effects without
  // file input do nothing.
  virtual void set_default_file(int time, FileHandleC* file) = 0;
  // The parameter an editing tool of kind 1 to 4 changes; null for others.
  virtual ParamC* get_tool_param(int tool) = 0;
  // A parameter of gizmo gizmo_id changed at that time; the base answers 0.
  virtual int on_param_changed(int gizmo_id, int param_id, int time);
  virtual bool hit_test(const Vector2C& point) = 0;
  virtual int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) = 0;
  virtual int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) = 0;
  // The screen rectangle as last drawn.
  virtual RectC get_bbox() = 0;
  // The placement matrix computed by the last render.
  virtual Matrix2C* get_corners() = 0;

  // Set by the layer that holds the effect; not owned.
  void set_parent(LayerC* layer) { parent_ = layer; }
  LayerC* get_parent() const { return parent_; }

 protected:
  ~EffectC() override;

 private:
  std::string name_;
  uint32_t flags_ = kEffectDefaultFlags;
  TimeSegmentC* segment_ = nullptr;
  LayerC* parent_ = nullptr;
  // False while the segment is shared with the object this one is a snapshot of.
  bool owns_segment_ = false;
};

// One gizmo of an effect and the chunk it is stored in.
struct GizmoChunkS {
  uint32_t chunk;
  EditableC* gizmo;  // null: the chunk is written empty
};

// The chunks of an effect with fixed gizmos: the EffectC part in base_chunk,
// then each gizmo in its own chunk, every chunk of version 1.
int save_effect_and_gizmos(EffectC* effect, FileSaverC* saver, uint32_t base_chunk,
                           std::initializer_list<GizmoChunkS> gizmos);
// The inverse: chunks of version 1 go to the EffectC part or to their gizmo,
// others are skipped.
int load_effect_and_gizmos(EffectC* effect, FileLoaderC* loader, uint32_t base_chunk,
                           std::initializer_list<GizmoChunkS> gizmos);

