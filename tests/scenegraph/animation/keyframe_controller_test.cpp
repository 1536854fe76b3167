/*
 * Checks how keyframe controllers look up, interpolate, store and dump their keys. The lookup
 * tests call the static key search on plain arrays. The update tests attach a controller to a
 * node, pass an application time to Update and read back the node's local fields and the cached
 * key indices. Two layouts run throughout: a shared one, where one list of times serves
 * translation, rotation and scale, and a separate one, where each channel has its own quantity,
 * times and keys. The stream tests save controllers, patch the bytes at computed offsets and load
 * them again.
 */
#include "scenegraph/animation/keyframe_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

// The components run w, x, y, z. A turn of 90 degrees about z has the half angle 45 degrees, so w
// and z are both the square root of one half.
const Quaternion kQuarterZ(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f));
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Shared keys at 0, 1 and 2 s: translations along x, identity then a quarter
// turn about z then a half turn, scales 1, 2, 3; mapped over [0, 2].
CountedRef<KeyframeController> SharedThreeKeys() {
  CountedRef<KeyframeController> kf(new KeyframeController);
  kf->SetSharedTimes({0.0f, 1.0f, 2.0f});
  kf->translateKeys = {{0, 0, 0}, {2, 0, 0}, {4, 6, 0}};
  kf->rotateKeys = {Quaternion::IDENTITY, kQuarterZ, Quaternion(0, 0, 0, 1)};
  kf->scaleKeys = {1.0f, 2.0f, 3.0f};
  // Sets the three channel quantities along with the shared one and pulls the cached indices into
  // range, so a change in the number of keys goes through this call and not through the field
  // alone.
  kf->SetSharedQuantity(3);
  // The upper end of the controller's time range has to match the last key time; the tests rely on
  // a time of 7 landing on key 2.
  kf->maxTime = 2.0f;
  return kf;
}

void ExpectVector(const Vector3f& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Compares component by component, so a quaternion and its negation count as different here
// although they are the same turn.
void ExpectQuaternion(const Quaternion& q, const Quaternion& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(q.w, expected.w, tolerance);
  EXPECT_NEAR(q.x, expected.x, tolerance);
  EXPECT_NEAR(q.y, expected.y, tolerance);
  EXPECT_NEAR(q.z, expected.z, tolerance);
}

// Fixture for the tests that create scene objects. The lookup tests do without it, since the key
// search is static and needs no controller.
class KeyframeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    RegisterTestClasses();
    // Taken after both registrations, so that any object they create is not counted against the
    // test.
    live_ = Object::LiveCount();
  }
  // The references a test body holds are released when the body returns, before this runs, so a
  // higher count means that an object outlived its last owner.
  void TearDown() override { EXPECT_EQ(Object::LiveCount(), live_); }

 private:
  int32_t live_ = 0;
};

// --- the key lookup ---

TEST(KeyframeLookup, WalksFromTheCachedIndex) {
  const float times[] = {0.0f, 1.0f, 2.0f};
  // Passed to every lookup and changed by it, so the order of the rows below matters.
  int32_t last = 0;
  // One sequence: each step starts from the index the one before left.
  const struct {
    float t;
    int32_t i0, i1;
    float u;
    // The cached index expected after the step. A walk up leaves it on the pair's lower key and a
    // walk down on the upper one: 1.5 from index 0 gives the pair 1, 2 and leaves 1, then 0.25
    // goes down to the pair 0, 1 and leaves 1 as well. A time on a key or outside the range gives
    // one key twice with u 0, and NaN gives key 0.
    int32_t last;
  } steps[] = {
      {0.5f, 0, 1, 0.5f, 0},   {1.5f, 1, 2, 0.5f, 1},  {0.25f, 0, 1, 0.25f, 1}, {1.0f, 1, 1, 0.0f, 1},
      {-1.0f, 0, 0, 0.0f, 0},  {0.0f, 0, 0, 0.0f, 0},  {2.0f, 2, 2, 0.0f, 2},   {1.75f, 1, 2, 0.75f, 2},
      {9.0f, 2, 2, 0.0f, 2},   {0.5f, 0, 1, 0.5f, 1},  {kNaN, 0, 0, 0.0f, 0},   {1.5f, 1, 2, 0.5f, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.t);
    const auto pair = KeyframeController::FindKeyPair(times, 3, last, s.t);
    EXPECT_EQ(pair.i0, s.i0);
    EXPECT_EQ(pair.i1, s.i1);
    EXPECT_FLOAT_EQ(pair.u, s.u);
    EXPECT_EQ(last, s.last);
  }
}

TEST(KeyframeLookup, EqualTimesCachedIndicesOutOfRangeAndUnsortedKeysStayInside) {
  // Keys at equal times: the walks stop at a strictly smaller or larger time.
  const float equal[] = {0.0f, 1.0f, 1.0f, 2.0f};
  int32_t last = 0;
  // The walk up passes both keys at 1 and stops at index 2, whose successor is later than 1.5. The
  // pair therefore spans 1 to 2 and u is (1.5 - 1) / (2 - 1) = 0.5, never a division by the zero
  // gap between indices 1 and 2.
  auto pair = KeyframeController::FindKeyPair(equal, 4, last, 1.5f);
  EXPECT_EQ(pair.i0, 2);
  EXPECT_EQ(pair.i1, 3);
  EXPECT_FLOAT_EQ(pair.u, 0.5f);
  // Coming down, the walk passes both keys at 1 and stops at key 0, the first one strictly earlier
  // than 0.5. The upper key is index 1, the nearer of the two duplicates.
  pair = KeyframeController::FindKeyPair(equal, 4, last, 0.5f);
  EXPECT_EQ(pair.i0, 0);
  EXPECT_EQ(pair.i1, 1);
  EXPECT_EQ(last, 1);
  // A cached index beyond either end starts from the nearest one.
  const float times[] = {0.0f, 1.0f, 2.0f};
  // INT32_MAX is included because a step up from it, taken before the index is brought into range,
  // would overflow.
  for (int32_t cached : {7, -4, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(cached);
    last = cached;
    pair = KeyframeController::FindKeyPair(times, 3, last, 1.5f);
    EXPECT_EQ(pair.i0, 1);
    EXPECT_EQ(pair.i1, 2);
    EXPECT_FLOAT_EQ(pair.u, 0.5f);
  }
  // One key: every time takes it.
  const float one[] = {3.0f};
  last = 0;
  for (float t : {-1.0f, 3.0f, 5.0f, kNaN}) {
    pair = KeyframeController::FindKeyPair(one, 1, last, t);
    EXPECT_EQ(pair.i0, 0);
    EXPECT_EQ(pair.i1, 0);
    EXPECT_EQ(pair.u, 0.0f);
  }
  // Unsorted and NaN times: every pair indexes the array and u stays in [0, 1].
  const float unsorted[] = {0.0f, 5.0f, 1.0f, kNaN, -3.0f, 2.0f, 9.0f};
  // Each start index seeds only the first of the ten times; the later ones continue from whatever
  // index the lookup left, so many combinations of index and time are covered.
  for (int32_t start = 0; start < 7; ++start) {
    last = start;
    for (float t : {0.5f, 3.0f, 1.0f, 8.0f, -1.0f, 4.5f, 1.5f, 6.0f, kNaN, 2.5f}) {
      SCOPED_TRACE(testing::Message() << "start " << start << " t " << t);
      pair = KeyframeController::FindKeyPair(unsorted, 7, last, t);
      EXPECT_GE(pair.i0, 0);
      EXPECT_LE(pair.i1, 6);
      // No particular pair is expected for unsorted keys. What must hold is that both indices can
      // be used to read the arrays and that u never extrapolates; the two u checks also reject
      // NaN, which fails every comparison.
      EXPECT_LE(pair.i0, pair.i1);
      EXPECT_GE(last, 0);
      EXPECT_LE(last, 6);
      EXPECT_GE(pair.u, 0.0f);
      EXPECT_LE(pair.u, 1.0f);
    }
  }
}

// --- updates ---

TEST_F(KeyframeTest, SharedKeysInterpolateEveryChannel) {
  CountedRef<Node> node(new Node);
  auto kf = SharedThreeKeys();
  node->AttachController(kf.Get());
  kf->Update(0.5f);
  ExpectVector(node->localTranslate, 1.0f, 0.0f, 0.0f);
  // The slerp midpoint from the identity to the quarter turn about z.
  ExpectQuaternion(node->localRotate, Quaternion(0.9238795f, 0.0f, 0.0f, 0.3826834f));
  ExpectVector(node->localScale, 1.5f, 1.5f, 1.5f);
  EXPECT_EQ(kf->sharedLastIndex, 0);
  // Half way through the second segment: x is the mean of 2 and 4, y the mean of 0 and 6, and the
  // scale the mean of 2 and 3. The cached index moves up to 1, the lower key of that segment.
  kf->Update(1.5f);
  ExpectVector(node->localTranslate, 3.0f, 3.0f, 0.0f);
  ExpectVector(node->localScale, 2.5f, 2.5f, 2.5f);
  EXPECT_EQ(kf->sharedLastIndex, 1);
  // The separate cached indices are not used by the shared layout.
  EXPECT_EQ(kf->translateLastIndex, 0);
  // The ends and a time on the cached key are the keys themselves.
  const struct {
    float t;
    int32_t key;
  } ends[] = {{-3.0f, 0}, {0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {7.0f, 2}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.t);
    kf->Update(e.t);
    // Translation and scale must equal the key exactly, with no rounding from an interpolation.
    // The rotation below gets a tolerance because it is stored by way of a matrix.
    EXPECT_EQ(node->localTranslate, kf->translateKeys[static_cast<size_t>(e.key)]);
    const float s = kf->scaleKeys[static_cast<size_t>(e.key)];
    EXPECT_EQ(node->localScale, Vector3f(s, s, s));
    ExpectQuaternion(node->localRotate, kf->rotateKeys[static_cast<size_t>(e.key)]);
  }
  node->DetachController(kf.Get());
}

// Rotation keys whose dot product is negative: the slerp keeps to the
// stored pair and takes the long arc. Key 2, (-0.6, 0, 0, 0.8), is a turn
// of -1.8546 about z; half way along the long arc from the identity the
// turn is +2.2143 (cos -0.6, sin 0.8), where the short arc would give
// -0.9273 (cos 0.6, sin -0.8). The keys are unevenly spaced, the segment
// parameter 0.5 at 1.75.
TEST_F(KeyframeTest, RotationKeysOnOppositeHemispheresTakeTheLongArc) {
  CountedRef<Node> node(new Node);
  CountedRef<KeyframeController> kf(new KeyframeController);
  // Only the rotation channel gets keys, so translation and scale take no part. The extra key at 0
  // puts the tested segment between indices 1 and 2.
  kf->rotateQuantity = 3;
  kf->rotateTimes = {0.0f, 0.5f, 3.0f};
  kf->rotateKeys = {Quaternion::FromAxisAngle(0.3f, Vector3f::UNIT_Z), Quaternion::IDENTITY,
                    Quaternion(-0.6f, 0.0f, 0.0f, 0.8f)};
  kf->maxTime = 3.0f;
  node->AttachController(kf.Get());
  kf->Update(1.75f);
  // Matrix entries do not depend on the quaternion's sign. For a turn about z, entry (0, 0) is the
  // cosine and (1, 0) the sine, and the sign of the sine tells the long arc from the short one.
  const Matrix3f turn = node->localRotate.ToMatrix3();
  EXPECT_NEAR(turn(0, 0), -0.6f, 1e-5f);
  EXPECT_NEAR(turn(1, 0), 0.8f, 1e-5f);
  EXPECT_NEAR(turn(2, 2), 1.0f, 1e-5f);
  node->DetachController(kf.Get());
}

TEST_F(KeyframeTest, SeparateChannelsRunTheirOwnLookupsAndSkipEmptyOnes) {
  CountedRef<Node> node(new Node);
  // A turn set beforehand, so that a write to the rotation by a channel without keys would show.
  node->localRotate = kQuarterZ;
  CountedRef<KeyframeController> kf(new KeyframeController);
  kf->translateQuantity = 2;
  kf->translateTimes = {0.0f, 4.0f};
  kf->translateKeys = {{0, 0, 0}, {0, 0, 8}};
  kf->scaleQuantity = 3;
  kf->scaleTimes = {0.0f, 1.0f, 3.0f};
  kf->scaleKeys = {1.0f, 2.0f, 2.0f};
  kf->maxTime = 4.0f;
  node->AttachController(kf.Get());
  // At 2 the translation is half way from 0 to 4, giving z = 4, while the scale is half way from 1
  // to 3, between two keys of value 2. The two channels end with different cached indices, 0 and
  // 1, so they cannot share one.
  kf->Update(2.0f);
  ExpectVector(node->localTranslate, 0.0f, 0.0f, 4.0f);
  ExpectVector(node->localScale, 2.0f, 2.0f, 2.0f);
  EXPECT_EQ(kf->translateLastIndex, 0);
  EXPECT_EQ(kf->scaleLastIndex, 1);
  // No rotation keys: the rotation stays as it was.
  EXPECT_EQ(node->localRotate, kQuarterZ);
  // The application time goes through the controller's time mapping.
  kf->frequency = 2.0f;
  // The phase is added after the frequency is applied: 2 * 1.5 - 1 = 2, the same key time as
  // before and so the same z of 4. Adding it first would give 2 * (1.5 - 1) = 1 and z = 2.
  kf->phase = -1.0f;
  kf->Update(1.5f);
  ExpectVector(node->localTranslate, 0.0f, 0.0f, 4.0f);
  // The rotation is stored through its matrix: the negated identity comes
  // back as the identity.
  kf->rotateQuantity = 1;
  kf->rotateTimes = {0.0f};
  kf->rotateKeys = {Quaternion::IDENTITY.Negate()};
  // With a single rotation key every mapped time selects it, so the frequency and phase left from
  // above do not matter.
  kf->Update(0.0f);
  EXPECT_EQ(node->localRotate, Quaternion::IDENTITY);
  node->DetachController(kf.Get());
}

TEST_F(KeyframeTest, WritesOnlyAnActiveControllersSpatial) {
  // Inactive: nothing changes.
  CountedRef<Node> node(new Node);
  auto kf = SharedThreeKeys();
  node->AttachController(kf.Get());
  kf->active = false;
  kf->Update(0.5f);
  // A new node's own values. An update at 0.5 would have written the translation (1, 0, 0) and the
  // scale 1.5.
  EXPECT_EQ(node->localTranslate, Vector3f(0, 0, 0));
  EXPECT_EQ(node->localScale, Vector3f(1, 1, 1));
  EXPECT_EQ(node->localRotate, Quaternion::ZERO);
  EXPECT_EQ(kf->sharedLastIndex, 0);
  node->DetachController(kf.Get());
  // An object that is not a Spatial is left alone, and so is no object.
  CountedRef<TestNode> other(new TestNode);
  auto on_other = SharedThreeKeys();
  other->AttachController(on_other.Get());
  // A lookup at 1.5 would move the cached index to 1, so the 0 expected next shows that the update
  // gave up before searching the keys.
  EXPECT_FALSE(on_other->Update(1.5f));
  EXPECT_EQ(on_other->sharedLastIndex, 0);
  other->DetachController(on_other.Get());
  auto alone = SharedThreeKeys();
  EXPECT_FALSE(alone->Update(1.5f));
  EXPECT_EQ(alone->sharedLastIndex, 0);
}

TEST_F(KeyframeTest, NaNTimesTakeTheFirstKey) {
  CountedRef<Node> node(new Node);
  auto kf = SharedThreeKeys();
  node->AttachController(kf.Get());
  const struct {
    const char* what;
    int32_t repeat;
    float frequency, phase, time;
  } cases[] = {
      {"NaN frequency under WRAP", Controller::WRAP, kNaN, 0.0f, 1.5f},
      {"NaN phase under CYCLE", Controller::CYCLE, 1.0f, kNaN, 1.5f},
      {"NaN time under WRAP", Controller::WRAP, 1.0f, 0.0f, kNaN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kf->repeat = c.repeat;
    kf->frequency = c.frequency;
    kf->phase = c.phase;
    // The index and the translation start away from the expected result. The zeros checked below
    // can then come only from an update that ran and chose key 0, not from one that did nothing.
    kf->sharedLastIndex = 1;
    node->localTranslate = Vector3f(9, 9, 9);
    kf->Update(c.time);
    EXPECT_EQ(node->localTranslate, Vector3f(0, 0, 0));
    EXPECT_EQ(node->localScale, Vector3f(1, 1, 1));
    EXPECT_EQ(kf->sharedLastIndex, 0);
  }
  node->DetachController(kf.Get());
}

TEST_F(KeyframeTest, SharedQuantityKeepsCachedIndicesAndReadsInsideTheArrays) {
  CountedRef<KeyframeController> kf(new KeyframeController);
  const struct {
    // expected is the channel index 3 after it is limited to 0 through n - 1: with 5 keys it stays
    // 3, with 2 it becomes 1, and with none or a negative quantity it is 0. The shared index
    // starts at 9, so 5 keys bring it to 4.
    int32_t n, expected;
  } cases[] = {{5, 3}, {2, 1}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    kf->translateLastIndex = kf->rotateLastIndex = 3;
    kf->scaleLastIndex = kf->sharedLastIndex = 9;
    kf->SetSharedQuantity(c.n);
    // The quantity itself is kept as given, even when negative; only the indices are limited.
    EXPECT_EQ(kf->sharedQuantity, c.n);
    EXPECT_EQ(kf->translateQuantity, c.n);
    EXPECT_EQ(kf->rotateQuantity, c.n);
    EXPECT_EQ(kf->scaleQuantity, c.n);
    EXPECT_EQ(kf->translateLastIndex, std::min(3, c.expected));
    EXPECT_EQ(kf->rotateLastIndex, std::min(3, c.expected));
    EXPECT_EQ(kf->sharedLastIndex, std::max(std::min(9, c.n - 1), 0));
  }
  // The shared times are also each channel's times.
  kf->SetSharedTimes({0.0f, 2.0f});
  EXPECT_EQ(kf->translateTimes, kf->sharedTimes);
  EXPECT_EQ(kf->rotateTimes, kf->sharedTimes);
  EXPECT_EQ(kf->scaleTimes, kf->sharedTimes);
  // A quantity beyond the arrays uses only the keys they hold.
  CountedRef<Node> node(new Node);
  kf->translateKeys = {{0, 0, 0}, {2, 0, 0}};
  kf->rotateKeys = {Quaternion::IDENTITY, kQuarterZ};
  kf->scaleKeys = {1.0f};
  kf->SetSharedQuantity(40);
  kf->maxTime = 100.0f;
  // The smallest of the quantity 40, the two times, the two translations, the two rotations and
  // the single scale. The second translation is therefore never used, not even at time 50.
  EXPECT_EQ(kf->SharedCount(), 1);
  node->AttachController(kf.Get());
  kf->Update(50.0f);
  EXPECT_EQ(node->localTranslate, Vector3f(0, 0, 0));
  // The record follows the usable count of 1, not the quantity of 40: a flag byte, a 4-byte count
  // and 36 bytes for a key, made of 4 for the time, 12 for the translation, 16 for the rotation
  // and 4 for the scale.
  EXPECT_EQ(kf->StreamBytes(), kf->Controller::StreamBytes() + 1 + 4 + 36);
  ExpectStreamRoundTrip({node.Get()});
  node->DetachController(kf.Get());
}

// --- streams and dumps ---

TEST_F(KeyframeTest, BothLayoutsRoundTripWithTheirByteCounts) {
  ExpectRegistryRoundTrips();
  CountedRef<Node> root(new Node);
  root->SetName("Root");
  auto shared = SharedThreeKeys();
  shared->SetName("shared");
  shared->repeat = Controller::CYCLE;
  CountedRef<KeyframeController> separate(new KeyframeController);
  separate->translateQuantity = 2;
  separate->translateTimes = {0.0f, 1.0f};
  separate->translateKeys = {{1, 2, 3}, {4, 5, 6}};
  separate->scaleQuantity = 1;
  separate->scaleTimes = {0.5f};
  separate->scaleKeys = {2.0f};
  root->AttachController(shared.Get());
  root->AttachController(separate.Get());
  EXPECT_EQ(shared->StreamBytes(), shared->Controller::StreamBytes() + 1 + 4 + 36 * 3);
  // The flag, then for each channel a count followed by its times and keys: 4 + 2 * 16 for
  // translation, 4 for the empty rotation and 4 + 8 for scale. A channel without keys still stores
  // its count, which is why the empty controller below takes 1 + 3 * 4 = 13 bytes.
  EXPECT_EQ(separate->StreamBytes(), separate->Controller::StreamBytes() + 1 + 4 + 16 * 2 + 4 + 4 + 8);
  CountedRef<KeyframeController> empty(new KeyframeController);
  EXPECT_EQ(empty->StreamBytes(), empty->Controller::StreamBytes() + 13);
  const int32_t record = static_cast<int32_t>(sizeof(KeyframeController));
  EXPECT_EQ(empty->MemoryBytes(), record);
  // The 7 is the name "shared" with its terminator. The times count once, although SetSharedTimes
  // also copies them into the three channels.
  EXPECT_EQ(shared->MemoryBytes(), record + 36 * 3 + 7);
  EXPECT_EQ(separate->MemoryBytes(), record + 16 * 2 + 8);
  ExpectStreamRoundTrip({root.Get()});

  // The stored fields: the rotation count 0 sits between the two channels.
  const Bytes bytes = SaveBytes({root.Get()});
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* node = ObjectCast<Node>(stream.TopLevelAt(0));
  ASSERT_NE(node, nullptr);
  auto* a = ObjectCast<KeyframeController>(node->FirstController());
  ASSERT_NE(a, nullptr);
  auto* b = ObjectCast<KeyframeController>(a->GetNext());
  ASSERT_NE(b, nullptr);
  // The test does not depend on the order in which the node lists its controllers; the name
  // decides. The other controller has no name, and a std::string must not be built from a null
  // pointer.
  if (std::string(a->GetName() ? a->GetName() : "") != "shared") std::swap(a, b);
  EXPECT_EQ(a->GetObject(), node);
  EXPECT_EQ(a->sharedQuantity, 3);
  EXPECT_EQ(a->translateQuantity, 3);
  EXPECT_EQ(a->sharedTimes, shared->sharedTimes);
  // Loading fills only the shared times, unlike SetSharedTimes, so code that handles a loaded
  // shared controller cannot rely on the channel times.
  EXPECT_TRUE(a->translateTimes.empty());
  EXPECT_EQ(a->translateKeys, shared->translateKeys);
  EXPECT_EQ(a->rotateKeys, shared->rotateKeys);
  EXPECT_EQ(a->scaleKeys, shared->scaleKeys);
  EXPECT_EQ(a->repeat, Controller::CYCLE);
  EXPECT_EQ(b->sharedQuantity, 0);
  EXPECT_EQ(b->translateKeys, separate->translateKeys);
  EXPECT_EQ(b->rotateQuantity, 0);
  EXPECT_EQ(b->scaleTimes, separate->scaleTimes);
  const std::vector<size_t> starts = RecordStarts({root.Get()});
  ASSERT_EQ(starts.size(), 3u);
  const size_t flag = starts[2] + static_cast<size_t>(separate->Controller::StreamBytes());
  // The rotation count read below covers the offsets 37 to 40 after the flag, so the last of its
  // bytes must lie inside the buffer.
  ASSERT_LT(flag + 40, bytes.size());
  EXPECT_EQ(bytes[flag], 0);
  int32_t rotate_count = -1;
  // Skips the flag byte, the translation count and the 32 bytes of two translation times and keys.
  // The copy avoids reading an integer at an address that may not be aligned.
  std::memcpy(&rotate_count, bytes.data() + flag + 1 + 4 + 32, 4);
  EXPECT_EQ(rotate_count, 0);
  root->DetachController(separate.Get());
  root->DetachController(shared.Get());
}

TEST_F(KeyframeTest, DumpsShowQuantitiesAndTitledKeyChildren) {
  auto shared = SharedThreeKeys();
  shared->SetName("kf");
  std::unique_ptr<DumpTree> node(shared->BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 2);
  EXPECT_STREQ(node->GetLine(0), "OvkKeyframeController <kf>");
  EXPECT_STREQ(node->GetLine(1), "quantity = 3");
  // The lazy child for the Controller part comes first, so the key lists start at index 1 and
  // titles are looked up with c - 1.
  ASSERT_EQ(node->ChildCount(), 5);
  EXPECT_TRUE(node->ChildAt(0)->IsLazy());
  const char* shared_titles[] = {"times", "translate keys", "rotate keys", "scale keys"};
  for (int32_t c = 1; c < 5; ++c) {
    DumpTree* child = node->ChildAt(c);
    ASSERT_EQ(child->LineCount(), 4) << c;
    EXPECT_STREQ(child->GetLine(0), shared_titles[c - 1]);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(std::string(child->GetLine(i + 1)).rfind(std::to_string(i) + ": ", 0), 0u);
  }
  EXPECT_STREQ(node->ChildAt(1)->GetLine(2), "1: 1.000000");
  const std::unique_ptr<char[]> translate(FormatVector3("1:", shared->translateKeys[1]));
  EXPECT_STREQ(node->ChildAt(2)->GetLine(2), translate.get());
  const std::unique_ptr<char[]> rotate(FormatQuaternion("2:", shared->rotateKeys[2]));
  EXPECT_STREQ(node->ChildAt(3)->GetLine(3), rotate.get());
  // The Controller part shows under it.
  DumpTree* base = node->ChildAt(0)->Expand();
  EXPECT_STREQ(base->GetLine(0), "OvkController <kf>");
  EXPECT_STREQ(base->GetLine(2), "max time = 2.000000");

  CountedRef<KeyframeController> separate(new KeyframeController);
  separate->scaleQuantity = 2;
  separate->scaleTimes = {0.0f, 1.0f};
  separate->scaleKeys = {3.0f, 4.0f};
  node.reset(separate->BuildDumpTree(true));
  const char* lines[] = {"OvkKeyframeController", "translate quantity = 0", "rotate quantity = 0", "scale quantity = 2"};
  ASSERT_EQ(node->LineCount(), 4);
  for (int32_t i = 1; i < 4; ++i) EXPECT_STREQ(node->GetLine(i), lines[i]);
  const char* titles[] = {"translate times", "translate keys", "rotate times", "rotate keys", "scale times", "scale keys"};
  ASSERT_EQ(node->ChildCount(), 7);
  for (int32_t c = 1; c < 7; ++c) EXPECT_STREQ(node->ChildAt(c)->GetLine(0), titles[c - 1]);
  // A channel without keys keeps its two children, each with nothing but the title, so the
  // positions of the later channels do not shift.
  EXPECT_EQ(node->ChildAt(2)->LineCount(), 1);
  EXPECT_STREQ(node->ChildAt(6)->GetLine(2), "1: 4.000000");
  // Unexpanded: the lazy node of the class.
  node.reset(separate->BuildDumpTree(false));
  EXPECT_TRUE(node->IsLazy());
}

// --- hostile streams ---

// The bytes of a lone controller and where its own part starts.
struct Saved {
  Bytes bytes;
  // Offset of the layout flag, the first byte after the Controller part. The count that follows it
  // starts at flag + 1.
  size_t flag;
};
Saved SaveAlone(KeyframeController* kf) {
  const std::vector<size_t> starts = RecordStarts({kf});
  // The qualified call bypasses the virtual override and gives the size of the base part alone,
  // which is what precedes the flag.
  return {SaveBytes({kf}), starts[0] + static_cast<size_t>(kf->Controller::StreamBytes())};
}

TEST_F(KeyframeTest, HostileQuantitiesFailOrLoadAsNoKeys) {
  CountedRef<KeyframeController> empty(new KeyframeController);
  const Saved separate = SaveAlone(empty.Get());
  CountedRef<KeyframeController> one(new KeyframeController);
  one->SetSharedTimes({0.0f});
  one->translateKeys = {{1, 2, 3}};
  one->rotateKeys = {Quaternion::IDENTITY};
  one->scaleKeys = {1.0f};
  one->SetSharedQuantity(1);
  const Saved shared = SaveAlone(one.Get());
  CountedRef<KeyframeController> translated(new KeyframeController);
  translated->translateQuantity = 1;
  translated->translateTimes = {0.0f};
  translated->translateKeys = {{1, 2, 3}};
  const Saved one_translate = SaveAlone(translated.Get());
  // Quantities whose key bytes wrap to a few bytes in 32 bits.
  const int32_t wrap36 = 119304648, wrap16 = (1 << 28) + 1, wrap20 = 214748365;
  const struct {
    const char* what;
    const Saved& saved;
    // Counted from the flag. In the empty separate record the translation, rotation and scale
    // counts sit at 1, 5 and 9; in the shared record the only count is at 1.
    size_t at;
    int32_t value;
    bool loads;
  } cases[] = {
      {"translate -1", separate, 1, -1, true},
      {"rotate -1", separate, 5, -1, true},
      {"scale -2^31", separate, 9, INT32_MIN, true},
      {"translate 2^31-1", separate, 1, INT32_MAX, false},
      {"rotate 2^31-1", separate, 5, INT32_MAX, false},
      {"scale 2^31-1", separate, 9, INT32_MAX, false},
      {"shared 2^31-1", shared, 1, INT32_MAX, false},
      {"shared one too many", shared, 1, 2, false},
      {"shared, 36n wraps", shared, 1, wrap36, false},
      {"translate, 16n wraps", one_translate, 1, wrap16, false},
      {"rotate, 20n wraps", separate, 5, wrap20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = c.saved.bytes;
    Patch32(bytes, c.saved.flag + c.at, static_cast<uint32_t>(c.value));
    ObjectStream stream;
    ASSERT_EQ(LoadExact(stream, bytes, bytes.size()), c.loads);
    if (!c.loads) continue;
    auto* loaded = ObjectCast<KeyframeController>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->translateQuantity, 0);
    EXPECT_EQ(loaded->rotateQuantity, 0);
    EXPECT_EQ(loaded->scaleQuantity, 0);
    // Written back as 0.
    EXPECT_EQ(SaveBytes({loaded}), separate.bytes);
  }
  // A negative shared quantity reads nothing more and leaves no keys.
  Bytes bytes = shared.bytes;
  Patch32(bytes, shared.flag + 1, static_cast<uint32_t>(-1));
  // Removes the 36 bytes of the one stored key, since the loader takes no key data after a
  // negative count and those bytes would be left over.
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(shared.flag + 5),
              bytes.begin() + static_cast<std::ptrdiff_t>(shared.flag + 5 + 36));
  {
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* loaded = ObjectCast<KeyframeController>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->sharedQuantity, 0);
    EXPECT_TRUE(loaded->translateKeys.empty());
    // The separate layout with three zero counts, after the same Controller part.
    const Bytes resaved = SaveBytes({loaded});
    // A shared controller left without keys changes layout when saved: the flag becomes 0 and
    // three zero counts follow, 13 zero bytes in all.
    ASSERT_EQ(resaved.size(), shared.flag + 13);
    EXPECT_EQ(Bytes(resaved.begin() + static_cast<std::ptrdiff_t>(shared.flag), resaved.end()), Bytes(13, 0));
  }
  // Any non-zero flag byte reads as shared.
  bytes = shared.bytes;
  bytes[shared.flag] = 0x80;
  {
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* loaded = ObjectCast<KeyframeController>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->sharedQuantity, 1);
    // The flag is written back in its normal form, so the 0x80 does not survive a load and save.
    EXPECT_EQ(SaveBytes({loaded}), shared.bytes);
  }
  // A shared quantity without shared keys is stored as no keys at all.
  CountedRef<KeyframeController> hollow(new KeyframeController);
  hollow->SetSharedQuantity(3);
  EXPECT_EQ(hollow->StreamBytes(), hollow->Controller::StreamBytes() + 13);
  EXPECT_EQ(hollow->MemoryBytes(), static_cast<int32_t>(sizeof(KeyframeController)));
  ExpectStreamRoundTrip({hollow.Get()});
  // Cut anywhere, a controller with keys in both layouts fails cleanly.
  CountedRef<Node> node(new Node);
  auto three = SharedThreeKeys();
  CountedRef<KeyframeController> split(new KeyframeController);
  split->rotateQuantity = 2;
  split->rotateTimes = {0.0f, 1.0f};
  split->rotateKeys = {Quaternion::IDENTITY, kQuarterZ};
  node->AttachController(three.Get());
  node->AttachController(split.Get());
  ExpectEveryCutFailsOrEndsAtARecord({node.Get()});
  node->DetachController(split.Get());
  node->DetachController(three.Get());
}

}  // namespace
