// A convex polygon in its region's space that joins the region to another:
// looking through an open portal narrows the camera's culling planes to the
// planes through the eye and the portal's edges while the region behind it
// draws.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/object.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/vector3f.h"
#include "scenegraph/scene/camera.h"

class ConvexRegion;
class Renderer;

class Portal : public Object {
  QB_OBJECT_LINKED(Portal)

  Portal() = default;
  // The vertices run around the polygon; counter-clockwise as seen from the
  // owning region, the pushed planes face the polygon's inside.
  Portal(std::vector<Vector3f> vertices, ConvexRegion* adjacent, bool is_open);

  // world = scale · (rotation · model) + translation for every vertex.
  void RefreshWorldVertices(const Matrix3f& rotation, const Vector3f& translation, float scale);
  // world = M · model: exact under any affine world matrix.
  void RefreshWorldVertices(const Matrix4f& world);
  // Draws the adjacent region with the portal's edge planes pushed, when the
  // portal is open, has a region and is not wholly outside the view; the
  // camera's plane count is as before afterwards.
  void DrawThrough(Renderer* renderer);
  // DrawThrough's two halves, for the region walk that keeps its own stack:
  // the camera with the edge planes pushed and the count before them (null
  // when nothing lies behind the portal), and the count put back.
  CountedRef<Camera> OpenView(Renderer* renderer, int32_t& saved_planes) const;
  static void CloseView(Camera& camera, int32_t saved_planes);

  int32_t GetVertexCount() const { return static_cast<int32_t>(modelVertices_.size()); }
  const std::vector<Vector3f>& ModelVertices() const { return modelVertices_; }
  const std::vector<Vector3f>& WorldVertices() const { return worldVertices_; }
  ConvexRegion* GetAdjacentRegion() const { return adjacent_; }
  // Plain: regions hold their portals, not the other way round.
  void SetAdjacentRegion(ConvexRegion* region) { adjacent_ = region; }

  bool open = false;

 protected:
  ~Portal() override = default;

 private:
  // The open flag and the adjacent room's link, after the vertices.
  static constexpr auto Fields();
  std::vector<Vector3f> modelVertices_;
  std::vector<Vector3f> worldVertices_;
  ConvexRegion* adjacent_ = nullptr;
};
