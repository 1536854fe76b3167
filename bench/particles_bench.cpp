// Placing the camera-facing quads of 100,000 particles against the same
// corner formula in a plain loop over the same arrays (the budget is 1.2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/particles.h"

namespace {

constexpr int32_t kParticles = 100000;

// Both sides read the same centres, sizes, rotation and camera, so the ratio shows what
// GenerateQuads costs beyond the bare corner arithmetic.
void pair_particle_quads_vs_plain_loop(benchmark::State& state) {
  CountedRef<SmartVector3fDataContainer> centres(new SmartVector3fDataContainer(kParticles));
  std::vector<float> sizes(kParticles);
  for (int32_t i = 0; i < kParticles; ++i) {
    const float f = static_cast<float>(i);
    (*centres)[i] = Vector3f(std::sin(f), 0.001f * f, std::cos(f));
    sizes[static_cast<size_t>(i)] = 0.5f + 0.0001f * f;
  }
  CountedRef<Particles> particles(
      new Particles(kParticles, centres.Get(), nullptr, nullptr, sizes, true, false, false, false, false));
  particles->sizeAdjust = 0.75f;
  // The axis has unit length (0.36 + 0.64 = 1).
  particles->worldRotate = Matrix3f::FromAxisAngle(Vector3f(0.6f, 0.0f, 0.8f), 0.7f);
  CountedRef<Camera> camera(new Camera);
  camera->SetAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
  // Four corners per particle, allocated here so that the timed loop pays for no allocation.
  std::vector<Vector3f> corners(4 * static_cast<size_t>(kParticles));
  const Vector3f* p = centres->GetArray();
  const float* size = sizes.data();

  bench::run_pair(
      state, 1.2,
      [&] {
        particles->GenerateQuads(*camera);
        benchmark::DoNotOptimize(particles->GetMesh()->vertices->GetArray());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        const Matrix3f& r = particles->worldRotate;
        // The transposed rotation takes the camera's axes into the particles' own space. Both
        // diagonals are the same for every particle, so one computation per batch is enough.
        const Vector3f a = r.TransposeMultiplyVector(camera->up + camera->left);
        const Vector3f b = r.TransposeMultiplyVector(camera->up - camera->left);
        const float adjust = particles->sizeAdjust;
        Vector3f* out = corners.data();
        for (int32_t i = 0; i < kParticles; ++i, out += 4) {
          const float s = size[i] * adjust;
          // The corners go round the quad, and neighbours lie 2 * s apart, so s is half a side:
          // the first particle has s = 0.5 * 0.75 = 0.375 and a side of 0.75.
          out[0] = p[i] - a * s;
          out[1] = p[i] + b * s;
          out[2] = p[i] + a * s;
          out[3] = p[i] - b * s;
        }
        // Keeps the compiler from dropping stores that nothing reads.
        benchmark::DoNotOptimize(corners.data());
        benchmark::ClobberMemory();
        return true;
      });
  state.SetLabel("100000 particles");
}
BENCHMARK(pair_particle_quads_vs_plain_loop)->Unit(benchmark::kMicrosecond);

}  // namespace
