// The distinct vertex positions of a mesh, as the effects that put something
// on every corner of their owner see them: one point per position (compared
// bit for bit), each naming the first vertex found there, in first-appearance
// order, with the normals of all its vertices summed and made unit length.
//
// Points are vertex indices, never addresses, and the list knows the vertex
// container and quantity it was built from, so a mesh that shrinks or gets
// new containers makes it rebuild instead of reading outside the arrays.
// Positions are read afresh on every use: vertex animation moves the points.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/vector3f.h"
#include "scenegraph/scene/data_container.h"

class Geometry;

class DistinctPointList {
 public:
  struct Point {
    int32_t vertex;
    // The sum of the normals at the position, unit length when longer than
    // 1e-6; a vertex without a normal counts as (0, 0, 1).
    Vector3f normal;
  };

  // Builds the list unless it was built from this vertex container with
  // this many usable vertices; true when it built.
  bool Refresh(const Geometry& mesh);
  // Builds from the mesh's usable vertices whatever was built before.
  void Build(const Geometry& mesh);
  // Empty, and bound to no mesh: the next Refresh builds.
  void Clear();
  // One point at the mesh's origin, of no vertex (-1), normal (0, 0, 1);
  // bound to no mesh.
  void BuildOrigin();

  int32_t Size() const { return static_cast<int32_t>(points_.size()); }
  bool Empty() const { return points_.empty(); }
  const std::vector<Point>& Points() const { return points_; }
  const Point& operator[](int32_t i) const { return points_[static_cast<size_t>(i)]; }

  // The current position of a point's vertex in the mesh it was built from;
  // the origin for a vertex the mesh no longer holds.
  static Vector3f PositionOf(const Geometry& mesh, int32_t vertex);
  // The current normal of a vertex; (0, 0, 1) when the mesh has none for it.
  static Vector3f NormalOf(const Geometry& mesh, int32_t vertex);

 private:
  std::vector<Point> points_;
  // What the list was built from; held so that a freed container's address
  // cannot come back as a new one and pass for it.
  CountedRef<SmartVector3fDataContainer> builtFrom_;
  int32_t builtCount_ = -1;
};
