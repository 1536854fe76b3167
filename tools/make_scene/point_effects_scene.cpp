/*
 * Builds three coloured cubes that each carry one point effect beside their model effect, and a
 * scene that shows them to a camera. PointEffectsCubes fills in the effects and hands each to
 * CubeWith, which makes the cube and rebuilds its effect list; PointEffectsScene then seats the
 * same cubes under a root. Culling and blending states travel with the cubes, but the depth state
 * sits on the scene's root, so a caller that takes the cubes alone gets no depth state with them.
 */
#include "tools/make_scene/point_effects_scene.h"

#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_billboard_with_trail.h"
#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

namespace {

// A cube at x with the effect ahead of its model effect, drawn from both
// sides: the spikes' crossing quads face every way.
CountedRef<TriMesh> CubeWith(const char* name, float x, EffectState* effect) {
  CountedRef<TriMesh> cube = ColoredCube(name, kPointEffectsCubeSize, WindingE::clockwise, true);
  cube->localTranslate = Vector3f(x, 0, 0);
  // The counted reference keeps the model effect alive after DropEffect, until the second
  // AddEffect hands it back to the cube behind the new effect.
  CountedRef<EffectState> model(cube->GetEffects());
  cube->DropEffect(model.Get());
  cube->AddEffect(effect);
  cube->AddEffect(model.Get());
  CountedRef<CullState> cull(new CullState);
  cull->enabled = false;
  cube->AttachState(cull.Get());
  return cube;
}

}  // namespace

std::vector<CountedRef<TriMesh>> PointEffectsCubes() {
  auto* billboard = new EffectBillboard;
  billboard->SetName("Corner billboards");
  billboard->sizeX = billboard->sizeY = 0.3f;
  billboard->angle = 45.0f;
  auto* spikes = new EffectSpikes;
  spikes->SetName("Corner spikes");
  spikes->aSizeX = spikes->aSizeY = 0.3f;
  // The b and c sizes are each other's transpose, 0.6 by 0.15 against 0.15 by 0.6, while the a
  // size is square.
  spikes->bSizeX = spikes->cSizeY = 0.6f;
  spikes->bSizeY = spikes->cSizeX = 0.15f;
  spikes->smoothNormals = 1;
  auto* trail = new EffectBillboardWithTrail;
  trail->SetName("Circling trail");
  trail->sizeX = trail->sizeY = 0.25f;
  trail->pathKind = 1;
  trail->pathRadius = kPointEffectsTrailRadius;
  trail->pathSpeed = 2.0f;
  trail->trailSegments = 12;
  trail->trailDuration = 1.5f;
  trail->lineWidth = 2.0f;
  trail->color = kPointEffectsTrailColor;
  CountedRef<TriMesh> trailed = CubeWith("Trail cube", kPointEffectsSpacing, trail);
  // The trail fades towards its end; the cube itself is opaque.
  trailed->AttachState(AlphaBlending());
  // The order is left to right, x = -2, 0 and 2, and PointEffectsScene picks the cubes by these
  // indices.
  return {CubeWith("Billboard cube", -kPointEffectsSpacing, billboard), CubeWith("Spikes cube", 0.0f, spikes),
          trailed};
}

CountedRef<Node> PointEffectsScene() {
  const std::vector<CountedRef<TriMesh>> cubes = PointEffectsCubes();
  CountedRef<Node> scene = Group("Point effects", {CameraRig("Camera", Vector3f(0, 0, kPointEffectsCameraZ), 60).Get(),
                                                  cubes[0].Get(), cubes[1].Get(), cubes[2].Get()});
  // Faces of both sides are drawn: the nearest must win.
  CountedRef<ZBufferState> depth(new ZBufferState);
  depth->enabled = true;
  depth->write = true;
  depth->compare = CompareFunction::LEQUAL;
  scene->AttachState(depth.Get());
  return scene;
}

}  // namespace make_scene
