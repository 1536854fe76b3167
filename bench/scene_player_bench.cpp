// One frame of the scene player over 1,000 coloured cubes (the attribute
// push, the scene's state gathering, controller and transform refresh, the
// camera's projection and view, the default states, then each cube's states,
// arrays and model effect, and the pops) against the least GL call sequence
// that draws it, issued raw (the cubes' shared states and arrays once, then
// each cube's matrix, pointers and draw), with the matrices worked out by a
// flat loop. The budget is 1.1.
// Needs an X display (run under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/flat_transform.h"
#include "bench/gl_scene.h"
#include "bench/gl_window.h"
#include "bench/pair.h"
#include "bench/played_scene.h"
#include "engine/model/file_handle.h"
#include "engine/model/param_kinds.h"
#include "engine/model/time_context.h"
#include "plugins/sceneplayer/player_effect.h"
#include "plugins/sceneplayer/player_gizmos.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tools/make_scene/scene_builders.h"

namespace {

constexpr int kCubes = 1000;
constexpr int kRow = 40;
constexpr int kWidth = 640, kHeight = 480;

struct SceneFrame {
  CountedRef<Node> root;
  CountedRef<CameraNode> rig;
  TimeContextC tempo{120, 1, 1};
  std::unique_ptr<bench::PlayedScene> played;
  KVOPlayerEffectC* effect = nullptr;
  // The root first, then the cubes in child order.
  std::vector<bench::FlatTransform> flat;
  std::vector<TriMesh*> cubes;
  // The projection and view the frame sets up, and its scissor box.
  GLfloat projection[16] = {}, view[16] = {};
  GLint scissor[4] = {};
  int32_t texture_units = 1;

  explicit SceneFrame(bench::GLWindow& window) {
    register_scene_graph_classes();
    // A camera at (kRow / 2, 12, 40) looking down -z over a 40 x 25 grid.
    rig = make_scene::CameraRig("Camera", Vector3f(0.5f * kRow, 12.0f, 40.0f), 60);
    root = make_scene::Group("Cubes", {rig.Get()});
    flat.push_back(bench::FlatOf(*root, -1));
    for (int i = 0; i < kCubes; ++i) {
      CountedRef<TriMesh> cube = make_scene::ColoredCube("Cube", 0.8f, make_scene::WindingE::clockwise);
      cube->localTranslate = Vector3f(float(i % kRow), float(i / kRow), 0.0f);
      cube->localRotate = Quaternion::FromAxisAngle(0.01f * float(i), Vector3f(0.6f, 0.8f, 0.0f));
      root->PutChild(i + 1, cube.Get());
      cubes.push_back(cube.Get());
      flat.push_back(bench::FlatOf(*cube, 0));
    }
    CountedRef<ZBufferState> zbuffer(new ZBufferState);
    zbuffer->enabled = true;
    zbuffer->write = true;
    zbuffer->compare = CompareFunction::LESS;
    root->AttachState(zbuffer.Get());

    played = std::make_unique<bench::PlayedScene>(root.Get(), "cubes.kvo", window, &tempo);
    effect = played->effect;
    const Vector2C size(kWidth, kHeight);
    texture_units = effect->get_renderer()->textureUnitCount;

    // The frame's projection, scissor and view, set up once the way it does
    // (the camera node places the camera in the refresh).
    root->RefreshWorldTransform(0.0f);
    Camera* camera = rig->GetCamera();
    const RectC rect(Vector2C(0, 0), size);
    auto* viewport = static_cast<ViewportInterfaceC*>(window.device->query_interface(VIEWPORT_SUPERCLASS_ID));
    const float fov = 2.0f * std::atan(std::tan(camera->fov * DEG_TO_RAD * 0.5f)) * RAD_TO_DEG;
    viewport->set_perspective(&rect, fov, 1.0f, camera->clipNear, camera->clipFar);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    apply_camera_view(*camera);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glLoadIdentity();
  }

  bool DrawThroughEffect(bench::GLWindow& window, int ticks) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    effect->render(ticks, &window.devices, &tempo);
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }

  // What the renderer issues for the fourteen states, in its order; the
  // default states apply cull before dither, a mesh's dither first.
  void RawStates(bool defaults) const {
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    auto cull = [] {
      glEnable(GL_CULL_FACE);
      glFrontFace(GL_CCW);
      glCullFace(GL_BACK);
    };
    if (defaults) {
      cull();
      glDisable(GL_DITHER);
    } else {
      glDisable(GL_DITHER);
      cull();
    }
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    static const GLfloat kEmission[4] = {0, 0, 0, 1}, kAmbient[4] = {0.2f, 0.2f, 0.2f, 0},
                         kDiffuse[4] = {0.8f, 0.8f, 0.8f, 0}, kSpecular[4] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT, GL_EMISSION, kEmission);
    glMaterialfv(GL_FRONT, GL_AMBIENT, kAmbient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, kSpecular);
    glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
    glShadeModel(GL_SMOOTH);
    for (int32_t unit = 0; unit < texture_units; ++unit) {
      if (texture_units > 1) glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
      glDisable(GL_TEXTURE_2D);
    }
    if (texture_units > 1) glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (defaults) {
      glDisable(GL_DEPTH_TEST);
      glDepthFunc(GL_ALWAYS);
      glDepthMask(GL_FALSE);
    } else {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glDepthMask(GL_TRUE);
    }
  }

  // The least a cube needs: its matrix, the array pointers and the draw;
  // the first of a frame also sets the arrays the others share.
  void RawMesh(const TriMesh& cube, const Matrix4f& world, bool first) const {
    if (first) glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const Matrix4f columns = world.Transpose();
    glMultMatrixf(columns.m);
    if (first) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      const int32_t units = std::min(texture_units, 4);
      for (int32_t unit = 0; unit < units; ++unit) {
        if (texture_units > 1) glClientActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      if (texture_units > 1) glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glVertexPointer(3, GL_FLOAT, 0, cube.vertices->GetData());
    glColorPointer(3, GL_FLOAT, 0, cube.colors->GetData());
    glDrawElements(GL_TRIANGLES, 3 * cube.triangleQuantity, GL_UNSIGNED_INT, cube.indices->GetData());
    if (first && glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glPopMatrix();
  }

  bool DrawRaw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (bench::FlatTransform& t : flat) bench::RefreshFlat(t, flat);
    GLfloat read_back[16];
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glEnable(GL_SCISSOR_TEST);
    glGetFloatv(GL_PROJECTION_MATRIX, read_back);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    glGetFloatv(GL_MODELVIEW_MATRIX, read_back);
    glDepthRange(0.0, 1.0);
    glEnableClientState(GL_VERTEX_ARRAY);
    RawStates(true);
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glDisable(GL_LINE_STIPPLE);
    glEnable(GL_NORMALIZE);
    // The cubes share their states: set once.
    RawStates(false);
    for (size_t i = 0; i < cubes.size(); ++i) RawMesh(*cubes[i], flat[i + 1].with_offset, i == 0);
    glDepthRange(0.0, 1.0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }

  static std::vector<uint8_t> Frame() { return bench::ReadFrame(kWidth, kHeight); }
};

void pair_scene_player_cubes_1000(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.1)) return;
  SceneFrame scene(window);
  // The floor is only a floor while it draws the same picture, and the
  // picture must show the cubes.
  const bool drawn = scene.DrawThroughEffect(window, 0);
  const std::vector<uint8_t> through_effect = SceneFrame::Frame();
  const bool raw_drawn = scene.DrawRaw();
  const bool same = SceneFrame::Frame() == through_effect;
  // Cubes cover more than a quarter of the frame.
  size_t coloured = 0;
  for (size_t i = 0; i < through_effect.size(); i += 4)
    if (through_effect[i] || through_effect[i + 1] || through_effect[i + 2]) ++coloured;
  const bool shown = coloured > through_effect.size() / 16;
  if (!drawn || !raw_drawn || !same || !shown) {
    bench::skip_pair(state, 1.1, "the effect and the raw calls do not draw the same cubes");
    return;
  }
  int ticks = 0;
  bench::run_pair(
      state, 1.1, [&] { return scene.DrawThroughEffect(window, ticks); }, [&] { return scene.DrawRaw(); },
      [&] { ticks += 20; });
  state.SetItemsProcessed(int64_t(state.iterations()) * kCubes);
}
BENCHMARK(pair_scene_player_cubes_1000)->Unit(benchmark::kMillisecond);

}  // namespace
