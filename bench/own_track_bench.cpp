// The player-side tracks of the quaternion and morph controllers, each
// against its floor: a 100-key smooth rotation track evaluated at random
// ticks against Quaternion::Squad on the key pairs found beforehand, and a
// morph of 10,000 vertices over 4 targets against a plain weighted-sum loop
// with the weights found beforehand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/animation/channel_track.h"
#include "scenegraph/animation/quat_track.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

// Both pairs do the key search and weight finding for the floor outside its timed body, so the
// ratio shows what the track adds to the bare arithmetic. The rotation pair works through one
// fixed list of ticks, found once before timing. The morph pair moves a single tick on between
// runs and finds the floor's weights again for it. Fixed random seeds give each start of the
// program the same keys.
constexpr int kRotationKeys = 100;
constexpr int kKeySpacing = 64;
constexpr int kSamples = 4096;

// The parts of one evaluation that the floor is handed.
struct FoundPair {
  // The out tangent belongs to the left key and the in tangent to the right one: the two that face
  // each other across the interval.
  Quaternion left, right, out, in;
  float eased;
  // Taken from the right key of the pair, not the left.
  int spins;
};

void pair_quat_track_evaluate_vs_squad(benchmark::State& state) {
  std::mt19937 random(11);
  // Eases stay within 0 to 0.5, so the ease out of one key and the ease in of the next do not add
  // up to more than 1.
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), ease(0.0f, 0.5f);
  QuatTrackC track(4);
  for (int k = 0; k < kRotationKeys; ++k) {
    QuatKeyC* key = track.AddKey();
    key->SetTime(k * kKeySpacing);
    // Adding 2 keeps z at 1 or more, so the axis cannot be close to zero length when it is divided
    // by its length.
    const Vector3f axis(unit(random), unit(random), unit(random) + 2.0f);
    key->SetValue(Quaternion::FromAxisAngle(unit(random) * 3.0f, axis / axis.Length()));
    key->SetTension(unit(random) * 0.5f);
    key->SetContinuity(unit(random) * 0.5f);
    key->SetBias(unit(random) * 0.5f);
    key->SetEaseIn(ease(random));
    key->SetEaseOut(ease(random));
  }
  track.SortKeys();
  // Runs once all keys are set and sorted, and before the loop below reads their tangents for the
  // floor.
  track.Prepare();
  std::uniform_int_distribution<int> tick(1, (kRotationKeys - 1) * kKeySpacing - 1);
  std::vector<int> ticks(kSamples);
  std::vector<FoundPair> found(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    ticks[size_t(i)] = tick(random);
    // A tick that falls on a key moves on by one (128 becomes 129), so each sample lies strictly
    // between two keys. The largest tick is 99 * 64 - 1 = 6335, which gives l = 98, so key l + 1
    // still exists.
    if (ticks[size_t(i)] % kKeySpacing == 0) ++ticks[size_t(i)];
    const int l = ticks[size_t(i)] / kKeySpacing;
    const QuatKeyC& left = *track.GetKey(l);
    const QuatKeyC& right = *track.GetKey(l + 1);
    // Tick 100 lies between keys 1 and 2, at 64 and 128, so u = 36 / 64 = 0.5625 before easing.
    const float u = float(ticks[size_t(i)] - left.GetTime()) / float(right.GetTime() - left.GetTime());
    found[size_t(i)] = {left.Value(),  right.Value(), left.OutTangent(), right.InTangent(),
                        QuatTrackC::Ease(u, left.GetEaseOut(), right.GetEaseIn()), right.GetSpins()};
  }
  std::vector<Quaternion> out(kSamples);
  bench::run_pair(
      state, 1.5,
      [&] {
        for (int i = 0; i < kSamples; ++i) out[size_t(i)] = track.Evaluate(ticks[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        for (int i = 0; i < kSamples; ++i) {
          const FoundPair& p = found[size_t(i)];
          out[size_t(i)] = Quaternion::Squad(p.eased, p.left, p.right, p.out, p.in, p.spins);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        return true;
      });
  state.SetLabel(std::to_string(kRotationKeys) + " keys, " + std::to_string(kSamples) + " ticks");
}
BENCHMARK(pair_quat_track_evaluate_vs_squad);

constexpr int kVertices = 10000;
constexpr int kTargets = 4;
constexpr int kMorphKeys = 8;

void pair_morph_evaluate_vs_weighted_sum(benchmark::State& state) {
  register_scene_graph_classes();
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  MorphTargets targets;
  for (int t = 0; t < kTargets; ++t) {
    CountedRef<SmartVector3fDataContainer> target(new SmartVector3fDataContainer(kVertices));
    for (int j = 0; j < kVertices; ++j) (*target)[j] = Vector3f(unit(random), unit(random), unit(random));
    targets.push_back(target);
  }
  CountedRef<TriMesh> mesh(new TriMesh);
  // The mesh gets its own vertex array, sized like the targets, for Evaluate to write to; the
  // floor writes to floor_out instead.
  mesh->vertices = CountedRef<SmartVector3fDataContainer>(new SmartVector3fDataContainer(kVertices));
  mesh->vertexQuantity = kVertices;
  ChannelTrackC track(ChannelTrackC::kWeightKind);
  for (int k = 0; k < kMorphKeys; ++k) {
    auto* key = static_cast<FloatsChannelKeyC*>(track.AddKey());
    key->SetTime(k * 256);
    key->SetInA(0.5f);
    key->SetInB(0.5f);
    key->SetOutA(0.5f);
    key->SetOutB(0.5f);
    // Each weight falls between 0 and 1 independently, so the four weights of a key need not add
    // up to 1.
    for (int t = 0; t < kTargets; ++t) key->AppendValue(0.5f + 0.5f * unit(random));
  }
  std::vector<Vector3f> floor_out(kVertices);
  int ticks = 100;
  std::vector<float> weights(kTargets);
  const auto find_weights = [&] {
    ChannelTrackC::Contributor contributors[4];
    const int n = track.Contributors(ticks, contributors);
    // Weights are summed over the contributors, so those of the previous tick must be cleared.
    std::fill(weights.begin(), weights.end(), 0.0f);
    for (int c = 0; c < n; ++c) {
      const auto* key = static_cast<const FloatsChannelKeyC*>(track.GetKey(contributors[c].key));
      // Folds keys and targets into one weight per target. Two contributors weighing 0.25 and
      // 0.75, whose keys hold 0.4 and 0.8 for a target, give it 0.1 + 0.6 = 0.7.
      for (int t = 0; t < kTargets; ++t) weights[size_t(t)] += contributors[c].weight * key->GetValue(t);
    }
  };
  // Gives the floor weights for the starting tick, so that it matches the track before the first
  // step between runs.
  find_weights();
  // The floor is written out for exactly four targets, so a change of kTargets must also change
  // these pointers and the sum below.
  const Vector3f* t0 = targets[0]->GetArray();
  const Vector3f* t1 = targets[1]->GetArray();
  const Vector3f* t2 = targets[2]->GetArray();
  const Vector3f* t3 = targets[3]->GetArray();
  bench::run_pair(
      state, 1.2,
      [&] {
        track.Evaluate(&targets, mesh.Get(), ticks);
        benchmark::DoNotOptimize(mesh->vertices->GetArray());
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        const float w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];
        Vector3f* out = floor_out.data();
        for (int j = 0; j < kVertices; ++j) {
          out[j] = Vector3f(w0 * t0[j].x + w1 * t1[j].x + w2 * t2[j].x + w3 * t3[j].x,
                            w0 * t0[j].y + w1 * t1[j].y + w2 * t2[j].y + w3 * t3[j].y,
                            w0 * t0[j].z + w1 * t1[j].z + w2 * t2[j].z + w3 * t3[j].z);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        return true;
      },
      [&] {
        // The track ends at 7 * 256 = 1792, and the remainder keeps ticks below that: 1750 + 97 =
        // 1847 wraps to 55. As 97 shares no factor with 1792, every tick comes up once before one
        // repeats.
        ticks = (ticks + 97) % ((kMorphKeys - 1) * 256);
        // Must follow the change of tick, or the floor would blend with weights for a different
        // time than the track.
        find_weights();
      });
  state.SetLabel(std::to_string(kVertices) + " vertices, " + std::to_string(kTargets) + " targets");
}
BENCHMARK(pair_morph_evaluate_vs_weighted_sum);

}  // namespace
