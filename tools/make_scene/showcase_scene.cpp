/*
 * Builds the showcase: a single scene graph with one item for each rendering feature (bump map,
 * gloss map, planar shadow, levels of detail, directional and spot light, billboard, pixel
 * shader), plus four cameras and the tracks that move them. Small helpers make the items at fixed
 * places, and ShowcaseScene puts them together. Time is cut into equal holds, one per camera in
 * the order near, far, lit and side, and each track is keyed against the start of its hold. Items
 * and lights move only where a track is attached to them, so changing the hold or rest length
 * shifts all of the motion together.
 */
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
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/point_light.h"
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
#include "tools/make_scene/stage.h"

namespace make_scene {
namespace {

// A quad of edge size facing the scene player's camera, at that point.
CountedRef<TriMesh> QuadAt(const char* name, float size, const ColorRGB& color, const Vector3f& at) {
  // ColoredQuad centres the square on its own origin, so the translation is where its middle lies.
  CountedRef<TriMesh> quad = ColoredQuad(name, size, color, WindingE::clockwise);
  quad->localTranslate = at;
  return quad;
}

// The glossy grid, its texture coordinates (on units 0 and 1) spanning it,
// lit by its own point light.
CountedRef<TriMesh> GlossyGrid(PointLight* light) {
  CountedRef<TriMesh> grid = GridQuad("Glossy quad", kShowcaseItemSize, kShowcaseGlossCells, WindingE::clockwise,
                                      [](const Vector3f&) { return Vector3f(0, 0, 1); });
  grid->localTranslate = kShowcaseGlossAt;
  // One more vertex than cells along each side: 4 cells would give 5 x 5 = 25 vertices. The index
  // j * side + i must follow GridQuad's vertex order, from (0, 0) at the lower left to (1, 1) at
  // the upper right.
  const int32_t side = kShowcaseGlossCells + 1;
  CountedRef<SmartVector2fDataContainer> uvs(new SmartVector2fDataContainer(side * side));
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i)
      (*uvs)[j * side + i] = Vector2f(float(i) / float(kShowcaseGlossCells), float(j) / float(kShowcaseGlossCells));
  // Both units hold the same container, so a change to the coordinates reaches both.
  grid->textures[0] = uvs;
  grid->textures[1] = uvs;
  auto* material = new MaterialState;
  material->emissive = ColorRGB(0, 0, 0);
  material->ambient = kShowcaseGlossColor;
  material->diffuse = kShowcaseGlossColor;
  material->specular = ColorRGB(1, 1, 1);
  material->shininess = kShowcaseGlossShininess;
  // Opaque: the second pass's alpha is then the texel's.
  material->alpha = 0.0f;
  grid->AttachState(material);
  // No location is set here. ShowcaseScene puts this same light object under the "Gloss lamp"
  // node, whose track carries it around the grid.
  light->SetName("Gloss light");
  light->ambient = ColorRGB(0.2f, 0.2f, 0.2f);
  light->diffuse = ColorRGB(1, 1, 1);
  light->specular = ColorRGB(1, 1, 1);
  auto* lights = new LightState;
  lights->AttachLight(light);
  grid->AttachState(lights);
  return grid;
}

// Wraps the grid rather than copying it: the grid is also a child of the showcase root, where it
// gets its updates. Nearest filtering keeps the edges between the map's texels hard.
CountedRef<GlossMap> Gloss(TriMesh* grid) {
  auto* texture = new Texture;
  texture->SetName("Gloss");
  texture->filter = Texture::NEAREST;
  texture->apply = Texture::MODULATE;
  texture->uvMode = Texture::CLAMP_S_CLAMP_T;
  texture->SetImage(new Image(kShowcaseGlossMap));
  CountedRef<GlossMap> gloss(new GlossMap(grid, texture, 1));
  gloss->SetName("Gloss map");
  return gloss;
}

// A light node holding the light, named so.
CountedRef<LightNode> Lamp(const char* name, Light* light) {
  // The node only gives the light a place and a turn in the graph. What the light shines on is
  // decided by the light states it is attached to, such as the one on the glossy grid.
  CountedRef<LightNode> lamp(new LightNode);
  lamp->SetName(name);
  lamp->SetLight(light);
  return lamp;
}

// The caster and the plane are the same meshes that ShowcaseScene places and animates, so the
// shadow follows the caster's slide.
CountedRef<PlanarShadow> Shadow(TriMesh* caster, TriMesh* plane) {
  auto* light = new DirectionalLight;
  light->SetName("Shadow light");
  light->direction = kShowcaseShadowLight;
  // The constant need not have unit length, so it is scaled here before the light is used.
  light->direction.Normalize();
  CountedRef<PlanarShadow> shadow(new PlanarShadow(caster, plane, light));
  shadow->SetName("Shadow");
  return shadow;
}

// Two versions of one item, chosen by distance from the camera: a square up close and a diamond of
// another colour further off, so that a switch is plain to see.
CountedRef<DlodNode> Levels() {
  CountedRef<DlodNode> levels(new DlodNode(2, 1));
  levels->SetName("Levels");
  levels->localTranslate = kShowcaseLevelsAt;
  levels->PutChild(0, ColoredQuad("Near level", kShowcaseItemSize, kShowcaseLevelColors[0], WindingE::clockwise).Get());
  // A square stood on its corner is as wide as its diagonal, edge x 1.4142. Shrinking the edge by
  // 0.7071 makes the diamond exactly as wide as the near square: an item size of 1 gives an edge
  // of 0.7071 and a diagonal of 1.
  CountedRef<TriMesh> diamond =
      ColoredQuad("Far level", kShowcaseItemSize * 0.70710678f, kShowcaseLevelColors[1], WindingE::clockwise);
  diamond->localRotate = Quaternion::FromAxisAngle(45.0f * DEG_TO_RAD, Vector3f(0, 0, 1));
  levels->PutChild(1, diamond.Get());
  // The two ranges meet at kShowcaseLevelDistance so that no distance between them is left without
  // a level. Move both bounds together.
  levels->SetRange(0, 0.0f, kShowcaseLevelDistance);
  levels->SetRange(1, kShowcaseLevelDistance, 1000.0f);
  return levels;
}

// A grid of the look's material, its normals from normal, under a node
// whose light state holds the light, which takes the look's colours.
CountedRef<Node> LitByOne(const char* name, const LitLookS& look, Light* light, const Vector3f& at,
                          Vector3f (*normal)(const Vector3f&)) {
  // The grid and its holder get the same name, and ShowcaseScene relies on the grid being the
  // holder's first child when it looks it up by that name.
  CountedRef<TriMesh> quad = GridQuad(name, kShowcaseGridSize, kShowcaseGridCells, WindingE::clockwise, normal);
  quad->AttachState(LookMaterial(look));
  LightTheLook(look, light);
  auto* lights = new LightState;
  lights->AttachLight(light);
  // The light state sits on the holder, so the light reaches this grid alone and not its
  // neighbour. The light itself hangs under no light node, which is why Lights gives its position
  // and direction in world terms.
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
  // Straight in front of the grid's centre and aimed back along -z, so the cone's middle meets the
  // middle of the grid. The grid's own place has to be added, because no node carries the light
  // there.
  spot->location = kShowcaseSpotAt + Vector3f(0, 0, kShowcaseSpotDistance);
  spot->direction = Vector3f(0, 0, -1);
  spot->angle = kShowcaseSpotAngle;
  auto facing = [](const Vector3f&) { return Vector3f(0, 0, 1); };
  // LitByOne takes a plain function pointer; the plus sign turns the lambda, which captures
  // nothing, into one.
  return Group("Lights",
               {LitByOne("Directional", kShowcaseDirectionalLook, sun, kShowcaseDirectionalAt, &ShowcaseFanNormal).Get(),
                LitByOne("Spot", kShowcaseSpotLook, spot, kShowcaseSpotAt, +facing).Get()});
}

// The outer node is turned away about y on purpose: the billboard inside has to undo that turn for
// its quad to face the camera, which is what the item shows.
CountedRef<Node> Billboard() {
  CountedRef<BillboardNode> billboard(new BillboardNode);
  billboard->SetName("Billboard");
  // At the billboard's origin, so that the quad pivots about its own centre; the place in the row
  // comes from the outer node.
  billboard->PutChild(0, QuadAt("Facing quad", kShowcaseItemSize, kShowcaseBillboardColor, Vector3f(0, 0, 0)).Get());
  CountedRef<Node> turned = Group("Turned", {billboard.Get()});
  turned->localTranslate = kShowcaseBillboardAt;
  turned->localRotate = Quaternion::FromAxisAngle(kShowcaseTurnDegrees * DEG_TO_RAD, Vector3f(0, 1, 0));
  return turned;
}

CountedRef<TriMesh> Shaded() {
  // Black vertex colours, so that any colour seen on the quad comes from the shader's constant.
  CountedRef<TriMesh> quad = QuadAt("Shaded quad", kShowcaseItemSize, ColorRGB(0, 0, 0), kShowcaseShaderAt);
  auto* constants = new ShaderConstants;
  constants->SetName("Shader colour");
  constants->AddConstantFloats("colour", 0, 1, ShaderConst::kStored, 0, kShowcaseShaderColor);
  auto* shader = new PixelShader(constants);
  shader->SetName("Constant colour");
  // The program copies program.local[0] to the output and ignores vertex colours and textures. The
  // constant added above has to land in that register, so change the two together.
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

// Tilts the normal in proportion to x: straight at +z in the middle, kShowcaseFanDegrees to either
// side at the edges. With a fan of 30 degrees the right edge gets (0.5, 0, 0.866). Sine and cosine
// of one angle keep the length at 1. The position is in the grid's own coordinates, before its
// holder moves it.
Vector3f ShowcaseFanNormal(const Vector3f& at) {
  const float angle = at.x / (kShowcaseGridSize * 0.5f) * kShowcaseFanDegrees * DEG_TO_RAD;
  return Vector3f(std::sin(angle), 0, std::cos(angle));
}

namespace {

// The keys of a hold starting at start: from to at its start, rest at its
// rest, to at its end.
std::vector<PathKeyS> Hold(float start, const Vector3f& from, const Vector3f& rest, const Vector3f& to) {
  // Key times must rise, so kShowcaseRestSeconds has to lie between 0 and kShowcaseHoldSeconds.
  return {{start, from}, {start + kShowcaseRestSeconds, rest}, {start + kShowcaseHoldSeconds, to}};
}
// Shares its key times with Hold, so the grids face straight ahead just when the lit camera
// reaches its rest.
std::vector<TurnKeyS> TurnThrough(float start) {
  return {{start, -kShowcaseItemTurnDegrees}, {start + kShowcaseRestSeconds, 0.0f},
          {start + kShowcaseHoldSeconds, kShowcaseItemTurnDegrees}};
}

}  // namespace

// Works out to 90 degrees per rest length: 0 degrees at time 0, 90 (straight above the centre) at
// the first rest, 180 at twice that, and a full circle after four. The result is relative to the
// grid's centre, so the caller adds kShowcaseGlossAt.
Vector3f ShowcaseGlossLightAt(float seconds) {
  const float a = (90.0f + 90.0f * (seconds - kShowcaseRestSeconds) / kShowcaseRestSeconds) * DEG_TO_RAD;
  return Vector3f(kShowcaseGlossLightRadius * std::cos(a), kShowcaseGlossLightRadius * std::sin(a),
                  kShowcaseGlossLightZ);
}

// Turns the side camera's offset from the billboard about the y axis, keeping its height and
// distance. At 0 degrees it gives the side camera's own location; at 90 an offset of (0, y, 1)
// becomes (1, y, 0). The target is the billboard at any angle.
DemoCameraS ShowcaseOrbitedSide(float degrees) {
  const float a = degrees * DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
  const Vector3f away = kShowcaseSideCamera.location - kShowcaseBillboardAt;
  return {kShowcaseBillboardAt + Vector3f(away.x * c + away.z * s, away.y, -away.x * s + away.z * c),
          kShowcaseBillboardAt};
}

namespace {

// Place and turn are keyed at the same three times from the same aim, so that at each key the
// camera looks at the billboard. A new key has to go into both tracks.
void Orbit(CameraNode* side, float start) {
  std::vector<PathKeyS> path;
  std::vector<RotationKeyS> turns;
  const float degrees[3] = {-kShowcaseOrbitDegrees, 0.0f, kShowcaseOrbitDegrees};
  const float at[3] = {start, start + kShowcaseRestSeconds, start + kShowcaseHoldSeconds};
  for (int i = 0; i < 3; ++i) {
    const DemoCameraS aim = ShowcaseOrbitedSide(degrees[i]);
    path.push_back({at[i], aim.location});
    turns.push_back({at[i], AimRotation(aim)});
  }
  FollowPath(side, "Side orbit", path);
  RotateOnTrack(side, "Side aim", turns);
}

}  // namespace

// Makes the items first, then the tracks, then the cameras, since the tracks need the finished
// meshes and lights. The temporaries hold counted references until Group takes the children.
CountedRef<Node> ShowcaseScene() {
  // Chosen so that tan(fov / 2) x distance is equal for both cameras: at rest they see the same
  // stretch of the z = 0 plane and its items look equally large. A near view of 60 degrees from 5
  // units would give about 32.2 degrees from 10.
  const float far_fov =
      2.0f * std::atan(std::tan(kShowcaseNearFov * 0.5f * DEG_TO_RAD) * kShowcaseNearZ / kShowcaseFarZ) * RAD_TO_DEG;
  BumpQuadS bumped = BumpMappedQuad("Bump quad", kShowcaseItemSize, kShowcaseNormalMap, kShowcaseBumpDegrees);
  bumped.quad->localTranslate = kShowcaseBumpAt;
  // One light object goes both to the grid's light state, through GlossyGrid, and to the lamp node
  // further down, so moving the lamp moves the highlight.
  auto* gloss_light = new PointLight;
  CountedRef<TriMesh> glossy = GlossyGrid(gloss_light);
  CountedRef<TriMesh> plane = QuadAt("Plane", kShowcasePlaneSize, kShowcasePlaneColor, kShowcaseShadowAt);
  CountedRef<TriMesh> caster =
      QuadAt("Caster", kShowcaseCasterSize, kShowcaseCasterColor, kShowcaseShadowAt + kShowcaseCasterOffset);
  CountedRef<TriMesh> print = ShadowPrint();
  CountedRef<Node> lights = Lights();
  // The first two holds: the near camera's, then the far one's.
  const float near_hold = 0, far_hold = kShowcaseHoldSeconds, lit_hold = 2 * kShowcaseHoldSeconds,
              side_hold = 3 * kShowcaseHoldSeconds;
  const Vector3f slide(kShowcaseSlide, 0, 0);
  // The caster and its print get the same offsets around their own rest positions, so the print
  // stays in step with the caster. For a rest at x = 1 and a slide of 0.5 the keys run 0.5, 1,
  // 1.5, 1, 0.5 over two holds, ending where they began.
  for (TriMesh* slider : {caster.Get(), print.Get()}) {
    const Vector3f rest = slider->localTranslate;
    FollowPath(slider, "Slide", {{near_hold, rest - slide}, {near_hold + kShowcaseRestSeconds, rest},
                                 {far_hold, rest + slide}, {far_hold + kShowcaseRestSeconds, rest},
                                 {lit_hold, rest - slide}});
  }
  // The bump map's and the gloss map's lights move through the first two
  // holds, up to the cut to the lit row.
  CountedRef<LightNode> bump_lamp = Lamp("Bump lamp", bumped.bump->GetLight().Get());
  // The track below sets only the lamp's turn, so its place is fixed here.
  bump_lamp->localTranslate = kShowcaseBumpAt;
  std::vector<RotationKeyS> circle;
  // The same angle BumpMappedQuad was given, so the moving light starts from the tilt the quad was
  // built for.
  const Quaternion tilt = Quaternion::FromAxisAngle(kShowcaseBumpDegrees * DEG_TO_RAD, Vector3f(0, 1, 0));
  // The product applies the tilt first and then the turn about z, so the light's direction sweeps
  // a cone of constant tilt around the quad's normal. The turn is zero at the first rest: at 45
  // degrees per second and a rest of 2 seconds the keys at 0, 2 and 4 stand at -90, 0 and 90
  // degrees.
  for (float t = near_hold; t <= lit_hold; t += kShowcaseRestSeconds) {
    const float round = kShowcaseBumpCircleDegrees * (t - kShowcaseRestSeconds);
    circle.push_back({t, Quaternion::FromAxisAngle(round * DEG_TO_RAD, Vector3f(0, 0, 1)) * tilt});
  }
  RotateOnTrack(bump_lamp.Get(), "Bump light circle", circle);
  CountedRef<LightNode> gloss_lamp = Lamp("Gloss lamp", gloss_light);
  std::vector<PathKeyS> round;
  // Eight keys per rest, 90 / 8 = 11.25 degrees apart, keep the path close to a circle between
  // keys.
  for (float t = near_hold; t <= lit_hold; t += kShowcaseRestSeconds / 8.0f)
    round.push_back({t, kShowcaseGlossAt + ShowcaseGlossLightAt(t)});
  FollowPath(gloss_lamp.Get(), "Gloss light path", round);
  // The lookup may return the holder, which is a Node, or the mesh, for which the cast to Node
  // gives null and leaves the pointer as it is. Either way the mesh is what turns, while the
  // holder keeps its place.
  for (const char* grid : {"Directional", "Spot"})
    if (auto* quad = ObjectCast<Spatial>(lights->FindByName(grid))) {
      // The grid itself, below its holder of the same name.
      if (auto* holder = ObjectCast<Node>(quad)) quad = holder->ChildAt(0).Get();
      TurnOnTrack(quad, "Grid turn", Vector3f(0, 1, 0), TurnThrough(lit_hold));
    }
  // Drifts from the upper left to the lower right while closing in by two units, passing the
  // centre at rest.
  CountedRef<CameraNode> near_camera = CameraRig("Near", Vector3f(0, 0, kShowcaseNearZ), kShowcaseNearFov);
  FollowPath(near_camera.Get(), "Near move",
             Hold(near_hold, {-0.8f, 0.3f, kShowcaseNearZ + 1}, {0, 0, kShowcaseNearZ}, {0.8f, -0.3f, kShowcaseNearZ - 1}));
  // The matched field of view holds at the rest distance; before and after it the dolly changes
  // how large the items look.
  CountedRef<CameraNode> far_camera = CameraRig("Far", Vector3f(0, 0, kShowcaseFarZ), far_fov);
  FollowPath(far_camera.Get(), "Far dolly",
             Hold(far_hold, {0, 0, kShowcaseFarFromZ}, {0, 0, kShowcaseFarZ}, {0.5f, 0, kShowcaseFarZ + 2}));
  // Level with the second row, which lies kShowcaseLitY away from the first, and swinging evenly
  // to both sides of its rest.
  CountedRef<CameraNode> lit_camera = CameraRig("Lit", Vector3f(0, kShowcaseLitY, kShowcaseNearZ), kShowcaseNearFov);
  const Vector3f lit_rest(0, kShowcaseLitY, kShowcaseNearZ);
  FollowPath(lit_camera.Get(), "Lit move",
             Hold(lit_hold, lit_rest - kShowcaseLitSwing, lit_rest, lit_rest + kShowcaseLitSwing));
  CountedRef<CameraNode> side_camera = AimedCameraRig("Side", kShowcaseSideCamera, kShowcaseNearFov);
  Orbit(side_camera.Get(), side_hold);
  // Each row gets its own backdrop, placed the same way relative to the row's y, so that both rows
  // have the same background.
  auto backdrop = [](const char* name, float y) {
    return Backdrop(name, Vector3f(0, y + kShowcaseBackdropTop, kShowcaseBackdropZ), kShowcaseBackdropHalfWidth,
                    kShowcaseBackdropHeight, kShowcaseBackdropCell);
  };
  // The effect nodes' members stay in the ordinary graph, so that they are
  // updated; each effect node hides its own and draws them itself. The
  // backdrops come first: drawn first, everything else lies over them.
  return Group("Showcase", {backdrop("Backdrop", 0).Get(), backdrop("Lit backdrop", kShowcaseLitY).Get(),
                            near_camera.Get(), far_camera.Get(), lit_camera.Get(), side_camera.Get(),
                            bump_lamp.Get(), gloss_lamp.Get(), bumped.quad.Get(), bumped.bump.Get(), glossy.Get(), Gloss(glossy.Get()).Get(), plane.Get(), caster.Get(),
                            Shadow(caster.Get(), plane.Get()).Get(), print.Get(), Levels().Get(), lights.Get(),
                            Billboard().Get(), Shaded().Get()});
}

}  // namespace make_scene
