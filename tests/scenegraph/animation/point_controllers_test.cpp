// Point and particle controllers: rigid motion of the set and motion of
// each point over the controller time elapsed since the previous update,
// the size changes, the bounds of the moved points, and the stream part
// with its old-version bytes and its counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/math/math_test_support.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"

namespace {

const std::vector<Vector3f> kPositions = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
const std::vector<Vector3f> kNormals = {{0, 0, 1}, {2, 0, 0}, {0, 0, 0}};

CountedRef<Polypoint> PointSet(bool with_normals = true) {
  CountedRef<SmartVector3fDataContainer> normals = with_normals ? Points(kNormals) : nullptr;
  return CountedRef<Polypoint>(new Polypoint(3, Points(kPositions).Get(), normals.Get(), nullptr, nullptr));
}

CountedRef<Particles> ParticleSet(bool with_normals = true) {
  CountedRef<SmartVector3fDataContainer> normals = with_normals ? Points(kNormals) : nullptr;
  return CountedRef<Particles>(new Particles(3, Points(kPositions).Get(), normals.Get(), nullptr, {1.0f, 2.0f, 3.0f},
                                             false, false, false, false, false));
}

// What a test needs of each of the two classes.
template <class C>
struct Kind;
template <>
struct Kind<PointController> {
  using Set = Polypoint;
  static CountedRef<Polypoint> Make(bool with_normals = true) { return PointSet(with_normals); }
};
template <>
struct Kind<ParticleController> {
  using Set = Particles;
  static CountedRef<Particles> Make(bool with_normals = true) { return ParticleSet(with_normals); }
};

template <class C>
class PointMotionTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    LiveObjectTest::SetUp();
  }

  // A controller driving a new set, its times clamped to [0, max_time].
  CountedRef<C> Drive(typename Kind<C>::Set* set, float max_time = 10.0f) {
    CountedRef<C> controller(new C);
    set->AttachController(controller.Get());
    controller->maxTime = max_time;
    return controller;
  }
};

using Controllers = ::testing::Types<PointController, ParticleController>;
TYPED_TEST_SUITE(PointMotionTest, Controllers);

void ExpectNear(const Vector3f& got, const Vector3f& want) { mathtest::ExpectVectorNear(got, want, 1e-5f); }

Vector3f Rotated(const Quaternion& q, const Vector3f& v) { return q.ToMatrix3() * v; }

TYPED_TEST(PointMotionTest, SettingTheObjectSizesTheArraysAndResetsTheMotion) {
  auto set = Kind<TypeParam>::Make();
  CountedRef<TypeParam> controller(new TypeParam);
  controller->systemLinearSpeed = 5.0f;
  set->AttachController(controller.Get());
  EXPECT_EQ(controller->PointCount(), 3);
  EXPECT_EQ(controller->systemLinearSpeed, 0.0f);
  EXPECT_EQ(controller->systemLinearAxis, Vector3f::UNIT_Z);
  EXPECT_EQ(controller->systemAngularAxis, Vector3f::UNIT_Z);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(controller->pointLinearSpeeds[size_t(i)], 0.0f);
    EXPECT_EQ(controller->pointAngularAxes[size_t(i)], Vector3f::UNIT_Z);
  }
  controller->Reallocate(-4);
  EXPECT_EQ(controller->PointCount(), 0);
  EXPECT_TRUE(controller->pointLinearAxes.empty());
  set->DetachController(controller.Get());
  EXPECT_EQ(controller->GetObject(), nullptr);
  EXPECT_EQ(controller->PointCount(), 0);
}

// Under CLAMP at 0.5 every update reads controller time 0.5: the first
// moves the set by 0.5 along x, the next ones by nothing.
TYPED_TEST(PointMotionTest, AConstantControllerTimeMovesTheSetOnce) {
  auto set = Kind<TypeParam>::Make();
  auto controller = this->Drive(set.Get());
  controller->minTime = controller->maxTime = 0.5f;
  controller->systemLinearSpeed = 1.0f;
  controller->systemLinearAxis = Vector3f::UNIT_X;
  controller->pointLinearSpeeds[1] = 2.0f;
  controller->pointLinearAxes[1] = Vector3f::UNIT_Y;
  for (int update = 1; update <= 3; ++update) {
    SCOPED_TRACE(update);
    controller->Update(static_cast<float>(update));
    ExpectNear(set->localTranslate, {0.5f, 0, 0});
    ExpectNear((*set->vertices)[1], {1, 1, 0});
    EXPECT_EQ(controller->ElapsedTime(), 0.5f);
  }
}

// Steps at 0.25, 0.5 and 1.0 end where one update at 1.0 does, for every
// motion the controller makes.
TYPED_TEST(PointMotionTest, StepsAddUpToOneUpdateAtTheLastTime) {
  auto stepped = Kind<TypeParam>::Make(), once = Kind<TypeParam>::Make();
  auto a = this->Drive(stepped.Get()), b = this->Drive(once.Get());
  for (TypeParam* c : {a.Get(), b.Get()}) {
    c->systemLinearSpeed = 2.0f;
    c->systemLinearAxis = {0, 1, 0};
    c->systemAngularSpeed = HALF_PI;
    c->systemAngularAxis = Vector3f::UNIT_Z;
    for (int32_t i = 0; i < 3; ++i) {
      c->pointLinearSpeeds[size_t(i)] = float(i + 1);
      c->pointLinearAxes[size_t(i)] = Vector3f::UNIT_X;
      c->pointAngularSpeeds[size_t(i)] = PI;
      c->pointAngularAxes[size_t(i)] = Vector3f::UNIT_Y;
    }
  }
  for (float t : {0.25f, 0.5f, 1.0f}) a->Update(t);
  b->Update(1.0f);
  ExpectNear(stepped->localTranslate, {0, 2, 0});
  ExpectNear(stepped->localTranslate, once->localTranslate);
  ExpectNear(Rotated(stepped->localRotate, Vector3f::UNIT_X), {0, 1, 0});
  ExpectNear(Rotated(stepped->localRotate, Vector3f::UNIT_X), Rotated(once->localRotate, Vector3f::UNIT_X));
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectNear((*stepped->vertices)[i], kPositions[size_t(i)] + float(i + 1) * Vector3f::UNIT_X);
    ExpectNear((*stepped->vertices)[i], (*once->vertices)[i]);
    ExpectNear((*stepped->normals)[i], (*once->normals)[i]);
  }
  // Half a turn about y: +z goes to -z, +x to -x (made unit), zero stays zero.
  ExpectNear((*stepped->normals)[0], {0, 0, -1});
  ExpectNear((*stepped->normals)[1], {-1, 0, 0});
  EXPECT_EQ((*stepped->normals)[2], Vector3f::ZERO);
  // Going back in controller time moves back.
  a->Update(0.0f);
  ExpectNear(stepped->localTranslate, Vector3f::ZERO);
  ExpectNear((*stepped->vertices)[2], kPositions[2]);
}

// The set's turn goes on the parent side of its own rotation.
TYPED_TEST(PointMotionTest, TheSetTurnsAboutItsParentsAxis) {
  auto set = Kind<TypeParam>::Make();
  set->localRotate = Quaternion::FromAxisAngle(HALF_PI, Vector3f::UNIT_X);
  auto controller = this->Drive(set.Get());
  controller->systemAngularSpeed = HALF_PI;
  controller->systemAngularAxis = Vector3f::UNIT_Z;
  controller->Update(1.0f);
  // Rz · Rx: +y goes to +z under Rx, and +z stays under Rz; +x goes to +y.
  ExpectNear(Rotated(set->localRotate, Vector3f::UNIT_Y), {0, 0, 1});
  ExpectNear(Rotated(set->localRotate, Vector3f::UNIT_X), {0, 1, 0});
}

TYPED_TEST(PointMotionTest, NormalsWithoutTurnAreMadeUnitAndZeroOnesStayZero) {
  auto set = Kind<TypeParam>::Make();
  auto controller = this->Drive(set.Get());
  controller->Update(1.0f);
  EXPECT_EQ((*set->normals)[0], Vector3f::UNIT_Z);
  EXPECT_EQ((*set->normals)[1], Vector3f::UNIT_X);
  EXPECT_EQ((*set->normals)[2], Vector3f::ZERO);
  // A set without normals moves only its positions.
  auto bare = Kind<TypeParam>::Make(false);
  auto moving = this->Drive(bare.Get());
  moving->pointLinearSpeeds[0] = 1.0f;
  moving->Update(1.0f);
  EXPECT_EQ(bare->normals.Get(), nullptr);
  ExpectNear((*bare->vertices)[0], {0, 0, 1});
}

// A normal turns counter-clockwise about its point's axis: (2, 0, 0) a
// quarter turn about +z at controller time 1 becomes (0, 1, 0), and an
// eighth about -y takes (0, 0, 1) to (-0.7071, 0, 0.7071).
TYPED_TEST(PointMotionTest, NormalsTurnCounterClockwiseAboutTheirAxes) {
  auto set = Kind<TypeParam>::Make();
  auto controller = this->Drive(set.Get());
  controller->pointAngularSpeeds[1] = HALF_PI;
  controller->pointAngularAxes[1] = Vector3f::UNIT_Z;
  controller->pointAngularSpeeds[0] = HALF_PI / 2.0f;
  controller->pointAngularAxes[0] = Vector3f(0, -1, 0);
  controller->Update(1.0f);
  ExpectNear((*set->normals)[1], {0, 1, 0});
  ExpectNear((*set->normals)[0], {-0.70710678f, 0, 0.70710678f});
}

TYPED_TEST(PointMotionTest, OnlyAnActiveControllerOfItsOwnSetKindMoves) {
  auto set = Kind<TypeParam>::Make();
  auto controller = this->Drive(set.Get());
  controller->systemLinearSpeed = 1.0f;
  controller->active = false;
  controller->Update(1.0f);
  EXPECT_EQ(set->localTranslate, Vector3f::ZERO);
  controller->active = true;
  controller->Update(1.0f);
  ExpectNear(set->localTranslate, {0, 0, 1});

  // A mesh is no point set: left alone.
  CountedRef<TriMesh> mesh(new TriMesh(3, Points(kPositions).Get(), nullptr, nullptr, nullptr, 0, nullptr));
  CountedRef<TypeParam> other(new TypeParam);
  mesh->AttachController(other.Get());
  other->maxTime = 10.0f;
  ASSERT_EQ(other->PointCount(), 3);
  other->systemLinearSpeed = 1.0f;
  other->pointLinearSpeeds[0] = 1.0f;
  other->Update(1.0f);
  EXPECT_EQ(mesh->localTranslate, Vector3f::ZERO);
  EXPECT_EQ((*mesh->vertices)[0], Vector3f::ZERO);
}

// Only the first m points move, m the least of the active quantity, the
// arrays' count and the positions the set can read.
TYPED_TEST(PointMotionTest, TheMovedPointsStayWithinEveryArray) {
  const struct {
    int32_t active, arrays, vertexQuantity, positions, moved;
  } cases[] = {
      {3, 3, 3, 3, 3}, {2, 3, 3, 3, 2}, {9, 2, 3, 3, 2}, {9, 9, 3, 3, 3}, {9, 9, 9, 2, 2}, {3, 3, 1, 3, 1},
      {-1, 3, 3, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.active << " " << c.arrays << " " << c.vertexQuantity << " " << c.positions);
    auto set = Kind<TypeParam>::Make();
    auto controller = this->Drive(set.Get());
    controller->Reallocate(c.arrays);
    for (float& speed : controller->pointLinearSpeeds) speed = 1.0f;
    set->vertices->SetCount(c.positions);
    set->vertexQuantity = c.vertexQuantity;
    set->activeQuantity = c.active;
    controller->Update(1.0f);
    for (int32_t i = 0; i < c.positions; ++i) {
      const Vector3f expected = kPositions[size_t(i)] + (i < c.moved ? Vector3f::UNIT_Z : Vector3f::ZERO);
      EXPECT_EQ((*set->vertices)[i], expected) << i;
    }
  }
}

// Saved after its geometry changed, the record holds the arrays' count,
// and a controller without an object still saves and sizes.
TYPED_TEST(PointMotionTest, TheRecordHoldsTheArraysCount) {
  auto set = Kind<TypeParam>::Make();
  auto controller = this->Drive(set.Get());
  controller->systemLinearSpeed = 0.75f;
  controller->systemAngularAxis = {1, 0, 0};
  controller->pointLinearSpeeds = {1, 2, 3};
  controller->pointAngularAxes[2] = {0, 1, 0};
  set->vertexQuantity = 2;
  set->activeQuantity = 2;
  ExpectStreamRoundTrip({set.Get()});
  ObjectStream in;
  auto* loaded = LoadFirst<typename Kind<TypeParam>::Set>(in, SaveBytes({set.Get()}));
  ASSERT_NE(loaded, nullptr);
  auto* copy = static_cast<TypeParam*>(loaded->FirstController());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->PointCount(), 3);
  EXPECT_EQ(copy->pointLinearSpeeds, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(copy->pointAngularAxes[2], Vector3f(0, 1, 0));
  // The load keeps the stored system values and restarts the motion.
  EXPECT_EQ(copy->systemLinearSpeed, 0.75f);
  EXPECT_EQ(copy->systemAngularAxis, Vector3f(1, 0, 0));
  EXPECT_EQ(copy->ElapsedTime(), 0.0f);

  CountedRef<TypeParam> alone(new TypeParam);
  alone->Reallocate(2);
  const int32_t per_point = std::is_same_v<TypeParam, ParticleController> ? 36 : 32;
  EXPECT_EQ(alone->MemoryBytes(), int32_t(sizeof(TypeParam)) + 2 * per_point);
  ExpectStreamRoundTrip({alone.Get()});
  alone->Reallocate(0);
  ExpectStreamRoundTrip({alone.Get()});
}

TYPED_TEST(PointMotionTest, StoredPointCounts) {
  CountedRef<TypeParam> controller(new TypeParam);
  controller->Reallocate(2);
  controller->systemAngularSpeed = 4.0f;
  Bytes bytes = SaveBytes({controller.Get()});
  // The count follows the 32-byte Controller part and the 32 bytes of system values.
  const size_t count_at = bytes.size() - (std::is_same_v<TypeParam, ParticleController> ? 4 + 36 * 2 : 32 * 2) - 4;
  int32_t stored = 0;
  std::memcpy(&stored, bytes.data() + count_at, 4);
  ASSERT_EQ(stored, 2);
  // A negative count means none and is written back as 0: the record ends there.
  Bytes negative(bytes.begin(), bytes.begin() + std::ptrdiff_t(count_at));
  const int32_t minus = -5;
  negative.insert(negative.end(), reinterpret_cast<const uint8_t*>(&minus), reinterpret_cast<const uint8_t*>(&minus) + 4);
  if (std::is_same_v<TypeParam, ParticleController>) negative.insert(negative.end(), 4, 0);
  {
    ObjectStream in;
    auto* loaded = LoadFirst<TypeParam>(in, negative);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PointCount(), 0);
    EXPECT_EQ(loaded->systemAngularSpeed, 4.0f);
    const Bytes again = SaveBytes({loaded});
    std::memcpy(&stored, again.data() + count_at, 4);
    EXPECT_EQ(stored, 0);
  }
  // A count beyond the bytes left fails before allocating.
  for (int32_t wild : {3, 1 << 20, INT32_MAX}) {
    SCOPED_TRACE(wild);
    Bytes bad = bytes;
    Patch32(bad, count_at, uint32_t(wild));
    ObjectStream in;
    EXPECT_EQ(LoadFirst<TypeParam>(in, bad), nullptr);
  }
  ExpectEveryCutFailsOrEndsAtARecord({controller.Get()});
}

TYPED_TEST(PointMotionTest, TheDumpShowsTheTypeOverTheControllerPart) {
  CountedRef<TypeParam> controller(new TypeParam);
  controller->SetName("mover");
  const auto [lines, child] = Dump(controller.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(TypeParam::TYPE->name) + " <mover>"}));
  EXPECT_EQ(child, "OvkController");
}

using ParticleControllerTest = PointMotionTest<ParticleController>;

TEST_F(ParticleControllerTest, SizesGrowAndShrinkAndTheSetAdjustmentStopsAtZero) {
  auto set = ParticleSet();
  set->sizeAdjust = 0.5f;
  auto controller = Drive(set.Get());
  controller->systemSizeChange = -1.0f;
  controller->pointSizeChanges = {1.0f, -4.0f, 0.0f};
  controller->Update(0.25f);
  EXPECT_FLOAT_EQ(set->sizeAdjust, 0.25f);
  controller->Update(1.0f);
  EXPECT_EQ(set->sizeAdjust, 0.0f);
  // Particle sizes have no lower limit.
  EXPECT_EQ(set->sizes, (std::vector<float>{2.0f, -2.0f, 3.0f}));
  // Repeated updates at one time change nothing.
  controller->Update(1.0f);
  EXPECT_EQ(set->sizes, (std::vector<float>{2.0f, -2.0f, 3.0f}));
  // Sizes beyond the stored ones are left alone.
  set->sizes.resize(1);
  controller->Update(2.0f);
  EXPECT_EQ(set->sizes, (std::vector<float>{3.0f}));
  controller->Reallocate(2);
  EXPECT_EQ(controller->systemSizeChange, 0.0f);
  EXPECT_EQ(controller->pointSizeChanges, (std::vector<float>{0.0f, 0.0f}));
}

// Before version 1.04 the record carries four bytes between the set's
// size change and the particles' ones; from 1.04 on it does not.
TEST_F(ParticleControllerTest, OldStreamsCarryFourMoreBytes) {
  CountedRef<ParticleController> controller(new ParticleController);
  controller->Reallocate(2);
  controller->systemSizeChange = 0.5f;
  controller->pointSizeChanges = {7.0f, 8.0f};
  const Bytes bytes = SaveBytes({controller.Get()});
  const size_t sizes_at = bytes.size() - 8;
  Bytes old = bytes;
  const uint8_t junk[4] = {0xEF, 0xBE, 0xAD, 0xDE};
  old.insert(old.begin() + std::ptrdiff_t(sizes_at), junk, junk + 4);
  for (const auto& [version, data, loads] : {std::tuple{StreamFormatVersion{1, 3}, static_cast<const Bytes*>(&old), true},
                                             std::tuple{StreamFormatVersion{1, 4}, &bytes, true},
                                             std::tuple{StreamFormatVersion{1, 6}, &bytes, true},
                                             std::tuple{StreamFormatVersion{1, 3}, &bytes, false}}) {
    SCOPED_TRACE(version.Number());
    // A leading byte, so that the load keeps the version set here.
    Bytes padded(1, 0);
    padded.insert(padded.end(), data->begin(), data->end());
    ObjectStream in;
    in.SetVersion(version);
    const bool ok = in.LoadFromMemory(1, int32_t(padded.size()), padded.data());
    ASSERT_EQ(ok, loads);
    if (!ok) continue;
    auto* loaded = ObjectCast<ParticleController>(in.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->systemSizeChange, 0.5f);
    EXPECT_EQ(loaded->pointSizeChanges, (std::vector<float>{7.0f, 8.0f}));
    // Saved again, the old bytes are gone.
    EXPECT_EQ(SaveBytes({loaded}), bytes);
  }
}

}  // namespace
