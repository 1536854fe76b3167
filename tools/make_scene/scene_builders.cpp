#include "tools/make_scene/scene_builders.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "scenegraph/core/object_stream.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/switch_node.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/bump_scene.h"

namespace make_scene {
namespace {

// A mesh of the corners and triangle list, coloured per vertex, drawn by its
// model effect; with normals, and texture coordinates on unit 0, when one
// per corner is given.
CountedRef<TriMesh> ColoredMesh(const char* name, const std::vector<Vector3f>& corners,
                                const std::vector<ColorRGB>& colors, const std::vector<int32_t>& triangles,
                                const std::vector<Vector3f>& normals = {}, const std::vector<Vector2f>& uvs = {}) {
  const auto count = static_cast<int32_t>(corners.size());
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(count));
  CountedRef<SmartColorRGBDataContainer> tints(new SmartColorRGBDataContainer(count));
  CountedRef<SmartVector3fDataContainer> facing;
  CountedRef<SmartVector2fDataContainer> texels;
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
  CountedRef<TriMesh> mesh(
      new TriMesh(count, vertices.Get(), facing.Get(), tints.Get(), texels.Get(), index_count / 3, indices.Get()));
  mesh->SetName(name);
  mesh->AddEffect(new EffectModel);
  return mesh;
}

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
                              ColoredQuad("Quad", 2.0f, {ColorRGB(1, 0, 0), ColorRGB(0, 1, 0), ColorRGB(0, 0, 1),
                                                         ColorRGB(1, 1, 0)})
                                  .Get()});
}

CountedRef<Node> CubeScene() {
  CountedRef<TriMesh> cube = ColoredCube("Cube", 1.5f);
  return Group("Cube scene", {CameraRig("Camera", Vector3f(0, 0, 5), 45).Get(), cube.Get()});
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
  outer->PutChild(0, CameraRig("Inner", Vector3f(0, 1, 0), 30).Get());
  CountedRef<SwitchNode> views =
      SwitchTree("Views", {CameraRig("Front", Vector3f(0, 0, 4), 45).Get(), outer.Get()}, 0);
  CountedRef<Node> side = Group("Side", {CameraRig("Side camera", Vector3f(4, 0, 0), 45).Get()});
  return Group("Camera rigs", {views.Get(), side.Get(), ColoredQuad("Quad", 2.0f, ColorRGB(1, 1, 1)).Get()});
}

CountedRef<Node> SwitchScene() {
  CountedRef<SwitchNode> choice = SwitchTree("Choice",
                                             {ColoredQuad("Red", 2.0f, ColorRGB(1, 0, 0)).Get(),
                                              ColoredQuad("Green", 2.0f, ColorRGB(0, 1, 0)).Get(),
                                              ColoredQuad("Blue", 2.0f, ColorRGB(0, 0, 1)).Get()},
                                             1);
  return Group("Switch scene", {CameraRig("Camera", Vector3f(0, 0, 4), 45).Get(), choice.Get()});
}

// The two triangles of a four-corner face, counter-clockwise, in that sense.
void AddFace(int32_t first, WindingE winding, std::vector<int32_t>& triangles) {
  static constexpr int32_t kCounterClockwise[6] = {0, 1, 2, 0, 2, 3};
  static constexpr int32_t kClockwise[6] = {0, 2, 1, 0, 3, 2};
  for (int32_t k : winding == WindingE::clockwise ? kClockwise : kCounterClockwise) triangles.push_back(first + k);
}

}  // namespace

CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB (&corners)[4], WindingE winding) {
  const float h = size * 0.5f;
  std::vector<int32_t> triangles;
  AddFace(0, winding, triangles);
  return ColoredMesh(name, {Vector3f(-h, -h, 0), Vector3f(h, -h, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0)},
                     {corners[0], corners[1], corners[2], corners[3]}, triangles);
}

namespace {

// The material of the look, without specular.
MaterialState* LookMaterial(const LitLookS& look) {
  auto* material = new MaterialState;
  material->emissive = look.emissive;
  material->ambient = look.ambient;
  material->diffuse = look.diffuse;
  material->specular = ColorRGB(0, 0, 0);
  return material;
}

// A light node named "Lamp" at the location holding the look's point light,
// which the root's new light state holds.
CountedRef<LightNode> LookLamp(const LitLookS& look, const Vector3f& location, Node& root) {
  auto* light = new PointLight;
  light->SetName("Lamp");
  light->ambient = look.light_ambient;
  light->diffuse = look.light_diffuse;
  light->specular = ColorRGB(0, 0, 0);
  light->intensity = look.intensity;
  CountedRef<LightNode> lamp(new LightNode);
  lamp->SetName("Lamp");
  lamp->SetLight(light);
  lamp->localTranslate = location;
  auto* lights = new LightState;
  lights->AttachLight(light);
  root.AttachState(lights);
  return lamp;
}

}  // namespace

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
  CountedRef<Node> root = Group("Lit scene", {CameraRig("Camera", Vector3f(0, 0, kLitCameraZ), 60).Get()});
  root->PutChild(1, LookLamp(kLitLook, Vector3f(0, 0, kLitLightZ), *root).Get());
  root->PutChild(2, quad.Get());
  return root;
}

CountedRef<Node> LitCubeScene() {
  CountedRef<TriMesh> cube = ColoredCube("Cube", kPlayerCubeSize, WindingE::clockwise, true);
  cube->AttachState(LookMaterial(kLitCubeLook));
  CountedRef<Node> root = Group("Lit cube", {CameraRig("Camera", Vector3f(0, 0, kPlayerCameraZ), 60).Get()});
  root->PutChild(1, LookLamp(kLitCubeLook, Vector3f(0, 0, kLitLightZ), *root).Get());
  root->PutChild(2, cube.Get());
  auto* depth = new ZBufferState;
  depth->enabled = true;
  depth->write = true;
  depth->compare = CompareFunction::LEQUAL;
  root->AttachState(depth);
  return root;
}

CountedRef<Node> TexturedQuadScene() {
  const float h = kTexturedQuadSize * 0.5f;
  const ColorRGB white(1, 1, 1);
  std::vector<int32_t> triangles;
  AddFace(0, WindingE::clockwise, triangles);
  // Texture rows run from the picture's top row at t = 0, so the top corners
  // take t = 0 and the picture stands upright in the scene.
  CountedRef<TriMesh> quad =
      ColoredMesh("Textured quad", {Vector3f(-h, -h, 0), Vector3f(h, -h, 0), Vector3f(h, h, 0), Vector3f(-h, h, 0)},
                  {white, white, white, white}, triangles, {},
                  {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)});
  auto* texture = new Texture;
  texture->SetName("Texels");
  texture->filter = Texture::NEAREST;
  texture->apply = Texture::REPLACE;
  texture->uvMode = Texture::CLAMP_S_CLAMP_T;
  texture->SetImage(new Image(kTexelsFile));
  auto* textures = new TextureState;
  textures->SetTexture(0, texture);
  quad->AttachState(textures);
  return Group("Textured scene", {CameraRig("Camera", Vector3f(0, 0, kTexturedCameraZ), 60).Get(), quad.Get()});
}

CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB& color, WindingE winding) {
  const ColorRGB corners[4] = {color, color, color, color};
  return ColoredQuad(name, size, corners, winding);
}

CountedRef<TriMesh> ColoredCube(const char* name, float size, WindingE winding, bool with_normals) {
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
  std::vector<Vector3f> corners;
  std::vector<ColorRGB> colors;
  std::vector<Vector3f> normals;
  std::vector<int32_t> triangles;
  for (const FaceS& face : faces) {
    const auto first = static_cast<int32_t>(corners.size());
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& s : signs) {
      corners.push_back((face.normal + face.u * s[0] + face.v * s[1]) * h);
      colors.push_back(face.color);
      if (with_normals) normals.push_back(face.normal);
    }
    AddFace(first, winding, triangles);
  }
  return ColoredMesh(name, corners, colors, triangles, normals);
}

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

CountedRef<Node> Group(const char* name, std::initializer_list<Spatial*> children) {
  return Holding(new Node, name, children);
}

CountedRef<SwitchNode> SwitchTree(const char* name, std::initializer_list<Spatial*> children, int32_t active) {
  CountedRef<SwitchNode> node = Holding(new SwitchNode, name, children);
  node->SetActiveChild(active);
  return node;
}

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

const std::vector<NamedSceneS>& NamedScenes() {
  static const std::vector<NamedSceneS> scenes = {
      {"quad", "a camera and a quad with a colour per corner", &QuadScene},
      {"cube", "a camera and a cube with a colour per face", &CubeScene},
      {"cameras", "cameras under a switch node and a plain node, one below another", &CameraRigs},
      {"switch", "a camera and a switch node showing the second of three quads", &SwitchScene},
      {"player-cube", "a cube and a marker quad at +x, wound to face the scene player's camera", &PlayerCubeScene},
      {"lit-quad", "a quad with a material lit by a point light straight above it", &LitQuadScene},
      {"textured-quad", "a quad showing the 2 x 2 picture of texels nearest-filtered", &TexturedQuadScene,
       kTexelsFile},
      {"bump-quad", "a quad bump-mapped over a flat normal map, lit 60 degrees off its normal", &BumpQuadScene,
       kNormalMapFile, kNormalMapPicture},
  };
  return scenes;
}

const NamedSceneS* FindScene(const char* name) {
  for (const NamedSceneS& scene : NamedScenes()) {
    if (name && std::strcmp(scene.name, name) == 0) return &scene;
  }
  return nullptr;
}

}  // namespace make_scene
