// The point-effects scene: three cubes side by side before a camera, with
// billboards on the left one's corners, spikes on the middle one's and, on
// the right one, a billboard circling its origin with a fading trail.
#pragma once
#include <vector>

#include "scenegraph/core/counted_ref.h"

class Node;
class TriMesh;

namespace make_scene {

inline constexpr float kPointEffectsCameraZ = 6.0f;
inline constexpr float kPointEffectsCubeSize = 1.0f;
inline constexpr float kPointEffectsSpacing = 2.0f;
// The three cubes with their effects, left to right, where the scene puts
// them.
std::vector<CountedRef<TriMesh>> PointEffectsCubes();
CountedRef<Node> PointEffectsScene();

}  // namespace make_scene
