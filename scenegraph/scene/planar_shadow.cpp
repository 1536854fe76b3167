/*
 * Drives a stencil shadow cast on a flat mesh, and keeps the casters and that mesh hidden from the
 * ordinary walk between its own draws. A node gets its members either from the building
 * constructor or from a stream, and in both cases they are taken over only once the references are
 * set. Draw then chooses between the renderer's shadow passes and a plain drawing. The destructor
 * undoes the hiding.
 */
#include "scenegraph/scene/planar_shadow.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(PlanarShadow)

namespace {

// Stencil references of the shadows built from parts; loaded ones bring theirs.
int32_t g_next_stencil_value = 1;

}  // namespace

PlanarShadow::PlanarShadow() : Node(1, 1) {}

PlanarShadow::PlanarShadow(Spatial* objects, TriMesh* plane, Light* light)
    : Node(1, 1), stencilValue(g_next_stencil_value++), objects_(objects), plane_(plane), light_(light) {
  // Comes after the initializer list has filled the references. The stencil count was advanced
  // there too: the first shadow built this way gets 1, the second 2.
  objects_hidden_.TakeOver(objects_.Get());
  plane_hidden_.TakeOver(plane_.Get());
  effect_node::PlaneOfFirstTriangle(plane_.Get(), pointOnPlane, normal);
}

PlanarShadow::~PlanarShadow() {
  // The body runs before the counted references are destroyed, so both members are still held
  // while their flags are restored.
  plane_hidden_.Show(plane_.Get());
  objects_hidden_.Show(objects_.Get());
}

void PlanarShadow::Draw(Renderer* renderer) {
  // Must stay a named local: it lives until Draw returns and so covers both branches below.
  const ShownDuringDraw shown(objects_hidden_, objects_.Get(), plane_hidden_, plane_.Get());
  if (objects_ && plane_ && light_ && light_->GetLightKind() != Light::AMBIENT) {
    renderer->DrawPlanarShadow(this);
  } else {
    // Without a plane there is nothing to mark: the casters alone.
    DrawIfVisible(renderer, objects_.Get());
    // A missing or ambient light also leads here, with the plane present and drawn unmarked.
    DrawIfVisible(renderer, plane_.Get());
  }
}

void PlanarShadow::RefreshWorldBound() {
  if (!effect_node::MergeMemberBounds(worldBound, {objects_.Get(), plane_.Get()})) Node::RefreshWorldBound();
}

Object* PlanarShadow::FindByName(const char* name) {
  return effect_node::FindByName(*this, name, {plane_.Get(), light_.Get()});
}

void PlanarShadow::FindAllByName(const char* name, std::vector<Object*>& found) {
  effect_node::FindAllByName(*this, name, found, {plane_.Get(), light_.Get()});
}

// --- stream, sizes, dump ---

constexpr auto PlanarShadow::Fields() {
  return StreamFields(Dumped("normal =", &PlanarShadow::normal),
                      Dumped("point on plane =", &PlanarShadow::pointOnPlane),
                      Dumped("stencil value =", &PlanarShadow::stencilValue), Link(&PlanarShadow::objects_),
                      Link(&PlanarShadow::plane_), Link(&PlanarShadow::light_));
}

QB_STREAM_FIELDS_ONLY(PlanarShadow, Node, Fields())

void PlanarShadow::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Node::ResolveLinks(stream, record);
  Fields().ResolveLinks(stream, record, *this);
  // The references are filled by the link resolution above, so taking over any earlier would find
  // no members.
  objects_hidden_.TakeOver(objects_.Get(), stream);
  plane_hidden_.TakeOver(plane_.Get(), stream);
}

bool PlanarShadow::CollectLinks(ObjectStream& stream) {
  if (!Node::CollectLinks(stream)) return false;
  Fields().CollectLinks(stream, *this);
  return true;
}

int32_t PlanarShadow::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

QB_STREAM_DUMP_WITH_LINKS(PlanarShadow, Node, Fields())
