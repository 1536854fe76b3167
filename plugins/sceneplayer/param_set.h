// The scene player's extra parameter groups: one KVOParamGizmoC per animation
// track name of the scene, holding the player parameters that the scene's
// objects export, listed by group name and found again at render time by
// the pair (scene object ID, parameter ID). Groups of tracks have keys from
// 1000 up. Snapshot rule: a set made by create_from shares the groups of its
// source and releases none of them. The order of the virtual operations is
// the binary interface with plug-in modules; add nothing in between.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/model/child_list.h"
#include "engine/model/gizmo.h"
#include "engine/model/scene_param_set.h"
#include "plugins/sceneplayer/param_index.h"

class EffectC;
class ParamC;

// Key of the first track group.
inline constexpr int kFirstTrackKey = 1000;

// A group of parameters that grows as a scene exports them; it stores each
// parameter with its kind, name and style, so it is rebuilt from the file.
class KVOParamGizmoC : public GizmoC {
 public:
  KVOParamGizmoC();
  explicit KVOParamGizmoC(EditableC* source);
  KVOParamGizmoC(EffectC* parent, const char* name, int id);

  KVOParamGizmoC* create() override;
  KVOParamGizmoC* create_from(EditableC* source) override;
  // GizmoC::copy, then duplicates of the other's parameters, reporting to
  // this group; all or none, so indices keep naming the same parameters.
  void copy(const EditableC* other) override;
  // GizmoC::restore, then the other's parameter pointers, shared.
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  // Appends the stored parameters; those of an unknown kind are skipped, and
  // a count beyond the stored parameters fails with 5.
  int load(FileLoaderC* loader) override;
  int get_param_count() override;
  // Null for an index out of range.
  ParamC* get_param(int index) override;
  // The scene reads its parameters itself at render time: nothing to tell.
  int notify_changed(int param_id, int time) override;

  // Appended; takes ownership; null is ignored.
  virtual void add_param(ParamC* param);
  // Takes the parameter out and closes the list up; the caller owns it.
  // Nothing for an index out of range.
  virtual void remove_param(int index);

  // True when every parameter carries the hidden flag (also when there is none).
  bool all_hidden();

 protected:
  ~KVOParamGizmoC() override;

 private:
  ChildListT<ParamC> params_;
};

class KVOParamSetC : public SceneParamSetC {
 public:
  KVOParamSetC();
  // The snapshot constructor: nothing is copied, the source is recorded.
  explicit KVOParamSetC(EditableC* source);

  KVOParamSetC* create() override;
  KVOParamSetC* create_from(EditableC* source) override;
  // Fresh deep copies of the other's groups, with its counter, display
  // order, index and owner.
  void copy(const EditableC* other) override;
  // A snapshot shares the other's groups; a live set, which releases its
  // groups, takes deep copies instead. Counter, order, index and owner too.
  void restore(const EditableC* other) override;
  // Chunks 0x500 (counter), 0x1000 (groups) and 0x2000 (index), version 1.
  // 5, with nothing written, when there are more groups or index entries
  // than the format counts.
  int save(FileSaverC* saver) override;
  // The three chunks in that order, each id checked; on any failure the set
  // stays as it was and the code is answered (5 for bad data).
  int load(FileLoaderC* loader) override;

  // The group under the key, or a new one with that name entered under it;
  // null when it cannot be made.
  KVOParamGizmoC* find_or_add_gizmo(int key, const char* name) override;
  // The key of the track group (key >= 1000) with exactly that name, or of a
  // new one under the next free track key; -1 when none can be made.
  int find_or_add_track(const char* name) override;
  int get_gizmo_count() override;
  // Null for a missing key.
  KVOParamGizmoC* find_gizmo(int key) override;
  // The group at that position of the display order, or null.
  KVOParamGizmoC* get_gizmo(int index) override;
  // Appends the parameter to the group under the key (hidden unless
  // exposed; its id becomes its index there) and records the pair; the id.
  // -1, the parameter staying the caller's, without such a group or for a
  // null parameter.
  int add_parameter(int object_id, int param_id, int gizmo_key, ParamC* param, bool exposed) override;
  // Null for a missing group or index.
  ParamC* find_parameter_at(int gizmo_key, int index) override;
  // The parameter recorded for the pair, or null.
  ParamC* find_parameter(int object_id, int param_id) override;
  // Counter 0, no index, no group.
  void clear() override;
  // Rebuilds the display order: the keys by group name, byte by byte, a
  // missing name as "?"; equal names by key.
  void sort() override;
  // Every group is hidden exactly when all its parameters are.
  void update_hidden_flags() override;

  void set_owner(EffectC* owner) { owner_ = owner; }
  EffectC* get_owner() const { return owner_; }
  int get_counter() const { return counter_; }

 protected:
  ~KVOParamSetC() override;

 private:
  struct SlotS {
    KVOParamGizmoC* group;
    bool owned;  // false for a group shared with the source of a snapshot
  };

  void release_groups();
  // Replaces this set's contents with the other's; groups shared or deep-copied.
  void take(const KVOParamSetC& other, bool share);
  // This set's contents and the other's change places.
  void swap_contents(KVOParamSetC& other);
  KVOParamGizmoC* new_group(int key, const char* name);
  int load_groups(FileLoaderC* loader);
  int load_index(FileLoaderC* loader);

  std::map<int32_t, SlotS> groups_;
  uint16_t counter_ = 0;
  std::vector<int32_t> order_;
  KVOParamIndexC index_;
  EffectC* owner_ = nullptr;
};

// An empty set whose new groups report to the owner; null when allocation fails.
KVOParamSetC* new_kvo_param_set(EffectC* owner);
