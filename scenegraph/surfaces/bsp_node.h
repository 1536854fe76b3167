// Binary space partitioning: a node that splits space with a plane and keeps
// its children in three fixed slots (positive side, coplanar, negative
// side). It draws its two sides far side first, skipping the far side when
// no view ray reaches it, and finds the leaf of a hierarchy that holds a
// point. BspTree builds a whole hierarchy of planes from triangles.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/plane.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"
#include "scenegraph/scene/node.h"

class BspNode : public Node {
  QB_OBJECT_STREAMED(BspNode)

  static constexpr int32_t kPositiveSlot = 0, kCoplanarSlot = 1, kNegativeSlot = 2;

  BspNode();

  CountedRef<Spatial> PositiveSide() const { return ChildAt(kPositiveSlot); }
  CountedRef<Spatial> NegativeSide() const { return ChildAt(kNegativeSlot); }
  // Each returns the previous child of the slot.
  CountedRef<Spatial> PutPositiveSide(Spatial* child) { return PutChild(kPositiveSlot, child); }
  CountedRef<Spatial> PutNegativeSide(Spatial* child) { return PutChild(kNegativeSlot, child); }
  CountedRef<Spatial> TakePositiveSide() { return RemoveChildAt(kPositiveSlot); }
  CountedRef<Spatial> TakeNegativeSide() { return RemoveChildAt(kNegativeSlot); }

  // The leaf (a BspNode with both sides empty) holding the world point; a
  // point on a plane belongs to its positive side. Null when the side taken
  // is empty or not a BspNode.
  BspNode* LocateLeaf(const Vector3f& point);

  // The node's and children's refresh, then the world plane.
  void RefreshWorldTransform(float time) override;
  // Far side first (when a view ray reaches it), then the near side; the
  // coplanar slot is not drawn.
  void Draw(Renderer* renderer) override;
  // Node's passes. A hierarchy may be as deep as the triangles it was built
  // from are many: these, the link collection, the draw and the destructor
  // go down through children that walk as BSP nodes with work lists, not by
  // recursion.
  void UpdatePreControllers(float time) override;
  void UpdatePostControllers(float time) override;
  void PassDownRenderStates(RenderStateStack& stack) override;
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override;

  // True for the classes whose passes are exactly those above (BspNode and
  // BspTree): their own kinds of region and manager walk on their own.
  static bool WalksAsBsp(const Object& object);

  // Signed distance along the world normal: ≥ 0 on the positive side.
  float WorldDistance(const Vector3f& point) const { return worldPlane.normal.Dot(point) - worldPlane.constant; }

  // The splitting plane in the node's own space, as stored.
  Plane modelPlane;
  // The model plane through worldMatrix, with a unit normal; zero when the
  // model normal is zero. Valid after the first transform refresh.
  Plane worldPlane;

 protected:
  ~BspNode() override;

 private:
  // Visits the children below this node in slot order, depth first: enter
  // (a child that walks as a BSP node, before its own children), leave
  // (after them), other (any other child, which walks its own subtree).
  template <class Enter, class Leave, class Other>
  void WalkBelow(Enter&& enter, Leave&& leave, Other&& other);
};

// One triangle of a tree's build, with the attribute triples it carries.
struct BspTriangle {
  std::array<Vector3f, 3> positions;
  std::optional<std::array<Vector3f, 3>> normals;
  std::optional<std::array<ColorRGB, 3>> colors;
  std::optional<std::array<Vector2f, 3>> uvs;
};

class BspTree : public BspNode {
  QB_OBJECT_TYPE(BspTree)

  BspTree() = default;
  // Builds the hierarchy of planes from the triangles: each node takes the
  // plane of its first usable triangle and sorts the rest to its sides,
  // splitting those that cross it. Degenerate triangles are dropped; only
  // the planes and the shape of the hierarchy remain.
  explicit BspTree(std::vector<BspTriangle> triangles);

  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

  // How far from a plane a vertex still counts as lying in it.
  static constexpr float kPlaneTolerance = 1.1920929e-7f;
  // The pieces of a triangle on each side of the plane, winding kept;
  // a triangle in the plane gives none.
  static void SortTriangle(const Plane& plane, const BspTriangle& triangle, std::vector<BspTriangle>& positive,
                           std::vector<BspTriangle>& negative);

 protected:
  ~BspTree() override = default;

 private:
  // Takes the node's plane from the list and returns the triangles left.
  bool TakePlane(std::vector<BspTriangle>& triangles);
};

// The plane through the world matrix: normal = unit(inverse-transpose of the
// 3x3 part · n), constant = that normal · (M · c·n/(n·n)). Exact under any
// affine matrix; zero for a zero normal or a singular matrix.
Plane WorldPlaneOf(const Plane& model, const Matrix4f& world);
