// "ZRK Render State": an effect that draws nothing. Its "Command" pushes or
// pops the OpenGL attribute stack, sets the active state kinds, or resets the
// stack to the device's level, for everything drawn after it in the frame.
// Each switched-on kind owns a state gizmo; switching a kind off keeps it.
// The order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/classes/descriptor_base.h"
#include "engine/model/effect.h"
#include "plugins/renderstate/render_state_gizmo.h"

// Values of "Command".
enum RenderCommandE : int {
  COMMAND_NONE = 0,
  COMMAND_PUSH = 1,
  COMMAND_POP = 2,
  COMMAND_SET = 3,
  COMMAND_PUSH_SET = 4,
  COMMAND_POP_SET = 5,
  COMMAND_RESET = 6,
};

class RenderStateEffectC : public EffectC {
 public:
  // With the "Commands" gizmo holding only "Command" (None) and no states.
  RenderStateEffectC();
  // A snapshot: no gizmos until restore shares its source's.
  explicit RenderStateEffectC(EditableC* source);

  RenderStateEffectC* create() override;
  RenderStateEffectC* create_from(EditableC* source) override;
  // The base, a copy of the other's "Commands" and fresh copies of its active states.
  void copy(const EditableC* other) override;
  // The base, the other's "Commands" and active states, shared.
  void restore(const EditableC* other) override;
  // Chunks 0x1000 (the base), 0x2000 ("Commands"), 0x3000 (the active states).
  int save(FileSaverC* saver) override;
  // An unknown or repeated state kind, or a state gizmo that lacks its
  // kind's parameters at their positions, adds a message and answers 6.
  int load(FileLoaderC* loader) override;
  // 1 + the active states; gizmo i >= 1 is the i-th active state in kind order.
  int get_gizmo_count() override;
  GizmoC* get_gizmo(int index) override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  void set_default_file(int time, FileHandleC* file) override;
  ParamC* get_tool_param(int tool) override;
  int on_param_changed(int gizmo_id, int param_id, int time) override;
  bool hit_test(const Vector2C& point) override;
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  // Runs "Command" when the context holds the OpenGL device. A pop at the
  // device's own level or below pops nothing, so the device's level survives.
  int render(int local_time, DeviceContextC* devices, TimeContextC* time_context) override;
  // Stay zero: the effect draws nothing.
  RectC get_bbox() override;
  Matrix2C* get_corners() override;

  // The GL calls of every active state, in kind order, from values at that time.
  virtual void apply_states(int time);

  // A change of a "Commands" parameter: "Command" adds or removes the kind
  // switches, then the states follow the switches.
  void on_commands_changed(int param_id, int time);
  // Each switched-on kind gets an active state (a fresh gizmo when it has
  // none yet); the others become inactive and keep their gizmos.
  void sync_states();

  // Inspection: the gizmo of a kind with or without its state active, or null.
  RenderStateGizmoC* find_state(int kind, bool* active = nullptr);
  int get_state_count() const { return static_cast<int>(states_.size()); }

 protected:
  ~RenderStateEffectC() override;

 private:
  struct StateEntryS {
    int32_t kind;
    uint8_t active;
    RenderStateGizmoC* gizmo;
  };

  RenderStateGizmoC* copy_gizmo(RenderStateGizmoC* source);
  void release_children();
  int load_states(FileLoaderC* loader);
  void sort_states();

  RenderStateGizmoC* commands_ = nullptr;
  std::vector<StateEntryS> states_;
  Matrix2C transform_;
  RectC bbox_;
  uint8_t extensions_loaded_ = 0;
  // False while the gizmos are shared with the source of a snapshot.
  bool owns_children_ = true;
};

namespace renderstate {

// A fresh gizmo of that kind with its parameters and defaults; null for an
// unknown kind or when allocation fails.
RenderStateGizmoC* build_state_gizmo(EffectC* parent, int kind);
// Whether the gizmo holds at least the kind's parameters, each of the
// expected kind number at its position.
bool state_gizmo_fits(int kind, GizmoC* gizmo);

}  // namespace renderstate

class RenderStateDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr RenderStateDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

// The one descriptor of the effect.
PluginClass::ClassDescC* render_state_desc();
