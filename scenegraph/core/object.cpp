#include "scenegraph/core/object.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/tree_changes.h"

namespace {

// IDs stand in for addresses: a running 32-bit number that skips 0 and every
// ID a live object holds (loaded IDs may sit anywhere). Objects come and go
// by the thousand per frame (resolved states), so the live set is a flat
// open-addressed table: no allocation per object, one probe in the usual case.
// Entries keep Robin Hood order (along a probe run, none is further from its
// home than the one after it is from its own), so that a removal shifts back
// only the entries that sit past their home and stops at the first at home,
// instead of reading the whole run to its end.
class IdTable {
 public:
  int32_t objects = 0;

  int32_t TakeNewId() {
    if ((used_ + 1) * 2 > capacity_) Grow();
    for (;;) {
      const int32_t id = static_cast<int32_t>(next_++);
      if (id != 0 && Enter(id) == kMissing) return id;
    }
  }

  // 0 is never handed out, so it is never tracked either.
  void Add(int32_t id) {
    if (id == 0) return;
    if ((used_ + 1) * 2 > capacity_) Grow();
    const size_t at = Enter(id);
    if (at != kMissing) ++slots_[at].holders;
  }

  // A read prefetch: the baseline x86-64 target has no write prefetch, and
  // the compiler drops one that asks for it. In line, since the compiler
  // takes a function that only prefetches for one without effect and drops
  // the call.
  [[gnu::always_inline]] void Prefetch(int32_t id) const {
    if (capacity_ == 0) return;
    __builtin_prefetch(&slots_[Home(id)]);
    // A stream holds its objects mostly in the order they were made, so the
    // next run of IDs is met a few records on: its line is asked for now,
    // while those records are read.
    __builtin_prefetch(&slots_[Home(static_cast<int32_t>(static_cast<uint32_t>(id) + (1u << kRunBits)))]);
  }

  void Drop(int32_t id) {
    if (id == 0 || used_ == 0) return;
    size_t hole = Find(id);
    if (hole == kMissing || --slots_[hole].holders != 0) return;
    // Backward shift: each entry after the hole that sits past its home
    // moves one slot back; the first empty slot or entry at home ends it.
    const size_t mask = capacity_ - 1;
    for (size_t next = (hole + 1) & mask; slots_[next].id != 0 && Distance(next) != 0; next = (next + 1) & mask) {
      slots_[hole] = slots_[next];
      hole = next;
    }
    slots_[hole] = Slot{};
    --used_;
  }

 private:
  struct Slot {
    int32_t id = 0;
    int32_t holders = 0;
  };

  static constexpr size_t kMissing = ~size_t{0};

  // Runs of eight consecutive IDs share one cache line of slots; the runs
  // are spread by Fibonacci hashing. Objects made or loaded together hold
  // nearby IDs, so entering a scene's IDs touches a line per eight objects
  // instead of one line each.
  static constexpr uint32_t kRunBits = 3;
  size_t Home(int32_t id) const {
    const uint64_t bits = static_cast<uint32_t>(id);
    const uint64_t run = (((bits >> kRunBits) * 0x9E3779B9u) & 0xFFFFFFFFu) >> (shift_ + kRunBits);
    return static_cast<size_t>(run << kRunBits | (bits & ((1u << kRunBits) - 1)));
  }
  // How far the entry in slot i sits past its home.
  size_t Distance(size_t i) const { return (i - Home(slots_[i].id)) & (capacity_ - 1); }

  // The slot holding id, or kMissing. The search ends at an empty slot or
  // at an entry nearer its home than id would be there: in Robin Hood
  // order id cannot lie beyond it.
  size_t Find(int32_t id) const {
    const size_t mask = capacity_ - 1;
    size_t i = Home(id);
    for (size_t d = 0;; ++d, i = (i + 1) & mask) {
      if (slots_[i].id == id) return i;
      if (slots_[i].id == 0 || Distance(i) < d) return kMissing;
    }
  }

  // The slot holding id, or kMissing after entering it with one holder (the
  // table has room): one walk from its home, where a search and an entry
  // would take two.
  size_t Enter(int32_t id) {
    const size_t mask = capacity_ - 1;
    size_t i = Home(id);
    for (size_t d = 0;; ++d, i = (i + 1) & mask) {
      if (slots_[i].id == id) return i;
      if (slots_[i].id == 0 || Distance(i) < d) {
        Place(Slot{id, 1}, i, d);
        return kMissing;
      }
    }
  }

  // Enters an entry whose ID is absent at slot i, d past its home, where
  // the walk from its home found no entry nearer its own home: from there
  // it takes the slot of the first entry nearer its home than it is, which
  // moves on in turn.
  void Place(Slot entry, size_t i, size_t d) {
    const size_t mask = capacity_ - 1;
    for (;; ++d, i = (i + 1) & mask) {
      if (slots_[i].id == 0) {
        slots_[i] = entry;
        ++used_;
        return;
      }
      const size_t held = Distance(i);
      if (held < d) {
        std::swap(entry, slots_[i]);
        d = held;
      }
    }
  }

  void Grow() {
    Slot* old = slots_;
    const size_t old_capacity = capacity_;
    capacity_ = old_capacity ? old_capacity * 2 : 1024;
    shift_ = 32 - static_cast<uint32_t>(__builtin_ctzll(capacity_));
    slots_ = new (kLine) Slot[capacity_];
    used_ = 0;
    for (size_t i = 0; i < old_capacity; ++i) {
      if (old[i].id != 0) Place(old[i], Home(old[i].id), 0);
    }
    if (old) ::operator delete[](old, kLine);
  }

  static constexpr std::align_val_t kLine{64};

  // Owned, but never freed: see Ids().
  Slot* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  uint32_t shift_ = 32;
  uint32_t next_ = 1;
};

// Constant-initialized and trivially destroyed, so objects made before any
// constructor runs or destroyed after static destruction still find it.
constinit IdTable ids;
static_assert(std::is_trivially_destructible_v<IdTable>);

IdTable& Ids() { return ids; }

// Set just before a stream factory constructs its object, which then takes
// its ID from the record instead of the counter.
constinit bool id_from_stream = false;

// Names come from the engine's block pool too (a scene has one per object,
// most of them short), and go back by their length: a copy ends at the
// first terminator, so that length is the one it was taken with.
char* CopyName(std::string_view text) {
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  char* copy = static_cast<char*>(model_blocks().take(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

void FreeName(char* name) {
  if (name) model_blocks().give(name, std::strlen(name) + 1);
}

}  // namespace

void CountedRefBase::Lower(Object* object) {
  if (object && object->references_ > 0) --object->references_;
}

QB_OBJECT_ENROLL_ABSTRACT(Object)

Object::Object() : id_(id_from_stream ? 0 : Ids().TakeNewId()) {
  id_from_stream = false;
  ++Ids().objects;
}

void Object::TakeIdFromStream() { id_from_stream = true; }

void Object::ExpectId(int32_t id) { Ids().Prefetch(id); }

Object::~Object() {
  first_controller_.Reset();
  // Last, so that whatever this object held is gone before the objects that
  // only plain links reached.
  if (plain_keep_ && --plain_keep_->holders == 0) delete plain_keep_;
  FreeName(name_);
  Ids().Drop(id_);
  --Ids().objects;
}

bool Object::DeleteUnreferenced(Object* object) {
  if (object == nullptr || object->references_ != 0) return false;
  delete object;
  return true;
}

int32_t Object::LiveCount() { return Ids().objects; }

const TypeRecord* Object::TypeRecordOf() const { return TYPE; }

void Object::StreamIn(ObjectStream& stream, LinkRecord& record) {
  uint32_t link_id = 0;
  stream.ReadUInt32(link_id);
  stream.EnterLink(link_id, record);
  std::string_view name;
  stream.ReadTextView(name);
  FreeName(name_);
  name_ = name.empty() ? nullptr : CopyName(name);
  stream.ReadByte(player_link_);
  int32_t id = 0;
  stream.ReadInt32(id);
  SetId(id);
  uint32_t controller_id = 0;
  stream.ReadUInt32(controller_id);
  record.AddId(controller_id);
}

void Object::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  stream.ResolveLink(record, first_controller_);
  NoteTreeChange();
}

bool Object::CollectLinks(ObjectStream& stream) {
  if (!stream.Register(this)) return false;
  if (first_controller_) first_controller_->CollectLinks(stream);
  return true;
}

void Object::StreamOut(ObjectStream& stream) const {
  stream.WriteString(TypeRecordOf()->name);
  stream.WriteUInt32(stream.LinkIdOf(this));
  stream.WriteString(name_);
  stream.WriteByte(player_link_);
  stream.WriteInt32(id_);
  stream.WriteLink(first_controller_.Get());
}

DumpTree* Object::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Object>, TYPE);
  Controller* controller = first_controller_.Get();
  DumpTree* node = new DumpTree(4, 0, controller ? 1 : 0, 0);
  node->SetLine(0, FormatTypeLabel(TYPE, name_));
  node->SetLine(1, FormatPointer("this =", this));
  node->SetLine(2, FormatPointer("ID   =", id_));
  node->SetLine(3, FormatUnsigned("refs =", static_cast<uint32_t>(references_)));
  if (controller) {
    int32_t count = 0;
    for (Controller* c = controller; c; c = c->GetNext()) ++count;
    DumpTree* list = new DumpTree(1, 0, count, 0);
    list->SetLine(0, DuplicateText("Controllers"));
    int32_t index = 0;
    for (Controller* c = controller; c; c = c->GetNext()) list->PutChild(index++, c->BuildDumpTree(false));
    node->PutChild(0, list);
  }
  return node;
}

DumpTree* Object::LazyDumpNode(DumpExpand expand, const TypeRecord* record) {
  return new DumpTree(this, expand, record);
}

DumpTree* Object::NewDumpNode(int32_t line_count, const TypeRecord* record, DumpTree* child) {
  DumpTree* node = new DumpTree(line_count, 0, 1, 0);
  node->SetLine(0, FormatTypeLabel(record, name_));
  node->PutChild(0, child);
  return node;
}

int32_t Object::MemoryBytes() const {
  return static_cast<int32_t>(sizeof(Object)) + (name_ ? static_cast<int32_t>(std::strlen(name_)) + 1 : 0);
}

int32_t Object::StreamBytes() const {
  return 21 + static_cast<int32_t>(std::strlen(TypeRecordOf()->name)) +
         (name_ ? static_cast<int32_t>(std::strlen(name_)) : 0);
}

bool Object::AddParameter(int32_t id, void* address, ParamKind kind) {
  return parameters_.Insert(id, ParameterEntry{address, kind});
}

int32_t Object::RemoveParameter(int32_t id) { return static_cast<int32_t>(parameters_.Erase(id)); }

void* Object::FindParameter(int32_t id, ParamKind kind) {
  ParameterEntry entry;
  return parameters_.Find(id, entry) && entry.kind == kind ? entry.address : nullptr;
}

int32_t Object::SavePlayerData(FileSaverC&) { return 0; }
int32_t Object::LoadPlayerData(FileLoaderC&) { return 0; }
int32_t Object::BindPlayerResources(PlayerContext*) { return 0; }
void Object::CollectFileReferences(std::vector<FileHandleC*>&) {}
int32_t Object::ExportParameters(PlayerContext*) { return 0; }

bool Object::NameMatches(const char* name) const {
  return name != nullptr && name_ != nullptr && std::strcmp(name, name_) == 0;
}

Object* Object::FindByName(const char* name) { return NameMatches(name) ? this : nullptr; }

void Object::FindAllByName(const char* name, std::vector<Object*>& found) {
  if (NameMatches(name)) found.push_back(this);
}

Object* Object::FindByNameAlong(const char* name, std::initializer_list<Object*> linked) {
  if (Object* found = Object::FindByName(name)) return found;
  for (Object* object : linked) {
    if (!object) continue;
    if (Object* found = object->FindByName(name)) return found;
  }
  return nullptr;
}

void Object::FindAllByNameAlong(const char* name, std::vector<Object*>& found, std::initializer_list<Object*> linked) {
  Object::FindAllByName(name, found);
  for (Object* object : linked) {
    if (object) object->FindAllByName(name, found);
  }
}

Object* Object::Clone() { return nullptr; }
void Object::Prepare() {}

void Object::SetName(const char* name) {
  char* copy = name ? CopyName(name) : nullptr;
  FreeName(name_);
  name_ = copy;
}

void Object::SetId(int32_t id) {
  if (id == id_) return;
  Ids().Drop(id_);
  id_ = id;
  Ids().Add(id);
}

Controller* Object::FirstController() const { return first_controller_.Get(); }

bool Object::AttachController(Controller* controller) {
  if (controller == nullptr || controller->GetObject() != nullptr) return false;
  CountedRef<Controller>* link = &first_controller_;
  while (*link) {
    // Appending a controller that is already in the chain would close a loop.
    if (link->Get() == controller) return false;
    link = &link->Get()->next_;
  }
  *link = controller;
  controller->SetObject(this);
  NoteTreeChange();
  return true;
}

bool Object::DetachController(Controller* controller) {
  if (controller == nullptr || !first_controller_) return false;
  CountedRef<Controller>* link = &first_controller_;
  while (*link && link->Get() != controller) link = &link->Get()->next_;
  if (!*link) return false;
  CountedRef<Controller> hold(controller);
  controller->SetObject(nullptr);
  *link = controller->next_;
  controller->next_.Reset();
  NoteTreeChange();
  return true;
}

VindController* Object::FindVindController(int32_t parameter_id) const {
  for (Controller* c = first_controller_.Get(); c; c = c->GetNext()) {
    VindController* vind = ObjectCast<VindController>(c);
    if (vind && vind->GetParamID() == parameter_id) return vind;
  }
  return nullptr;
}

bool Object::HasBaseType(const TypeRecord* record) const {
  for (const TypeRecord* r = TypeRecordOf(); r; r = r->base) {
    if (r == record) return true;
  }
  return false;
}
