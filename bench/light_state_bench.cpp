// Resolving the light states of 10,000 leaves, each under four levels of
// light states with two lights apiece (one shared with the level above),
// against the same merge written over plain pointer arrays: a fresh block of
// eight slots per leaf, filled root first, a light dropped when a held one
// carries its ID. Both replace each leaf's previous result. The budget is 2.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/point_light.h"

namespace {

constexpr int kLeaves = 10000;
constexpr int kLevels = 4;

// Eight light slots, null when empty.
using PlainLights = std::array<Light*, LightState::kMaxLights>;

// Into the first empty slot unless a held light has the same ID.
void AttachPlain(PlainLights& slots, Light* light) {
  Light** empty = nullptr;
  for (Light*& slot : slots) {
    if (slot == nullptr) {
      if (empty == nullptr) empty = &slot;
    } else if (slot->GetId() == light->GetId()) {
      return;
    }
  }
  if (empty) *empty = light;
}

struct Scene {
  std::vector<CountedRef<Light>> lights;
  std::vector<CountedRef<LightState>> levels;
  std::unique_ptr<RenderStateStack> stack = std::make_unique<RenderStateStack>();
  // The same levels as plain arrays, root first.
  std::vector<PlainLights> plain_levels;

  std::vector<CountedRef<RenderState>> resolved = std::vector<CountedRef<RenderState>>(kLeaves);
  std::vector<std::unique_ptr<PlainLights>> plain_resolved = std::vector<std::unique_ptr<PlainLights>>(kLeaves);

  Scene() {
    RenderState::InitStateStack(*stack);
    for (int i = 0; i <= kLevels; ++i) lights.emplace_back(new PointLight);
    for (int level = 0; level < kLevels; ++level) {
      CountedRef<LightState> state(new LightState);
      PlainLights plain{};
      for (int k = 0; k < 2; ++k) {
        state->AttachLight(lights[static_cast<size_t>(level + k)].Get());
        AttachPlain(plain, lights[static_cast<size_t>(level + k)].Get());
      }
      RenderState::PushState(*stack, state.Get());
      levels.push_back(state);
      plain_levels.push_back(plain);
    }
  }

  bool ResolveStates() {
    RenderState* const* row = stack->entries[RenderState::LIGHT];
    const int32_t count = stack->counts[RenderState::LIGHT];
    for (CountedRef<RenderState>& leaf : resolved) leaf = row[0]->ResolveStack(count, row);
    benchmark::DoNotOptimize(resolved.back().Get());
    benchmark::ClobberMemory();
    return resolved.back() && ObjectCast<LightState>(resolved.back().Get())->GetLightCount() == kLevels + 1;
  }

  bool ResolvePlain() {
    for (std::unique_ptr<PlainLights>& leaf : plain_resolved) {
      auto merged = std::make_unique<PlainLights>();
      int32_t ids[LightState::kMaxLights];
      int32_t held = 0;
      for (const PlainLights& level : plain_levels) {
        for (Light* light : level) {
          if (light == nullptr || held == LightState::kMaxLights) continue;
          const int32_t id = light->GetId();
          int32_t k = 0;
          while (k < held && ids[k] != id) ++k;
          if (k < held) continue;
          ids[held] = id;
          (*merged)[static_cast<size_t>(held++)] = light;
        }
      }
      leaf = std::move(merged);
    }
    benchmark::DoNotOptimize(plain_resolved.back().get());
    benchmark::ClobberMemory();
    return (*plain_resolved.back())[kLevels] != nullptr;
  }
};

void pair_light_state_resolve_10000(benchmark::State& state) {
  Scene scene;
  bench::run_pair(
      state, 2.0, [&] { return scene.ResolveStates(); }, [&] { return scene.ResolvePlain(); });
  state.SetItemsProcessed(int64_t(state.iterations()) * kLeaves);
}
BENCHMARK(pair_light_state_resolve_10000)->Unit(benchmark::kMillisecond);

}  // namespace
