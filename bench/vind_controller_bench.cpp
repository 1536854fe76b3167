// A frame's timeline updates: 1,000 float tracks, each writing its published
// parameter's value into a float member of its own object, against reading
// those 1,000 parameters at the same ticks (the parameters found beforehand).
// Each track has 16 linear keys on the tick quantum; the frames walk through
// the key range.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/pair.h"
#include "engine/model/param_kinds.h"
#include "engine/model/time_context.h"
#include "plugins/sceneplayer/param_set.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

constexpr int kTracks = 1000;
constexpr int kKeys = 16;
// Ties three calls in the constructor together: the node registers its weight under this id, the
// track targets it, and the published parameter is looked up with it.
constexpr int kMemberId = 500;

// Builds the node, track and parameter triples that both measured bodies use. Index i means the
// same object in all three vectors, because each loop turn pushes one entry to each.
struct AnimatedObjects {
  AnimatedObjects() : set(new_kvo_param_set(nullptr)) {
    register_scene_graph_classes();
    context.InitForExport(nullptr, &time);
    context.parameterSet = set;
    // Makes the context the published one while the tracks are set up; the measured update
    // publishes it again for itself.
    PlayerContextScope published(&context);
    for (int i = 0; i < kTracks; ++i) {
      CountedRef<TestNode> node(new TestNode);
      node->SetName(("Object " + std::to_string(i)).c_str());
      node->AddParameter(kMemberId, &node->weight, ParamKind::Float);
      auto keys = std::make_unique<RawKeys>(VindController::LINEAR, kScalarKeySizes, kKeys);
      // Keys lie 0.25 s apart, from 0 to 3.75 s. Values differ by track: track 3 at key 5 gets (3
      // + 5) % 7 = 1.
      for (int k = 0; k < kKeys; ++k) keys->Set(k, ScalarKey{0.25f * float(k), float((i + k) % 7)});
      CountedRef<FloatVindController> track(new FloatVindController);
      track->SetParamID(kMemberId);
      track->SetPlayerLink(1);
      track->SetRawKeys(std::move(keys));
      node->AttachController(track.Get());
      track->ExportParameters(&context);
      // The lookup must follow ExportParameters, which publishes the track. A null result is kept
      // here and caught before measuring.
      params.push_back(static_cast<ParamFloatC*>(set->find_parameter(track->GetId(), kMemberId)));
      tracks.push_back(track);
      nodes.push_back(node);
    }
  }
  // Detaches each track from its own node first, then gives up the parameter set, which is a raw
  // pointer and so needs the explicit release.
  ~AnimatedObjects() {
    for (int i = 0; i < kTracks; ++i) nodes[size_t(i)]->DetachController(tracks[size_t(i)].Get());
    set->release();
  }

  TimeContextC time{120, 4, 2};
  PlayerContext context;
  KVOParamSetC* set;
  std::vector<CountedRef<TestNode>> nodes;
  std::vector<CountedRef<FloatVindController>> tracks;
  std::vector<ParamFloatC*> params;
};

void pair_float_tracks_update_vs_parameter_reads(benchmark::State& state) {
  AnimatedObjects scene;
  // The read loop dereferences every parameter unchecked, so a single null skips the whole pair.
  for (ParamFloatC* param : scene.params) {
    if (param == nullptr) {
      bench::skip_pair(state, 3.0, "a track was not published");
      return;
    }
  }
  std::vector<float> read(kTracks);
  float seconds = 0.0f;
  bench::run_pair(
      state, 3.0,
      [&] {
        PlayerContextScope published(&scene.context);
        for (const CountedRef<FloatVindController>& track : scene.tracks) track->Update(seconds);
        benchmark::DoNotOptimize(scene.nodes.back()->weight);
        return true;
      },
      [&] {
        // Seconds become ticks once per frame, outside the loop, so the floor is little more than
        // the 1,000 reads.
        const int ticks = scene.context.SecondsToTicks(seconds);
        for (int i = 0; i < kTracks; ++i) scene.params[size_t(i)]->get_value(ticks, &read[size_t(i)]);
        benchmark::DoNotOptimize(read.data());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        // Only this callback moves the time; the two bodies just read it.
        seconds += 0.01f;
        // Wraps after 4.0 s, one key step beyond the last key at 3.75 s, so a few frames also
        // sample past the end.
        if (seconds > 0.25f * kKeys) seconds = 0.0f;
      });
  state.SetLabel(std::to_string(kTracks) + " tracks");
}
BENCHMARK(pair_float_tracks_update_vs_parameter_reads);

}  // namespace
