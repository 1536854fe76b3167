#include "scenegraph/surfaces/convex_region.h"

#include <utility>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(ConvexRegion)
QB_OBJECT_ENROLL(ConvexRegionManager)

// --- ConvexRegion ---

ConvexRegion::ConvexRegion(std::vector<CountedRef<Portal>> portals, Spatial* contents) : portals_(std::move(portals)) {
  PutContents(contents);
}

Portal* ConvexRegion::PortalAt(int32_t i) const {
  if (i < 0 || i >= GetPortalCount()) return nullptr;
  return portals_[static_cast<size_t>(i)].Get();
}

void ConvexRegion::RefreshWorldTransform(float time) {
  Node::RefreshWorldTransform(time);
  for (const CountedRef<Portal>& portal : portals_) {
    if (portal) portal->RefreshWorldVertices(worldMatrix);
  }
}

void ConvexRegion::Draw(Renderer* renderer) {
  if (visited) return;
  visited = true;
  // By index, each portal held while it draws: a draw may change the array.
  for (int32_t i = 0; i < GetPortalCount(); ++i) {
    if (const CountedRef<Portal> portal = portals_[static_cast<size_t>(i)]) portal->DrawThrough(renderer);
  }
  Node::Draw(renderer);
  visited = false;
}

Object* ConvexRegion::FindByName(const char* name) {
  if (Object* found = Node::FindByName(name)) return found;
  for (const CountedRef<Portal>& portal : portals_) {
    if (!portal) continue;
    if (Object* found = portal->FindByName(name)) return found;
  }
  return nullptr;
}

void ConvexRegion::FindAllByName(const char* name, std::vector<Object*>& found) {
  Node::FindAllByName(name, found);
  for (const CountedRef<Portal>& portal : portals_) {
    if (portal) portal->FindAllByName(name, found);
  }
}

// The list is sized once, when read: the links resolve into its slots.
constexpr auto ConvexRegion::Fields() { return StreamFields(Link(&ConvexRegion::portals_)); }

QB_STREAM_FIELDS_ONLY(ConvexRegion, BspNode, Fields())
QB_STREAM_LINKS_ONLY(ConvexRegion, BspNode, Fields())

int32_t ConvexRegion::MemoryBytes() const {
  return NodeKindMemoryBytes(*this) + GetPortalCount() * static_cast<int32_t>(sizeof(Portal*));
}

DumpTree* ConvexRegion::BuildDumpTree(bool expand) { return DumpPart<ConvexRegion, BspNode>(this, expand); }

// --- ConvexRegionManager ---

ConvexRegion* ConvexRegionManager::LocateRegion(const Vector3f& point) {
  return ObjectCast<ConvexRegion>(LocateLeaf(point));
}

void ConvexRegionManager::Draw(Renderer* renderer) {
  const CountedRef<Camera> camera = renderer ? renderer->GetCamera() : nullptr;
  if (!camera) return;
  Vector3f eye = camera->location;
  if (nearPoint) eye += camera->direction * camera->frustumNear;
  if (ConvexRegion* region = LocateRegion(eye)) {
    DrawIfVisible(renderer, region);
  } else {
    DrawIfVisible(renderer, Exterior().Get());
  }
}

constexpr auto kManagerFields = StreamFields(&ConvexRegionManager::nearPoint);
QB_STREAM_FIELDS_ONLY(ConvexRegionManager, BspNode, kManagerFields)

int32_t ConvexRegionManager::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* ConvexRegionManager::BuildDumpTree(bool expand) {
  return DumpPart<ConvexRegionManager, BspNode>(this, expand);
}
