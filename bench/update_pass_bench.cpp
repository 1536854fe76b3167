// The scene player's update pass (state gathering, pre controllers,
// transforms, bounds, post controllers) over 1,000, 10,000 and 100,000
// textured, lit cubes under one group, each drawable (its model effect, as
// a scene's meshes have), against a flat loop that composes the same
// transforms. The cubes share their containers; the group holds a point
// light, a texture and a z-buffer state, and every cube a material of its
// own, so each cube merges a light and a texture state every frame. The
// floor makes the same bounds as well (each cube's, and the group's merge
// of them), as the pass must. The budget is 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/flat_transform.h"
#include "bench/pair.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/scene_update.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/scene_builders.h"

namespace {

struct UpdateScene {
  CountedRef<Node> root;
  std::vector<bench::FlatTransform> flat;
  // The cubes' shared model bound; each cube's world bound, and the group's.
  BoundingSphere model_bound;
  std::vector<BoundingSphere> flat_bounds;
  BoundingSphere flat_group_bound;

  explicit UpdateScene(int cubes) : root(new Node(cubes, 1)) {
    bench::SetTransform(*root, 0);
    flat.push_back(bench::FlatOf(*root, -1));
    CountedRef<LightState> lights(new LightState);
    lights->AttachLight(new PointLight);
    root->AttachState(lights.Get());
    CountedRef<TextureState> textures(new TextureState);
    textures->SetTexture(0, new Texture);
    root->AttachState(textures.Get());
    root->AttachState(new ZBufferState);
    const CountedRef<TriMesh> model = make_scene::ColoredCube("Cube", 0.8f);
    for (int i = 0; i < cubes; ++i) {
      auto* cube = new TriMesh(model->vertexQuantity, model->vertices.Get(), model->normals.Get(), nullptr,
                               model->textures[0].Get(), model->triangleQuantity, model->indices.Get());
      bench::SetTransform(*cube, i + 1);
      cube->AttachState(new MaterialState);
      cube->AddEffect(new EffectModel);  // what draws a mesh, as every drawable one has
      root->PutChild(i, cube);
      flat.push_back(bench::FlatOf(*cube, 0));
      model_bound = cube->modelBound;
    }
    flat_bounds.resize(size_t(cubes));
  }

  // As the scene player runs it before drawing.
  bool Update(float time) {
    ::UpdateScene(root.Get(), time);
    benchmark::DoNotOptimize(root->worldBound);
    benchmark::ClobberMemory();
    return true;
  }

  // A mesh's bound is its model bound moved by its local transform, the
  // group's the merge of its cubes', as the pass makes them.
  bool Flat() {
    bench::RefreshFlat(flat[0], flat);
    for (size_t i = 1; i < flat.size(); ++i) {
      bench::FlatTransform& t = flat[i];
      bench::RefreshFlat(t, flat);
      BoundingSphere& bound = flat_bounds[i - 1];
      bound = model_bound.Transform(t.rotate.ToMatrix3(), t.translate, std::max({t.scale.x, t.scale.y, t.scale.z}));
      if (i == 1) {
        flat_group_bound = bound;
      } else {
        flat_group_bound.Merge(bound);
      }
    }
    benchmark::DoNotOptimize(flat.back().with_offset);
    benchmark::DoNotOptimize(flat_group_bound);
    benchmark::ClobberMemory();
    return true;
  }

  // Both sides made the same group bound.
  bool SameBound() const {
    const BoundingSphere& b = root->worldBound;
    return (b.centre - flat_group_bound.centre).Length() <= 1e-4f * (1.0f + b.radius) &&
           std::fabs(b.radius - flat_group_bound.radius) <= 1e-4f * (1.0f + b.radius);
  }
};

void update_pair(benchmark::State& state, int cubes) {
  UpdateScene scene(cubes);
  float time = 0;
  scene.Update(time);  // the first frame makes the merged states; later ones refill them
  scene.Flat();
  if (!scene.SameBound()) return bench::skip_pair(state, 2.0, "the floor's bound is not the pass's");
  bench::run_pair(
      state, 2.0, [&] { return scene.Update(time += 0.01f); }, [&] { return scene.Flat(); });
  state.SetItemsProcessed(int64_t(state.iterations()) * cubes);
}

void pair_scene_update_pass_1000(benchmark::State& state) { update_pair(state, 1000); }
void pair_scene_update_pass_10000(benchmark::State& state) { update_pair(state, 10000); }
void pair_scene_update_pass_100000(benchmark::State& state) { update_pair(state, 100000); }
BENCHMARK(pair_scene_update_pass_1000)->Unit(benchmark::kMillisecond);
BENCHMARK(pair_scene_update_pass_10000)->Unit(benchmark::kMillisecond);
BENCHMARK(pair_scene_update_pass_100000)->Unit(benchmark::kMillisecond);

}  // namespace
