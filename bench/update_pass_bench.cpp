// The scene player's update pass (state gathering, pre controllers,
// transforms, bounds, post controllers) over 1,000, 10,000 and 100,000
// textured, lit cubes under one group, each drawable (its model effect, as
// a scene's meshes have), against a flat loop that composes the same
// transforms. The cubes share their containers; the group holds a point
// light, a texture and a z-buffer state, and every cube a material of its
// own, so each cube merges a light and a texture state every frame. The
// budget is 2.
#include <benchmark/benchmark.h>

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
    }
  }

  // As the scene player runs it before drawing.
  bool Update(float time) {
    ::UpdateScene(root.Get(), time);
    benchmark::DoNotOptimize(root->worldBound);
    benchmark::ClobberMemory();
    return true;
  }

  bool Flat() {
    for (bench::FlatTransform& t : flat) bench::RefreshFlat(t, flat);
    benchmark::DoNotOptimize(flat.back().with_offset);
    benchmark::ClobberMemory();
    return true;
  }
};

void update_pair(benchmark::State& state, int cubes) {
  UpdateScene scene(cubes);
  float time = 0;
  scene.Update(time);  // the first frame makes the merged states; later ones refill them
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
