/*
 * Holds parameters in groups under integer keys, with a list of the keys sorted by group name and
 * an index from object and parameter ID to a place in a group. add_parameter appends to a group
 * and records the place; find_parameter answers from the index and goes back to the group only
 * when a process-wide change count has moved. Copying, restoring and loading build a second set
 * aside and swap it in, so the replaced groups are released with the temporary set.
 */
#include "plugins/sceneplayer/param_set.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "engine/io/field_io.h"
#include "engine/model/described_params.h"
#include "engine/model/param.h"

namespace {

// The counter, groups and index chunks follow each other in this order; load accepts no other, and
// each group chunk sits inside the groups chunk after its key.
constexpr uint32_t kCounterChunk = 0x500;
constexpr uint32_t kGroupsChunk = 0x1000;
constexpr uint32_t kGroupChunk = 0x1500;
constexpr uint32_t kIndexChunk = 0x2000;
// Object ID, parameter ID, group key and parameter index.
constexpr uint32_t kIndexEntryBytes = 16;
// The stored counts are 16-bit.
constexpr size_t kMostStored = 0xFFFF;

// Enters the next chunk, which must be the expected one: 0, the reader's
// code, or 5 for a missing or different chunk.
int enter_chunk(FileLoaderC* loader, uint32_t id) {
  const int code = loader->open_chunk();
  if (code == 1) return 5;
  if (code != 0) return code;
  if (loader->get_chunk_id() != id || loader->get_chunk_version() != 1) {
    // Leaves the chunk just opened, so that the caller is back at the level it started from, as it
    // is on the other failures.
    loader->close_chunk();
    return 5;
  }
  return 0;
}

// The chunk's fields read by read, then the chunk left; the first failure.
template <class Read>
int read_chunk(FileLoaderC* loader, uint32_t id, Read read) {
  const int code = enter_chunk(loader, id);
  if (code != 0) return code;
  // The result is kept while the chunk is closed, so the loader leaves it even when reading
  // failed.
  const int result = read();
  loader->close_chunk();
  return result;
}

// Counts the changes, in any group, that may move a parameter to another
// index or end it: removals, copies, restores and the end of a group
// (appending moves nothing). A parameter found under one count is still
// there while the count stays, so a look-up needs no group to check it.
constinit std::atomic<uint64_t> layout_changes{0};

// Relaxed order is enough for the number itself, but it publishes no other memory to another
// thread.
void layout_changed() { layout_changes.fetch_add(1, std::memory_order_relaxed); }
uint64_t layout_now() { return layout_changes.load(std::memory_order_relaxed); }

// Gives strcmp a string even for a missing group or name; such groups sort under the question
// mark.
const char* display_name(KVOParamGizmoC* group) {
  const char* name = group ? group->get_name() : nullptr;
  return name && name[0] ? name : "?";
}

}  // namespace

// KVOParamGizmoC

KVOParamGizmoC::KVOParamGizmoC() : params_(true) {}
KVOParamGizmoC::KVOParamGizmoC(EditableC* source) : GizmoC(source), params_(false) {}
KVOParamGizmoC::KVOParamGizmoC(EffectC* parent, const char* name, int id)
    : GizmoC(parent, id), params_(true) {
  set_name(name);
}
// Advances the count so that a parameter found in this group earlier is not answered from an index
// after the group ends.
KVOParamGizmoC::~KVOParamGizmoC() { layout_changed(); }

KVOParamGizmoC* KVOParamGizmoC::create() { return new (std::nothrow) KVOParamGizmoC; }
KVOParamGizmoC* KVOParamGizmoC::create_from(EditableC* source) {
  return new (std::nothrow) KVOParamGizmoC(source);
}

void KVOParamGizmoC::copy(const EditableC* other) {
  const KVOParamGizmoC& o = *static_cast<const KVOParamGizmoC*>(other);
  // Copying a group onto itself stops here, before its parameters are replaced by their own
  // source.
  if (&o == this) return;
  GizmoC::copy(other);
  // Counted before the parameters are replaced, so pointers found under the old count are already
  // stale.
  layout_changed();
  if (params_.copy_whole(o.params_))
    for (ParamC* param : params_.items()) param->set_parent(this);
}

void KVOParamGizmoC::restore(const EditableC* other) {
  const KVOParamGizmoC& o = *static_cast<const KVOParamGizmoC*>(other);
  if (&o == this) return;
  GizmoC::restore(other);
  layout_changed();
  params_.share(o.params_, is_snapshot());
}

int KVOParamGizmoC::save(FileSaverC* saver) { return save_described_gizmo(saver, this, params_.items()); }

int KVOParamGizmoC::load(FileLoaderC* loader) {
  return load_described_gizmo(loader, this, DescribedCount::kMustFit, [](GizmoC* gizmo, ParamC* param) {
    static_cast<KVOParamGizmoC*>(gizmo)->add_param(param);
  });
}

int KVOParamGizmoC::get_param_count() { return params_.count(); }
ParamC* KVOParamGizmoC::get_param(int index) { return params_.at(index); }
int KVOParamGizmoC::notify_changed(int, int) { return 0; }

// Appending leaves earlier indices as they are, so the change count stays and found parameters
// remain valid. Null is ignored.
void KVOParamGizmoC::add_param(ParamC* param) {
  if (param) params_.append(param);
}

void KVOParamGizmoC::remove_param(int index) {
  layout_changed();
  params_.remove(index);
}

// An empty group counts as hidden, since all_of is true for an empty range.
bool KVOParamGizmoC::all_hidden() {
  return std::all_of(params_.items().begin(), params_.items().end(),
                     [](ParamC* param) { return (param->get_flags() & kParamHidden) != 0; });
}

// KVOParamSetC

KVOParamSetC::KVOParamSetC() {}
KVOParamSetC::KVOParamSetC(EditableC* source) : SceneParamSetC(source) {}
KVOParamSetC::~KVOParamSetC() { release_groups(); }

KVOParamSetC* KVOParamSetC::create() { return new (std::nothrow) KVOParamSetC; }
KVOParamSetC* KVOParamSetC::create_from(EditableC* source) {
  return new (std::nothrow) KVOParamSetC(source);
}

KVOParamSetC* new_kvo_param_set(EffectC* owner) {
  KVOParamSetC* set = new (std::nothrow) KVOParamSetC;
  // The owner has to be set before groups are added, because new_group passes it on as their
  // parent.
  if (set) set->set_owner(owner);
  return set;
}

// The map is emptied first, so code reached from a release finds no half-released groups here.
// Slots that are not owned belong to another set and are just dropped; order_ and index_ are left
// for the caller.
void KVOParamSetC::release_groups() {
  std::map<int32_t, SlotS> old;
  old.swap(groups_);
  for (auto& [key, slot] : old)
    if (slot.owned) slot.group->release();
}

void KVOParamSetC::swap_contents(KVOParamSetC& other) {
  groups_.swap(other.groups_);
  std::swap(counter_, other.counter_);
  order_.swap(other.order_);
  std::swap(index_, other.index_);
  std::swap(owner_, other.owner_);
}

// With share, the slots point at the other set's groups without a reference of their own, so they
// are good only while that set keeps them. Without it, each group is created anew and copied, and
// this set owns the copies.
void KVOParamSetC::take(const KVOParamSetC& other, bool share) {
  if (&other == this) return;
  // Built aside first: the other may share this set's groups.
  KVOParamSetC fresh;
  fresh.owner_ = other.owner_;
  fresh.counter_ = other.counter_;
  fresh.order_ = other.order_;
  fresh.index_ = other.index_;
  for (const auto& [key, slot] : other.groups_) {
    if (share) {
      fresh.groups_.emplace(key, SlotS{slot.group, false});
      continue;
    }
    KVOParamGizmoC* group = fresh.new_group(key, slot.group->get_name());
    // A group that cannot be allocated is left out; its records then get a null group, and looking
    // them up gives null.
    if (!group) continue;
    group->copy(slot.group);
    fresh.groups_.emplace(key, SlotS{group, true});
  }
  // The copied index still names the other set's groups and parameters. Repointing sets the new
  // groups and forgets the found parameters; a sharing set keeps both, as they are the same
  // objects.
  if (!share) fresh.index_.repoint([&](KVOParamIndexC::EntryS& e) { e.group = fresh.find_gizmo(e.gizmo_key); });
  // The old groups are now in the temporary set, whose destructor releases those that were owned.
  swap_contents(fresh);
}

void KVOParamSetC::copy(const EditableC* other) { take(*static_cast<const KVOParamSetC*>(other), false); }

// A snapshot borrows the groups of its source, while a live set takes copies of its own.
void KVOParamSetC::restore(const EditableC* other) {
  take(*static_cast<const KVOParamSetC*>(other), is_snapshot());
}

KVOParamGizmoC* KVOParamSetC::new_group(int key, const char* name) {
  return new (std::nothrow) KVOParamGizmoC(owner_, name, key);
}

// The name matters only for a new group; an existing one under that key keeps the name it has.
KVOParamGizmoC* KVOParamSetC::find_or_add_gizmo(int key, const char* name) {
  if (KVOParamGizmoC* group = find_gizmo(key)) return group;
  KVOParamGizmoC* group = new_group(key, name);
  if (!group) return nullptr;
  groups_.emplace(key, SlotS{group, true});
  // Positions 0 .. count - 1 always name a group.
  sort();
  return group;
}

// Searches track keys alone, from kFirstTrackKey up, and the lowest key wins among equal names. A
// null name is treated as an empty one.
int KVOParamSetC::find_or_add_track(const char* name) {
  const char* wanted = name ? name : "";
  for (auto it = groups_.lower_bound(kFirstTrackKey); it != groups_.end(); ++it)
    if (std::strcmp(it->second.group->get_name(), wanted) == 0) return it->first;
  // A counter that a file or a full lap brought back to a used key moves on
  // to the next free one, so no group is ever replaced.
  for (int tries = 0; tries <= 0xFFFF; ++tries) {
    const int key = kFirstTrackKey + counter_;
    // Advanced before the key is tested, so a used key is not tried again: from counter 3, the key
    // kFirstTrackKey + 3 is tried and 4 is kept for next time.
    ++counter_;
    if (groups_.count(key)) continue;
    return find_or_add_gizmo(key, wanted) ? key : -1;
  }
  return -1;
}

int KVOParamSetC::get_gizmo_count() { return static_cast<int>(groups_.size()); }

KVOParamGizmoC* KVOParamSetC::find_gizmo(int key) {
  auto it = groups_.find(key);
  return it == groups_.end() ? nullptr : it->second.group;
}

// The index is a position in name order, not a key, and adding a group can shift it.
KVOParamGizmoC* KVOParamSetC::get_gizmo(int index) {
  if (index < 0 || index >= static_cast<int>(order_.size())) return nullptr;
  return find_gizmo(order_[index]);
}

int KVOParamSetC::add_parameter(int object_id, int param_id, int gizmo_key, ParamC* param, bool exposed) {
  KVOParamGizmoC* group = find_gizmo(gizmo_key);
  if (!group || !param) return -1;
  // The count before appending is the index the parameter will get: in a group of two, the new one
  // has ID and index 2. On the -1 return above nothing has changed.
  const int id = group->get_param_count();
  param->set_id(id);
  param->set_parent(group);
  if (!exposed) param->add_flags(kParamHidden);
  group->add_param(param);
  // The parameter is stored with the current count, so the first look-up need not resolve it. A
  // pair that is already recorded is pointed at the new parameter.
  index_.insert({object_id, param_id, gizmo_key, id, group}, param, layout_now());
  return id;
}

ParamC* KVOParamSetC::find_parameter_at(int gizmo_key, int index) {
  KVOParamGizmoC* group = find_gizmo(gizmo_key);
  return group ? group->get_param(index) : nullptr;
}

ParamC* KVOParamSetC::find_parameter(int object_id, int param_id) {
  // Every frame asks: the parameter found before, while no group has moved one.
  return index_.find(object_id, param_id, layout_now(), [&](const KVOParamIndexC::EntryS& e) -> ParamC* {
    // A loaded entry may name a group that came later.
    KVOParamGizmoC* group = e.group ? e.group : find_gizmo(e.gizmo_key);
    return group ? group->get_param(e.param_index) : nullptr;
  });
}

// The index goes before the groups, so no record points at a released group.
void KVOParamSetC::clear() {
  counter_ = 0;
  index_.clear();
  release_groups();
  order_.clear();
}

void KVOParamSetC::sort() {
  order_.clear();
  order_.reserve(groups_.size());
  for (const auto& [key, slot] : groups_) order_.push_back(key);
  // The keys arrive in ascending order from the map and the sort is stable, so groups with equal
  // names stay in key order. Comparison is by byte, which puts upper-case ASCII letters before
  // lower-case ones.
  std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
    return std::strcmp(display_name(find_gizmo(a)), display_name(find_gizmo(b))) < 0;
  });
}

// Works on the groups' own flags from the present state of their parameters; add_parameter does
// not do this, so call it after parameters or their flags change.
void KVOParamSetC::update_hidden_flags() {
  for (auto& [key, slot] : groups_) {
    if (slot.group->all_hidden()) slot.group->add_flags(kParamHidden);
    else slot.group->remove_flags(kParamHidden);
  }
}

int KVOParamSetC::save(FileSaverC* saver) {
  // Refused before anything is written, because a 16-bit count would wrap: 65536 groups would be
  // stored as 0.
  if (groups_.size() > kMostStored || static_cast<size_t>(index_.count()) > kMostStored) return 5;
  FieldWriterC out(saver);
  out.begin(kCounterChunk, 1);
  out.put(counter_);
  out.end();
  out.begin(kGroupsChunk, 1);
  out.put(static_cast<uint16_t>(groups_.size()));
  for (const auto& [key, slot] : groups_) {
    out.put(key);
    out.begin(kGroupChunk, 1);
    out.save(slot.group);
    out.end();
  }
  out.end();
  out.begin(kIndexChunk, 1);
  out.put(static_cast<uint16_t>(index_.count()));
  // Written in the stored order, which does not depend on where records sit in the hash table.
  index_.for_each([&](const KVOParamIndexC::EntryS& e) {
    out.put(e.object_id);
    out.put(e.param_id);
    out.put(e.gizmo_key);
    out.put(e.param_index);
  });
  out.end();
  return out.result();
}

// Each part is read only when the one before succeeded, all into a fresh set, so a failure leaves
// this set as it was.
int KVOParamSetC::load(FileLoaderC* loader) {
  KVOParamSetC fresh;
  // Needed before the groups are read, as they take it for their parent; the final swap would
  // otherwise also lose this set's owner.
  fresh.owner_ = owner_;
  const int patches = loader->get_patch_count();
  int result = read_chunk(loader, kCounterChunk, [&] {
    FieldReaderC in(loader);
    fresh.counter_ = in.get<uint16_t>();
    return in.result();
  });
  if (result == 0) result = read_chunk(loader, kGroupsChunk, [&] { return fresh.load_groups(loader); });
  if (result == 0) result = read_chunk(loader, kIndexChunk, [&] { return fresh.load_index(loader); });
  if (result != 0) {
    // The fresh parameters go with the set; the scene reads on after a failed layer.
    loader->drop_patches_from(patches);
    return result;
  }
  fresh.sort();
  swap_contents(fresh);
  return 0;
}

int KVOParamSetC::load_groups(FileLoaderC* loader) {
  FieldReaderC in(loader);
  const uint16_t count = in.get<uint16_t>();
  for (uint16_t i = 0; i < count && in.ok(); ++i) {
    // A count beyond the stored groups runs into the end of the chunk here.
    const int32_t key = in.get<int32_t>();
    if (!in.ok()) break;
    // A repeated key fails the load; emplace would keep the first group and leave the second
    // without an owner.
    if (groups_.count(key)) return 5;
    const int code = read_chunk(loader, kGroupChunk, [&] {
      KVOParamGizmoC* group = new_group(key, "");
      if (!group) return 5;
      // Put in the map before it loads, so that the set releases the group if loading fails.
      groups_.emplace(key, SlotS{group, true});
      const int loaded = group->load(loader);
      // Code 1 counts as success here, while any other non-zero code ends the load.
      return loaded == 1 ? 0 : loaded;
    });
    if (code != 0) return code;
  }
  return in.result();
}

int KVOParamSetC::load_index(FileLoaderC* loader) {
  FieldReaderC in(loader);
  const uint16_t count = in.get<uint16_t>();
  // The count has been read past this point, so subtracting its two bytes from the chunk size
  // cannot wrap. Three entries need 48 bytes, hence a chunk of at least 50.
  if (!in.ok()) return in.result();
  // Checked before anything is allocated for the entries.
  if (uint64_t(count) * kIndexEntryBytes > loader->get_chunk_size() - sizeof count) return 5;
  index_.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    KVOParamIndexC::EntryS e{};
    e.object_id = in.get<int32_t>();
    e.param_id = in.get<int32_t>();
    e.gizmo_key = in.get<int32_t>();
    e.param_index = in.get<int32_t>();
    if (!in.ok()) return in.result();
    // Null when the file has no such group; find_parameter then looks for the key again at each
    // resolve.
    e.group = find_gizmo(e.gizmo_key);
    // No parameter is passed, so the first look-up resolves it. When a pair occurs twice, the
    // later entry wins.
    index_.insert(e);
  }
  return 0;
}
