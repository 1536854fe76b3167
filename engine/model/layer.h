// One layer of a composition: a named list of effects (index 0 drawn last, on
// top) with flags and a time segment of its own. A layer owns its effects and
// its segment unless it is a snapshot. The order of the virtual operations
// is the binary interface with plug-in modules; add nothing in between.
#pragma once
#include <cstdint>
#include <string>

#include "engine/model/child_list.h"
#include "engine/model/editable.h"

class EffectC;
class SceneC;
class TimeSegmentC;

inline constexpr uint32_t kLayerDefaultFlags = 0x14;

class LayerC : public EditableC {
 public:
  // With a new, empty time segment.
  explicit LayerC(SceneC* parent = nullptr);
  // A snapshot: no segment until restore shares its source's.
  explicit LayerC(EditableC* source);

  LayerC* create() override;
  LayerC* create_from(EditableC* source) override;
  // Duplicates of the effects (their parent becomes this layer), the segment
  // copied into this layer's own, name, flags and parent.
  void copy(const EditableC* other) override;
  // Effect and segment pointers shared; name, flags and parent.
  void restore(const EditableC* other) override;
  // Chunk 0x1000 (name, flags, the segment's chunks), then one 0x2000 per
  // effect from the last index down to 0.
  int save(FileSaverC* saver) override;
  // An effect class that cannot be created ends the load with 5; the effects
  // read before it stay.
  int load(FileLoaderC* loader) override;

  virtual int get_effect_count();
  // Null for an index out of range.
  virtual EffectC* get_effect(int index);
  virtual TimeSegmentC* get_time_segment();
  // Inserts at index 0 and becomes the effect's parent; null is ignored.
  virtual void add_effect(EffectC* effect);

  const char* get_name() const { return name_.c_str(); }
  void set_name(const char* name) { name_ = name ? name : ""; }
  uint32_t get_flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  SceneC* get_parent() const { return parent_; }
  void set_parent(SceneC* parent) { parent_ = parent; }

 protected:
  ~LayerC() override;

 private:
  int load_effect(FileLoaderC* loader);

  std::string name_;
  ChildListT<EffectC> effects_;
  uint32_t flags_ = kLayerDefaultFlags;
  TimeSegmentC* segment_ = nullptr;
  SceneC* parent_ = nullptr;
  // False while the segment is shared with the object this one is a snapshot of.
  bool owns_segment_ = false;
};
