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

// One patch's control net, row by row: (degree + 1)² positions and colours.
struct SurfacePatchS {
  int32_t degree;
  std::vector<Vector3f> points;
  std::vector<ColorRGB> colors;
};
// The quadratic patch, then the cubic one.
const std::vector<SurfacePatchS>& SurfacePatches();

// The Bezier mesh of the patches (their control points one after another)
// at kSurfacesLevel, without normals; the model effect sits on its mesh.
CountedRef<BezierMesh> SurfacePatchMesh();

// The camera, a root cull state that culls nothing, and the node holding
// the leaf.
CountedRef<Node> SurfacesAround(Spatial* leaf);

// make_scene's "bezier-patches": SurfacesAround(SurfacePatchMesh()).
CountedRef<Node> BezierPatchesScene();

// The demo's surfaces: one row per kind of surface, row k in the plane
// y = -k·kSurfacesRowSpacing, each framed as SurfacesAround frames its leaf
// by a camera node of its own, cameras in row order, so that the scene
// player's "Camera" k shows row k alone.
inline constexpr float kSurfacesRowSpacing = 10.0f;
struct SurfaceRowS {
  const char* camera;
  CountedRef<Spatial> (*build)();
};
// The patches' mesh as a row's leaf.
CountedRef<Spatial> SurfacePatchRow();
inline constexpr SurfaceRowS kSurfaceRows[] = {{"Patches", &SurfacePatchRow}, {"Portals", &PortalRoomsRow}};
CountedRef<Node> SurfacesScene();

}  // namespace make_scene
