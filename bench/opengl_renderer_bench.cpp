// Updating and drawing 10,000 coloured cubes through the scene graph (the
// transform refresh, then DrawSubtree: each mesh's states, its arrays under
// its world matrix and its model effect) against the same matrix products in
// a flat loop and the least GL call sequence that draws them, issued raw:
// the states and arrays once a frame, then each cube's matrix, pointers and
// draw. The budget is 1.1.
// Needs an X display (run under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/flat_transform.h"
#include "bench/gl_record.h"
#include "bench/gl_scene.h"
#include "bench/gl_window.h"
#include "bench/pair.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

constexpr int kCubes = 10000;
constexpr int kRow = 100;

// The eight corners of a cube of side 0.8 and the twelve triangles of its
// faces, counter-clockwise seen from outside.
constexpr float kHalf = 0.4f;
constexpr float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
constexpr int32_t kCubeIndices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                      3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

struct Cubes {
  CountedRef<VindOGLRenderer> renderer{new VindOGLRenderer(640, 480)};
  CountedRef<Camera> camera{new Camera};
  CountedRef<Node> root{new Node(kCubes, 1)};
  CountedRef<SmartVector3fDataContainer> vertices{new SmartVector3fDataContainer(8)};
  CountedRef<SmartColorRGBDataContainer> colors{new SmartColorRGBDataContainer(8)};
  CountedRef<SmartIntDataContainer> indices{new SmartIntDataContainer(36)};
  // The root first, then the cubes in child order.
  std::vector<bench::FlatTransform> flat;

  Cubes() {
    register_scene_graph_classes();
    for (int32_t i = 0; i < 8; ++i) {
      (*vertices)[i] = Vector3f(kCorners[i][0] * kHalf, kCorners[i][1] * kHalf, kCorners[i][2] * kHalf);
      (*colors)[i] = ColorRGB(0.6f + 0.4f * kCorners[i][0], 0.6f + 0.4f * kCorners[i][1], 0.6f + 0.4f * kCorners[i][2]);
    }
    for (int32_t i = 0; i < 36; ++i) (*indices)[i] = kCubeIndices[i];
    flat.push_back(bench::FlatOf(*root, -1));
    for (int i = 0; i < kCubes; ++i) {
      auto* mesh = new TriMesh(8, vertices.Get(), nullptr, colors.Get(), nullptr, 12, indices.Get());
      mesh->AddEffect(new EffectModel);
      mesh->localTranslate = Vector3f(float(i % kRow), float(i / kRow), 0.0f);
      mesh->localRotate = Quaternion::FromAxisAngle(0.01f * float(i), Vector3f(0.6f, 0.8f, 0.0f));
      root->PutChild(i, mesh);
      flat.push_back(bench::FlatOf(*mesh, 0));
    }
    bench::AttachDepthTest(*root);
    root->RefreshWorldTransform(0.0f);
    Spatial::GatherRenderStates(nullptr, root.Get());
    renderer->InitializeCapabilities();
    renderer->SetCamera(camera.Get());
    bench::UseGridView(640, 480, kRow, kCubes / kRow);
    renderer->EnableVertexArrays();
  }

  bool DrawTree(float time) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    root->RefreshWorldTransform(time);
    PlayerContext context;
    {
      PlayerContextScope published(&context);
      renderer->DrawSubtree(root.Get());
    }
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }

  CountedRef<MaterialState> default_material{new MaterialState};

  // What SetStateArray issues for a cube's resolved states (all defaults but
  // the root's depth test), in the renderer's order.
  void RawStates() const {
    bench::RawDefaultSwitches();
    glDisable(GL_LIGHTING);
    bench::RawMaterial(*default_material);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_POLYGON_OFFSET_POINT);
    glShadeModel(GL_SMOOTH);
    for (GLenum unit = 0; unit < 4; ++unit) {
      glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
  }

  // The arrays of the first cube of a frame; the others share them.
  void RawArrays() const {
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (GLenum unit = 0; unit < 4; ++unit) {
      glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }

  // The least a cube needs once the states and arrays are set: its matrix,
  // the array pointers and the draw.
  void RawMesh(const Matrix4f& world, bool first) const {
    if (first) glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const Matrix4f columns = world.Transpose();
    glMultMatrixf(columns.m);
    if (first) RawArrays();
    glVertexPointer(3, GL_FLOAT, 0, vertices->GetData());
    glColorPointer(3, GL_FLOAT, 0, colors->GetData());
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, indices->GetData());
    if (first) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glPopMatrix();
  }

  static std::vector<uint8_t> Frame() { return bench::ReadFrame(640, 480); }

  bool DrawRaw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (bench::FlatTransform& t : flat) bench::RefreshFlat(t, flat);
    // Every cube has the same states: set once a frame.
    RawStates();
    for (size_t i = 1; i < flat.size(); ++i) RawMesh(flat[i].with_offset, i == 1);
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }
};

void pair_opengl_renderer_cubes_10000(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.1)) return;
  Cubes cubes;
  // The floor is only a floor while it makes the same calls (those the
  // recorder sees: switches, matrix stack, clears) and draws the same
  // picture, and the picture must show the cubes.
  bench::start_gl_recording();
  const bool drawn = cubes.DrawTree(0.0f);
  bench::stop_gl_recording();
  bench::set_gl_recording_aside();
  const std::vector<uint8_t> tree = Cubes::Frame();
  bench::start_gl_recording();
  const bool raw_drawn = cubes.DrawRaw();
  bench::stop_gl_recording();
  const bool same = bench::gl_recording_matches_aside() && bench::recorded_gl_calls() > 0 && Cubes::Frame() == tree;
  // Black covers less than half of the frame's bytes (alpha is never 0).
  const bool shown = std::count(tree.begin(), tree.end(), uint8_t{0}) < std::ptrdiff_t(tree.size() / 2);
  if (!drawn || !raw_drawn || !same || !shown) {
    bench::skip_pair(state, 1.1, "the tree and the raw calls differ or do not draw the same cubes");
    return;
  }
  float time = 0.0f;
  bench::run_pair(
      state, 1.1, [&] { return cubes.DrawTree(time); }, [&] { return cubes.DrawRaw(); }, [&] { time += 0.01f; });
  state.SetItemsProcessed(int64_t(state.iterations()) * kCubes);
}
BENCHMARK(pair_opengl_renderer_cubes_10000)->Unit(benchmark::kMillisecond);

}  // namespace
