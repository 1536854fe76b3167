// The space partitions against the same leaves under one plain node: a
// balanced BSP tree over 1,000 leaves (budget 1.2) and a chain of 50
// portal-joined regions seen from the first (budget 1.3), each updated and
// drawn per batch through a renderer that draws nothing itself.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/surfaces/convex_region.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/test_leaf.h"

namespace {

constexpr int kBspLeaves = 1000;
constexpr int kRegions = 50;

struct Viewer {
  CountedRef<RecordingRenderer> renderer{new RecordingRenderer};
  CountedRef<Camera> camera{new Camera};
  explicit Viewer(const Vector3f& location) {
    camera->SetPerspective(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
    camera->SetFrame(location, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    renderer->SetCamera(camera.Get());
  }
};

TestLeaf* LeafAt(float x, float z) {
  auto* leaf = new TestLeaf;
  leaf->localTranslate = {x, 0, z};
  leaf->modelBound = BoundingSphere({0, 0, 0}, 0.4f);
  return leaf;
}

// The leaves [first, last) along x, split at the middle of each range.
Spatial* BspOver(int first, int last) {
  if (last - first == 1) return LeafAt(float(first), 5.0f);
  const int middle = (first + last) / 2;
  auto* node = new BspNode;
  node->modelPlane = {{1, 0, 0}, float(middle) - 0.5f};
  node->PutPositiveSide(BspOver(middle, last));
  node->PutNegativeSide(BspOver(first, middle));
  return node;
}

CountedRef<Node> FlatOver(int count, bool along_z) {
  CountedRef<Node> node(new Node(count, 1));
  for (int i = 0; i < count; ++i) node->PutChild(i, along_z ? LeafAt(0, float(i) + 0.5f) : LeafAt(float(i), 5.0f));
  return node;
}

bool UpdateAndDraw(Spatial* root, Renderer* renderer, float time) {
  root->RefreshWorldTransform(time);
  root->RefreshWorldBound();
  Spatial::DrawIfVisible(renderer, root);
  benchmark::DoNotOptimize(root->worldBound);
  return true;
}

void pair_bsp_tree_1000_leaves_against_a_node(benchmark::State& state) {
  CountedRef<Spatial> tree(BspOver(0, kBspLeaves));
  CountedRef<Node> flat = FlatOver(kBspLeaves, false);
  Viewer viewer({kBspLeaves * 0.5f, 0, 0});
  float time = 0.0f;
  bench::run_pair(
      state, 1.2, [&] { return UpdateAndDraw(tree.Get(), viewer.renderer.Get(), time); },
      [&] { return UpdateAndDraw(flat.Get(), viewer.renderer.Get(), time); }, [&] { time += 0.01f; });
}
BENCHMARK(pair_bsp_tree_1000_leaves_against_a_node)->Unit(benchmark::kMicrosecond);

// Regions one unit deep along z, each joined to the next by a square portal.
CountedRef<ConvexRegionManager> Chain() {
  std::vector<ConvexRegion*> regions(kRegions);
  for (int i = kRegions - 1; i >= 0; --i) {
    std::vector<CountedRef<Portal>> portals;
    if (i + 1 < kRegions) {
      const float z = float(i + 1);
      portals.emplace_back(new Portal({{-2, -2, z}, {-2, 2, z}, {2, 2, z}, {2, -2, z}}, regions[i + 1], true));
    }
    regions[i] = new ConvexRegion(std::move(portals), LeafAt(0, float(i) + 0.5f));
  }
  // A BSP chain of the planes z = 1 .. 49 over the regions.
  CountedRef<ConvexRegionManager> manager(new ConvexRegionManager);
  BspNode* at = manager.Get();
  for (int i = 0; i < kRegions - 1; ++i) {
    at->modelPlane = {{0, 0, 1}, float(i + 1)};
    at->PutNegativeSide(regions[i]);
    if (i + 2 == kRegions) {
      at->PutPositiveSide(regions[i + 1]);
    } else {
      auto* next = new BspNode;
      at->PutPositiveSide(next);
      at = next;
    }
  }
  return manager;
}

void pair_portal_chain_50_regions_against_a_node(benchmark::State& state) {
  CountedRef<ConvexRegionManager> chain = Chain();
  CountedRef<Node> flat = FlatOver(kRegions, true);
  Viewer viewer({0, 0, 0.25f});
  float time = 0.0f;
  bench::run_pair(
      state, 1.3, [&] { return UpdateAndDraw(chain.Get(), viewer.renderer.Get(), time); },
      [&] { return UpdateAndDraw(flat.Get(), viewer.renderer.Get(), time); }, [&] { time += 0.01f; });
}
BENCHMARK(pair_portal_chain_50_regions_against_a_node)->Unit(benchmark::kMicrosecond);

}  // namespace
