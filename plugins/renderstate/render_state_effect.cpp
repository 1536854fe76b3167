/*
 * Turns a "Command" parameter and a set of switched-on state gizmos into OpenGL state changes. An
 * edit of "Commands" reaches on_commands_changed, which adds or drops the kind switches and has
 * sync_states bring states_ in line with them. At draw time render moves the attribute stack and,
 * for the three Set commands, apply_states reads the active gizmos and hands their values to
 * renderstate::apply_state. Drawing and gizmo numbering rely on states_ holding one entry per
 * kind, in kind order. owns_children_ tells whether the gizmos may be released here, so code that
 * replaces them must settle that flag too.
 */
#include "plugins/renderstate/render_state_effect.h"

#include <algorithm>
#include <new>
#include <string>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/io/field_io.h"
#include "engine/model/param_kinds.h"
#include "plugins/renderstate/render_state_kinds.h"

using renderstate::kKindCount;
using renderstate::ShapeE;
using renderstate::StateKindS;
using renderstate::StateParamS;
using renderstate::StateValueS;

constexpr PluginClass::ClassInfoS RenderStateDescC::info{
    PluginClass::CLASS_TYPE_EFFECT,
    plugin_class_id(1),
    SuperClassIdC(class_ids::kSuperEffect),
    "ZRK Render State",
    "ZRK Render State Effect",
    "res://RenderStateHelp.html",
    nullptr,
    0,
    &PluginClass::kOpenGLDeviceClassId,
};

namespace {

// constinit forces construction at compile time, so render_state_desc can hand out the address
// even while other static objects are still being initialized.
constinit RenderStateDescC render_state_descriptor;

constexpr uint32_t kEffectChunk = 0x1000;
constexpr uint32_t kCommandsChunk = 0x2000;
constexpr uint32_t kStatesChunk = 0x3000;
constexpr uint32_t kStateChunk = 0x4000;
constexpr uint32_t kChunkHeader = 12;
// Selects the attribute groups that glPushAttrib saves. A group left out here would keep its
// changes after the matching pop.
constexpr GLbitfield kAllAttributes = 0xFFFFF;

// Indexed by RenderCommandE, so the order must follow the enumerators. The constructor also spells
// out the size, as 7 labels and a maximum of 6.
constexpr const char* kCommandLabels[] = {"None",           "Push State",     "Pop State",  "Set State",
                                          "Push+Set State", "Pop+Set State", "Reset State"};

void add_labels(ParamIntC* param, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) param->add_label(i, names[i]);
}

// The value of an int parameter; fallback for a missing one or another kind.
int int_value(ParamC* param, int time, int fallback) {
  // Type 1 marks an int parameter; the cast below is valid only because of this test.
  if (!param || param->get_type() != 1) return fallback;
  int value = fallback;
  static_cast<ParamIntC*>(param)->get_value(time, &value);
  return value;
}

// Builds the parameter for one table row, with the row's shape choosing the factory, the range and
// the labels. A null result means the factory failed or the shape has no case here.
ParamC* new_state_param(GizmoC* gizmo, const StateParamS& spec, int id) {
  // Defaults are stored as floats, even for whole numbers. The largest one in the tables, 65535,
  // is far below 2^24, so the conversion back is exact.
  const int whole = static_cast<int>(spec.value[0]);
  switch (spec.shape) {
    case ShapeE::kSwitchFT:
    case ShapeE::kSwitchDE:
    case ShapeE::kChoice: {
      // The parameter holds a position in the label table, not a GL constant. Eight labels
      // therefore give the range 0 to 7, and pick translates the position when the state is
      // applied.
      ParamIntC* param = new_param_int(gizmo, spec.name, whole, id, 2, true, 0, spec.labels->count - 1, 1);
      if (param)
        for (int i = 0; i < spec.labels->count; ++i) param->add_label(i, spec.labels->labels[i].name);
      return param;
    }
    case ShapeE::kNumber:
      return new_param_int(gizmo, spec.name, whole, id, 1, true, spec.min, spec.max, 1);
    case ShapeE::kValue:
      return new_param_float(gizmo, spec.name, spec.value[0], id, 1, true, 0, 0, 0.01f);
    case ShapeE::kUnit:
      return new_param_float(gizmo, spec.name, spec.value[0], id, 1, true, 0, 1, 0.01f);
    case ShapeE::kColor: {
      const ColorC colour(spec.value[0], spec.value[1], spec.value[2], spec.value[3]);
      return new_param_color(gizmo, spec.name, &colour, id, 0x10, true);
    }
  }
  return nullptr;
}

// Evaluates the kind's parameters by position; false when the gizmo does not fit.
bool read_state_values(int kind, RenderStateGizmoC* gizmo, int time, StateValueS* values) {
  const StateKindS* table = renderstate::state_kind(kind);
  // The fit check makes the rest of the loop valid: it proves that the first table->count
  // parameters exist and have the types the casts below assume.
  if (!table || !renderstate::state_gizmo_fits(kind, gizmo)) return false;
  for (int i = 0; i < table->count; ++i) {
    ParamC* param = gizmo->get_param(i);
    // Slot i belongs to table row i. The member written (i, f or c) follows from the parameter
    // type, and apply_state reads that same member for the row.
    StateValueS& v = values[i];
    switch (param->get_type()) {
      case 1:
        static_cast<ParamIntC*>(param)->get_value(time, &v.i);
        break;
      case 2:
        static_cast<ParamFloatC*>(param)->get_value(time, &v.f);
        break;
      case 5: {
        ColorC colour(0, 0, 0, 1);
        static_cast<ParamColorC*>(param)->get_value(time, &colour);
        v.c[0] = colour.r;
        v.c[1] = colour.g;
        v.c[2] = colour.b;
        v.c[3] = colour.a;
        break;
      }
    }
  }
  return true;
}

}  // namespace

DataBlockC* RenderStateDescC::create() { return new (std::nothrow) RenderStateEffectC; }
PluginClass::ClassDescC* render_state_desc() { return &render_state_descriptor; }

namespace renderstate {

// Parameter i gets both position i and id i. state_gizmo_fits and read_state_values go by the
// position, so the table order must be kept here.
RenderStateGizmoC* build_state_gizmo(EffectC* parent, int kind) {
  const StateKindS* table = state_kind(kind);
  if (!table) return nullptr;
  RenderStateGizmoC* gizmo = new (std::nothrow) RenderStateGizmoC(parent, table->name, kind);
  if (!gizmo) return nullptr;
  for (int i = 0; i < table->count; ++i) {
    ParamC* param = new_state_param(gizmo, table->params[i], i);
    if (!param) {
      // A partly filled gizmo would not fit its kind, so one failed parameter gives up the whole
      // gizmo, along with those already added.
      gizmo->release();
      return nullptr;
    }
    gizmo->add_param(param);
  }
  return gizmo;
}

bool state_gizmo_fits(int kind, GizmoC* gizmo) {
  const StateKindS* table = state_kind(kind);
  // Surplus parameters are accepted, and just the first table->count are checked. Alpha State has
  // three rows, so a gizmo with four parameters fits if the first three have types 1, 1 and 2.
  if (!table || !gizmo || gizmo->get_param_count() < table->count) return false;
  for (int i = 0; i < table->count; ++i) {
    ParamC* param = gizmo->get_param(i);
    if (!param || param->get_type() != param_type_of(table->params[i].shape)) return false;
  }
  return true;
}

}  // namespace renderstate

RenderStateEffectC::RenderStateEffectC() {
  commands_ = new (std::nothrow) RenderStateGizmoC(this, "Commands", 0);
  // commands_ can stay null after a failed allocation, which is why the other methods test it
  // before use.
  if (!commands_) return;
  ParamIntC* command = new_param_int(commands_, "Command", COMMAND_NONE, 0, 2, false, 0, 6, 1);
  if (command) add_labels(command, kCommandLabels, 7);
  // add_param ignores null, so if the parameter could not be made the gizmo stays empty and
  // int_value later falls back to COMMAND_NONE.
  commands_->add_param(command);
}

RenderStateEffectC::RenderStateEffectC(EditableC* source) : EffectC(source), owns_children_(false) {}

RenderStateEffectC::~RenderStateEffectC() { release_children(); }

// Releases the gizmos if this effect owns them and otherwise just forgets them, since their owner
// still uses them. Either way the effect ends up without gizmos, ready for the destructor or for
// copy to install new ones.
void RenderStateEffectC::release_children() {
  if (owns_children_) {
    if (commands_) commands_->release();
    for (StateEntryS& entry : states_) entry.gizmo->release();
  }
  commands_ = nullptr;
  states_.clear();
}

RenderStateEffectC* RenderStateEffectC::create() { return new (std::nothrow) RenderStateEffectC; }
RenderStateEffectC* RenderStateEffectC::create_from(EditableC* source) {
  return new (std::nothrow) RenderStateEffectC(source);
}

RenderStateGizmoC* RenderStateEffectC::copy_gizmo(RenderStateGizmoC* source) {
  if (!source) return nullptr;
  // Made with this effect as parent: a gizmo's copy keeps its own parent.
  RenderStateGizmoC* gizmo = new (std::nothrow) RenderStateGizmoC(this, "", 0);
  if (gizmo) gizmo->copy(source);
  return gizmo;
}

void RenderStateEffectC::copy(const EditableC* other) {
  const RenderStateEffectC& o = *static_cast<const RenderStateEffectC*>(other);
  if (&o == this) return;
  EffectC::copy(other);
  // The copies are made first, so copying from a snapshot of this effect is safe.
  RenderStateGizmoC* commands = copy_gizmo(o.commands_);
  std::vector<StateEntryS> states;
  for (const StateEntryS& entry : o.states_) {
    // Inactive entries are left behind, so the copy does not inherit the settings kept for kinds
    // that are switched off.
    if (!entry.active) continue;
    if (RenderStateGizmoC* gizmo = copy_gizmo(entry.gizmo)) {
      // Name and id are set from the kind, whatever the gizmo copy brought along. The source order
      // is kept, so the new list needs no sorting.
      gizmo->set_name(renderstate::state_kind(entry.kind)->name);
      gizmo->set_id(entry.kind);
      states.push_back({entry.kind, 1, gizmo});
    }
  }
  release_children();
  commands_ = commands;
  states_.swap(states);
  // Must come after release_children, which still needs the old flag to decide about the old
  // gizmos. The new ones were made here, so even a snapshot owns them now.
  owns_children_ = true;
}

void RenderStateEffectC::restore(const EditableC* other) {
  const RenderStateEffectC& o = *static_cast<const RenderStateEffectC*>(other);
  if (&o == this) return;
  EffectC::restore(other);
  std::vector<StateEntryS> states;
  for (const StateEntryS& entry : o.states_)
    if (entry.active) states.push_back(entry);
  // A snapshot's own copies from an earlier copy go; shared gizmos stay.
  if (owns_children_ && is_snapshot()) {
    // Compares pointers, not contents. A gizmo that the source also lists is about to be listed
    // here again, so releasing it would leave both effects with a dangling pointer.
    auto shared = [&](RenderStateGizmoC* g) {
      if (g == o.commands_) return true;
      for (const StateEntryS& entry : states)
        if (entry.gizmo == g) return true;
      return false;
    };
    if (commands_ && !shared(commands_)) commands_->release();
    for (StateEntryS& entry : states_)
      if (!shared(entry.gizmo)) entry.gizmo->release();
  }
  commands_ = o.commands_;
  states_.swap(states);
  // A snapshot merely borrows the gizmos, while a live effect restored from a snapshot is their
  // owner again.
  owns_children_ = !is_snapshot();
}

int RenderStateEffectC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kEffectChunk, 1);
  if (out.ok()) out.keep(EffectC::save(saver));
  out.end();
  out.begin(kCommandsChunk, 1);
  if (commands_) out.save(commands_);
  out.end();
  out.begin(kStatesChunk, 1);
  // The count precedes the entries because load_states uses it as its loop bound. It must apply
  // the same active filter as the loop below, or the reader would expect the wrong number of
  // states.
  uint32_t active = 0;
  for (const StateEntryS& entry : states_) active += entry.active ? 1 : 0;
  out.put(active);
  for (const StateEntryS& entry : states_) {
    if (!entry.active) continue;
    // The kind stands in front of the state's chunk, not inside it, so the reader can create the
    // right gizmo before it loads the contents.
    out.put(static_cast<uint32_t>(entry.kind));
    out.begin(kStateChunk, 1);
    out.save(entry.gizmo);
    out.end();
  }
  out.end();
  return out.result();
}

int RenderStateEffectC::load(FileLoaderC* loader) {
  if (!owns_children_) {
    // A snapshot loads into gizmos of its own, not into its source's.
    commands_ = nullptr;
    states_.clear();
    owns_children_ = true;
  }
  if (!commands_) commands_ = new (std::nothrow) RenderStateGizmoC(this, "Commands", 0);
  // Code 5 reports a failed allocation, as it does in load_states.
  if (!commands_) return 5;
  // Loading appends parameters, so the present ones, "Command" included, have to go first or they
  // would appear twice.
  commands_->drop_params_from(0);
  // Needs no ownership test, because the block at the top has already dropped borrowed gizmos and
  // set the flag.
  for (StateEntryS& entry : states_) entry.gizmo->release();
  states_.clear();
  const int code = for_each_chunk(loader, [&] {
    const uint32_t id = loader->get_chunk_id();
    int result = 0;
    // Chunks of another version or with an unknown id yield 0 and are passed over without failing
    // the load.
    if (loader->get_chunk_version() == 1) {
      if (id == kEffectChunk) result = EffectC::load(loader);
      else if (id == kCommandsChunk) result = commands_->load(loader);
      else if (id == kStatesChunk) result = load_states(loader);
    }
    return result;
  });
  if (code != 0) return code;
  // The file may list the kinds in any order, whereas apply_states and get_gizmo walk the list as
  // it stands.
  sort_states();
  // The switches decide what is active, not the presence in the file. A loaded state whose switch
  // is off becomes inactive, and a switch that is on without a stored state gets a gizmo with
  // defaults.
  sync_states();
  return 0;
}

int RenderStateEffectC::load_states(FileLoaderC* loader) {
  FieldReaderC in(loader);
  const uint32_t count = in.get<uint32_t>();
  if (!in.ok()) return in.result();
  // Bytes of the list still unread: a kind and a chunk header at least per state.
  int64_t left = static_cast<int64_t>(loader->get_chunk_size()) - 4;
  // Guards the rule of one entry per kind; lookups stop at the first match, so a second entry
  // would be applied but never found.
  bool seen[kKindCount] = {};
  auto refuse = [loader](const std::string& text) {
    loader->add_message(("Render State: " + text).c_str());
    return 6;
  };
  for (uint32_t i = 0; i < count; ++i) {
    // Checked before each read, so a count that is too high ends here. With a list of 120 bytes,
    // 116 are left after the count; a state with 100 bytes of content takes 4 + 12 + 100 and
    // leaves 0, so a second one is refused.
    if (left < 4 + kChunkHeader) return refuse("the state list holds fewer states than it counts");
    const uint32_t kind = in.get<uint32_t>();
    if (!in.ok()) return in.result();
    left -= 4;
    // Compared as unsigned, so a value with the top bit set cannot pass as a negative number. It
    // must precede the use of kind as an index into seen and the kind table.
    if (kind >= static_cast<uint32_t>(kKindCount))
      return refuse("unknown state kind " + std::to_string(kind));
    if (seen[kind]) return refuse("state kind " + std::to_string(kind) + " is stored twice");
    const int code = loader->open_chunk();
    if (code == 1) return refuse("the state list holds fewer states than it counts");
    if (code != 0) return code;
    // A chunk that claims more than the list holds drives the signed 64-bit remainder below zero,
    // and the next pass, if there is one, refuses.
    left -= kChunkHeader + static_cast<int64_t>(loader->get_chunk_size());
    const char* name = renderstate::state_kind(static_cast<int>(kind))->name;
    RenderStateGizmoC* gizmo = new (std::nothrow) RenderStateGizmoC(this, name, static_cast<int>(kind));
    const int result = gizmo ? gizmo->load(loader) : 5;
    // Closed on failure too, so the loader is back in the list chunk before any return.
    loader->close_chunk();
    if (result != 0) {
      // An unreadable state ends the list; those before it stay.
      if (gizmo) gizmo->release();
      // Code 1 becomes success, so load goes on to sort and sync what was read; other codes abort
      // the load.
      return result == 1 ? 0 : result;
    }
    if (!renderstate::state_gizmo_fits(static_cast<int>(kind), gizmo)) {
      gizmo->release();
      return refuse(std::string(name) + " lacks parameters of its kind");
    }
    seen[kind] = true;
    states_.push_back({static_cast<int32_t>(kind), 1, gizmo});
  }
  return 0;
}

void RenderStateEffectC::sort_states() {
  std::sort(states_.begin(), states_.end(),
            [](const StateEntryS& a, const StateEntryS& b) { return a.kind < b.kind; });
}

void RenderStateEffectC::sync_states() {
  if (!commands_) return;
  for (int kind = 0; kind < kKindCount; ++kind) {
    // Id 0 is "Command", so the switch of a kind has id kind + 1: kind 2 is read from id 3. A
    // missing switch counts as off, which makes all states inactive once the switches are dropped.
    const bool on = int_value(commands_->find_param(kind + 1), 0, 0) != 0;
    auto entry = std::find_if(states_.begin(), states_.end(),
                              [kind](const StateEntryS& e) { return e.kind == kind; });
    if (entry != states_.end()) {
      entry->active = on ? 1 : 0;
    } else if (on) {
      if (RenderStateGizmoC* gizmo = renderstate::build_state_gizmo(this, kind)) {
        states_.push_back({kind, 1, gizmo});
        // push_back puts the kind last, so the order is restored before the next lookup. If
        // building failed, no entry exists and a later sync tries again.
        sort_states();
      }
    }
  }
}

void RenderStateEffectC::on_commands_changed(int param_id, int time) {
  if (!commands_) return;
  if (param_id == 0) {
    const int command = int_value(commands_->find_param(0), time, COMMAND_NONE);
    if (command == COMMAND_SET || command == COMMAND_PUSH_SET || command == COMMAND_POP_SET) {
      // A count of 1 means that the switches are not there yet. Changing from Set State to
      // Push+Set State finds them present and keeps their settings.
      if (commands_->get_param_count() == 1) {
        static const char* const kSwitchLabels[] = {"Inactive", "Active"};
        for (int kind = 0; kind < kKindCount; ++kind) {
          ParamIntC* toggle = new_param_int(commands_, renderstate::state_kind(kind)->name, 0, kind + 1, 2,
                                            false, 0, 1, 1);
          if (!toggle) break;
          add_labels(toggle, kSwitchLabels, 2);
          commands_->add_param(toggle);
        }
      }
    } else {
      // The other commands use no states, so everything after "Command" goes. The sync below then
      // deactivates the states but keeps their gizmos, so a kind switched on again later shows its
      // former values.
      commands_->drop_params_from(1);
    }
  }
  sync_states();
}

// Leaves *active untouched when the kind has no entry, so callers should test the returned pointer
// first.
RenderStateGizmoC* RenderStateEffectC::find_state(int kind, bool* active) {
  for (const StateEntryS& entry : states_) {
    if (entry.kind != kind) continue;
    if (active) *active = entry.active != 0;
    return entry.gizmo;
  }
  return nullptr;
}

int RenderStateEffectC::get_gizmo_count() {
  int count = 1;
  for (const StateEntryS& entry : states_) count += entry.active ? 1 : 0;
  return count;
}

GizmoC* RenderStateEffectC::get_gizmo(int index) {
  if (index == 0) return commands_;
  if (index < 0) return nullptr;
  // The index is lowered at active entries only. With kinds 0 and 3 active and 1 inactive, index 2
  // drops to 1 at kind 0, skips kind 1 and reaches 0 at kind 3.
  for (const StateEntryS& entry : states_)
    if (entry.active && --index == 0) return entry.gizmo;
  return nullptr;
}

ClassIdC RenderStateEffectC::get_class_id() { return CLASS_RENDER_STATE_EFFECT; }
const char* RenderStateEffectC::get_class_name() { return "ZRK Render State"; }
void RenderStateEffectC::set_default_file(int, FileHandleC*) {}
ParamC* RenderStateEffectC::get_tool_param(int) { return nullptr; }
int RenderStateEffectC::on_param_changed(int, int, int) { return 0; }
bool RenderStateEffectC::hit_test(const Vector2C&) { return false; }
int RenderStateEffectC::initialize(int, DeviceContextC*, TimeContextC*) { return 0; }
RectC RenderStateEffectC::get_bbox() { return bbox_; }
Matrix2C* RenderStateEffectC::get_corners() { return &transform_; }

int RenderStateEffectC::render(int local_time, DeviceContextC* devices, TimeContextC*) {
  if (!devices || !devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER)) return 0;
  if (!extensions_loaded_) {
    // A failed start is tried again next frame.
    if (!opengl::gl_start()) return 0;
    extensions_loaded_ = 1;
  }
  const int command = int_value(commands_ ? commands_->find_param(0) : nullptr, local_time, COMMAND_NONE);
  GLint depth = 0;
  switch (command) {
    case COMMAND_PUSH:
    case COMMAND_PUSH_SET:
      // Pushed before any state is set below, so a later pop brings back the values from before
      // this effect.
      glPushAttrib(kAllAttributes);
      break;
    case COMMAND_POP:
    case COMMAND_POP_SET:
    case COMMAND_RESET:
      // Popping an empty stack is a GL error, so the depth is read first. At depth 4 a reset pops
      // three times and leaves level 1, while a single pop needs a depth of at least 2.
      glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
      if (command == COMMAND_RESET) {
        // Down to the level the device pushed at the start of the frame.
        for (GLint i = 1; i < depth; ++i) glPopAttrib();
      } else if (depth > 1) {
        glPopAttrib();
      }
      break;
  }
  // Comes after the stack operation on purpose: with Pop+Set State, a pop done later would
  // overwrite the states just set.
  if (command == COMMAND_SET || command == COMMAND_PUSH_SET || command == COMMAND_POP_SET)
    apply_states(local_time);
  return 0;
}

void RenderStateEffectC::apply_states(int time) {
  const renderstate::StateEntryPointsS entry_points = renderstate::current_entry_points();
  // Shared by all kinds in the loop and large enough for the longest parameter list, which kind()
  // checks at compile time. A gizmo that does not fit its kind is skipped.
  StateValueS values[renderstate::kMaxStateParams] = {};
  for (const StateEntryS& entry : states_) {
    if (entry.active && read_state_values(entry.kind, entry.gizmo, time, values))
      renderstate::apply_state(entry.kind, values, entry_points);
  }
}
