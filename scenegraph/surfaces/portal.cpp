/*
 * Draws the region behind a polygon through a view narrowed to that polygon, and streams the
 * polygon with its link. DrawThrough chains OpenView, the region's draw and CloseView; a caller
 * using the two halves itself must pair them with the same saved count. The culling and the pushed
 * planes use the world vertices, so RefreshWorldVertices has to run after a move and before
 * drawing.
 */
#include "scenegraph/surfaces/portal.h"

#include <utility>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/plane.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/renderer.h"
#include "scenegraph/surfaces/convex_region.h"

QB_OBJECT_ENROLL(Portal)

Portal::Portal(std::vector<Vector3f> vertices, ConvexRegion* adjacent, bool is_open)
    : open(is_open), modelVertices_(std::move(vertices)), worldVertices_(modelVertices_), adjacent_(adjacent) {}

// Writes by index without resizing: the constructor and StreamIn both leave the world array as
// long as the model array.
void Portal::RefreshWorldVertices(const Matrix3f& rotation, const Vector3f& translation, float scale) {
  for (size_t i = 0; i < modelVertices_.size(); ++i)
    worldVertices_[i] = rotation * modelVertices_[i] * scale + translation;
}

void Portal::RefreshWorldVertices(const Matrix4f& world) {
  for (size_t i = 0; i < modelVertices_.size(); ++i) worldVertices_[i] = world.TransformPoint(modelVertices_[i]);
}

void Portal::DrawThrough(Renderer* renderer) {
  int32_t saved = 0;
  const CountedRef<Camera> camera = OpenView(renderer, saved);
  if (!camera) return;
  Spatial::DrawIfVisible(renderer, adjacent_);
  CloseView(*camera, saved);
}

// Each null return comes before the first push, so a caller that gets null has nothing to close,
// and saved_planes is then left untouched.
CountedRef<Camera> Portal::OpenView(Renderer* renderer, int32_t& saved_planes) const {
  if (!open || adjacent_ == nullptr || renderer == nullptr) return nullptr;
  CountedRef<Camera> camera = renderer->GetCamera();
  if (!camera) return nullptr;
  const int32_t count = GetVertexCount();
  if (camera->CullPoints(worldVertices_.data(), count, true)) return nullptr;
  const Vector3f eye = camera->location;
  saved_planes = camera->GetPlaneCount();
  for (int32_t i = 0; i < count; ++i) {
    // Each vertex is paired with the one before it, and vertex 0 with the last, which closes the
    // polygon: four vertices give the pairs (0,3), (1,0), (2,1), (3,2). Swapping the two points
    // would turn the plane's normal round.
    const int32_t j = i == 0 ? count - 1 : i - 1;
    camera->PushPlane(Plane::FromPoints(eye, worldVertices_[static_cast<size_t>(i)],
                                        worldVertices_[static_cast<size_t>(j)]));
  }
  return camera;
}

void Portal::CloseView(Camera& camera, int32_t saved_planes) {
  // Exactly the planes this portal pushed go; an outer portal's stay.
  while (camera.GetPlaneCount() > saved_planes) camera.PopPlane();
}

// --- stream, sizes, dump ---

constexpr auto Portal::Fields() { return StreamFields(&Portal::open, Link(&Portal::adjacent_)); }

void Portal::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  int32_t count = 0;
  // Twelve bytes is the size of one streamed vertex, three floats. On failure the portal keeps its
  // former vertices.
  if (!stream.ReadCount(count, 12)) return;
  std::vector<Vector3f> vertices(static_cast<size_t>(count));
  for (Vector3f& vertex : vertices) stream.ReadVector3f(vertex);
  modelVertices_ = std::move(vertices);
  // Until the next refresh the world vertices equal the model ones.
  worldVertices_ = modelVertices_;
  Fields().Read(stream, record, *this);
}

QB_STREAM_LINKS_ONLY(Portal, Object, Fields())

void Portal::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteInt32(GetVertexCount());
  for (const Vector3f& vertex : modelVertices_) stream.WriteVector3f(vertex);
  Fields().Write(stream, *this);
}

// The vertex count and the vertices come first.
int32_t Portal::StreamBytes() const { return Object::StreamBytes() + 4 + 12 * GetVertexCount() + Fields().kBytes; }

// Each vertex counts 24 bytes because it is held twice, in model and in world space.
int32_t Portal::MemoryBytes() const { return ObjectMemoryBytes<Portal>(*this) + 24 * GetVertexCount(); }

DumpTree* Portal::BuildDumpTree(bool expand) { return DumpPart<Portal, Object>(this, expand); }
