// Reading the interleaved quad buffers of the point effects in tests
// (texture s, t, normal, position per vertex), and the fixture they share:
// the classes registered and a recording seam in force.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/math/vector3f.h"
#include "scenegraph/scene/effect_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/support/recording_seam.h"

struct QuadVertex {
  float s, t;
  Vector3f normal, position;
};

inline std::vector<QuadVertex> QuadVertices(const std::vector<float>& buffer) {
  std::vector<QuadVertex> vertices;
  for (size_t at = 0; at + 8 <= buffer.size(); at += 8) {
    const float* v = &buffer[at];
    vertices.push_back({v[0], v[1], {v[2], v[3], v[4]}, {v[5], v[6], v[7]}});
  }
  return vertices;
}

inline ::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

class PointEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { register_scene_graph_classes(); }

  RecordingSeam seam;
  DrawingSeamScope scope{&seam};
};

// The factory's default creator makes an object of the class, which nothing holds.
template <class T>
void ExpectDefaultCreatorMakes(const char* stream_name) {
  const FactoryEntry* entry = FindFactory(stream_name);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->default_creator, nullptr);
  Object* made = entry->default_creator();
  EXPECT_EQ(made->TypeRecordOf(), T::TYPE);
  EXPECT_TRUE(Object::DeleteUnreferenced(made));
}

// The one draw of a point effect: its buffer between a push and a pop of the
// client arrays, so the mesh's next index draw finds its own arrays.
inline void ExpectQuadDraw(const RecordingSeam& seam, const std::vector<float>& buffer, int32_t vertices) {
  using Call = RecordingSeam::Call;
  const std::vector<Call> expected = {
      {"PushClientAttributes", {DrawingSeam::kClientVertexArrayBit}},
      {"InterleavedArrays", {DrawingSeam::kT2F_N3F_V3F, 0}, buffer.data()},
      {"DrawArrays", {DrawingSeam::kQuads, 0, vertices}},
      {"PopClientAttributes", {}},
  };
  EXPECT_EQ(seam.calls, expected);
}

// The effect's parameters are these members at 10240, 10241, ... in order,
// each found only as its own kind; the ID after the last holds nothing.
struct ParameterAt {
  void* address;
  ParamKind kind;
};
inline void ExpectParameters(Object& effect, std::initializer_list<ParameterAt> members) {
  int32_t id = EffectState::kFirstParameterId;
  for (const ParameterAt& m : members) {
    EXPECT_EQ(effect.FindParameter(id, m.kind), m.address) << id;
    const ParamKind other = m.kind == ParamKind::Byte ? ParamKind::Float : ParamKind::Byte;
    EXPECT_EQ(effect.FindParameter(id, other), nullptr) << id;
    ++id;
  }
  for (ParamKind kind : {ParamKind::Byte, ParamKind::Int32, ParamKind::Float, ParamKind::Float3})
    EXPECT_EQ(effect.FindParameter(id, kind), nullptr) << id;
}

// Loads the bytes of a stream whose first top-level object is a mesh and
// answers the first effect of its chain as a T, or null.
template <class T>
T* LoadedFirstEffect(ObjectStream& stream, const Bytes& bytes) {
  if (!LoadExact(stream, bytes, bytes.size())) return nullptr;
  TriMesh* mesh = ObjectCast<TriMesh>(stream.TopLevelAt(0));
  return mesh ? ObjectCast<T>(mesh->GetEffects()) : nullptr;
}
