// The bump-mapped quad scene: a quad drawn through a bump map lit by a
// directional light, over a flat normal map.
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"

class Node;

namespace make_scene {

// A quad of edge size at the origin, wound to face the scene player's
// camera, with normals towards it, u along +x and v along +y (the bump
// coordinates the same), and the bump map built from parts that draws it:
// its normal map the image named normal_map (nearest, clamped), its light
// directional, light_degrees off the quad's normal towards +x. Both belong
// in the graph: the quad to be updated, the bump map to draw it.
struct BumpQuadS {
  CountedRef<TriMesh> quad;
  CountedRef<BumpMap> bump;
};
BumpQuadS BumpMappedQuad(const char* name, float size, const char* normal_map, float light_degrees);

// A camera node at (0, 0, kBumpCameraZ) (field of view 60, clip 1 to 100)
// and the bump-mapped quad of edge kBumpQuadSize over the image named
// kNormalMapFile, every texel straight up, lit kBumpLightDegrees off its
// normal.
// The first pass shows the cosine of that angle (the dot3 of the flat map
// with the light vectors); the second multiplies it by the light vectors the
// quad's colours then hold, ((1 + sin a) / 2, 1 / 2, (1 + cos a) / 2).
inline constexpr float kBumpCameraZ = 5.0f;
inline constexpr float kBumpQuadSize = 2.0f;
inline constexpr float kBumpLightDegrees = 60.0f;
inline constexpr const char* kNormalMapFile = "normals.png";
inline constexpr uint8_t kFlatNormal[3] = {128, 128, 255};
inline constexpr PictureTexelsS kNormalMapPicture{1, 1, kFlatNormal};
CountedRef<Node> BumpQuadScene();

}  // namespace make_scene
