// BSP nodes: the world plane under any transform, which sides draw in which
// order from where the camera stands and looks, the leaf that holds a point,
// the tree builder's splits, and the stream form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scenegraph/surfaces/bsp_node.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/surfaces/partition/partition_fixture.h"

namespace {

using Log = std::vector<std::string>;

class BspTest : public SurfacesTest {
 protected:
  // A node splitting at z = 0, "P" on its positive side, "N" on its negative.
  CountedRef<BspNode> SplitAtZero() {
    CountedRef<BspNode> node(new BspNode);
    node->modelPlane = {{0.0f, 0.0f, 1.0f}, 0.0f};
    node->PutPositiveSide(Probe("P"));
    node->PutNegativeSide(Probe("N"));
    node->PutChild(BspNode::kCoplanarSlot, Probe("C"));
    node->UpdateWorldData(0.0f, false);
    log_.clear();
    return node;
  }
  float Reach() const { return std::sqrt(1.0f - camera_->GetCornerCosineSquared()); }
};

TEST_F(BspTest, SidesDrawFarFirstAndOnlyWhenAViewRayReachesThem) {
  CountedRef<BspNode> node = SplitAtZero();
  const float r = Reach();
  // A view whose dot product with +z is k.
  const auto along = [](float k) { return Vector3f(std::sqrt(1.0f - k * k), 0.0f, k); };
  struct Case {
    const char* what;
    Vector3f location;
    Vector3f direction;
    Log drawn;
  };
  const Case cases[] = {
      {"positive, toward", {0, 0, 5}, {0, 0, -1}, {"draw N", "draw P"}},
      {"positive, away", {0, 0, 5}, {0, 0, 1}, {"draw P"}},
      {"positive, along the plane", {0, 0, 5}, {1, 0, 0}, {"draw N", "draw P"}},
      {"positive, just inside the reach", {0, 0, 5}, along(r - 0.01f), {"draw N", "draw P"}},
      {"positive, just beyond the reach", {0, 0, 5}, along(r + 0.01f), {"draw P"}},
      {"negative, toward", {0, 0, -5}, {0, 0, 1}, {"draw P", "draw N"}},
      {"negative, away", {0, 0, -5}, {0, 0, -1}, {"draw N"}},
      {"negative, along the plane", {0, 0, -5}, {0, 1, 0}, {"draw P", "draw N"}},
      {"negative, just inside the reach", {0, 0, -5}, along(-(r - 0.01f)), {"draw P", "draw N"}},
      {"negative, just beyond the reach", {0, 0, -5}, along(-(r + 0.01f)), {"draw N"}},
      {"in the plane, looking up", {0, 0, 0}, {0, 0, 1}, {"draw P"}},
      {"in the plane, looking down", {0, 0, 0}, {0, 0, -1}, {"draw N"}},
      {"in the plane, along it", {0, 0, 0}, {1, 0, 0}, {"draw N", "draw P"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Look(c.location, c.direction);
    log_.clear();
    node->Draw(renderer_.Get());
    EXPECT_EQ(log_, c.drawn);
  }
}

TEST_F(BspTest, HiddenSidesAndAMissingCameraDrawNothing) {
  CountedRef<BspNode> node = SplitAtZero();
  Look({0, 0, 5}, {0, 0, -1});
  node->NegativeSide()->visible = false;
  node->Draw(renderer_.Get());
  EXPECT_EQ(log_, (Log{"draw P"}));
  node->NegativeSide()->visible = true;
  node->PositiveSide()->forceCull = true;
  log_.clear();
  node->Draw(renderer_.Get());
  EXPECT_EQ(log_, (Log{"draw N"}));
  renderer_->SetCamera(nullptr);
  log_.clear();
  node->Draw(renderer_.Get());
  EXPECT_TRUE(log_.empty());
}

TEST_F(BspTest, WorldPlaneFollowsRotationTranslationAndNonUniformScale) {
  CountedRef<BspNode> node = SplitAtZero();
  node->modelPlane = {{0.0f, 2.0f, 2.0f}, 2.0f};  // not unit: y + z = 1
  Vector3f axis(0.3f, 1.0f, 0.2f);
  axis.Normalize();
  node->localRotate = Quaternion::FromAxisAngle(0.7f, axis);
  node->localTranslate = {4.0f, -1.0f, 2.5f};
  node->localScale = {1.0f, 3.0f, 0.5f};
  node->UpdateWorldData(0.0f, false);
  const Plane& world = node->worldPlane;
  EXPECT_NEAR(world.normal.Length(), 1.0f, 1e-5f);
  // Points of the model plane land on the world plane; points off it keep their side.
  const Vector3f on[] = {{0, 1, 0}, {3, 0, 1}, {-2, 4, -3}};
  for (const Vector3f& p : on) EXPECT_NEAR(node->WorldDistance(node->worldMatrix.TransformPoint(p)), 0.0f, 1e-4f);
  const Vector3f off[] = {{0, 2, 0.5f}, {1, -1, -1}, {5, 0.2f, 0.9f}};
  for (const Vector3f& p : off) {
    const float model = node->modelPlane.normal.Dot(p) - node->modelPlane.constant;
    EXPECT_EQ(node->WorldDistance(node->worldMatrix.TransformPoint(p)) > 0.0f, model > 0.0f);
  }
  // The camera at a world point over the model plane's positive side, looking away.
  const Vector3f eye = node->worldMatrix.TransformPoint({0, 3, 3});
  Look(eye, world.normal);
  log_.clear();
  node->Draw(renderer_.Get());
  EXPECT_EQ(log_, (Log{"draw P"}));
  // A zero model normal gives the zero plane.
  node->modelPlane = {};
  node->UpdateWorldData(0.0f, false);
  EXPECT_EQ(node->worldPlane.normal, Vector3f::ZERO);
  EXPECT_EQ(node->worldPlane.constant, 0.0f);
}

// A mirror (scale -1 along x) takes the model plane x = 2 to x = -2 and the
// model's positive side (x > 2) to x < -2: the world normal turns to
// (-1, 0, 0), with constant 2, so that the sides stay with their points.
TEST_F(BspTest, AMirroredNodeTurnsItsWorldNormalWithItsPoints) {
  CountedRef<BspNode> node = SplitAtZero();
  node->modelPlane = {{1, 0, 0}, 2};
  node->localScale = {-1, 1, 1};
  node->UpdateWorldData(0.0f, false);
  ASSERT_LT(node->worldMatrix(0, 0), 0.0f);
  EXPECT_EQ(node->worldPlane.normal, Vector3f(-1, 0, 0));
  EXPECT_FLOAT_EQ(node->worldPlane.constant, 2.0f);
  EXPECT_GT(node->WorldDistance({-3, 0, 0}), 0.0f);
  EXPECT_LT(node->WorldDistance({-1, 0, 0}), 0.0f);
}

TEST_F(BspTest, LocateLeafWalksDownToTheLeaf) {
  // root splits x = 0; positive: a node splitting y = 0 with two leaves;
  // negative: a plain Node.
  CountedRef<BspNode> root(new BspNode);
  root->modelPlane = {{1, 0, 0}, 0};
  auto* inner = new BspNode;
  inner->modelPlane = {{0, 1, 0}, 0};
  auto* upper = new BspNode;
  auto* lower = new BspNode;
  upper->PutChild(BspNode::kCoplanarSlot, Probe("contents"));  // a leaf may hold a coplanar child
  inner->PutPositiveSide(upper);
  inner->PutNegativeSide(lower);
  root->PutPositiveSide(inner);
  root->PutNegativeSide(new Node);
  root->UpdateWorldData(0.0f, false);
  struct Case {
    Vector3f point;
    BspNode* leaf;
  };
  const Case cases[] = {
      {{1, 1, 0}, upper}, {{1, -1, 0}, lower}, {{1, 0, 0}, upper},  // on a plane: positive
      {{0, -1, 0}, lower}, {{-1, 1, 0}, nullptr},                    // a plain Node: null
  };
  for (const Case& c : cases) EXPECT_EQ(root->LocateLeaf(c.point), c.leaf);
  // A node without sides is its own leaf; an empty chosen side gives null.
  EXPECT_EQ(upper->LocateLeaf({5, 5, 5}), upper);
  CountedRef<Spatial> taken = inner->TakeNegativeSide();
  EXPECT_EQ(root->LocateLeaf({1, -1, 0}), nullptr);
}

// A random three-level tree of transformed nodes against the brute-force
// answer: the leaf whose every ancestor's world plane puts the point on its
// side.
TEST_F(BspTest, LocateLeafAgreesWithBruteForceInATransformedTree) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const auto plane = [&] {
    Vector3f n(unit(random), unit(random), unit(random));
    return Plane(n, unit(random));
  };
  CountedRef<BspNode> root(new BspNode);
  struct Path {
    BspNode* leaf;
    std::vector<std::pair<BspNode*, bool>> steps;  // node, positive side taken
  };
  std::vector<Path> paths;
  root->modelPlane = plane();
  root->localTranslate = {1, 2, 3};
  for (bool p : {true, false}) {
    auto* mid = new BspNode;
    mid->modelPlane = plane();
    mid->localRotate = Quaternion::FromAxisAngle(unit(random) * 3.0f, Vector3f(0, 0, 1));
    mid->localScale = {2.0f, 0.5f, 1.5f};
    p ? root->PutPositiveSide(mid) : root->PutNegativeSide(mid);
    for (bool q : {true, false}) {
      auto* low = new BspNode;
      low->modelPlane = plane();
      low->localTranslate = {unit(random), unit(random), unit(random)};
      q ? mid->PutPositiveSide(low) : mid->PutNegativeSide(low);
      for (bool r : {true, false}) {
        auto* leaf = new BspNode;
        r ? low->PutPositiveSide(leaf) : low->PutNegativeSide(leaf);
        paths.push_back({leaf, {{root.Get(), p}, {mid, q}, {low, r}}});
      }
    }
  }
  root->UpdateWorldData(0.0f, false);
  for (int i = 0; i < 500; ++i) {
    const Vector3f point(unit(random) * 6.0f, unit(random) * 6.0f, unit(random) * 6.0f);
    BspNode* expected = nullptr;
    for (const Path& path : paths) {
      bool inside = true;
      for (const auto& [node, positive] : path.steps) inside &= (node->WorldDistance(point) >= 0.0f) == positive;
      if (inside) expected = path.leaf;
    }
    ASSERT_EQ(root->LocateLeaf(point), expected) << i;
  }
}

// --- the builder ---

float Area(const BspTriangle& t) {
  return 0.5f * (t.positions[1] - t.positions[0]).Cross(t.positions[2] - t.positions[0]).Length();
}

BspTriangle Triangle(Vector3f a, Vector3f b, Vector3f c) { return {{a, b, c}, std::nullopt, std::nullopt, std::nullopt}; }

TEST_F(BspTest, OneTriangleGivesALeafWithItsPlane) {
  CountedRef<BspTree> tree(new BspTree({Triangle({0, 0, 2}, {1, 0, 2}, {0, 1, 2})}));
  EXPECT_EQ(tree->modelPlane.normal, Vector3f(0, 0, 1));
  EXPECT_FLOAT_EQ(tree->modelPlane.constant, 2.0f);
  EXPECT_EQ(tree->GetUsed(), 0);
}

// The split cases against the plane z = 0: the pieces' areas sum to the
// triangle's, each lies on its side, and each faces as the triangle does.
TEST_F(BspTest, SplitsKeepAreaSideAndWinding) {
  const Plane plane{{0, 0, 1}, 0};
  struct Case {
    const char* what;
    BspTriangle triangle;
    size_t positive, negative;
  };
  BspTriangle with_attributes = Triangle({0, 0, 1}, {2, 0, -1}, {0, 2, -1});
  with_attributes.normals = std::array<Vector3f, 3>{Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
  with_attributes.colors = std::array<ColorRGB, 3>{ColorRGB(1, 0, 0), ColorRGB(0, 1, 0), ColorRGB(0, 0, 1)};
  with_attributes.uvs = std::array<Vector2f, 3>{Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
  const Case cases[] = {
      {"one vertex in the plane", Triangle({0, 0, 0}, {1, 1, 1}, {1, -1, -1}), 1, 1},
      {"the lone vertex positive", Triangle({0, 0, 1}, {1, 0, -1}, {0, 1, -2}), 1, 2},
      {"the lone vertex negative", Triangle({0, 1, 2}, {0, 0, -1}, {1, 0, 3}), 2, 1},
      {"the lone vertex first of the pair (2, 0)", Triangle({1, 0, -1}, {0, 1, -2}, {0, 0, 1}), 1, 2},
      {"with attributes", with_attributes, 1, 2},
      {"all positive", Triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 2}), 1, 0},
      {"in the plane", Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 1e-8f}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BspTriangle> positive, negative;
    BspTree::SortTriangle(plane, c.triangle, positive, negative);
    ASSERT_EQ(positive.size(), c.positive);
    ASSERT_EQ(negative.size(), c.negative);
    if (c.positive + c.negative == 0) continue;
    const Plane facing = Plane::FromPoints(c.triangle.positions[0], c.triangle.positions[1], c.triangle.positions[2]);
    float area = 0.0f;
    for (auto* list : {&positive, &negative}) {
      const float sign = list == &positive ? 1.0f : -1.0f;
      for (const BspTriangle& piece : *list) {
        area += Area(piece);
        for (const Vector3f& p : piece.positions) EXPECT_GE(sign * p.z, -1e-6f);
        const Plane piece_plane = Plane::FromPoints(piece.positions[0], piece.positions[1], piece.positions[2]);
        EXPECT_NEAR(piece_plane.normal.Dot(facing.normal), 1.0f, 1e-5f);
        EXPECT_EQ(piece.normals.has_value(), c.triangle.normals.has_value());
        EXPECT_EQ(piece.colors.has_value(), c.triangle.colors.has_value());
        EXPECT_EQ(piece.uvs.has_value(), c.triangle.uvs.has_value());
        if (piece.normals) {
          for (const Vector3f& n : *piece.normals) EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
        }
      }
    }
    EXPECT_NEAR(area, Area(c.triangle), 1e-5f);
  }
  // The cut of edge 0-1 of the attributed triangle sits at its middle.
  std::vector<BspTriangle> positive, negative;
  BspTree::SortTriangle(plane, with_attributes, positive, negative);
  const BspTriangle& top = positive[0];
  for (int i = 0; i < 3; ++i) {
    if (top.positions[i] == Vector3f(1, 0, 0)) {
      EXPECT_FLOAT_EQ((*top.colors)[i].r, 0.5f);
      EXPECT_FLOAT_EQ((*top.uvs)[i].x, 0.5f);
      EXPECT_NEAR((*top.normals)[i].x, std::sqrt(0.5f), 1e-6f);
    }
  }
}

TEST_F(BspTest, BuilderSortsChildrenFacingAsTheSplitTriangle) {
  // The first triangle gives z = 0; the second crosses it, its pieces make
  // both children, whose planes face as the second triangle does.
  const BspTriangle crossing = Triangle({0, 0, 1}, {1, 0, -1}, {0, 1, -2});
  CountedRef<BspTree> tree(new BspTree({Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), crossing}));
  const Plane facing = Plane::FromPoints(crossing.positions[0], crossing.positions[1], crossing.positions[2]);
  auto* positive = ObjectCast<BspTree>(tree->PositiveSide().Get());
  auto* negative = ObjectCast<BspTree>(tree->NegativeSide().Get());
  ASSERT_NE(positive, nullptr);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(tree->ChildAt(BspNode::kCoplanarSlot), nullptr);
  EXPECT_NEAR(positive->modelPlane.normal.Dot(facing.normal), 1.0f, 1e-5f);
  EXPECT_NEAR(negative->modelPlane.normal.Dot(facing.normal), 1.0f, 1e-5f);
  // The negative side had two pieces of one plane: the second lies in the first's.
  EXPECT_EQ(negative->GetUsed(), 0);
}

TEST_F(BspTest, DegenerateTrianglesAreDroppedNotTakenAsThePlane) {
  CountedRef<BspTree> tree(new BspTree({Triangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2}),  // collinear
                                        Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                        Triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}),
                                        Triangle({0, 0, -1}, {1, 0, -1}, {0, 1, -1})}));
  EXPECT_EQ(tree->modelPlane.normal, Vector3f(0, 0, 1));
  EXPECT_NE(tree->PositiveSide(), nullptr);
  EXPECT_NE(tree->NegativeSide(), nullptr);
  // Only degenerate triangles: a leaf with the zero plane.
  CountedRef<BspTree> empty(new BspTree({Triangle({0, 0, 0}, {0, 0, 0}, {1, 0, 0})}));
  EXPECT_EQ(empty->modelPlane.normal, Vector3f::ZERO);
  EXPECT_EQ(empty->GetUsed(), 0);
}

// --- streams ---

TEST_F(BspTest, StreamsKeepTheModelPlaneAndTheRefreshRebuildsTheWorldPlane) {
  ExpectRegistryRoundTrips();
  CountedRef<BspNode> node = SplitAtZero();
  node->modelPlane = {{0.0f, 0.6f, 0.8f}, 1.5f};
  node->localTranslate = {0, 0, 2};
  CountedRef<BspTree> tree(new BspTree({Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                        Triangle({0, 0, 1}, {1, 0, -1}, {0, 1, -2})}));
  EXPECT_EQ(node->StreamBytes(), node->Node::StreamBytes() + 16);
  EXPECT_EQ(tree->StreamBytes(), tree->Node::StreamBytes() + 16);
  const std::vector<uint8_t> bytes = ExpectStreamRoundTrip({node.Get(), tree.Get()});
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* loaded = ObjectCast<BspNode>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->modelPlane.normal, node->modelPlane.normal);
  EXPECT_EQ(loaded->modelPlane.constant, 1.5f);
  EXPECT_EQ(loaded->worldPlane.normal, Vector3f::ZERO);
  loaded->UpdateWorldData(0.0f, false);
  node->UpdateWorldData(0.0f, false);
  EXPECT_EQ(loaded->worldPlane.normal, node->worldPlane.normal);
  EXPECT_EQ(loaded->worldPlane.constant, node->worldPlane.constant);
  auto* loaded_tree = ObjectCast<BspTree>(stream.TopLevelAt(1));
  ASSERT_NE(loaded_tree, nullptr);
  EXPECT_NE(ObjectCast<BspTree>(loaded_tree->PositiveSide().Get()), nullptr);
}

}  // namespace
