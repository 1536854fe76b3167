// Small scene-graph classes for the core tests: a node with owned children,
// a plain link and a few values; a controller with its object and next links;
// a timeline controller with a parameter ID; and classes that break the size
// contract. They carry records of their own beside the fixed table.
#pragma once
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

class TestNode : public Object {
  QB_OBJECT_LINKED_AS(TestNode, &kTestNodeRecord)

  TestNode() = default;

  int32_t value = 0;
  float weight = 0.0f;
  Vector3f position;
  Quaternion rotation;
  std::vector<CountedRef<TestNode>> children;
  // Not owned: the stream requires its target to be owned by someone.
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

class TestController : public Controller {
  QB_OBJECT_LINKED_AS(TestController, &kTestControllerRecord)

  TestController() = default;
  bool Update(float) override { return true; }

  float speed = 1.0f;
};

class TestVind : public VindController {
  QB_OBJECT_TYPE_AS(TestVind, &kTestVindRecord)

  TestVind() = default;
  bool Update(float) override { return true; }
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

