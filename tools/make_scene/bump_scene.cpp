/*
 * Builds a white quad, a normal map and a directional light, and joins them in a bump map for a
 * small camera scene. BumpMappedQuad finishes the quad first, since the BumpMap is constructed
 * from the quad, the texture and the light together. BumpQuadScene then groups the camera, the
 * quad and the bump map in that order.
 */
#include "tools/make_scene/bump_scene.h"

#include <cmath>

#include "scenegraph/math/constants.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/tri_mesh.h"

namespace make_scene {

BumpQuadS BumpMappedQuad(const char* name, float size, const char* normal_map_file, float light_degrees) {
  CountedRef<TriMesh> quad = ColoredQuad(name, size, ColorRGB(1, 1, 1), WindingE::clockwise);
  // The corners run counter-clockwise from the lower left.
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(4));
  CountedRef<SmartVector2fDataContainer> uvs(new SmartVector2fDataContainer(4));
  const Vector2f corner_uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t i = 0; i < 4; ++i) {
    (*normals)[i] = Vector3f(0, 0, 1);
    (*uvs)[i] = corner_uv[i];
  }
  quad->normals = normals;
  // Texture set 0 and the bump coordinates refer to one container, so an edit through either
  // changes both.
  quad->textures[0] = uvs;
  quad->bumpTextures = uvs;

  auto* normal_map = new Texture;
  normal_map->SetName("Normal map");
  normal_map->filter = Texture::NEAREST;
  normal_map->uvMode = Texture::CLAMP_S_CLAMP_T;
  normal_map->SetImage(new Image(normal_map_file));
  auto* light = new DirectionalLight;
  light->SetName("Bump light");
  // The direction is the way the light travels, hence the minus sign below. At 60 degrees it is
  // about (-0.87, 0, -0.5), and the cosine against the +z normals is 0.5.
  const float angle = light_degrees * DEG_TO_RAD;
  light->direction = -Vector3f(std::sin(angle), 0, std::cos(angle));
  light->diffuse = ColorRGB(1, 1, 1);
  CountedRef<BumpMap> bump(new BumpMap(quad.Get(), normal_map, light, false));
  bump->SetName("Bump map");
  return {quad, bump};
}

CountedRef<Node> BumpQuadScene() {
  const BumpQuadS bumped = BumpMappedQuad("Bump quad", kBumpQuadSize, kNormalMapFile, kBumpLightDegrees);
  return Group("Bump scene", {CameraRig("Camera", Vector3f(0, 0, kBumpCameraZ), 60).Get(), bumped.quad.Get(),
                              bumped.bump.Get()});
}

}  // namespace make_scene
