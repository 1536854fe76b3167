// Small scenes built in code and written as scene-graph stream files
// (".kvo": the header text, then the records) through the stream writer.
// The make_scene tool, the tests and the demo writer share them.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector3f.h"

class BlendingState;
class CameraNode;
class Light;
class LightNode;
class MaterialState;
class Node;
class Object;
class Spatial;
class SwitchNode;
class TextureState;
class TriMesh;
class ZBufferState;

namespace make_scene {

// Which way the faces wind, seen from outside (from +z for a quad). The
// scene player's view mirrors the screen, so a face it should show winds
// clockwise from outside; counter-clockwise is the scene-graph's own sense.
enum class WindingE { counter_clockwise, clockwise };

// A square of edge size in the z = 0 plane, facing +z: four corners with
// the given colours (counter-clockwise from the lower left), two triangles,
// and the model effect that draws them.
CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB (&corners)[4],
                                WindingE winding = WindingE::counter_clockwise);
CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB& color,
                                WindingE winding = WindingE::counter_clockwise);
// A cube of edge size around the origin: 24 vertices, each face in one of
// six colours (+x red, -x cyan, +y green, -y magenta, +z blue, -z yellow),
// twelve triangles wound as asked, and the model effect; with outward
// normals when asked.
CountedRef<TriMesh> ColoredCube(const char* name, float size, WindingE winding = WindingE::counter_clockwise,
                                bool with_normals = false);

// A camera node at the location holding a free camera that looks down -z
// (perspective: field of view in degrees, clip range 1 to 100).
CountedRef<CameraNode> CameraRig(const char* name, const Vector3f& location, float fov_degrees);

// Where a camera stands and what it looks at.
struct DemoCameraS {
  Vector3f location, target;
};

// A camera node at the location turned to look at the target, up as near
// +y as the view allows.
CountedRef<CameraNode> AimedCameraRig(const char* name, const DemoCameraS& aim, float fov_degrees);
// The turn that aims such a camera.
Quaternion AimRotation(const DemoCameraS& aim);

// A white square of edge size in the z = 0 plane, facing +z, split into
// cells x cells squares of two triangles each, wound as asked; normal gives
// each vertex's normal from its position. Vertex (i, j) counts from the lower
// left, i along +x, j along +y; GridVertex says where it lies.
CountedRef<TriMesh> GridQuad(const char* name, float size, int32_t cells, WindingE winding,
                             const std::function<Vector3f(const Vector3f&)>& normal);
inline Vector3f GridVertex(float size, int32_t cells, int32_t i, int32_t j) {
  const float step = size / float(cells);
  return Vector3f(-size * 0.5f + step * float(i), -size * 0.5f + step * float(j), 0);
}

// The scene player's cube scene: a camera node at (0, 0, kPlayerCameraZ)
// (field of view 60, clip 1 to 100), a cube of edge kPlayerCubeSize at the
// origin and a white marker quad at world (kPlayerMarkerX, 0, 0), both wound
// clockwise from outside so that their faces towards the camera show.
inline constexpr float kPlayerCameraZ = 5.0f;
inline constexpr float kPlayerCubeSize = 1.0f;
inline constexpr float kPlayerMarkerSize = 0.4f;
inline constexpr float kPlayerMarkerX = 2.0f;
inline const ColorRGB kPlayerMarkerColor{1, 1, 1};
CountedRef<Node> PlayerCubeScene();

// The lit scene: a camera node at (0, 0, kLitCameraZ) (field of view 60,
// clip 1 to 100), a light node holding a point light at (0, 0, kLitLightZ),
// straight above the centre of a white quad of edge kLitQuadSize at the
// origin, whose normals face the light and the camera and which carries the
// material state below; the root's light state holds the light. Under
// fixed-function lighting the quad shows emissive + ambient x light ambient
// + diffuse x light diffuse x intensity (no specular, no attenuation).
inline constexpr float kLitCameraZ = 5.0f;
inline constexpr float kLitLightZ = 100.0f;
inline constexpr float kLitQuadSize = 2.0f;
struct LitLookS {
  ColorRGB emissive, ambient, diffuse;
  ColorRGB light_ambient, light_diffuse;
  float intensity;
};
inline const LitLookS kLitLook{{0.1f, 0.0f, 0.05f}, {0.2f, 0.4f, 0.6f},  {0.6f, 0.5f, 0.2f},
                               {0.25f, 0.25f, 0.25f}, {1.0f, 0.8f, 0.6f}, 0.75f};
CountedRef<Node> LitQuadScene();
// The material of the look, without specular; the look's light colours and
// intensity given to the light, without specular.
MaterialState* LookMaterial(const LitLookS& look);
void LightTheLook(const LitLookS& look, Light* light);
// A light node named "Lamp" at the location holding the look's point light,
// which a new light state on root holds.
CountedRef<LightNode> LookLamp(const LitLookS& look, const Vector3f& location, Node& root);

// The demo's lit cube's look: the face towards the camera shows it as the
// lit quad does.
inline const LitLookS kLitCubeLook{{0.05f, 0.05f, 0.1f}, {0.2f, 0.2f, 0.3f}, {0.3f, 0.6f, 0.9f},
                                   {0.3f, 0.3f, 0.3f},   {1.0f, 1.0f, 1.0f}, 0.8f};

// The textured scene: a camera node at (0, 0, kTexturedCameraZ) (field of
// view 60, clip 1 to 100) and a quad of edge kTexturedQuadSize at the origin,
// wound to face the scene player's camera, whose texture state holds one
// texture (nearest filter, replace, clamped) of the image named kTexelsFile.
// Its texture coordinates stand the picture upright in the scene: kTexels'
// first row along +y, each row's first texel at -x.
inline constexpr float kTexturedCameraZ = 5.0f;
inline constexpr float kTexturedQuadSize = 2.0f;
inline constexpr const char* kTexelsFile = "texels.png";
// The picture's 2 x 2 RGB texels, rows top down.
inline constexpr uint8_t kTexels[2][2][3] = {{{220, 30, 40}, {40, 200, 60}}, {{30, 60, 210}, {240, 220, 50}}};
CountedRef<Node> TexturedQuadScene();
// The textured scene's quad, of edge size, showing the image named picture
// the same way, its texture wrapped or clamped by the Texture uv mode.
CountedRef<TriMesh> PictureQuad(const char* name, float size, const char* picture, int32_t uv_mode);
// A texture state holding in unit 0 one texture of the image named picture,
// filtered, applied and wrapped as the Texture constants ask.
TextureState* PictureTextures(const char* name, const char* picture, int32_t filter, int32_t apply, int32_t uv_mode);

// A part of a picture in texture coordinates: s across, t down from the top
// row, each 0 to 1 over the whole picture.
struct PictureCropS {
  float s0, t0, s1, t1;
};

// The finished demo's scene: two camera nodes (field of view 60, clip 1 to
// 100) at their locations looking at their targets, up +y; the lit cube's
// point light at (0, 0, kLitLightZ) held by the root's light state, and a
// root z-buffer state (test and write, less-or-equal); a cube of edge
// kDemoCubeSize at the origin, wound to face the scene player's cameras, lit
// through kDemoCubeLook's material, each face showing the crop of the picture
// (a texture of the image named picture: linear filter, modulate, clamped),
// upright on the sides and reading the right way round; and a floor at y =
// kDemoFloorY (x within +-kDemoFloorHalfWidth, z from kDemoFloorFarZ to
// kDemoFloorNearZ) drawn from both sides in kDemoFloorLook's material, which
// has no diffuse part, so it shows one colour whatever the light's angle. A
// planar reflection of that reflectance mirrors the cube in the floor.
inline constexpr float kDemoCubeSize = 1.0f;
inline constexpr float kDemoFloorY = -0.75f;
inline constexpr float kDemoFloorHalfWidth = 1.5f;
inline constexpr float kDemoFloorNearZ = 2.0f;
inline constexpr float kDemoFloorFarZ = -1.5f;
inline constexpr float kDemoReflectance = 0.6f;
// A white diffuse part, so that the picture's white stripes read near white
// on the face the light meets, and a full ambient part, so that the faces it
// grazes (the top, the sides) still show their picture.
inline const LitLookS kDemoCubeLook{{0.1f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.0f}, {0.75f, 0.75f, 0.75f},
                                    {0.3f, 0.3f, 0.3f}, {1.0f, 1.0f, 1.0f}, 0.8f};
inline constexpr DemoCameraS kDemoCameras[2] = {{{0.0f, 1.2f, 5.0f}, {0.0f, -0.4f, 0.0f}},
                                                {{3.5f, 1.6f, 3.5f}, {0.0f, -0.4f, 0.0f}}};
inline const LitLookS kDemoFloorLook{{0.08f, 0.08f, 0.1f}, {0.5f, 0.5f, 0.6f}, {0.0f, 0.0f, 0.0f},
                                     kDemoCubeLook.light_ambient, kDemoCubeLook.light_diffuse, kDemoCubeLook.intensity};
CountedRef<Node> DemoScene(const char* picture, const PictureCropS& crop);

// A node with the children in its first slots (null leaves a slot empty).
// Depth test and write, less-or-equal.
ZBufferState* DepthTest();
// Blending by the source's alpha over what lies behind (source alpha, one
// minus source alpha), so that what an effect fades shows faded.
BlendingState* AlphaBlending();

CountedRef<Node> Group(const char* name, std::initializer_list<Spatial*> children);
// The same as a switch node showing child active.
CountedRef<SwitchNode> SwitchTree(const char* name, std::initializer_list<Spatial*> children, int32_t active);

// The records of the objects as the stream writer makes them, without the
// header text (what a composition stores); false when the writer refuses.
bool StreamBytes(std::initializer_list<Object*> top_level, std::vector<uint8_t>& bytes);
// A stream file: the header text, then the records.
bool WriteSceneFile(const char* path, std::initializer_list<Object*> top_level);

// A picture's texels, width x height, rows top down: red, green and blue,
// and alpha as well when it has four channels.
struct PictureTexelsS {
  int32_t width, height;
  const uint8_t* texels;
  int32_t channels = 3;
};
inline constexpr PictureTexelsS kTexelsPicture{2, 2, &kTexels[0][0][0]};

// The scenes the tool writes by name; picture names the file entry that the
// scene's images expect, or is null, and texels are that picture's.
struct NamedSceneS {
  const char* name;
  const char* what;
  CountedRef<Node> (*build)();
  const char* picture = nullptr;
  PictureTexelsS texels = kTexelsPicture;
};
const std::vector<NamedSceneS>& NamedScenes();
// Null for a name no scene has.
const NamedSceneS* FindScene(const char* name);

}  // namespace make_scene
