/*
 * Keeps a layer's effects, its time segment and its name and flags, and handles duplicating,
 * snapshotting, saving and loading them. Ownership decides most of the paths: copy builds children
 * of the layer's own, restore shares those of the source, and the destructor releases the segment
 * only when it is owned. Saving and loading depend on each other through the effect order, because
 * loaded effects enter through add_effect, which puts them at the front.
 */
#include "engine/model/layer.h"

#include <new>

#include "engine/classes/class_family.h"
#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/time_segment.h"

namespace {
constexpr uint32_t kLayerChunk = 0x1000;
constexpr uint32_t kEffectChunk = 0x2000;
}  // namespace

// The allocation may fail and leave segment_ null, in which case the layer owns none.
// owns_segment_ can read segment_ here because it is declared after it.
LayerC::LayerC(SceneC* parent)
    : effects_(true), segment_(new (std::nothrow) TimeSegmentC), parent_(parent),
      owns_segment_(segment_ != nullptr) {}

LayerC::LayerC(EditableC* source) : EditableC(source), effects_(false) {}

LayerC::~LayerC() {
  // A shared segment belongs to the layer this one is a snapshot of and must not be released here.
  if (owns_segment_) segment_->release();
}

LayerC* LayerC::create() { return new (std::nothrow) LayerC(static_cast<SceneC*>(nullptr)); }
LayerC* LayerC::create_from(EditableC* source) { return new (std::nothrow) LayerC(source); }

void LayerC::copy(const EditableC* other) {
  const LayerC& o = *static_cast<const LayerC*>(other);
  // Copying a layer onto itself would replace its children while they are being read.
  if (&o == this) return;
  effects_.copy_from(o.effects_);
  // The duplicates belong to this layer, so their parent must not remain the source.
  for (EffectC* effect : effects_.items()) effect->set_parent(this);
  copy_held_segment(&segment_, &owns_segment_, o.segment_);
  name_ = o.name_;
  flags_ = o.flags_;
  parent_ = o.parent_;
}

void LayerC::restore(const EditableC* other) {
  const LayerC& o = *static_cast<const LayerC*>(other);
  if (&o == this) return;
  effects_.share(o.effects_, is_snapshot());
  share_held_segment(&segment_, &owns_segment_, o.segment_, is_snapshot());
  name_ = o.name_;
  flags_ = o.flags_;
  parent_ = o.parent_;
}

int LayerC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kLayerChunk, 1);
  out.put_string(name_.c_str());
  out.put(flags_);
  if (segment_) out.save(segment_);
  out.end();
  // Written last to first, so that loading, which inserts at the front,
  // rebuilds the order.
  const auto& effects = effects_.items();
  // The index is unsigned, so it is tested before it is decremented: three effects are visited as
  // 2, 1, 0, and an empty list not at all. A failed write ends the loop.
  for (size_t i = effects.size(); i-- > 0 && out.ok();) {
    EffectC* effect = effects[i];
    ClassIdC id = effect->get_class_id();
    out.begin(kEffectChunk, 1);
    out.put(id.first());
    out.put(id.second());
    out.put_string(effect->get_class_name());
    out.save(effect);
    out.end();
  }
  return out.result();
}

// Reads in the order save writes: eight bytes of class ID, the class name, then the effect's own
// data. The ID alone selects the class; the name serves the message shown when it can't be
// created.
int LayerC::load_effect(FileLoaderC* loader) {
  FieldRecordC class_words(loader, 8);
  uint32_t first = class_words.get<uint32_t>();
  uint32_t second = class_words.get<uint32_t>();
  if (!class_words.ok()) return class_words.result();
  FieldReaderC in(loader);
  char class_name[kNameCapacity];
  in.get_string(class_name, sizeof class_name);
  if (!in.ok()) return in.result();
  ClassIdC id(first, second);
  DataBlockC* object = create_of_family(loader->get_registry(), id, ClassFamilyE::effect);
  if (!object) {
    loader->add_message(missing_class_message("Load Layer: Effect ", class_name, id).c_str());
    return 5;
  }
  EffectC* effect = static_cast<EffectC*>(object);
  int result = effect->load(loader);
  // Inserted also when its load failed: patches it recorded point into it.
  add_effect(effect);
  return result;
}

int LayerC::load(FileLoaderC* loader) {
  return for_each_chunk(loader, [&] {
    // Chunks of another version or an unknown ID return 0, so they do not fail the load.
    if (loader->chunk_version() != 1) return 0;
    switch (loader->chunk_id()) {
      case kLayerChunk: {
        std::string name;
        uint32_t flags;
        int result = load_name_and_flags(loader, &name, &flags);
        // Name and flags are taken over only when both were read. They stay even if the segment
        // after them fails to load.
        if (result == 0) {
          name_ = name;
          flags_ = flags;
          // Loading needs a segment this layer owns, so that a shared one is not overwritten;
          // without one the load ends with 5.
          TimeSegmentC* own = own_held_segment(&segment_, &owns_segment_);
          result = own ? own->load(loader) : 5;
        }
        return result;
      }
      case kEffectChunk:
        return load_effect(loader);
      default:
        return 0;
    }
  });
}

int LayerC::get_effect_count() { return effects_.count(); }
EffectC* LayerC::get_effect(int index) { return effects_.at(index); }
TimeSegmentC* LayerC::get_time_segment() { return segment_; }

void LayerC::add_effect(EffectC* effect) {
  if (!effect) return;
  // The change is recorded before the list is altered. The insertion then moves each existing
  // effect up by one index, so indices held by a caller no longer match.
  record_change(effect, kUndoAdded);
  auto& items = effects_.items();
  items.insert(items.begin(), effect);
  effect->set_parent(this);
}
