// A plasma frame (parameters read, 41 x 31 distorted texture coordinates
// computed, 30 strips drawn) against drawing the same 30 strips from
// coordinates computed once, in the same state: the per-frame arithmetic
// should cost little beside the drawing. Needs an X display; skipped without.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/model/file_handle.h"
#include "platform/display.h"
#include "plugins/plasma/plasma_draw.h"
#include "plugins/plasma/plasma_effect.h"
#include "tests/plugins/plasma/gl_stage.h"

namespace {

constexpr int kImageSide = 256;

std::vector<uint32_t> checker() {
  std::vector<uint32_t> texels(kImageSide * kImageSide);
  for (int y = 0; y < kImageSide; ++y)
    for (int x = 0; x < kImageSide; ++x)
      texels[y * kImageSide + x] = ((x / 32 + y / 32) & 1) ? plasma_test::texel(255, 160, 40)
                                                             : plasma_test::texel(20, 40, 200);
  return texels;
}

// The stage, an image on a file handle, and a plasma with its default
// distortions placed in the middle of the window.
struct PlasmaBench {
  plasma_test::Stage stage;
  FileHandleC* file = nullptr;
  plasma::PlasmaEffectC* effect = nullptr;

  bool open(benchmark::State& state) {
    if (!platform::display_available()) {
      state.SkipWithError("no X display");
      return false;
    }
    if (!stage.open()) {
      state.SkipWithError("no GL window");
      return false;
    }
    effect = plasma::PlasmaEffectC::make();
    file = new FileHandleC;
    file->set_importable(new plasma_test::StageImageC(kImageSide, kImageSide, checker()));
    effect->set_default_file(0, file);
    const Vector2C middle(320, 240), size(480, 360);
    effect->transform_gizmo()->position()->set_value(0, &middle);
    effect->attributes_gizmo()->size()->set_value(0, &size);
    return true;
  }
  ~PlasmaBench() {
    if (effect) effect->release();
    if (file) {
      file->get_importable()->release();
      file->release();
    }
  }
};

void BM_PlasmaFrame(benchmark::State& state) {
  PlasmaBench b;
  if (!b.open(state)) return;
  int t = 0;
  for (auto _ : state) {
    b.stage.clear(0, 0, 0);
    b.effect->render(t, b.stage.devices(), nullptr);
    t += 37;
    glFinish();
  }
}
BENCHMARK(BM_PlasmaFrame);

void BM_PrecomputedStrips(benchmark::State& state) {
  PlasmaBench b;
  if (!b.open(state)) return;
  // One frame fixes corners, bounds and the distortion; its grid is reused.
  b.effect->render(0, b.stage.devices(), nullptr);
  plasma::GridS grid;
  plasma::compute_grid(b.effect->frame_values().distortion, 0, &grid);
  RectC bbox = b.effect->get_bbox();
  auto* image = static_cast<ImageImportableC*>(b.file->get_importable());
  for (auto _ : state) {
    b.stage.clear(0, 0, 0);
    b.stage.device()->viewport()->set_ortho(&bbox, bbox.min.x, bbox.max.x, bbox.max.y, bbox.min.y, -1, 1);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT);
    image->bind_texture_with_flags(b.stage.device(), 0x28);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    plasma::draw_grid(b.effect->corner_points(), grid);
    glPopAttrib();
    glFinish();
  }
}
BENCHMARK(BM_PrecomputedStrips);

void BM_PlasmaGridOnly(benchmark::State& state) {
  plasma::DistortionS d;
  d.ripple_amount = 0.3f;
  d.ripple_frequency = 30;
  d.ripple_speed = 0.3f;
  d.warp_ax = d.warp_ay = 0.3f;
  d.warp_fx = d.warp_fy = 7.5f;
  d.warp_sx = d.warp_sy = 0.3f;
  d.rotation_amount = 3;
  d.rotation_sx = d.rotation_sy = 0.3f;
  plasma::GridS grid;
  int t = 0;
  for (auto _ : state) {
    plasma::compute_grid(d, t, &grid);
    benchmark::DoNotOptimize(grid);
    t += 37;
  }
}
BENCHMARK(BM_PlasmaGridOnly);

}  // namespace
