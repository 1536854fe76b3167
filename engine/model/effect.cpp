/*
 * Keeps the state common to effects: a name, flags, a parent layer and a time segment that is
 * either owned or shared with a snapshot's source. The ownership flag, passed along with the
 * segment pointer when copying, restoring and loading, decides whether the destructor releases the
 * segment. The two functions at the end store this common part and the gizmos in separate chunks
 * for derived effects.
 */
#include "engine/model/effect.h"

#include <new>

#include "engine/classes/class_ids.h"
#include "engine/io/field_io.h"
#include "engine/model/time_segment.h"

// The flag reads segment_, which is already set because the class declares it before
// owns_segment_; with the declarations swapped, the test would run too early.
EffectC::EffectC() : segment_(new (std::nothrow) TimeSegmentC), owns_segment_(segment_ != nullptr) {}

EffectC::EffectC(EditableC* source) : EditableC(source) {}

EffectC::~EffectC() {
  if (owns_segment_) segment_->release();
}

void EffectC::copy(const EditableC* other) {
  const EffectC& o = *static_cast<const EffectC*>(other);
  if (&o == this) return;
  name_ = o.name_;
  flags_ = o.flags_;
  copy_held_segment(&segment_, &owns_segment_, o.segment_);
  parent_ = o.parent_;
}

void EffectC::restore(const EditableC* other) {
  const EffectC& o = *static_cast<const EffectC*>(other);
  if (&o == this) return;
  name_ = o.name_;
  flags_ = o.flags_;
  share_held_segment(&segment_, &owns_segment_, o.segment_, is_snapshot());
  parent_ = o.parent_;
}

int EffectC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.keep(save_name_and_flags(saver, name_, flags_));
  if (segment_) out.save(segment_);
  return out.result();
}

int EffectC::load(FileLoaderC* loader) {
  if (int code = load_name_and_flags(loader, &name_, &flags_)) return code;
  TimeSegmentC* own = own_held_segment(&segment_, &owns_segment_);
  return own ? own->load(loader) : 5;
}

void EffectC::set_name(const char* name) { name_ = name ? name : ""; }
const char* EffectC::get_name() { return name_.c_str(); }
void EffectC::set_flags(uint32_t flags) { flags_ = flags; }
void EffectC::add_flags(uint32_t flags) { flags_ |= flags; }
void EffectC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void EffectC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t EffectC::get_flags() { return flags_; }
TimeSegmentC* EffectC::get_time_segment() { return segment_; }
SuperClassIdC EffectC::get_super_class_id() { return EFFECT_SUPERCLASS_ID; }
int EffectC::on_param_changed(int, int, int) { return 0; }

int save_effect_and_gizmos(EffectC* effect, FileSaverC* saver, uint32_t base_chunk,
                           std::initializer_list<GizmoChunkS> gizmos) {
  FieldWriterC out(saver);
  out.begin(base_chunk, 1);
  // The qualified call skips virtual dispatch: a derived save that uses this function would
  // otherwise call itself without end. The ok test is needed because the argument writes before
  // keep sees its code.
  if (out.ok()) out.keep(effect->EffectC::save(saver));
  out.end();
  for (const GizmoChunkS& entry : gizmos) {
    out.begin(entry.chunk, 1);
    if (entry.gizmo) out.save(entry.gizmo);
    out.end();
  }
  return out.result();
}

int load_effect_and_gizmos(EffectC* effect, FileLoaderC* loader, uint32_t base_chunk,
                           std::initializer_list<GizmoChunkS> gizmos) {
  return for_each_chunk(loader, [&] {
    if (loader->chunk_version() != 1) return 0;
    const uint32_t id = loader->chunk_id();
    if (id == base_chunk) return effect->EffectC::load(loader);
    // An entry with a null gizmo matches nothing here, so its chunk gets the same 0 as an unknown
    // id.
    for (const GizmoChunkS& entry : gizmos)
      if (entry.chunk == id && entry.gizmo) return entry.gizmo->load(loader);
    return 0;
  });
}

