// The stream's top-level list and registry walks, the record factory, and
// loading and saving; the primitive reads and writes are in
// object_stream.cpp, the link checks of a load in link_graph.cpp.
#include "scenegraph/core/object_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "platform/quit_signals.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"

namespace {

constexpr uint32_t kPlayerDataVersion = 100;
// How many records ahead the passes over a load's objects fetch one.
constexpr size_t kLookAhead = 8;
constexpr uint32_t kPlayerDataNameBytes = 1024;

}  // namespace

namespace {

constexpr std::string_view kOldPrefix = "Tzl";
constexpr std::string_view kOldVector3 = "OvkSmartVector3DataContainer";
constexpr std::string_view kOldVector2 = "OvkSmartVector2DataContainer";

// True when RenameOldType would change the name.
bool IsOldTypeName(std::string_view name) {
  return name.starts_with(kOldPrefix) || name == kOldVector3 || name == kOldVector2;
}

}  // namespace

void ObjectStream::RenameOldType(std::string& name) {
  if (name.starts_with(kOldPrefix)) name.replace(0, 3, "Ovk");
  if (name == kOldVector3) name = "OvkSmartVector3fDataContainer";
  if (name == kOldVector2) name = "OvkSmartVector2fDataContainer";
}

const FactoryEntry* ObjectStream::FindFactoryOf(std::string_view type) {
  // From the last hit on: a record's type is most often the last one's or
  // the one first met after it (a mesh, then its containers).
  for (size_t n = 0, i = last_factory_hit_; n < kFactoryHits; ++n, i = (i + 1) % kFactoryHits) {
    const FactoryHit& hit = factory_hits_[i];
    if (hit.entry && hit.name == type) {
      last_factory_hit_ = i;
      return hit.entry;
    }
  }
  const FactoryMapType& map = FactoryMap();
  auto it = map.find(type);
  if (it == map.end()) return nullptr;
  last_factory_hit_ = next_factory_hit_;
  factory_hits_[next_factory_hit_] = {it->first, &it->second};
  next_factory_hit_ = (next_factory_hit_ + 1) % kFactoryHits;
  return &it->second;
}

namespace {

// Twenty characters and a terminator, the first sixteen those of the header.
bool HeaderTextMatches(const uint8_t* data) {
  return std::memchr(data, 0, 20) == nullptr && data[20] == 0 && std::memcmp(data, kStreamHeader, 16) == 0;
}

// Parses the header; -1/-1 when the text is not a stream header.
StreamFormatVersion ParseHeader(const uint8_t* data) {
  StreamFormatVersion version;
  if (!HeaderTextMatches(data)) return version;
  char digits[5] = {};
  std::memcpy(digits, data + 16, 4);
  int major = 0, minor = 0;
  if (std::sscanf(digits, "%1d.%2d", &major, &minor) != 2) return version;
  return {major, minor};
}

}  // namespace

ObjectStream::~ObjectStream() {
  RemoveAll();
  FinishLoad(true);
  ReleaseMark();
}

bool ObjectStream::Insert(Object* object) {
  if (object == nullptr || IsTopLevel(object)) return false;
  // Both lists take the object or neither does: the list's room is had
  // first, so only the set's insertion can still fail, before any change.
  if (top_level_.size() == top_level_.capacity()) top_level_.reserve(std::max<size_t>(8, 2 * top_level_.size()));
  top_level_set_.insert(object);
  top_level_.push_back(object);
  CountedRefBase::Acquire(object);
  return true;
}

bool ObjectStream::Remove(Object* object) {
  if (object == nullptr || !IsTopLevel(object)) return false;
  top_level_.erase(std::find(top_level_.begin(), top_level_.end(), object));
  top_level_set_.erase(object);
  CountedRefBase::Drop(object);
  return true;
}

void ObjectStream::RemoveAll() {
  std::vector<Object*> list;
  list.swap(top_level_);
  top_level_set_.clear();
  for (Object* object : list) CountedRefBase::Drop(object);
}

Object* ObjectStream::TopLevelAt(int32_t index) const {
  if (index < 0 || index >= TopLevelCount()) return nullptr;
  return top_level_[static_cast<size_t>(index)];
}

size_t ObjectIdTable::Home(const Object* object) const {
  // The objects of each 512-byte block of memory share a run of eight slots
  // (two cache lines), one slot per 64-byte line of the block; the runs are
  // spread by Fibonacci hashing, whose top bits depend on every bit of the
  // block's address. A walk meets objects about in the order they were
  // made, close together: entering them touches a run per few objects
  // instead of a line each.
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
  const uint64_t run = ((address >> 9) * uint64_t{0x9E3779B97F4A7C15}) >> (shift_ + kRunBits);
  return static_cast<size_t>(run << kRunBits | ((address >> 6) & ((1u << kRunBits) - 1)));
}

size_t ObjectIdTable::Probe(const Object* object) const {
  const size_t mask = capacity_ - 1;
  size_t i = Home(object);
  while (slots_[i].object != nullptr && slots_[i].object != object) i = (i + 1) & mask;
  return i;
}

uint32_t ObjectIdTable::Find(const Object* object) const {
  if (used_ == 0 || object == nullptr) return 0;
  const Slot& slot = slots_[Probe(object)];
  return slot.object ? slot.id : 0;
}

bool ObjectIdTable::Insert(const Object* object, uint32_t id) {
  if ((used_ + 1) * 2 > capacity_) Rehash(capacity_ ? capacity_ * 2 : 64);
  Slot& slot = slots_[Probe(object)];
  if (slot.object != nullptr) return false;
  slot = Slot{object, id};
  ++used_;
  return true;
}

void ObjectIdTable::Reserve(size_t count) {
  size_t capacity = capacity_ ? capacity_ : 64;
  while (capacity < count * 2) capacity *= 2;
  if (capacity > capacity_) Rehash(capacity);
}

void ObjectIdTable::Clear() {
  if (used_ == 0) return;
  std::fill_n(slots_.get(), capacity_, Slot{nullptr, 0});
  used_ = 0;
}

void ObjectIdTable::Rehash(size_t capacity) {
  std::unique_ptr<Slot[]> old = std::move(slots_);
  const size_t old_capacity = capacity_;
  slots_ = std::make_unique<Slot[]>(capacity);
  capacity_ = capacity;
  shift_ = static_cast<uint32_t>(64 - std::countr_zero(capacity));
  for (size_t i = 0; i < old_capacity; ++i) {
    if (old[i].object) slots_[Probe(old[i].object)] = old[i];
  }
}

namespace {

// The stack a registration walk may take before it puts objects aside: a few
// hundred levels of links, far more than scenes nest.
constexpr std::ptrdiff_t kCollectStackBytes = 128 * 1024;

// The stream whose registration marks its objects, and the last mark handed
// out. One stream at a time marks, so that an object's mark names the one
// registration that set it; no mark comes twice.
std::atomic<const ObjectStream*> marking_stream{nullptr};
std::atomic<uint32_t> last_mark{0};

}  // namespace

void ObjectStream::OpenRegistration() {
  if (registration_open_) return;
  registration_open_ = true;
  const ObjectStream* none = nullptr;
  if (!marking_stream.compare_exchange_strong(none, this)) return;
  const uint32_t mark = last_mark.load() + 1;
  // After 2^32 - 1 registrations the marks have run out: the table serves.
  if (mark == 0) {
    marking_stream.store(nullptr);
    return;
  }
  last_mark.store(mark);
  mark_ = mark;
}

// A stream dropped with its registration open (as the importer's prepare
// walk is) hands the marking on, or every later stream would keep the table.
void ObjectStream::ReleaseMark() {
  if (mark_ != 0) marking_stream.store(nullptr);
  mark_ = 0;
}

bool ObjectStream::IsRegistered(const Object* object) const {
  return mark_ != 0 ? object->registration_mark_ == mark_ : registered_ids_.Find(object) != 0;
}

bool ObjectStream::Register(Object* object) {
  if (object == nullptr) return false;
  // The stack grows down.
  if (collect_base_ && collect_base_ - static_cast<const char*>(__builtin_frame_address(0)) > kCollectStackBytes) {
    if (!IsRegistered(object)) collect_later_.push_back(object);
    return false;
  }
  OpenRegistration();
  if (mark_ != 0) {
    if (object->registration_mark_ == mark_) return false;
    registered_.push_back(object);
    // Marked once listed: an object whose listing failed is not taken as registered.
    object->registration_mark_ = mark_;
    return true;
  }
  if (!registered_ids_.Insert(object, static_cast<uint32_t>(registered_.size() + 1))) return false;
  registered_.push_back(object);
  return true;
}

uint32_t ObjectStream::LinkIdOf(const Object* object) const {
  if (object == nullptr) return 0;
  if (mark_ != 0) {
    if (object->registration_mark_ != mark_) return 0;
    if (entered_ids_ < registered_.size()) {
      registered_ids_.Reserve(registered_.size());
      for (; entered_ids_ < registered_.size(); ++entered_ids_) {
        registered_ids_.Insert(registered_[entered_ids_], static_cast<uint32_t>(entered_ids_ + 1));
      }
    }
  }
  return registered_ids_.Find(object);
}

void ObjectStream::RegisterAll() {
  OpenRegistration();
  // After a load the walk meets about as many objects as the load made: the
  // registry is sized once instead of growing through every rehash.
  if (loaded_objects_ > registered_.size()) {
    registered_.reserve(loaded_objects_);
    if (mark_ == 0) registered_ids_.Reserve(loaded_objects_);
  }
  const bool outermost = collect_base_ == nullptr;
  if (outermost) collect_base_ = static_cast<const char*>(__builtin_frame_address(0));
  for (size_t i = 0; i < top_level_.size(); ++i) {
    if (top_level_[i]) top_level_[i]->CollectLinks(*this);
  }
  if (!outermost) return;
  // Each object put aside starts a walk of its own from this frame.
  while (!collect_later_.empty()) {
    Object* object = collect_later_.back();
    collect_later_.pop_back();
    object->CollectLinks(*this);
  }
  collect_base_ = nullptr;
}

void ObjectStream::ClearRegistry() {
  registered_.clear();
  registered_ids_.Clear();
  entered_ids_ = 0;
  ReleaseMark();
  registration_open_ = false;
  dense_links_.clear();
  sparse_links_.clear();
}

int32_t ObjectStream::SavePlayerData(FileSaverC& saver) {
  RegisterAll();
  int32_t result = 0;
  for (size_t i = 0; i < registered_.size(); ++i) {
    Object* object = registered_[i];
    saver.begin_chunk(static_cast<uint32_t>(i), kPlayerDataVersion);
    result |= saver.write_string(object->TypeRecordOf()->name);
    result |= object->SavePlayerData(saver);
    saver.end_chunk();
  }
  ClearRegistry();
  return result;
}

int32_t ObjectStream::LoadPlayerData(FileLoaderC& loader) {
  RegisterAll();
  int32_t result = loader.open_chunk();
  while (result == 0) {
    const uint32_t index = loader.get_chunk_id();
    if (index < registered_.size()) {
      // The reader refuses names that do not fit and sets its state to 5.
      char name[kPlayerDataNameBytes];
      const int32_t read = loader.read_string(name, sizeof name);
      if (read != 0 && read != 1) {
        ClearRegistry();
        return read;
      }
      std::string type = name;
      RenameOldType(type);
      Object* object = registered_[index];
      if (type == object->TypeRecordOf()->name) {
        const int32_t loaded = object->LoadPlayerData(loader) | read;
        loader.close_chunk();
        if (loaded != 0 && loaded != 1) {
          ClearRegistry();
          return loaded;
        }
      } else {
        loader.close_chunk();
      }
    } else {
      loader.close_chunk();
    }
    result = loader.open_chunk();
  }
  ClearRegistry();
  return result;
}

int32_t ObjectStream::BindPlayerResources(PlayerContext* context) {
  RegisterAll();
  int32_t result = 0;
  for (Object* object : registered_) result |= object->BindPlayerResources(context);
  ClearRegistry();
  return result;
}

int32_t ObjectStream::ExportParameters(PlayerContext* context) {
  RegisterAll();
  int32_t result = 0;
  for (Object* object : registered_) result |= object->ExportParameters(context);
  ClearRegistry();
  return result;
}

void ObjectStream::CollectFileReferences(std::vector<FileHandleC*>& files) {
  RegisterAll();
  for (Object* object : registered_) object->CollectFileReferences(files);
  ClearRegistry();
}

namespace {

struct VertexBufferHookEntry {
  VertexBufferPass pass;
  const TypeRecord* type;
  VertexBufferHook hook;
};

std::vector<VertexBufferHookEntry>& VertexBufferHooks() {
  static std::vector<VertexBufferHookEntry> hooks;
  return hooks;
}

}  // namespace

void ObjectStream::EnrollVertexBufferHook(VertexBufferPass pass, const TypeRecord* type, VertexBufferHook hook) {
  if (type == nullptr || hook == nullptr) return;
  for (VertexBufferHookEntry& entry : VertexBufferHooks()) {
    if (entry.pass == pass && entry.type == type) {
      entry.hook = hook;
      return;
    }
  }
  VertexBufferHooks().push_back({pass, type, hook});
}

// Geometry and data containers live above the core; their folders enter
// what these passes do for them.
void ObjectStream::RunVertexBufferPass(VertexBufferPass pass) {
  std::vector<const VertexBufferHookEntry*> hooks;
  for (const VertexBufferHookEntry& entry : VertexBufferHooks()) {
    if (entry.pass == pass) hooks.push_back(&entry);
  }
  if (hooks.empty()) return;
  // Objects of one class come in runs: the hooks that apply are found once per run.
  const TypeRecord* type = nullptr;
  std::vector<VertexBufferHook> matching;
  ForEachRegisteredAtStart([&](Object& object) {
    if (object.TypeRecordOf() != type) {
      type = object.TypeRecordOf();
      matching.clear();
      for (const VertexBufferHookEntry* entry : hooks) {
        if (object.HasBaseType(entry->type)) matching.push_back(entry->hook);
      }
    }
    for (VertexBufferHook hook : matching) hook(object);
  });
}

void ObjectStream::CreateVertexBuffers() { RunVertexBufferPass(VertexBufferPass::Create); }
void ObjectStream::ReleaseVertexBuffers() { RunVertexBufferPass(VertexBufferPass::Release); }
void ObjectStream::ChooseVboTypes() { RunVertexBufferPass(VertexBufferPass::ChooseTypes); }

void ObjectStream::PrepareAll() {
  ChooseVboTypes();
  ForEachRegisteredAtStart([](Object& object) { object.Prepare(); });
}

int32_t ObjectStream::StreamBytes() {
  RegisterAll();
  int64_t total = 0;
  for (Object* object : registered_) total += object->StreamBytes();
  ClearRegistry();
  return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

int32_t ObjectStream::MemoryBytes() {
  RegisterAll();
  int64_t total = 0;
  for (Object* object : registered_) total += object->MemoryBytes();
  ClearRegistry();
  return static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX));
}

// --- links ---

// The record pins its object from the start (while it is still in the
// cache), so that while links are made or taken back, releasing a reference
// never destroys an object that a record or another link still names. The
// pin comes once the record is there: a record that cannot be had pins
// nothing.
LinkRecord& ObjectStream::NewLinkRecord(Object* object) {
  LinkRecord& record = link_records_.emplace_back(object, static_cast<int32_t>(link_records_.size()), &link_ids_);
  CountedRefBase::Acquire(object);
  return record;
}

bool ObjectStream::EnterLink(uint32_t id, LinkRecord& record) {
  if (id == 0 || failed_) return false;
  // Only a record of this load can be entered.
  const int32_t index = record.Index();
  if (index < 0 || static_cast<size_t>(index) >= link_records_.size() || &link_records_[static_cast<size_t>(index)] != &record) {
    return false;
  }
  if (id < dense_limit_) {
    if (id >= dense_links_.size()) {
      // Running numbers come in rising order: the table doubles rather than
      // growing by one entry per record.
      dense_links_.resize(std::min<size_t>(std::max<size_t>(id + 1, 2 * dense_links_.size()), dense_limit_), 0);
    }
    if (dense_links_[id]) return false;
    dense_links_[id] = index + 1;
    record.MarkEntered();
    return true;
  }
  if (!sparse_links_.emplace(id, index).second) return false;
  record.MarkEntered();
  return true;
}

const LinkRecord* ObjectStream::LookupOtherRecord(uint32_t id) {
  int32_t index = -1;
  if (id < dense_limit_) {
    index = id < dense_links_.size() ? dense_links_[id] - 1 : -1;
  } else {
    auto it = sparse_links_.find(id);
    if (it != sparse_links_.end()) index = it->second;
  }
  if (index < 0) {
    ++unresolved_links_;
    return nullptr;
  }
  return &link_records_[static_cast<size_t>(index)];
}

// --- loading ---

bool ObjectStream::ReadRecord() {
  record_offset_ = position_;
  record_type_ = {};
  std::string_view type;
  ReadTextView(type);
  const bool top_level = type == kTopLevelMarker;
  if (top_level) ReadTextView(type);
  if (failed_) return false;
  if (IsOldTypeName(type)) {
    renamed_type_.assign(type);
    RenameOldType(renamed_type_);
    type = renamed_type_;
  }
  record_type_ = type;
  const FactoryEntry* entry = FindFactoryOf(type);
  if (entry == nullptr || entry->stream_factory == nullptr) {
    FailAt(StreamLoadError::kUnknownType, record_offset_);
    return false;
  }
  // The ID follows the link ID, the name and the flag; its table entry is
  // fetched while the object is made.
  if (BytesLeft() >= 8) {
    const uint8_t* at = read_buffer_ + position_;
    const int32_t name_bytes = std::max(static_cast<int32_t>(LoadU32(at + 4)), 0);
    if (name_bytes <= BytesLeft() - 13) Object::ExpectId(static_cast<int32_t>(LoadU32(at + 9 + name_bytes)));
  }
  const size_t records_before = link_records_.size();
  Object* object = entry->stream_factory(*this);
  if (object == nullptr) {
    FailAt(StreamLoadError::kAbstractType, record_offset_);
    return false;
  }
  // A factory that made no record still leaves its object to the clean-up.
  if (link_records_.size() == records_before) NewLinkRecord(object);
  if (failed_) return false;
  if (top_level) Insert(object);
  return true;
}

void ObjectStream::WalkLinksFlat(size_t first, bool (*flat)(const Object& target)) {
  for (size_t i = first; i < owning_links_.size(); ++i) {
    OwningLink& link = owning_links_[i];
    if (link.to >= 0 && static_cast<size_t>(link.to) < link_records_.size() &&
        flat(*link_records_[static_cast<size_t>(link.to)].GetObject())) {
      link.flat = true;
    }
  }
}

// Ends a load. On failure every link is taken back first (with the objects
// pinned, so nothing dies halfway), leaving only the top-level objects,
// unlinked. On success the kept objects go to the top-level objects' keep.
// Either way every object the load made that nothing holds is destroyed.
void ObjectStream::FinishLoad(bool success, const std::vector<int32_t>& kept) {
  if (!success) {
    for (auto undo = undos_.rbegin(); undo != undos_.rend(); ++undo) (*undo)();
    for (const OwningLink& link : owning_links_) {
      if (link.ref) link.ref->Assign(nullptr);
    }
    for (const PlainLink& link : plain_links_) {
      if (link.clear) link.clear(link.slot);
    }
  } else if (!kept.empty()) {
    auto* keep = new PlainLinkKeep;
    for (int32_t index : kept) keep->objects.emplace_back(link_records_[static_cast<size_t>(index)].GetObject());
    for (LinkRecord& record : link_records_) {
      Object* object = record.GetObject();
      if (IsTopLevel(object) && object->plain_keep_ == nullptr) {
        object->plain_keep_ = keep;
        ++keep->holders;
      }
    }
    if (keep->holders == 0) delete keep;
  }
  // Collect first: destroying one object may destroy others it owns. Lowering
  // one object's pin changes no other count, so both go in one pass.
  std::vector<Object*> unheld;
  auto ahead = link_records_.begin();
  for (size_t i = 0; i < kLookAhead && ahead != link_records_.end(); ++i) ++ahead;
  for (const LinkRecord& record : link_records_) {
    if (ahead != link_records_.end()) __builtin_prefetch((ahead++)->GetObject());
    Object* object = record.GetObject();
    CountedRefBase::Lower(object);
    if (object->ReferenceCount() == 0) unheld.push_back(object);
  }
  owning_links_.clear();
  plain_links_.clear();
  undos_.clear();
  after_links_.clear();
  ClearRegistry();
  dense_limit_ = 0;
  loaded_objects_ = success ? link_records_.size() : 0;
  link_records_.clear();
  link_ids_.clear();
  for (Object* object : unheld) Object::DeleteUnreferenced(object);
  read_buffer_ = nullptr;
  size_ = 0;
  position_ = 0;
}

bool ObjectStream::LoadFromMemory(int32_t start, int32_t end, const uint8_t* data) {
  RemoveAll();
  FinishLoad(true);
  if (start == 0) version_ = {1, 6};
  failed_ = false;
  load_error_ = {};
  unresolved_links_ = 0;
  record_offset_ = -1;
  record_type_ = {};
  if (start < 0 || end < start || (data == nullptr && end > start)) {
    FailAt(StreamLoadError::kDataEnds, -1);
    return false;
  }
  static const uint8_t kNoData = 0;
  read_buffer_ = data ? data : &kNoData;
  size_ = end;
  position_ = start;
  // Every record takes at least 21 bytes, so a writer's running numbers stay
  // below this.
  dense_limit_ = static_cast<uint32_t>((end - start) / 21 + 2);
  // A quit signal ends a long load between records, and before the links.
  auto ended_by_quit = [this] {
    if (!platform::quit_signal_received()) return false;
    record_offset_ = -1;
    record_type_ = {};
    FailAt(StreamLoadError::kQuit, -1);
    return true;
  };
  bool ok = true;
  while (ok && position_ < size_) ok = !ended_by_quit() && ReadRecord();
  record_offset_ = -1;
  record_type_ = {};
  ok = ok && !ended_by_quit();
  std::vector<int32_t> kept;
  if (ok) {
    // Every queued ID gives at most one link: room for all of them at once
    // spares copying the list as it grows (pages never touched cost nothing).
    owning_links_.reserve(link_ids_.size());
    // Objects lie far apart and out of the cache by now: each is fetched a
    // few records ahead of its turn.
    for (size_t i = 0; i < dense_links_.size(); ++i) {
      if (i + kLookAhead < dense_links_.size() && dense_links_[i + kLookAhead]) {
        __builtin_prefetch(link_records_[static_cast<size_t>(dense_links_[i + kLookAhead] - 1)].GetObject());
      }
      if (dense_links_[i] == 0) continue;
      LinkRecord& record = link_records_[static_cast<size_t>(dense_links_[i] - 1)];
      record.GetObject()->ResolveLinks(*this, record);
    }
    std::vector<std::pair<uint32_t, int32_t>> sparse(sparse_links_.begin(), sparse_links_.end());
    std::sort(sparse.begin(), sparse.end());
    for (auto& [id, index] : sparse) {
      LinkRecord& record = link_records_[static_cast<size_t>(index)];
      record.GetObject()->ResolveLinks(*this, record);
    }
    // A record whose own ID was 0 or taken stays unlinked: a top-level one
    // stays after the load, so its class's checks run over links all null.
    for (LinkRecord& record : link_records_) {
      if (record.Entered() || !IsTopLevel(record.GetObject())) continue;
      LinkRecord unlinked(record.GetObject(), record.Index());
      record.GetObject()->ResolveLinks(*this, unlinked);
    }
    ok = !failed_ && CheckLinks(kept);
    if (!ok) FailAt(StreamLoadError::kLinks, -1);
    if (ok) {
      for (auto& step : after_links_) step();
    }
  }
  if (!ok) failed_ = true;
  FinishLoad(ok, kept);
  return ok;
}

bool ObjectStream::LoadFromFile(const char* path) {
  auto refuse = [this](StreamLoadError::Kind kind, int32_t offset) {
    load_error_ = {};
    load_error_.kind = kind;
    load_error_.offset = offset;
    return false;
  };
  if (path == nullptr) return refuse(StreamLoadError::kFile, -1);
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return refuse(StreamLoadError::kFile, -1);
  std::vector<uint8_t> data;
  bool read_ok = std::fseek(file, 0, SEEK_END) == 0;
  long length = read_ok ? std::ftell(file) : -1;
  read_ok = read_ok && length >= 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
  if (read_ok) {
    data.resize(static_cast<size_t>(length));
    read_ok = std::fread(data.data(), 1, data.size(), file) == data.size();
  }
  std::fclose(file);
  if (!read_ok) return refuse(StreamLoadError::kFile, -1);
  if (data.size() < static_cast<size_t>(kStreamHeaderBytes)) return refuse(StreamLoadError::kHeader, 0);
  version_ = ParseHeader(data.data());
  if (!version_.IsValid()) {
    // Either the text differs, or its last four characters make no version.
    return HeaderTextMatches(data.data()) ? refuse(StreamLoadError::kVersion, 16) : refuse(StreamLoadError::kHeader, 0);
  }
  return LoadFromMemory(kStreamHeaderBytes, static_cast<int32_t>(data.size()), data.data());
}

// --- saving ---

bool ObjectStream::SaveToMemory(std::unique_ptr<uint8_t[]>& buffer, int32_t& size, std::vector<WrittenLink>* links) {
  buffer.reset();
  size = 0;
  if (links) links->clear();
  ClearRegistry();
  RegisterAll();
  int64_t total = int64_t{StringBytes(kTopLevelMarker)} * TopLevelCount();
  bool ok = true;
  for (Object* object : registered_) {
    int32_t bytes = object->StreamBytes();
    ok = ok && bytes >= 0;
    total += bytes;
  }
  ok = ok && total <= INT32_MAX;
  std::unique_ptr<uint8_t[]> out;
  if (ok) {
    out = std::make_unique<uint8_t[]>(static_cast<size_t>(total));
    write_buffer_ = out.get();
    size_ = static_cast<int32_t>(total);
    position_ = 0;
    failed_ = false;
    written_links_ = links;
    for (Object* object : registered_) {
      if (IsTopLevel(object)) WriteString(kTopLevelMarker);
      const int32_t before = position_;
      writing_ = object;
      object->StreamOut(*this);
      // A class whose size and writing disagree would shift every later record.
      if (position_ - before != object->StreamBytes()) failed_ = true;
      if (failed_) break;
    }
    ok = !failed_ && position_ == size_;
  }
  ClearRegistry();
  write_buffer_ = nullptr;
  writing_ = nullptr;
  written_links_ = nullptr;
  if (!ok && links) links->clear();
  if (ok) {
    buffer = std::move(out);
    size = size_;
  }
  size_ = 0;
  position_ = 0;
  return ok;
}

bool ObjectStream::SaveToFile(const char* path) {
  if (path == nullptr) return false;
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  if (!SaveToMemory(buffer, size)) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(kStreamHeader, 1, kStreamHeaderBytes, file) == static_cast<size_t>(kStreamHeaderBytes);
  ok = ok && std::fwrite(buffer.get(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  return std::fclose(file) == 0 && ok;
}

bool ObjectStream::SaveText(const char* path, int32_t indent) {
  if (path == nullptr) return false;
  DumpTree root(1, 0, TopLevelCount(), 0);
  root.SetLine(0, DuplicateText(path));
  for (int32_t i = 0; i < TopLevelCount(); ++i) root.PutChild(i, top_level_[static_cast<size_t>(i)]->BuildDumpTree(false));
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  root.Print(file, 0, indent);
  return std::fclose(file) == 0;
}
