#include "tests/scenegraph/core/test_classes.h"

#include <cstring>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"

QB_OBJECT_ENROLL(TestNode)
QB_OBJECT_ENROLL(TestController)
QB_OBJECT_ENROLL_ABSTRACT(TestVind)
// The size liars are only ever saved, never loaded.
bool Oversized::EnrollFactory() { return false; }
bool Undersized::EnrollFactory() { return false; }

TestNode::~TestNode() {
  if (deaths) ++*deaths;
}

void TestNode::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  stream.ReadInt32(value);
  stream.ReadFloat(weight);
  stream.ReadVector3f(position);
  stream.ReadQuaternion(rotation);
  int32_t count = 0;
  if (stream.ReadCount(count, 4)) children.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    stream.ReadUInt32(id);
    record.AddId(id);
  }
  uint32_t buddy_id = 0;
  stream.ReadUInt32(buddy_id);
  record.AddId(buddy_id);
}

void TestNode::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  for (auto& child : children) stream.ResolveLink(record, child);
  stream.ResolvePlainLink(record, buddy);
}

bool TestNode::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  for (auto& child : children) {
    if (child) child->CollectLinks(stream);
  }
  return true;
}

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
  int32_t index = 1;
  for (auto& child : children) {
    if (child) node->PutChild(index++, child->BuildDumpTree(false));
  }
  return node;
}

Object* TestNode::FindByName(const char* name) {
  if (Object* found = Object::FindByName(name)) return found;
  for (auto& child : children) {
    if (child) {
      if (Object* found = child->FindByName(name)) return found;
    }
  }
  return nullptr;
}

int32_t TestNode::SavePlayerData(FileSaverC& saver) { return saver.write(&player_value, 4); }

int32_t TestNode::LoadPlayerData(FileLoaderC& loader) { return loader.read(&player_value, 4); }

void TestController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Controller::StreamIn(stream, record);
  stream.ReadFloat(speed);
  uint32_t id = 0;
  stream.ReadUInt32(id);
  record.AddId(id);
  stream.ReadUInt32(id);
  record.AddId(id);
}

void TestController::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Controller::ResolveLinks(stream, record);
  stream.ResolvePlainLink(record, ObjectLink());
  stream.ResolveLink(record, NextLink());
}

bool TestController::CollectLinks(ObjectStream& stream) {
  if (!Controller::CollectLinks(stream)) return false;
  if (GetNext()) GetNext()->CollectLinks(stream);
  return true;
}

void TestController::StreamOut(ObjectStream& stream) const {
  Controller::StreamOut(stream);
  stream.WriteFloat(speed);
  stream.WriteLink(GetObject());
  stream.WriteLink(GetNext());
}

int32_t TestController::StreamBytes() const { return Controller::StreamBytes() + 12; }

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
