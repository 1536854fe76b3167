/*
 * Holds a set of points with an identity index list and passes itself to the renderer. The
 * building constructor and the stream load both finish with BuildIndices, once the vertex quantity
 * is known. A loaded set must first pass checks on its two quantities, since they come from the
 * stream and not from the arrays.
 */
#include "scenegraph/scene/polypoint.h"

#include <algorithm>
#include <numeric>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/leaf_checks.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(Polypoint)

Polypoint::Polypoint() = default;

Polypoint::Polypoint(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
                     SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                     SmartVector2fDataContainer* texture0)
    : Geometry(vertex_quantity, newVertices, newNormals, newColors, texture0, new SmartVector2fDataContainer,
               new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer,
               nullptr, nullptr, nullptr, nullptr),
      activeQuantity(vertex_quantity) {
  BuildIndices();
}

Polypoint::~Polypoint() = default;

void Polypoint::BuildIndices() {
  // The clamp comes before the cast, since a negative quantity turned into size_t would ask for a
  // huge list.
  pointIndices_.resize(static_cast<size_t>(std::max(vertexQuantity, 0)));
  std::iota(pointIndices_.begin(), pointIndices_.end(), 0);
}

void Polypoint::Draw(Renderer* renderer) {
  Geometry::Draw(renderer);
  renderer->DrawPolypoint(this);
}

// --- stream ---

constexpr auto kPolypointFields = StreamFields(Dumped("active = ", &Polypoint::activeQuantity));
QB_STREAM_FIELDS_ONLY(Polypoint, Geometry, kPolypointFields)

void Polypoint::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Geometry::ResolveLinks(stream, record);
  // Takes the addresses of both quantities, so it has to run before the checks below read them.
  NoElementsWithout(stream, vertices.Get(), {&vertexQuantity, &activeQuantity});
  // The point controller moves the first active positions.
  if (!VertexQuantityHeld(*this) || !ActiveQuantityWithin(*this, activeQuantity)) {
    // Leaves before BuildIndices, so a rejected quantity never sizes an allocation.
    stream.Fail();
    return;
  }
  BuildIndices();
}

int32_t Polypoint::MemoryBytes() const {
  // Replaces the base object's size with this class's and adds the indices in use, not the
  // vector's spare capacity.
  return Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) + static_cast<int32_t>(sizeof(Polypoint)) +
         static_cast<int32_t>(pointIndices_.size() * sizeof(int32_t));
}

QB_STREAM_DUMP_ONLY(Polypoint, Geometry, kPolypointFields)
