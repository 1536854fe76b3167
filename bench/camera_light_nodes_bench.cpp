// Refreshing camera and light nodes against the same matrix products and
// frame extractions in a flat loop: a root with 10,000 children, camera nodes
// and light nodes (FREE spot lights) in turn, every one with a local
// transform and an offset. Both sides recompute each camera's planes through
// the camera's own ApplyFrame. The budget is 1.5.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/flat_transform.h"
#include "bench/pair.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/spot_light.h"

namespace {

constexpr int kNodes = 10000;

struct Scene {
  CountedRef<Node> root{new Node(kNodes, 1)};
  // The root first, then the nodes in child order.
  std::vector<bench::FlatTransform> flat;
  // What the flat loop moves: a camera or a light per node.
  std::vector<CountedRef<Camera>> flat_cameras;
  std::vector<CountedRef<SpotLight>> flat_lights;

  Scene() {
    bench::SetTransform(*root, 0);
    flat.push_back(bench::FlatOf(*root, -1));
    for (int i = 0; i < kNodes; ++i) {
      Node* node = nullptr;
      if (i % 2 == 0) {
        auto* camera_node = new CameraNode;
        camera_node->SetCamera(new Camera);
        flat_cameras.emplace_back(new Camera);
        node = camera_node;
      } else {
        auto* light_node = new LightNode;
        light_node->SetLight(new SpotLight);
        flat_lights.emplace_back(new SpotLight);
        node = light_node;
      }
      bench::SetTransform(*node, i + 1);
      root->PutChild(i, node);
      flat.push_back(bench::FlatOf(*node, 0));
    }
  }

  bool RefreshTree(float time) {
    root->RefreshWorldTransform(time);
    benchmark::DoNotOptimize(root->worldMatrix);
    benchmark::ClobberMemory();
    return true;
  }

  bool RefreshFlat() {
    bench::RefreshFlat(flat[0], flat);
    size_t camera = 0, light = 0;
    for (size_t i = 1; i < flat.size(); ++i) {
      bench::FlatTransform& t = flat[i];
      bench::RefreshFlat(t, flat);
      const Matrix4f& m = t.with_offset;
      if (i % 2 == 1) {
        Camera& c = *flat_cameras[camera++];
        c.location = m.Translation();
        c.left = m.Column(0);
        c.up = m.Column(1);
        c.direction = -m.Column(2);
        c.ApplyFrame();
      } else {
        SpotLight& s = *flat_lights[light++];
        s.location = m.Translation();
        s.direction = -m.Column(2);
      }
    }
    benchmark::DoNotOptimize(flat.back().with_offset);
    benchmark::ClobberMemory();
    return true;
  }
};

void pair_camera_and_light_nodes_refresh_10000(benchmark::State& state) {
  Scene scene;
  float time = 0.0f;
  bench::run_pair(
      state, 1.5, [&] { return scene.RefreshTree(time); }, [&] { return scene.RefreshFlat(); },
      [&] { time += 0.01f; });
  state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(pair_camera_and_light_nodes_refresh_10000)->Unit(benchmark::kMillisecond);

}  // namespace
