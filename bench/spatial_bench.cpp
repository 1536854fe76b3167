// The transform and bound passes of a scene against the same matrix
// products in a flat loop: a tree of 10,001 Spatials (a root, 100 nodes of
// 99 leaves each), every one with a local rotation, translation, scale
// along rotated axes and an offset. The budget is 2.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/node.h"
#include "tests/support/test_leaf.h"

namespace {

constexpr int kGroups = 100;
constexpr int kLeavesPerGroup = 99;

// The transform of one object, as the flat loop keeps it.
struct FlatTransform {
  Quaternion rotate, scale_rotation, offset_rotate, offset_scale_rotation;
  Vector3f translate, scale, offset_translate, offset_scale;
  int parent = -1;
  Matrix4f world, with_offset;
};

void SetTransform(Spatial& s, int i) {
  const float f = static_cast<float>(i);
  s.localRotate = Quaternion::FromAxisAngle(0.001f * f, Vector3f(0.6f, 0.8f, 0.0f));
  s.localTranslate = Vector3f(f * 0.01f, 1.0f, -2.0f);
  s.localScale = Vector3f(1.0f, 1.0f + 0.001f * f, 1.0f);
  s.localScaleRotation = Quaternion::FromAxisAngle(0.3f, Vector3f(0.0f, 0.0f, 1.0f));
  s.offsetTranslate = Vector3f(0.0f, 0.5f, 0.0f);
  s.offsetRotate = Quaternion::FromAxisAngle(0.1f, Vector3f(1.0f, 0.0f, 0.0f));
  s.offsetScale = Vector3f(2.0f, 2.0f, 2.0f);
}

FlatTransform FlatOf(const Spatial& s, int parent) {
  FlatTransform t;
  t.rotate = s.localRotate;
  t.translate = s.localTranslate;
  t.scale = s.localScale;
  t.scale_rotation = s.localScaleRotation;
  t.offset_rotate = s.offsetRotate;
  t.offset_translate = s.offsetTranslate;
  t.offset_scale = s.offsetScale;
  t.offset_scale_rotation = s.offsetScaleRotation;
  t.parent = parent;
  return t;
}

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
    for (FlatTransform& t : flat) {
      const Matrix4f local = MakeTranslationMatrix(t.translate) * Matrix4f::FromMatrix3(t.rotate.ToMatrix3());
      t.world = t.parent >= 0 ? flat[static_cast<size_t>(t.parent)].world * local : local;
      t.world.ApplyOrientedScale(t.scale_rotation, t.scale);
      t.with_offset = t.world * MakeTranslationMatrix(t.offset_translate) *
                      Matrix4f::FromMatrix3(t.offset_rotate.ToMatrix3());
      t.with_offset.ApplyOrientedScale(t.offset_scale_rotation, t.offset_scale);
    }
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
