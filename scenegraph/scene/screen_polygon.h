// A convex polygon meant for drawing in screen space: a plain object that
// wraps a triangle mesh built as a fan over the polygon's vertices. It is
// drawn only through Renderer::DrawScreenPolygon; no scene walk reaches it.
#pragma once
#include <cstdint>

#include "scenegraph/scene/tri_mesh.h"

class ScreenPolygon : public Object {
  QB_OBJECT_LINKED(ScreenPolygon)

  // No geometry.
  ScreenPolygon();
  // The fan (0, k, k + 1), k = 1 .. n - 2, over n vertices in the given
  // containers; fewer than 3 vertices give a mesh of no triangles with an
  // empty index list.
  ScreenPolygon(int32_t vertex_count, SmartVector3fDataContainer* newVertices,
                SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                SmartVector2fDataContainer* texture0, SmartVector2fDataContainer* texture1,
                SmartVector2fDataContainer* texture2, SmartVector2fDataContainer* texture3,
                SmartVector2fDataContainer* bump);

  // The base test, then the mesh's.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  // The mesh, or null (none, or a stream link to anything but a mesh).
  CountedRef<TriMesh> GetGeometry() const { return geometry_; }

 protected:
  ~ScreenPolygon() override;

 private:
  static constexpr auto Fields();

  CountedRef<TriMesh> geometry_;
};
