/*
 * Turns the textured quad scene into one that shows texture effects and metaballs. The quad's own
 * effects give way to a texture transformer and a relief, and a separate holder mesh carries the
 * metaballs. The lamp and the render states come last, on a scene that already has both objects.
 * EffectHolder supplies the bare mesh that effects can be hung on.
 */
#include "tools/make_scene/effects_scene.h"

#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/effects/effect_tex_transformer.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

// The mesh has one triangle over three vertices, with no normals, colours or texture coordinates,
// and no effect is attached here. The caller adds the effects that are to be seen.
CountedRef<TriMesh> EffectHolder(const char* name) {
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(3));
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3));
  CountedRef<TriMesh> mesh(new TriMesh(3, vertices.Get(), nullptr, nullptr, nullptr, 1, indices.Get()));
  mesh->SetName(name);
  return mesh;
}

CountedRef<Node> TextureEffectsScene() {
  CountedRef<Node> scene = TexturedQuadScene();
  scene->SetName("Texture effects scene");
  auto* quad = ObjectCast<TriMesh>(scene->FindByName("Textured quad"));
  // Without a mesh of that name the scene goes back with its new name as the one change: no
  // effects, blobs, lamp or states.
  if (!quad) return scene;
  // The transformer draws the quad's triangles in place of its model effect.
  while (EffectState* effect = quad->GetEffects()) quad->DropEffect(effect);
  auto* transformer = new EffectTexTransformer;
  transformer->SetName("Quad texture matrix");
  // Translate x: the fourth parameter.
  transformer->AttachController(FloatTrack("Slide", EffectState::kFirstParameterId + 3, kReliefSlide));
  quad->AddEffect(transformer);
  auto* relief = new EffectTexDisplacement;
  relief->SetName("Quad relief");
  // The grid takes the quad's edge length, so the 8 x 8 cells cover the picture exactly and each
  // is an eighth of the edge wide.
  relief->gridWidth = relief->gridHeight = kTexturedQuadSize;
  relief->columns = relief->rows = kReliefCells;
  relief->heightScale = kReliefHeight;
  quad->AddEffect(relief);

  CountedRef<TriMesh> holder = EffectHolder("Metaball holder");
  holder->localTranslate = kBlobsAt;
  auto* blobs = new EffectMetaballs;
  blobs->SetName("Blobs");
  blobs->gridSizeX = blobs->gridSizeY = blobs->gridSizeZ = 2.0f;
  blobs->maxResolutionX = blobs->maxResolutionY = blobs->maxResolutionZ = 24;
  blobs->resolutionX = blobs->resolutionY = blobs->resolutionZ = 24;
  // The centres lie at x = -0.25 and 0.25. With radius 0.35 the balls reach 0.1 past the middle
  // from either side, so they overlap and merge.
  blobs->balls[0] = {1, kBlobRadius, 0.0f, 0.0f, {-kBlobsApart / 2, 0.0f, 0.0f}};
  blobs->balls[1] = {1, kBlobRadius, 0.0f, 0.0f, {kBlobsApart / 2, 0.0f, 0.0f}};
  holder->AddEffect(blobs);
  // The holder hangs from the scene and not from the quad, so the quad's tilt below does not move
  // the blobs.
  scene->InsertChild(holder.Get());
  // Tilted back, so that the boxes' sides show, and lit from the camera's
  // side, so that they shade apart from the tops.
  quad->localRotate = Quaternion::FromAxisAngle(-kReliefTiltDegrees * DEG_TO_RAD, Vector3f(1, 0, 0));
  scene->InsertChild(LookLamp(kEffectsReliefLook, Vector3f(0, 0, kLitLightZ), *scene).Get());
  // The relief's boxes face every way, and the nearest must win.
  auto* both_sides = new CullState;
  both_sides->enabled = false;
  // Attached to the root, so that the states cover the quad and the metaball holder alike.
  scene->AttachState(both_sides);
  scene->AttachState(DepthTest());
  return scene;
}

}  // namespace make_scene
