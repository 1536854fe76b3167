// Finding a scene's player parameter by (object ID, parameter ID), as every
// animated controller does each frame, against a std::unordered_map from the
// same pairs to the same parameters. 100,000 entries: 25,000 objects with
// running IDs and four parameters each, on 1,000 tracks; the pairs are asked
// in a shuffled order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/pair.h"
#include "engine/model/param_kinds.h"
#include "plugins/sceneplayer/param_set.h"

namespace {

constexpr int kObjects = 25000;
constexpr int kParamsPerObject = 4;
constexpr int kTracks = 1000;
constexpr int kBatch = 4096;

uint64_t pair_key(int32_t object_id, int32_t param_id) {
  return uint64_t(uint32_t(object_id)) << 32 | uint32_t(param_id);
}

struct ExportedSet {
  ExportedSet() : set(new_kvo_param_set(nullptr)) {
    for (int track = 0; track < kTracks; ++track) keys.push_back(set->find_or_add_track(("Track " + std::to_string(track)).c_str()));
    for (int object = 1; object <= kObjects; ++object) {
      for (int id = 0; id < kParamsPerObject; ++id) {
        ParamFloatC* param = new_param_float(nullptr, "Value", 0, 0, 0, true, 0, 0, 0.01f);
        set->add_parameter(object, id, keys[object % kTracks], param, true);
        floor.emplace(pair_key(object, id), param);
        asked.emplace_back(object, id);
      }
    }
    // A fixed shuffle, the same for both sides.
    uint32_t state = 1;
    for (size_t i = asked.size() - 1; i > 0; --i) {
      state = state * 214013u + 2531011u;
      std::swap(asked[i], asked[(state >> 8) % (i + 1)]);
    }
  }
  ~ExportedSet() { set->release(); }

  KVOParamSetC* set;
  std::vector<int> keys;
  std::unordered_map<uint64_t, ParamC*> floor;
  std::vector<std::pair<int32_t, int32_t>> asked;
};

void pair_param_set_find_vs_unordered_map(benchmark::State& state) {
  ExportedSet exported;
  size_t at = 0;
  bench::run_pair(
      state, 1.5,
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          const auto& [object, id] = exported.asked[(at + size_t(i)) % exported.asked.size()];
          ParamC* param = exported.set->find_parameter(object, id);
          if (!param) return false;
          benchmark::DoNotOptimize(param);
        }
        return true;
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          const auto& [object, id] = exported.asked[(at + size_t(i)) % exported.asked.size()];
          auto it = exported.floor.find(pair_key(object, id));
          if (it == exported.floor.end()) return false;
          ParamC* param = it->second;
          benchmark::DoNotOptimize(param);
        }
        return true;
      },
      [&] { at = (at + kBatch) % exported.asked.size(); });
  state.SetLabel(std::to_string(exported.asked.size()) + " entries");
}
BENCHMARK(pair_param_set_find_vs_unordered_map);

}  // namespace
