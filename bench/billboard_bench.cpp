// Billboards against their floor: filling and drawing 10,000 billboards
// (EffectBillboard::Draw through the renderer's drawing seam: the model-view
// read, the corners of every point, the interleaved draw inside the client
// array push) against drawing the same prebuilt buffer with raw GL (the
// budget is 1.5). Needs an X display (run under xvfb-run); skipped without one.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/gl_window.h"
#include "bench/pair.h"
#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

void pair_billboards_fill_and_draw_vs_raw_draw(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.5)) return;
  register_scene_graph_classes();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  // 100 x 100 distinct points over the window, each quad a pixel or two.
  constexpr int32_t kSide = 100;
  CountedRef<SmartVector3fDataContainer> positions(new SmartVector3fDataContainer(kSide * kSide));
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) (*positions)[y * kSide + x] = Vector3f((x + 0.5f) / kSide, (y + 0.5f) / kSide, 0);
  CountedRef<TriMesh> mesh(new TriMesh(kSide * kSide, positions.Get(), nullptr, nullptr, nullptr, 0, nullptr));
  CountedRef<EffectBillboard> billboard(new EffectBillboard);
  billboard->sizeX = billboard->sizeY = 0.004f;
  billboard->angle = 30.0f;
  mesh->AddEffect(billboard.Get());
  DrawingSeamScope seam(&GLDrawingSeam::Shared());
  billboard->Draw();
  const std::vector<float> prebuilt = billboard->Buffer();
  const int32_t vertices = billboard->VertexCount();

  bench::run_pair(
      state, 1.5,
      [&] {
        billboard->Draw();
        glFinish();
        return glGetError() == GL_NO_ERROR;
      },
      [&] {
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glInterleavedArrays(GL_T2F_N3F_V3F, 0, prebuilt.data());
        glDrawArrays(GL_QUADS, 0, vertices);
        glPopClientAttrib();
        glFinish();
        return glGetError() == GL_NO_ERROR;
      },
      [] {});
  state.SetLabel(std::to_string(billboard->Points().Size()) + " billboards");
}
BENCHMARK(pair_billboards_fill_and_draw_vs_raw_draw)->Unit(benchmark::kMicrosecond);

}  // namespace
