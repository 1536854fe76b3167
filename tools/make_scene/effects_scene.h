// The texture effects and the metaballs for make_scene: the textured quad
// scene (make_scene::TexturedQuadScene) whose quad is drawn by a texture
// transformer, under its relief, beside a holder mesh whose metaballs merge.
#pragma once
#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/vector3f.h"
#include "tools/make_scene/animation_scene.h"
#include "tools/make_scene/scene_builders.h"

class Node;
class TriMesh;

namespace make_scene {

// The relief: kReliefCells x kReliefCells boxes over the quad's edge, a full
// alpha kReliefHeight high. The metaball holder sits at kBlobsAt; its two
// balls of radius kBlobRadius are kBlobsApart from each other along x.
inline constexpr int kReliefCells = 8;
// The scene's picture: the textured quad's texels with an alpha each, the
// heights the relief raises its cells to, so that the quarters stand at four
// heights; its file name is the textured quad's (kTexelsFile).
inline constexpr uint8_t kReliefTexels[2][2][4] = {{{220, 30, 40, 255}, {40, 200, 60, 80}},
                                                   {{30, 60, 210, 160}, {240, 220, 50, 20}}};
inline constexpr PictureTexelsS kReliefPicture{2, 2, &kReliefTexels[0][0][0], 4};
// The transformer's translation along s runs over these keys (seconds,
// texture widths), so the picture slides across the quad.
// The quad leans back by kReliefTiltDegrees about x under the relief's lamp
// (the animation act's look), so that the cells' sides show and shade.
inline constexpr float kReliefTiltDegrees = 50.0f;
inline constexpr ScalarKeyS kReliefSlide[] = {{0.0f, 0.0f}, {4.0f, 0.5f}};
inline constexpr float kReliefHeight = 0.3f;
inline constexpr Vector3f kBlobsAt{1.5f, 1.2f, 0.5f};
inline constexpr float kBlobRadius = 0.35f;
inline constexpr float kBlobsApart = 0.5f;
CountedRef<Node> TextureEffectsScene();

// A mesh whose one triangle has no area and which has no model effect: only
// the effects added to it show.
CountedRef<TriMesh> EffectHolder(const char* name);

}  // namespace make_scene
