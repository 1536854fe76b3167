/*
 * Enrols the factories of the scene classes in a fixed sequence, with the default render states
 * and two sets of buffer hooks placed among them. It holds no state of its own: the effects land
 * in what the called functions keep. It has to run before a scene is loaded, because a stream
 * needs the factories to make its objects.
 */
#include "scenegraph/scene/register_classes.h"

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/billboard_node.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/dlod_node.h"
#include "scenegraph/scene/effect_state.h"
#include "scenegraph/scene/geometry.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/planar_reflection.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/polyline.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/screen_polygon.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spatial.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/switch_node.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"

// Being enrolled by a macro in its own source file doesn't add a class to this list; a new stream
// class needs its include above and a call here. Naming the classes directly also makes the linker
// bring in their object files when they sit in a static library.
void RegisterSceneClasses() {
  Camera::EnrollFactory();
  EffectState::EnrollFactory();
  Image::EnrollFactory();
  Light::EnrollFactory();
  AmbientLight::EnrollFactory();
  DirectionalLight::EnrollFactory();
  PointLight::EnrollFactory();
  SpotLight::EnrollFactory();
  Node::EnrollFactory();
  BillboardNode::EnrollFactory();
  BumpMap::EnrollFactory();
  CameraNode::EnrollFactory();
  CameraTargetNode::EnrollFactory();
  GlossMap::EnrollFactory();
  LightNode::EnrollFactory();
  LightTargetNode::EnrollFactory();
  PlanarReflection::EnrollFactory();
  PlanarShadow::EnrollFactory();
  SwitchNode::EnrollFactory();
  DlodNode::EnrollFactory();
  Spatial::EnrollFactory();
  // The abstract base is enrolled along with its kinds, though no object is ever made of
  // RenderState itself, as its GetStateType is pure virtual.
  RenderState::EnrollFactory();
  AlphaState::EnrollFactory();
  BlendingState::EnrollFactory();
  CgFXState::EnrollFactory();
  CullState::EnrollFactory();
  DitherState::EnrollFactory();
  FogState::EnrollFactory();
  LightState::EnrollFactory();
  MaterialState::EnrollFactory();
  PolygonOffsetState::EnrollFactory();
  ShadeState::EnrollFactory();
  Texture::EnrollFactory();
  TextureState::EnrollFactory();
  VertexColorState::EnrollFactory();
  WireframeState::EnrollFactory();
  ZBufferState::EnrollFactory();
  // Called for its effect, with the returned table dropped: the first call builds one default
  // state for each of the fourteen kinds enrolled above, and later calls return the same table.
  // Traversals put these defaults at the bottom of their state stacks.
  RenderState::DefaultStates();
  ScreenPolygon::EnrollFactory();
  Shader::EnrollFactory();
  PixelShader::EnrollFactory();
  VertexShader::EnrollFactory();
  ShaderConst::EnrollFactory();
  ShaderConstants::EnrollFactory();
  SmartDataContainer::EnrollFactory();
  SmartColorRGBDataContainer::EnrollFactory();
  SmartIntDataContainer::EnrollFactory();
  SmartVector2fDataContainer::EnrollFactory();
  SmartVector3fDataContainer::EnrollFactory();
  // Follows the enrolment of the container classes.
  EnrollDataContainerBufferHooks();
  Geometry::EnrollFactory();
  Particles::EnrollFactory();
  Polyline::EnrollFactory();
  Polypoint::EnrollFactory();
  TriMesh::EnrollFactory();
  // Comes last, after Geometry and the leaf classes built on it.
  EnrollGeometryBufferHooks();
}
