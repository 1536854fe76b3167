#include "tools/make_scene/partition_scenes.h"

#include <cmath>
#include <utility>
#include <vector>

#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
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

// A square of edge kPortalSize at depth z, counter-clockwise seen from the
// side the view comes from (looking along +z for a sign of 1, -z for -1).
std::vector<Vector3f> PortalSquare(float z, float sign) {
  const float h = kPortalSize * 0.5f;
  std::vector<Vector3f> square{Vector3f(-h, -h, z), Vector3f(-h, h, z), Vector3f(h, h, z), Vector3f(h, -h, z)};
  if (sign < 0) std::swap(square[1], square[3]);
  return square;
}

CountedRef<ConvexRegionManager> Rooms(bool far_portal_open, float first_portal_z, float sign);

// A unit quad stretched to width x height, turned and placed.
CountedRef<TriMesh> Panel(const char* name, const ColorRGB& color, float width, float height, const Quaternion& turn,
                          const Vector3f& at) {
  CountedRef<TriMesh> panel = ColoredQuad(name, 1.0f, color);
  panel->localScale = Vector3f(width, height, 1);
  panel->localRotate = turn;
  panel->localTranslate = at;
  return panel;
}

// A room's floor and side walls from z0 to z1; with a doorway, the wall at
// z1 around the portal's opening; with a back, a closed wall at z1. Drawn
// in that order from both sides.
CountedRef<Node> RoomShell(const char* name, const RoomLookS& look, float z0, float z1, bool doorway, bool back) {
  const float length = std::abs(z1 - z0), middle = 0.5f * (z0 + z1), w = kRoomHalfWidth;
  const float height = kRoomTop - kRoomFloorY, half = kPortalSize * 0.5f;
  const Quaternion flat = Quaternion::FromAxisAngle(-kHalfPi, Vector3f(1, 0, 0));
  const Quaternion standing = Quaternion::FromAxisAngle(kHalfPi, Vector3f(0, 1, 0));
  const float wall_y = 0.5f * (kRoomFloorY + kRoomTop);
  CountedRef<Node> shell = Group(name, {Panel("Floor", look.floor, 2 * w, length, flat, {0, kRoomFloorY, middle}).Get(),
                                        Panel("Left wall", look.walls, length, height, standing, {-w, wall_y, middle}).Get(),
                                        Panel("Right wall", look.walls, length, height, standing, {w, wall_y, middle}).Get()});
  if (doorway) {
    // Around the opening: beside it on both sides, above and below it.
    const float side = w - half;
    shell->InsertChild(Panel("Doorway left", look.doorway, side, height, Quaternion(), {-half - 0.5f * side, wall_y, z1}).Get());
    shell->InsertChild(Panel("Doorway right", look.doorway, side, height, Quaternion(), {half + 0.5f * side, wall_y, z1}).Get());
    shell->InsertChild(Panel("Lintel", look.doorway, kPortalSize, kRoomTop - half, Quaternion(),
                             {0, 0.5f * (kRoomTop + half), z1}).Get());
    shell->InsertChild(Panel("Sill", look.doorway, kPortalSize, -half - kRoomFloorY, Quaternion(),
                             {0, 0.5f * (kRoomFloorY - half), z1}).Get());
  }
  if (back) shell->InsertChild(Panel("Back wall", look.doorway, 2 * w, height, Quaternion(), {0, wall_y, z1}).Get());
  auto* both_faces = new CullState;
  both_faces->enabled = false;
  shell->AttachState(both_faces);
  return shell;
}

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

// Rooms A, B and C one after another along sign·z, the portals at
// first_portal_z and one room depth further; the manager's planes face
// along sign·z.
CountedRef<ConvexRegionManager> Rooms(bool far_portal_open, float first_portal_z, float sign) {
  const float second_portal_z = first_portal_z + sign * kPortalRoomDepth;
  const float end_z = second_portal_z + sign * kPortalRoomDepth;
  CountedRef<TriMesh> far_quad = ColoredQuad("Far quad", kPortalSize, kPortalFarColor);
  far_quad->localTranslate = Vector3f(0, 0, first_portal_z + sign * kPortalRoomDepth * 1.5f);
  auto* both_faces = new CullState;
  both_faces->enabled = false;
  far_quad->AttachState(both_faces);
  // Each room's shell first, so that what stands in it lies over its walls.
  CountedRef<Node> c_things =
      Group("Room C things", {RoomShell("Room C shell", kRoomLooks[2], second_portal_z, end_z, false, true).Get(),
                              far_quad.Get()});
  auto* c = new ConvexRegion({}, c_things.Get());
  c->SetName("Room C");
  CountedRef<Portal> b_to_c(new Portal(PortalSquare(second_portal_z, sign), c, far_portal_open));
  b_to_c->SetName("B to C");
  auto* b = new ConvexRegion({b_to_c}, RoomShell("Room B shell", kRoomLooks[1], first_portal_z, second_portal_z,
                                                  true, false).Get());
  b->SetName("Room B");
  CountedRef<Portal> a_to_b(new Portal(PortalSquare(first_portal_z, sign), b, true));
  a_to_b->SetName("A to B");
  auto* a = new ConvexRegion({a_to_b}, RoomShell("Room A shell", kRoomLooks[0], first_portal_z - sign * kRoomADepth,
                                                  first_portal_z, true, false).Get());
  a->SetName("Room A");
  auto* near_rooms = new BspNode;
  near_rooms->SetName("Near rooms");
  near_rooms->modelPlane = {{0, 0, sign}, sign * first_portal_z};
  near_rooms->PutPositiveSide(b);
  near_rooms->PutNegativeSide(a);
  CountedRef<ConvexRegionManager> rooms(new ConvexRegionManager);
  rooms->SetName("Rooms");
  rooms->modelPlane = {{0, 0, sign}, sign * second_portal_z};
  rooms->PutPositiveSide(c);
  rooms->PutNegativeSide(near_rooms);
  return rooms;
}

CountedRef<Node> RoomsScene(bool far_portal_open) {
  const DemoCameraS aim{Vector3f(0, 0, -kPortalCameraDistance), Vector3f(0, 0, kPortalRoomDepth)};
  return Group(far_portal_open ? "Portals" : "Portals, far one closed",
               {AimedCameraRig("Camera", aim, 60).Get(), Rooms(far_portal_open, 0, 1).Get()});
}

}  // namespace

CountedRef<Node> PortalScene() { return RoomsScene(true); }
CountedRef<Node> PortalClosedScene() { return RoomsScene(false); }

CountedRef<Spatial> PortalRoomsRow() { return Rooms(true, kPortalRowFirstZ, -1); }

}  // namespace make_scene
