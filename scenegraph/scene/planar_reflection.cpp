/*
 * Keeps a mirror's two members hidden from the ordinary walk and shows them while the mirror
 * itself draws. The two HiddenMember fields hold the members' saved flags: they take them over in
 * the constructor from parts or after a load has resolved the links, and give them back in the
 * destructor. Take-over goes objects first, then plane, and the release depends on that order.
 */
#include "scenegraph/scene/planar_reflection.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(PlanarReflection)

namespace {

// Stencil references of the mirrors built from parts; loaded ones bring theirs.
int32_t g_next_stencil_value = 1;

}  // namespace

PlanarReflection::PlanarReflection() : Node(1, 1) {}

PlanarReflection::PlanarReflection(Spatial* objects, TriMesh* plane, float new_reflectance)
    : Node(1, 1), reflectance(new_reflectance), stencilValue(g_next_stencil_value++), objects_(objects), plane_(plane) {
  objects_hidden_.TakeOver(objects_.Get());
  plane_hidden_.TakeOver(plane_.Get());
  // Computed once, from the mesh as it is now; later changes to its vertices do not reach these
  // two fields.
  effect_node::PlaneOfFirstTriangle(plane_.Get(), pointOnPlane, normal);
}

PlanarReflection::~PlanarReflection() {
  // Reverse order of take-over: a plane that is also the objects ends with
  // the flag found first.
  plane_hidden_.Show(plane_.Get());
  objects_hidden_.Show(objects_.Get());
}

void PlanarReflection::Draw(Renderer* renderer) {
  // Lives to the end of the function, so it covers both branches below.
  const ShownDuringDraw shown(objects_hidden_, objects_.Get(), plane_hidden_, plane_.Get());
  if (objects_) {
    renderer->DrawPlanarReflection(this);
  } else {
    DrawIfVisible(renderer, plane_.Get());
  }
}

void PlanarReflection::RefreshWorldBound() {
  if (!effect_node::MergeMemberBounds(worldBound, {objects_.Get(), plane_.Get()})) Node::RefreshWorldBound();
}

Object* PlanarReflection::FindByName(const char* name) { return effect_node::FindByName(*this, name, {plane_.Get()}); }

void PlanarReflection::FindAllByName(const char* name, std::vector<Object*>& found) {
  effect_node::FindAllByName(*this, name, found, {plane_.Get()});
}

// --- stream, sizes, dump ---

constexpr auto PlanarReflection::Fields() {
  // This one list serves reading, writing, link handling and the dump, so moving an entry changes
  // the stored format.
  return StreamFields(Dumped("normal =", &PlanarReflection::normal),
                      Dumped("point on plane =", &PlanarReflection::pointOnPlane),
                      Dumped("stencil value =", &PlanarReflection::stencilValue),
                      Dumped("reflectance = ", &PlanarReflection::reflectance), Link(&PlanarReflection::objects_),
                      Link(&PlanarReflection::plane_));
}

QB_STREAM_FIELDS_ONLY(PlanarReflection, Node, Fields())

void PlanarReflection::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Node::ResolveLinks(stream, record);
  Fields().ResolveLinks(stream, record, *this);
  // Has to follow the link resolution above, which is what fills in objects_ and plane_.
  objects_hidden_.TakeOver(objects_.Get(), stream);
  plane_hidden_.TakeOver(plane_.Get(), stream);
}

bool PlanarReflection::CollectLinks(ObjectStream& stream) {
  // When the Node part reports false, the members are not collected either.
  if (!Node::CollectLinks(stream)) return false;
  Fields().CollectLinks(stream, *this);
  return true;
}

// Counts the mirror's own record and child slots, not the memory of its two members.
int32_t PlanarReflection::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

QB_STREAM_DUMP_WITH_LINKS(PlanarReflection, Node, Fields())
