#include "tools/make_scene/showcase_scene.h"

#include <cmath>

#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/billboard_node.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/dlod_node.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/shader_const.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/bump_scene.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {
namespace {

// A quad of edge size facing the scene player's camera, at that point.
CountedRef<TriMesh> QuadAt(const char* name, float size, const ColorRGB& color, const Vector3f& at) {
  CountedRef<TriMesh> quad = ColoredQuad(name, size, color, WindingE::clockwise);
  quad->localTranslate = at;
  return quad;
}

CountedRef<GlossMap> Gloss(TriMesh* quad) {
  auto* texture = new Texture;
  texture->SetName("Gloss");
  texture->filter = Texture::NEAREST;
  texture->apply = Texture::REPLACE;
  texture->uvMode = Texture::CLAMP_S_CLAMP_T;
  texture->SetImage(new Image(kShowcaseGlossMap));
  CountedRef<GlossMap> gloss(new GlossMap(quad, texture, 1));
  gloss->SetName("Gloss map");
  return gloss;
}

CountedRef<PlanarShadow> Shadow(TriMesh* caster, TriMesh* plane) {
  auto* light = new DirectionalLight;
  light->SetName("Shadow light");
  light->direction = Vector3f(0, -1, -1);
  light->direction.Normalize();
  CountedRef<PlanarShadow> shadow(new PlanarShadow(caster, plane, light));
  shadow->SetName("Shadow");
  return shadow;
}

CountedRef<DlodNode> Levels() {
  CountedRef<DlodNode> levels(new DlodNode(2, 1));
  levels->SetName("Levels");
  levels->localTranslate = kShowcaseLevelsAt;
  levels->PutChild(0, ColoredQuad("Near level", kShowcaseItemSize, kShowcaseLevelColors[0], WindingE::clockwise).Get());
  levels->PutChild(1, ColoredQuad("Far level", kShowcaseItemSize, kShowcaseLevelColors[1], WindingE::clockwise).Get());
  levels->SetRange(0, 0.0f, kShowcaseLevelDistance);
  levels->SetRange(1, kShowcaseLevelDistance, 1000.0f);
  return levels;
}

// A quad of the look's material, normals towards the camera, under a node
// whose light state holds the light, which takes the look's colours.
CountedRef<Node> LitByOne(const char* name, const LitLookS& look, Light* light, const Vector3f& at) {
  CountedRef<TriMesh> quad = QuadAt(name, kShowcaseItemSize, ColorRGB(1, 1, 1), Vector3f(0, 0, 0));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(4));
  for (int32_t i = 0; i < 4; ++i) (*normals)[i] = Vector3f(0, 0, 1);
  quad->normals = normals;
  quad->AttachState(LookMaterial(look));
  LightTheLook(look, light);
  auto* lights = new LightState;
  lights->AttachLight(light);
  CountedRef<Node> holder = Group(name, {quad.Get()});
  holder->localTranslate = at;
  holder->AttachState(lights);
  return holder;
}

CountedRef<Node> Lights() {
  auto* sun = new DirectionalLight;
  sun->SetName("Directional light");
  sun->direction = Vector3f(0, 0, -1);
  auto* spot = new SpotLight;
  spot->SetName("Spot light");
  spot->location = kShowcaseSpotAt + Vector3f(0, 0, kShowcaseSpotDistance);
  spot->direction = Vector3f(0, 0, -1);
  spot->angle = kShowcaseSpotAngle;
  return Group("Lights", {LitByOne("Directional", kShowcaseDirectionalLook, sun, kShowcaseDirectionalAt).Get(),
                          LitByOne("Spot", kShowcaseSpotLook, spot, kShowcaseSpotAt).Get()});
}

CountedRef<Node> Billboard() {
  CountedRef<BillboardNode> billboard(new BillboardNode);
  billboard->SetName("Billboard");
  billboard->PutChild(0, QuadAt("Facing quad", kShowcaseItemSize, kShowcaseBillboardColor, Vector3f(0, 0, 0)).Get());
  CountedRef<Node> turned = Group("Turned", {billboard.Get()});
  turned->localTranslate = kShowcaseBillboardAt;
  turned->localRotate = Quaternion::FromAxisAngle(kShowcaseTurnDegrees * DEG_TO_RAD, Vector3f(0, 1, 0));
  return turned;
}

CountedRef<TriMesh> Shaded() {
  CountedRef<TriMesh> quad = QuadAt("Shaded quad", kShowcaseItemSize, ColorRGB(0, 0, 0), kShowcaseShaderAt);
  auto* constants = new ShaderConstants;
  constants->SetName("Shader colour");
  constants->AddConstantFloats("colour", 0, 1, ShaderConst::kStored, 0, kShowcaseShaderColor);
  auto* shader = new PixelShader(constants);
  shader->SetName("Constant colour");
  shader->SetProgram(0, "!!ARBfp1.0 MOV result.color, program.local[0]; END", 10);
  quad->SetPixelShader(shader);
  quad->SetPixelShaderConstants(constants);
  return quad;
}

}  // namespace

CountedRef<Node> ShowcaseScene() {
  const float far_fov =
      2.0f * std::atan(std::tan(kShowcaseNearFov * 0.5f * DEG_TO_RAD) * kShowcaseNearZ / kShowcaseFarZ) * RAD_TO_DEG;
  BumpQuadS bumped = BumpMappedQuad("Bump quad", kShowcaseItemSize, kShowcaseNormalMap, kShowcaseBumpDegrees);
  bumped.quad->localTranslate = kShowcaseBumpAt;
  CountedRef<TriMesh> glossy = QuadAt("Glossy quad", kShowcaseItemSize, kShowcaseGlossColor, kShowcaseGlossAt);
  CountedRef<TriMesh> plane =
      QuadAt("Plane", kShowcasePlaneSize, kShowcasePlaneColor, kShowcaseShadowAt + kShowcasePlaneOffset);
  CountedRef<TriMesh> caster =
      QuadAt("Caster", kShowcaseCasterSize, kShowcaseCasterColor, kShowcaseShadowAt + kShowcaseCasterOffset);
  // The effect nodes' members stay in the ordinary graph, so that they are
  // updated; each effect node hides its own and draws them itself.
  return Group("Showcase", {CameraRig("Near", Vector3f(0, 0, kShowcaseNearZ), kShowcaseNearFov).Get(),
                            CameraRig("Far", Vector3f(0, 0, kShowcaseFarZ), far_fov).Get(),
                            CameraRig("Lit", Vector3f(0, kShowcaseLitY, kShowcaseNearZ), kShowcaseNearFov).Get(),
                            bumped.quad.Get(),
                            bumped.bump.Get(), glossy.Get(), Gloss(glossy.Get()).Get(), plane.Get(), caster.Get(),
                            Shadow(caster.Get(), plane.Get()).Get(), Levels().Get(), Lights().Get(),
                            Billboard().Get(), Shaded().Get()});
}

}  // namespace make_scene
