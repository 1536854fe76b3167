#include "scenegraph/surfaces/convex_region.h"

#include <utility>

#include "platform/quit_signals.h"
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

namespace {

// One region of the walk: entered through a portal (the first region has
// none), its portals looked through in order, then its own children drawn.
struct RoomStep {
  ConvexRegion* region = nullptr;
  // A region behind a portal and the portal are held while the region
  // draws; the first region is the caller's.
  CountedRef<ConvexRegion> held;
  CountedRef<Portal> entry;
  CountedRef<Camera> camera;
  int32_t savedPlanes = 0;
  uint32_t savedPlaneState = 0;
  int32_t next = 0;
};

// The walk in progress on this thread: a region's children may hold a
// portal system of their own, whose walk then shares the room draws left.
thread_local int32_t walk_depth = 0;
thread_local int32_t room_draws_left = 0;

}  // namespace

// Recursion through DrawThrough and Draw, kept on a stack of its own so that
// no chain of rooms reaches the call stack. Each step is what the recursion
// did at that point, in the same order: the portal's planes pushed, the
// region behind it drawn as DrawIfVisible would (culled, hidden or visited:
// nothing), the plane state and the portal's planes put back afterwards.
void ConvexRegion::Draw(Renderer* renderer) {
  if (visited) return;
  if (walk_depth == 0) room_draws_left = kRoomDrawBudget;
  if (room_draws_left <= 0 || platform::quit_signal_received()) return;
  ++walk_depth;
  --room_draws_left;
  visited = true;
  std::vector<RoomStep> steps;
  steps.push_back({this, nullptr, nullptr, nullptr, 0, 0, 0});
  // A quit request ends the frame: the regions still open close without
  // drawing their children.
  bool ending = false;
  while (!steps.empty()) {
    RoomStep& step = steps.back();
    ConvexRegion& region = *step.region;
    ending = ending || platform::quit_signal_received();
    if (!ending && step.next < region.GetPortalCount()) {
      // By index, each portal held while it draws: a draw may change the array.
      const CountedRef<Portal> portal = region.portals_[static_cast<size_t>(step.next++)];
      int32_t saved = 0;
      CountedRef<Camera> camera = portal ? portal->OpenView(renderer, saved) : nullptr;
      if (!camera) continue;
      ConvexRegion* behind = portal->GetAdjacentRegion();
      if (behind->forceCull || !behind->visible || behind->visited || room_draws_left <= 0) {
        Portal::CloseView(*camera, saved);
        continue;
      }
      --room_draws_left;
      behind->visited = true;
      const uint32_t plane_state = camera->planeState;
      steps.push_back({behind, CountedRef<ConvexRegion>(behind), portal, std::move(camera), saved, plane_state, 0});
      continue;
    }
    if (!ending) region.Node::Draw(renderer);
    region.visited = false;
    if (step.camera) {
      step.camera->planeState = step.savedPlaneState;
      Portal::CloseView(*step.camera, step.savedPlanes);
    }
    steps.pop_back();
  }
  --walk_depth;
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
