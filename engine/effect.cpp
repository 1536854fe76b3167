/*
 * Keeps what effects have in common: name, flags, parent and a time segment that is either owned
 * or shared, as owns_segment_ tells. copy duplicates the segment's contents, while restore takes
 * over the pointer itself. Only an owned segment is released by the destructor or written by copy
 * and load.
 */
#include "engine/effect.h"

#include <new>

#include "engine/class_ids.h"
#include "engine/field_io.h"
#include "engine/time_segment.h"

// owns_segment_ is computed from segment_, so segment_ must be declared first. When the allocation
// fails the effect has no segment and owns none.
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
  if (o.segment_) {
    if (owns_segment_) {
      segment_->copy(o.segment_);
    } else if (TimeSegmentC* own = static_cast<TimeSegmentC*>(o.segment_->duplicate())) {
      // A snapshot never writes into the segment it shares.
      segment_ = own;
      // Set only once the duplicate exists; after a failed one the old segment stays, still
      // unowned.
      owns_segment_ = true;
    }
  }
  parent_ = o.parent_;
}

void EffectC::restore(const EditableC* other) {
  const EffectC& o = *static_cast<const EffectC*>(other);
  if (&o == this) return;
  name_ = o.name_;
  flags_ = o.flags_;
  // A snapshot's own segment, from an earlier copy, is not shared by anyone.
  if (owns_segment_ && is_snapshot() && segment_ != o.segment_) segment_->release();
  segment_ = o.segment_;
  // A snapshot only borrows the segment, so its destructor must not release it.
  owns_segment_ = segment_ && !is_snapshot();
  parent_ = o.parent_;
}

int EffectC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  // Keeps a failure of the name or flags, which makes out.save skip the segment.
  out.keep(save_name_and_flags(saver, name_, flags_));
  if (segment_) out.save(segment_);
  return out.result();
}

int EffectC::load(FileLoaderC* loader) {
  if (int code = load_name_and_flags(loader, &name_, &flags_)) return code;
  // Loading into a shared segment would change it for its owner too, so the effect first gets its
  // own.
  if (!owns_segment_) {
    TimeSegmentC* own = new (std::nothrow) TimeSegmentC;
    if (!own) return 5;
    segment_ = own;
    owns_segment_ = true;
  }
  return segment_->load(loader);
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
