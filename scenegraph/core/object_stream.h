// Reading and writing scene-graph streams. Saving walks the graph from the
// top-level list and writes every reachable object once; references become
// running link numbers 1..N. Loading creates each record's object through the
// factory map, lets it read its fields through the bounded primitives below,
// then resolves all links in one pass. The stream is also the tool for
// visiting every object of a scene once (the registration walk).
//
// Every read is checked against the end of the data; the first failure sets a
// flag that stays set, later reads return false and zero their outputs, and
// the load returns false. A failed load takes back every link it resolved and
// everything the link pass changed, then destroys what it made, except the
// top-level objects, which stay in the list, unlinked. After a successful
// load, objects that only plain links reach live as long as the load's
// top-level objects do; objects that nothing links are destroyed.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scenegraph/core/object.h"

struct Vector2f;
struct Vector3f;
struct Matrix3f;
struct Matrix4f;
struct Quaternion;
struct ColorRGB;
struct Plane;
struct BoundingSphere;
struct FactoryEntry;

// The header text of stream files; 20 characters and a NUL on disk.
inline constexpr char kStreamHeader[] = "Orvik3D Version 1.06";
inline constexpr int32_t kStreamHeaderBytes = 21;
// The marker string before a top-level object's record.
inline constexpr char kTopLevelMarker[] = "Top Level";

struct StreamFormatVersion {
  int32_t major = -1;
  int32_t minor = -1;

  constexpr int32_t Number() const { return major * 100 + minor; }
  constexpr bool IsValid() const { return major >= 1 && major <= 9 && minor >= 0 && minor <= 99; }
  friend constexpr bool operator==(const StreamFormatVersion& a, const StreamFormatVersion& b) {
    return a.Number() == b.Number();
  }
  friend constexpr auto operator<=>(const StreamFormatVersion& a, const StreamFormatVersion& b) {
    return a.Number() <=> b.Number();
  }
};

// Why and where the last load failed, for tools that report it. Offsets count
// from the start of the loaded data (for a file, from its first byte); -1
// where no single place is to blame.
struct StreamLoadError {
  enum Kind : int32_t {
    kNone,
    kFile,          // missing or unreadable
    kHeader,        // shorter than the header, or not the header text
    kVersion,       // a version that does not parse or lies out of range
    kDataEnds,      // a read passes the end of the data
    kCount,         // a count or length larger than the bytes left
    kValue,         // a value the class refuses
    kUnknownType,   // a type name no class registered
    kAbstractType,  // a class that creates nothing
    kLinks,         // the link pass refused the graph
    kQuit,          // a quit signal arrived while the load ran
  };
  Kind kind = kNone;
  // The failing read (or the header field).
  int32_t offset = -1;
  // The record being read then, with its type name once that was read.
  int32_t record_offset = -1;
  std::string type;
};

// How a resolved link holds its target. Owning links count and may share a
// target; a sole link is the target's one owner (a child has one parent); a
// plain link neither counts nor owns.
enum class LinkKind : uint8_t { Owning, Sole, Plain };

// The three vertex-buffer passes and what a class above the core does in
// them for one of its objects (geometry chooses its containers' buffer
// kinds, a data container creates or releases its buffer).
enum class VertexBufferPass : uint8_t { ChooseTypes, Create, Release };
using VertexBufferHook = void (*)(Object& object);

// One link a save wrote: the object being written, the object its field
// names (null for an empty field) and where the ID went in the saved data,
// in the order the fields were written.
struct WrittenLink {
  const Object* from;
  const Object* to;
  int32_t offset;
};

// Objects of a load that only plain links reach. Every top-level object of
// that load holds this; the last one to die releases them.
struct PlainLinkKeep {
  int32_t holders = 0;
  std::vector<CountedRef<Object>> objects;
};

// Per object while a load runs: the link IDs its StreamIn met, handed back in
// the same order to its ResolveLinks. The IDs of all records of a load share
// one array (a record's own run sits at its end while its StreamIn reads), so
// queueing allocates nothing per object. A record made without that array
// queues nothing: every ID it hands back is 0.
class LinkRecord {
 public:
  explicit LinkRecord(Object* object, int32_t index = -1, std::vector<uint32_t>* ids = nullptr)
      : object_(object), index_(index), ids_(ids), first_(ids ? static_cast<int32_t>(ids->size()) : 0) {}

  Object* GetObject() const { return object_; }
  void AddId(uint32_t id) {
    if (ids_ == nullptr) return;
    // Another record queued after this one: its run moves to the end first.
    if (static_cast<size_t>(first_ + count_) != ids_->size()) MoveRunToEnd();
    ids_->push_back(id);
    ++count_;
  }
  // The next queued ID; 0 (a null link) once the queue is used up.
  uint32_t NextId() { return read_index_ < count_ ? (*ids_)[static_cast<size_t>(first_ + read_index_++)] : 0; }
  int32_t IdCount() const { return count_; }
  // Position among the records of the load that made it; -1 outside a load.
  int32_t Index() const { return index_; }
  // True once the stream took the record's own link ID.
  bool Entered() const { return entered_; }
  void MarkEntered() { entered_ = true; }

 private:
  void MoveRunToEnd() {
    const size_t first = ids_->size();
    ids_->resize(first + static_cast<size_t>(count_));
    std::copy_n(ids_->begin() + first_, count_, ids_->begin() + static_cast<std::ptrdiff_t>(first));
    first_ = static_cast<int32_t>(first);
  }

  Object* object_;
  int32_t index_;
  bool entered_ = false;
  int32_t read_index_ = 0;
  std::vector<uint32_t>* ids_;
  int32_t first_;
  int32_t count_ = 0;
};

// Running numbers of a registration walk by object address: a flat table
// with linear probing, at most half full. Entering an object allocates
// nothing unless the table grows, and clearing frees nothing, so a walk over
// a large scene costs a probe or two per object.
class ObjectIdTable {
 public:
  // The object's number, or 0 when it is not entered.
  uint32_t Find(const Object* object) const;
  // Enters the object under id; false (and nothing changed) when it is there.
  bool Insert(const Object* object, uint32_t id);
  // Room for count objects without growing.
  void Reserve(size_t count);
  // Forgets every object; keeps the room.
  void Clear();

 private:
  struct Slot {
    const Object* object;
    uint32_t id;
  };
  static constexpr uint32_t kRunBits = 3;
  size_t Home(const Object* object) const;
  // The slot holding the object, or the empty slot where it would go.
  size_t Probe(const Object* object) const;
  void Rehash(size_t capacity);

  std::unique_ptr<Slot[]> slots_;
  size_t capacity_ = 0;  // 0 or a power of two
  size_t used_ = 0;
  uint32_t shift_ = 64;
};

class ObjectStream {
 public:
  // The longest chain of owning links a load accepts, counting the links
  // that walks follow by recursion (update, draw and state passes of
  // nodes); links that the classes at both ends walk with work lists count
  // nothing, so a BSP hierarchy of any depth loads. Scenes nest a few dozen
  // levels.
  static constexpr int32_t kMaxOwningDepth = 2048;
  static constexpr size_t kTopLevelScan = 8;

  ObjectStream() = default;
  ObjectStream(const ObjectStream&) = delete;
  ObjectStream& operator=(const ObjectStream&) = delete;

  // Walks over the registered objects; see the notes at each.
  virtual int32_t SavePlayerData(FileSaverC& saver);
  virtual int32_t LoadPlayerData(FileLoaderC& loader);
  virtual int32_t BindPlayerResources(PlayerContext* context);
  virtual int32_t ExportParameters(PlayerContext* context);
  virtual void CollectFileReferences(std::vector<FileHandleC*>& files);
  // Registers everything reachable from the top-level list; the registration
  // stays until ClearRegistry.
  virtual void RegisterAll();
  virtual void ClearRegistry();
  virtual void CreateVertexBuffers();
  virtual void ReleaseVertexBuffers();
  virtual void ChooseVboTypes();
  virtual void PrepareAll();
  // Releases the top-level objects.
  virtual ~ObjectStream();

  // Top-level list: each entry holds one reference.
  bool Insert(Object* object);
  bool Remove(Object* object);
  void RemoveAll();
  int32_t TopLevelCount() const { return static_cast<int32_t>(top_level_.size()); }
  Object* TopLevelAt(int32_t index) const;
  bool IsTopLevel(const Object* object) const {
    // A load asks this of every record, and most scenes have one or a few
    // top-level objects: a scan of those beats hashing.
    if (top_level_.size() <= kTopLevelScan) return std::find(top_level_.begin(), top_level_.end(), object) != top_level_.end();
    return top_level_set_.count(object) != 0;
  }

  // A link ID that no record carried resolves to null: writers leave out the
  // records of empty containers while their IDs stay in the record, so such
  // a stream loads, and so does one cut after one of its records.
  bool LoadFromMemory(int32_t start, int32_t end, const uint8_t* data);
  bool LoadFromFile(const char* path);
  // The load that the scene importer and the tools that read its files
  // share, so that they never disagree on a stream.
  bool LoadWholeFromMemory(int32_t start, int32_t end, const uint8_t* data) { return LoadFromMemory(start, end, data); }
  bool LoadWholeFromFile(const char* path) { return LoadFromFile(path); }
  // A new buffer of exactly the stream's size. False (and no buffer) when a
  // class writes other than its StreamBytes, writes a link to an object its
  // link collection did not register, or the size passes 2 GiB. With links,
  // every link written is listed there as well.
  bool SaveToMemory(std::unique_ptr<uint8_t[]>& buffer, int32_t& size, std::vector<WrittenLink>* links = nullptr);
  bool SaveToFile(const char* path);
  bool SaveText(const char* path, int32_t indent);

  // Sums over the registered objects (no header, no markers).
  int32_t StreamBytes();
  int32_t MemoryBytes();

  StreamFormatVersion GetVersion() const { return version_; }
  void SetVersion(StreamFormatVersion version) { version_ = version; }

  // Registration walk: true when the object was not registered before.
  // Collecting recurses along links; inside RegisterAll, past a stack budget
  // an object is put aside instead (false) and collected once the stack has
  // unwound, so that no chain of links, owning or plain, exhausts the stack.
  bool Register(Object* object);
  const std::vector<Object*>& Registered() const { return registered_; }
  // While saving: the object's running number (1..N in registration order);
  // 0 for null and for objects outside the registration.
  uint32_t LinkIdOf(const Object* object) const;

  // Primitive reads: little-endian, bounded. False once anything failed.
  // Those of one value, a text and a count are inline: a record is mostly
  // made of them.
  inline bool ReadInt32(int32_t& value);
  inline bool ReadUInt32(uint32_t& value);
  inline bool ReadFloat(float& value);
  inline bool ReadByte(uint8_t& value);
  // One byte; anything but 0 reads as true.
  bool ReadBool(bool& value);
  bool ReadInt16(int16_t& value);
  bool ReadUInt16(uint16_t& value);
  bool ReadBytes(void* data, int32_t count);
  bool ReadInt16s(int16_t* values, int32_t count);
  bool ReadUInt16s(uint16_t* values, int32_t count);
  bool ReadInt32s(int32_t* values, int32_t count);
  bool ReadFloats(float* values, int32_t count);
  // An int32 length and the characters; a length below 1 gives null,
  // otherwise a new[] text with a terminator that the caller owns.
  bool ReadString(char*& text);
  // The same string in place in the data being read, without a copy: empty
  // for a length below 1; valid while the load runs.
  inline bool ReadTextView(std::string_view& text);
  // An element count that must be 0 or more and fit the bytes left at
  // element_bytes each; check it before allocating.
  inline bool ReadCount(int32_t& count, int32_t element_bytes);
  // Values made of floats (the byte counts are checked against the types
  // where they are complete).
  bool ReadVector2f(Vector2f& value) { return ReadFloatValue(&value, kVector2fBytes); }
  bool ReadVector3f(Vector3f& value) { return ReadFloatValue(&value, kVector3fBytes); }
  bool ReadMatrix3f(Matrix3f& value) { return ReadFloatValue(&value, kMatrix3fBytes); }
  bool ReadMatrix4f(Matrix4f& value) { return ReadFloatValue(&value, kMatrix4fBytes); }
  bool ReadQuaternion(Quaternion& value) { return ReadFloatValue(&value, kQuaternionBytes); }
  bool ReadColorRGB(ColorRGB& value) { return ReadFloatValue(&value, kColorRGBBytes); }
  bool ReadPlane(Plane& value) { return ReadFloatValue(&value, kPlaneBytes); }
  bool ReadBoundingSphere(BoundingSphere& value) { return ReadFloatValue(&value, kBoundingSphereBytes); }
  static constexpr int32_t kVector2fBytes = 8;
  static constexpr int32_t kVector3fBytes = 12;
  static constexpr int32_t kMatrix3fBytes = 36;
  static constexpr int32_t kMatrix4fBytes = 64;
  static constexpr int32_t kQuaternionBytes = 16;
  static constexpr int32_t kColorRGBBytes = 12;
  static constexpr int32_t kPlaneBytes = 16;
  static constexpr int32_t kBoundingSphereBytes = 16;

  // Primitive writes into the save buffer, bounded by its exact size.
  bool WriteInt32(int32_t value);
  bool WriteUInt32(uint32_t value);
  bool WriteFloat(float value);
  bool WriteByte(uint8_t value);
  // 1 or 0.
  bool WriteBool(bool value);
  bool WriteInt16(int16_t value);
  bool WriteUInt16(uint16_t value);
  bool WriteBytes(const void* data, int32_t count);
  bool WriteInt16s(const int16_t* values, int32_t count);
  bool WriteUInt16s(const uint16_t* values, int32_t count);
  bool WriteInt32s(const int32_t* values, int32_t count);
  bool WriteFloats(const float* values, int32_t count);
  // Null and empty texts both write length 0.
  bool WriteString(const char* text);
  // The object's link ID, 0 for null. An object that the registration did
  // not reach fails the save: its class forgot to collect it.
  bool WriteLink(const Object* object);
  bool WriteVector2f(const Vector2f& value);
  bool WriteVector3f(const Vector3f& value);
  bool WriteMatrix3f(const Matrix3f& value);
  bool WriteMatrix4f(const Matrix4f& value);
  bool WriteQuaternion(const Quaternion& value);
  bool WriteColorRGB(const ColorRGB& value);
  bool WritePlane(const Plane& value);
  bool WriteBoundingSphere(const BoundingSphere& value);

  // Old stream type names ("Tzl" prefix, the first vector containers) map
  // to today's.
  static void RenameOldType(std::string& name);

  // The bytes the string format takes for a text.
  static int32_t StringBytes(const char* text);

  bool Failed() const { return failed_; }
  // Marks the data bad (for class readers that find a value out of range).
  void Fail() { FailAt(StreamLoadError::kValue, position_); }
  // Kind none after a load that succeeded.
  const StreamLoadError& LoadError() const { return load_error_; }
  // Links of the last load whose ID no record carried: they resolved to
  // null.
  int32_t UnresolvedLinks() const { return unresolved_links_; }
  int32_t Position() const { return position_; }
  int32_t BytesLeft() const { return size_ - position_; }

  // Reads a link ID and queues it with the record, for the object's
  // ResolveLinks to take back in the same order.
  bool QueueLink(LinkRecord& record) {
    uint32_t id = 0;
    const bool ok = ReadUInt32(id);
    record.AddId(id);
    return ok;
  }

  // Loading: a record for a new object; the stream owns it until the load ends.
  LinkRecord& NewLinkRecord(Object* object);
  // Enters a record's own link ID; refused for 0 and for an ID already
  // entered (the first record keeps it, the second is never linked). A
  // top-level record without its ID still resolves its own links, so its
  // class checks it like any other.
  bool EnterLink(uint32_t id, LinkRecord& record);

  // Every link of a load goes through one of the resolve functions below,
  // which take the next queued ID of the record. A missing ID or an object
  // of another class gives null. Each resolved link joins the checks at the
  // end of the link pass and is taken back if the load fails.
  //
  // Resolve into the field that keeps the link, not into a temporary: a
  // failed load resets the field through its address.
  template <class T>
  void ResolveLink(LinkRecord& record, CountedRef<T>& ref) {
    const LinkRecord* target = LookupRecord(record.NextId());
    T* object = target ? ObjectCast<T>(target->GetObject()) : nullptr;
    ref = object;
    if (object) owning_links_.push_back({record.Index(), target->Index(), LinkKind::Owning, &ref});
  }
  template <class T>
  void ResolvePlainLink(LinkRecord& record, T*& pointer) {
    const LinkRecord* target = LookupRecord(record.NextId());
    T* object = target ? ObjectCast<T>(target->GetObject()) : nullptr;
    pointer = object;
    if (object) plain_links_.push_back({record.Index(), target->Index(), &pointer, &ClearSlot<T>});
  }
  // For a class that keeps the link through an operation of its own (a
  // child array that sets parents and counts, a bone list): the object
  // found, or null, is handed to put. A sole or owning put must end in a
  // counted reference that the class keeps. When the object is not null,
  // undo is kept until the load ends and runs if it fails, before anything
  // is destroyed; it must take back everything put changed.
  // The undo becomes a std::function only for a link that was made.
  template <class T, class Put, class Undo>
  void ResolveInto(LinkRecord& record, LinkKind kind, Put&& put, Undo&& undo) {
    const LinkRecord* target = LookupRecord(record.NextId());
    T* object = target ? ObjectCast<T>(target->GetObject()) : nullptr;
    put(object);
    if (object == nullptr) return;
    if (kind == LinkKind::Plain) {
      plain_links_.push_back({record.Index(), target->Index(), nullptr, nullptr});
    } else {
      owning_links_.push_back({record.Index(), target->Index(), kind, nullptr});
    }
    UndoOnFailure(std::function<void()>(std::forward<Undo>(undo)));
  }
  // The owning links of the load so far; with WalkLinksFlat, a class marks
  // those its own ResolveLinks made.
  size_t OwningLinkCount() const { return owning_links_.size(); }
  // The owning links entered since first whose target passes flat: the
  // classes at both ends walk chains of them with work lists rather than by
  // recursion (a BSP hierarchy), so they do not count toward the owning
  // depth that recursive walks bear.
  void WalkLinksFlat(size_t first, bool (*flat)(const Object& target));
  // Anything else the link pass changes in other objects (flags set on a
  // subtree): undo runs if the load fails, in reverse order of entry.
  void UndoOnFailure(std::function<void()> undo) {
    if (undo) undos_.push_back(std::move(undo));
  }
  // Work that needs the whole graph linked and checked (a holder claiming
  // every member of a chain it heads, whose later links resolve after its
  // own): runs in order of entry once the link pass has succeeded, when
  // nothing can fail any more; dropped when the load fails.
  void AfterLinksChecked(std::function<void()> step) {
    if (step) after_links_.push_back(std::move(step));
  }

  // The vertex-buffer passes run these for every registered object of the
  // hook's type or a subclass, in registration order.
  static void EnrollVertexBufferHook(VertexBufferPass pass, const TypeRecord* type, VertexBufferHook hook);

 private:
  // Links by record index.
  struct OwningLink {
    int32_t from;
    int32_t to;
    LinkKind kind;
    // Null when the class keeps the link through its own operation.
    CountedRefBase* ref;
    // Walked without recursion: adds nothing to the depth.
    bool flat = false;
  };
  struct PlainLink {
    int32_t from;
    int32_t to;
    void* slot;
    void (*clear)(void* slot);
  };
  template <class T>
  static void ClearSlot(void* slot) {
    *static_cast<T**>(slot) = nullptr;
  }

  // Sets the failure flag; the first failure of a load is the one reported.
  void FailAt(StreamLoadError::Kind kind, int32_t offset);
  bool RefuseArray(int32_t count);
  // Counts an ID that names no record. A writer's running numbers, the
  // usual case, are found in line.
  const LinkRecord* LookupRecord(uint32_t id) {
    if (id == 0) return nullptr;
    if (id < dense_links_.size() && dense_links_[id] != 0) {
      return &link_records_[static_cast<size_t>(dense_links_[id] - 1)];
    }
    return LookupOtherRecord(id);
  }
  const LinkRecord* LookupOtherRecord(uint32_t id);
  // count bytes from the data, or a failure that zeroes out.
  bool Take(void* out, int32_t count) {
    if (count >= 0 && count <= size_ - position_ && !failed_ && read_buffer_ != nullptr) {
      if (count > 0) std::memcpy(out, read_buffer_ + position_, static_cast<size_t>(count));
      position_ += count;
      return true;
    }
    return RefuseTake(out, count);
  }
  bool RefuseTake(void* out, int32_t count);
  // The floats of a value of bytes bytes, in storage order; on a
  // little-endian machine they are the stored bytes themselves.
  bool ReadFloatValue(void* value, int32_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
      return Take(value, bytes);
    } else {
      return ReadSwappedFloats(value, bytes);
    }
  }
  bool ReadSwappedFloats(void* value, int32_t bytes);
  // A count or text length just read that the bytes left cannot hold.
  bool RefuseCount();
  static uint32_t LoadU32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  }
  template <class T>
  bool ReadEach(T* values, int32_t count, int32_t element_bytes, bool (ObjectStream::*read)(T&));
  template <class T>
  bool WriteEach(const T* values, int32_t count, int32_t element_bytes, bool (ObjectStream::*write)(T));
  bool Put(const void* data, int32_t count);
  bool ReadRecord();
  bool CheckLinks(std::vector<int32_t>& kept) const;
  void FinishLoad(bool success, const std::vector<int32_t>& kept = {});
  void RunVertexBufferPass(VertexBufferPass pass);
  void OpenRegistration();
  void ReleaseMark();
  bool IsRegistered(const Object* object) const;
  // visit(object) for the objects registered when it starts, in order. By
  // position rather than over a copy of the list: objects a visit registers
  // do not join the walk, and a visit that clears the registry ends it.
  // Each object is fetched a few visits ahead: a scene's objects lie far
  // apart, and most visits are short.
  template <class Visit>
  void ForEachRegisteredAtStart(Visit&& visit) {
    constexpr size_t kAhead = 8;
    const size_t count = registered_.size();
    for (size_t i = 0; i < count && i < registered_.size(); ++i) {
      if (i + kAhead < registered_.size()) __builtin_prefetch(registered_[i + kAhead]);
      visit(*registered_[i]);
    }
  }

  StreamFormatVersion version_;
  std::vector<Object*> top_level_;
  std::unordered_set<const Object*> top_level_set_;
  // Link IDs of a load: small ones (a writer's running numbers) index a
  // vector, any others a hash map; the link pass visits them in ascending
  // order. The dense entries hold the record's index + 1 (0 for none), the
  // sparse ones its index.
  std::vector<int32_t> dense_links_;
  uint32_t dense_limit_ = 0;
  std::unordered_map<uint32_t, int32_t> sparse_links_;
  std::vector<Object*> registered_;
  // A registration is open from its first Register to ClearRegistry. One
  // stream at a time marks the objects it registers with a mark of that
  // registration's own (mark_); a stream that opens its registration while
  // another marks, or once the marks have run out, keeps the table alone
  // (mark_ 0). A marked registration enters its objects in the table only
  // when a link ID is asked for (saving), from the first one not yet entered.
  bool registration_open_ = false;
  uint32_t mark_ = 0;
  mutable ObjectIdTable registered_ids_;
  mutable size_t entered_ids_ = 0;
  // While RegisterAll runs: its frame, and the objects put aside.
  const char* collect_base_ = nullptr;
  std::vector<Object*> collect_later_;
  int32_t size_ = 0;
  int32_t position_ = 0;
  const uint8_t* read_buffer_ = nullptr;
  uint8_t* write_buffer_ = nullptr;
  bool failed_ = false;
  StreamLoadError load_error_;
  int32_t unresolved_links_ = 0;
  // The record being read: its start and, once read, its type name.
  int32_t record_offset_ = -1;
  // Points into the data, or to renamed_type_ for an old name.
  std::string_view record_type_;
  std::string renamed_type_;
  // The factories of the last few type names met: records of a scene come in
  // runs of a few classes, and the registry's ordered map costs several
  // string compares per look-up.
  struct FactoryHit {
    std::string_view name;  // the registry's own key, which lives as long as the process
    const FactoryEntry* entry;
  };
  static constexpr size_t kFactoryHits = 8;
  FactoryHit factory_hits_[kFactoryHits] = {};
  size_t next_factory_hit_ = 0;
  size_t last_factory_hit_ = 0;
  const FactoryEntry* FindFactoryOf(std::string_view type);
  // A record's reference stays good while its object reads (no other record
  // is made meanwhile); the link maps keep indices.
  std::vector<LinkRecord> link_records_;
  // The queued link IDs of every record of the load.
  std::vector<uint32_t> link_ids_;
  // Objects the last load made, for sizing the registry of a walk after it.
  size_t loaded_objects_ = 0;
  std::vector<OwningLink> owning_links_;
  std::vector<PlainLink> plain_links_;
  std::vector<std::function<void()>> undos_;
  std::vector<std::function<void()>> after_links_;
  // While saving: the object being written, and where its links go.
  const Object* writing_ = nullptr;
  std::vector<WrittenLink>* written_links_ = nullptr;
};

inline bool ObjectStream::ReadUInt32(uint32_t& value) {
  uint8_t bytes[4];
  const bool ok = Take(bytes, 4);
  value = LoadU32(bytes);
  return ok;
}

inline bool ObjectStream::ReadInt32(int32_t& value) {
  uint32_t bits;
  const bool ok = ReadUInt32(bits);
  value = static_cast<int32_t>(bits);
  return ok;
}

inline bool ObjectStream::ReadFloat(float& value) {
  uint32_t bits;
  const bool ok = ReadUInt32(bits);
  value = std::bit_cast<float>(bits);
  return ok;
}

inline bool ObjectStream::ReadByte(uint8_t& value) { return Take(&value, 1); }

inline bool ObjectStream::ReadCount(int32_t& count, int32_t element_bytes) {
  if (!ReadInt32(count)) return false;
  if (count < 0 || count > BytesLeft() / std::max(element_bytes, 1)) {
    count = 0;
    return RefuseCount();
  }
  return true;
}

inline bool ObjectStream::ReadTextView(std::string_view& text) {
  text = {};
  int32_t length = 0;
  if (!ReadInt32(length)) return false;
  if (length <= 0) return true;
  if (length > BytesLeft()) return RefuseCount();
  text = std::string_view(reinterpret_cast<const char*>(read_buffer_) + position_, static_cast<size_t>(length));
  position_ += length;
  return true;
}

// The stream factory of a concrete class: a default object reads its record
// (through the FromStream constructor where the class has one).
template <class T>
Object* ReadNewObject(ObjectStream& stream) {
  Object::TakeIdFromStream();
  T* object;
  // Asked of new, not of std::is_constructible: the destructors are protected.
  if constexpr (requires { new T(FromStream{}); }) {
    object = new T(FromStream{});
  } else {
    object = new T;
  }
  // Held until its record holds it: an allocation failing on the way
  // destroys it instead of leaking it.
  const CountedRef<Object> held(object);
  object->StreamIn(stream, stream.NewLinkRecord(object));
  return object;
}
