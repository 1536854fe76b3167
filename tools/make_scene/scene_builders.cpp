/*
 * Builds meshes, lights, cameras and render states, assembles them into small scenes, lists the
 * scenes by name and streams objects to memory or a file. A shape builder lays out corners
 * counter-clockwise, AddFace turns them into triangles of the asked winding, and ColoredMesh
 * copies the lists into containers and adds the model effect. Group and SwitchTree seat children
 * through Holding in list order, and a scene that adds more children later goes on from the next
 * free slot. State builders return plain new objects for the caller to attach at once, while
 * meshes and nodes come back counted. NamedScenes ties each name to a builder function, which runs
 * only when a caller invokes it.
 */
#include "tools/make_scene/scene_builders.h"

#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>

#include "scenegraph/core/object_stream.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/planar_reflection.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/switch_node.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/animated_scene.h"
#include "tools/make_scene/animation_scene.h"
#include "tools/make_scene/bump_scene.h"
#include "tools/make_scene/clod_scene.h"
#include "tools/make_scene/effects_scene.h"
#include "tools/make_scene/motion_scenes.h"
#include "tools/make_scene/moving_scene.h"
#include "tools/make_scene/partition_scenes.h"
#include "tools/make_scene/point_effects_scene.h"
#include "tools/make_scene/surfaces_scene.h"
#include "tools/make_scene/terrain_scene.h"
#include "tools/make_scene/turning_morph_scene.h"

namespace make_scene {
namespace {

// A mesh of the corners and triangle list, coloured per vertex, drawn by its
// model effect; with normals, and texture coordinates on unit 0, when one
// per corner is given.
CountedRef<TriMesh> ColoredMesh(const char* name, const std::vector<Vector3f>& corners,
                                const std::vector<ColorRGB>& colors, const std::vector<int32_t>& triangles,
                                const std::vector<Vector3f>& normals = {}, const std::vector<Vector2f>& uvs = {}) {
  // The corner list sets the vertex count for every container. The colour list has to be at least
  // as long, since the loop below reads it by the same index without a size test.
  const auto count = static_cast<int32_t>(corners.size());
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(count));
  CountedRef<SmartColorRGBDataContainer> tints(new SmartColorRGBDataContainer(count));
  CountedRef<SmartVector3fDataContainer> facing;
  CountedRef<SmartVector2fDataContainer> texels;
  // The two optional lists are recognised by length alone: one that does not match the corner
  // count, such as the empty default, leaves its container null and the mesh goes without that
  // attribute.
  if (normals.size() == corners.size()) facing = new SmartVector3fDataContainer(count);
  if (uvs.size() == corners.size()) texels = new SmartVector2fDataContainer(count);
  for (int32_t i = 0; i < count; ++i) {
    (*vertices)[i] = corners[static_cast<size_t>(i)];
    (*tints)[i] = colors[static_cast<size_t>(i)];
    if (facing) (*facing)[i] = normals[static_cast<size_t>(i)];
    if (texels) (*texels)[i] = uvs[static_cast<size_t>(i)];
  }
  const auto index_count = static_cast<int32_t>(triangles.size());
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(index_count));
  for (int32_t i = 0; i < index_count; ++i) (*indices)[i] = triangles[static_cast<size_t>(i)];
  // TriMesh takes a triangle count, not an index count, so the list has to hold whole triples: a
  // quad's 6 indices give 2 triangles, a cube's 36 give 12.
  CountedRef<TriMesh> mesh(
      new TriMesh(count, vertices.Get(), facing.Get(), tints.Get(), texels.Get(), index_count / 3, indices.Get()));
  mesh->SetName(name);
  mesh->AddEffect(new EffectModel);
  return mesh;
}

// Seats the children in a newly made node and returns it under its own type, so that SwitchTree
// can still reach the switch's methods. The children arrive as plain pointers, often from
// temporaries that last only until the calling expression ends, so they must be seated before this
// returns. Slots follow the list from 0; SwitchTree's active index and the callers' later PutChild
// numbers count on that.
template <class N>
CountedRef<N> Holding(N* node, const char* name, std::initializer_list<Spatial*> children) {
  CountedRef<N> held(node);
  held->SetName(name);
  int32_t slot = 0;
  for (Spatial* child : children) held->PutChild(slot++, child);
  return held;
}

CountedRef<Node> QuadScene() {
  return Group("Quad scene", {CameraRig("Camera", Vector3f(0, 0, 4), 45).Get(),
                              ColoredQuad("Quad", 2.0f,
                                          {ColorRGB(1, 0, 0), ColorRGB(0, 1, 0), ColorRGB(0, 0, 1), ColorRGB(1, 1, 0)},
                                          WindingE::clockwise)
                                  .Get()});
}

CountedRef<Node> CubeScene() {
  // Turned so that three faces show, and drawn with its nearest faces on top.
  CountedRef<TriMesh> cube = ColoredCube("Cube", 1.5f, WindingE::clockwise);
  // The right factor acts first: 35 degrees about y, then 30 about x. That turns the +z, +y and -x
  // faces towards the camera at z = 5.
  cube->localRotate = Quaternion::FromAxisAngle(30.0f * DEG_TO_RAD, Vector3f(1, 0, 0)) *
                      Quaternion::FromAxisAngle(35.0f * DEG_TO_RAD, Vector3f(0, 1, 0));
  CountedRef<Node> scene = Group("Cube scene", {CameraRig("Camera", Vector3f(0, 0, 5), 45).Get(), cube.Get()});
  scene->AttachState(DepthTest());
  return scene;
}

}  // namespace

CountedRef<Node> PlayerCubeScene() {
  CountedRef<TriMesh> cube = ColoredCube("Cube", kPlayerCubeSize, WindingE::clockwise);
  CountedRef<TriMesh> marker = ColoredQuad("Marker", kPlayerMarkerSize, kPlayerMarkerColor, WindingE::clockwise);
  marker->localTranslate = Vector3f(kPlayerMarkerX, 0, 0);
  return Group("Player cube", {CameraRig("Camera", Vector3f(0, 0, kPlayerCameraZ), 60).Get(), cube.Get(), marker.Get()});
}

namespace {

// Cameras under a switch node and under a plain node, one of them with a
// camera of its own below it.
CountedRef<Node> CameraRigs() {
  CountedRef<CameraNode> outer = CameraRig("Outer", Vector3f(0, 0, 6), 60);
  // The inner rig's location is relative to the outer one, so it stands at (0, 1, 6) in the scene.
  outer->PutChild(0, CameraRig("Inner", Vector3f(0, 1, 0), 30).Get());
  CountedRef<SwitchNode> views =
      SwitchTree("Views", {CameraRig("Front", Vector3f(0, 0, 4), 45).Get(), outer.Get()}, 0);
  CountedRef<Node> side = Group("Side", {CameraRig("Side camera", Vector3f(4, 0, 0), 45).Get()});
  return Group("Camera rigs", {views.Get(), side.Get(), ColoredQuad("Quad", 2.0f, ColorRGB(1, 1, 1), WindingE::clockwise).Get()});
}

CountedRef<Node> SwitchScene() {
  // The last argument counts from 0 in list order, so 1 selects the green quad.
  CountedRef<SwitchNode> choice = SwitchTree("Choice",
                                             {ColoredQuad("Red", 2.0f, ColorRGB(1, 0, 0), WindingE::clockwise).Get(),
                                              ColoredQuad("Green", 2.0f, ColorRGB(0, 1, 0), WindingE::clockwise).Get(),
                                              ColoredQuad("Blue", 2.0f, ColorRGB(0, 0, 1), WindingE::clockwise).Get()},
                                             1);
  return Group("Switch scene", {CameraRig("Camera", Vector3f(0, 0, 4), 45).Get(), choice.Get()});
}

// The two triangles of a four-corner face, counter-clockwise, in that sense.
void AddFace(int32_t first, WindingE winding, std::vector<int32_t>& triangles) {
  // Both tables expect four consecutive corners, counter-clockwise from first; the clockwise one
  // swaps the last two indices of each triangle. With first = 4, clockwise appends 4, 6, 5, 4, 7,
  // 6.
  static constexpr int32_t kCounterClockwise[6] = {0, 1, 2, 0, 2, 3};
  static constexpr int32_t kClockwise[6] = {0, 2, 1, 0, 3, 2};
  for (int32_t k : winding == WindingE::clockwise ? kClockwise : kCounterClockwise) triangles.push_back(first + k);
}

}  // namespace

// The quad lies in the xy plane around the origin. The colours go with the corners in their order:
// lower left, lower right, upper right, upper left. No normals are passed, so a quad that is to be
// lit needs a mesh built with them, as in LitQuadScene.
CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB (&corners)[4], WindingE winding) {
  const float h = size * 0.5f;
  std::vector<int32_t> triangles;
  AddFace(0, winding, triangles);
  return ColoredMesh(name, {Vector3f(-h, -h, 0), Vector3f(h, -h, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0)},
                     {corners[0], corners[1], corners[2], corners[3]}, triangles);
}

// Takes the surface half of a look; LightTheLook takes the light half. Both set specular to black,
// so a lit look shows no highlight. The object comes back without a counted reference, and callers
// pass it straight to AttachState.
MaterialState* LookMaterial(const LitLookS& look) {
  auto* material = new MaterialState;
  material->emissive = look.emissive;
  material->ambient = look.ambient;
  material->diffuse = look.diffuse;
  material->specular = ColorRGB(0, 0, 0);
  return material;
}

void LightTheLook(const LitLookS& look, Light* light) {
  light->ambient = look.light_ambient;
  light->diffuse = look.light_diffuse;
  light->specular = ColorRGB(0, 0, 0);
  light->intensity = look.intensity;
}

// Depth test and write, less-or-equal.
ZBufferState* DepthTest() {
  auto* depth = new ZBufferState;
  depth->enabled = true;
  depth->write = true;
  // Less-or-equal lets a surface drawn later at the same depth replace the earlier one; a strict
  // less would keep the first.
  depth->compare = CompareFunction::LEQUAL;
  return depth;
}

// Weights the new colour by its alpha and the colour already drawn by the rest: alpha 0.25 gives a
// quarter of the new and three quarters of the old. The result therefore depends on what was drawn
// before.
BlendingState* AlphaBlending() {
  auto* blend = new BlendingState;
  blend->enabled = true;
  blend->srcFunc = BlendingState::SRC_ALPHA;
  blend->dstFunc = BlendingState::ONE_MINUS_SRC_ALPHA;
  return blend;
}

// Lights the given root as a side effect: the light state is attached to it here, while the
// returned lamp is still outside the graph and the caller has to seat it. The one light is shared
// by the lamp node, which carries the location, and by the light state, so a change to the light
// reaches both.
CountedRef<LightNode> LookLamp(const LitLookS& look, const Vector3f& location, Node& root) {
  auto* light = new PointLight;
  light->SetName("Lamp");
  LightTheLook(look, light);
  CountedRef<LightNode> lamp(new LightNode);
  lamp->SetName("Lamp");
  lamp->SetLight(light);
  lamp->localTranslate = location;
  auto* lights = new LightState;
  lights->AttachLight(light);
  root.AttachState(lights);
  return lamp;
}

TextureState* PictureTextures(const char* name, const char* picture, int32_t filter, int32_t apply, int32_t uv_mode) {
  auto* texture = new Texture;
  texture->SetName(name);
  texture->filter = filter;
  texture->apply = apply;
  texture->uvMode = uv_mode;
  texture->SetImage(new Image(picture));
  auto* textures = new TextureState;
  // The texture goes to unit 0, the unit for which ColoredMesh supplies texture coordinates.
  textures->SetTexture(0, texture);
  return textures;
}

CountedRef<Node> LitQuadScene() {
  const float h = kLitQuadSize * 0.5f;
  const ColorRGB white(1, 1, 1);
  const Vector3f up(0, 0, 1);
  std::vector<int32_t> triangles;
  AddFace(0, WindingE::clockwise, triangles);
  CountedRef<TriMesh> quad =
      ColoredMesh("Lit quad", {Vector3f(-h, -h, 0), Vector3f(h, -h, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0)},
                  {white, white, white, white}, triangles, {up, up, up, up});
  quad->AttachState(LookMaterial(kLitLook));
  // The root is made with the camera alone because LookLamp needs an existing root to attach its
  // light state to. The camera fills slot 0, so lamp and quad go into 1 and 2.
  CountedRef<Node> root = Group("Lit scene", {CameraRig("Camera", Vector3f(0, 0, kLitCameraZ), 60).Get()});
  root->PutChild(1, LookLamp(kLitLook, Vector3f(0, 0, kLitLightZ), *root).Get());
  root->PutChild(2, quad.Get());
  return root;
}

CountedRef<TriMesh> PictureQuad(const char* name, float size, const char* picture, int32_t uv_mode) {
  const float h = size * 0.5f;
  const ColorRGB white(1, 1, 1);
  std::vector<int32_t> triangles;
  AddFace(0, WindingE::clockwise, triangles);
  // Texture rows run from the picture's top row at t = 0, so the top corners
  // take t = 0 and the picture stands upright in the scene.
  CountedRef<TriMesh> quad =
      ColoredMesh(name, {Vector3f(-h, -h, 0), Vector3f(h, -h, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0)},
                  {white, white, white, white}, triangles, {},
                  {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)});
  // Nearest filtering keeps hard edges between the texels, and REPLACE shows their colours without
  // the vertex colours having a say.
  quad->AttachState(PictureTextures("Texels", picture, Texture::NEAREST, Texture::REPLACE, uv_mode));
  return quad;
}

CountedRef<Node> TexturedQuadScene() {
  CountedRef<TriMesh> quad = PictureQuad("Textured quad", kTexturedQuadSize, kTexelsFile, Texture::CLAMP_S_CLAMP_T);
  return Group("Textured scene", {CameraRig("Camera", Vector3f(0, 0, kTexturedCameraZ), 60).Get(), quad.Get()});
}

CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB& color, WindingE winding) {
  const ColorRGB corners[4] = {color, color, color, color};
  return ColoredQuad(name, size, corners, winding);
}

namespace {

// A cube of edge size around the origin, face by face: +x, -x, +y, -y, +z,
// -z, four corners each (counter-clockwise from outside, from the lower
// left), its two triangles wound as asked, the outward normal per corner,
// and per corner the face's texture coordinates when a crop is given.
struct CubeMeshS {
  // The per-corner lists run in parallel, 24 entries each for six faces, and triangles holds 36
  // indices into them. Without a crop uvs stays empty, which ColoredMesh takes as no texture
  // coordinates.
  std::vector<Vector3f> corners, normals;
  std::vector<ColorRGB> colors;
  std::vector<Vector2f> uvs;
  std::vector<int32_t> triangles;
};

// Each face gets four corners of its own, although the faces meet at the same eight points,
// because normal, colour and texture coordinates differ from face to face. A null crop means no
// texture coordinates.
CubeMeshS CubeFaces(float size, WindingE winding, const PictureCropS* crop) {
  const float h = size * 0.5f;
  // Per face: the outward axis and two edge directions whose cross product
  // points along it: corners counter-clockwise from outside.
  struct FaceS {
    Vector3f normal, u, v;
    ColorRGB color;
  };
  const FaceS faces[6] = {
      {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), ColorRGB(1, 0, 0)},
      {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0), ColorRGB(0, 1, 1)},
      {Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), ColorRGB(0, 1, 0)},
      {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), ColorRGB(1, 0, 1)},
      {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), ColorRGB(0, 0, 1)},
      {Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0), ColorRGB(1, 1, 0)},
  };
  CubeMeshS mesh;
  for (const FaceS& face : faces) {
    // The index of the face's first corner has to be read before its four corners are appended: 0,
    // 4, 8 and so on up to 20.
    const auto first = static_cast<int32_t>(mesh.corners.size());
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // The picture stands upright on the sides (up +y) and has its top
    // towards -z on the top face, +z on the bottom one. Seen from outside its
    // right lies along up x normal, but the scene player's view mirrors the
    // screen, so the crop's left edge goes there to read the right way round.
    const Vector3f up = face.normal.y != 0.0f ? Vector3f(0, 0, -face.normal.y) : Vector3f(0, 1, 0);
    const Vector3f right = up.Cross(face.normal);
    for (const auto& s : signs) {
      const Vector3f offset = face.u * s[0] + face.v * s[1];
      // Normal and offset have components of 0 or ±1, so scaling their sum by h lands on a cube
      // corner. For size 1.5 the +x face's first corner is (1, -1, -1) times 0.75, or (0.75,
      // -0.75, -0.75).
      mesh.corners.push_back((face.normal + offset) * h);
      mesh.colors.push_back(face.color);
      mesh.normals.push_back(face.normal);
      // The offset is 1 or -1 along both right and up, so the signs pick a crop edge without ties.
      // On the +z face right is +x: the lower left corner (-1, -1) takes (s1, t1) and the upper
      // right one (s0, t0).
      if (crop)
        mesh.uvs.emplace_back(right.Dot(offset) > 0 ? crop->s0 : crop->s1, up.Dot(offset) > 0 ? crop->t0 : crop->t1);
    }
    AddFace(first, winding, mesh.triangles);
  }
  return mesh;
}

}  // namespace

CountedRef<TriMesh> ColoredCube(const char* name, float size, WindingE winding, bool with_normals) {
  const CubeMeshS cube = CubeFaces(size, winding, nullptr);
  return ColoredMesh(name, cube.corners, cube.colors, cube.triangles,
                     with_normals ? cube.normals : std::vector<Vector3f>{});
}

namespace {

// The demo's floor, wound counter-clockwise from above so that the mirror
// takes +y as its normal; without culling it shows in the scene player's
// mirrored view all the same.
CountedRef<TriMesh> DemoFloor() {
  const float w = kDemoFloorHalfWidth, y = kDemoFloorY;
  const ColorRGB grey(0.5f, 0.5f, 0.5f);
  const Vector3f up(0, 1, 0);
  std::vector<int32_t> triangles;
  AddFace(0, WindingE::counter_clockwise, triangles);
  // The corners run near left, near right, far right, far left. That is counter-clockwise from
  // above only while kDemoFloorNearZ is greater than kDemoFloorFarZ; the other way round the
  // triangles would face down.
  CountedRef<TriMesh> floor = ColoredMesh(
      "Floor",
      {Vector3f(-w, y, kDemoFloorNearZ), Vector3f(w, y, kDemoFloorNearZ), Vector3f(w, y, kDemoFloorFarZ),
       Vector3f(-w, y, kDemoFloorFarZ)},
      {grey, grey, grey, grey}, triangles, {up, up, up, up});
  auto* both_sides = new CullState;
  both_sides->enabled = false;
  floor->AttachState(both_sides);
  floor->AttachState(LookMaterial(kDemoFloorLook));
  return floor;
}

}  // namespace

CountedRef<Node> DemoScene(const char* picture, const PictureCropS& crop) {
  const CubeMeshS faces = CubeFaces(kDemoCubeSize, WindingE::clockwise, &crop);
  CountedRef<TriMesh> cube = ColoredMesh("Cube", faces.corners, faces.colors, faces.triangles, faces.normals, faces.uvs);
  cube->AttachState(LookMaterial(kDemoCubeLook));
  cube->AttachState(PictureTextures("Picture", picture, Texture::LINEAR, Texture::MODULATE, Texture::CLAMP_S_CLAMP_T));
  CountedRef<TriMesh> floor = DemoFloor();
  CountedRef<PlanarReflection> mirror(new PlanarReflection(cube.Get(), floor.Get(), kDemoReflectance));
  mirror->SetName("Mirror");
  CountedRef<Node> root = Group("Demo scene", {AimedCameraRig("Front", kDemoCameras[0], 60).Get(),
                                               AimedCameraRig("Side", kDemoCameras[1], 60).Get()});
  // One lamp lights both cube and floor with the light values of kDemoCubeLook; of kDemoFloorLook
  // only the material part is used. Slots 0 and 1 are already taken by the two cameras.
  root->PutChild(2, LookLamp(kDemoCubeLook, Vector3f(0, 0, kLitLightZ), *root).Get());
  // Cube and floor stay in the ordinary graph, so that they are updated;
  // the mirror hides them from the ordinary walk and draws them itself.
  root->PutChild(3, cube.Get());
  root->PutChild(4, floor.Get());
  root->PutChild(5, mirror.Get());
  root->AttachState(DepthTest());
  return root;
}

// The location is given to the node and to the camera itself, and the field of view both to
// SetPerspective and to the fov field, so a change to either has to be made in both places. The
// view has a 4:3 aspect and clips at 1 and 100, so anything nearer than one unit is cut away.
CountedRef<CameraNode> CameraRig(const char* name, const Vector3f& location, float fov_degrees) {
  CountedRef<CameraNode> rig(new CameraNode);
  rig->SetName(name);
  rig->localTranslate = location;
  auto* camera = new Camera;
  camera->SetName(name);
  camera->SetPerspective(fov_degrees, 4.0f / 3.0f, 1.0f, 100.0f);
  camera->fov = fov_degrees;
  camera->SetLocation(location);
  rig->SetCamera(camera);
  return rig;
}

// Finds the rotation that turns a camera looking along -z towards the target. Location and target
// must differ, or there is no direction to normalise. The view has to be of unit length before its
// y goes into asin, which accepts only -1 to 1.
Quaternion AimRotation(const DemoCameraS& aim) {
  Vector3f view = aim.target - aim.location;
  view.Normalize();
  // Turned about x to the view's height, then about y.
  const float pitch = std::asin(view.y);
  // A view along +x gives atan2(-1, -0), a yaw of -90 degrees, which carries -z onto +x. The minus
  // signs count even for zeros: straight up, as in the BSP along scene, atan2(-0, -0) is -pi and
  // not 0, and that half turn leaves the camera's up at -z.
  const float yaw = std::atan2(-view.x, -view.z);
  return Quaternion::FromAxisAngle(yaw, Vector3f(0, 1, 0)) * Quaternion::FromAxisAngle(pitch, Vector3f(1, 0, 0));
}

CountedRef<CameraNode> AimedCameraRig(const char* name, const DemoCameraS& aim, float fov_degrees) {
  CountedRef<CameraNode> rig = CameraRig(name, aim.location, fov_degrees);
  rig->localRotate = AimRotation(aim);
  return rig;
}

// Lays a square grid of (cells + 1) squared shared vertices, row by row, so vertex (i, j) has
// index j * side + i. The callback is asked once per vertex, with its position, for the normal.
// Two cells a side give 9 vertices and 8 triangles.
CountedRef<TriMesh> GridQuad(const char* name, float size, int32_t cells, WindingE winding,
                             const std::function<Vector3f(const Vector3f&)>& normal) {
  std::vector<Vector3f> corners, normals;
  const int32_t side = cells + 1;
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      corners.push_back(GridVertex(size, cells, i, j));
      normals.push_back(normal(corners.back()));
    }
  std::vector<int32_t> triangles;
  std::vector<int32_t> cell;
  for (int32_t j = 0; j < cells; ++j)
    for (int32_t i = 0; i < cells; ++i) {
      // The cell's corners counter-clockwise from its lower left, as a quad's.
      const int32_t first = j * side + i;
      // AddFace appends, so the scratch list is emptied for each cell; otherwise the indices of
      // earlier cells would be added again.
      cell.clear();
      AddFace(0, winding, cell);
      // Maps a quad's corners 0 to 3 to grid vertices. With 2 cells a side, the cell at i = 1, j =
      // 0 has corners 1, 2, 5, 4, and clockwise winding gives 1, 5, 2 and 1, 4, 5.
      const int32_t at[4] = {first, first + 1, first + side + 1, first + side};
      for (int32_t k : cell) triangles.push_back(at[k]);
    }
  return ColoredMesh(name, corners, std::vector<ColorRGB>(corners.size(), ColorRGB(1, 1, 1)), triangles, normals);
}

CountedRef<Node> Group(const char* name, std::initializer_list<Spatial*> children) {
  return Holding(new Node, name, children);
}

CountedRef<SwitchNode> SwitchTree(const char* name, std::initializer_list<Spatial*> children, int32_t active) {
  CountedRef<SwitchNode> node = Holding(new SwitchNode, name, children);
  node->SetActiveChild(active);
  return node;
}

// On failure it returns false and leaves bytes as it was; on success the old content is replaced.
// The stream's buffer is copied and then freed with the unique_ptr.
bool StreamBytes(std::initializer_list<Object*> top_level, std::vector<uint8_t>& bytes) {
  ObjectStream stream;
  for (Object* object : top_level) stream.Insert(object);
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  if (!stream.SaveToMemory(buffer, size)) return false;
  bytes.assign(buffer.get(), buffer.get() + size);
  return true;
}

bool WriteSceneFile(const char* path, std::initializer_list<Object*> top_level) {
  ObjectStream stream;
  for (Object* object : top_level) stream.Insert(object);
  return stream.SaveToFile(path);
}

// The table is built on the first call and stays for the rest of the program. It holds the
// builders' addresses, so listing the scenes builds none of them. Entries for scenes with a
// picture also name its file, and some add a further item for the picture itself.
const std::vector<NamedSceneS>& NamedScenes() {
  static const std::vector<NamedSceneS> scenes = {
      {"quad", "a camera and a quad with a colour per corner", &QuadScene},
      {"cube", "a camera and a cube with a colour per face", &CubeScene},
      {"cameras", "cameras under a switch node and a plain node, one below another", &CameraRigs},
      {"switch", "a camera and a switch node showing the second of three quads", &SwitchScene},
      {"player-cube", "a cube and a marker quad at +x, wound to face the scene player's camera", &PlayerCubeScene},
      {"lit-quad", "a quad with a material lit by a point light straight above it", &LitQuadScene},
      {"animated-quad", "the lit quad with a colour track on its diffuse colour and a hold track hiding it",
       &AnimatedLitQuadScene},
      {"rolled-target-camera", "a target camera with a roll track, turned by its view flip to three marker quads",
       &RolledTargetCameraScene},
      {"textured-quad", "a quad showing the 2 x 2 picture of texels nearest-filtered", &TexturedQuadScene,
       kTexelsFile},
      {"bump-quad", "a quad bump-mapped over a flat normal map, lit 60 degrees off its normal", &BumpQuadScene,
       kNormalMapFile, kNormalMapPicture},
      {"bezier-patches", "two vertex-coloured Bezier patches tessellated at level 4 under a translated node",
       &BezierPatchesScene},
      {"bsp-front", "a BSP node, red quad on its positive side over blue on its negative, seen from the positive",
       &BspFrontScene},
      {"bsp-back", "the same BSP node seen from its negative side", &BspBackScene},
      {"bsp-along", "a BSP node seen from within its plane, blue quad above, red below", &BspAlongScene},
      {"portals", "three rooms joined by open portals, the far room's green quad seen from the first", &PortalScene},
      {"portals-closed", "the three rooms with the portal to the far room stored closed", &PortalClosedScene},
      {"bezier-tube", "a vertex-coloured cubic half tube and cubic triangle patch tessellated at level 4",
       &BezierTubeScene},
      {"turning-morph", "a bar turned by a quaternion track and a square morphing to a diamond and half way back",
       &TurningMorphScene},
      {"clod-sphere", "a continuous-LOD sphere of 512 triangles stored at record 150, 212 triangles left",
       &ClodSphereScene},
      {"skinned-grid", "a white grid skinned to two bones, the tip bone turned a quarter by a keyframe over 2 s",
       &SkinnedGridScene},
      {"ik-arm", "a two-link arm solved end to root, its effector's marker put on the target", &IKArmScene},
      {"moving-point", "a quad whose corner a point controller moves along +x through a shared point set",
       &MovingPointScene},
      {"terrain-page", "a 33 x 33 terrain page with a central ridge, in one green, seen from straight above",
       &TerrainPageScene},
      {"point-effects", "three cubes with billboards, spikes and a circling billboard with a trail on them",
       &PointEffectsScene},
      {"moving-quads", "a quad on a Vector3 track and an Euler compound, another on a keyframe controller",
       &MovingQuadsScene},
      {"texture-effects",
       "the textured quad leaning back, its picture sliding under a texture transformer and raised in lit "
       "relief by its alpha, and two merging metaballs",
       &TextureEffectsScene, kTexelsFile, kReliefPicture},
      {"animation",
       "the demo's animated rows: timeline tracks, deformers, point and texture effects, a drifting camera per row",
       &AnimationScene, kEffectsPictureFile, kEffectsPictureTexels},
  };
  return scenes;
}

// Matches the whole name, case included, and returns null for an unknown or null name. The pointer
// leads into the static table, so it stays valid and the caller must not free it.
const NamedSceneS* FindScene(const char* name) {
  for (const NamedSceneS& scene : NamedScenes()) {
    if (name && std::strcmp(scene.name, name) == 0) return &scene;
  }
  return nullptr;
}

}  // namespace make_scene
