#include "scenegraph/animation/quat_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "scenegraph/math/constants.h"
#include "tests/scenegraph/animation/track_test_support.h"

namespace {

using track_test::Bytes;

struct KeySpec {
  int32_t time;
  Quaternion value;
  float easeIn = 0.0f, easeOut = 0.0f;
  float tension = 0.0f, continuity = 0.0f, bias = 0.0f;
  int32_t spins = 0;
};

std::unique_ptr<QuatTrackC> Track(int32_t kind, const std::vector<KeySpec>& keys, int32_t before = 1, int32_t after = 1) {
  auto track = std::make_unique<QuatTrackC>(kind);
  track->SetORTBefore(before);
  track->SetORTAfter(after);
  for (const KeySpec& spec : keys) {
    QuatKeyC* key = track->AddKey();
    key->SetTime(spec.time);
    key->SetValue(spec.value);
    key->SetEaseIn(spec.easeIn);
    key->SetEaseOut(spec.easeOut);
    key->SetTension(spec.tension);
    key->SetContinuity(spec.continuity);
    key->SetBias(spec.bias);
    key->SetSpins(spec.spins);
  }
  track->SortKeys();
  track->Prepare();
  return track;
}

Quaternion AboutZ(float angle) { return Quaternion::FromAxisAngle(angle, Vector3f(0, 0, 1)); }
Quaternion AboutX(float angle) { return Quaternion::FromAxisAngle(angle, Vector3f(1, 0, 0)); }

void ExpectNear(const Quaternion& a, const Quaternion& b, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.w, b.w, tolerance);
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

bool Finite(const Quaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

const Quaternion kEighthTurn(0.9238795f, 0.0f, 0.0f, 0.3826834f);

TEST(QuatTrack, BothKindsTurnAnEighthHalfWayAndHitTheKeys) {
  const struct {
    int32_t kind;
    const char* what;
  } kinds[] = {{2, "slerp"}, {4, "squad"}, {8, "squad for any other kind"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    auto track = Track(k.kind, {{0, Quaternion::IDENTITY}, {100, AboutZ(HALF_PI)}});
    ExpectNear(track->Evaluate(50), kEighthTurn);
    EXPECT_EQ(track->Evaluate(0), Quaternion::IDENTITY);
    EXPECT_EQ(track->Evaluate(100), AboutZ(HALF_PI));
    // Ends held outside the keys.
    EXPECT_EQ(track->Evaluate(-40), Quaternion::IDENTITY);
    EXPECT_EQ(track->Evaluate(1000), AboutZ(HALF_PI));
  }
}

TEST(QuatTrack, OutOfRangeTypesRepeatOrHold) {
  const std::vector<KeySpec> keys = {{100, Quaternion::IDENTITY}, {200, AboutZ(HALF_PI)}};
  const struct {
    int32_t before, after, ticks, same_as;
  } cases[] = {
      {2, 1, 50, 150},  {3, 1, 50, 150}, {2, 1, 0, 200},   {1, 1, 50, 100},  {0, 1, 50, 100},
      {1, 2, 250, 150}, {1, 3, 320, 120}, {1, 1, 250, 200}, {7, 7, 50, 100}, {7, 7, 250, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << "/" << c.after << " at " << c.ticks);
    auto track = Track(4, keys, c.before, c.after);
    auto reference = Track(4, keys, 1, 1);
    ExpectNear(track->Evaluate(c.ticks), reference->Evaluate(c.same_as));
  }
  // Folds are 64-bit: the far ends of the tick range fold without overflow.
  auto track = Track(2, keys, 2, 2);
  EXPECT_TRUE(Finite(track->Evaluate(INT32_MIN)));
  EXPECT_TRUE(Finite(track->Evaluate(INT32_MAX)));
  ExpectNear(track->Evaluate(INT32_MIN), track->Evaluate(int32_t(200 + (int64_t(INT32_MIN) - 100) % 100)));
}

TEST(QuatTrack, EaseMapsTheSegmentParameter) {
  const struct {
    float u, a, b, eased;
  } cases[] = {
      {0.25f, 0.5f, 0.5f, 0.125f}, {0.5f, 0.5f, 0.5f, 0.5f},   {0.75f, 0.5f, 0.5f, 0.875f},
      {0.25f, 1.0f, 1.0f, 0.125f}, {0.5f, 1.0f, 1.0f, 0.5f},   {0.3f, 0.0f, 0.0f, 0.3f},
      {0.0f, 0.5f, 0.5f, 0.0f},    {1.0f, 0.5f, 0.5f, 1.0f},   {0.5f, 0.0f, 0.5f, 2.0f / 3.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(QuatTrackC::Ease(c.u, c.a, c.b), c.eased, 1e-6f) << c.u << " " << c.a << " " << c.b;
  }
  // The eased parameter drives the interpolation: the left key's ease out
  // and the right key's ease in of 0.5 turn a quarter of the segment into
  // an eighth of the turn.
  auto eased = Track(4, {{0, Quaternion::IDENTITY, 0, 0.5f}, {100, AboutZ(HALF_PI), 0.5f, 0}});
  ExpectNear(eased->Evaluate(25), Quaternion::Slerp(0.125f, Quaternion::IDENTITY, AboutZ(HALF_PI)));
  ExpectNear(eased->Evaluate(50), kEighthTurn);
  // The other two eases are not the segment's.
  auto unused = Track(4, {{0, Quaternion::IDENTITY, 0.5f, 0}, {100, AboutZ(HALF_PI), 0, 0.5f}});
  ExpectNear(unused->Evaluate(25), Quaternion::Slerp(0.25f, Quaternion::IDENTITY, AboutZ(HALF_PI)));
}

TEST(QuatTrack, PrepareFindsAxisAndAngleOfEveryKey) {
  const struct {
    Quaternion value;
    float angle;
    Vector3f axis;
  } cases[] = {
      {Quaternion(-1.0f, 0.0001f, 0.0f, 0.0f), 2.0f * PI, Vector3f(1, 0, 0)},
      {Quaternion(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, Vector3f(1, 0, 0)},
      {AboutZ(HALF_PI), HALF_PI, Vector3f(0, 0, 1)},
      {Quaternion(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, Vector3f(1, 0, 0)},
  };
  for (const auto& c : cases) {
    auto track = Track(4, {{0, c.value}});
    const QuatKeyC* key = track->GetKey(0);
    ASSERT_NE(key, nullptr);
    EXPECT_NEAR(key->GetAngle(), c.angle, 1e-6f);
    EXPECT_NEAR(key->Axis().x, c.axis.x, 1e-6f);
    EXPECT_NEAR(key->Axis().y, c.axis.y, 1e-6f);
    EXPECT_NEAR(key->Axis().z, c.axis.z, 1e-6f);
  }
}

// The angular velocity over one short step: 2 Log(q(t)^-1 q(t + d)) / d.
Vector3f AngularVelocity(const QuatTrackC& track, int32_t from, int32_t step) {
  const Quaternion q = track.Evaluate(from), r = track.Evaluate(from + step);
  const Quaternion log = (q.Inverse() * r).Log();
  return Vector3f(log.x, log.y, log.z) * (2.0f / static_cast<float>(step));
}

TEST(QuatTrack, SquadKeepsTheAngularVelocityAcrossAnInnerKey) {
  // Three evenly spaced keys that do not turn about one axis.
  const std::vector<KeySpec> keys = {
      {0, Quaternion::IDENTITY}, {10000, AboutZ(HALF_PI)}, {20000, AboutZ(HALF_PI) * AboutX(HALF_PI)}};
  auto smooth = Track(4, keys);
  // The difference of the one-sided velocities shrinks with the step.
  for (int32_t step : {100, 20, 5}) {
    SCOPED_TRACE(step);
    const Vector3f before = AngularVelocity(*smooth, 10000 - step, step), after = AngularVelocity(*smooth, 10000, step);
    const float speed = before.Length();
    ASSERT_GT(speed, 1e-5f);
    EXPECT_LT((after - before).Length(), 0.0005f * static_cast<float>(step) * speed);
  }
  // Slerp turns the corner: the same measure sees the jump.
  auto linear = Track(2, keys);
  const Vector3f lb = AngularVelocity(*linear, 9995, 5), la = AngularVelocity(*linear, 10000, 5);
  EXPECT_GT((la - lb).Length(), 0.5f * lb.Length());
  // With zero TCB on evenly spaced keys both tangents are q·Exp((Lp − Ln)/4).
  const QuatKeyC* middle = smooth->GetKey(1);
  const Quaternion q = middle->Value();
  const Quaternion lp = (keys[0].value.Inverse() * q).Log(), ln = (q.Inverse() * keys[2].value).Log();
  const Quaternion expected = q * ((lp - ln) * 0.25f).Exp();
  ExpectNear(middle->InTangent(), expected, 1e-5f);
  ExpectNear(middle->OutTangent(), expected, 1e-5f);
}

TEST(QuatTrack, SpinsAndLoopedEndsShapeTheTangents) {
  // Spins: the segment's extra turns reach squad, and a spinning key takes
  // its incoming log from its own axis.
  auto spinning = Track(4, {{0, Quaternion::IDENTITY}, {100, AboutZ(HALF_PI), 0, 0, 0, 0, 0, 1}});
  auto plain = Track(4, {{0, Quaternion::IDENTITY}, {100, AboutZ(HALF_PI)}});
  const QuatKeyC& l = *spinning->GetKey(0);
  const QuatKeyC& r = *spinning->GetKey(1);
  ExpectNear(spinning->Evaluate(30), Quaternion::Squad(0.3f, l.Value(), r.Value(), l.OutTangent(), r.InTangent(), 1));
  EXPECT_GT((spinning->Evaluate(30) - plain->Evaluate(30)).Dot(spinning->Evaluate(30) - plain->Evaluate(30)), 1e-3f);
  // An inner key with spins: its incoming log is that of its own axis.
  auto inner = Track(4, {{0, Quaternion::IDENTITY}, {100, AboutZ(1.0f), 0, 0, 0, 0, 0, 2}, {200, AboutX(1.0f)}});
  const QuatKeyC& k = *inner->GetKey(1);
  const Quaternion lp = Quaternion(0.0f, k.Axis()).Log(), ln = (k.Value().Inverse() * AboutX(1.0f)).Log();
  ExpectNear(k.InTangent(), k.Value() * ((lp - ln) * 0.25f).Exp(), 1e-5f);
  ExpectNear(k.OutTangent(), k.Value() * ((lp - ln) * 0.25f).Exp(), 1e-5f);
  // The next key's spins set the outgoing log of the key before it.
  auto next = Track(4, {{0, Quaternion::IDENTITY}, {100, AboutZ(1.0f)}, {200, AboutX(1.0f), 0, 0, 0, 0, 0, 1}});
  const QuatKeyC& m = *next->GetKey(1);
  const Quaternion mp = AboutZ(1.0f).Log(), mn = Quaternion(0.0f, next->GetKey(2)->Axis()).Log();
  ExpectNear(m.OutTangent(), m.Value() * ((mp - mn) * 0.25f).Exp(), 1e-5f);
  // Type 3 links the end keys' tangents to the far end, with three keys or
  // more; the other types and two keys leave them open.
  const std::vector<KeySpec> three = {{0, Quaternion::IDENTITY}, {100, AboutZ(1.0f)}, {200, AboutX(1.0f)}};
  auto open = Track(4, three, 1, 1), looped = Track(4, three, 3, 3), repeated = Track(4, three, 2, 2);
  EXPECT_NE(open->GetKey(0)->InTangent(), looped->GetKey(0)->InTangent());
  EXPECT_NE(open->GetKey(2)->OutTangent(), looped->GetKey(2)->OutTangent());
  EXPECT_EQ(open->GetKey(0)->InTangent(), repeated->GetKey(0)->InTangent());
  EXPECT_EQ(open->GetKey(1)->InTangent(), looped->GetKey(1)->InTangent());
  const std::vector<KeySpec> two = {{0, Quaternion::IDENTITY}, {100, AboutZ(1.0f)}};
  EXPECT_EQ(Track(4, two, 1, 1)->GetKey(0)->InTangent(), Track(4, two, 3, 3)->GetKey(0)->InTangent());
}

TEST(QuatTrack, EmptyEqualTimedAndNonFiniteTracksStayDefined) {
  // No keys: the identity, not a half turn about z.
  QuatTrackC empty(4);
  EXPECT_EQ(empty.Evaluate(0), Quaternion::IDENTITY);
  EXPECT_EQ(empty.FirstKeyTime(), 0);
  EXPECT_EQ(empty.LastKeyTime(), 0);
  // One key: its value everywhere.
  auto one = Track(4, {{40, AboutZ(1.0f)}}, 2, 2);
  EXPECT_EQ(one->Evaluate(-1000), AboutZ(1.0f));
  // Neighbours on one tick, and every key on one tick with repeating ends.
  const struct {
    const char* what;
    std::vector<KeySpec> keys;
  } cases[] = {
      {"inner pair on one tick", {{0, Quaternion::IDENTITY}, {100, AboutZ(0.5f)}, {100, AboutZ(1.0f)}, {200, AboutZ(2.0f)}}},
      {"all on one tick", {{50, Quaternion::IDENTITY, 0, 0, 0, 0.5f}, {50, AboutZ(1.0f)}, {50, AboutZ(2.0f)}}},
      {"ends on one tick", {{0, AboutZ(1.0f)}, {0, AboutZ(2.0f)}, {0, AboutZ(2.5f)}, {10, AboutZ(3.0f)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t kind : {2, 4}) {
      auto track = Track(kind, c.keys, 3, 3);
      for (int32_t k = 0; k < track->KeyCount(); ++k) {
        EXPECT_TRUE(Finite(track->GetKey(k)->InTangent()));
        EXPECT_TRUE(Finite(track->GetKey(k)->OutTangent()));
      }
      for (int32_t t : {-300, 0, 49, 50, 51, 99, 100, 101, 150, 200, 700}) EXPECT_TRUE(Finite(track->Evaluate(t))) << t;
    }
  }
  auto all_on_one = Track(4, cases[1].keys, 2, 2);
  EXPECT_EQ(all_on_one->Evaluate(0), Quaternion::IDENTITY);
  EXPECT_EQ(all_on_one->Evaluate(90), AboutZ(2.0f));
  // A non-finite key only ever gives floats, never a crash.
  auto wild = Track(4, {{0, Quaternion(NAN, 0, 0, 0)}, {100, Quaternion(INFINITY, 1, 0, 0)}, {200, AboutZ(1.0f)}});
  for (int32_t t : {0, 50, 150, 200}) wild->Evaluate(t);
}

TEST(QuatTrack, KeysComeAndGo) {
  auto track = Track(4, {{30, AboutZ(1.0f)}, {10, AboutZ(2.0f)}, {20, AboutZ(3.0f)}});
  ASSERT_EQ(track->KeyCount(), 3);
  EXPECT_EQ(track->FirstKeyTime(), 10);
  EXPECT_EQ(track->LastKeyTime(), 30);
  EXPECT_EQ(track->GetKey(3), nullptr);
  EXPECT_EQ(track->GetKey(-1), nullptr);
  EXPECT_EQ(track->RemoveKey(5), nullptr);
  std::unique_ptr<QuatKeyC> taken(track->RemoveKey(1));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetTime(), 20);
  EXPECT_EQ(track->KeyCount(), 2);
  QuatKeyC* fresh = track->AddKey();
  EXPECT_EQ(fresh->Value(), Quaternion::ZERO);
  EXPECT_EQ(fresh->GetTime(), 0);
  EXPECT_EQ(fresh->GetSpins(), 0);
  EXPECT_EQ(track->KeyCount(), 3);
}

// Unevenly spaced keys (ticks 0, 30, 100), the last in the other
// hemisphere of its neighbour, every key with its own tension, continuity
// and bias: the tangents, and the eased squad between them, as computed by
// hand from the tangent formulas (the neighbour negated when its dot
// product with the key is negative, incoming log of p⁻¹q, outgoing of q⁻¹n,
// the time adjustment of the inner key).
TEST(QuatTrack, TangentsOfUnevenKeysAcrossHemispheresWithTcbValues) {
  const Quaternion q1 = AboutZ(1.0f);
  const Quaternion q2 = Quaternion::FromAxisAngle(1.2f, Vector3f(0, 1, 0)).Negate();
  ASSERT_LT(q1.Dot(q2), 0.0f);
  auto track = Track(4, {{0, Quaternion::IDENTITY, 0.0f, 0.0f, 0.3f, 0.1f, -0.2f},
                         {30, q1, 0.1f, 0.25f, 0.2f, -0.3f, 0.4f},
                         {100, q2, 0.4f, 0.0f, -0.1f, 0.2f, 0.5f}});
  const struct {
    Quaternion in, out;
  } tangents[] = {
      {{0.997445f, 0, 0, 0.071439f}, {0.996920f, 0, 0, -0.078419f}},
      {{0.798276f, 0, -0.037539f, 0.601121f}, {0.712764f, 0, -0.183979f, 0.676845f}},
      {{-0.823786f, 0, -0.566895f, 0.002645f}, {-0.790322f, 0, -0.610174f, 0.055486f}},
  };
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ExpectNear(track->GetKey(k)->InTangent(), tangents[k].in, 2e-6f);
    ExpectNear(track->GetKey(k)->OutTangent(), tangents[k].out, 2e-6f);
  }
  // Tick 60: u = 3/7 eased by 0.25 and 0.4 to 0.449735; tick 10: u = 1/3
  // eased by 0 and 0.1 to 0.350877.
  ExpectNear(track->Evaluate(60), {0.083284f, 0, -0.717851f, 0.691197f}, 2e-6f);
  ExpectNear(track->Evaluate(10), {0.984632f, 0, -0.006489f, 0.174519f}, 2e-6f);
}

TEST(QuatTrack, EaseOfUnequalEasesAndOfEasesThatSumAboveOne) {
  const struct {
    float u, a, b, eased;
  } cases[] = {
      {0.1f, 0.3f, 0.2f, 0.0222222f},  // u²·k/a, k = 1/(2 − a − b)
      {0.5f, 0.3f, 0.2f, 0.4666667f},  // k·(2u − a)
      {0.9f, 0.3f, 0.2f, 0.9666667f},  // 1 − (1 − u)²·k/b
      {0.25f, 0.8f, 0.6f, 0.109375f},  // scaled to 4/7 and 3/7 first
      {0.5f, 0.8f, 0.6f, 0.4375f},
      {0.8f, 0.8f, 0.6f, 0.9066667f},
  };
  for (const auto& c : cases) EXPECT_NEAR(QuatTrackC::Ease(c.u, c.a, c.b), c.eased, 1e-6f) << c.u << " " << c.a;
}

// --- chunks ---

Bytes Saved(QuatTrackC& track) {
  return track_test::Block([&](FileSaverC& saver) { EXPECT_EQ(track.Save(&saver), 0); });
}

TEST(QuatTrackChunks, SaveLoadSaveGivesTheSameChunksAndTheSameRotations) {
  auto track = Track(4,
                     {{0, Quaternion::IDENTITY, 0.1f, 0.2f, 0.3f, -0.4f, 0.5f},
                      {64, AboutZ(HALF_PI), 0.2f, 0.1f, 0, 0, 0, 1},
                      {192, AboutX(1.0f) * AboutZ(0.5f), 0.0f, 0.0f, -0.5f, 0.25f, 0.0f}},
                     3, 2);
  const Bytes first = Saved(*track);
  // Magic, outer chunk, settings chunk of 3 bytes, keys chunk of 4 + 3 * 44.
  ASSERT_EQ(first.size(), 6u + 12 + 12 + 3 + 12 + 4 + 3 * 44);
  QuatTrackC loaded(4);
  EXPECT_EQ(track_test::ReadBlock(first, [&](FileLoaderC& loader) { return loaded.Load(&loader); }), 0);
  EXPECT_EQ(loaded.GetKind(), 4);
  EXPECT_EQ(loaded.GetORTBefore(), 3);
  EXPECT_EQ(loaded.GetORTAfter(), 2);
  ASSERT_EQ(loaded.KeyCount(), 3);
  EXPECT_EQ(loaded.GetKey(1)->GetSpins(), 1);
  EXPECT_EQ(loaded.GetKey(0)->GetContinuity(), -0.4f);
  EXPECT_EQ(Saved(loaded), first);
  for (int32_t t : {-50, 0, 33, 100, 191, 400}) EXPECT_EQ(loaded.Evaluate(t), track->Evaluate(t)) << t;
}

TEST(QuatTrackChunks, HostileChunksEndTheLoadOrAreSkipped) {
  using track_test::Put;
  using track_test::RawChunk;
  Bytes key;
  for (float v : {1.0f, 0.0f, 0.0f, 0.0f}) Put(key, v);
  Put(key, int32_t(10));
  for (int i = 0; i < 5; ++i) Put(key, 0.0f);
  Put(key, int32_t(0));
  ASSERT_EQ(key.size(), 44u);
  const auto keys = [&](uint32_t count, size_t records) {
    Bytes contents;
    Put(contents, count);
    for (size_t i = 0; i < records; ++i) contents.insert(contents.end(), key.begin(), key.end());
    return contents;
  };
  const struct {
    const char* what;
    std::vector<std::tuple<uint32_t, uint32_t, Bytes>> chunks;
    int result;
    int32_t key_count;
  } cases[] = {
      {"count beyond the bytes", {{8192, 1, keys(1000000000u, 1)}}, 5, 0},
      {"count of 2^32 - 1", {{8192, 1, keys(0xFFFFFFFFu, 0)}}, 5, 0},
      {"short record", {{8192, 1, [&] { Bytes b = keys(1, 1); b.pop_back(); return b; }()}}, 5, 0},
      {"no count", {{8192, 1, {}}}, 5, 0},
      {"short settings", {{4096, 1, {2, 1}}}, 5, 0},
      {"version 2 keys skipped", {{8192, 1, keys(1, 1)}, {8192, 2, keys(1, 1)}}, 0, 1},
      {"unknown id skipped", {{8193, 1, keys(1, 1)}, {8192, 1, keys(2, 2)}}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes block = track_test::Block([&](FileSaverC& saver) {
      for (const auto& [id, version, contents] : c.chunks) RawChunk(saver, id, version, contents);
    });
    QuatTrackC track(4);
    EXPECT_EQ(track_test::ReadBlock(block, [&](FileLoaderC& loader) { return track.Load(&loader); }), c.result);
    EXPECT_EQ(track.KeyCount(), c.key_count);
  }
  // Stored out-of-range types other than 2 and 3 hold the ends.
  const Bytes block = track_test::Block([&](FileSaverC& saver) {
    RawChunk(saver, 4096, 1, {2, 9, 200});
    Bytes two = keys(2, 2);
    std::memcpy(two.data() + 4 + 44 + 16, "\x14\x00\x00\x00", 4);  // second key at tick 20
    std::memcpy(two.data() + 4 + 44 + 12, "\x00\x00\x80\x3f", 4);  // z = 1
    RawChunk(saver, 8192, 1, two);
  });
  QuatTrackC track(4);
  ASSERT_EQ(track_test::ReadBlock(block, [&](FileLoaderC& loader) { return track.Load(&loader); }), 0);
  EXPECT_EQ(track.GetKind(), 2);
  EXPECT_EQ(track.GetORTBefore(), 9);
  EXPECT_EQ(track.Evaluate(0), Quaternion::IDENTITY);
  EXPECT_EQ(track.Evaluate(500), Quaternion(1, 0, 0, 1));
}

}  // namespace
