// Skinning 10,000 vertices of two influences each, and moving 10,000 points
// with their normals, against the same arithmetic in plain loops over the
// same arrays (the budget is 1.3 for both).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/animation/skin_controller.h"
#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/polypoint.h"

namespace {

// Each pair here builds a point cloud, attaches a controller to it and copies the controller's
// inputs into plain arrays before timing starts, so both sides begin from equal numbers but write
// to separate memory. The skinning pair computes the same pose again on each run, from stored
// offsets and two bone matrices. The moving pair adds a small step to the floor's previous result
// on each run, so its arrays drift as the timing goes on.
constexpr int32_t kVertices = 10000;
constexpr double kBudget = 1.3;

// Vertices lie on a circle of radius 1 in x and z while y climbs by 0.001 a vertex, so vertex 1000
// sits at y = 1. The normals are not unit length: (cos, 0.5, sin) measures about 1.118. Without
// normals a null pointer goes to the Polypoint and the loop skips them.
CountedRef<Polypoint> Cloud(bool with_normals) {
  CountedRef<SmartVector3fDataContainer> positions(new SmartVector3fDataContainer(kVertices));
  CountedRef<SmartVector3fDataContainer> normals(with_normals ? new SmartVector3fDataContainer(kVertices) : nullptr);
  for (int32_t i = 0; i < kVertices; ++i) {
    const float f = static_cast<float>(i);
    (*positions)[i] = Vector3f(std::sin(f), 0.001f * f, std::cos(f));
    if (normals) (*normals)[i] = Vector3f(std::cos(f), 0.5f, std::sin(f));
  }
  return CountedRef<Polypoint>(new Polypoint(kVertices, positions.Get(), normals.Get(), nullptr, nullptr));
}

// (o, 1) through the matrix, divided by h, as the controller takes it.
inline Vector3f Through(const Matrix4f& m, const Vector3f& o) {
  const float x = m.m[0] * o.x + m.m[1] * o.y + m.m[2] * o.z + m.m[3];
  const float y = m.m[4] * o.x + m.m[5] * o.y + m.m[6] * o.z + m.m[7];
  const float z = m.m[8] * o.x + m.m[9] * o.y + m.m[10] * o.z + m.m[11];
  const float h = m.m[12] * o.x + m.m[13] * o.y + m.m[14] * o.z + m.m[15];
  // A zero h has no finite quotient, so the point becomes the origin instead of putting infinities
  // into the weighted sum. With a last row of 0 0 0 1, h is 1 and the division changes nothing.
  if (h == 0.0f) return Vector3f::ZERO;
  return Vector3f(x / h, y / h, z / h);
}

void pair_skin_two_influences_vs_plain_loop(benchmark::State& state) {
  CountedRef<Polypoint> cloud = Cloud(false);
  CountedRef<Node> a(new Node), b(new Node);
  a->localTranslate = Vector3f(1, 2, 3);
  b->localRotate = Quaternion::FromAxisAngle(0.7f, Vector3f(0.6f, 0.0f, 0.8f));
  // The floor reads worldMatrix directly, so the local values set above have to be carried into it
  // before any timing.
  a->RefreshWorldTransform(0.0f);
  b->RefreshWorldTransform(0.0f);
  std::vector<std::vector<SkinInfluence>> influences(2);
  for (int32_t v = 0; v < kVertices; ++v) {
    const Vector3f rest = (*cloud->vertices)[v];
    // The weights of a vertex add up to 1 (0.25 + 0.75). The list is grouped by bone, not by
    // vertex, so each vertex appears once in both lists.
    influences[0].push_back({v, 0.25f, rest});
    influences[1].push_back({v, 0.75f, rest * 0.5f});
  }
  // Copied before the move into SetBones below, after which influences can no longer be relied on.
  const std::vector<std::vector<SkinInfluence>> records = influences;
  CountedRef<SkinController> skin(new SkinController);
  skin->SetBones({a.Get(), b.Get()}, std::move(influences));
  cloud->AttachController(skin.Get());
  skin->Update(0.0f);
  std::vector<Vector3f> out(kVertices);
  const Matrix4f* bones[2] = {&a->worldMatrix, &b->worldMatrix};

  bench::run_pair(
      state, kBudget,
      [&] {
        skin->Update(0.0f);
        benchmark::DoNotOptimize(cloud->vertices->GetArray());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        // The loop below adds to out once per bone, so what the previous run left must be cleared
        // first.
        std::fill(out.begin(), out.end(), Vector3f::ZERO);
        for (int bone = 0; bone < 2; ++bone) {
          for (const SkinInfluence& r : records[size_t(bone)]) out[size_t(r.vertex)] += r.weight * Through(*bones[bone], r.offset);
        }
        // The floor also pays for a bounding sphere over the finished points, which needs both
        // bones' shares already summed.
        BoundingSphere bound = BoundingSphere::FromPoints(out.data(), kVertices);
        benchmark::DoNotOptimize(bound);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        return true;
      });
  state.SetLabel("10000 vertices, 2 influences each");
}
BENCHMARK(pair_skin_two_influences_vs_plain_loop)->Unit(benchmark::kMicrosecond);

void pair_point_motion_vs_plain_loop(benchmark::State& state) {
  CountedRef<Polypoint> cloud = Cloud(true);
  CountedRef<PointController> mover(new PointController);
  cloud->AttachController(mover.Get());
  // The clock handed to Update climbs by 1/60 a run, so a limit this high is not reached during
  // the timing.
  mover->maxTime = 1e30f;
  std::vector<Vector3f> positions(cloud->vertices->GetArray(), cloud->vertices->GetArray() + kVertices);
  std::vector<Vector3f> normals(cloud->normals->GetArray(), cloud->normals->GetArray() + kVertices);
  for (int32_t i = 0; i < kVertices; ++i) {
    const float f = static_cast<float>(i);
    // These vectors are indexed without being sized here, so they must already hold an entry per
    // vertex; the attach above therefore has to come first.
    mover->pointLinearSpeeds[size_t(i)] = 0.001f * f;
    mover->pointLinearAxes[size_t(i)] = Vector3f(0.0f, 0.6f, 0.8f);
    mover->pointAngularSpeeds[size_t(i)] = 0.5f + 0.0001f * f;
    mover->pointAngularAxes[size_t(i)] = Vector3f(0.8f, 0.0f, 0.6f);
  }
  const std::vector<float> linear = mover->pointLinearSpeeds, angular = mover->pointAngularSpeeds;
  const std::vector<Vector3f> linear_axes = mover->pointLinearAxes, angular_axes = mover->pointAngularAxes;
  constexpr float kStep = 1.0f / 60.0f;
  float time = 0.0f;

  bench::run_pair(
      state, kBudget,
      [&] {
        // Update takes an absolute time, so the clock moves on by one step before the call; the
        // floor uses the step itself.
        time += kStep;
        mover->Update(time);
        benchmark::DoNotOptimize(cloud->vertices->GetArray());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        for (int32_t i = 0; i < kVertices; ++i) {
          const size_t k = size_t(i);
          // Point 1000 has speed 1, so one run moves it 1/60 along (0, 0.6, 0.8): y grows by 0.01
          // and z by about 0.0133.
          positions[k] += (kStep * linear[k]) * linear_axes[k];
          normals[k] = Matrix3f::FromAxisAngle(angular_axes[k], kStep * angular[k]) * normals[k];
          // The first run brings the normal from about 1.118 to length 1; later runs keep rounding
          // in the repeated rotations from building up.
          normals[k].Normalize();
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
        return true;
      });
  state.SetLabel("10000 points with normals");
}
BENCHMARK(pair_point_motion_vs_plain_loop)->Unit(benchmark::kMicrosecond);

}  // namespace
