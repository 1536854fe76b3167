// The effect nodes' costs against their floors:
// - a bump map's light vectors for a mesh of 100,489 vertices
//   (BumpMap::ComputeLightVectors: the checks, the light taken into model
//   space, the first-reached rule) against the same per-corner formulas in a
//   plain loop over the index array (the budget is 1.3);
// - a gloss map's two passes over a mesh of 20,000 triangles against one
//   plain draw of the same mesh through the renderer (the budget is 2.2).
// The second needs an X display (run under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/gl_window.h"
#include "bench/pair.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

// A grid of side x side vertices in the xy plane facing +z, u along x and
// v along y, two triangles per cell, with normals and colours.
CountedRef<TriMesh> Grid(int32_t side) {
  const int32_t vertices = side * side;
  const int32_t triangles = 2 * (side - 1) * (side - 1);
  CountedRef<SmartVector3fDataContainer> positions(new SmartVector3fDataContainer(vertices));
  CountedRef<SmartVector3fDataContainer> normals(new SmartVector3fDataContainer(vertices));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(vertices));
  CountedRef<SmartVector2fDataContainer> uvs(new SmartVector2fDataContainer(vertices));
  const float step = 1.0f / float(side - 1);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      const int32_t v = y * side + x;
      (*positions)[v] = Vector3f(float(x) * step, float(y) * step, 0.02f * float((x * 7 + y * 13) % 5));
      (*normals)[v] = Vector3f(0.0f, 0.0f, 1.0f);
      (*colors)[v] = ColorRGB(1.0f, 1.0f, 1.0f);
      (*uvs)[v] = Vector2f(float(x) * step, float(y) * step);
    }
  }
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3 * triangles));
  int32_t at = 0;
  for (int32_t y = 0; y + 1 < side; ++y) {
    for (int32_t x = 0; x + 1 < side; ++x) {
      const int32_t v = y * side + x;
      for (int32_t k : {v, v + 1, v + side + 1, v, v + side + 1, v + side}) (*indices)[at++] = k;
    }
  }
  return CountedRef<TriMesh>(
      new TriMesh(vertices, positions.Get(), normals.Get(), colors.Get(), uvs.Get(), triangles, indices.Get()));
}

void pair_bump_light_vectors_vs_plain_loop(benchmark::State& state) {
  CountedRef<TriMesh> mesh = Grid(317);
  auto bump = CountedRef<BumpMap>(new BumpMap);
  auto* light = new DirectionalLight;
  light->direction = Vector3f(0.3f, -0.4f, -0.8f);
  bump->SetLight(light);
  const int32_t count = mesh->vertexQuantity;
  const int32_t triangles = mesh->triangleQuantity;
  const Vector3f* p = mesh->vertices->GetArray();
  const Vector3f* n = mesh->normals->GetArray();
  const Vector2f* uv = mesh->textures[0]->GetArray();
  const int32_t* index = mesh->indices->GetArray();
  std::vector<ColorRGB> plain(static_cast<size_t>(count));
  const Vector3f towards = -light->direction;
  bench::run_pair(
      state, 1.3,
      [&] {
        bump->ComputeLightVectors(mesh.Get());
        benchmark::DoNotOptimize(mesh->colors->GetData());
        benchmark::ClobberMemory();
        return (*mesh->colors)[0].b > 0.0f;
      },
      [&] {
        // The mesh is at rest: the light needs no move into model space.
        const ColorRGB unset(0.0f, 0.0f, 0.0f);
        for (ColorRGB& c : plain) c = unset;
        for (int32_t t = 0; t < triangles; ++t) {
          const int32_t* corner = index + 3 * t;
          for (int32_t k = 0; k < 3; ++k) {
            const int32_t at = corner[k];
            if (!(plain[static_cast<size_t>(at)] == unset)) continue;
            const int32_t next = corner[(k + 1) % 3], prev = corner[(k + 2) % 3];
            const Vector3f ps[3] = {p[at], p[next], p[prev]};
            const Vector2f uvs[3] = {uv[at], uv[next], uv[prev]};
            plain[static_cast<size_t>(at)] = BumpMap::CornerLightVector(ps, uvs, n[at], towards, true);
          }
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        return plain[0].b > 0.0f;
      },
      [] {});
  state.SetLabel(std::to_string(count) + " vertices");
}
BENCHMARK(pair_bump_light_vectors_vs_plain_loop)->Unit(benchmark::kMillisecond);

void pair_gloss_draw_vs_plain_draw(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 2.2)) return;
  register_scene_graph_classes();
  CountedRef<VindOGLRenderer> renderer(new VindOGLRenderer(640, 480));
  renderer->InitializeCapabilities();
  CountedRef<Camera> camera(new Camera);
  renderer->SetCamera(camera.Get());
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  renderer->EnableVertexArrays();

  // One mesh drawn by the gloss map, one sharing its data drawn plainly.
  CountedRef<TriMesh> glossy = Grid(101);
  glossy->AddEffect(new EffectModel);
  CountedRef<TriMesh> plain(new TriMesh(glossy->vertexQuantity, glossy->vertices.Get(), glossy->normals.Get(),
                                        glossy->colors.Get(), glossy->textures[0].Get(), glossy->triangleQuantity,
                                        glossy->indices.Get()));
  plain->AddEffect(new EffectModel);
  CountedRef<Node> root(new Node);
  root->InsertChild(glossy.Get());
  auto gloss = CountedRef<GlossMap>(new GlossMap);
  gloss->SetObjects(glossy.Get());
  gloss->SetTextureState(new TextureState);
  gloss->SetAlphaState(new BlendingState);
  gloss->textureUnit = 1;
  root->InsertChild(gloss.Get());
  for (Spatial* tree : {static_cast<Spatial*>(root.Get()), static_cast<Spatial*>(plain.Get())}) {
    tree->RefreshWorldTransform(0.0f);
    Spatial::GatherRenderStates(nullptr, tree);
  }
  auto draw = [&](Spatial* tree) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PlayerContext context;
    {
      PlayerContextScope published(&context);
      renderer->DrawSubtree(tree);
    }
    glFinish();
    return glGetError() == GL_NO_ERROR;
  };
  bench::run_pair(
      state, 2.2, [&] { return draw(root.Get()); }, [&] { return draw(plain.Get()); }, [] {});
  state.SetLabel(std::to_string(glossy->triangleQuantity) + " triangles");
}
BENCHMARK(pair_gloss_draw_vs_plain_draw)->Unit(benchmark::kMillisecond);

}  // namespace
