// The bump-mapped quad scene: a quad drawn through a bump map lit by a
// directional light, over a flat normal map.
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"
#include "tools/make_scene/scene_builders.h"

class Node;

namespace make_scene {

// A camera node at (0, 0, kBumpCameraZ) (field of view 60, clip 1 to 100)
// and a quad of edge kBumpQuadSize at the origin, wound to face the scene
// player's camera, with normals towards it, u along +x and v along +y (the
// bump coordinates the same). A bump map built from parts draws it: its
// normal map the image named kNormalMapFile, every texel straight up; its
// light directional, kBumpLightDegrees off the quad's normal towards +x.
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
