/*
 * Implements the object classes that the stream tests save and load: plain nodes, controllers,
 * groups and buffers, and classes that misstate their size, leave a link out of the walk or
 * resolve links in another order than they write them. On a save, CollectLinks registers what an
 * object reaches, then StreamOut writes exactly the bytes StreamBytes promised. On a load,
 * StreamIn reads the fields and queues one ID per link, and ResolveLinks later takes them in the
 * order queued. RegisterTestClasses has to run before a load can create these classes by name.
 */
#include "tests/scenegraph/core/test_classes.h"

#include <cstring>
#include <utility>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/register_classes.h"

QB_OBJECT_ENROLL(TestNode)
QB_OBJECT_ENROLL(TestController)
QB_OBJECT_ENROLL_ABSTRACT(TestVind)
QB_OBJECT_ENROLL(TestGroup)
QB_OBJECT_ENROLL(Forgetful)
QB_OBJECT_ENROLL(Swapped)
QB_OBJECT_ENROLL(TestBuffer)
// The size liars are only ever saved, never loaded.
bool Oversized::EnrollFactory() { return false; }
bool Undersized::EnrollFactory() { return false; }

namespace {

// Grows with each StreamIn of TestNode, TestController, TestGroup and TestBuffer and is never set
// back here, so a test should compare it with an earlier reading.
int64_t stream_in_calls = 0;
int64_t action_at_call = 0;
void (*action_at)() = nullptr;

// Replaces the base's share of the size with that of T and keeps what Object adds on top, such as
// the name. The call names Object explicitly: a virtual call would land in the override that
// called this function and never end.
template <class T>
int32_t MemoryOf(const Object& object) {
  return object.Object::MemoryBytes() - static_cast<int32_t>(sizeof(Object)) + static_cast<int32_t>(sizeof(T));
}

}  // namespace

// Oversized and Undersized are left out, since ExpectRegistryRoundTrips would otherwise save them
// and fail.
void RegisterTestClasses() {
  RegisterCoreClasses();
  TestNode::EnrollFactory();
  TestController::EnrollFactory();
  TestVind::EnrollFactory();
  TestGroup::EnrollFactory();
  Forgetful::EnrollFactory();
  Swapped::EnrollFactory();
  TestBuffer::EnrollFactory();
}

int64_t TestStreamInCalls() { return stream_in_calls; }

// call is compared with the running total, so it must be higher than TestStreamInCalls() is now.
// Just TestNode::StreamIn makes the comparison: if another class makes the call with that number,
// the action never runs. A second call replaces the first action.
void AtTestStreamInCall(int64_t call, void (*action)()) {
  action_at_call = call;
  action_at = action;
}

// The counter is optional and belongs to the test, which must keep it alive longer than the node.
TestNode::~TestNode() {
  if (deaths) ++*deaths;
}

void TestNode::StreamIn(ObjectStream& stream, LinkRecord& record) {
  // The action is cleared before it runs, so it runs once, even if it starts a load itself. The
  // node has read nothing yet at that moment.
  if (++stream_in_calls == action_at_call && action_at) std::exchange(action_at, nullptr)();
  Object::StreamIn(stream, record);
  stream.ReadInt32(value);
  stream.ReadFloat(weight);
  stream.ReadVector3f(position);
  stream.ReadQuaternion(rotation);
  int32_t count = 0;
  // Each entry takes four bytes, the size of a link ID. The empty slots made here tell
  // ResolveLinks how many IDs belong to children.
  if (stream.ReadCount(count, 4)) children.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) stream.QueueLink(record);
  stream.QueueLink(record);  // buddy
}

// Takes the IDs in the order StreamIn queued them: the base's, one per child, then buddy. Another
// order would hand links to the wrong fields.
void TestNode::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  for (auto& child : children) stream.ResolveLink(record, child);
  stream.ResolvePlainLink(record, buddy);
}

// A false from the base ends the walk at this object. Buddy links can form cycles, and without
// that stop the recursion would not end.
bool TestNode::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  for (auto& child : children) {
    if (child) child->CollectLinks(stream);
  }
  if (buddy) buddy->CollectLinks(stream);
  return true;
}

// Null children are written too, so the count and the positions of the slots survive a load.
void TestNode::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteInt32(value);
  stream.WriteFloat(weight);
  stream.WriteVector3f(position);
  stream.WriteQuaternion(rotation);
  stream.WriteInt32(static_cast<int32_t>(children.size()));
  for (const auto& child : children) stream.WriteLink(child.Get());
  stream.WriteLink(buddy);
}

// Must match StreamOut field by field. With two children it adds 4 + 4 + 12 + 16 + 4 + 8 + 4 = 52
// bytes to the base's.
int32_t TestNode::StreamBytes() const {
  return Object::StreamBytes() + 4 + 4 + 12 + 16 + 4 + 4 * static_cast<int32_t>(children.size()) + 4;
}

int32_t TestNode::MemoryBytes() const {
  return Object::MemoryBytes() - static_cast<int32_t>(sizeof(Object)) + static_cast<int32_t>(sizeof(TestNode));
}

DumpTree* TestNode::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<TestNode>, TYPE);
  DumpTree* node = new DumpTree(3, 0, 1, 1);
  node->SetLine(0, FormatTypeLabel(TYPE, GetName()));
  node->SetLine(1, FormatInt("value =", value));
  node->SetLine(2, FormatVector3("position =", position));
  node->PutChild(0, Object::BuildDumpTree(false));
  // Slot 0 holds the base part. Null children are skipped without a gap: a child, a null and
  // another child land in slots 1 and 2.
  int32_t index = 1;
  for (auto& child : children) {
    if (child) node->PutChild(index++, child->BuildDumpTree(false));
  }
  return node;
}

// Searches itself first, then the children depth first, so among equal names the first in that
// order wins. buddy isn't searched, which keeps its cycles out of the recursion.
Object* TestNode::FindByName(const char* name) {
  if (Object* found = Object::FindByName(name)) return found;
  for (auto& child : children) {
    if (child) {
      if (Object* found = child->FindByName(name)) return found;
    }
  }
  return nullptr;
}

// player_value travels in these chunks alone; StreamOut doesn't write it, so a stream load leaves
// it at its default.
int32_t TestNode::SavePlayerData(FileSaverC& saver) { return saver.write(&player_value, 4); }

int32_t TestNode::LoadPlayerData(FileLoaderC& loader) { return loader.read(&player_value, 4); }

void TestController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  // Counts toward the total without running the action, so controllers in a stream shift the
  // number at which a node is reached.
  ++stream_in_calls;
  Controller::StreamIn(stream, record);
  stream.ReadFloat(speed);
}

void TestController::StreamOut(ObjectStream& stream) const {
  Controller::StreamOut(stream);
  stream.WriteFloat(speed);
}

int32_t TestController::StreamBytes() const { return Controller::StreamBytes() + 4; }

int32_t TestController::MemoryBytes() const {
  return Controller::MemoryBytes() - static_cast<int32_t>(sizeof(Object)) + static_cast<int32_t>(sizeof(TestController));
}

DumpTree* TestController::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<TestController>, TYPE);
  DumpTree* node = new DumpTree(2, 0, 1, 0);
  node->SetLine(0, FormatTypeLabel(TYPE, GetName()));
  node->SetLine(1, FormatFloat("speed =", speed));
  node->PutChild(0, Controller::BuildDumpTree(false));
  return node;
}

// Extra is added to the claimed size and Written is the number of bytes put out beyond the base's.
// The two classes below set one of them each, so claim and output differ by 1 and by 8.
#define QB_SIZE_LIAR(Class, Extra, Written)                                                   \
  void Class::StreamIn(ObjectStream& stream, LinkRecord& record) { Object::StreamIn(stream, record); } \
  void Class::StreamOut(ObjectStream& stream) const {                                         \
    Object::StreamOut(stream);                                                                \
    for (int i = 0; i < (Written); ++i) stream.WriteByte(0xEE);                               \
  }                                                                                           \
  int32_t Class::StreamBytes() const { return Object::StreamBytes() + (Extra); }             \
  int32_t Class::MemoryBytes() const { return Object::MemoryBytes(); }                       \
  DumpTree* Class::BuildDumpTree(bool expand) { return Object::BuildDumpTree(expand); }

QB_SIZE_LIAR(Oversized, 1, 0)
QB_SIZE_LIAR(Undersized, 0, 8)

// --- TestGroup ---

TestGroup::~TestGroup() {
  // Clears the members' parent pointers, since a member that someone else still holds would
  // otherwise point to a dead group. Removing empties a slot without shrinking the list, so the
  // loop reaches each one.
  for (int32_t i = 0; i < static_cast<int32_t>(members.size()); ++i) RemoveMemberAt(i);
}

// Grows the list as needed: index 2 on an empty group makes three slots, with used at 1. A null
// member empties the slot, and a negative index does nothing.
void TestGroup::PutMember(int32_t i, TestGroup* member) {
  if (i < 0) return;
  if (i >= static_cast<int32_t>(members.size())) members.resize(static_cast<size_t>(i) + 1);
  // Keeps the old member alive until the slot has its new value. Putting the same member in its
  // own slot therefore works: parent and used are undone and then set again.
  CountedRef<TestGroup> previous = members[static_cast<size_t>(i)];
  if (previous) {
    previous->parent = nullptr;
    --used;
  }
  if (member) {
    member->parent = this;
    ++used;
  }
  members[static_cast<size_t>(i)] = member;
}

CountedRef<TestGroup> TestGroup::RemoveMemberAt(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(members.size())) return nullptr;
  CountedRef<TestGroup> member;
  // The swap leaves the slot empty and moves its reference to the caller, who decides whether the
  // member lives on.
  member.Swap(members[static_cast<size_t>(i)]);
  if (member) {
    member->parent = nullptr;
    --used;
  }
  return member;
}

void TestGroup::StreamIn(ObjectStream& stream, LinkRecord& record) {
  ++stream_in_calls;
  Object::StreamIn(stream, record);
  // When a list is set, the group is added to it before its members are read or linked.
  if (loaded) loaded->emplace_back(this);
  int32_t count = 0;
  if (stream.ReadCount(count, 4)) members.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) stream.QueueLink(record);
}

void TestGroup::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  for (int32_t i = 0; i < static_cast<int32_t>(members.size()); ++i) {
    // Goes through PutMember and RemoveMemberAt and not straight to the slot, so parent and used
    // stay right both when a link is made and when it is taken back. The index is below the list's
    // size, so PutMember doesn't resize during the loop.
    stream.ResolveInto<TestGroup>(
        record, LinkKind::Sole, [this, i](TestGroup* member) { PutMember(i, member); },
        [this, i] { RemoveMemberAt(i); });
  }
}

bool TestGroup::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  for (auto& member : members) {
    if (member) member->CollectLinks(stream);
  }
  return true;
}

void TestGroup::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteInt32(static_cast<int32_t>(members.size()));
  for (const auto& member : members) stream.WriteLink(member.Get());
}

// Counts the slots, empty ones included, and not used, as StreamOut writes an ID for each slot.
int32_t TestGroup::StreamBytes() const { return Object::StreamBytes() + 4 + 4 * static_cast<int32_t>(members.size()); }
int32_t TestGroup::MemoryBytes() const { return MemoryOf<TestGroup>(*this); }
DumpTree* TestGroup::BuildDumpTree(bool expand) { return Object::BuildDumpTree(expand); }

// --- Forgetful and Swapped ---

void Forgetful::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  stream.QueueLink(record);
}
void Forgetful::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  stream.ResolveLink(record, child);
}
// Doesn't pass the walk on to child, although StreamOut writes that link. A default object has no
// child and still survives a round trip.
bool Forgetful::CollectLinks(ObjectStream& stream) { return Object::CollectLinks(stream); }
void Forgetful::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteLink(child.Get());
}
int32_t Forgetful::StreamBytes() const { return Object::StreamBytes() + 4; }
int32_t Forgetful::MemoryBytes() const { return MemoryOf<Forgetful>(*this); }
DumpTree* Forgetful::BuildDumpTree(bool expand) { return Object::BuildDumpTree(expand); }

void Swapped::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  stream.QueueLink(record);
  stream.QueueLink(record);
}
void Swapped::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  // Takes the IDs the other way round from StreamOut: saved with first = 5 and second = 6, the
  // object loads with first = 6 and second = 5. Sizes and types stay the same, so it takes a
  // comparison of the links to see it.
  stream.ResolveLink(record, second);
  stream.ResolveLink(record, first);
}
bool Swapped::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  if (first) first->CollectLinks(stream);
  if (second) second->CollectLinks(stream);
  return true;
}
void Swapped::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteLink(first.Get());
  stream.WriteLink(second.Get());
}
int32_t Swapped::StreamBytes() const { return Object::StreamBytes() + 8; }
int32_t Swapped::MemoryBytes() const { return MemoryOf<Swapped>(*this); }
DumpTree* Swapped::BuildDumpTree(bool expand) { return Object::BuildDumpTree(expand); }

// --- TestBuffer ---

void TestBuffer::StreamIn(ObjectStream& stream, LinkRecord& record) {
  ++stream_in_calls;
  Object::StreamIn(stream, record);
  stream.ReadInt32(value);
  stream.ReadInt16(level);
  stream.ReadUInt16(mask);
  // The element counts here must equal those in StreamOut, because the arrays have no length in
  // the stream.
  stream.ReadInt16s(heights, 3);
  stream.ReadUInt16s(marks, 2);
}
void TestBuffer::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteInt32(value);
  stream.WriteInt16(level);
  stream.WriteUInt16(mask);
  stream.WriteInt16s(heights, 3);
  stream.WriteUInt16s(marks, 2);
}
// Three 16-bit heights make 6 bytes and two marks 4, so the fields add 18 bytes to the base's.
int32_t TestBuffer::StreamBytes() const { return Object::StreamBytes() + 4 + 2 + 2 + 6 + 4; }
int32_t TestBuffer::MemoryBytes() const { return MemoryOf<TestBuffer>(*this); }
DumpTree* TestBuffer::BuildDumpTree(bool expand) { return Object::BuildDumpTree(expand); }
void TestBuffer::Prepare() {
  // With a value of 7 this logs "prepare 7", so a test can read from the log which buffers were
  // prepared and in what order. Without a log nothing happens.
  if (log) log->push_back("prepare " + std::to_string(value));
}
