// TerrainPage: the block quadtree and dependency records of the set-up, the
// block queue, retriangulation, heights, the draw-time simplification with
// its culling and stitching, and the stream part with the streams that must
// fail to load.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/math/oriented_frustum.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "scenegraph/surfaces/terrain_page.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/support/recording_renderer.h"

namespace {

class RegisterClasses : public ::testing::Environment {
 public:
  void SetUp() override { register_scene_graph_classes(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

using TerrainPageTest = LiveObjectTest;
using Sample = std::function<uint16_t(int32_t column, int32_t row)>;

CountedRef<TerrainPage> MakePage(int32_t n, const Sample& sample, Vector2f origin = {}, float minimum = 0.0f,
                                 float maximum = 65535.0f, float spacing = 1.0f) {
  std::unique_ptr<uint16_t[]> heights(new uint16_t[size_t(n * n)]);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) heights[size_t(c + n * r)] = sample(c, r);
  return CountedRef<TerrainPage>(
      new TerrainPage(uint16_t(n), std::move(heights), origin, minimum, maximum, spacing));
}

// Hills of several sizes everywhere, so that the detail a view needs
// depends on the distance.
uint16_t Hills(int32_t c, int32_t r) {
  const double h = 30000 + 9000 * std::sin(0.37 * c) * std::cos(0.29 * r) + 4000 * std::sin(1.3 * c + 0.7 * r) +
                   2500 * std::cos(2.1 * r - 0.4 * c);
  return uint16_t(std::lround(h));
}

struct Triangle {
  Vector3f p[3];
  int32_t index[3];
};

std::vector<Triangle> TrianglesOf(const TerrainPage& page) {
  std::vector<Triangle> out;
  for (int32_t t = 0; t < page.triangleQuantity; ++t) {
    Triangle tri;
    for (int k = 0; k < 3; ++k) {
      tri.index[k] = page.indices->GetArray()[3 * t + k];
      tri.p[k] = page.vertices->GetArray()[tri.index[k]];
    }
    out.push_back(tri);
  }
  return out;
}

float CrossZ(const Triangle& t) {
  const Vector3f a = t.p[1] - t.p[0], b = t.p[2] - t.p[0];
  return a.x * b.y - a.y * b.x;
}

// Every vertex enabled and the root queued as visible: the finest mesh.
void ShowEverything(TerrainPage& page) {
  const int32_t grid = int32_t(page.GetSize()) * page.GetSize();
  for (int32_t g = 0; g < grid; ++g) page.GetVertexRecords()[g].Enable();
  page.GetBlocks()[0].flags |= TerrainLodBlock::kVisible;
}

// A camera at the location looking down -z, up +y, with a symmetric
// frustum of the given half extent at near 1.
CountedRef<Camera> LookingDown(const Vector3f& location, float half_extent, float far = 1000.0f) {
  CountedRef<Camera> camera(new Camera);
  camera->SetFrame(location, Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
  camera->SetFrustum(1.0f, far, -half_extent, half_extent, half_extent, -half_extent);
  return camera;
}

struct View {
  CountedRef<RecordingRenderer> renderer{new RecordingRenderer(640, 480)};
  explicit View(Camera* camera) { renderer->SetCamera(camera); }
  int32_t Draws() const { return int32_t(renderer->ArgumentsOf("DrawTriMesh").size()); }
};

// A renderer 100 wide whose camera gives the page a world tolerance of
// exactly 1: (2 x 0.5 x 100 / (1 x 100))².
CountedRef<RecordingRenderer> WithToleranceOne(TerrainPage& page) {
  CountedRef<Camera> camera(new Camera);
  camera->SetFrustum(1.0f, 10.0f, -0.5f, 0.5f, 0.5f, -0.5f);
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer(100, 100));
  renderer->SetCamera(camera.Get());
  page.SetPixelTolerance(renderer.Get(), 100.0f);
  return renderer;
}

// --- set-up ---

TEST_F(TerrainPageTest, TheDependencyTableOfAFiveByFivePage) {
  CountedRef<TerrainPage> page = MakePage(5, [](int32_t, int32_t) { return uint16_t(0); });
  // (first, second) of every grid vertex, -1 for none, worked out by hand
  // from the root (anti-diagonal) and its four children.
  const int32_t expected[25][2] = {
      {-1, -1}, {6, -1},  {12, -1}, {8, -1},  {-1, -1},  //
      {-1, 6},  {10, 2},  {6, 8},   {2, 14},  {8, -1},   //
      {-1, 12}, {16, 6},  {20, 4},  {18, 8},  {12, -1},  //
      {-1, 16}, {10, 22}, {16, 18}, {22, 14}, {18, -1},  //
      {-1, -1}, {-1, 16}, {-1, 12}, {-1, 18}, {-1, -1},
  };
  const TerrainLodVertex* records = page->GetVertexRecords();
  auto number = [records](const TerrainLodVertex* v) { return v ? int32_t(v - records) : -1; };
  for (int32_t g = 0; g < 25; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(number(records[g].first), expected[g][0]);
    EXPECT_EQ(number(records[g].second), expected[g][1]);
    EXPECT_FALSE(records[g].enabled);
  }
  struct BlockCase {
    uint8_t x, y, stride;
    bool anti;
  };
  const BlockCase blocks[5] = {{0, 0, 2, true}, {0, 0, 1, true}, {2, 0, 1, false}, {0, 2, 1, false}, {2, 2, 1, true}};
  ASSERT_EQ(page->GetBlockQuantity(), 5);
  for (int i = 0; i < 5; ++i) {
    const TerrainLodBlock& b = page->GetBlocks()[i];
    EXPECT_EQ(b.x, blocks[i].x) << i;
    EXPECT_EQ(b.y, blocks[i].y) << i;
    EXPECT_EQ(b.stride, blocks[i].stride) << i;
    EXPECT_EQ(b.flags, blocks[i].anti ? TerrainLodBlock::kAntiDiagonal : 0) << i;
    EXPECT_EQ(b.deltaLow, 0.0f);
    EXPECT_EQ(b.deltaHigh, FLT_MAX);
  }
}

TEST_F(TerrainPageTest, SetUpSizesTheQuadtreeAndQueueAndStartsFromTheRoot) {
  struct Case {
    int32_t n, blocks, capacity;
  };
  for (const Case& c : {Case{3, 1, 1}, Case{5, 5, 4}, Case{9, 21, 16}, Case{33, 341, 256}, Case{129, 5461, 4096}}) {
    SCOPED_TRACE(c.n);
    CountedRef<TerrainPage> page = MakePage(c.n, Hills, {2, 3}, -10.0f, 90.0f, 0.5f);
    EXPECT_EQ(page->GetBlockQuantity(), c.blocks);
    EXPECT_EQ(page->GetQueueCapacity(), c.capacity);
    EXPECT_EQ(page->GetQueuedCount(), 1);
    EXPECT_EQ(page->QueueAt(0), 0);
    EXPECT_EQ(page->GetQueueFront(), 0);
    EXPECT_EQ(page->GetBlocksToProcess(), 0);
    EXPECT_EQ(page->GetPixelTolerance(), 1.0f);
    EXPECT_EQ(page->GetWorldTolerance(), -1.0f);
    EXPECT_TRUE(page->NeedsRetriangulation());
    EXPECT_EQ(page->vertexQuantity, c.n * c.n);
    EXPECT_EQ(page->triangleQuantity, 2 * (c.n - 1) * (c.n - 1));
    EXPECT_EQ(page->indices->GetCount(), 6 * (c.n - 1) * (c.n - 1));
    // The last block has stride 1, and block 0's stride halves down to it.
    EXPECT_EQ(page->GetBlocks()[c.blocks - 1].stride, 1);
    EXPECT_EQ(page->GetBlocks()[0].stride, (c.n - 1) / 2);
  }
}

TEST_F(TerrainPageTest, DeltasBoxesAndTheModelBoundOfAKnownField) {
  // A ramp has no error anywhere; one raised sample at (2, 1) is the right
  // midpoint of block 1 and the left midpoint of block 2.
  const int32_t raise = 2000;
  CountedRef<TerrainPage> page = MakePage(
      5, [&](int32_t c, int32_t r) { return uint16_t(1000 + 500 * c + 250 * r + (c == 2 && r == 1 ? raise : 0)); },
      {10, 20}, -5.0f, 65530.0f, 2.0f);
  const float m = (65530.0f + 5.0f) * 1.5259022e-05f;
  const float e2 = float(raise) * m * float(raise) * m;
  struct Expect {
    float edges[4], centre, maximum;
  };
  const Expect expect[5] = {{{0, 0, 0, 0}, 0, e2},
                            {{0, e2, 0, 0}, 0, e2},
                            {{0, 0, 0, e2}, 0, e2},
                            {{0, 0, 0, 0}, 0, 0},
                            {{0, 0, 0, 0}, 0, 0}};
  const float slack = 1e-3f * e2;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TerrainLodBlock& b = page->GetBlocks()[i];
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(b.edgeDelta[k], expect[i].edges[k], slack) << k;
    EXPECT_NEAR(b.centreDelta, expect[i].centre, slack);
    EXPECT_NEAR(b.maximumDelta, expect[i].maximum, slack);
    // x and y of the block's first and last corners; z the range of its
    // samples: the lowest at its first corner, the highest at the raised
    // sample or else at the far corner.
    const float x0 = 10 + 2.0f * b.x, y0 = 20 + 2.0f * b.y, side = 2 * 2.0f * b.stride;
    EXPECT_FLOAT_EQ(b.boxMinimum.x, x0);
    EXPECT_FLOAT_EQ(b.boxMinimum.y, y0);
    EXPECT_FLOAT_EQ(b.boxMaximum.x, x0 + side);
    EXPECT_FLOAT_EQ(b.boxMaximum.y, y0 + side);
    const uint16_t first = uint16_t(b.x + 5 * b.y), last = uint16_t(first + 2 * b.stride * 6);
    EXPECT_FLOAT_EQ(b.boxMinimum.z, page->HeightAt(first));
    const bool holds_raise = i <= 2;
    EXPECT_FLOAT_EQ(b.boxMaximum.z, holds_raise ? page->HeightAt(7) : page->HeightAt(last));
  }
  // The root's box gives the model bound.
  const TerrainLodBlock& root = page->GetBlocks()[0];
  EXPECT_FLOAT_EQ(page->modelBound.centre.x, 14.0f);
  EXPECT_FLOAT_EQ(page->modelBound.centre.y, 24.0f);
  EXPECT_FLOAT_EQ(page->modelBound.centre.z, (root.boxMinimum.z + root.boxMaximum.z) / 2);
  EXPECT_FLOAT_EQ(page->modelBound.radius, ((root.boxMaximum - root.boxMinimum) * 0.5f).Length());
  EXPECT_FLOAT_EQ(page->HeightAt(0), -5.0f + 1000 * m);
}

// --- the queue ---

TEST_F(TerrainPageTest, TheQueueWrapsAndRefusesAPushWhenFull) {
  CountedRef<TerrainPage> page = MakePage(5, Hills);
  EXPECT_EQ(page->PopBlock(), 0);
  EXPECT_EQ(page->GetQueuedCount(), 0);
  for (uint16_t b = 1; b <= 4; ++b) EXPECT_TRUE(page->PushBlock(b));
  // Front and back meet at 1: full, and the fourth entry sits at 0.
  EXPECT_EQ(page->GetQueueFront(), 1);
  EXPECT_EQ(page->GetQueueBack(), 1);
  EXPECT_FALSE(page->PushBlock(3));
  EXPECT_EQ(page->GetQueuedCount(), 4);
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(page->QueueAt(i), i + 1);
  EXPECT_EQ(page->PopBlock(), 1);
  EXPECT_EQ(page->PopBlock(), 2);
  EXPECT_EQ(page->PopBlock(), 3);
  EXPECT_EQ(page->GetQueueFront(), 0);
  EXPECT_EQ(page->PopBlock(), 4);

  // Capacity 1 at N = 3: the root goes round and round.
  CountedRef<TerrainPage> small = MakePage(3, Hills);
  EXPECT_FALSE(small->PushBlock(0));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(small->PopBlock(), 0);
    EXPECT_TRUE(small->PushBlock(0));
    EXPECT_EQ(small->QueueAt(0), 0);
  }
}

TEST_F(TerrainPageTest, WrappedAndFullQueuesAreWalkedWhole) {
  // The four children of a 5 x 5 page, each visible with no midpoint
  // enabled: two triangles each.
  struct Case {
    const char* what;
    int pops_before;  // children pushed after this many pops of a full queue
    int drop;         // then popped again
  };
  for (const Case& c : {Case{"full, front == back", 0, 0}, Case{"wrapped, front after back", 2, 1}}) {
    SCOPED_TRACE(c.what);
    CountedRef<TerrainPage> page = MakePage(5, Hills);
    page->PopBlock();
    for (uint16_t b = 1; b <= 4; ++b) page->PushBlock(b);
    for (int k = 0; k < c.pops_before; ++k) page->PushBlock(page->PopBlock());
    for (int k = 0; k < c.drop; ++k) page->PopBlock();
    for (int i = 1; i <= 4; ++i) page->GetBlocks()[i].flags |= TerrainLodBlock::kVisible;
    CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
    page->Draw(renderer.Get());
    EXPECT_EQ(page->triangleQuantity, 2 * page->GetQueuedCount());
    EXPECT_EQ(page->GetIndexCount(), 3u * uint32_t(page->triangleQuantity));
  }
}

// --- retriangulation and heights ---

TEST_F(TerrainPageTest, EverythingEnabledGivesTheUnitTrianglesAllWoundUp) {
  for (const int32_t n : {3, 9, 33, 129}) {
    SCOPED_TRACE(n);
    CountedRef<TerrainPage> page = MakePage(n, Hills, {-3, 5}, 0.0f, 8.0f, 0.25f);
    ShowEverything(*page);
    CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
    page->Draw(renderer.Get());
    EXPECT_FALSE(page->NeedsRetriangulation());
    ASSERT_EQ(page->triangleQuantity, 2 * (n - 1) * (n - 1));
    EXPECT_EQ(page->vertexQuantity, n * n);
    EXPECT_EQ(renderer->ArgumentsOf("DrawTriMesh"), std::vector<const void*>{page.Get()});
    int bad = 0;
    std::set<std::pair<int, int>> cells;
    for (const Triangle& t : TrianglesOf(*page)) {
      for (int k = 0; k < 3; ++k) bad += t.index[k] >= 0 && t.index[k] < page->vertexQuantity ? 0 : 1;
      // Half a cell each, wound counter-clockwise seen from +z.
      bad += std::fabs(CrossZ(t) - 0.0625f) < 1e-5f ? 0 : 1;
      const Vector3f centre = (t.p[0] + t.p[1] + t.p[2]) * (1.0f / 3);
      cells.insert({int(std::floor((centre.x + 3) * 4)), int(std::floor((centre.y - 5) * 4))});
      // Texture coordinates follow the grid.
      for (int k = 0; k < 3; ++k) {
        const Vector2f uv = page->textures[0]->GetArray()[t.index[k]];
        bad += std::fabs(uv.x - (t.p[k].x + 3) * 4 / float(n - 1)) < 1e-5f ? 0 : 1;
      }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(int32_t(cells.size()), (n - 1) * (n - 1));
  }
}

TEST_F(TerrainPageTest, TheRootAloneGivesTwoTrianglesAlongItsAntiDiagonal) {
  for (const int32_t n : {3, 17}) {
    SCOPED_TRACE(n);
    CountedRef<TerrainPage> page = MakePage(n, Hills);
    // Only the corners the root's split needs.
    page->GetVertexRecords()[n - 1].Enable();
    page->GetVertexRecords()[n * (n - 1)].Enable();
    page->GetBlocks()[0].flags |= TerrainLodBlock::kVisible;
    CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
    page->Draw(renderer.Get());
    ASSERT_EQ(page->triangleQuantity, 2);
    const float far = float(n - 1);
    const std::vector<Triangle> tris = TrianglesOf(*page);
    // Right angles at (0, 0) and (N-1, N-1), the hypotenuse from (0, N-1)
    // to (N-1, 0).
    const Vector3f corners[2][3] = {{{0, 0, 0}, {0, far, 0}, {far, 0, 0}}, {{far, far, 0}, {far, 0, 0}, {0, far, 0}}};
    for (int t = 0; t < 2; ++t) {
      std::set<std::pair<float, float>> seen, wanted;
      for (int k = 0; k < 3; ++k) {
        seen.insert({tris[size_t(t)].p[k].x, tris[size_t(t)].p[k].y});
        wanted.insert({corners[t][k].x, corners[t][k].y});
      }
      EXPECT_EQ(seen, wanted) << t;
      EXPECT_GT(CrossZ(tris[size_t(t)]), 0.0f);
    }
    EXPECT_EQ(page->vertexQuantity, 4);
  }
}

TEST_F(TerrainPageTest, OnlyTrianglesThatFitTheArraysAreEmittedAndCounted) {
  const int32_t n = 9;
  struct Case {
    const char* what;
    int32_t vertices, texture, index_count;
  };
  const Case cases[] = {
      {"indices for 10 triangles and a part", 81, 81, 31},
      {"room for 20 vertices", 20, 81, 384},
      {"a texture set of 12", 81, 12, 384},
      {"no index room at all", 81, 81, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<TerrainPage> page = MakePage(n, Hills);
    page->vertices = new SmartVector3fDataContainer(c.vertices);
    page->textures[0] = new SmartVector2fDataContainer(c.texture);
    page->indices = new SmartIntDataContainer(c.index_count);
    ShowEverything(*page);
    CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
    page->Draw(renderer.Get());
    const int32_t room = std::min(c.vertices, c.texture);
    EXPECT_LE(page->vertexQuantity, room);
    EXPECT_LE(3 * page->triangleQuantity, c.index_count);
    EXPECT_EQ(page->GetIndexCount(), 3u * uint32_t(page->triangleQuantity));
    for (int32_t i = 0; i < 3 * page->triangleQuantity; ++i) EXPECT_LT(page->indices->GetArray()[i], page->vertexQuantity);
    if (c.index_count < 3 * 128) {
      EXPECT_EQ(page->triangleQuantity, c.index_count / 3);
    } else {
      // Filled as far as the vertices go.
      EXPECT_GE(page->vertexQuantity, room - 2);
    }
    EXPECT_EQ(renderer->ArgumentsOf("DrawTriMesh").size(), page->triangleQuantity > 0 ? 1u : 0u);
  }
}

TEST_F(TerrainPageTest, HeightsMatchTheEmittedTrianglesAndFailOutsideTheGrid) {
  for (const int32_t n : {3, 9, 33, 129}) {
    SCOPED_TRACE(n);
    const Vector2f origin(-7.0f, 2.5f);
    const float spacing = 0.75f;
    CountedRef<TerrainPage> page = MakePage(n, Hills, origin, -20.0f, 40.0f, spacing);
    ShowEverything(*page);
    CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
    page->Draw(renderer.Get());
    const std::vector<Triangle> tris = TrianglesOf(*page);
    const float size = spacing * float(n - 1);
    std::mt19937 random(67);
    std::uniform_real_distribution<float> along(0.0f, size);
    int checked = 0;
    for (int k = 0; k < 300; ++k) {
      const float x = origin.x + along(random), y = origin.y + along(random);
      const float h = page->GetHeight(x, y);
      if (h == FLT_MAX) continue;  // on the far edge by rounding
      for (const Triangle& t : tris) {
        const Vector3f& a = t.p[0];
        const Vector3f& b = t.p[1];
        const Vector3f& c = t.p[2];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        const float u = ((b.x - x) * (c.y - y) - (b.y - y) * (c.x - x)) / area;
        const float v = ((c.x - x) * (a.y - y) - (c.y - y) * (a.x - x)) / area;
        const float w = 1.0f - u - v;
        if (u < -1e-5f || v < -1e-5f || w < -1e-5f) continue;
        EXPECT_NEAR(h, u * a.z + v * b.z + w * c.z, 2e-3f) << x << ", " << y;
        ++checked;
        break;
      }
    }
    EXPECT_GT(checked, 250);
    // Samples, then the points that fail.
    for (const int32_t g : {0, n + 1, n * n / 2, n * (n - 1) - 2}) {
      const float x = origin.x + spacing * float(g % n), y = origin.y + spacing * float(g / n);
      EXPECT_FLOAT_EQ(page->GetHeight(x, y), page->HeightAt(uint16_t(g))) << g;
    }
    const float nan = std::nanf("");
    const float outside[][2] = {{origin.x - 0.01f, origin.y + 1},
                                {origin.x + 1, origin.y - 0.01f},
                                {origin.x + size, origin.y + 1},
                                {origin.x + 1, origin.y + size},
                                {origin.x + size + 5, origin.y + size + 5},
                                {nan, origin.y + 1},
                                {origin.x + 1, nan},
                                {INFINITY, origin.y},
                                {origin.x, -INFINITY}};
    for (const auto& p : outside) EXPECT_EQ(page->GetHeight(p[0], p[1]), FLT_MAX) << p[0] << ", " << p[1];
  }
}

TEST_F(TerrainPageTest, EnablingIsTransitiveAndDisablingFollowsEnabledDependencies) {
  CountedRef<TerrainPage> page = MakePage(5, Hills);
  TerrainLodVertex* v = page->GetVertexRecords();
  auto enabled = [v] {
    std::set<int> on;
    for (int g = 0; g < 25; ++g)
      if (v[g].enabled) on.insert(g);
    return on;
  };
  // 1 needs 6; 6 needs 10 and 2; 10 and 2 need 12; 12 needs 20 and 4.
  v[1].Enable();
  EXPECT_EQ(enabled(), (std::set<int>{1, 2, 4, 6, 10, 12, 20}));
  v[23].Enable();
  EXPECT_EQ(enabled(), (std::set<int>{1, 2, 4, 6, 10, 12, 14, 18, 20, 22, 23}));
  // Disabling 1 goes down through the enabled ones: 6, 10, 2, 12, 20, 4.
  v[1].Disable();
  EXPECT_EQ(enabled(), (std::set<int>{14, 18, 22, 23}));
  // A disabled dependency stops the walk.
  for (int g = 0; g < 25; ++g) v[g].Enable();
  v[6].enabled = false;
  v[1].Disable();
  EXPECT_EQ(enabled().size(), 23u);
  EXPECT_FALSE(v[1].enabled);
  EXPECT_TRUE(v[10].enabled);
  EXPECT_TRUE(v[2].enabled);
}

// --- the draw's simplification ---

struct Counts {
  int interior_twice = 0, border_once = 0, wrong = 0;
};

// Each edge of the mesh with the triangles using it; interior edges in two,
// border edges in one.
Counts EdgeCounts(const TerrainPage& page, float far) {
  std::map<std::pair<std::pair<float, float>, std::pair<float, float>>, int> edges;
  for (const Triangle& t : TrianglesOf(page)) {
    for (int k = 0; k < 3; ++k) {
      std::pair<float, float> a{t.p[k].x, t.p[k].y}, b{t.p[(k + 1) % 3].x, t.p[(k + 1) % 3].y};
      if (b < a) std::swap(a, b);
      ++edges[{a, b}];
    }
  }
  Counts counts;
  for (const auto& [edge, uses] : edges) {
    const auto& [a, b] = edge;
    const bool border = (a.first == b.first && (a.first == 0 || a.first == far)) ||
                        (a.second == b.second && (a.second == 0 || a.second == far));
    if (border && uses == 1) {
      ++counts.border_once;
    } else if (!border && uses == 2) {
      ++counts.interior_twice;
    } else {
      ++counts.wrong;
    }
  }
  return counts;
}

// The stride of the queued block holding page position (x, y).
int StrideAt(const TerrainPage& page, float x, float y) {
  for (uint16_t k = 0; k < page.GetQueuedCount(); ++k) {
    const TerrainLodBlock& b = page.GetBlocks()[page.QueueAt(k)];
    if (x >= b.boxMinimum.x && x <= b.boxMaximum.x && y >= b.boxMinimum.y && y <= b.boxMaximum.y) return b.stride;
  }
  return -1;
}

TEST_F(TerrainPageTest, AFreshPageInViewShowsFromItsFirstDrawWithoutCracks) {
  CountedRef<TerrainPage> page = MakePage(65, Hills, {}, 0.0f, 6.0f, 1.0f);
  // Low over one corner, the whole page inside the frustum.
  CountedRef<Camera> camera = LookingDown({6, 6, 10}, 8.0f);
  View view(camera.Get());
  page->Draw(view.renderer.Get());
  EXPECT_EQ(view.Draws(), 1);
  EXPECT_GT(page->GetWorldTolerance(), 0.0f);
  ASSERT_GT(page->triangleQuantity, 2);
  EXPECT_LT(page->triangleQuantity, 2 * 64 * 64);

  // Finer near the eye than at the far corner.
  const int near = StrideAt(*page, 6, 6), far = StrideAt(*page, 62, 62);
  EXPECT_GE(near, 1);
  EXPECT_LT(near, far);
  EXPECT_LE(near, 2);

  // The enabled vertices carry their dependencies.
  const TerrainLodVertex* records = page->GetVertexRecords();
  int loose = 0;
  for (int32_t g = 0; g < 65 * 65; ++g) {
    if (!records[g].enabled) continue;
    for (const TerrainLodVertex* d : {records[g].first, records[g].second}) loose += d && !d->enabled ? 1 : 0;
  }
  EXPECT_EQ(loose, 0);

  // No cracks: interior edges shared by two triangles, border edges by one,
  // and the triangles cover the square once, all facing up.
  const Counts counts = EdgeCounts(*page, 64);
  EXPECT_EQ(counts.wrong, 0);
  EXPECT_GT(counts.interior_twice, 0);
  double area = 0;
  int down = 0;
  for (const Triangle& t : TrianglesOf(*page)) {
    area += 0.5 * CrossZ(t);
    down += CrossZ(t) > 0 ? 0 : 1;
  }
  EXPECT_EQ(down, 0);
  EXPECT_NEAR(area, 64.0 * 64.0, 1e-3);
}

TEST_F(TerrainPageTest, AMovedViewSimplifiesAgainAndAStillOneDoesNot) {
  CountedRef<TerrainPage> page = MakePage(65, Hills, {}, 0.0f, 6.0f, 1.0f);
  CountedRef<Camera> camera = LookingDown({6, 6, 10}, 8.0f);
  View view(camera.Get());
  page->Draw(view.renderer.Get());
  const int32_t first = page->triangleQuantity;
  // Clear the indices: a draw that retriangulates writes them again.
  std::fill(page->indices->GetArray(), page->indices->GetArray() + page->indices->GetCount(), 0);
  page->Draw(view.renderer.Get());
  EXPECT_EQ(page->triangleQuantity, first);
  EXPECT_EQ(page->indices->GetArray()[1], 0) << "a still camera retriangulated";
  EXPECT_EQ(view.Draws(), 2);

  // The camera moves to the other corner: a new mesh, finer there.
  camera->SetLocation({58, 58, 10});
  page->Draw(view.renderer.Get());
  EXPECT_NE(page->indices->GetArray()[1], 0);
  EXPECT_LT(StrideAt(*page, 58, 58), StrideAt(*page, 2, 2));
  EXPECT_EQ(EdgeCounts(*page, 64).wrong, 0);

  // So does the page when its transform moves under a still camera.
  std::fill(page->indices->GetArray(), page->indices->GetArray() + page->indices->GetCount(), 0);
  page->localTranslate = Vector3f(0, 0, -1);
  page->RefreshWorldTransform(0);
  page->Draw(view.renderer.Get());
  EXPECT_NE(page->indices->GetArray()[1], 0);

  // N = 3 simplifies in its queue of one.
  CountedRef<TerrainPage> small = MakePage(3, Hills, {}, 0.0f, 6.0f, 1.0f);
  small->Draw(view.renderer.Get());
  EXPECT_EQ(small->triangleQuantity, small->GetVertexRecords()[4].enabled ? 8 : 2);
}

TEST_F(TerrainPageTest, ACameraThatDoesNotSeeThePageDrawsNothing) {
  struct Case {
    const char* what;
    Vector3f direction;
  };
  for (const Case& c : {Case{"looking up", {0, 0, 1}}, Case{"looking away along -x", {-1, 0, 0}}}) {
    SCOPED_TRACE(c.what);
    CountedRef<TerrainPage> page = MakePage(33, Hills, {}, 0.0f, 4.0f, 1.0f);
    CountedRef<Camera> camera(new Camera);
    const Vector3f up = c.direction.z != 0 ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1);
    camera->SetFrame({-2, 16, 20}, up.Cross(c.direction), up, c.direction);
    camera->SetFrustum(1.0f, 500.0f, -0.5f, 0.5f, 0.5f, -0.5f);
    View view(camera.Get());
    page->Draw(view.renderer.Get());
    EXPECT_EQ(page->triangleQuantity, 0);
    EXPECT_EQ(view.Draws(), 0);
  }
  // Without a camera nothing simplifies: the fresh page draws nothing.
  CountedRef<TerrainPage> page = MakePage(9, Hills);
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  page->Draw(renderer.Get());
  EXPECT_EQ(page->triangleQuantity, 0);
  EXPECT_TRUE(renderer->ArgumentsOf("DrawTriMesh").empty());
}

TEST_F(TerrainPageTest, UnderAMovedParentThePageCullsByItsWorldBox) {
  CountedRef<TerrainPage> page = MakePage(33, Hills, {}, 0.0f, 4.0f, 1.0f);
  CountedRef<Node> parent(new Node);
  parent->PutChild(0, page.Get());
  parent->localTranslate = Vector3f(200, -100, 5);
  parent->localRotate = Quaternion::FromAxisAngle(0.5f, Vector3f(0, 0, 1));
  parent->localScale = Vector3f(2, 2, 2);
  parent->RefreshWorldTransform(0);
  // Looking down at the world position of page point (8, 8) through a
  // narrow frustum; at the page's local place there is nothing to see.
  const Vector3f target = page->worldMatrix.TransformPoint({8, 8, 0});
  CountedRef<Camera> camera = LookingDown(target + Vector3f(0, 0, 30), 0.15f);
  View view(camera.Get());
  page->Draw(view.renderer.Get());
  EXPECT_GT(page->triangleQuantity, 0);
  EXPECT_EQ(view.Draws(), 1);
  OrientedFrustum frustum;
  frustum.origin = camera->location;
  frustum.left = camera->left;
  frustum.up = camera->up;
  frustum.direction = camera->direction;
  frustum.left_extent = frustum.up_extent = 0.15f;
  frustum.near_distance = 1.0f;
  frustum.far_distance = 1000.0f;
  frustum.UpdateDerived();
  int visible = 0, hidden = 0;
  for (uint16_t k = 0; k < page->GetQueuedCount(); ++k) {
    const TerrainLodBlock& b = page->GetBlocks()[page->QueueAt(k)];
    // The block's box through the world matrix.
    OrientedBox box;
    box.centre = page->worldMatrix.TransformPoint((b.boxMinimum + b.boxMaximum) * 0.5f);
    for (int a = 0; a < 3; ++a) {
      const Vector3f column = page->worldMatrix.Column(a);
      box.axis[a] = column * (1.0f / column.Length());
      box.extent[a] = 0.5f * (b.boxMaximum[a] - b.boxMinimum[a]) * column.Length();
    }
    const bool seen = (b.flags & TerrainLodBlock::kVisible) != 0;
    EXPECT_EQ(seen, frustum.IntersectsBox(box)) << page->QueueAt(k);
    (seen ? visible : hidden) += 1;
  }
  EXPECT_GT(visible, 0);
  EXPECT_GT(hidden, 0);
}

TEST_F(TerrainPageTest, StitchedPagesShareTheEnabledStateOfTheirEdge) {
  const int32_t n = 17;
  CountedRef<TerrainPage> west = MakePage(n, Hills, {0, 0}, 0.0f, 6.0f, 1.0f);
  CountedRef<TerrainPage> east = MakePage(n, Hills, {16, 0}, 0.0f, 6.0f, 1.0f);
  CountedRef<TerrainPage> north = MakePage(n, Hills, {0, 16}, 0.0f, 6.0f, 1.0f);
  west->StitchNextColumn(*east);
  west->StitchNextRow(*north);
  auto mine_column = [&](int32_t r) { return &west->GetVertexRecords()[n - 1 + n * r]; };
  auto theirs_column = [&](int32_t r) { return &east->GetVertexRecords()[n * r]; };
  auto mine_row = [&](int32_t c) { return &west->GetVertexRecords()[n * (n - 1) + c]; };
  auto theirs_row = [&](int32_t c) { return &north->GetVertexRecords()[c]; };
  mine_column(5)->Enable();
  EXPECT_TRUE(theirs_column(5)->enabled);
  theirs_row(7)->Enable();
  EXPECT_TRUE(mine_row(7)->enabled);
  theirs_column(5)->Disable();
  EXPECT_FALSE(mine_column(5)->enabled);

  CountedRef<Camera> camera = LookingDown({15, 15, 8}, 8.0f);
  View view(camera.Get());
  for (TerrainPage* page : {west.Get(), east.Get(), north.Get()}) page->Draw(view.renderer.Get());
  int on = 0, off = 0;
  for (int32_t k = 1; k + 1 < n; ++k) {
    EXPECT_EQ(mine_column(k)->enabled, theirs_column(k)->enabled) << k;
    EXPECT_EQ(mine_row(k)->enabled, theirs_row(k)->enabled) << k;
    (mine_column(k)->enabled ? on : off) += 1;
  }
  EXPECT_GT(on, 0);
  EXPECT_GT(off, 0);
  // The corners of the edge are not joined.
  EXPECT_EQ(east->GetVertexRecords()[0].first, nullptr);

  west->UnstitchNextColumn(*east);
  west->UnstitchNextRow(*north);
  for (int32_t k = 1; k + 1 < n; ++k) {
    EXPECT_NE(mine_column(k)->second, theirs_column(k));
    EXPECT_NE(theirs_column(k)->first, mine_column(k));
    EXPECT_EQ(theirs_row(k)->second, nullptr);
    EXPECT_EQ(mine_row(k)->first, nullptr);
  }
}

TEST_F(TerrainPageTest, ThePixelToleranceNeedsAWidthAndANearDistance) {
  CountedRef<TerrainPage> page = MakePage(9, Hills);
  CountedRef<Camera> camera(new Camera);
  camera->SetFrustum(2.0f, 100.0f, -1.5f, 1.5f, 1.0f, -1.0f);
  View view(camera.Get());
  page->SetPixelTolerance(view.renderer.Get(), 4.0f);
  EXPECT_EQ(page->GetPixelTolerance(), 4.0f);
  const float world = 2 * 1.5f * 4.0f / (2.0f * 640);
  EXPECT_FLOAT_EQ(page->GetWorldTolerance(), world * world);

  for (const bool no_width : {true, false}) {
    CountedRef<TerrainPage> fresh = MakePage(9, Hills);
    CountedRef<Camera> other(new Camera);
    other->frustumNear = no_width ? 1.0f : 0.0f;
    CountedRef<RecordingRenderer> renderer(new RecordingRenderer(no_width ? 0 : 640, 480));
    renderer->SetCamera(other.Get());
    fresh->SetPixelTolerance(renderer.Get(), 2.0f);
    EXPECT_EQ(fresh->GetWorldTolerance(), -1.0f) << no_width;
    EXPECT_EQ(fresh->GetPixelTolerance(), 2.0f);
  }
}

TEST_F(TerrainPageTest, RefinementIntervalsOfABlockForAView) {
  CountedRef<TerrainPage> page = MakePage(5, Hills);
  TerrainLodBlock& block = page->GetBlocks()[1];
  // Open wide while the world tolerance is unset.
  block.ComputeIntervalDistant(*page, {9, 9, 9});
  EXPECT_EQ(block.deltaLow, 0.0f);
  EXPECT_EQ(block.deltaHigh, FLT_MAX);
  block.ComputeIntervalClose(*page, {1, 0, 0}, {9, 9, 9});
  EXPECT_EQ(block.deltaHigh, FLT_MAX);

  CountedRef<RecordingRenderer> renderer = WithToleranceOne(*page);
  ASSERT_FLOAT_EQ(page->GetWorldTolerance(), 1.0f);
  block.boxMinimum = {0, 0, 0};
  block.boxMaximum = {2, 2, 1};
  struct Case {
    const char* what;
    Vector3f eye;
    float low, high;
  };
  // N, F: nearest and farthest squared horizontal distances; V: vertical.
  const Case cases[] = {
      {"over the box: N 0, F 2, V 16 to 25", {1, 1, 5}, 162.0f, FLT_MAX},
      {"beside it at its height: N 9, F 26, V 0 to 0.25", {5, 1, 0.5f}, 9.0f, 689.0625f / 26.0f},
      {"N <= V <= F: N 4, F 17, V 4 to 9", {4, 1, 3}, 16.0f, 169.0f / 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    block.ComputeIntervalDistant(*page, c.eye);
    EXPECT_FLOAT_EQ(block.deltaLow, c.low);
    if (c.high == FLT_MAX) {
      EXPECT_EQ(block.deltaHigh, FLT_MAX);
    } else {
      EXPECT_FLOAT_EQ(block.deltaHigh, c.high);
    }
  }
  // Close view: distances along the view's x and y from the eye to the four
  // points (±1, ±1) around the block's first corner.
  block.ComputeIntervalClose(*page, {1, 0, 0}, {3, 0, 0});
  EXPECT_FLOAT_EQ(block.deltaLow, 2.0f);
  EXPECT_FLOAT_EQ(block.deltaHigh, 4.0f);
  block.ComputeIntervalClose(*page, {0, -1, 0}, {0, 0.5f, 0});
  EXPECT_FLOAT_EQ(block.deltaLow, 0.5f);
  EXPECT_FLOAT_EQ(block.deltaHigh, 1.5f);
}

// A 3 x 3 page flat but for its left midpoint (0, 1) at 0.5 and its right
// midpoint (2, 1) at 1.3 (elevations of 0.1 a step), seen with a world
// tolerance of 1 from (3, 1, 1.8). The root's right delta is 1.69, its left
// 0.25. The right midpoint passes its test on the horizontal distance
// (1.69 × 1 > (1 + 0.25)²; on the distance in space it would not:
// 1.69 × 1.25 < 1.5²), the left one does not (0.25 × 9 < (9 + 1.69)²): the
// right midpoint and the centre it depends on are enabled, and the root
// gives five triangles.
TEST_F(TerrainPageTest, EachMidpointIsTestedWithItsOwnDeltaOnTheHorizontalDistance) {
  CountedRef<TerrainPage> page = MakePage(
      3, [](int32_t c, int32_t r) { return uint16_t(r == 1 && c == 0 ? 5 : r == 1 && c == 2 ? 13 : 0); }, {0, 0}, 0.0f,
      6553.5f, 1.0f);
  CountedRef<RecordingRenderer> renderer = WithToleranceOne(*page);
  ASSERT_FLOAT_EQ(page->GetWorldTolerance(), 1.0f);
  TerrainLodBlock& root = page->GetBlocks()[0];
  EXPECT_NEAR(root.edgeDelta[1], 1.69f, 1e-4f);
  EXPECT_NEAR(root.edgeDelta[3], 0.25f, 1e-5f);
  root.EnableVertices(*page, {3, 1, 1.8f}, {-1, 0, 0}, false);
  const TerrainLodVertex* v = page->GetVertexRecords();
  EXPECT_TRUE(v[5].enabled);
  EXPECT_TRUE(v[4].enabled);
  EXPECT_FALSE(v[3].enabled);
  EXPECT_FALSE(v[1].enabled);
  EXPECT_FALSE(v[7].enabled);
  root.flags |= TerrainLodBlock::kVisible;
  page->Retriangulate();
  EXPECT_EQ(page->triangleQuantity, 5);
}

// A delta at the top of the interval is not above it, so the vertex still
// takes its own test (failed here, seen from far away); a delta at the
// bottom is inside the interval.
TEST_F(TerrainPageTest, OnlyADeltaAboveTheIntervalEnablesItsVertexUnseen) {
  CountedRef<TerrainPage> page = MakePage(
      3, [](int32_t c, int32_t r) { return uint16_t(r == 1 && c == 2 ? 13 : 0); }, {0, 0}, 0.0f, 6553.5f, 1.0f);
  CountedRef<RecordingRenderer> renderer = WithToleranceOne(*page);
  TerrainLodBlock& root = page->GetBlocks()[0];
  const float delta = root.edgeDelta[1];
  ASSERT_GT(delta, 0.0f);
  const Vector3f far_eye{200, 1, 1.3f};
  root.deltaLow = 0.0f;
  root.deltaHigh = delta;
  root.EnableVertices(*page, far_eye, {-1, 0, 0}, false);
  EXPECT_FALSE(page->GetVertexRecords()[5].enabled);
  root.deltaHigh = std::nextafter(delta, 0.0f);
  root.EnableVertices(*page, far_eye, {-1, 0, 0}, false);
  EXPECT_TRUE(page->GetVertexRecords()[5].enabled);
  page->GetVertexRecords()[5].Disable();
  root.deltaLow = delta;
  root.deltaHigh = 0.0f;
  root.EnableVertices(*page, far_eye, {-1, 0, 0}, false);
  EXPECT_TRUE(page->GetVertexRecords()[5].enabled);
}

// --- stream ---

TEST_F(TerrainPageTest, AStoredPageRoundTripsWithTheWholeGridInItsMeshPart) {
  const int32_t n = 17;
  CountedRef<TerrainPage> page = MakePage(n, Hills, {-4, 9}, -3.0f, 12.0f, 0.5f);
  page->SetName("page");
  EXPECT_EQ(page->StreamBytes(), page->TriMesh::StreamBytes() + 22 + 2 * n * n);
  ExpectStreamRoundTrip({page.Get()});

  // Drawn at a coarse level, it still stores the whole grid's quantities.
  CountedRef<Camera> camera = LookingDown({4, 13, 20}, 2.0f);
  View view(camera.Get());
  page->Draw(view.renderer.Get());
  const int32_t vq = page->vertexQuantity, tq = page->triangleQuantity;
  ASSERT_LT(tq, 2 * (n - 1) * (n - 1));
  const Bytes bytes = SaveBytes({page.Get()});
  EXPECT_EQ(page->vertexQuantity, vq);
  EXPECT_EQ(page->triangleQuantity, tq);
  ObjectStream in;
  ASSERT_TRUE(LoadExact(in, bytes, bytes.size()));
  auto* loaded = ObjectCast<TerrainPage>(in.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->vertexQuantity, n * n);
  EXPECT_EQ(loaded->triangleQuantity, 2 * (n - 1) * (n - 1));
  EXPECT_EQ(loaded->GetSize(), n);
  EXPECT_TRUE(std::equal(page->GetHeights(), page->GetHeights() + n * n, loaded->GetHeights()));
  EXPECT_EQ(loaded->GetOrigin(), page->GetOrigin());
  EXPECT_EQ(loaded->GetMinimumElevation(), -3.0f);
  EXPECT_EQ(loaded->GetMaximumElevation(), 12.0f);
  EXPECT_EQ(loaded->GetSpacing(), 0.5f);
  EXPECT_EQ(loaded->modelBound.centre, page->modelBound.centre);
  // A fresh level of detail: the root alone, untested, nothing enabled.
  EXPECT_EQ(loaded->GetQueuedCount(), 1);
  EXPECT_EQ(loaded->QueueAt(0), 0);
  EXPECT_EQ(loaded->GetBlocks()[0].flags, TerrainLodBlock::kAntiDiagonal);
  EXPECT_EQ(loaded->GetWorldTolerance(), -1.0f);
  EXPECT_TRUE(loaded->NeedsRetriangulation());
  int enabled = 0;
  for (int32_t g = 0; g < n * n; ++g) enabled += loaded->GetVertexRecords()[g].enabled ? 1 : 0;
  EXPECT_EQ(enabled, 0);
  // It draws the same mesh for the same view.
  loaded->Draw(view.renderer.Get());
  EXPECT_EQ(loaded->triangleQuantity, tq);
  EXPECT_TRUE(std::equal(page->indices->GetArray(), page->indices->GetArray() + 3 * tq, loaded->indices->GetArray()));
}

TEST_F(TerrainPageTest, EveryRegisteredClassStillRoundTrips) { ExpectRegistryRoundTrips(); }

TEST_F(TerrainPageTest, CutsOfAStoredPageFailOrEndAtARecord) {
  CountedRef<TerrainPage> page = MakePage(5, Hills, {1, 2}, 0.0f, 3.0f, 1.0f);
  ExpectEveryCutFailsOrEndsAtARecord({page.Get()});
}

// The offsets of the quantities and the size in the page's record.
struct Offsets {
  size_t vertex_quantity, triangle_quantity, size;
};
Offsets OffsetsOf(TerrainPage& page) {
  const size_t start = RecordStarts({&page})[0];
  return {start + size_t(page.Spatial::StreamBytes()), start + size_t(page.Geometry::StreamBytes()),
          start + size_t(page.TriMesh::StreamBytes())};
}

TEST_F(TerrainPageTest, GridSizesOutsideTheRuleFailToLoad) {
  CountedRef<TerrainPage> page = MakePage(9, Hills);
  const Bytes good = SaveBytes({page.Get()});
  const size_t at = OffsetsOf(*page).size;
  const int32_t live = Object::LiveCount();
  for (const uint16_t n : {0, 1, 2, 4, 7, 10, 256, 257, 65535}) {
    SCOPED_TRACE(n);
    Bytes bytes = good;
    bytes[at] = uint8_t(n & 0xFF);
    bytes[at + 1] = uint8_t(n >> 8);
    {
      ObjectStream in;
      EXPECT_FALSE(LoadExact(in, bytes, bytes.size()));
    }
    EXPECT_EQ(Object::LiveCount(), live);
  }
  for (const int32_t n : {3, 5, 9, 17, 33, 65, 129, 255}) EXPECT_EQ(TerrainPage::IsValidSize(n), n != 255) << n;
}

TEST_F(TerrainPageTest, ContainersTooSmallForTheGridFailToLoad) {
  const int32_t n = 9, grid = n * n, indices = 6 * (n - 1) * (n - 1);
  struct Case {
    const char* what;
    int32_t vertices, texture, index_count;
    bool loads;
  };
  const Case cases[] = {
      {"every container the size of the grid", grid, grid, indices, true},
      {"no texture set", grid, 0, indices, true},
      {"vertices one short", grid - 1, grid, indices, false},
      {"texture set one short", grid, grid - 1, indices, false},
      {"indices one short", grid, grid, indices - 1, false},
  };
  const int32_t live = Object::LiveCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      CountedRef<TerrainPage> page = MakePage(n, Hills);
      page->vertices = new SmartVector3fDataContainer(c.vertices);
      page->textures[0] = c.texture ? new SmartVector2fDataContainer(c.texture) : nullptr;
      page->indices = new SmartIntDataContainer(c.index_count);
      Bytes bytes = SaveBytes({page.Get()});
      // Quantities small enough for the mesh checks, so only the page's own
      // checks can refuse.
      const Offsets at = OffsetsOf(*page);
      Patch32(bytes, at.vertex_quantity, 3);
      Patch32(bytes, at.triangle_quantity, 1);
      ObjectStream in;
      ASSERT_EQ(LoadExact(in, bytes, bytes.size()), c.loads);
      if (c.loads) {
        // The vertex map and records follow the grid, not the small stored
        // vertex quantity: the finest mesh is built whole.
        auto* loaded = ObjectCast<TerrainPage>(in.TopLevelAt(0));
        ShowEverything(*loaded);
        CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
        loaded->Draw(renderer.Get());
        EXPECT_EQ(loaded->triangleQuantity, 2 * (n - 1) * (n - 1));
        EXPECT_EQ(loaded->vertexQuantity, grid);
      }
    }
    EXPECT_EQ(Object::LiveCount(), live);
  }
}

TEST_F(TerrainPageTest, DumpSizeAndBuffers) {
  CountedRef<TerrainPage> page = MakePage(9, Hills);
  page->SetName("hills");
  std::unique_ptr<DumpTree> node(page->BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 1);
  EXPECT_STREQ(node->GetLine(0), "OvkTerrainPage <hills>");
  ASSERT_EQ(node->ChildCount(), 1);
  EXPECT_EQ(std::string(node->ChildAt(0)->GetLine(0)).rfind("OvkTriMesh", 0), 0u);
  // 16 bytes a grid vertex, 60 a block, 2 a queue entry.
  EXPECT_EQ(page->MemoryBytes() - page->TriMesh::MemoryBytes(),
            int32_t(sizeof(TerrainPage) - sizeof(TriMesh)) + 16 * 81 + 60 * 21 + 2 * 16);
  // The draw rewrites positions, texture coordinates and indices.
  page->ChooseVboTypes();
  EXPECT_EQ(page->vertices->GetVboType(), SmartDataContainer::VBO_DYNAMIC);
  EXPECT_EQ(page->textures[0]->GetVboType(), SmartDataContainer::VBO_DYNAMIC);
  EXPECT_EQ(page->indices->GetVboType(), SmartDataContainer::VBO_DYNAMIC);
}

}  // namespace
