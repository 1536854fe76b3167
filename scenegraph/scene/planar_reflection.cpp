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
  effect_node::PlaneOfFirstTriangle(plane_.Get(), pointOnPlane, normal);
}

PlanarReflection::~PlanarReflection() {
  // Reverse order of take-over: a plane that is also the objects ends with
  // the flag found first.
  plane_hidden_.Show(plane_.Get());
  objects_hidden_.Show(objects_.Get());
}

void PlanarReflection::Draw(Renderer* renderer) {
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

constexpr auto kPlanarReflectionFields =
    StreamFields(&PlanarReflection::normal, &PlanarReflection::pointOnPlane, &PlanarReflection::stencilValue,
                 &PlanarReflection::reflectance);

void PlanarReflection::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Node::StreamIn(stream, record);
  kPlanarReflectionFields.Read(stream, *this);
  stream.QueueLink(record);
  stream.QueueLink(record);
}

void PlanarReflection::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Node::ResolveLinks(stream, record);
  stream.ResolveLink(record, objects_);
  stream.ResolveLink(record, plane_);
  objects_hidden_.TakeOver(objects_.Get(), stream);
  plane_hidden_.TakeOver(plane_.Get(), stream);
}

bool PlanarReflection::CollectLinks(ObjectStream& stream) {
  if (!Node::CollectLinks(stream)) return false;
  effect_node::CollectMembers(stream, {objects_.Get(), plane_.Get()});
  return true;
}

void PlanarReflection::StreamOut(ObjectStream& stream) const {
  Node::StreamOut(stream);
  kPlanarReflectionFields.Write(stream, *this);
  stream.WriteLink(objects_.Get());
  stream.WriteLink(plane_.Get());
}

int32_t PlanarReflection::StreamBytes() const { return Node::StreamBytes() + kPlanarReflectionFields.kBytes + 8; }

int32_t PlanarReflection::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* PlanarReflection::BuildDumpTree(bool expand) {
  return DumpPart<PlanarReflection, Node>(
      this, expand,
      [this] {
        return DumpLines{FormatVector3("normal =", normal), FormatVector3("point on plane =", pointOnPlane),
                         FormatInt("stencil value =", stencilValue), FormatFloat("reflectance = ", reflectance)};
      },
      [this](DumpTree* node) { effect_node::PutMemberDumps(node, {objects_.Get(), plane_.Get()}); });
}
