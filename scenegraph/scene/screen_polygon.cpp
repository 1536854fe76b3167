/*
 * Turns a vertex count into the index list of a triangle fan and hands it, with the caller's
 * vertex data, to one TriMesh. After that the object does no geometry work of its own: name
 * searches, stream links and dumps all go through the single link to that mesh.
 */
#include "scenegraph/scene/screen_polygon.h"

#include <algorithm>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

QB_OBJECT_ENROLL(ScreenPolygon)

ScreenPolygon::ScreenPolygon() = default;

ScreenPolygon::ScreenPolygon(int32_t vertex_count, SmartVector3fDataContainer* newVertices,
                             SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                             SmartVector2fDataContainer* texture0, SmartVector2fDataContainer* texture1,
                             SmartVector2fDataContainer* texture2, SmartVector2fDataContainer* texture3,
                             SmartVector2fDataContainer* bump) {
  // Both clamps keep the container size from going negative. With 5 vertices there are 3 triangles
  // and 9 indices: (0, 1, 2), (0, 2, 3), (0, 3, 4).
  const int32_t n = std::max(vertex_count, 0);
  const int32_t triangles = std::max(n - 2, 0);
  // The reference held here keeps the list alive until the mesh has been built from it.
  CountedRef<SmartIntDataContainer> fan(new SmartIntDataContainer(3 * triangles));
  for (int32_t k = 1; k <= triangles; ++k) {
    int32_t* corner = fan->GetArray() + 3 * (k - 1);
    corner[0] = 0;
    corner[1] = k;
    corner[2] = k + 1;
  }
  geometry_ = new TriMesh(n, newVertices, newNormals, newColors, texture0, triangles, fan.Get(), texture1, texture2,
                          texture3, bump, nullptr, nullptr, new SmartIntDataContainer);
}

ScreenPolygon::~ScreenPolygon() = default;

Object* ScreenPolygon::FindByName(const char* name) { return FindByNameAlong(name, {geometry_.Get()}); }

void ScreenPolygon::FindAllByName(const char* name, std::vector<Object*>& found) {
  FindAllByNameAlong(name, found, {geometry_.Get()});
}

// --- stream ---

constexpr auto ScreenPolygon::Fields() { return StreamFields(Link(&ScreenPolygon::geometry_)); }

QB_STREAM_FIELDS_ONLY(ScreenPolygon, Object, Fields())
QB_STREAM_LINKS_ONLY(ScreenPolygon, Object, Fields())

int32_t ScreenPolygon::MemoryBytes() const { return ObjectMemoryBytes<ScreenPolygon>(*this); }

QB_STREAM_DUMP_WITH_LINKS(ScreenPolygon, Object, Fields())
