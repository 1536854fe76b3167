// The root of every scene-graph class: intrusive reference count, type record,
// name, 32-bit ID, controller chain and the parameter map through which
// controllers and the player reach animatable members by number.
// The order of the virtual operations is fixed; subclasses append theirs.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <typeinfo>
#include <vector>

#include "engine/model/block_pool.h"
#include "scenegraph/core/counted_ref.h"
#include "scenegraph/core/parameter_map.h"
#include "scenegraph/core/type_record.h"

class ObjectStream;
class LinkRecord;
struct PlainLinkKeep;
class DumpTree;
class Controller;
class VindController;
class FileSaverC;
class FileLoaderC;
class FileHandleC;
class PlayerContext;

// Stream factory: creates an object of its class from the record at the
// stream's position, or null (abstract classes).
using StreamFactory = Object* (*)(ObjectStream& stream);
// Plain constructor; null for abstract and most concrete classes.
using DefaultCreator = Object* (*)();
// Expands one class part of an object into a dump node (see DumpTree).
using DumpExpand = DumpTree* (*)(Object* object, bool expand);

// Declares the type record, its accessor and the registration of a class.
// Registration is explicit: each folder's registration function calls the
// EnrollFactory of every class it holds (scenegraph/scene_graph_classes.h).
#define QB_OBJECT_TYPE_AS(Class, Record)                              \
 public:                                                              \
  static constexpr const TypeRecord* TYPE = Record;                   \
  const TypeRecord* TypeRecordOf() const override { return TYPE; }    \
  static bool EnrollFactory();

// The stream, size and dump overrides every streamable class declares.
#define QB_OBJECT_STREAMED_AS(Class, Record)                          \
  QB_OBJECT_TYPE_AS(Class, Record)                                    \
  void StreamIn(ObjectStream& stream, LinkRecord& record) override;   \
  void StreamOut(ObjectStream& stream) const override;                \
  int32_t StreamBytes() const override;                               \
  int32_t MemoryBytes() const override;                               \
  DumpTree* BuildDumpTree(bool expand) override;

// ... plus the link overrides of classes that refer to other objects.
#define QB_OBJECT_LINKED_AS(Class, Record)                            \
  QB_OBJECT_STREAMED_AS(Class, Record)                                \
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override; \
  bool CollectLinks(ObjectStream& stream) override;

// A class of the fixed tree uses one of these in its body, first thing:
//   class Node : public Spatial { QB_OBJECT_LINKED(Node) ... };
// and QB_OBJECT_ENROLL(Node) (factory_map.h) in its source file.
#define QB_OBJECT_TYPE(Class) QB_OBJECT_TYPE_AS(Class, TypeRecordAt(TypeIndex::Class))
#define QB_OBJECT_STREAMED(Class) QB_OBJECT_STREAMED_AS(Class, TypeRecordAt(TypeIndex::Class))
#define QB_OBJECT_LINKED(Class) QB_OBJECT_LINKED_AS(Class, TypeRecordAt(TypeIndex::Class))

// Picks the constructor a stream factory uses: it leaves out the
// placeholders that the record's links replace anyway.
struct FromStream {
  explicit FromStream() = default;
};

class Object {
 public:
  static constexpr const TypeRecord* TYPE = TypeRecordAt(TypeIndex::Object);
  static bool EnrollFactory();

  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Scenes hold objects by the ten thousand and a load makes them all at
  // once: those that fit come from the engine's block pool.
  QB_POOLED_ALLOCATION(model_blocks)

  virtual const TypeRecord* TypeRecordOf() const;
  // Reads the Object part of a record; errors stay in the stream's flag.
  virtual void StreamIn(ObjectStream& stream, LinkRecord& record);
  // Turns the queued link IDs into references, in queue order.
  virtual void ResolveLinks(ObjectStream& stream, LinkRecord& record);
  // Registers the object; false when it was registered before.
  virtual bool CollectLinks(ObjectStream& stream);
  // Writes the type name and the Object part.
  virtual void StreamOut(ObjectStream& stream) const;
  virtual DumpTree* BuildDumpTree(bool expand);
  virtual int32_t MemoryBytes() const;
  // Exactly the bytes StreamOut writes.
  virtual int32_t StreamBytes() const;
  // False when the ID is present (the old entry stays).
  virtual bool AddParameter(int32_t id, void* address, ParamKind kind);
  virtual int32_t RemoveParameter(int32_t id);
  // The member's address, or null when the ID is missing or holds another kind.
  virtual void* FindParameter(int32_t id, ParamKind kind);
  virtual int32_t SavePlayerData(FileSaverC& saver);
  virtual int32_t LoadPlayerData(FileLoaderC& loader);
  virtual int32_t BindPlayerResources(PlayerContext* context);
  virtual void CollectFileReferences(std::vector<FileHandleC*>& files);
  virtual int32_t ExportParameters(PlayerContext* context);

 protected:
  // Objects die with their last counted reference (or DeleteUnreferenced).
  virtual ~Object();

 public:
  virtual Object* FindByName(const char* name);
  virtual void FindAllByName(const char* name, std::vector<Object*>& found);
  virtual Object* Clone();
  virtual void Prepare();

  // Deletes an object that no counted reference holds; false otherwise.
  static bool DeleteUnreferenced(Object* object);
  // The next object constructed starts with ID 0 and skips the counter: its
  // stream record brings its ID. Used by the stream factories.
  static void TakeIdFromStream();
  // Fetches the ID table's entry for an ID a load is about to set, so that
  // the setting finds it in the cache.
  static void ExpectId(int32_t id);
  // Objects alive in the process (for leak checks).
  static int32_t LiveCount();

  int32_t ReferenceCount() const { return references_; }
  const ParameterMap& Parameters() const { return parameters_; }

  uint8_t PlayerLink() const { return player_link_; }
  void SetPlayerLink(uint8_t flag) { player_link_ = flag; }

  const char* GetName() const { return name_; }
  // Stores an owned copy; null clears the name.
  void SetName(const char* name);

  int32_t GetId() const { return id_; }
  // A loaded ID stays as stored, even when another live object holds it.
  void SetId(int32_t id);

  Controller* FirstController() const;
  // Whether any controller is attached; in line, since the update passes ask
  // it of every object of a scene every frame.
  bool HasControllers() const { return first_controller_.GetObject() != nullptr; }
  bool AttachController(Controller* controller);
  bool DetachController(Controller* controller);
  VindController* FindVindController(int32_t parameter_id) const;

  bool HasExactType(const TypeRecord* record) const { return TypeRecordOf() == record; }
  bool HasBaseType(const TypeRecord* record) const;
  // The object itself when it is of the record's class or a subclass, else null.
  Object* CheckedCast(const TypeRecord* record) { return HasBaseType(record) ? this : nullptr; }
  const Object* CheckedCast(const TypeRecord* record) const { return HasBaseType(record) ? this : nullptr; }

 protected:
  Object();
  // True when both names are set and equal.
  bool NameMatches(const char* name) const;
  // The searches of classes that follow their links: the Object test on this
  // object, then the search of each linked object in order (null skipped).
  Object* FindByNameAlong(const char* name, std::initializer_list<Object*> linked);
  void FindAllByNameAlong(const char* name, std::vector<Object*>& found, std::initializer_list<Object*> linked);
  // The lazy dump node of one class part of this object.
  DumpTree* LazyDumpNode(DumpExpand expand, const TypeRecord* record);
  // The expanded dump node of one class part: line 0 the type label of the
  // record and the name, room for the part's lines after it, child 0 the
  // base part's tree.
  DumpTree* NewDumpNode(int32_t line_count, const TypeRecord* record, DumpTree* child);

 private:
  friend class CountedRefBase;
  friend class ObjectStream;

  // The count, the ID and the controllers share the vtable's cache line:
  // every pass over a tree asks for the controllers of each object.
  int32_t references_ = 0;
  int32_t id_;
  CountedRef<Controller> first_controller_;
  ParameterMap parameters_;
  uint8_t player_link_ = 0;
  // The mark of the stream registration that entered the object last, 0 for
  // none (see ObjectStream::Register): asking it of the object, which the
  // walk has in the cache anyway, spares a probe of a table far larger. It
  // fills the padding after the flag, so objects grow by nothing.
  uint32_t registration_mark_ = 0;
  char* name_ = nullptr;
  // Set on the top-level objects of a load that kept objects only plain
  // links reach; the last of them to die releases those objects.
  PlainLinkKeep* plain_keep_ = nullptr;
};

// Typed down-cast through the type records; null for null or another class.
void CountedRefBase::Acquire(Object* object) {
  if (object) ++object->references_;
}

void CountedRefBase::Drop(Object* object) {
  if (object == nullptr || object->references_ == 0) return;
  if (--object->references_ == 0) delete object;
}

// The exact class is tried first, inline: it is the usual case.
template <class T>
T* ObjectCast(Object* object) {
  if (object == nullptr) return nullptr;
  return object->TypeRecordOf() == T::TYPE || object->HasBaseType(T::TYPE) ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* ObjectCast(const Object* object) {
  return ObjectCast<T>(const_cast<Object*>(object));
}
// The rest of ObjectCastOwnClassFirst, out of line: the class records
// compared by name, then the type records. Rarely reached, it stays out of
// the code of the walks that ask every mesh.
template <class T>
[[gnu::cold, gnu::noinline]] T* ObjectCastOtherRecord(Object* object) {
  return typeid(*object) == typeid(T) ? static_cast<T*>(object) : ObjectCast<T>(object);
}
// ObjectCast where the object is nearly always of class T itself (a state
// of its kind's own class, asked of every mesh): one compare of its class
// identity's address tells that case without the call for its type record.
template <class T>
[[gnu::always_inline]] inline T* ObjectCastOwnClassFirst(Object* object) {
  if (object == nullptr) return nullptr;
  if (&typeid(*object) == &typeid(T)) [[likely]] return static_cast<T*>(object);
  return ObjectCastOtherRecord<T>(object);
}

// Object::MemoryBytes for a class that owns nothing beyond its record: the
// size of class C's record, plus the name's length + 1 when named.
template <class C>
int32_t ObjectMemoryBytes(const Object& object) {
  return object.Object::MemoryBytes() - static_cast<int32_t>(sizeof(Object)) + static_cast<int32_t>(sizeof(C));
}

// Expands the part of class C of an object, without virtual dispatch, so that
// a base-class node shows that part and not the whole object.
template <class C>
DumpTree* DumpPartOf(Object* object, bool expand) {
  return static_cast<C*>(object)->C::BuildDumpTree(expand);
}
