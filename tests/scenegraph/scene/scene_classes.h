// Shared pieces of the Spatial, Node and effect tests: registration of the
// scene classes with the recording test classes (before any test runs), and where the fields of a
// saved Spatial or Node record sit.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/support/recording_controller.h"
#include "tests/support/recording_effect_state.h"
#include "tests/support/test_leaf.h"

inline void RegisterSceneTestClasses() {
  register_scene_graph_classes();
  RecordingController::EnrollFactory();
  RecordingEffectState::EnrollFactory();
  TestLeaf::EnrollFactory();
}

class SceneTestClasses : public ::testing::Environment {
 public:
  void SetUp() override { RegisterSceneTestClasses(); }
};

// One environment for every test file that includes this.
inline const auto* const kSceneTestClasses = ::testing::AddGlobalTestEnvironment(new SceneTestClasses);

// Where each registered object's record starts in the saved bytes, and its
// link ID, for patching fields.
struct SavedScene {
  Bytes bytes;
  std::map<const Object*, size_t> start;
  std::map<const Object*, uint32_t> id;

  explicit SavedScene(const std::vector<Object*>& top_level) : bytes(SaveBytes(top_level)) {
    const std::vector<size_t> starts = RecordStarts(top_level);
    ObjectStream stream;
    for (Object* object : top_level) stream.Insert(object);
    stream.RegisterAll();
    for (size_t i = 0; i < stream.Registered().size(); ++i) {
      const Object* object = stream.Registered()[i];
      start[object] = starts[i];
      id[object] = stream.LinkIdOf(object);
    }
    stream.ClearRegistry();
  }

  // Offsets of the Spatial fields after the Object part.
  size_t EffectLinkAt(const Spatial* s) const { return start.at(s) + s->Object::StreamBytes() + 113; }
  size_t StateCountAt(const Spatial* s) const { return EffectLinkAt(s) + 4; }
  size_t StateAt(const Spatial* s, int32_t i) const { return StateCountAt(s) + 4 + 4 * static_cast<size_t>(i); }
  // ... of the Node fields after the Spatial part.
  size_t GrowByAt(const Node* n) const { return start.at(n) + n->Spatial::StreamBytes(); }
  size_t ChildCountAt(const Node* n) const { return GrowByAt(n) + 4; }
  size_t ChildSlotAt(const Node* n, int32_t i) const { return ChildCountAt(n) + 4 + 4 * static_cast<size_t>(i); }
  // ... of the effect links after the Object part.
  size_t OwnerAt(const EffectState* e) const { return start.at(e) + e->Object::StreamBytes(); }
  size_t NextAt(const EffectState* e) const { return OwnerAt(e) + 4; }

  uint32_t Read32(size_t at) const {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  }
};

inline bool LoadBytes(ObjectStream& stream, const Bytes& bytes) { return LoadExact(stream, bytes, bytes.size()); }
