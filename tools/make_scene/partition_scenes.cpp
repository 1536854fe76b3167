#include "tools/make_scene/partition_scenes.h"

#include <vector>

#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/convex_region.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

namespace {

constexpr float kHalfPi = 1.5707963f;

// A quad of one colour on the given side, facing +z or, standing, -y.
CountedRef<TriMesh> SideQuad(const char* name, const ColorRGB& color, float offset, bool standing) {
  CountedRef<TriMesh> quad = ColoredQuad(name, kBspQuadSize, color);
  if (standing) {
    quad->localRotate = Quaternion::FromAxisAngle(kHalfPi, Vector3f(1, 0, 0));
    quad->localTranslate = Vector3f(0, 0, offset + (offset > 0 ? 1.0f : -1.0f) * kBspQuadSize * 0.5f);
  } else {
    quad->localTranslate = Vector3f(0, 0, offset);
  }
  return quad;
}

CountedRef<Node> BspScene(const char* name, const DemoCameraS& aim, bool standing) {
  CountedRef<BspNode> split(new BspNode);
  split->SetName("Split");
  split->modelPlane = {{0, 0, 1}, 0};
  split->PutPositiveSide(SideQuad("Positive", kBspPositiveColor, kBspQuadOffset, standing).Get());
  split->PutNegativeSide(SideQuad("Negative", kBspNegativeColor, -kBspQuadOffset, standing).Get());
  auto* both_faces = new CullState;
  both_faces->enabled = false;
  split->AttachState(both_faces);
  return Group(name, {AimedCameraRig("Camera", aim, 60).Get(), split.Get()});
}

// A square of edge kPortalSize at depth z, counter-clockwise seen from -z.
std::vector<Vector3f> PortalSquare(float z) {
  const float h = kPortalSize * 0.5f;
  return {Vector3f(-h, -h, z), Vector3f(-h, h, z), Vector3f(h, h, z), Vector3f(h, -h, z)};
}

CountedRef<Node> Rooms(bool far_portal_open);

}  // namespace

CountedRef<Node> BspFrontScene() {
  return BspScene("BSP front", {Vector3f(0, 0, kBspCameraDistance), Vector3f(0, 0, 0)}, false);
}

CountedRef<Node> BspBackScene() {
  return BspScene("BSP back", {Vector3f(0, 0, -kBspCameraDistance), Vector3f(0, 0, 0)}, false);
}

CountedRef<Node> BspAlongScene() {
  return BspScene("BSP along", {Vector3f(0, -kBspCameraDistance, 0), Vector3f(0, 0, 0)}, true);
}

namespace {

CountedRef<Node> Rooms(bool far_portal_open) {
  CountedRef<TriMesh> far_quad = ColoredQuad("Far quad", kPortalSize, kPortalFarColor);
  far_quad->localTranslate = Vector3f(0, 0, kPortalRoomDepth * 1.5f);
  auto* both_faces = new CullState;
  both_faces->enabled = false;
  far_quad->AttachState(both_faces);
  auto* c = new ConvexRegion({}, far_quad.Get());
  c->SetName("Room C");
  CountedRef<Portal> b_to_c(new Portal(PortalSquare(kPortalRoomDepth), c, far_portal_open));
  b_to_c->SetName("B to C");
  auto* b = new ConvexRegion({b_to_c}, nullptr);
  b->SetName("Room B");
  CountedRef<Portal> a_to_b(new Portal(PortalSquare(0), b, true));
  a_to_b->SetName("A to B");
  auto* a = new ConvexRegion({a_to_b}, nullptr);
  a->SetName("Room A");
  auto* near_rooms = new BspNode;
  near_rooms->SetName("Near rooms");
  near_rooms->modelPlane = {{0, 0, 1}, 0};
  near_rooms->PutPositiveSide(b);
  near_rooms->PutNegativeSide(a);
  CountedRef<ConvexRegionManager> rooms(new ConvexRegionManager);
  rooms->SetName("Rooms");
  rooms->modelPlane = {{0, 0, 1}, kPortalRoomDepth};
  rooms->PutPositiveSide(c);
  rooms->PutNegativeSide(near_rooms);
  const DemoCameraS aim{Vector3f(0, 0, -kPortalCameraDistance), Vector3f(0, 0, kPortalRoomDepth)};
  return Group(far_portal_open ? "Portals" : "Portals, far one closed",
               {AimedCameraRig("Camera", aim, 60).Get(), rooms.Get()});
}

}  // namespace

CountedRef<Node> PortalScene() { return Rooms(true); }
CountedRef<Node> PortalClosedScene() { return Rooms(false); }

}  // namespace make_scene
