/*
 * Holds the state shared by the parameter kinds: id, flags, name, parent and a controller with its
 * ownership bit. Copying runs through copy_base and then either duplicates the other's keys or, in
 * a snapshot, borrows its controller. Edits to keys pass through animated_track, which decides
 * whether a track may be written, and setters finish with report_change. Loading takes the header
 * fields first and the controller's chunks after them.
 */
#include "engine/model/param.h"

#include <algorithm>

#include "engine/io/field_io.h"
#include "engine/model/gizmo.h"

namespace {

constexpr uint32_t kHeaderChunk = 0x1000;

}  // namespace

ParamC::ParamC() {}
ParamC::ParamC(EditableC* source) : EditableC(source) {}
ParamC::ParamC(GizmoC* parent, const char* name, int id, int style, bool animatable)
    : id_(id),
      style_(style),
      flags_(kParamDefault | (animatable ? kParamAnimatable : 0)),
      name_(name ? name : ""),
      parent_(parent) {}

ParamC::~ParamC() {
  // The bit decides, not the pointer: a borrowed controller must stay alive for its holder.
  // Whoever sets the bit here also has a non-null controller_, so no null test is needed.
  if (owns_controller_) controller_->release();
}

void ParamC::copy_base(const ParamC& other) {
  id_ = other.id_;
  style_ = other.style_;
  flags_ = other.flags_;
  int_property_ = other.int_property_;
  parent_ = other.parent_;
  name_ = other.name_;
}

void ParamC::create_controller(int type) {
  controller_ = new_controller(type);
  owns_controller_ = controller_ != nullptr;
}

void ParamC::copy_controller(const ParamC& other) {
  // An other without a controller leaves the present keys alone; an identical pointer means the
  // track is already shared.
  if (!other.controller_ || other.controller_ == controller_) return;
  if (owns_controller_) {
    controller_->copy(other.controller_);
  } else if (ControllerC* own = static_cast<ControllerC*>(other.controller_->duplicate())) {
    controller_ = own;
    owns_controller_ = true;
  }
}

void ParamC::share_controller(const ParamC& other) {
  // Must come before the release below, which would otherwise drop the very controller about to be
  // taken.
  if (other.controller_ == controller_) return;
  // A live parameter releases its controller, so it never shares one.
  if (!is_snapshot()) {
    copy_controller(other);
    return;
  }
  // A snapshot's own controller, from an earlier copy, is shared by no one.
  if (owns_controller_ && is_snapshot()) controller_->release();
  controller_ = other.controller_;
  owns_controller_ = false;
}

ControllerC* ParamC::animated_track(int value_type) {
  if (!(get_flags() & kParamAnimated) || !controller_) return nullptr;
  // The type as held, as the numeric kinds' evaluation reads it.
  return controller_->type() == value_type ? controller_ : nullptr;
}

void ParamC::store_key_values(int value_type, int time,
                              const float values[FloatKeyC::kMaxChannels]) {
  // Without the animated flag, or with a track of another type, no key is written and the static
  // value alone records the change.
  ControllerC* track = animated_track(value_type);
  if (!track) return;
  // The track's type is a float type here, so its keys are float keys; they
  // copy as many channels as they have, at most the four handed over.
  edit_key(track, time, [values](KeyC* key) { static_cast<FloatKeyC*>(key)->set_values(values); });
}

int ParamC::report_change(int time) { return parent_ ? parent_->notify_changed(id_, time) : 0; }

int ParamC::save_header(FileSaverC* saver, bool with_controller) {
  FieldWriterC out(saver);
  out.begin(kHeaderChunk, 1);
  out.put(get_flags());
  out.put(int_property_);
  if (with_controller && controller_) out.save(controller_);
  out.end();
  return out.result();
}

int ParamC::load_header(FileLoaderC* loader, int value_type) {
  // Eight bytes: two four-byte fields, both read before either is stored, so a failed read leaves
  // the object unchanged.
  FieldRecordC in(loader, 8);
  uint32_t flags = in.get<uint32_t>();
  int32_t property = in.get<int32_t>();
  if (!in.ok()) return in.result();
  // Taken as stored: the animated and clamp bits come from the file.
  flags_ = flags;
  int_property_ = property;
  return value_type == CONTROLLER_NONE ? 0 : load_controller(loader, value_type);
}

int ParamC::load_controller(FileLoaderC* loader, int value_type) {
  // A borrowed controller is replaced, not loaded into, or the file's keys would overwrite the
  // track of the parameter that lent it.
  if (!owns_controller_) {
    ControllerC* own = new_controller(value_type);
    if (!own) return 5;
    controller_ = own;
    owns_controller_ = true;
  }
  return controller_->load(loader);
}

void ParamC::set_flags(uint32_t flags) { flags_ = flags; }
void ParamC::add_flags(uint32_t flags) { flags_ |= flags; }
void ParamC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void ParamC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t ParamC::get_flags() { return flags_; }
void ParamC::set_int_property(int value) { int_property_ = value < 1 ? 1 : value; }
int ParamC::get_int_property() { return int_property_; }
// Null becomes an empty name, because a std::string cannot be assigned from a null pointer.
void ParamC::set_name(const char* name) { name_ = name ? name : ""; }
const char* ParamC::get_name() { return name_.c_str(); }
void ParamC::set_controller(ControllerC* controller) {
  controller_ = controller;
  // The bit is false for null, which keeps the destructor's release valid.
  owns_controller_ = controller && !is_snapshot();
}
ControllerC* ParamC::get_controller() { return controller_; }
void ParamC::set_id(int id) { id_ = id; }
int ParamC::get_id() { return id_; }
void ParamC::set_style(int style) { style_ = style; }
int ParamC::get_style() { return style_; }
void ParamC::set_parent(GizmoC* parent) { parent_ = parent; }
GizmoC* ParamC::get_parent() { return parent_; }
