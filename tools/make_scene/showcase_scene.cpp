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
  // The gloss texture spans the quad: corners counter-clockwise from the lower left.
  CountedRef<SmartVector2fDataContainer> uvs(new SmartVector2fDataContainer(4));
  const Vector2f corner_uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t i = 0; i < 4; ++i) (*uvs)[i] = corner_uv[i];
  quad->textures[0] = uvs;
  quad->textures[1] = uvs;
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
  light->direction = kShowcaseShadowLight;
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
  CountedRef<TriMesh> diamond =
      ColoredQuad("Far level", kShowcaseItemSize * 0.70710678f, kShowcaseLevelColors[1], WindingE::clockwise);
  diamond->localRotate = Quaternion::FromAxisAngle(45.0f * DEG_TO_RAD, Vector3f(0, 0, 1));
  levels->PutChild(1, diamond.Get());
  levels->SetRange(0, 0.0f, kShowcaseLevelDistance);
  levels->SetRange(1, kShowcaseLevelDistance, 1000.0f);
  return levels;
}

// A grid of the look's material, its normals from normal, under a node
// whose light state holds the light, which takes the look's colours.
CountedRef<Node> LitByOne(const char* name, const LitLookS& look, Light* light, const Vector3f& at,
                          Vector3f (*normal)(const Vector3f&)) {
  CountedRef<TriMesh> quad = GridQuad(name, kShowcaseGridSize, kShowcaseGridCells, WindingE::clockwise, normal);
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
  auto facing = [](const Vector3f&) { return Vector3f(0, 0, 1); };
  return Group("Lights",
               {LitByOne("Directional", kShowcaseDirectionalLook, sun, kShowcaseDirectionalAt, &ShowcaseFanNormal).Get(),
                LitByOne("Spot", kShowcaseSpotLook, spot, kShowcaseSpotAt, +facing).Get()});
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

// The caster's print on the plane along the shadow's light.
CountedRef<TriMesh> ShadowPrint() {
  // Just in front of the plane, so that it lies over it.
  return QuadAt("Shadow print", kShowcaseCasterSize, kShowcaseShadowColor,
                kShowcaseShadowAt + kShowcaseShadowPrintAt + Vector3f(0, 0, 0.002f));
}

}  // namespace

Vector3f ShowcaseFanNormal(const Vector3f& at) {
  const float angle = at.x / (kShowcaseGridSize * 0.5f) * kShowcaseFanDegrees * DEG_TO_RAD;
  return Vector3f(std::sin(angle), 0, std::cos(angle));
}

CountedRef<Node> ShowcaseScene() {
  const float far_fov =
      2.0f * std::atan(std::tan(kShowcaseNearFov * 0.5f * DEG_TO_RAD) * kShowcaseNearZ / kShowcaseFarZ) * RAD_TO_DEG;
  BumpQuadS bumped = BumpMappedQuad("Bump quad", kShowcaseItemSize, kShowcaseNormalMap, kShowcaseBumpDegrees);
  bumped.quad->localTranslate = kShowcaseBumpAt;
  CountedRef<TriMesh> glossy = QuadAt("Glossy quad", kShowcaseItemSize, kShowcaseGlossColor, kShowcaseGlossAt);
  CountedRef<TriMesh> plane = QuadAt("Plane", kShowcasePlaneSize, kShowcasePlaneColor, kShowcaseShadowAt);
  CountedRef<TriMesh> caster =
      QuadAt("Caster", kShowcaseCasterSize, kShowcaseCasterColor, kShowcaseShadowAt + kShowcaseCasterOffset);
  // The effect nodes' members stay in the ordinary graph, so that they are
  // updated; each effect node hides its own and draws them itself.
  return Group("Showcase", {CameraRig("Near", Vector3f(0, 0, kShowcaseNearZ), kShowcaseNearFov).Get(),
                            CameraRig("Far", Vector3f(0, 0, kShowcaseFarZ), far_fov).Get(),
                            CameraRig("Lit", Vector3f(0, kShowcaseLitY, kShowcaseNearZ), kShowcaseNearFov).Get(),
                            AimedCameraRig("Side", kShowcaseSideCamera, kShowcaseNearFov).Get(),
                            bumped.quad.Get(),
                            bumped.bump.Get(), glossy.Get(), Gloss(glossy.Get()).Get(), plane.Get(), caster.Get(),
                            Shadow(caster.Get(), plane.Get()).Get(), ShadowPrint().Get(), Levels().Get(), Lights().Get(),
                            Billboard().Get(), Shaded().Get()});
}

}  // namespace make_scene
