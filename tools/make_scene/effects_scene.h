// The texture effects and the metaballs for make_scene: the textured quad
// scene (make_scene::TexturedQuadScene) whose quad is drawn by a texture
// transformer, under its relief, beside a holder mesh whose metaballs merge.
#pragma once
#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/vector3f.h"

class Node;
class TriMesh;

namespace make_scene {

// The relief: kReliefCells x kReliefCells boxes over the quad's edge, a full
// alpha kReliefHeight high. The metaball holder sits at kBlobsAt; its two
// balls of radius kBlobRadius are kBlobsApart from each other along x.
inline constexpr int kReliefCells = 8;
inline constexpr float kReliefHeight = 0.3f;
inline constexpr Vector3f kBlobsAt{1.5f, 1.2f, 0.5f};
inline constexpr float kBlobRadius = 0.35f;
inline constexpr float kBlobsApart = 0.5f;
CountedRef<Node> TextureEffectsScene();

// A mesh whose one triangle has no area and which has no model effect: only
// the effects added to it show.
CountedRef<TriMesh> EffectHolder(const char* name);

}  // namespace make_scene
