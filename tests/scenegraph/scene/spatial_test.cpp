// Spatial: the transform refresh and the world values derived from it, the
// decomposition cache, the order of the frame's passes, render-state
// propagation through nested nodes, the state list and the effect chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/geometry.h"
#include "scenegraph/scene/light.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_state.h"
#include "tests/support/vtable_slot.h"

namespace {

using SpatialTest = LiveObjectTest;
using Log = std::vector<std::string>;

// Scales the axis to unit length before building the quaternion, so callers can write short whole
// numbers: {1, 2, 2} has length 3. The axis must not be zero, because its length is a divisor.
Quaternion AxisAngle(const Vector3f& axis, float angle) {
  const Vector3f unit = axis * (1.0f / axis.Length());
  return Quaternion::FromAxisAngle(angle, unit);
}

// Compares element by element, so a failure names the index of the element that is off.
void ExpectMatrixNear(const Matrix4f& actual, const Matrix4f& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

void ExpectMatrix3Near(const Matrix3f& actual, const Matrix3f& expected, float tolerance) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// The translation goes into the fourth column, the layout for matrices that multiply column
// vectors from the left. All the expected matrices below are written that way.
Matrix4f Affine(const Matrix3f& linear, const Vector3f& t) {
  Matrix4f m = Matrix4f::FromMatrix3(linear);
  m(0, 3) = t.x;
  m(1, 3) = t.y;
  m(2, 3) = t.z;
  return m;
}

// Object's twenty-one operations, then each class's own in its fixed order.
TEST(SpatialSlotsTest, OperationsFollowObjectsInOrder) {
  EXPECT_EQ(vtable_slot(&Object::Prepare), 21);
  // Prepare in slot 21 is the last of Object's, so a class that derives from it directly starts
  // its own at 22.
  EXPECT_EQ(vtable_slot(&Spatial::UpdatePreControllers), 22);
  EXPECT_EQ(vtable_slot(&Spatial::UpdatePostControllers), 23);
  EXPECT_EQ(vtable_slot(&Spatial::DoPick), 24);
  EXPECT_EQ(vtable_slot(&Spatial::Draw), 25);
  EXPECT_EQ(vtable_slot(&Spatial::DrawEffects), 26);
  EXPECT_EQ(vtable_slot(&Spatial::RefreshWorldTransform), 27);
  EXPECT_EQ(vtable_slot(&Spatial::RefreshWorldBound), 28);
  EXPECT_EQ(vtable_slot(&Spatial::PassDownRenderStates), 29);
  // EffectState is a separate branch under Object, so its numbers start again at 22 and overlap
  // those of Spatial.
  EXPECT_EQ(vtable_slot(&EffectState::SetOwner), 22);
  EXPECT_EQ(vtable_slot(&EffectState::GetEffectType), 23);
  EXPECT_EQ(vtable_slot(&EffectState::Update), 24);
  EXPECT_EQ(vtable_slot(&EffectState::IsSupported), 25);
  EXPECT_EQ(vtable_slot(&EffectState::Draw), 26);
}

// The operations each scene class appends after its base's last slot: a
// module built against these headers calls them by slot, so an inserted or
// reordered declaration must fail here.
TEST(SpatialSlotsTest, AppendedOperationsOfTheSceneClassesInOrder) {
  // Rows starting at 22 extend Object directly. Geometry continues at 30 after Spatial's last slot
  // 29, TriMesh at 33 after Geometry's 32, and CgFXState at 25 after RenderState's 24. Adding an
  // operation to a base therefore shifts the numbers of the classes below it as well.
  const SlotRow rows[] = {
      SLOT(Camera, Update, 22),
      SLOT(Camera, SetScreenSize, 23),
      SLOT(Camera, ApplyFrustum, 24),
      SLOT(Camera, ApplyViewport, 25),
      SLOT(Camera, ApplyFrame, 26),
      SLOT(Light, GetLightKind, 22),
      SLOT(Light, SetTargetFromNode, 23),
      SLOT(Light, PointAtTarget, 24),
      SLOT(Light, UpdateTargetDistance, 25),
      SLOT(Light, SetFrameFromNode, 26),
      SLOT(Light, ComputeVertexLightVectors, 27),
      SLOT(Light, ComputeVertexLighting, 28),
      SLOT(Light, RunControllers, 29),
      SLOT(Geometry, UpdateModelBound, 30),
      SLOT(Geometry, UpdateModelNormals, 31),
      SLOT(Geometry, ChooseVboTypes, 32),
      SLOT(TriMesh, BuildAdjacency, 33),
      SLOT(TriMesh, FreeCaches, 34),
      SLOT(SmartDataContainer, GetData, 22),
      SLOT(SmartDataContainer, GetByteSize, 23),
      SLOT(SmartDataContainer, GetElementSize, 24),
      SLOT(SmartDataContainer, CopyTo, 25),
      SLOT(SmartDataContainer, GetElement, 26),
      SLOT(SmartDataContainer, CreateVbo, 27),
      SLOT(SmartDataContainer, ReleaseVbo, 28),
      SLOT(SmartDataContainer, UpdateVbo, 29),
      SLOT(SmartDataContainer, UnbindVbo, 30),
      SLOT(SmartDataContainer, GetVboHandle, 31),
      SLOT(SmartDataContainer, GetDrawPointer, 32),
      SLOT(RenderState, GetStateType, 22),
      SLOT(RenderState, ResolveStack, 23),
      SLOT(RenderState, RunControllers, 24),
      SLOT(CgFXState, GetEffectInterface, 25),
      SLOT(CgFXState, EnumerateParameters, 26),
      SLOT(CgFXState, ApplyParameters, 27),
      SLOT(CgFXState, ClearParameters, 28),
      SLOT(CgFXState, SetParameterRecord, 29),
      SLOT(CgFXState, UploadMatrices, 30),
  };
  expect_slots(rows);
}

// --- the transform refresh ---

struct TransformCase {
  const char* name;
  // A plain function pointer, so the lambdas in the tables can capture nothing.
  void (*set)(Spatial& s);
  Matrix4f world;
  Matrix4f with_offset;
};

TEST_F(SpatialTest, TransformTable) {
  // Static because the lambdas below use it without a capture; an ordinary local would not compile
  // there.
  static const Quaternion kQuarterZ = AxisAngle({0, 0, 1}, HALF_PI);
  const TransformCase cases[] = {
      {"fresh", [](Spatial&) {}, Matrix4f::IDENTITY, Matrix4f::IDENTITY},
      // The scale acts along the rotated axes: x of the scale frame is y.
      {"scale along a quarter turn",
       [](Spatial& s) {
         s.localScale = {2, 1, 1};
         s.localScaleRotation = kQuarterZ;
       },
       Matrix4f(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), Matrix4f(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
      {"rotation then translation",
       [](Spatial& s) {
         // The translation column stays (1, 2, 3): the rotation is applied to points first and
         // does not turn the translation.
         s.localRotate = kQuarterZ;
         s.localTranslate = {1, 2, 3};
       },
       Matrix4f(0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1), Matrix4f(0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1)},
      // The offset comes after the world transform and reaches only its matrix.
      {"offset",
       [](Spatial& s) {
         // The offset matrix is T(1, 0, 0) * T(0, 5, 0) * R * 3, so the translations add up to (1,
         // 5, 0) and the quarter turn's ones become threes.
         s.localTranslate = {1, 0, 0};
         s.offsetTranslate = {0, 5, 0};
         s.offsetScale = {3, 3, 3};
         s.offsetRotate = kQuarterZ;
       },
       Matrix4f(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
       Matrix4f(0, -3, 0, 1, 3, 0, 0, 5, 0, 0, 3, 0, 0, 0, 0, 1)},
      // Zero quaternions (the defaults, and their inverses) rotate nothing.
      {"zero quaternions",
       [](Spatial& s) {
         // The scales multiply per axis, 2 * 5, 3 * 5 and 4 * 5, while the translation stays
         // unscaled because it stands to the left of both.
         s.localTranslate = {1, 2, 3};
         s.localScale = {2, 3, 4};
         s.offsetScale = {5, 5, 5};
       },
       Matrix4f(2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1),
       Matrix4f(10, 0, 0, 1, 0, 15, 0, 2, 0, 0, 20, 3, 0, 0, 0, 1)},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    CountedRef<TestLeaf> leaf(new TestLeaf);
    // Built as the identity, before any refresh.
    EXPECT_EQ(leaf->worldMatrix, Matrix4f::IDENTITY);
    EXPECT_EQ(leaf->worldMatrixWithOffset, Matrix4f::IDENTITY);
    c.set(*leaf);
    leaf->RefreshWorldTransform(0.0f);
    ExpectMatrixNear(leaf->worldMatrix, c.world, 1e-6f);
    ExpectMatrixNear(leaf->worldMatrixWithOffset, c.with_offset, 1e-6f);
    // Tells a refresh at time 0 from no refresh, since a new object starts at FLT_MAX and not at
    // 0.
    EXPECT_EQ(leaf->lastUpdateTime, 0.0f);
  }
  // The fresh case exactly, and zero rotations exactly too.
  CountedRef<TestLeaf> leaf(new TestLeaf);
  EXPECT_EQ(leaf->lastUpdateTime, FLT_MAX);
  leaf->RefreshWorldTransform(0.0f);
  EXPECT_EQ(leaf->worldMatrix, Matrix4f::IDENTITY);
  EXPECT_EQ(leaf->worldMatrixWithOffset, Matrix4f::IDENTITY);
}

// At 30 and 45 degrees with uneven factors the scale rotation's two sides
// differ: a product in reverse order gives the other sign off the diagonal.
// The matrices are worked out by hand from R(-a) * S * R(a).
TEST_F(SpatialTest, ScaleRotationsAtUnevenAnglesAndFactors) {
  // Cosine and sine of 30 degrees, used to write out the expected rotation.
  const float c30 = 0.8660254f, s30 = 0.5f;
  const TransformCase cases[] = {
      // R(-30 about z) * diag(2, 1, 3) * R(30 about z).
      {"local scale along 30 degrees about z",
       [](Spatial& s) {
         // On the diagonal 2 * cos^2 + sin^2 = 1.75 and 2 * sin^2 + cos^2 = 1.25; off it (1 - 2) *
         // sin * cos = -0.433. The reversed product R(30) * S * R(-30) would have +0.433 there.
         s.localScale = {2, 1, 3};
         s.localScaleRotation = AxisAngle({0, 0, 1}, PI / 6);
       },
       Matrix4f(1.75f, -0.4330127f, 0, 0, -0.4330127f, 1.25f, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1),
       Matrix4f(1.75f, -0.4330127f, 0, 0, -0.4330127f, 1.25f, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1)},
      // World T(1, 2, 3) * R(30 about z); the offset R(-45 about x) *
      // diag(1, 2, 4) * R(45 about x) = ((1, 0, 0), (0, 3, 1), (0, 1, 3)).
      {"offset scale along 45 degrees about x",
       [](Spatial& s) {
         // The world rotation multiplies the offset from the left. The second column, for
         // instance, is R(30) * (0, 3, 1) = (-1.5, 3 * c30, 1).
         s.localTranslate = {1, 2, 3};
         s.localRotate = AxisAngle({0, 0, 1}, PI / 6);
         s.offsetScale = {1, 2, 4};
         s.offsetScaleRotation = AxisAngle({1, 0, 0}, PI / 4);
       },
       Matrix4f(c30, -s30, 0, 1, s30, c30, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1),
       Matrix4f(c30, -1.5f, -0.5f, 1, s30, 3 * c30, c30, 2, 0, 1, 3, 3, 0, 0, 0, 1)},
      // Both at once under an uneven local scale at 45 degrees about y:
      // R(-45 about y) * diag(3, 1, 1) * R(45 about y) = ((2, 0, 1), (0, 1, 0), (1, 0, 2)).
      {"local scale along 45 degrees about y, then an offset translation",
       [](Spatial& s) {
         // The offset translation passes through the scaled world matrix: (1, 0, 0) becomes that
         // matrix's first column (2, 0, 1), which is the expected translation.
         s.localScale = {3, 1, 1};
         s.localScaleRotation = AxisAngle({0, 1, 0}, PI / 4);
         s.offsetTranslate = {1, 0, 0};
       },
       Matrix4f(2, 0, 1, 0, 0, 1, 0, 0, 1, 0, 2, 0, 0, 0, 0, 1),
       Matrix4f(2, 0, 1, 2, 0, 1, 0, 0, 1, 0, 2, 1, 0, 0, 0, 1)},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new leaf per case, so members that a case does not set have their defaults.
    CountedRef<TestLeaf> leaf(new TestLeaf);
    c.set(*leaf);
    leaf->RefreshWorldTransform(0.0f);
    ExpectMatrixNear(leaf->worldMatrix, c.world, 1e-5f);
    ExpectMatrixNear(leaf->worldMatrixWithOffset, c.with_offset, 1e-5f);
  }
}

// The five parameters a Spatial registers reach its own members, each of its kind.
TEST_F(SpatialTest, ParameterIdsReachTheirMembers) {
  CountedRef<TestLeaf> leaf(new TestLeaf);
  // The members differ in type, so their addresses are kept as const void* and compared as bare
  // pointers.
  const struct {
    int32_t id;
    const void* member;
    ParamKind kind;
  } cases[] = {
      {1025, &leaf->localTranslate, ParamKind::Float3},     {1026, &leaf->localRotate, ParamKind::Quaternion},
      {1027, &leaf->localScale, ParamKind::Float3},         {1028, &leaf->localScaleRotation, ParamKind::Quaternion},
      {1029, &leaf->visible, ParamKind::Byte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(leaf->FindParameter(c.id, c.kind), c.member);
  }
  // The ids just below and just above the range 1025 to 1029 belong to no Spatial member.
  EXPECT_EQ(leaf->FindParameter(1024, ParamKind::Float3), nullptr);
  EXPECT_EQ(leaf->FindParameter(1030, ParamKind::Byte), nullptr);
}

TEST_F(SpatialTest, AChildReadsItsParentsMatrixOfTheSameFrame) {
  CountedRef<Node> root(new Node(1, 1));
  auto* leaf = new TestLeaf;
  leaf->localTranslate = {0, 1, 0};
  // An offset on both objects: the leaf's own may show only in its matrix with offset, and the
  // parent's 100 must not reach the child at all.
  leaf->offsetTranslate = {0, 0, 7};
  root->PutChild(0, leaf);
  root->offsetTranslate = {100, 0, 0};
  // The parent moves in its own transform pass of each frame.
  auto* mover = new RecordingController(Controller::TRANSFORM);
  Node* node = root.Get();
  // The controller changes the local translation during the refresh itself, so the node's matrix
  // has to be built after its transform controllers have run, or it would lag one frame behind.
  // The lambda keeps a plain pointer; a counted one would tie the node and its controller into a
  // cycle.
  mover->on_update = [node](float time) { node->localTranslate = {time, 0, 0}; };
  root->AttachController(mover);
  // The second frame has a different time, so a matrix left over from the first would be noticed
  // in the parent and in the child.
  for (float time : {1.0f, 4.0f}) {
    root->RefreshWorldTransform(time);
    EXPECT_EQ(root->worldMatrix(0, 3), time);
    EXPECT_EQ(leaf->worldMatrix(0, 3), time);  // not the parent's offset
    EXPECT_EQ(leaf->worldMatrix(1, 3), 1.0f);
    EXPECT_EQ(leaf->worldMatrix(2, 3), 0.0f);
    EXPECT_EQ(leaf->worldMatrixWithOffset(2, 3), 7.0f);
    EXPECT_EQ(root->worldMatrixWithOffset(0, 3), time + 100.0f);
    EXPECT_EQ(leaf->lastUpdateTime, time);
  }
}

TEST_F(SpatialTest, WorldValuesComeFromTheWorldMatrix) {
  const Quaternion turn = AxisAngle({1, 2, 2}, 0.7f);
  CountedRef<Node> root(new Node(1, 1));
  auto* leaf = new TestLeaf;
  root->PutChild(0, leaf);
  root->localTranslate = {1, 2, 3};
  root->localRotate = turn;
  root->localScale = {2, 2, 2};
  leaf->localTranslate = {1, 0, 0};
  root->RefreshWorldTransform(0.0f);

  EXPECT_EQ(root->worldTranslate, Vector3f(1, 2, 3));
  EXPECT_NEAR(root->worldScale, 2.0f, 1e-6f);
  ExpectMatrix3Near(root->worldRotate, turn.ToMatrix3(), 1e-6f);
  // The child's: moved by twice the rotated x axis.
  const Vector3f moved = Vector3f(1, 2, 3) + turn.ToMatrix3() * Vector3f(2, 0, 0);
  EXPECT_NEAR(leaf->worldTranslate.x, moved.x, 1e-6f);
  EXPECT_NEAR(leaf->worldTranslate.y, moved.y, 1e-6f);
  EXPECT_NEAR(leaf->worldTranslate.z, moved.z, 1e-6f);
  EXPECT_NEAR(leaf->worldScale, 2.0f, 1e-6f);

  // Unequal scales: the largest axis length; a collapsed matrix keeps a
  // usable rotation.
  root->localRotate = Quaternion::ZERO;
  root->localScale = {1, 3, 2};
  root->RefreshWorldTransform(0.0f);
  EXPECT_EQ(root->worldScale, 3.0f);
  // Each column is divided by the single largest length 3, so the shorter axes keep lengths 1/3
  // and 2/3. Under uneven scale worldRotate is therefore not a pure rotation.
  ExpectMatrix3Near(root->worldRotate, Matrix3f(1.0f / 3, 0, 0, 0, 1, 0, 0, 0, 2.0f / 3), 1e-7f);
  // All axis lengths are 0 here, so dividing by the largest is impossible, and the identity takes
  // the place of the quotient.
  root->localScale = {0, 0, 0};
  root->RefreshWorldTransform(0.0f);
  EXPECT_EQ(root->worldScale, 0.0f);
  EXPECT_EQ(root->worldRotate, Matrix3f::IDENTITY);
}

// The refresh skips products by the identity and the roots of all but the
// largest axis; every skip must give the bits the written-out products give.
TEST_F(SpatialTest, TheRefreshEqualsTheFullProductsBitForBit) {
  const auto rotation = [](const Quaternion& q) { return Matrix4f::FromMatrix3(q.ToMatrix3()); };
  // Turns into the scale frame, scales there and turns back, starting from m. The products run
  // strictly left to right; grouping them otherwise could round differently and break the exact
  // comparison.
  const auto oriented_scale = [&](const Matrix4f& m, const Quaternion& q, const Vector3f& s) {
    return m * rotation(q.Inverse()) * Matrix4f::FromScale(s) * rotation(q);
  };
  const Quaternion turn = AxisAngle({1, 2, 2}, 0.7f);
  struct Case {
    const char* name;
    Vector3f translate;
    Quaternion rotate;
    Vector3f scale;
    Quaternion scale_rotation;
    Vector3f offset_translate;
    Quaternion offset_rotate;
  };
  const Vector3f one{1, 1, 1};
  const Case cases[] = {
      {"nothing moves", {}, Quaternion::ZERO, one, Quaternion::ZERO, {}, Quaternion::ZERO},
      {"identity quaternions", {}, Quaternion::IDENTITY, one, Quaternion::IDENTITY, {}, Quaternion::IDENTITY},
      {"translation only", {0.3f, -7, 2.5f}, Quaternion::ZERO, one, Quaternion::ZERO, {}, Quaternion::ZERO},
      {"scale on unrotated axes", {}, Quaternion::ZERO, {0.5f, 3, 1.25f}, Quaternion(-2, 0, 0, 0), {}, Quaternion::ZERO},
      {"turn and unit scale along a turn", {1, 2, 3}, turn, one, turn, {}, Quaternion::ZERO},
      {"offset translation only", {}, Quaternion::ZERO, one, Quaternion::ZERO, {0, 5, -1}, Quaternion::ZERO},
      {"everything", {1, 2, 3}, turn, {2, 0.5f, 1}, turn, {0, 5, -1}, AxisAngle({0, 1, 0}, 0.3f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountedRef<Node> root(new Node(1, 1));
    auto* leaf = new TestLeaf;
    root->PutChild(0, leaf);
    // The parent has a translation, a rotation and a scale in each case, so the leaf's matrix is
    // never trivial even when its own values are all defaults.
    root->localTranslate = {1, -2, 0.5f};
    root->localRotate = AxisAngle({0, 0, 1}, 0.4f);
    root->localScale = {1.5f, 1.5f, 1.5f};
    leaf->localTranslate = c.translate;
    leaf->localRotate = c.rotate;
    leaf->localScale = c.scale;
    leaf->localScaleRotation = c.scale_rotation;
    leaf->offsetTranslate = c.offset_translate;
    leaf->offsetRotate = c.offset_rotate;
    // Set for every case, so the matrix with offset differs from the world matrix even in the case
    // where nothing moves.
    leaf->offsetScale = {2, 1, 1};
    root->RefreshWorldTransform(0.0f);

    // The reference result, built with full matrix products: the parent's world times the local
    // translation and rotation, then the oriented scale, and the offset on top of that in the same
    // order.
    const Matrix4f local = MakeTranslationMatrix(c.translate) * rotation(c.rotate);
    const Matrix4f world = oriented_scale(root->worldMatrix * local, c.scale_rotation, c.scale);
    const Matrix4f offset = oriented_scale(
        world * MakeTranslationMatrix(c.offset_translate) * rotation(c.offset_rotate), leaf->offsetScaleRotation,
        leaf->offsetScale);
    EXPECT_EQ(leaf->worldMatrix, world);
    EXPECT_EQ(leaf->worldMatrixWithOffset, offset);
    float scale = 0.0f;
    // The reference takes the root for all three columns and keeps the largest length, which is
    // also the divisor of the rotation below.
    for (int col = 0; col < 3; ++col) scale = std::max(scale, world.Column(col).Length());
    EXPECT_EQ(leaf->worldScale, scale);
    EXPECT_EQ(leaf->worldTranslate, world.Translation());
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) EXPECT_EQ(leaf->worldRotate(row, col), world(row, col) / scale);
    }
  }
}

TEST_F(SpatialTest, TheDecompositionCacheRebuildsTheWorldMatrix) {
  struct Case {
    Quaternion rotate;
    Vector3f scale;
    Quaternion scale_rotation;
  };
  const Case cases[] = {
      {AxisAngle({0, 0, 1}, HALF_PI), {1, 1, 1}, Quaternion::ZERO},
      {AxisAngle({1, 2, 2}, 0.7f), {2, 2, 2}, Quaternion::ZERO},
      {AxisAngle({-1, 0.5f, 2}, 2.5f), {1.5f, 0.5f, 3}, AxisAngle({0.3f, 1, 0}, 0.9f)},
  };
  for (const Case& c : cases) {
    CountedRef<TestLeaf> leaf(new TestLeaf);
    leaf->localTranslate = {1, 2, 3};
    leaf->localRotate = c.rotate;
    leaf->localScale = c.scale;
    leaf->localScaleRotation = c.scale_rotation;
    leaf->RefreshWorldTransform(0.0f);
    // A refresh does not fill the cache; the decomposition is worked out when DecomposeWorldMatrix
    // is called.
    EXPECT_FALSE(leaf->decompositionValid);
    leaf->DecomposeWorldMatrix();
    ASSERT_TRUE(leaf->decompositionValid);
    const Spatial::Decomposition& d = leaf->decomposition;
    // u holds the axes of the stretch and k its factors. The product rotation * u * k * transposed
    // u, with the translation added, has to give back the world matrix; the transpose undoes u
    // because u is a rotation.
    const Matrix3f u = d.stretchRotation.ToMatrix3();
    const Matrix3f k(d.stretch.x, 0, 0, 0, d.stretch.y, 0, 0, 0, d.stretch.z);
    ExpectMatrixNear(Affine(d.rotation * u * k * u.Transpose(), d.translation), leaf->worldMatrix, 1e-5f);
    // A rotation and a uniform scale: the cached rotation is the world one.
    if (c.scale.x == c.scale.y && c.scale.y == c.scale.z) ExpectMatrix3Near(d.rotation, leaf->worldRotate, 1e-5f);
    // The next refresh invalidates the cache.
    leaf->RefreshWorldTransform(1.0f);
    EXPECT_FALSE(leaf->decompositionValid);
  }
}

TEST_F(SpatialTest, RefreshFromRootAndRaiseBound) {
  CountedRef<Node> root(new Node(1, 1));
  auto* middle = new Node(1, 1);
  auto* leaf = new TestLeaf;
  root->PutChild(0, middle);
  middle->PutChild(0, leaf);
  root->localTranslate = {1, 0, 0};
  middle->localTranslate = {0, 2, 0};
  leaf->modelBound = BoundingSphere({0, 0, 0}, 1);
  // Called on the leaf, yet it brings the entire path up to date: the leaf's translation (1, 2, 0)
  // is the sum of the two translations above it, and the root carries the new time and bound.
  leaf->RefreshFromRoot(3.0f);
  EXPECT_EQ(leaf->worldMatrix(0, 3), 1.0f);
  EXPECT_EQ(leaf->worldMatrix(1, 3), 2.0f);
  EXPECT_EQ(leaf->worldBound.centre, Vector3f(1, 2, 0));
  EXPECT_EQ(root->lastUpdateTime, 3.0f);
  EXPECT_EQ(root->worldBound.centre, Vector3f(1, 2, 0));
  // A bound that changes reaches the ancestors through RaiseBoundToRoot.
  leaf->modelBound = BoundingSphere({0, 0, 0}, 2);
  // Refreshes the leaf's own world bound and nothing above it, so the root still reports radius 1
  // until the bound is raised.
  leaf->RefreshWorldBound();
  EXPECT_EQ(root->worldBound.radius, 1.0f);
  leaf->RaiseBoundToRoot();
  EXPECT_EQ(middle->worldBound.radius, 2.0f);
  EXPECT_EQ(root->worldBound.radius, 2.0f);

  leaf->localTranslate = {0, 0, 5};
  // With false the leaf's matrix and bound move but the ancestors keep their old bound; the same
  // call with true carries the new centre up to the root.
  leaf->UpdateWorldData(4.0f, false);
  EXPECT_EQ(leaf->worldBound.centre, Vector3f(1, 2, 5));
  EXPECT_EQ(root->worldBound.centre, Vector3f(1, 2, 0));
  leaf->UpdateWorldData(4.0f, true);
  EXPECT_EQ(root->worldBound.centre, Vector3f(1, 2, 5));
}

// --- the frame's passes ---

TEST_F(SpatialTest, PassOrderOfAFrame) {
  Log log;
  CountedRef<Node> root(new Node(2, 1));
  auto* leaf = new TestLeaf(&log, "L");
  auto* bare = new TestLeaf(&log, "M");
  root->PutChild(0, leaf);
  root->PutChild(1, bare);
  // The leaf spans -1 to 1 in x and the bare one, moved to x = 10, spans 8 to 12. The sphere
  // around both spans -1 to 12, which gives the centre 5.5 and radius 6.5 checked at the end.
  leaf->modelBound = BoundingSphere({0, 0, 0}, 1);
  bare->modelBound = BoundingSphere({0, 0, 0}, 2);
  bare->localTranslate = {10, 0, 0};

  // Gives an object a controller of each mode, a state and an effect with a controller apiece. The
  // three controllers are attached in the reverse of the order they run in, so the log proves that
  // the pass decides and not the place in the list.
  auto equip = [&log](Spatial* s, const std::string& tag) {
    for (int32_t mode : {Controller::POSTPROCESS, Controller::TRANSFORM, Controller::PREPROCESS}) {
      static const char* const kNames[] = {"pre", "transform", "post"};
      // The mode serves as the index into the names: 0 is pre, 1 is transform and 2 is post.
      s->AttachController(new RecordingController(mode, &log, tag + " " + kNames[mode]));
    }
    auto* state = new RecordingState(RenderState::FOG);
    // A PREPROCESS controller on a state, and below a POSTPROCESS one on an effect. Both run
    // inside the transform refresh all the same, as the expected log shows; the frame's pre and
    // post passes reach the controllers of the Spatials alone.
    state->AttachController(new RecordingController(Controller::PREPROCESS, &log, tag + " state"));
    s->AttachState(state);
    auto* effect = new RecordingEffectState(&log, tag);
    effect->AttachController(new RecordingController(Controller::POSTPROCESS, &log, tag + " effect"));
    s->AddEffect(effect);
  };
  equip(root.Get(), "R");
  equip(leaf, "L");
  // No state, effect or transform controller here, so between the pre and post entries this leaf
  // logs nothing but its matrix and bound.
  bare->AttachController(new RecordingController(Controller::PREPROCESS, &log, "M pre"));
  bare->AttachController(new RecordingController(Controller::POSTPROCESS, &log, "M post"));

  // The root moves in its transform pass; the child's first controller of
  // the pass sees the root's matrix of this frame. The post pass sees every
  // bound of it.
  Node* r = root.Get();
  // Created without a log, so it adds no line to the expected order.
  auto* root_mover = new RecordingController(Controller::TRANSFORM);
  root_mover->on_update = [r](float time) { r->localTranslate = {0, time, 0}; };
  root->AttachController(root_mover);
  float root_y_seen = -1;
  float pre_time_seen = 0;
  // The state's controller is the earliest to run in the leaf's refresh. Seeing the moved root
  // there proves that the parent's matrix is finished before the child begins.
  ObjectCast<RecordingController>(leaf->StateOfKind(RenderState::FOG)->FirstController())->on_update =
      [&](float) { root_y_seen = r->worldMatrix(1, 3); };
  // The first controller attached to this leaf is its pre one. It must still find FLT_MAX in the
  // root, which shows that the pre pass ends before the refresh starts.
  ObjectCast<RecordingController>(bare->FirstController())->on_update = [&](float) {
    pre_time_seen = r->lastUpdateTime;
  };
  BoundingSphere bound_seen;
  // The root's first controller is the post one, because equip attached that mode first. It
  // therefore records the bound after the bound pass.
  ObjectCast<RecordingController>(root->FirstController())->on_update = [&](float) {
    bound_seen = r->worldBound;
  };

  // The scene player's frame.
  const float time = 2.5f;
  // The order of these five calls is what the test pins: states are gathered, then the pre pass,
  // the matrices, the bounds and the post pass, each over the tree before the next begins.
  Spatial::GatherRenderStates(nullptr, root.Get());
  root->UpdatePreControllers(time);
  root->RefreshWorldTransform(time);
  root->RefreshWorldBound();
  root->UpdatePostControllers(time);

  const Log expected = {
      "R pre", "L pre", "M pre",                                   // the whole tree before any matrix
      "R state", "update R", "R effect", "R transform",            // the root, then its matrix
      "L state", "update L", "L effect", "L transform", "matrix L", "bound L",
      "matrix M", "bound M",                                       // each child's bound before the root's
      "R post", "L post", "M post",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(pre_time_seen, FLT_MAX);
  EXPECT_EQ(root_y_seen, time);
  EXPECT_NEAR(bound_seen.centre.x, 5.5f, 1e-6f);
  EXPECT_NEAR(bound_seen.radius, 6.5f, 1e-6f);
  // A frame resolves the leaf's states once, in the gather; the later passes do not resolve them
  // again.
  EXPECT_EQ(leaf->resolutions, 1);
  // Effects draw in chain order, head first.
  auto* second = new RecordingEffectState(&log, "L2");
  ASSERT_TRUE(leaf->AddEffect(second));
  log.clear();
  leaf->DrawEffects(nullptr);
  EXPECT_EQ(log, (Log{"draw L", "draw L2"}));
}

TEST_F(SpatialTest, AnEffectUpdatesEveryControllerWhateverItsMode) {
  Log log;
  CountedRef<RecordingEffectState> effect(new RecordingEffectState);
  // Mode 7 is none of the three modes, and its controller must run too.
  for (int32_t mode : {Controller::PREPROCESS, Controller::TRANSFORM, Controller::POSTPROCESS, 7}) {
    effect->AttachController(new RecordingController(mode, &log, std::to_string(mode)));
  }
  // The qualified call runs the base version directly and goes past the recording override, so
  // update_times is still empty when the node refreshes below.
  EXPECT_TRUE(effect->EffectState::Update(3.0f));
  EXPECT_EQ(log, (Log{"0", "1", "2", "7"}));
  // An effect on a node updates with the node's refresh.
  CountedRef<Node> node(new Node(0, 1));
  node->AddEffect(effect.Get());
  node->RefreshWorldTransform(4.0f);
  // A single entry: the node's refresh updates the effect once, with the time it was given.
  EXPECT_EQ(effect->update_times, (std::vector<float>{4.0f}));
  // Exporting parameters asks every effect whether it is supported.
  EXPECT_EQ(node->ExportParameters(nullptr), 0);
  EXPECT_EQ(effect->support_queries, 1);
}

// --- render-state propagation ---

struct Path {
  CountedRef<Node> root{new Node(1, 1)};
  Node* node = new Node(2, 1);
  TestLeaf* leaf = new TestLeaf;
  TestLeaf* sibling = new TestLeaf;
  Path() {
    root->PutChild(0, node);
    node->PutChild(0, leaf);
    node->PutChild(1, sibling);
  }
};

TEST_F(SpatialTest, PropagationThroughRootNodeAndLeaf) {
  Path p;
  // Cull is set on all three levels of the path, while material and fog are set once each, so one
  // tree tests both overriding and inheriting.
  CountedRef<CullState> root_cull(new CullState), node_cull(new CullState), leaf_cull(new CullState);
  CountedRef<MaterialState> material(new MaterialState);
  CountedRef<FogState> fog(new FogState);
  p.root->AttachState(root_cull.Get());
  p.root->AttachState(material.Get());
  p.node->AttachState(node_cull.Get());
  p.node->AttachState(fog.Get());
  p.leaf->AttachState(leaf_cull.Get());
  RenderState* const* defaults = RenderState::DefaultStates();

  // Goes through all state kinds: cull as the caller says, the material from the root, the fog
  // from the node, and the default for the kinds nobody attached.
  auto expect = [&](const TestLeaf* leaf, RenderState* cull) {
    for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
      RenderState* want = type == RenderState::CULL       ? cull
                          : type == RenderState::MATERIAL ? material.Get()
                          : type == RenderState::FOG      ? static_cast<RenderState*>(fog.Get())
                                                          : defaults[type];
      EXPECT_EQ(leaf->resolved[static_cast<size_t>(type)].Get(), want) << type;
    }
  };
  Spatial::GatherRenderStates(nullptr, p.root.Get());
  expect(p.leaf, leaf_cull.Get());
  // The sibling has no cull of its own and gets the node's, not the leaf's, so the leaf's state
  // must be off the stack again before the sibling is visited.
  expect(p.sibling, node_cull.Get());

  // From outside, on an inner object: its ancestors' states count too.
  p.leaf->resolved = {};
  Spatial::GatherRenderStates(nullptr, p.leaf);
  expect(p.leaf, leaf_cull.Get());
  p.sibling->resolved = {};
  Spatial::GatherRenderStates(nullptr, p.node);
  expect(p.sibling, node_cull.Get());
}

TEST_F(SpatialTest, DeepNestingResolvesToThe127thState) {
  std::vector<CountedRef<CullState>> nested;
  CountedRef<Node> root(new Node(1, 1));
  Node* inner = root.Get();
  for (int i = 0; i < 130; ++i) {
    nested.emplace_back(new CullState);
    // The first round uses the root itself, so the path is 130 nodes deep with one cull state on
    // each.
    if (i > 0) {
      auto* next = new Node(1, 1);
      inner->PutChild(0, next);
      inner = next;
    }
    inner->AttachState(nested.back().Get());
  }
  auto* leaf = new TestLeaf;
  auto* sibling = new TestLeaf;
  CountedRef<CullState> own(new CullState);
  // The innermost state would normally win, but the stack is already full by then, so the leaf
  // ends up with the same state as its sibling.
  leaf->AttachState(own.Get());
  inner->PutChild(0, leaf);
  inner->PutChild(1, sibling);

  Spatial::GatherRenderStates(nullptr, root.Get());
  // The stack takes 127 states of a kind, indices 0 to 126 here; states pushed deeper than that do
  // not replace the last one that fitted.
  EXPECT_EQ(leaf->resolved[RenderState::CULL].Get(), nested[126].Get());
  EXPECT_EQ(sibling->resolved[RenderState::CULL].Get(), nested[126].Get());
  // Pushing and popping the whole path leaves the stack as it was.
  auto stack = std::make_unique<RenderStateStack>();
  RenderState::InitStateStack(*stack);
  leaf->PushRenderStates(*stack);
  // The path holds 131 cull states, 130 from the nodes and one from the leaf, and 127 of them are
  // stored. The four that did not fit have to be balanced on the way back as well, or the counts
  // below would not return to 0.
  EXPECT_EQ(stack->counts[RenderState::CULL], 127);
  leaf->PopRenderStates(*stack);
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    EXPECT_EQ(stack->counts[type], 0);
    EXPECT_EQ(stack->ignored[type], 0);
  }
  // From outside, on the leaf alone.
  leaf->resolved = {};
  Spatial::GatherRenderStates(nullptr, leaf);
  EXPECT_EQ(leaf->resolved[RenderState::CULL].Get(), nested[126].Get());
}

TEST_F(SpatialTest, EmptyStateEntriesAreSkippedAndSaveAsZero) {
  CountedRef<TestLeaf> leaf(new TestLeaf);
  CountedRef<CullState> cull(new CullState);
  CountedRef<FogState> fog(new FogState);
  leaf->AttachState(cull.Get());
  leaf->AttachState(fog.Get());  // list: fog, cull
  SavedScene saved({leaf.Get()});
  // One state link names nothing loaded, the other an object of another class.
  Bytes bytes = saved.bytes;
  // No object has id 999, so entry 0, the fog, comes back empty and the cull state is kept.
  Patch32(bytes, saved.StateAt(leaf.Get(), 0), 999);
  // Starts from the unpatched bytes again, so either copy has a single broken link. Here entry 1
  // names the leaf, which exists but is no render state, and the fog is kept.
  Bytes other = saved.bytes;
  Patch32(other, saved.StateAt(leaf.Get(), 1), saved.id.at(leaf.Get()));
  for (const Bytes* b : {&bytes, &other}) {
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, *b));
    auto* loaded = ObjectCast<TestLeaf>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetRenderStates().size(), 2u);
    // Compares addresses to tell which of the two copies this round is loading.
    const bool first_empty = b == &bytes;
    EXPECT_EQ(loaded->GetRenderStates()[first_empty ? 0 : 1].Get(), nullptr);
    const int32_t kept_type = first_empty ? RenderState::CULL : RenderState::FOG;
    RenderState* kept = loaded->GetRenderStates()[first_empty ? 1 : 0].Get();
    ASSERT_NE(kept, nullptr);
    // Every walk steps over the empty entry.
    Spatial::GatherRenderStates(nullptr, loaded);
    EXPECT_EQ(loaded->resolved[static_cast<size_t>(kept_type)].Get(), kept);
    loaded->RefreshWorldTransform(1.0f);
    EXPECT_EQ(loaded->StateOfKind(kept_type).Get(), kept);
    EXPECT_EQ(loaded->FindByName("nothing"), nullptr);
    // No state of this kind exists, so the search walks the full list, the empty entry included.
    EXPECT_EQ(loaded->DetachState(RenderState::WIREFRAME).Get(), nullptr);
    // Builds the whole tree to show that the dump copes with the gap, and frees it at once because
    // the caller owns it.
    delete loaded->BuildDumpTree(true);
    // Saved again: the empty entry writes 0.
    SavedScene again({loaded});
    // The count is still 2: an empty entry keeps its place in the list when it is saved and is not
    // squeezed out.
    EXPECT_EQ(again.Read32(again.StateCountAt(loaded)), 2u);
    EXPECT_EQ(again.Read32(again.StateAt(loaded, first_empty ? 0 : 1)), 0u);
    EXPECT_NE(again.Read32(again.StateAt(loaded, first_empty ? 1 : 0)), 0u);
  }
}

// --- the state list and the effect chain ---

TEST_F(SpatialTest, AttachDetachAndStateOfKind) {
  CountedRef<TestLeaf> leaf(new TestLeaf);
  CountedRef<CullState> first(new CullState), second(new CullState);
  CountedRef<FogState> fog(new FogState);
  EXPECT_EQ(leaf->AttachState(nullptr).Get(), nullptr);
  EXPECT_EQ(leaf->AttachState(first.Get()).Get(), nullptr);
  EXPECT_EQ(leaf->AttachState(fog.Get()).Get(), nullptr);
  // The new kind went to the head.
  ASSERT_EQ(leaf->GetRenderStates().size(), 2u);
  EXPECT_EQ(leaf->GetRenderStates()[0].Get(), fog.Get());
  // A second state of a kind takes the first one's place.
  EXPECT_EQ(leaf->AttachState(second.Get()).Get(), first.Get());
  ASSERT_EQ(leaf->GetRenderStates().size(), 2u);
  EXPECT_EQ(leaf->GetRenderStates()[1].Get(), second.Get());
  EXPECT_EQ(first->ReferenceCount(), 1);
  EXPECT_EQ(leaf->StateOfKind(RenderState::CULL).Get(), second.Get());
  EXPECT_EQ(leaf->StateOfKind(RenderState::ALPHA).Get(), nullptr);
  EXPECT_EQ(leaf->DetachState(RenderState::ALPHA).Get(), nullptr);
  EXPECT_EQ(leaf->DetachState(RenderState::CULL).Get(), second.Get());
  EXPECT_EQ(leaf->GetRenderStates().size(), 1u);
  // Neither the list nor the temporary holds the detached state any more; what remains is the
  // test's own reference.
  EXPECT_EQ(second->ReferenceCount(), 1);
  EXPECT_EQ(leaf->DetachState(RenderState::CULL).Get(), nullptr);
}

TEST_F(SpatialTest, AddAndDropEffects) {
  CountedRef<TestLeaf> leaf(new TestLeaf), other(new TestLeaf);
  CountedRef<RecordingEffectState> a(new RecordingEffectState), b(new RecordingEffectState),
      c(new RecordingEffectState);
  // Follows the next links from the head. A chain that led back into itself would never end here,
  // which is what the refusals below prevent.
  auto chain = [](const Spatial* s) {
    std::vector<EffectState*> list;
    for (EffectState* e = s->GetEffects(); e; e = e->GetNext()) list.push_back(e);
    return list;
  };
  EXPECT_FALSE(leaf->AddEffect(nullptr));
  EXPECT_FALSE(leaf->DropEffect(a.Get()));  // empty chain
  EXPECT_TRUE(leaf->AddEffect(a.Get()));
  EXPECT_TRUE(leaf->AddEffect(b.Get()));
  EXPECT_TRUE(leaf->AddEffect(c.Get()));
  EXPECT_EQ(chain(leaf.Get()), (std::vector<EffectState*>{a.Get(), b.Get(), c.Get()}));
  EXPECT_EQ(b->GetOwner(), leaf.Get());
  // An effect with an owner joins no other chain, and neither chain moves.
  EXPECT_FALSE(other->AddEffect(b.Get()));
  EXPECT_FALSE(leaf->AddEffect(b.Get()));
  EXPECT_EQ(chain(other.Get()), std::vector<EffectState*>{});
  EXPECT_EQ(chain(leaf.Get()), (std::vector<EffectState*>{a.Get(), b.Get(), c.Get()}));
  // Nor does an ownerless effect already in the chain or leading into it.
  b->SetOwner(nullptr);
  // Adding b a second time would link the tail c back to b and close a loop, so a missing owner
  // alone is not enough to be accepted.
  EXPECT_FALSE(leaf->AddEffect(b.Get()));
  b->SetOwner(leaf.Get());
  CountedRef<RecordingEffectState> stray(new RecordingEffectState);
  // The stray effect points at c. Appended behind c it would close the loop c, stray, c, so the
  // links leading out of a new effect have to be checked as well as the effect itself.
  stray->SetNext(c.Get());
  EXPECT_FALSE(leaf->AddEffect(stray.Get()));
  stray->SetNext(nullptr);

  EXPECT_FALSE(leaf->DropEffect(nullptr));
  EXPECT_FALSE(leaf->DropEffect(stray.Get()));
  // Dropping from the middle joins a directly to c and clears the owner and next link of b, which
  // leaves it free to join another chain further down.
  EXPECT_TRUE(leaf->DropEffect(b.Get()));
  EXPECT_EQ(chain(leaf.Get()), (std::vector<EffectState*>{a.Get(), c.Get()}));
  EXPECT_EQ(b->GetOwner(), nullptr);
  EXPECT_EQ(b->GetNext(), nullptr);
  EXPECT_EQ(b->ReferenceCount(), 1);
  // Dropping the head has no predecessor to relink; the chain then starts at c.
  EXPECT_TRUE(leaf->DropEffect(a.Get()));
  EXPECT_EQ(chain(leaf.Get()), std::vector<EffectState*>{c.Get()});
  EXPECT_TRUE(other->AddEffect(b.Get()));
  // A Spatial that dies leaves its effects without owner.
  leaf.Reset();
  EXPECT_EQ(c->GetOwner(), nullptr);
}

TEST_F(SpatialTest, EffectChainsStreamInOrderAndTheHolderOwnsThem) {
  CountedRef<TestLeaf> leaf(new TestLeaf), stranger(new TestLeaf);
  std::vector<CountedRef<RecordingEffectState>> effects;
  for (int i = 0; i < 3; ++i) {
    effects.emplace_back(new RecordingEffectState);
    effects.back()->SetName(("e" + std::to_string(i)).c_str());
    leaf->AddEffect(effects.back().Get());
  }
  ExpectStreamRoundTrip({leaf.Get()});
  // A stored owner that is not the holder is overruled, whichever record
  // links first.
  effects[1]->SetOwner(stranger.Get());
  // In the first order the holder comes first, in the second an effect and the stranger come
  // before it, so the result cannot depend on which record is read first.
  const std::vector<std::vector<Object*>> orders = {{leaf.Get(), stranger.Get()},
                                                     {effects[2].Get(), stranger.Get(), leaf.Get()}};
  for (const auto& order : orders) {
    const Bytes bytes = SaveBytes(order);
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, bytes));
    Spatial* loaded = nullptr;
    for (int32_t i = 0; i < stream.TopLevelCount(); ++i) {
      auto* s = ObjectCast<Spatial>(stream.TopLevelAt(i));
      // The stranger is loaded as well but has no chain, so the Spatial with effects is the holder
      // in either order.
      if (s && s->GetEffects()) loaded = s;
    }
    ASSERT_NE(loaded, nullptr);
    std::vector<std::string> names;
    for (EffectState* e = loaded->GetEffects(); e; e = e->GetNext()) {
      names.push_back(e->GetName());
      EXPECT_EQ(e->GetOwner(), loaded);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"e0", "e1", "e2"}));
  }
  // Restores the true owner, so the chain and its owners agree again before the objects are
  // released.
  effects[1]->SetOwner(leaf.Get());
}

TEST_F(SpatialTest, EffectPartAndDumps) {
  CountedRef<RecordingEffectState> lone(new RecordingEffectState);
  // The effect's own part is two 4-byte links, the owner and the next effect; both are 0 for an
  // effect that stands alone.
  EXPECT_EQ(lone->StreamBytes(), lone->Object::StreamBytes() + 8);
  SavedScene saved({lone.Get()});
  EXPECT_EQ(saved.Read32(saved.OwnerAt(lone.Get())), 0u);
  EXPECT_EQ(saved.Read32(saved.NextAt(lone.Get())), 0u);
  // Around the single record the file adds 13 bytes.
  EXPECT_EQ(saved.bytes.size(), 13u + static_cast<size_t>(lone->StreamBytes()));

  // The qualified calls in this test build the base class part alone, without the lines of the
  // recording or test subclass.
  std::unique_ptr<DumpTree> effect_dump(lone->EffectState::BuildDumpTree(true));
  EXPECT_EQ(effect_dump->LineCount(), 1);
  EXPECT_STREQ(effect_dump->GetLine(0), "OvkEffectState");
  ASSERT_EQ(effect_dump->ChildCount(), 1);
  EXPECT_TRUE(effect_dump->ChildAt(0)->IsLazy());

  CountedRef<TestLeaf> leaf(new TestLeaf);
  leaf->localTranslate = {1, 2, 3};
  leaf->forceCull = true;
  std::unique_ptr<DumpTree> bare(leaf->Spatial::BuildDumpTree(true));
  ASSERT_EQ(bare->LineCount(), 12);
  EXPECT_STREQ(bare->GetLine(1), "local translate = (x: 1.000000, y: 2.000000, z: 3.000000)");
  EXPECT_STREQ(bare->GetLine(10), "force cull = true");
  EXPECT_STREQ(bare->GetLine(11), "visible = true");
  // With no effects and no states the one child is the base class part; the two groups appear
  // below only once they have something to show.
  EXPECT_EQ(bare->ChildCount(), 1);

  leaf->AddEffect(lone.Get());
  leaf->AttachState(new CullState);
  std::unique_ptr<DumpTree> full(leaf->Spatial::BuildDumpTree(true));
  ASSERT_EQ(full->ChildCount(), 3);
  EXPECT_STREQ(full->ChildAt(1)->GetLine(0), "Effect States");
  EXPECT_EQ(full->ChildAt(1)->ChildCount(), 1);
  EXPECT_STREQ(full->ChildAt(2)->GetLine(0), "Render States");
  EXPECT_EQ(full->ChildAt(2)->ChildCount(), 1);
}

TEST_F(SpatialTest, SearchesTheObjectThenItsStatesNotItsEffects) {
  CountedRef<TestLeaf> leaf(new TestLeaf);
  auto* state = new CullState;
  state->SetName("state");
  leaf->AttachState(state);
  auto* effect = new RecordingEffectState;
  effect->SetName("effect");
  leaf->AddEffect(effect);
  leaf->SetName("leaf");
  EXPECT_EQ(leaf->FindByName("leaf"), leaf.Get());
  EXPECT_EQ(leaf->FindByName("state"), state);
  // The effect hangs on the leaf, but a search from the leaf does not enter the chain. The reverse
  // works: from the effect the search goes through its owner and reaches the owner's states.
  EXPECT_EQ(leaf->FindByName("effect"), nullptr);
  // An effect searches itself, its owner, then the rest of the chain.
  EXPECT_EQ(effect->FindByName("state"), state);
  // Leaf and state now share a name, so the search for all matches has to return both, the object
  // itself ahead of its states.
  state->SetName("leaf");
  std::vector<Object*> found;
  leaf->FindAllByName("leaf", found);
  EXPECT_EQ(found, (std::vector<Object*>{leaf.Get(), state}));
}

}  // namespace
