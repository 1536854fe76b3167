// One metaball frame at 64^3 cells with 8 balls, its calls going to a null
// sink, against evaluating the same field at the same points in a plain loop
// (the budget is 2). A ball moves between frames, so each frame sums the
// field and builds its surface anew.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/null_seam.h"
#include "bench/pair.h"
#include "scenegraph/effects/effect_metaballs.h"

namespace {

void pair_metaball_frame_vs_field_loop(benchmark::State& state) {
  CountedRef<EffectMetaballs> blobs(new EffectMetaballs);
  blobs->gridSizeX = blobs->gridSizeY = blobs->gridSizeZ = 100.0f;
  for (int b = 0; b < EffectMetaballs::kBallCount; ++b) {
    const float f = static_cast<float>(b);
    blobs->balls[b] = {1, 9.0f + f, 0.0f, 0.0f, {25.0f * std::sin(f), 20.0f * std::cos(1.3f * f), 8.0f * f - 28.0f}};
  }
  blobs->Update(0.0f);
  if (!blobs->GridValid()) return bench::skip_pair(state, 2.0, "no 64^3 grid");
  // The same points in a plain array, with room for the field.
  const MetaballGrid& grid = blobs->Grid();
  const int64_t count = grid.PointCount();
  std::vector<float> positions(static_cast<size_t>(3 * count)), field(static_cast<size_t>(4 * count));
  for (int64_t i = 0; i < count; ++i)
    for (int axis = 0; axis < 3; ++axis) positions[static_cast<size_t>(3 * i + axis)] = grid.Points()[i].position[axis];
  bench::NullSeam sink;
  DrawingSeamScope scope(&sink);

  bench::run_pair(
      state, 2.0,
      [&] {
        const bool drawn = blobs->Draw();
        benchmark::DoNotOptimize(sink.vertices);
        return drawn && sink.vertices > 0;
      },
      [&] {
        std::fill(field.begin(), field.end(), 0.0f);
        for (const EffectMetaballs::Ball& ball : blobs->balls) {
          const float r2 = ball.radius * ball.radius;
          for (int64_t i = 0; i < count; ++i) {
            const float* p = &positions[static_cast<size_t>(3 * i)];
            float* out = &field[static_cast<size_t>(4 * i)];
            const float dx = p[0] - ball.center[0], dy = p[1] - ball.center[1], dz = p[2] - ball.center[2];
            float f = dx * dx + dy * dy + dz * dz;
            if (f == 0.0f) f = 0.001f;
            out[0] += r2 / f;
            float g = f * f;
            if (g == 0.0f) g = 0.001f;
            const float w = r2 / g;
            out[1] += dx * w, out[2] += dy * w, out[3] += dz * w;
          }
        }
        benchmark::DoNotOptimize(field.data());
        benchmark::ClobberMemory();
        return true;
      },
      [&] { blobs->balls[1].center[0] = -blobs->balls[1].center[0]; });
  state.SetLabel("64^3 cells, 8 balls");
}
BENCHMARK(pair_metaball_frame_vs_field_loop)->Unit(benchmark::kMillisecond);

}  // namespace
