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
  objects_hidden_.TakeOver(objects_.Get());
  plane_hidden_.TakeOver(plane_.Get());
  effect_node::PlaneOfFirstTriangle(plane_.Get(), pointOnPlane, normal);
}

PlanarShadow::~PlanarShadow() {
  plane_hidden_.Show(plane_.Get());
  objects_hidden_.Show(objects_.Get());
}

void PlanarShadow::Draw(Renderer* renderer) {
  const ShownDuringDraw shown(objects_hidden_, objects_.Get(), plane_hidden_, plane_.Get());
  if (objects_ && plane_ && light_ && light_->GetLightKind() != Light::AMBIENT) {
    renderer->DrawPlanarShadow(this);
  } else {
    // Without a plane there is nothing to mark: the casters alone.
    DrawIfVisible(renderer, objects_.Get());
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

constexpr auto kPlanarShadowFields =
    StreamFields(&PlanarShadow::normal, &PlanarShadow::pointOnPlane, &PlanarShadow::stencilValue);

void PlanarShadow::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Node::StreamIn(stream, record);
  kPlanarShadowFields.Read(stream, *this);
  for (int32_t i = 0; i < 3; ++i) stream.QueueLink(record);
}

void PlanarShadow::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Node::ResolveLinks(stream, record);
  stream.ResolveLink(record, objects_);
  stream.ResolveLink(record, plane_);
  stream.ResolveLink(record, light_);
  objects_hidden_.TakeOver(objects_.Get(), stream);
  plane_hidden_.TakeOver(plane_.Get(), stream);
}

bool PlanarShadow::CollectLinks(ObjectStream& stream) {
  if (!Node::CollectLinks(stream)) return false;
  effect_node::CollectMembers(stream, {objects_.Get(), plane_.Get(), light_.Get()});
  return true;
}

void PlanarShadow::StreamOut(ObjectStream& stream) const {
  Node::StreamOut(stream);
  kPlanarShadowFields.Write(stream, *this);
  stream.WriteLink(objects_.Get());
  stream.WriteLink(plane_.Get());
  stream.WriteLink(light_.Get());
}

int32_t PlanarShadow::StreamBytes() const { return Node::StreamBytes() + kPlanarShadowFields.kBytes + 12; }

int32_t PlanarShadow::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* PlanarShadow::BuildDumpTree(bool expand) {
  return DumpPart<PlanarShadow, Node>(
      this, expand,
      [this] {
        return DumpLines{FormatVector3("normal =", normal), FormatVector3("point on plane =", pointOnPlane),
                         FormatInt("stencil value =", stencilValue)};
      },
      [this](DumpTree* node) { effect_node::PutMemberDumps(node, {objects_.Get(), plane_.Get(), light_.Get()}); });
}
