// Small scene-graph classes for the core tests: a node with owned children,
// a plain link and a few values; a controller with a value of its own;
// a timeline controller with a parameter ID; a group filled through its own
// put operation; a class recording the vertex-buffer passes; and classes that
// break the size, collection or resolution contracts. They carry records of
// their own beside the fixed table.
#pragma once
#include <string>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector3f.h"

inline constexpr TypeRecord kTestNodeRecord{TypeRecordAt(TypeIndex::Object), "OvkTestNode", false, true};
inline constexpr TypeRecord kTestControllerRecord{TypeRecordAt(TypeIndex::Controller), "OvkTestController", false,
                                                  true};
inline constexpr TypeRecord kTestVindRecord{TypeRecordAt(TypeIndex::VindController), "OvkTestVind", false, true};
inline constexpr TypeRecord kOversizedRecord{TypeRecordAt(TypeIndex::Object), "OvkOversized", false, true};
inline constexpr TypeRecord kUndersizedRecord{TypeRecordAt(TypeIndex::Object), "OvkUndersized", false, true};
inline constexpr TypeRecord kTestGroupRecord{TypeRecordAt(TypeIndex::Object), "OvkTestGroup", false, true};
inline constexpr TypeRecord kForgetfulRecord{TypeRecordAt(TypeIndex::Object), "OvkForgetful", false, true};
inline constexpr TypeRecord kSwappedRecord{TypeRecordAt(TypeIndex::Object), "OvkSwapped", false, true};
inline constexpr TypeRecord kTestBufferRecord{TypeRecordAt(TypeIndex::Object), "OvkTestBuffer", false, true};

// The core classes and every class below; the test binaries call it before
// their first stream.
void RegisterTestClasses();

// StreamIn calls of the test classes, so that bad-input tests can bound the
// work one load does.
int64_t TestStreamInCalls();
// Runs action once, in the TestNode StreamIn that makes the call count reach
// call (a null action clears it).
void AtTestStreamInCall(int64_t call, void (*action)());

class TestNode : public Object {
  QB_OBJECT_LINKED_AS(TestNode, &kTestNodeRecord)

  TestNode() = default;

  int32_t value = 0;
  float weight = 0.0f;
  Vector3f position;
  Quaternion rotation;
  std::vector<CountedRef<TestNode>> children;
  // Not owned; a target that only plain links reach lives with the load.
  TestNode* buddy = nullptr;
  // Player data: written and read back through the chunk interfaces.
  int32_t player_value = 0;
  // Counts destructions, for the counted-reference property test.
  int32_t* deaths = nullptr;

  int32_t SavePlayerData(FileSaverC& saver) override;
  int32_t LoadPlayerData(FileLoaderC& loader) override;
  Object* FindByName(const char* name) override;

 protected:
  ~TestNode() override;
};

// Streams its speed after the base part, which carries the links.
class TestController : public Controller {
  QB_OBJECT_STREAMED_AS(TestController, &kTestControllerRecord)

  TestController() = default;
  bool Update(float) override { return true; }

  float speed = 1.0f;
};

class TestVind : public VindController {
  QB_OBJECT_TYPE_AS(TestVind, &kTestVindRecord)

  TestVind() = default;
  bool Update(float) override { return true; }
  void ComputeTimeRange() override {}
  ParamC* BuildPlayerParameter() override { return nullptr; }
  bool ReservedQuery() override { return false; }
};

// Members with one parent each, put in place by the group's own operation
// (which sets the parent and counts the used slots), as a node puts its
// children.
class TestGroup : public Object {
  QB_OBJECT_LINKED_AS(TestGroup, &kTestGroupRecord)

  TestGroup() = default;

  // Slot i takes the member (growing the array), which gets this group as
  // parent; the previous occupant loses it.
  void PutMember(int32_t i, TestGroup* member);
  CountedRef<TestGroup> RemoveMemberAt(int32_t i);

  std::vector<CountedRef<TestGroup>> members;
  TestGroup* parent = nullptr;
  int32_t used = 0;
  // Loads of test groups append every group they read here while set, so
  // that a test can look at objects a failed load would destroy.
  static inline std::vector<CountedRef<TestGroup>>* loaded = nullptr;

 protected:
  ~TestGroup() override;
};

// Writes its link but forgets to collect it.
class Forgetful : public Object {
  QB_OBJECT_LINKED_AS(Forgetful, &kForgetfulRecord)
  Forgetful() = default;
  CountedRef<TestNode> child;
};

// Resolves its two links into each other's fields.
class Swapped : public Object {
  QB_OBJECT_LINKED_AS(Swapped, &kSwappedRecord)
  Swapped() = default;
  CountedRef<TestNode> first, second;
};

// A stand-in for geometry and data containers: the vertex-buffer passes and
// Prepare append "<pass> <value>" to the log. Its fields include 16-bit ones.
class TestBuffer : public Object {
  QB_OBJECT_STREAMED_AS(TestBuffer, &kTestBufferRecord)
  TestBuffer() = default;
  void Prepare() override;

  int32_t value = 0;
  // 16-bit fields, single and in arrays, as terrain heights are stored.
  int16_t level = 0;
  uint16_t mask = 0;
  int16_t heights[3] = {};
  uint16_t marks[2] = {};
  static inline std::vector<std::string>* log = nullptr;
};

// Claims one byte more than it writes.
class Oversized : public Object {
  QB_OBJECT_STREAMED_AS(Oversized, &kOversizedRecord)
  Oversized() = default;
};

// Writes eight bytes more than it claims.
class Undersized : public Object {
  QB_OBJECT_STREAMED_AS(Undersized, &kUndersizedRecord)
  Undersized() = default;
};

// An object that answers any record, so type tests can run over every pair
// of records before the classes exist.
class RecordProbe : public Object {
 public:
  explicit RecordProbe(const TypeRecord* record) : record_(record) {}
  const TypeRecord* TypeRecordOf() const override { return record_; }

 private:
  const TypeRecord* record_;
};

