// Scenes of space partitions: a BSP node with a quad on each side, seen from
// either side or from within its plane, and three rooms joined by portals.
#pragma once

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"

class Node;
class Spatial;

namespace make_scene {

// The BSP scenes: the node splits at z = 0; a red quad of edge kBspQuadSize
// at z = +kBspQuadOffset on the positive side and a blue one at
// z = -kBspQuadOffset on the negative, both facing +z, culling off. The
// camera (field of view 60) stands at z = ±kBspCameraDistance looking at the
// origin. The along scene's quads stand up facing -y instead, red at z > 0
// and blue at z < 0, seen from (0, -kBspCameraDistance, 0) looking +y, the
// camera in the plane: its view's up is -z, so blue shows above, red below.
inline constexpr float kBspQuadSize = 2.0f;
inline constexpr float kBspQuadOffset = 0.5f;
inline constexpr float kBspCameraDistance = 6.0f;
inline const ColorRGB kBspPositiveColor{1, 0, 0};
inline const ColorRGB kBspNegativeColor{0, 0, 1};
CountedRef<Node> BspFrontScene();
CountedRef<Node> BspBackScene();
CountedRef<Node> BspAlongScene();

// Three rooms along +z: A (z < 0, the camera at (0, 0, -kPortalCameraDistance)
// looking +z), B (0 to kPortalRoomDepth) and C (beyond). Square portals of
// edge kPortalSize at z = 0 and z = kPortalRoomDepth; C holds a green quad
// of edge kPortalSize facing the camera, kPortalRoomDepth / 2 into it.
inline constexpr float kPortalSize = 2.0f;
inline constexpr float kPortalRoomDepth = 4.0f;
inline constexpr float kPortalCameraDistance = 4.0f;
inline const ColorRGB kPortalFarColor{0, 1, 0};
// Each room is a room: a floor at y = kRoomFloorY and side walls at x =
// +-kRoomHalfWidth up to y = kRoomTop, along its length, and at each portal
// the near room's doorway wall around the opening; A reaches kRoomADepth
// back from its portal and C ends in a back wall. Floors, walls and doorways
// take colours of their own per room; none is the far quad's green.
inline constexpr float kRoomFloorY = -1.3f;
inline constexpr float kRoomTop = 1.6f;
inline constexpr float kRoomHalfWidth = 2.2f;
inline constexpr float kRoomADepth = 6.0f;
struct RoomLookS {
  ColorRGB floor, walls, doorway;
};
inline const RoomLookS kRoomLooks[3] = {{{0.45f, 0.35f, 0.25f}, {0.75f, 0.7f, 0.55f}, {0.55f, 0.2f, 0.15f}},
                                        {{0.3f, 0.3f, 0.4f}, {0.55f, 0.65f, 0.8f}, {0.2f, 0.3f, 0.55f}},
                                        {{0.35f, 0.25f, 0.35f}, {0.8f, 0.6f, 0.75f}, {0.5f, 0.3f, 0.5f}}};
// With both portals open, or with the B-C portal stored closed.
CountedRef<Node> PortalScene();
CountedRef<Node> PortalClosedScene();

// The demo's row of the three rooms: the same rooms along -z, the portals at
// z = kPortalRowFirstZ and a room depth below it, for a camera in A at
// z = 6 looking -z (the surfaces rows' frame).
inline constexpr float kPortalRowFirstZ = 2.0f;
CountedRef<Spatial> PortalRoomsRow();

}  // namespace make_scene
