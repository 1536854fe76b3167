// Camera::CullPoints over 1,000,000 points against the same plane tests in a
// flat loop over plain floats. The points lie beyond the far plane, so the
// near plane gives up at the first point and the far plane tests them all.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/camera.h"

namespace {

constexpr int32_t kPoints = 1000000;

std::vector<Vector3f> PointsBeyondFar() {
  std::vector<Vector3f> points;
  points.reserve(kPoints);
  for (int32_t i = 0; i < kPoints; ++i) {
    const float t = static_cast<float>(i % 1000) / 1000.0f;
    points.push_back({t - 0.5f, 0.25f - t * 0.5f, 3.0f + t});
  }
  return points;
}

// The floor: the planes copied out as floats, last first, every point
// tested until one lies on the positive side.
bool FlatCull(const float* planes, int32_t plane_count, const Vector3f* points, int32_t count) {
  for (int32_t i = plane_count - 1; i >= 0; --i) {
    const float* p = planes + 4 * i;
    int32_t j = 0;
    while (j < count && p[0] * points[j].x + p[1] * points[j].y + p[2] * points[j].z - p[3] < 0.0f) ++j;
    if (j == count) return true;
  }
  return false;
}

void pair_camera_cull_points_1m(benchmark::State& state) {
  CountedRef<Camera> camera(new Camera);
  const std::vector<Vector3f> points = PointsBeyondFar();
  float planes[4 * Camera::kMaxPlanes];
  for (int32_t i = 0; i < camera->GetPlaneCount(); ++i) {
    const Plane& plane = camera->GetPlane(i);
    planes[4 * i] = plane.normal.x;
    planes[4 * i + 1] = plane.normal.y;
    planes[4 * i + 2] = plane.normal.z;
    planes[4 * i + 3] = plane.constant;
  }
  const Camera* view = camera.Get();
  const int32_t plane_count = camera->GetPlaneCount();
  bench::run_pair(
      state, 1.2,
      [&] {
        const bool culled = view->CullPoints(points.data(), kPoints, false);
        benchmark::DoNotOptimize(culled);
        return culled;
      },
      [&] {
        const bool culled = FlatCull(planes, plane_count, points.data(), kPoints);
        benchmark::DoNotOptimize(culled);
        return culled;
      });
}
BENCHMARK(pair_camera_cull_points_1m)->Unit(benchmark::kMillisecond);

}  // namespace
