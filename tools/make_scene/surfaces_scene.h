// Curved surfaces for make_scene and the tests: two vertex-coloured Bezier
// patches side by side, a quadratic and a cubic one, bulging towards the
// camera, tessellated into one Bezier mesh whose owned mesh a model effect
// draws, under a translated node, with culling off.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"
#include "tools/make_scene/partition_scenes.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/clod_scene.h"
#include "tools/make_scene/terrain_scene.h"

class BezierMesh;
class Node;
class Spatial;

namespace make_scene {

// The camera "Camera" at (0, 0, kSurfacesCameraZ) looking down -z (field of
// view 60, clip 1 to 100); the node "Surfaces" at kSurfacesNodeAt holds the
// surface.
inline constexpr float kSurfacesCameraZ = 6.0f;
inline constexpr Vector3f kSurfacesNodeAt{0.2f, 0.3f, 0.0f};
inline constexpr int32_t kSurfacesLevel = 4;

// One patch's control net, its positions and colours in the kind's order:
// rectangles row by row ((degree + 1)²), cylinders curve A then curve B,
// triangles row by row from the side v = 0 to the apex.
struct SurfacePatchS {
  int32_t degree;
  std::vector<Vector3f> points;
  std::vector<ColorRGB> colors;
  int32_t kind = 1;  // BezierPatch::RECTANGLE
};
// The quadratic patch, then the cubic one.
const std::vector<SurfacePatchS>& SurfacePatches();

// The Bezier mesh of the patches (their control points one after another)
// at kSurfacesLevel, without normals; the model effect sits on its mesh.
CountedRef<BezierMesh> SurfacePatchMesh();

// A cubic half tube (its two curves half circles, bulging towards the
// camera) on the left, a cubic triangle on the right.
const std::vector<SurfacePatchS>& TubeAndTrianglePatches();
// Their Bezier mesh, as SurfacePatchMesh builds its own.
CountedRef<BezierMesh> TubeAndTriangleMesh();

// The camera, a root cull state that culls nothing, a chequered backdrop
// (make_scene::Backdrop) behind the row in the plane z =
// kSurfacesBackdropZ, its top edge kSurfacesBackdropTop above the camera,
// drawn first so that all else lies over it, and the node holding the leaf.
inline constexpr float kSurfacesBackdropZ = -3.0f;
inline constexpr float kSurfacesBackdropTop = 1.8f;
inline constexpr float kSurfacesBackdropHalfWidth = 10.0f;
inline constexpr float kSurfacesBackdropHeight = 6.8f;
inline constexpr float kSurfacesBackdropCell = 0.6f;
CountedRef<Node> SurfacesAround(Spatial* leaf);

// make_scene's "bezier-patches": SurfacesAround(SurfacePatchMesh()).
CountedRef<Node> BezierPatchesScene();
// make_scene's "bezier-tube": SurfacesAround(TubeAndTriangleMesh()).
CountedRef<Node> BezierTubeScene();

// The demo's surfaces: one row per kind of surface, row k in the plane
// y = -k·kSurfacesRowSpacing, each framed as SurfacesAround frames its leaf
// by a camera node of its own, cameras in row order, so that the scene
// player's "Camera" k shows row k alone.
inline constexpr float kSurfacesRowSpacing = 10.0f;
struct SurfaceRowS {
  const char* camera;
  CountedRef<Spatial> (*build)();
};
// The rows' leaves: the patches' meshes, lit (with normals from their
// tessellation, under directional lights along kSurfacesPatchLight (and, for the
// tube row, kSurfacesTriangleLight),
// in kSurfacesPatchLook's material, which stands for their vertex colours), the
// rooms, the LOD spheres, the terrain page.
// The patches' and the tube's tessellation turns their normals away from the
// camera, the triangle's towards it: a light falls on each from its normals'
// side, so that the lit faces are those the camera sees.
inline constexpr Vector3f kSurfacesPatchLight{0.6f, -0.5f, 0.6f};
inline constexpr Vector3f kSurfacesTriangleLight{0.6f, -0.5f, -0.6f};
inline const LitLookS kSurfacesPatchLook{{0.04f, 0.04f, 0.06f}, {0.5f, 0.5f, 0.6f}, {0.95f, 0.75f, 0.45f},
                                         {0.2f, 0.2f, 0.2f}, {1.0f, 1.0f, 1.0f}, 1.0f};
CountedRef<Spatial> SurfacePatchRow();
CountedRef<Spatial> TubeAndTriangleRow();
inline constexpr SurfaceRowS kSurfaceRows[] = {{"Patches", &SurfacePatchRow},
                                               {"Tube", &TubeAndTriangleRow},
                                               {"Portals", &PortalRoomsRow},
                                               {"LOD", &ClodSpheresRow},
                                               {"Terrain", &TerrainRow}};
// In the demo every hold moves: the row's camera holds for
// kSurfacesHoldSeconds from its cut and moves on a key track from its rest
// plus from, through its rest (where SurfacesAround puts it)
// kSurfacesRestSeconds into the hold, to its rest plus to; the rows marked
// turning turn their node about y on a track, from -kSurfacesTurnDegrees
// through no turn at the rest to twice that. The rows' cuts run in order
// and start over after the last, kSurfacesHolds holds in all.
inline constexpr float kSurfacesHoldSeconds = 3.0f;
inline constexpr float kSurfacesRestSeconds = 0.5f;
inline constexpr float kSurfacesTurnDegrees = 20.0f;
inline constexpr int kSurfacesHolds = 6;
struct SurfaceMoveS {
  Vector3f from, to;
  bool turning;
};
inline constexpr SurfaceMoveS kSurfaceMoves[] = {
    {{-0.6f, 0.2f, 0.8f}, {0.6f, -0.2f, -1.2f}, true},  {{0.6f, 0.3f, 0.5f}, {-0.6f, -0.3f, -1.0f}, true},
    {{-0.5f, 0.0f, 0.5f}, {0.6f, 0.2f, -2.0f}, false},  {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -2.5f}, false},
    {{-0.8f, 0.4f, 0.5f}, {1.2f, -0.4f, -1.0f}, false}};
static_assert(sizeof kSurfaceMoves / sizeof kSurfaceMoves[0] == sizeof kSurfaceRows / sizeof kSurfaceRows[0],
              "a move for every row");
CountedRef<Node> SurfacesScene();

}  // namespace make_scene
