/*
 * Rebuilds a geometry's vertex array in place from bone matrices and weighted offsets. Prepare
 * does the sorting beforehand: it copies the rest positions, drops records whose vertex is out of
 * range and lists the vertices no record names. Update prepares again after the bones, the vertex
 * container or the usable count change, then sums the bone terms, places the remaining vertices
 * and refreshes normals and bound. Bones and record lists stay equally long, since they are
 * indexed together.
 */
#include "scenegraph/animation/skin_controller.h"

#include <algorithm>
#include <cstdio>

#include "scenegraph/animation/stored_counts.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/scene/geometry.h"
#include "scenegraph/scene/spatial.h"

QB_OBJECT_ENROLL(SkinController)

namespace {

constexpr auto kInfluenceFields = StreamFields(&SkinInfluence::vertex, &SkinInfluence::weight, &SkinInfluence::offset);
constexpr int32_t kInfluenceBytes = kInfluenceFields.kBytes;
static_assert(kInfluenceBytes == 20);
// A bone's link and its influence count.
constexpr int32_t kBoneBytes = 8;

// (p, 1) through the matrix, divided by the resulting h; (0, 0, 0) for an h
// of 0. Written out rather than through Matrix4f::MultiplyVector4: this is
// the inner loop of every skinned frame.
inline Vector3f ThroughMatrix(const Matrix4f& matrix, const Vector3f& p) {
  // The matrix is stored row by row with the translation in m[3], m[7] and m[11]. With a last row
  // of 0, 0, 0, 1 the divisor h is 1 and the division changes nothing.
  const float* m = matrix.m;
  const float x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
  const float y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
  const float z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
  const float h = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
  if (h == 0.0f) return Vector3f::ZERO;
  return Vector3f(x / h, y / h, z / h);
}

const std::vector<SkinInfluence> kNoInfluences;

}  // namespace

SkinController::SkinController() { mode = POSTPROCESS; }

void SkinController::SetBones(std::vector<Spatial*> bones, std::vector<std::vector<SkinInfluence>> influences) {
  bones_ = std::move(bones);
  influences_ = std::move(influences);
  // Makes the lists equally long, because Update indexes the records by bone number: 3 bones with
  // 2 lists give the third bone an empty one, and lists past the last bone are dropped.
  influences_.resize(bones_.size());
  prepared_ = false;
}

Spatial* SkinController::GetBone(int32_t i) const {
  return i >= 0 && i < BoneCount() ? bones_[static_cast<size_t>(i)] : nullptr;
}

const std::vector<SkinInfluence>& SkinController::GetInfluences(int32_t i) const {
  return i >= 0 && i < BoneCount() ? influences_[static_cast<size_t>(i)] : kNoInfluences;
}

int64_t SkinController::InfluenceTotal() const {
  int64_t total = 0;
  for (const auto& records : influences_) total += static_cast<int64_t>(records.size());
  return total;
}

void SkinController::Prepare(Geometry& geometry) {
  const int32_t n = geometry.UsableVertexCount();
  const Vector3f* positions = n > 0 ? geometry.vertices->GetArray() : nullptr;
  influenced_.assign(static_cast<size_t>(n), false);
  // A copy is needed because Update overwrites the same array; transforming its own output would
  // apply the matrix again every frame.
  restPositions_.assign(positions, positions + n);
  // Holding the container also keeps its address from being reused, so the pointer comparison in
  // PreparedFor cannot match a different one.
  preparedVertices_ = geometry.vertices;
  applied_.assign(influences_.size(), {});
  for (size_t b = 0; b < influences_.size(); ++b) {
    for (const SkinInfluence& record : influences_[b]) {
      // Filtering here lets Update index the positions without a range test. With n = 4, a record
      // for vertex 4 or -1 is dropped.
      if (record.vertex < 0 || record.vertex >= n) continue;
      influenced_[static_cast<size_t>(record.vertex)] = true;
      applied_[b].push_back(record);
    }
  }
  uninfluenced_.clear();
  for (int32_t i = 0; i < n; ++i) {
    if (!influenced_[static_cast<size_t>(i)]) uninfluenced_.push_back(i);
  }
  prepared_ = true;
}

// Compares the container's identity and count, not its contents, so changing positions in place
// does not trigger a new Prepare.
bool SkinController::PreparedFor(const Geometry& geometry) const {
  return prepared_ && preparedVertices_.Get() == geometry.vertices.Get() &&
         PreparedVertexCount() == geometry.UsableVertexCount();
}

bool SkinController::Update(float) {
  Geometry* geometry = ObjectCast<Geometry>(GetObject());
  if (geometry == nullptr) return true;
  geometry->verticesInWorldSpace = true;
  if (!active || geometry->UsableVertexCount() == 0) return true;
  if (!PreparedFor(*geometry)) Prepare(*geometry);

  Vector3f* positions = geometry->vertices->GetArray();
  const size_t n = restPositions_.size();
  // The bone terms are added with +=, so the sum must start from zero. A vertex with weights 0.25
  // and 0.75 whose bones put it at x = 4 and x = 8 ends at 1 + 6 = 7.
  std::fill(positions, positions + n, Vector3f::ZERO);
  for (size_t b = 0; b < bones_.size(); ++b) {
    if (bones_[b] == nullptr) continue;
    const Matrix4f& world = bones_[b]->worldMatrix;
    for (const SkinInfluence& record : applied_[b]) {
      positions[record.vertex] += record.weight * ThroughMatrix(world, record.offset);
    }
  }
  const Matrix4f& own = geometry->worldMatrixWithOffset;
  for (const int32_t i : uninfluenced_) positions[i] = ThroughMatrix(own, restPositions_[static_cast<size_t>(i)]);
  geometry->UpdateModelNormals();
  geometry->UpdateModelBound();
  return true;
}

constexpr auto SkinController::BoneLinks() { return StreamFields(SizedLinks(&SkinController::bones_)); }

void SkinController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Controller::StreamIn(stream, record);
  int32_t count = 0;
  if (!ReadCountOrNone(stream, count, kBoneBytes)) return;
  bones_.assign(static_cast<size_t>(count), nullptr);
  // Sized together with the bones before the later reads, so a load that stops early still leaves
  // one list per bone.
  influences_.assign(static_cast<size_t>(count), {});
  prepared_ = false;
  BoneLinks().Read(stream, record, *this);
  std::vector<int32_t> counts(static_cast<size_t>(count), 0);
  if (count > 0 && !stream.ReadInt32s(counts.data(), count)) return;
  int64_t total = 0;
  // Stores the clamped count back and sums it in 64 bits: 3, -1, 2 become 3, 0, 2 with a total of
  // 5, which needs 100 bytes in the test below.
  for (int32_t& records : counts) total += records = std::max(records, 0);
  if (total * kInfluenceBytes > stream.BytesLeft()) {
    stream.Fail();
    return;
  }
  for (size_t b = 0; b < counts.size(); ++b) {
    influences_[b].resize(static_cast<size_t>(counts[b]));
    for (SkinInfluence& influence : influences_[b]) kInfluenceFields.Read(stream, influence);
  }
}

QB_STREAM_LINKS_ONLY(SkinController, Controller, BoneLinks())

void SkinController::StreamOut(ObjectStream& stream) const {
  Controller::StreamOut(stream);
  stream.WriteInt32(BoneCount());
  BoneLinks().Write(stream, *this);
  // All counts go out before the first record, the order StreamIn needs to check the total before
  // it allocates.
  for (const auto& records : influences_) stream.WriteInt32(static_cast<int32_t>(records.size()));
  for (const auto& records : influences_) {
    for (const SkinInfluence& influence : records) kInfluenceFields.Write(stream, influence);
  }
}

int32_t SkinController::StreamBytes() const {
  return Controller::StreamBytes() + 4 + kBoneBytes * BoneCount() +
         static_cast<int32_t>(kInfluenceBytes * InfluenceTotal());
}

int32_t SkinController::MemoryBytes() const {
  return ObjectMemoryBytes<SkinController>(*this) + kBoneBytes * BoneCount() +
         static_cast<int32_t>(kInfluenceBytes * InfluenceTotal());
}

DumpTree* SkinController::BuildDumpTree(bool expand) {
  return DumpPart<SkinController, Controller>(
      this, expand, [this] { return DumpLines{FormatInt("bone quantity = ", BoneCount())}; },
      [this](DumpTree* node) {
        auto* bones = new DumpTree(1 + BoneCount(), 0, 0, 0);
        bones->SetLine(0, DuplicateText("bones"));
        for (int32_t i = 0; i < BoneCount(); ++i) {
          const Spatial* bone = bones_[static_cast<size_t>(i)];
          const int count = static_cast<int>(influences_[static_cast<size_t>(i)].size());
          if (bone && bone->GetName()) {
            bones->SetLine(i + 1, FormatText("<%s> (vertices influenced = %d)", bone->GetName(), count));
          } else {
            bones->SetLine(i + 1, FormatText("%p (vertices influenced = %d)", static_cast<const void*>(bone), count));
          }
        }
        node->PutChild(1, bones);
      });
}
