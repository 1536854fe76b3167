/*
 * Collapses a mesh's vertices to one point per distinct position by hashing the position's bits,
 * summing the normals of the vertices that share it. Refresh rebuilds only when the vertex
 * container or usable count differs from the last build, which Build records beside the points.
 * PositionOf and NormalOf read the mesh live and fall back to a fixed vector for an index outside
 * it.
 */
#include "scenegraph/effects/distinct_point_list.h"

#include <array>
#include <bit>
#include <unordered_map>

#include "scenegraph/scene/geometry.h"

namespace {

// A position's three bit patterns: -0 and 0 stay apart, a NaN matches itself.
using PositionBits = std::array<uint32_t, 3>;

struct PositionBitsHash {
  size_t operator()(const PositionBits& bits) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t word : bits) h = (h ^ word) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

PositionBits BitsOf(const Vector3f& p) {
  return {std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y), std::bit_cast<uint32_t>(p.z)};
}

}  // namespace

bool DistinctPointList::Refresh(const Geometry& mesh) {
  // Vertices moved inside the same container are no change here, so the grouping and summed
  // normals stay those of the last build.
  if (builtCount_ == mesh.UsableVertexCount() && builtFrom_.Get() == mesh.vertices.Get()) return false;
  Build(mesh);
  return true;
}

void DistinctPointList::Build(const Geometry& mesh) {
  points_.clear();
  builtFrom_ = mesh.vertices;
  builtCount_ = mesh.UsableVertexCount();
  std::unordered_map<PositionBits, int32_t, PositionBitsHash> seen;
  seen.reserve(static_cast<size_t>(builtCount_));
  for (int32_t i = 0; i < builtCount_; ++i) {
    // Size() is the index a new point will get, so it is taken before the push. Positions A, B, A
    // give indices 0 and 1, then the third vertex finds 0 and adds its normal there.
    const auto [at, added] = seen.try_emplace(BitsOf((*mesh.vertices)[i]), Size());
    if (added) {
      points_.push_back({i, NormalOf(mesh, i)});
    } else {
      points_[static_cast<size_t>(at->second)].normal += NormalOf(mesh, i);
    }
  }
  for (Point& point : points_) point.normal.NormalizeIfLonger(1e-6f);
}

void DistinctPointList::Clear() {
  points_.clear();
  builtFrom_ = nullptr;
  // With 0 here, a mesh with a null container and a count of 0 would pass for already built.
  builtCount_ = -1;
}

void DistinctPointList::BuildOrigin() {
  Clear();
  points_.push_back({-1, Vector3f::UNIT_Z});
}

Vector3f DistinctPointList::PositionOf(const Geometry& mesh, int32_t vertex) {
  if (vertex < 0 || vertex >= mesh.UsableVertexCount()) return Vector3f::ZERO;
  return (*mesh.vertices)[vertex];
}

Vector3f DistinctPointList::NormalOf(const Geometry& mesh, int32_t vertex) {
  if (!mesh.normals || vertex < 0 || vertex >= mesh.normals->GetCount()) return Vector3f::UNIT_Z;
  return (*mesh.normals)[vertex];
}
