// The transform and bound passes of a scene against the same matrix
// products in a flat loop: a tree of 10,001 Spatials (a root, 100 nodes of
// 99 leaves each), every one with a local rotation, translation, scale
// along rotated axes and an offset. The budget is 2.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/flat_transform.h"
#include "bench/pair.h"
#include "scenegraph/scene/node.h"
#include "tests/support/test_leaf.h"

namespace {

constexpr int kGroups = 100;
constexpr int kLeavesPerGroup = 99;

using bench::FlatOf;
using bench::FlatTransform;
using bench::SetTransform;

struct Scene {
  CountedRef<Node> root{new Node(kGroups, 1)};
  // Parents before children, as the tree refreshes them.
  std::vector<FlatTransform> flat;

  Scene() {
    int index = 0;
    SetTransform(*root, index++);
    flat.push_back(FlatOf(*root, -1));
    for (int g = 0; g < kGroups; ++g) {
      auto* group = new Node(kLeavesPerGroup, 1);
      SetTransform(*group, index++);
      root->PutChild(g, group);
      const int group_index = static_cast<int>(flat.size());
      flat.push_back(FlatOf(*group, 0));
      for (int l = 0; l < kLeavesPerGroup; ++l) {
        auto* leaf = new TestLeaf;
        SetTransform(*leaf, index++);
        leaf->modelBound = BoundingSphere(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
        group->PutChild(l, leaf);
        flat.push_back(FlatOf(*leaf, group_index));
      }
    }
  }

  bool RefreshTree(float time) {
    root->RefreshWorldTransform(time);
    root->RefreshWorldBound();
    benchmark::DoNotOptimize(root->worldBound);
    return true;
  }

  // The products of the refresh: local, parent times local, the oriented
  // scale, and the offset.
  bool RefreshFlat() {
    for (FlatTransform& t : flat) bench::RefreshFlat(t, flat);
    benchmark::DoNotOptimize(flat.back().with_offset);
    benchmark::ClobberMemory();
    return true;
  }
};

void pair_scene_transform_and_bound_10000(benchmark::State& state) {
  Scene scene;
  float time = 0.0f;
  bench::run_pair(
      state, 2.0, [&] { return scene.RefreshTree(time); }, [&] { return scene.RefreshFlat(); },
      [&] { time += 0.01f; });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.flat.size()));
}
BENCHMARK(pair_scene_transform_and_bound_10000)->Unit(benchmark::kMillisecond);

}  // namespace
