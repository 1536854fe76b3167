/*
 * Checks how a track of timed keys blends morph targets into a mesh's vertices, and how it is
 * saved to and loaded from chunks. Contributors is tested for the keys around a tick and their
 * weights, Evaluate for the vertices it leaves behind. In a kind 2 track a key names one target,
 * in kind 4 it holds a weight per target, and kind 8 takes no keys. The track does not supply the
 * weight count per key, so Save and Load must be given the same one. After each test the fixture
 * requires the live object count to be back where it started.
 */
#include "scenegraph/animation/channel_track.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/animation/track_test_support.h"

namespace {

using track_test::Bytes;

// One key as a test writes it down; Track turns a list of these into a track and gives both in and
// both out factors the same value.
struct KeySpec {
  int32_t time;
  std::vector<float> weights;  // kind 4; kind 2 takes the first as its target
  float factor = 0.0f;         // all four tangent factors
  float tension = 0.0f;
};

// A key's time is set only after AddKey has returned it, so specs may come in any time order and
// the sort has to follow the loop. Indices that a test passes to GetKey afterwards count in sorted
// order.
std::unique_ptr<ChannelTrackC> Track(int32_t kind, const std::vector<KeySpec>& keys) {
  auto track = std::make_unique<ChannelTrackC>(kind);
  for (const KeySpec& spec : keys) {
    ChannelKeyC* key = track->AddKey();
    key->SetTime(spec.time);
    key->SetTension(spec.tension);
    key->SetInA(spec.factor);
    key->SetInB(spec.factor);
    key->SetOutA(spec.factor);
    key->SetOutB(spec.factor);
    // The track's kind decides which class AddKey returns, so the cast tells how to read the spec.
    // For an integer key 3.0f becomes target 3, and an empty list becomes target 0.
    if (auto* target = dynamic_cast<IntChannelKeyC*>(key)) {
      target->SetValue(spec.weights.empty() ? 0 : static_cast<int32_t>(spec.weights[0]));
    } else if (auto* weights = dynamic_cast<FloatsChannelKeyC*>(key)) {
      weights->Values() = spec.weights;
    }
  }
  track->SortKeys();
  track->Prepare();
  return track;
}

CountedRef<SmartVector3fDataContainer> Points(const std::vector<Vector3f>& points) {
  CountedRef<SmartVector3fDataContainer> container(new SmartVector3fDataContainer);
  // The elements are assigned by index below, so the container needs its full count first.
  container->SetCount(static_cast<int32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) (*container)[static_cast<int32_t>(i)] = points[i];
  return container;
}

// A mesh whose vertex container holds capacity points, of which it says
// quantity are its own; every point starts at (9, 9, 9).
CountedRef<TriMesh> Mesh(int32_t quantity, int32_t capacity) {
  CountedRef<TriMesh> mesh(new TriMesh);
  mesh->vertices = Points(std::vector<Vector3f>(static_cast<size_t>(capacity), Vector3f(9, 9, 9)));
  mesh->vertexQuantity = quantity;
  return mesh;
}

// Each call blends into a new mesh of one vertex, so no result carries over to the next. A return
// of 9 means that Evaluate wrote nothing.
float BlendedX(const ChannelTrackC& track, const MorphTargets& targets, int32_t ticks) {
  CountedRef<TriMesh> mesh = Mesh(1, 1);
  track.Evaluate(&targets, mesh.Get(), ticks);
  return (*mesh->vertices)[0].x;
}

class ChannelTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    // Taken after the registration, so that objects it may leave alive are not mistaken for a leak
    // of the test.
    live_ = Object::LiveCount();
  }
  // The locals of the test body are gone by now, so a reference still held on a mesh or a target
  // would show as a higher count.
  void TearDown() override { EXPECT_EQ(Object::LiveCount(), live_); }

 private:
  int32_t live_ = 0;
};

// The blend at the ticks is keys 0, 1 and 2 with these weights.
void ExpectKeysZeroOneTwoWeigh(const ChannelTrackC& track, int32_t ticks, const std::array<float, 3>& weights) {
  ChannelTrackC::Contributor out[4];
  // A failed ASSERT leaves only this helper, not the calling test, and keeps the loop from reading
  // entries that were never filled. The contributors must also come in key order.
  ASSERT_EQ(track.Contributors(ticks, out), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].key, i);
    EXPECT_NEAR(out[i].weight, weights[static_cast<size_t>(i)], 1e-6f) << i;
  }
}

// One target with vertex (1, 0, 0): the blended x is W[0].
TEST_F(ChannelTrackTest, HermiteWeightsOfThreeKeys) {
  const MorphTargets targets = {Points({{1, 0, 0}})};
  // At tick 50 the fraction is 0.5, so h1 = h2 = 0.5, h3 = 0.125 and h4 = -0.125. With tension 0,
  // s = 0.5·h3 = 0.0625 and e = h4 - s = -0.1875. Key 2 gets 0.5·e = -0.09375, key 0 gets h1 - 3s
  // - 0.5·e = 0.40625 and key 1 gets h2 + 3s = 0.6875. Only key 1 has a nonzero target weight, so
  // x is 0.6875.
  auto track = Track(4, {{0, {0.0f}, 0.5f}, {100, {1.0f}, 0.5f}, {200, {0.0f}, 0.5f}});
  const struct {
    int32_t ticks;
    float value;
  } cases[] = {{50, 0.6875f}, {150, 0.6875f}, {100, 1.0f}, {0, 0.0f}, {200, 0.0f}, {-10, 0.0f}, {500, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(BlendedX(*track, targets, c.ticks), c.value, 1e-6f) << c.ticks;
  ExpectKeysZeroOneTwoWeigh(*track, 50, {0.40625f, 0.6875f, -0.09375f});
  // The last segment mirrors the first: with equal factors throughout, keys 0 and 2 swap their
  // weights.
  ExpectKeysZeroOneTwoWeigh(*track, 150, {-0.09375f, 0.6875f, 0.40625f});
}

// The first segment of three keys, a quarter of the way (ticks 10 of 40):
// its end tangent uses the first key's own tension (0.5, the others'
// differ) and the second key's in factors (0.3, 0.2). h1 = 0.84375,
// h2 = 0.15625, h3 = 0.140625, h4 = -0.046875; s = 0.5·h3·0.5, e = h4 - s.
TEST_F(ChannelTrackTest, TheFirstSegmentUsesTheFirstKeysTensionAndTheSecondKeysInFactors) {
  // Built by hand because Track cannot give the in and out factors different values. The keys are
  // added in time order, so no sort is needed, and the unused factors and tensions differ so that
  // reading the wrong one changes the result.
  auto track = std::make_unique<ChannelTrackC>(4);
  const float tensions[] = {0.5f, -0.7f, 0.9f};
  const int32_t times[] = {0, 40, 100};
  for (int32_t k = 0; k < 3; ++k) {
    ChannelKeyC* key = track->AddKey();
    key->SetTime(times[k]);
    key->SetTension(tensions[k]);
    key->SetInA(k == 1 ? 0.3f : 0.6f);
    key->SetInB(k == 1 ? 0.2f : 0.8f);
    key->SetOutA(0.45f);
    key->SetOutB(0.55f);
  }
  // Here s = 0.03515625 and e = -0.08203125. Key 2 gets 0.2·e = -0.01640625, key 0 gets h1 - 3s -
  // 0.3·e = 0.762890625 and key 1 gets h2 + 3s + 0.1·e = 0.253515625; together they make 1.
  ExpectKeysZeroOneTwoWeigh(*track, 10, {0.762890625f, 0.253515625f, -0.01640625f});
}

TEST_F(ChannelTrackTest, ContributorsTable) {
  // Five keys, so that every segment kind appears.
  std::vector<KeySpec> keys;
  for (int32_t i = 0; i < 5; ++i) keys.push_back({i * 100, {float(i)}});
  auto track = Track(4, keys);
  auto single = Track(2, {{50, {3.0f}}});
  const struct {
    const ChannelTrackC* track;
    int32_t ticks;
    std::vector<std::pair<int32_t, float>> expected;
  } cases[] = {
      {track.get(), -5, {{0, 1.0f}}},                // before the first key: key 0
      {track.get(), 0, {{0, 1.0f}}},                 // on the first key: fraction 0
      {track.get(), 200, {{2, 1.0f}, {1, 0.0f}, {3, 0.0f}}},  // on an inner key: fraction 1 of the segment ending there
      {track.get(), 900, {{4, 1.0f}}},               // after the last key
      {single.get(), 0, {{ChannelTrackC::kTargetZero, 1.0f}}},   // one key: target 0
      {single.get(), 900, {{ChannelTrackC::kTargetZero, 1.0f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    ChannelTrackC::Contributor out[4];
    const int32_t n = c.track->Contributors(c.ticks, out);
    ASSERT_GE(n, 1);
    // Only the listed keys are checked. Entries for the same key are added up, and a key that is
    // absent counts as weight 0, so the table fixes neither the order nor whether zero weights are
    // reported.
    for (const auto& [key, weight] : c.expected) {
      float found = 0.0f;
      for (int32_t i = 0; i < n; ++i)
        if (out[i].key == key) found += out[i].weight;
      EXPECT_NEAR(found, weight, 1e-6f) << "key " << key;
    }
  }
  ChannelTrackC::Contributor none[4];
  // A track without keys reports no contributor at all, unlike a kind 2 track with a single key,
  // which reports target 0.
  EXPECT_EQ(ChannelTrackC(4).Contributors(0, none), 0);
}

TEST_F(ChannelTrackTest, WeightsSumToOneForAnyFactors) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> factor(-1.0f, 1.0f);
  const auto draw = [&] { return factor(generator); };
  for (int32_t round = 0; round < 20; ++round) {
    std::vector<KeySpec> keys;
    for (int32_t i = 0; i < 6; ++i) keys.push_back({i * 64, {1.0f}});
    auto track = Track(4, keys);
    // Random values replace the equal factors from Track. The sum must still be 1, because a
    // tangent term adds to one key what it takes from another, such as the -3s and +3s of the
    // first segment.
    for (int32_t i = 0; i < track->KeyCount(); ++i) {
      ChannelKeyC* key = track->GetKey(i);
      key->SetInA(draw());
      key->SetInB(draw());
      key->SetOutA(draw());
      key->SetOutB(draw());
      key->SetTension(draw());
    }
    // The ticks run from 1 to 316 and so pass through all five segments between the keys at 0 and
    // 320.
    for (int32_t t = 1; t < 320; t += 7) {
      ChannelTrackC::Contributor out[4];
      const int32_t n = track->Contributors(t, out);
      float sum = 0.0f;
      for (int32_t i = 0; i < n; ++i) sum += out[i].weight;
      EXPECT_NEAR(sum, 1.0f, 1e-5f) << "round " << round << " tick " << t;
    }
  }
}

TEST_F(ChannelTrackTest, TwoKeysBlendLinearlyAndTensionOneGivesTheHermiteEnds) {
  const MorphTargets two = {Points({{4, 0, 0}, {0, 2, 0}}), Points({{0, 8, 0}, {2, 2, 2}})};
  auto linear = Track(4, {{0, {1.0f, 0.0f}}, {100, {0.0f, 1.0f}}});
  CountedRef<TriMesh> mesh = Mesh(2, 2);
  // A quarter of the way the keys weigh 0.75 and 0.25. Vertex 0 is 0.75·(4, 0, 0) + 0.25·(0, 8, 0)
  // = (3, 2, 0), and vertex 1 is (0.5, 2, 0.5).
  linear->Evaluate(&two, mesh.Get(), 25);
  EXPECT_NEAR((*mesh->vertices)[0].x, 3.0f, 1e-6f);
  EXPECT_NEAR((*mesh->vertices)[0].y, 2.0f, 1e-6f);
  EXPECT_NEAR((*mesh->vertices)[1].x, 0.5f, 1e-6f);
  EXPECT_NEAR((*mesh->vertices)[1].y, 2.0f, 1e-6f);
  EXPECT_NEAR((*mesh->vertices)[1].z, 0.5f, 1e-6f);
  // Zero factors and tension 1: every segment kind is h1·left + h2·right.
  std::vector<KeySpec> keys;
  for (int32_t i = 0; i < 4; ++i) keys.push_back({i * 100, {float(i)}, 0.0f, 1.0f});
  auto tense = Track(4, keys);
  // One tick each in the first, the inner and the last segment. Tick 130 gives left key 1 and f =
  // 0.3.
  for (int32_t t : {30, 130, 270}) {
    const float f = static_cast<float>(t % 100) / 100.0f;
    const float h1 = 2 * f * f * f - 3 * f * f + 1, h2 = 3 * f * f - 2 * f * f * f;
    ChannelTrackC::Contributor out[4];
    const int32_t n = tense->Contributors(t, out);
    const int32_t left = t / 100;
    for (int32_t i = 0; i < n; ++i) {
      // Neighbours outside the segment may still be reported, but their weight has to be 0.
      const float expected = out[i].key == left ? h1 : (out[i].key == left + 1 ? h2 : 0.0f);
      EXPECT_NEAR(out[i].weight, expected, 1e-6f) << t << " key " << out[i].key;
    }
  }
}

TEST_F(ChannelTrackTest, TargetKeysAndTheEmptyTrack) {
  const MorphTargets targets = {Points({{1, 0, 0}}), Points({{2, 0, 0}}), Points({{3, 0, 0}}), Points({{4, 0, 0}})};
  // A single key naming target 3 still shows target 0.
  EXPECT_EQ(BlendedX(*Track(2, {{0, {3.0f}}}), targets, 50), 1.0f);
  // Keys naming targets 2 then 1, linear between.
  auto pair = Track(2, {{0, {2.0f}}, {100, {1.0f}}});
  // The targets hold x = index + 1, so halfway between targets 2 and 1 gives 0.5·3 + 0.5·2 = 2.5.
  EXPECT_NEAR(BlendedX(*pair, targets, 50), 2.5f, 1e-6f);
  EXPECT_EQ(BlendedX(*pair, targets, 100), 2.0f);
  // Without keys both kinds copy target 0.
  EXPECT_EQ(BlendedX(ChannelTrackC(2), targets, 7), 1.0f);
  EXPECT_EQ(BlendedX(ChannelTrackC(4), targets, 7), 1.0f);
  // A hold track has no key class: no keys, no blend.
  ChannelTrackC hold(8);
  EXPECT_EQ(hold.AddKey(), nullptr);
  EXPECT_EQ(hold.KeyCount(), 0);
  // The vertex keeps its starting 9: unlike an empty track of kind 2 or 4, this kind does not fall
  // back to target 0.
  EXPECT_EQ(BlendedX(hold, targets, 7), 9.0f);
  EXPECT_EQ(hold.FirstKeyTime(), 0);
  EXPECT_EQ(hold.LastKeyTime(), 0);
  // No targets or no geometry: nothing happens.
  pair->Evaluate(nullptr, Mesh(1, 1).Get(), 0);
  pair->Evaluate(&targets, nullptr, 0);
}

// Every write stays inside the geometry's quantity, its container and each
// target used; what a bad key or target names adds nothing.
TEST_F(ChannelTrackTest, BlendsStayInBounds) {
  const auto target = [](int32_t count, float x) {
    return Points(std::vector<Vector3f>(static_cast<size_t>(count), Vector3f(x, 0, 0)));
  };
  // With two keys the blend is taken halfway, so each key weighs 0.5. A key or target that cannot
  // be used loses its share and the rest is not scaled up: target 7 of a one-entry list leaves
  // 0.5·1 = 0.5.
  const struct {
    const char* what;
    int32_t kind;
    std::vector<KeySpec> keys;
    std::vector<int32_t> target_sizes;  // -1: a null target
    int32_t quantity, capacity;
    std::vector<float> expected_x;  // per container point
  } cases[] = {
      {"kind 2 beyond the quantity", 2, {{0, {0.0f}}}, {5}, 2, 4, {1, 1, 9, 9}},
      {"kind 2 beyond the container", 2, {{0, {0.0f}}}, {5}, 8, 3, {1, 1, 1}},
      {"kind 2 shortest contributing target", 2, {{0, {0.0f}}, {100, {1.0f}}}, {4, 2}, 4, 4, {1.5f, 1.5f, 9, 9}},
      {"kind 2 target outside the list", 2, {{0, {7.0f}}, {100, {0.0f}}}, {3}, 3, 3, {0.5f, 0.5f, 0.5f}},
      {"kind 2 negative target", 2, {{0, {-1.0f}}, {100, {0.0f}}}, {3}, 3, 3, {0.5f, 0.5f, 0.5f}},
      {"kind 2 null target", 2, {{0, {1.0f}}, {100, {0.0f}}}, {3, -1}, 3, 3, {0.5f, 0.5f, 0.5f}},
      {"kind 2 nothing usable", 2, {{0, {5.0f}}, {100, {6.0f}}}, {3}, 3, 3, {9, 9, 9}},
      {"kind 4 shorter target", 4, {{0, {1.0f, 1.0f}}}, {4, 2}, 4, 4, {3, 3, 9, 9}},
      {"kind 4 null target", 4, {{0, {1.0f, 1.0f}}}, {3, -1}, 3, 3, {1, 1, 1}},
      {"kind 4 short weights", 4, {{0, {0.5f}}, {100, {0.5f, 1.0f}}}, {2, 2}, 2, 2, {1.5f, 1.5f}},
      {"kind 4 beyond the container", 4, {{0, {1.0f}}}, {6}, 6, 2, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MorphTargets targets;
    float x = 1.0f;
    for (int32_t size : c.target_sizes) {
      targets.push_back(size < 0 ? CountedRef<SmartVector3fDataContainer>() : target(size, x));
      // Target 0 holds x = 1 and target 1 holds x = 2, so the result shows which of them took
      // part. For short weights, target 0 gets 0.5 and target 1 gets 0.5·0 + 0.5·1 = 0.5, which
      // makes 0.5 + 1 = 1.5.
      x *= 2.0f;
    }
    auto track = Track(c.kind, c.keys);
    CountedRef<TriMesh> mesh = Mesh(c.quantity, c.capacity);
    track->Evaluate(&targets, mesh.Get(), c.keys.size() > 1 ? 50 : 0);
    // Evaluate must not resize the container, and the ASSERT keeps the loop below inside it.
    ASSERT_EQ(mesh->vertices->GetCount(), static_cast<int32_t>(c.expected_x.size()));
    for (size_t j = 0; j < c.expected_x.size(); ++j) {
      EXPECT_NEAR((*mesh->vertices)[static_cast<int32_t>(j)].x, c.expected_x[j], 1e-6f) << j;
    }
  }
  // A target index far outside adds nothing.
  const MorphTargets one = {target(1, 1.0f)};
  auto track = std::make_unique<ChannelTrackC>(2);
  // The smallest int32_t would give a wild address if it were used as an index. The second key
  // keeps its default target 0 and weighs 0.5 at tick 5.
  static_cast<IntChannelKeyC*>(track->AddKey())->SetValue(INT32_MIN);
  track->AddKey()->SetTime(10);
  EXPECT_EQ(BlendedX(*track, one, 5), 0.5f);
}

// One to six weighted targets, the geometry's own container among them at
// each place: every vertex is the weighted sum of what the targets held.
TEST_F(ChannelTrackTest, WeightedSumsOfAnyTargetCountAlsoOverTheOwnVertices) {
  for (int32_t count = 1; count <= 6; ++count) {
    // An own of -1 is the round in which no target shares the mesh's container.
    for (int32_t own = -1; own < count; ++own) {
      SCOPED_TRACE(testing::Message() << count << " targets, own at " << own);
      CountedRef<TriMesh> mesh = Mesh(3, 3);
      MorphTargets targets;
      std::vector<float> weights;
      for (int32_t i = 0; i < count; ++i) {
        const float base = float(i + 1);
        CountedRef<SmartVector3fDataContainer> target =
            Points({{base, 0, 0}, {0, base, 0}, {0, 0, base}});
        if (i == own) {
          // The target's points are copied in before the container takes its place in the list, so
          // the expected sum stays the same. Evaluate then reads and writes the same memory, and a
          // vertex overwritten before all its terms were read would come out wrong.
          for (int32_t j = 0; j < 3; ++j) (*mesh->vertices)[j] = (*target)[j];
          target = mesh->vertices;
        }
        targets.push_back(target);
        weights.push_back(0.5f * float(i + 1));
      }
      float expected = 0.0f;
      // Target i holds i + 1 and weighs half of that, so three targets give 0.5 + 2 + 4.5 = 7.
      for (int32_t i = 0; i < count; ++i) expected += weights[size_t(i)] * float(i + 1);
      Track(4, {{0, weights}})->Evaluate(&targets, mesh.Get(), 0);
      for (int32_t j = 0; j < 3; ++j) {
        const Vector3f& v = (*mesh->vertices)[j];
        EXPECT_NEAR(j == 0 ? v.x : (j == 1 ? v.y : v.z), expected, 1e-4f) << j;
        // Vertex j is nonzero only in component j, so a value in another component means that
        // vertices or components were mixed up.
        EXPECT_EQ((j == 0 ? v.y : v.x), 0.0f) << j;
      }
    }
  }
}

// --- chunks ---

Bytes Saved(ChannelTrackC& track, int32_t value_count) {
  return track_test::Block([&](FileSaverC& saver) { EXPECT_EQ(track.Save(&saver, value_count), 0); });
}

TEST_F(ChannelTrackTest, ChunksRoundTripForBothKinds) {
  const struct {
    // A record takes 32 bytes plus 4 for each weight in kind 4, or plus 4 for the single target in
    // kind 2, where the value count makes no difference.
    int32_t kind, value_count;
    size_t record_bytes;
  } cases[] = {{2, 3, 36}, {4, 3, 32 + 12}, {4, 0, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.value_count);
    auto track = Track(c.kind, {{64, {2.0f, 0.25f, -1.0f}, 0.5f, 0.1f}, {0, {1.0f, 0.5f}, -0.25f, 0.3f}});
    track->SetORTBefore(2);
    track->SetORTAfter(3);
    // Track has sorted the keys, so key 0 is the one at time 0, which was listed second and has
    // only two weights.
    track->GetKey(0)->SetContinuity(0.7f);
    track->GetKey(1)->SetBias(-0.7f);
    const Bytes first = Saved(*track, c.value_count);
    ASSERT_EQ(first.size(), 6u + 12 + 12 + 3 + 12 + 4 + 2 * c.record_bytes);
    // Starts as kind 4 in every case, so the kind 2 case also shows that Load takes the kind from
    // the chunk.
    ChannelTrackC loaded(4);
    ASSERT_EQ(track_test::ReadBlock(first, [&](FileLoaderC& loader) { return loaded.Load(&loader, c.value_count); }), 0);
    EXPECT_EQ(loaded.GetKind(), c.kind);
    EXPECT_EQ(loaded.GetORTBefore(), 2);
    EXPECT_EQ(loaded.GetORTAfter(), 3);
    ASSERT_EQ(loaded.KeyCount(), 2);
    EXPECT_EQ(loaded.GetKey(0)->GetContinuity(), 0.7f);
    EXPECT_EQ(loaded.GetKey(1)->GetBias(), -0.7f);
    // Saving the loaded track must give the same bytes, which also covers the fields not compared
    // one by one.
    EXPECT_EQ(Saved(loaded, c.value_count), first);
    if (c.kind == 4) {
      // A missing weight is written as 0 and comes back as one.
      auto* key = dynamic_cast<FloatsChannelKeyC*>(loaded.GetKey(0));
      ASSERT_NE(key, nullptr);
      ASSERT_EQ(key->ValueCount(), c.value_count);
      if (c.value_count == 3) {
        EXPECT_EQ(key->GetValue(2), 0.0f);
      }
    }
  }
}

TEST_F(ChannelTrackTest, HostileChunksEndTheLoadOrAreSkipped) {
  using track_test::Put;
  using track_test::RawChunk;
  // The stated count and the records really present are separate arguments, so a chunk can promise
  // more keys than it holds.
  const auto keys = [](uint32_t count, size_t records, size_t record_bytes) {
    Bytes contents;
    Put(contents, count);
    contents.resize(contents.size() + records * record_bytes, 0);
    return contents;
  };
  // With two values a kind 4 record is 32 + 2·4 = 40 bytes. Two such records make 80, but with
  // three values two keys need 88, so that load ends with 5 and no keys. A count of INT32_MAX
  // makes a record size too large for 32 bits.
  const struct {
    const char* what;
    std::vector<std::tuple<uint32_t, uint32_t, Bytes>> chunks;
    int32_t value_count;
    int result;
    int32_t key_count;
  } cases[] = {
      {"count beyond the bytes", {{8192, 1, keys(100000, 1, 40)}}, 2, 5, 0},
      {"count beyond for the value count", {{8192, 1, keys(2, 2, 40)}}, 3, 5, 0},
      {"huge value count", {{8192, 1, keys(1, 1, 40)}}, INT32_MAX, 5, 0},
      {"version 2 skipped, still sorted", {{8192, 2, keys(1, 1, 40)}}, 2, 0, 0},
      {"kind 8 adds no keys", {{4096, 1, {8, 1, 1}}, {8192, 1, keys(1, 1, 40)}}, 2, 0, 0},
      {"kind 2 records", {{4096, 1, {2, 1, 1}}, {8192, 1, keys(2, 2, 36)}}, 2, 0, 2},
      {"kind 4 records", {{8192, 1, keys(1, 1, 40)}}, 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes block = track_test::Block([&](FileSaverC& saver) {
      for (const auto& [id, version, contents] : c.chunks) RawChunk(saver, id, version, contents);
    });
    // Cases without a 4096 chunk keep this kind 4. Where there is one, its first byte sets the
    // kind before the key chunk is read.
    ChannelTrackC track(4);
    EXPECT_EQ(track_test::ReadBlock(block, [&](FileLoaderC& loader) { return track.Load(&loader, c.value_count); }),
              c.result);
    EXPECT_EQ(track.KeyCount(), c.key_count);
  }
}

}  // namespace
