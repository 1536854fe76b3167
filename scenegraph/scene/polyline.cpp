/*
 * Keeps a chain of vertices together with a matching index list, hands out its segments and
 * derives normals from its bends. The constructor, SetData and the stream load all end in
 * BuildIndices, which relies on the vertex quantity being settled by then. The segment and normal
 * routines don't use that list: they walk the positions directly and limit themselves to the
 * vertices that are usable, so short arrays cut the work down instead of being overrun.
 */
#include "scenegraph/scene/polyline.h"

#include <algorithm>
#include <numeric>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/leaf_checks.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(Polyline)

namespace {

// The bisector pointing away from the bend at P between its neighbours.
Vector3f OutwardBisector(const Vector3f& previous, const Vector3f& at, const Vector3f& next) {
  // Both directions are brought to unit length before they are added; otherwise the longer segment
  // would pull the sum off the bisector.
  Vector3f back = previous - at;
  Vector3f ahead = next - at;
  back.Normalize();
  ahead.Normalize();
  // The sum points into the bend, hence the minus. With neighbours (-1, 0, 0) and (0, 1, 0) around
  // the origin the sum is (-1, 1, 0) and the result about (0.71, -0.71, 0). On a straight run the
  // two cancel out.
  Vector3f normal = -(back + ahead);
  normal.Normalize();
  return normal;
}

}  // namespace

Polyline::Polyline() = default;

Polyline::Polyline(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
                   SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                   SmartVector2fDataContainer* texture0, bool is_closed)
    : Geometry(vertex_quantity, newVertices, newNormals, newColors, texture0, new SmartVector2fDataContainer,
               new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer,
               nullptr, nullptr, nullptr, nullptr),
      closed(is_closed),
      activeQuantity(vertex_quantity) {
  BuildIndices();
}

Polyline::~Polyline() = default;

void Polyline::BuildIndices() {
  // Makes a new container rather than resizing the old one, so another holder of the old list sees
  // no change. A negative quantity counts as 0.
  indices = new SmartIntDataContainer(std::max(vertexQuantity, 0));
  if (int32_t* list = indices->GetArray()) std::iota(list, list + indices->GetCount(), 0);
}

void Polyline::SetData(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
                       SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                       SmartVector2fDataContainer* texture0, bool is_closed) {
  // Goes before BuildIndices, which sizes the list by the vertex quantity.
  SetArrays(vertex_quantity, newVertices, newNormals, newColors, texture0, new SmartVector2fDataContainer,
            new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer);
  closed = is_closed;
  BuildIndices();
}

bool Polyline::GetSegment(int32_t i, Vector3f& start, Vector3f& end) const {
  const int32_t count = UsableVertexCount();
  if (i < 0 || i >= count) return false;
  const Vector3f* p = vertices->GetArray();
  if (i + 1 < count) {
    start = p[i];
    end = p[i + 1];
    return true;
  }
  // The last vertex starts a segment only on a closed line.
  if (!closed || i + 1 != vertexQuantity) return false;
  start = p[i];
  end = p[0];
  return true;
}

void Polyline::UpdateModelNormals() {
  // Every vertex needs its position and a normal to write.
  const int32_t held_normals = normals ? normals->GetCount() : 0;
  const int32_t n = std::min(UsableVertexCount(), held_normals);
  if (n < 2) return;
  const Vector3f* p = vertices->GetArray();
  Vector3f* normal = normals->GetArray();
  // Covers the inner vertices, which have two neighbours whether the line is closed or not. The
  // ends come afterwards because an open line copies from these results: with n = 5 the loop
  // writes 1 to 3, then 0 copies 1 and 4 copies 3.
  for (int32_t g = 1; g + 1 < n; ++g) normal[g] = OutwardBisector(p[g - 1], p[g], p[g + 1]);
  if (closed) {
    normal[0] = OutwardBisector(p[n - 1], p[0], p[1]);
    normal[n - 1] = OutwardBisector(p[n - 2], p[n - 1], p[0]);
  } else {
    normal[0] = normal[1];
    normal[n - 1] = normal[n - 2];
  }
}

void Polyline::Draw(Renderer* renderer) {
  Geometry::Draw(renderer);
  renderer->DrawPolyline(this);
}

// --- stream ---

constexpr auto kPolylineFields = StreamFields(Dumped("closed =", &Polyline::closed), &Polyline::activeQuantity);

QB_STREAM_FIELDS_ONLY(Polyline, Geometry, kPolylineFields)

void Polyline::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Geometry::ResolveLinks(stream, record);
  // The index list is sized by the vertex quantity only once the positions
  // are known to hold it.
  if (!VertexQuantityHeld(*this)) {
    stream.Fail();
    return;
  }
  BuildIndices();
}

int32_t Polyline::MemoryBytes() const {
  const int32_t index_bytes = indices ? indices->GetByteSize() : 0;
  // Swaps the base object's size for this class's, so that the Geometry part isn't counted twice.
  return Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) + static_cast<int32_t>(sizeof(Polyline)) +
         index_bytes;
}

QB_STREAM_DUMP_ONLY(Polyline, Geometry, kPolylineFields)
