// The bounding-volume family: sphere, capsule (a segment swept by a sphere),
// lozenge (a rectangle swept by a sphere) and oriented box, created empty or
// fitted to the vertices of a range of triangles through per-kind tables.
#pragma once
#include <memory>

#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/distance.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/oriented_box.h"
#include "scenegraph/math/vector3f.h"

class BoundingVolume {
 public:
  // Kind numbers; NONE creates and fits nothing.
  static constexpr int SPHERE = 0;
  static constexpr int CAPSULE = 1;
  static constexpr int LOZENGE = 2;
  static constexpr int BOX = 3;
  static constexpr int NONE = 4;
  static constexpr int KIND_COUNT = 4;

  virtual ~BoundingVolume() = default;
  virtual int Kind() const = 0;
  // Copies every data field into target; a target of another kind is left alone.
  virtual void CopyTo(BoundingVolume& target) const = 0;
  // Writes this volume moved by x → scale·(rotation·x) + translation into
  // target; a target of another kind is left alone.
  virtual void TransformInto(const Matrix3f& rotation, const Vector3f& translation, float scale,
                             BoundingVolume& target) const = 0;
  // Valid unless the first data float is the largest float.
  virtual bool IsValid() const = 0;
  virtual void Invalidate() = 0;
  // The tolerance is added to the squared radius (sphere, capsule, lozenge) or
  // to each extent (box).
  virtual bool ContainsPoint(const Vector3f& point, float epsilon) const = 0;
  // Touching counts as intersecting; a volume of another kind never intersects.
  virtual bool Intersects(const BoundingVolume& other) const = 0;
};

using BoundingVolumeCreator = std::unique_ptr<BoundingVolume> (*)();
// (vertex count, vertices, triangles as three vertex indices each, first, last,
// triangle list, out point, out direction): fits the vertices of the triangles
// listed in entries first through last of the triangle list.
using BoundingVolumeFitter = std::unique_ptr<BoundingVolume> (*)(int, const Vector3f*, const int*, int,
                                                                 int, const int*, Vector3f&, Vector3f&);

// Declares a kind's table entries and overrides. Each kind stores its create
// and fit entries in the kind tables; registering again stores the same entries.
#define QB_BOUNDING_VOLUME_KIND(NUMBER)                                                            \
 public:                                                                                           \
  static std::unique_ptr<BoundingVolume> Create();                                                 \
  static std::unique_ptr<BoundingVolume> Fit(int vertexCount, const Vector3f* vertices,            \
                                             const int* triangles, int first, int last,            \
                                             const int* triangleList, Vector3f& point,             \
                                             Vector3f& direction);                                 \
  static bool Register();                                                                          \
  static constexpr int KIND_NUMBER = NUMBER;                                                       \
  int Kind() const override { return KIND_NUMBER; }                                                \
  void CopyTo(BoundingVolume& target) const override;                                              \
  void TransformInto(const Matrix3f& rotation, const Vector3f& translation, float scale,           \
                     BoundingVolume& target) const override;                                       \
  bool IsValid() const override;                                                                   \
  void Invalidate() override;                                                                      \
  bool ContainsPoint(const Vector3f& point, float epsilon) const override;                         \
  bool Intersects(const BoundingVolume& other) const override;

// Fit's out point and direction: the least-squares line through the vertices.
class SphereBound final : public BoundingVolume {
  QB_BOUNDING_VOLUME_KIND(SPHERE)
  BoundingSphere sphere;
};

// Fit's out point and direction: the segment's origin and direction.
class CapsuleBound final : public BoundingVolume {
  QB_BOUNDING_VOLUME_KIND(CAPSULE)
  Segment segment;
  float radius = 0.0f;
};

// Fit's out point and direction: the rectangle's origin and edge 0.
class LozengeBound final : public BoundingVolume {
  QB_BOUNDING_VOLUME_KIND(LOZENGE)
  Rectangle rectangle;
  float radius = 0.0f;
};

// Fit's out point and direction: the box centre and axis 2.
class BoxBound final : public BoundingVolume {
  QB_BOUNDING_VOLUME_KIND(BOX)
  // Starts all zero, axes included; a fit or a copy fills it.
  OrientedBox box{Vector3f::ZERO, {Vector3f::ZERO, Vector3f::ZERO, Vector3f::ZERO}, {0.0f, 0.0f, 0.0f}};
};

// The table entries of a kind; null for a kind outside 0 to 3.
BoundingVolumeCreator BoundingVolumeCreatorOf(int kind);
BoundingVolumeFitter BoundingVolumeFitterOf(int kind);

// A new empty volume of the kind; null for NONE or any kind outside 0 to 3.
std::unique_ptr<BoundingVolume> CreateBoundingVolume(int kind);
// A volume of the kind fitted to the vertices of triangle list entries first
// through last (the caller vouches that those entries and the triangles they
// name exist). Null for a kind outside 0 to 3, a negative first, first > last,
// or a listed index outside the triangles or vertices.
std::unique_ptr<BoundingVolume> FitBoundingVolume(int kind, int vertexCount, const Vector3f* vertices,
                                                  const int* triangles, int first, int last,
                                                  const int* triangleList, Vector3f& point,
                                                  Vector3f& direction);
