// Terrain pages. A frame of a 129 x 129 page under a camera that moves every
// frame (reset, simplify, retriangulate, draw) against drawing a plain
// TriMesh holding the same triangles (budget 1.5); the same under a still
// camera, which costs no new simplification (budget 1.1).
// The pairs need an X display (run under xvfb-run).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "bench/gl_window.h"
#include "bench/pair.h"
#include "bench/scene_frame.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "scenegraph/surfaces/terrain_page.h"

namespace {

constexpr int32_t kSamples = 129;
constexpr float kSide = float(kSamples - 1);

CountedRef<TerrainPage> Hills() {
  std::unique_ptr<uint16_t[]> heights(new uint16_t[size_t(kSamples * kSamples)]);
  for (int32_t r = 0; r < kSamples; ++r) {
    for (int32_t c = 0; c < kSamples; ++c) {
      const double h = 30000 + 12000 * std::sin(0.11 * c) * std::cos(0.083 * r) + 6000 * std::sin(0.47 * c + 0.31 * r) +
                       3000 * std::cos(1.3 * r - 0.9 * c);
      heights[size_t(c + kSamples * r)] = uint16_t(std::lround(h));
    }
  }
  CountedRef<TerrainPage> page(new TerrainPage(uint16_t(kSamples), std::move(heights), Vector2f(0, 0), 0.0f, 20.0f, 1.0f));
  page->AddEffect(new EffectModel);
  return page;
}

struct Frame {
  CountedRef<VindOGLRenderer> renderer{new VindOGLRenderer(640, 480)};
  CountedRef<Camera> camera{new Camera};
  CountedRef<TerrainPage> page = Hills();
  // Simplified for each new view outside the clocks; the plain mesh copies
  // its triangles.
  CountedRef<TerrainPage> guide = Hills();
  CountedRef<TriMesh> plain;
  CountedRef<Node> pages{new Node(1, 1)};
  CountedRef<Node> plains{new Node(1, 1)};
  float angle = 0.0f;

  Frame() {
    register_scene_graph_classes();
    const int32_t grid = kSamples * kSamples;
    plain = new TriMesh(grid, new SmartVector3fDataContainer(grid), nullptr, nullptr, new SmartVector2fDataContainer(grid),
                        0, new SmartIntDataContainer(6 * (kSamples - 1) * (kSamples - 1)));
    plain->AddEffect(new EffectModel);
    pages->PutChild(0, page.Get());
    plains->PutChild(0, plain.Get());
    CountedRef<ZBufferState> zbuffer(new ZBufferState);
    zbuffer->enabled = true;
    zbuffer->write = true;
    zbuffer->compare = CompareFunction::LESS;
    for (Node* root : {pages.Get(), plains.Get()}) {
      root->AttachState(zbuffer.Get());
      root->RefreshWorldTransform(0.0f);
      Spatial::GatherRenderStates(nullptr, root);
    }
    guide->RefreshWorldTransform(0.0f);
    renderer->InitializeCapabilities();
    renderer->SetCamera(camera.Get());
    bench::ortho_window(-2.0, kSide + 2.0, -2.0, kSide + 2.0, -100.0, 100.0);
    renderer->EnableVertexArrays();
    Place();
  }

  // The camera circles low over the page, looking down with the whole page
  // in its frustum; the plain mesh takes the triangles of the new view.
  void Place() {
    const Vector3f at(0.5f * kSide + 40.0f * std::cos(angle), 0.5f * kSide + 40.0f * std::sin(angle), 45.0f);
    camera->SetFrame(at, Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    camera->SetFrustum(1.0f, 1000.0f, -4.0f, 4.0f, 4.0f, -4.0f);
    guide->ResetBlocks();
    guide->Simplify(renderer.Get(), at, Vector3f(0, 0, -1), false);
    guide->Retriangulate();
    plain->vertexQuantity = guide->vertexQuantity;
    plain->triangleQuantity = guide->triangleQuantity;
    std::memcpy(plain->vertices->GetArray(), guide->vertices->GetArray(), sizeof(Vector3f) * size_t(guide->vertexQuantity));
    std::memcpy(plain->textures[0]->GetArray(), guide->textures[0]->GetArray(),
                sizeof(Vector2f) * size_t(guide->vertexQuantity));
    std::memcpy(plain->indices->GetArray(), guide->indices->GetArray(), 12 * size_t(guide->triangleQuantity));
  }

  void Move() {
    angle += 0.05f;
    Place();
  }

  bool Draw(Node* root) { return bench::draw_frame(renderer.Get(), root); }

  std::string Label() const {
    return std::to_string(kSamples) + " x " + std::to_string(kSamples) + " page, " +
           std::to_string(guide->triangleQuantity) + " triangles in view";
  }
};

void pair_terrain_frame_moving_camera_vs_trimesh(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.5)) return;
  Frame frame;
  bench::run_pair(
      state, 1.5, [&] { return frame.Draw(frame.pages.Get()); }, [&] { return frame.Draw(frame.plains.Get()); },
      [&] { frame.Move(); });
  state.SetLabel(frame.Label());
}
BENCHMARK(pair_terrain_frame_moving_camera_vs_trimesh)->Unit(benchmark::kMillisecond);

void pair_terrain_frame_still_camera_vs_trimesh(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.1)) return;
  Frame frame;
  // The first draw simplifies; the timed ones find the camera where it was.
  frame.Draw(frame.pages.Get());
  bench::run_pair(
      state, 1.1, [&] { return frame.Draw(frame.pages.Get()); }, [&] { return frame.Draw(frame.plains.Get()); });
  state.SetLabel(frame.Label());
}
BENCHMARK(pair_terrain_frame_still_camera_vs_trimesh)->Unit(benchmark::kMillisecond);

}  // namespace
