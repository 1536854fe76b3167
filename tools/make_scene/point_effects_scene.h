// The point-effects scene: three cubes side by side before a camera, with
// billboards on the left one's corners, spikes on the middle one's and, on
// the right one, a billboard circling its origin with a fading trail.
#pragma once
#include <vector>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"

class Node;
class TriMesh;

namespace make_scene {

inline constexpr float kPointEffectsCameraZ = 6.0f;
inline constexpr float kPointEffectsCubeSize = 1.0f;
inline constexpr float kPointEffectsSpacing = 2.0f;
// The right cube's billboard circles its origin at this radius, its trail
// a line of this colour fading out along its length.
inline constexpr float kPointEffectsTrailRadius = 0.8f;
inline constexpr ColorRGB kPointEffectsTrailColor{1.0f, 0.8f, 0.2f};
// The three cubes with their effects, left to right, where the scene puts
// them.
std::vector<CountedRef<TriMesh>> PointEffectsCubes();
CountedRef<Node> PointEffectsScene();

}  // namespace make_scene
