// The stream effect's draw of its defaults (800 flares) against issuing the
// same 800 quads from a prebuilt list through the same seam calls (the budget
// is 1.5), and sampling the default curve field against calling each curve's
// position at the same parameters (the budget is 1.2).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "bench/gl_window.h"
#include "bench/null_seam.h"
#include "bench/pair.h"
#include "platform/random.h"
#include "scenegraph/effects/effect_stream.h"
#include "scenegraph/effects/effect_tcb_curves.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// Keeps what an effect emits between Begin and End; everything else is a
// no-op, and the matrices are read from the context.
class CaptureSeam final : public bench::NullSeam {
 public:
  struct Quad {
    std::array<float, 3> normal;
    std::array<float, 4> color;
    std::array<std::array<float, 3>, 4> corners;
  };

  void Vertex(float x, float y, float z) override {
    if (corner_ == 0) quads.emplace_back(pending_);
    quads.back().corners[corner_] = {x, y, z};
    corner_ = (corner_ + 1) % 4;
  }
  void Normal(float x, float y, float z) override { pending_.normal = {x, y, z}; }
  void Color(float r, float g, float b, float a) override { pending_.color = {r, g, b, a}; }
  int32_t GetInteger(uint32_t name) const override { return GLDrawingSeam::Shared().GetInteger(name); }
  void GetFloats(uint32_t name, float* values) const override { GLDrawingSeam::Shared().GetFloats(name, values); }

  std::vector<Quad> quads;

 private:
  Quad pending_{};
  int corner_ = 0;
};

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> pixels(640 * 480 * 4);
  glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

void pair_stream_draw_vs_prebuilt_quads(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.5)) return;
  // The whole layout (about 30 units across, 100 deep) on screen, each
  // flare 20 pixels wide, so that the calls more than the fill are measured.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-80.0, 80.0, -60.0, 60.0, -200.0, 200.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);

  CountedRef<TriMesh> mesh(new TriMesh);
  platform::seed(1);
  CountedRef<EffectStream> stream(new EffectStream);
  mesh->AddEffect(stream.Get());
  CaptureSeam capture;
  {
    DrawingSeamScope scope(&capture);
    stream->Draw();
  }
  const std::vector<CaptureSeam::Quad> quads = capture.quads;
  DrawingSeam& seam = GLDrawingSeam::Shared();
  DrawingSeamScope scope(&seam);
  constexpr float kTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

  const auto work = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    const bool drawn = stream->Draw();
    glFinish();
    return drawn && glGetError() == GL_NO_ERROR;
  };
  const auto floor = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    seam.PushAttributes(DrawingSeam::kEnableBit | DrawingSeam::kLightingBit | DrawingSeam::kLineBit |
                        DrawingSeam::kCurrentBit);
    seam.Enable(DrawingSeam::kColorMaterial);
    seam.ColorMaterial(DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse);
    seam.Begin(DrawingSeam::kQuads);
    for (const CaptureSeam::Quad& q : quads) {
      seam.Normal(q.normal[0], q.normal[1], q.normal[2]);
      seam.Color(q.color[0], q.color[1], q.color[2], q.color[3]);
      for (int k = 0; k < 4; ++k) {
        seam.TexCoord(kTexCoords[k][0], kTexCoords[k][1]);
        seam.Vertex(q.corners[k][0], q.corners[k][1], q.corners[k][2]);
      }
    }
    seam.End();
    seam.PopAttributes();
    glFinish();
    return glGetError() == GL_NO_ERROR;
  };
  // The floor is a floor only while it draws the same picture, and the
  // picture must show the flares.
  work();
  const std::vector<uint8_t> drawn = Frame();
  floor();
  const bool shown = std::count(drawn.begin(), drawn.end(), uint8_t{0}) < std::ptrdiff_t(drawn.size() * 9 / 10);
  if (quads.size() != 800 || Frame() != drawn || !shown) {
    bench::skip_pair(state, 1.5, "the stream and its prebuilt quads differ or draw nothing");
    return;
  }
  bench::run_pair(state, 1.5, work, floor);
  state.SetItemsProcessed(int64_t(state.iterations()) * 800);
  state.SetLabel("800 flares");
}
BENCHMARK(pair_stream_draw_vs_prebuilt_quads)->Unit(benchmark::kMicrosecond);

void pair_sample_curves_vs_positions(benchmark::State& state) {
  CountedRef<EffectTCBCurveField> field(new EffectTCBCurveField);
  // As many samples as the effect's cap on sample points lets ten curves take.
  field->samples = static_cast<int32_t>(EffectTCBCurveField::kMaxPoints / field->curveCount);
  field->sampleStart = 0.1f;
  field->sampleEnd = 0.95f;
  if (!field->BuildCurves()) {
    bench::skip_pair(state, 1.2, "no curves");
    return;
  }
  std::vector<Vector3f> direct(static_cast<size_t>(field->samples));
  const int32_t count = field->CurveCount();
  bench::run_pair(
      state, 1.2,
      [&] {
        field->SampleCurves();
        benchmark::DoNotOptimize(field->SamplesOf(count - 1));
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        const float t0 = field->sampleStart;
        const float span = field->sampleEnd - t0;
        const auto last = static_cast<float>(field->samples - 1);
        for (int32_t c = 0; c < count; ++c) {
          const TCBCurve* curve = field->CurveAt(c);
          for (int32_t k = 0; k < field->samples; ++k)
            direct[static_cast<size_t>(k)] = curve->Position(t0 + static_cast<float>(k) * span / last);
          benchmark::DoNotOptimize(direct.data());
        }
        benchmark::ClobberMemory();
        return true;
      });
  state.SetItemsProcessed(int64_t(state.iterations()) * count * field->samples);
  state.SetLabel("10 curves of 819 samples");
}
BENCHMARK(pair_sample_curves_vs_positions)->Unit(benchmark::kMicrosecond);

}  // namespace
