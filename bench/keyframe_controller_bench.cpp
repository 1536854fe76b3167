// Steady playback of keyframed objects: 10,000 keyframe controllers, each
// with 16 keys per channel in the shared layout (one list of key times),
// updated at times that move a hundredth of a second per frame, against the
// same lerps, slerps and stores on key pairs found beforehand (outside both
// clocks).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

constexpr int kControllers = 10000;
constexpr int kKeys = 16;
constexpr float kKeyStep = 0.25f;

struct KeyedNodes {
  KeyedNodes() {
    register_scene_graph_classes();
    for (int i = 0; i < kControllers; ++i) {
      CountedRef<Node> node(new Node);
      CountedRef<KeyframeController> keys(new KeyframeController);
      keys->maxTime = kKeyStep * float(kKeys - 1);
      std::vector<float> times;
      for (int k = 0; k < kKeys; ++k) {
        const float a = 0.1f * float((i + k) % 13);
        times.push_back(kKeyStep * float(k));
        keys->translateKeys.push_back(Vector3f(a, 2.0f * a, -a));
        keys->rotateKeys.push_back(Quaternion::FromAxisAngle(a, Vector3f(0, 0.6f, 0.8f)));
        keys->scaleKeys.push_back(1.0f + a);
      }
      keys->SetSharedTimes(times);
      keys->SetSharedQuantity(kKeys);
      node->AttachController(keys.Get());
      nodes.push_back(node);
      controllers.push_back(keys);
    }
  }
  ~KeyedNodes() {
    for (int i = 0; i < kControllers; ++i) nodes[size_t(i)]->DetachController(controllers[size_t(i)].Get());
  }

  std::vector<CountedRef<Node>> nodes;
  std::vector<CountedRef<KeyframeController>> controllers;
};

void pair_keyframe_steady_playback_vs_known_pairs(benchmark::State& state) {
  KeyedNodes scene;
  // One pair per controller, found for the floor's next frame.
  std::vector<KeyframeController::KeyPair> pairs(static_cast<size_t>(kControllers));
  std::vector<int32_t> cached(static_cast<size_t>(kControllers), 0);
  float seconds = 0.0f;
  const auto find_pairs = [&] {
    for (int i = 0; i < kControllers; ++i) {
      const KeyframeController& c = *scene.controllers[size_t(i)];
      pairs[size_t(i)] =
          KeyframeController::FindKeyPair(c.sharedTimes.data(), kKeys, cached[size_t(i)], c.MapAppTime(seconds));
    }
  };
  find_pairs();
  bench::run_pair(
      state, 1.3,
      [&] {
        for (const CountedRef<KeyframeController>& c : scene.controllers) c->Update(seconds);
        benchmark::DoNotOptimize(scene.nodes.back()->localRotate);
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        for (int i = 0; i < kControllers; ++i) {
          const KeyframeController& c = *scene.controllers[size_t(i)];
          Node& node = *scene.nodes[size_t(i)];
          const KeyframeController::KeyPair& t = pairs[size_t(i)];
          const KeyframeController::KeyPair& r = t;
          const KeyframeController::KeyPair& s = t;
          const Vector3f& t0 = c.translateKeys[size_t(t.i0)];
          node.localTranslate = t0 + (c.translateKeys[size_t(t.i1)] - t0) * t.u;
          const Quaternion q = Quaternion::Slerp(r.u, c.rotateKeys[size_t(r.i0)], c.rotateKeys[size_t(r.i1)]);
          node.localRotate = Quaternion::FromMatrix3(q.ToMatrix3());
          const float s0 = c.scaleKeys[size_t(s.i0)];
          const float scale = s0 + (c.scaleKeys[size_t(s.i1)] - s0) * s.u;
          node.localScale = Vector3f(scale, scale, scale);
        }
        benchmark::DoNotOptimize(scene.nodes.back()->localRotate);
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        // Back to the start after the last key, as a looping show would.
        seconds += 0.01f;
        if (seconds > kKeyStep * float(kKeys)) seconds = 0.0f;
        find_pairs();
      });
  state.SetLabel(std::to_string(kControllers) + " controllers");
}
BENCHMARK(pair_keyframe_steady_playback_vs_known_pairs);

}  // namespace
