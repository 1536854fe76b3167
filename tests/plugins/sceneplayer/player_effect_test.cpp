// The scene player effect: its descriptor, the layer geometry, the camera
// labels a scene brings, the stored set kept at the first evaluation, its
// chunks, and frames drawn for real on the OpenGL device and read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/model/file_handle.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/model/time_context.h"
#include "plugins/sceneplayer/param_set.h"
#include "plugins/sceneplayer/player_effect.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/render/opengl_camera.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/engine/composition_support.h"
#include "tests/support/gl_device.h"
#include "tests/support/recording_effect_state.h"
#include "tools/make_scene/scene_builders.h"

namespace {

using test_support::Bytes;
using EffectPtr = Released<KVOPlayerEffectC>;

void set_vector(GizmoC* gizmo, int id, Vector2C value) {
  static_cast<ParamVector2C*>(gizmo->get_param(id))->set_value(0, &value);
}
void set_int(GizmoC* gizmo, int id, int value) { static_cast<ParamIntC*>(gizmo->get_param(id))->set_value(0, &value); }

// An importer holding a scene, behind a file handle, as the file list keeps it.
struct SceneFile {
  explicit SceneFile(Node* root) : importer(new KVOSceneImporterC) {
    importer->set_root(root, "scene.kvo");
    handle->set_name("scene.kvo");
    handle->set_importable(importer);
  }
  ~SceneFile() {
    importer->release();
    handle->release();
  }
  KVOSceneImporterC* importer;
  FileHandleC* handle = new FileHandleC;
};

// Three cameras: two under a group, one beside it.
CountedRef<Node> camera_scene() {
  CountedRef<CameraNode> a = make_scene::CameraRig("Front", Vector3f(0, 0, 5), 60);
  CountedRef<CameraNode> b = make_scene::CameraRig("Side", Vector3f(5, 0, 0), 60);
  CountedRef<CameraNode> c = make_scene::CameraRig("", Vector3f(0, 5, 0), 60);
  CountedRef<Node> group = make_scene::Group("Rig", {a.Get(), b.Get()});
  return make_scene::Group("Root", {group.Get(), c.Get()});
}

TEST(PlayerEffect, Descriptor) {
  PluginClass::ClassDescC* desc = kvo_player_desc();
  EXPECT_EQ(desc->class_type(), 1);
  EXPECT_EQ(desc->class_id(), ClassIdC(0x6660000a, 0x10));
  EXPECT_EQ(desc->super_class_id(), SuperClassIdC(0x1000000));
  EXPECT_STREQ(desc->name(), "ZRK KVO Player");
  EXPECT_STREQ(desc->description(), "ZRK KVO Player Effect");
  EXPECT_EQ(desc->extension_count(), 0);
  EXPECT_EQ(desc->required_device_count(), 1);
  EXPECT_EQ(*desc->required_device(0), ClassIdC(0, 10000));
  EffectPtr effect(static_cast<KVOPlayerEffectC*>(desc->create()));
  ASSERT_NE(effect, nullptr);
  EXPECT_STREQ(effect->get_class_name(), "ZRK KVO Player");
  EXPECT_EQ(effect->get_gizmo_count(), 2);
  EXPECT_EQ(effect->get_gizmo(0), effect->transform_gizmo());
  EXPECT_EQ(effect->get_gizmo(1), effect->attributes_gizmo());
  EXPECT_EQ(effect->get_gizmo(2), nullptr);
  EXPECT_EQ(effect->get_tool_param(1), effect->transform_gizmo()->get_param(KVO_POSITION));
  EXPECT_EQ(effect->get_tool_param(3), effect->transform_gizmo()->get_param(KVO_SCALE));
  EXPECT_EQ(effect->get_tool_param(2), nullptr);
  EXPECT_EQ(effect->get_tool_param(4), nullptr);
}

class PlayerEffectGl : public ::testing::Test {
 protected:
  void SetUp() override {
    device = new OpenGLDeviceC;
    devices.add(device);
    ASSERT_TRUE(open_device(device, WINDOW_OVERLAPPED, 320, 200, 320, 200));
  }

  // One frame as the main loop draws it, left in the back buffer.
  void frame(KVOPlayerEffectC* effect, int t = 0) {
    device->activate();
    device->begin_frame();
    const ColorC black(0, 0, 0, 1);
    device->clear(15, &black, 1.0f, 0);
    device->begin_draw();
    effect->render(t, &devices, &tempo);
    device->end_draw();
    device->end_frame();
  }

  // A new effect, initialised (with the renderer given, if any), showing the
  // file's scene through camera 0 in a layer rectangle at the window's centre.
  EffectPtr showing(SceneFile& file, VindOGLRenderer* renderer = nullptr) {
    file.importer->rebuild_camera_list();
    EffectPtr effect(new KVOPlayerEffectC);
    effect->set_renderer(renderer);
    effect->initialize(1, &devices, &tempo);
    effect->set_default_file(0, file.handle);
    set_vector(effect->transform_gizmo(), KVO_POSITION, Vector2C(160, 100));
    return effect;
  }

  DeviceContextC devices;
  OpenGLDeviceC* device = nullptr;
  TimeContextC tempo{120, 1, 1};
};

TEST_F(PlayerEffectGl, LayerGeometry) {
  struct Case {
    Vector2C size, position, scale;
    RectC rect;
    float aspect;
  };
  const Case cases[] = {
      {{320, 200}, {0, 0}, {1, 1}, {{-160, -100}, {160, 100}}, 1},
      {{320, 200}, {10, 20}, {2, 0.5f}, {{-310, -30}, {330, 70}}, 4},
      {{100, 100}, {0, 0}, {2, 0}, {{-100, 0}, {100, 0}}, 1},
      {{100, 100}, {0, 0}, {-1, 1}, {{-50, -50}, {50, 50}}, 1},
  };
  for (const Case& c : cases) {
    EffectPtr effect(new KVOPlayerEffectC);
    set_vector(effect->attributes_gizmo(), KVO_SIZE, c.size);
    set_vector(effect->transform_gizmo(), KVO_POSITION, c.position);
    set_vector(effect->transform_gizmo(), KVO_SCALE, c.scale);
    effect->render(7, &devices, &tempo);
    const RectC rect = effect->get_bbox();
    SCOPED_TRACE(testing::Message() << c.size.x << " " << c.scale.x << "," << c.scale.y);
    EXPECT_FLOAT_EQ(rect.min.x, c.rect.min.x);
    EXPECT_FLOAT_EQ(rect.min.y, c.rect.min.y);
    EXPECT_FLOAT_EQ(rect.max.x, c.rect.max.x);
    EXPECT_FLOAT_EQ(rect.max.y, c.rect.max.y);
    EXPECT_FLOAT_EQ(effect->scale_aspect(), c.aspect);
    EXPECT_EQ(effect->last_time(), 7);
    EXPECT_TRUE(effect->hit_test(c.rect.min));
    EXPECT_TRUE(effect->hit_test(c.rect.max));
    EXPECT_FALSE(effect->hit_test(Vector2C(c.rect.max.x + 0.5f, c.rect.max.y)));
    EXPECT_FLOAT_EQ(effect->corner_points()[2].x, c.size.x);
  }
}

TEST_F(PlayerEffectGl, SceneLabelsItsCamerasAndExports) {
  SceneFile file(camera_scene().Get());
  ASSERT_TRUE(file.importer->rebuild_camera_list());
  ASSERT_EQ(file.importer->get_camera_count(), 3);
  EffectPtr effect(new KVOPlayerEffectC);
  effect->set_default_file(0, file.handle);
  EXPECT_EQ(effect->attributes_gizmo()->notify_changed(KVO_SCENE, 0), 1);
  EXPECT_EQ(effect->current_scene(), file.importer);
  auto* camera = static_cast<ParamIntC*>(effect->attributes_gizmo()->get_param(KVO_CAMERA));
  ASSERT_EQ(camera->get_label_count(), 3);
  EXPECT_STREQ(camera->get_label_name(0), "Front");
  EXPECT_STREQ(camera->get_label_name(1), "Side");
  EXPECT_STREQ(camera->get_label_name(2), "");
  EXPECT_EQ(camera->get_min(), 0);
  EXPECT_EQ(camera->get_max(), 3);
  EXPECT_EQ(effect->attributes_gizmo()->notify_changed(KVO_SIZE, 0), 0);
  // Without a scene the set is emptied.
  effect->set_default_file(0, nullptr);
  effect->attributes_gizmo()->notify_changed(KVO_SCENE, 0);
  EXPECT_EQ(effect->current_scene(), nullptr);
  EXPECT_EQ(effect->get_gizmo_count(), 2);
}

inline constexpr TypeRecord kExportWatcherRecord{TypeRecordAt(TypeIndex::Node), "OvkExportWatcher", false, false};

// A node that keeps the time context its parameter export was given.
class ExportWatcher : public Node {
  QB_OBJECT_TYPE_AS(ExportWatcher, &kExportWatcherRecord)

  int32_t ExportParameters(PlayerContext* context) override {
    seen = context ? context->timeContext : nullptr;
    ++exports;
    return Node::ExportParameters(context);
  }
  TimeContextC* seen = nullptr;
  int exports = 0;

 protected:
  ~ExportWatcher() override = default;
};
[[maybe_unused]] bool ExportWatcher::EnrollFactory() { return false; }

// The export's keys are made in ticks of the plug-in's tempo, which exists
// before the effect is initialised and takes the composition's tempo then.
TEST_F(PlayerEffectGl, ExportUsesThePluginsTimeContextBeforeAndAfterInitialize) {
  CountedRef<ExportWatcher> watcher(new ExportWatcher);
  CountedRef<Node> root = make_scene::Group("Root", {watcher.Get()});
  SceneFile file(root.Get());
  EffectPtr fresh(new KVOPlayerEffectC);
  fresh->set_default_file(0, file.handle);
  fresh->attributes_gizmo()->notify_changed(KVO_SCENE, 0);
  ASSERT_EQ(watcher->exports, 1);
  ASSERT_NE(watcher->seen, nullptr);
  TimeContextC* plugins = watcher->seen;

  TimeContextC composition(90, 2, 1);
  EffectPtr ready(new KVOPlayerEffectC);
  ready->initialize(1, &devices, &composition);
  ready->set_default_file(0, file.handle);
  ready->attributes_gizmo()->notify_changed(KVO_SCENE, 0);
  ASSERT_EQ(watcher->exports, 2);
  EXPECT_EQ(watcher->seen, plugins) << "one context of the plug-in, never a private copy";
  EXPECT_EQ(watcher->seen->get_bpm(), 90);
  EXPECT_EQ(watcher->seen->get_b(), 2);
}

// A stored set is what the scene's parameters were; the first evaluation
// after a load keeps it, a later change of scene exports anew.
TEST_F(PlayerEffectGl, LoadedSetIsKeptAtTheFirstSceneEvaluation) {
  SceneFile file(camera_scene().Get());
  file.importer->rebuild_camera_list();
  EffectPtr stored(new KVOPlayerEffectC);
  stored->param_set()->add_parameter(1, 2, stored->param_set()->find_or_add_track("Stored"),
                                     new_param_float(nullptr, "v", 4, 0, 0, true, 0, 0, 0.1f), true);
  set_vector(stored->transform_gizmo(), KVO_POSITION, Vector2C(5, 6));
  stored->render(42, nullptr, nullptr);
  const Bytes bytes = test_support::saved(stored.get());

  EffectPtr loaded(new KVOPlayerEffectC);
  test_support::WrappedReader reader(bytes);
  ASSERT_EQ(loaded->load(&reader.loader), 0);
  EXPECT_TRUE(loaded->loaded());
  EXPECT_EQ(loaded->last_time(), 42);
  Vector2C position(0, 0);
  static_cast<ParamVector2C*>(loaded->transform_gizmo()->get_param(KVO_POSITION))->get_value(0, &position);
  EXPECT_EQ(position.x, 5);
  ASSERT_NE(loaded->param_set()->find_parameter(1, 2), nullptr);

  loaded->set_default_file(0, file.handle);
  EXPECT_EQ(loaded->get_gizmo_count(), 3) << "the stored group is kept";
  EXPECT_FALSE(loaded->loaded());
  EXPECT_EQ(loaded->get_gizmo(2)->get_parent(), loaded.get());
  loaded->set_default_file(0, nullptr);
  loaded->get_gizmo_count();
  SceneFile other(camera_scene().Get());
  loaded->set_default_file(0, other.handle);
  EXPECT_EQ(loaded->get_gizmo_count(), 2) << "a new scene exports anew";
  EXPECT_EQ(loaded->param_set()->find_parameter(1, 2), nullptr);
}

TEST_F(PlayerEffectGl, BadParameterSetFailsTheLoadWithFive) {
  EffectPtr effect(new KVOPlayerEffectC);
  const Bytes bytes = test_support::wrapped_chunks({{0x4000, 1, test_support::Record().u32(0x77).bytes}});
  test_support::WrappedReader reader(bytes);
  EXPECT_EQ(effect->load(&reader.loader), 5);
  // Other chunks and versions are skipped.
  EffectPtr skipping(new KVOPlayerEffectC);
  test_support::WrappedReader other(test_support::wrapped_chunks({{0x4000, 2, {1, 2, 3}}, {0x9000, 1, {4}}}));
  EXPECT_EQ(skipping->load(&other.loader), 0);

  // A set stored twice: the second would free the first one's parameters,
  // which the reader's patches may still point into.
  EffectPtr stored(new KVOPlayerEffectC);
  stored->param_set()->add_parameter(1, 2, stored->param_set()->find_or_add_track("Stored"),
                                     new_param_float(nullptr, "v", 4, 0, 0, true, 0, 0, 0.1f), true);
  const Bytes set = test_support::saved(stored->param_set());
  const Bytes set_data(set.begin() + test_support::kMagicLength + 12, set.end());
  EffectPtr once(new KVOPlayerEffectC);
  test_support::WrappedReader single(test_support::wrapped_chunks({{0x4000, 1, set_data}}));
  EXPECT_EQ(once->load(&single.loader), 0);
  EXPECT_NE(once->param_set()->find_parameter(1, 2), nullptr);
  EffectPtr twice(new KVOPlayerEffectC);
  test_support::WrappedReader repeated(test_support::wrapped_chunks({{0x4000, 1, set_data}, {0x4000, 1, set_data}}));
  EXPECT_EQ(twice->load(&repeated.loader), 5);
}

// The cube scene: a camera at (0, 0, 5) looking down -z, a cube at the
// origin and a small marker cube at world +x, which shows on the left: the
// view keeps the mirror of the scenes' exporter. The faces wound towards
// the camera are culled, so the far faces show.
struct CubeScene {
  CubeScene() {
    CountedRef<CameraNode> camera = make_scene::CameraRig("Camera", Vector3f(0, 0, 5), 60);
    CountedRef<TriMesh> cube = make_scene::ColoredCube("Cube", 1.0f);
    CountedRef<TriMesh> marker = make_scene::ColoredCube("Marker", 0.5f);
    marker->localTranslate = Vector3f(2, 0, 0);
    root = make_scene::Group("Root", {camera.Get(), cube.Get(), marker.Get()});
  }
  CountedRef<Node> root;
};

bool lit(const Rgb& c) { return c[0] + c[1] + c[2] > 60; }

// The switches a frame turns, client arrays included.
constexpr GLenum kSnapshotEnables[] = {GL_TEXTURE_2D,   GL_DEPTH_TEST,   GL_CULL_FACE,    GL_LIGHTING,
                                       GL_BLEND,        GL_SCISSOR_TEST, GL_NORMALIZE,    GL_COLOR_MATERIAL,
                                       GL_VERTEX_ARRAY, GL_COLOR_ARRAY,  GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY};

struct GlSnapshot {
  GLboolean enables[std::size(kSnapshotEnables)];
  GLint viewport[4], scissor[4], active_unit, client_unit, matrix_mode, depth_func;
  GLfloat modelview[16], projection[16], depth_range[2];
  bool operator==(const GlSnapshot& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

GlSnapshot snapshot() {
  GlSnapshot s{};
  for (size_t i = 0; i < std::size(kSnapshotEnables); ++i) s.enables[i] = glIsEnabled(kSnapshotEnables[i]);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
  glGetIntegerv(GL_DEPTH_FUNC, &s.depth_func);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active_unit);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &s.client_unit);
  glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
  glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
  glGetFloatv(GL_DEPTH_RANGE, s.depth_range);
  return s;
}

TEST_F(PlayerEffectGl, DrawsThroughItsCameraAndLeavesNoState) {
  CubeScene scene;
  SceneFile file(scene.root.Get());
  for (int override_state : {0, 1}) {
    SCOPED_TRACE(override_state);
    EffectPtr effect = showing(file);
    set_int(effect->attributes_gizmo(), KVO_OVERRIDE_STATE, override_state);
    device->activate();
    device->begin_frame();
    const ColorC black(0, 0, 0, 1);
    device->clear(15, &black, 1.0f, 0);
    device->begin_draw();
    // An earlier layer left texturing on.
    glEnable(GL_TEXTURE_2D);
    const GlSnapshot before = snapshot();
    effect->render(0, &devices, &tempo);
    EXPECT_TRUE(snapshot() == before);
    glDisable(GL_TEXTURE_2D);
    device->end_draw();
    device->end_frame();
    if (override_state == 0) {
      EXPECT_TRUE(lit(read_rgb(160, 100))) << "the cube";
      EXPECT_TRUE(lit(read_rgb(50, 100))) << "the marker, on the left";
      EXPECT_TRUE(near_rgb(read_rgb(270, 100), kBlack));
      EXPECT_TRUE(near_rgb(read_rgb(160, 190), kBlack));
    }
  }
}

// Three cameras on the cube: the range runs to 3, one past the last, which
// draws nothing.
TEST_F(PlayerEffectGl, CameraIndexPastTheLastDrawsNothing) {
  CubeScene scene;
  for (int32_t slot : {3, 4})
    scene.root->PutChild(slot, make_scene::CameraRig("Also", Vector3f(0, 0, 5), 60).Get());
  SceneFile file(scene.root.Get());
  EffectPtr effect = showing(file);
  EXPECT_EQ(static_cast<ParamIntC*>(effect->attributes_gizmo()->get_param(KVO_CAMERA))->get_max(), 3);
  for (const auto& [index, draws] : {std::pair{0, true}, {2, true}, {3, false}}) {
    SCOPED_TRACE(index);
    set_int(effect->attributes_gizmo(), KVO_CAMERA, index);
    frame(effect.get());
    if (draws) EXPECT_TRUE(lit(read_rgb(160, 100)));
    else EXPECT_TRUE(near_rgb(read_rgb(160, 100), kBlack));
  }
}

}  // namespace

namespace {

// A cube seen through a camera of the given kind: a plain one, or an OpenGL
// camera that was streamed with a screen size of its own.
CountedRef<Node> cube_seen_by(Camera* camera) {
  camera->SetPerspective(60, 4.0f / 3.0f, 1.0f, 100.0f);
  camera->fov = 60;
  camera->SetLocation(Vector3f(0, 0, 5));
  CountedRef<CameraNode> rig(new CameraNode);
  rig->localTranslate = Vector3f(0, 0, 5);
  rig->SetCamera(camera);
  CountedRef<TriMesh> cube = make_scene::ColoredCube("Cube", 1.0f);
  return make_scene::Group("Root", {rig.Get(), cube.Get()});
}

// The camera's own screen size never reaches the frame: the viewport's does.
TEST_F(PlayerEffectGl, OpenGLCamerasDrawAsAPlainCamera) {
  std::vector<std::vector<Rgb>> seen;
  Camera* cameras[] = {new Camera, new OpenGLCamera, new OpenGLCamera(100, 100)};
  for (Camera* camera : cameras) {
    SceneFile file(cube_seen_by(camera).Get());
    EffectPtr effect = showing(file);
    frame(effect.get());
    std::vector<Rgb> row;
    for (int x = 100; x <= 220; x += 10) row.push_back(read_rgb(x, 100));
    seen.push_back(row);
  }
  EXPECT_TRUE(lit(seen[0][6])) << "the cube is in the middle";
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
}

}  // namespace

namespace {

// What a probe in a mesh's effect chain reads while the scene is drawn: the
// frame's projection and depth range, not what is left after the frame.
struct FrameProbeS {
  std::array<GLfloat, 16> projection{};
  std::array<GLfloat, 2> depth_range{};
  int draws = 0;
};

// A camera at (0, 0, 5) looking down -z, and a quad at depth z whose effect
// chain holds the probe.
CountedRef<Node> probed_scene(Camera* camera, float z, FrameProbeS* probe) {
  camera->SetLocation(Vector3f(0, 0, 5));
  CountedRef<CameraNode> rig(new CameraNode);
  rig->localTranslate = Vector3f(0, 0, 5);
  rig->SetCamera(camera);
  CountedRef<TriMesh> quad = make_scene::ColoredQuad("Quad", 1.0f, ColorRGB(1, 1, 1), make_scene::WindingE::clockwise);
  quad->localTranslate = Vector3f(0, 0, z);
  auto* effect = new RecordingEffectState;
  effect->on_draw = [probe] {
    ++probe->draws;
    glGetFloatv(GL_PROJECTION_MATRIX, probe->projection.data());
    glGetFloatv(GL_DEPTH_RANGE, probe->depth_range.data());
  };
  quad->AddEffect(effect);
  return make_scene::Group("Root", {rig.Get(), quad.Get()});
}

// The projection of the layer rectangle: K = tan(FOV / 2) x target distance
// and N = K / |Size.x / Size.y| for an orthographic camera, the field of view
// across the rectangle otherwise. The device's layout is 320 x 200, so a
// rectangle 400 wide at the layout's centre widens the planes by 320 / 400.
TEST_F(PlayerEffectGl, ProjectionOfOrthographicAndPerspectiveCameras) {
  const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
  const struct {
    const char* what;
    bool orthographic;
    float fov, distance;
    Vector2C size;
    float x_scale, y_scale;  // projection elements 0 and 5
  } cases[] = {
      // K 10, N 5: planes -8 to 8 across, -5 to 5 up.
      {"FOV 90, distance 10, 400 x 200", true, 90, 10, {400, 200}, 2.0f / 16.0f, 2.0f / 10.0f},
      {"FOV 60, distance 2, the layout", true, 60, 2, {320, 200}, 1.0f / (2 * tan30), 1.6f / (2 * tan30)},
      // The same camera in perspective: the distance plays no part.
      {"perspective FOV 60, the layout", false, 60, 2, {320, 200}, 320.0f / 319.0f / tan30, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameProbeS probe;
    auto* camera = new Camera;
    camera->SetPerspective(c.fov, 4.0f / 3.0f, 1.0f, 100.0f);
    camera->fov = c.fov;
    camera->orthographic = c.orthographic;
    camera->targetDistance = c.distance;
    SceneFile file(probed_scene(camera, 0, &probe).Get());
    EffectPtr effect = showing(file);
    set_vector(effect->attributes_gizmo(), KVO_SIZE, c.size);
    frame(effect.get());
    ASSERT_GT(probe.draws, 0);
    EXPECT_NEAR(probe.projection[0], c.x_scale, 1e-4f);
    if (c.orthographic) {
      EXPECT_NEAR(probe.projection[5], c.y_scale, 1e-4f);
      EXPECT_EQ(probe.projection[11], 0.0f);
      EXPECT_EQ(probe.projection[15], 1.0f);
      EXPECT_NEAR(probe.projection[10], -2.0f / 99.0f, 1e-6f) << "clip 1 to 100";
    } else {
      EXPECT_EQ(probe.projection[11], -1.0f);
    }
  }
}

// Clip distances inside the frustum's near and far map to the part of the
// depth buffer they take: (clip - near) / (far - near), with a span of 1
// when near and far meet. After the frame the whole range is back.
TEST_F(PlayerEffectGl, DepthRangeOfTheClipDistances) {
  const struct {
    float frustum_near, frustum_far, clip_near, clip_far, z;
    float low, high;
  } cases[] = {
      {1, 100, 1, 100, 0, 0.0f, 1.0f},
      {1, 101, 11, 51, 0, 0.1f, 0.5f},
      {1, 101, 1, 26, 0, 0.0f, 0.25f},
      {2, 2, 2.25f, 2.75f, 2.5f, 0.25f, 0.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clip_near << " to " << c.clip_far);
    FrameProbeS probe;
    auto* camera = new Camera;
    camera->SetPerspective(60, 4.0f / 3.0f, c.frustum_near, c.frustum_far);
    camera->fov = 60;
    camera->clipNear = c.clip_near;
    camera->clipFar = c.clip_far;
    SceneFile file(probed_scene(camera, c.z, &probe).Get());
    EffectPtr effect = showing(file);
    frame(effect.get());
    ASSERT_GT(probe.draws, 0);
    EXPECT_NEAR(probe.depth_range[0], c.low, 1e-6f);
    EXPECT_NEAR(probe.depth_range[1], c.high, 1e-6f);
    GLfloat after[2] = {-1, -1};
    device->activate();
    glGetFloatv(GL_DEPTH_RANGE, after);
    EXPECT_EQ(after[0], 0.0f);
    EXPECT_EQ(after[1], 1.0f);
  }
}

inline constexpr TypeRecord kRecordingVindRecord{TypeRecordAt(TypeIndex::VindOGLRenderer),
                                                 "OvkRecordingVindRenderer", false, false};

// The scene player's renderer, recording the operations a frame sends it
// (the state applications, the frame and the tree) before doing them.
class RecordingVindRenderer : public VindOGLRenderer {
  QB_OBJECT_TYPE_AS(RecordingVindRenderer, &kRecordingVindRecord)

  std::vector<std::string> calls;

  bool OpenFrame() override { return Record("OpenFrame"), VindOGLRenderer::OpenFrame(); }
  void CloseFrame() override { Record("CloseFrame"), VindOGLRenderer::CloseFrame(); }
  void DrawSubtree(Spatial* root) override {
    Record("DrawSubtree");
    cgfx_at_subtree = cgfxState;
    VindOGLRenderer::DrawSubtree(root);
  }
  CgFXState* cgfx_at_subtree = nullptr;
  void DrawTriMesh(TriMesh* mesh) override { Record("DrawTriMesh"), VindOGLRenderer::DrawTriMesh(mesh); }
  void LockStates(bool locked) override {
    Record(locked ? "LockStates yes" : "LockStates no");
    VindOGLRenderer::LockStates(locked);
  }
  void ApplyDefaultStates() override { Record("ApplyDefaultStates"), VindOGLRenderer::ApplyDefaultStates(); }
  void UnbindShaders() override { Record("UnbindShaders"), VindOGLRenderer::UnbindShaders(); }
#define QB_RECORDED_STATE(Kind)                     \
  void Apply##Kind(Kind* s) override {              \
    Record("state");                                \
    VindOGLRenderer::Apply##Kind(s);                \
  }
  QB_RECORDED_STATE(AlphaState)
  QB_RECORDED_STATE(BlendingState)
  QB_RECORDED_STATE(CullState)
  QB_RECORDED_STATE(DitherState)
  QB_RECORDED_STATE(FogState)
  QB_RECORDED_STATE(LightState)
  QB_RECORDED_STATE(MaterialState)
  QB_RECORDED_STATE(PolygonOffsetState)
  QB_RECORDED_STATE(ShadeState)
  QB_RECORDED_STATE(TextureState)
  QB_RECORDED_STATE(VertexColorState)
  QB_RECORDED_STATE(WireframeState)
  QB_RECORDED_STATE(ZBufferState)
  QB_RECORDED_STATE(CgFXState)
#undef QB_RECORDED_STATE

  // The calls with each run of state applications folded into one "states".
  std::vector<std::string> Folded() const {
    std::vector<std::string> folded;
    for (const std::string& call : calls) {
      if (call != "state") folded.push_back(call);
      else if (folded.empty() || folded.back() != "states") folded.push_back("states");
    }
    return folded;
  }

 protected:
  ~RecordingVindRenderer() override = default;

 private:
  void Record(const char* name) { calls.emplace_back(name); }
};

// "Yes" draws with the state the earlier layers left: the renderer applies no
// state and unbinds no shader. "No" starts from the default states and ends
// with the shaders unbound. Both draw the tree.
TEST_F(PlayerEffectGl, OverrideStateDecidesWhetherStatesAreApplied) {
  CubeScene scene;
  SceneFile file(scene.root.Get());
  const struct {
    int override_state;
    std::vector<std::string> calls;
  } cases[] = {
      {0,
       {"LockStates no", "ApplyDefaultStates", "states", "OpenFrame", "DrawSubtree", "states", "DrawTriMesh", "states",
        "DrawTriMesh", "CloseFrame", "UnbindShaders"}},
      {1, {"LockStates yes", "OpenFrame", "DrawSubtree", "DrawTriMesh", "DrawTriMesh", "CloseFrame"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.override_state);
    CountedRef<RecordingVindRenderer> renderer(new RecordingVindRenderer);
    EffectPtr effect = showing(file, renderer.Get());
    EXPECT_EQ(effect->get_renderer(), renderer.Get());
    set_int(effect->attributes_gizmo(), KVO_OVERRIDE_STATE, c.override_state);
    frame(effect.get());
    EXPECT_EQ(renderer->Folded(), c.calls);
  }
}

// The CgFX state in force is forgotten as a frame starts: a locked frame
// applies no state, and the one remembered may belong to a scene since gone.
TEST_F(PlayerEffectGl, AFrameStartsWithNoCgFXStateEvenWhenItsStatesAreLocked) {
  CubeScene scene;
  SceneFile file(scene.root.Get());
  for (const int override_state : {0, 1}) {
    SCOPED_TRACE(override_state);
    CountedRef<RecordingVindRenderer> renderer(new RecordingVindRenderer);
    CountedRef<CgFXState> earlier(new CgFXState);
    renderer->cgfxState = earlier.Get();
    EffectPtr effect = showing(file, renderer.Get());
    set_int(effect->attributes_gizmo(), KVO_OVERRIDE_STATE, override_state);
    frame(effect.get());
    EXPECT_EQ(renderer->cgfx_at_subtree, nullptr);
    EXPECT_EQ(renderer->cgfxState, nullptr);
  }
}

}  // namespace
