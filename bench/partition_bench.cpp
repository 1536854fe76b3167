// The space partitions against the same leaves under one plain node: a
// balanced BSP tree over 1,000 leaves (budget 1.2) and a chain of 50
// portal-joined regions seen from the first (budget 1.3), each updated and
// drawn per batch. The budgeted pairs draw coloured cubes through the OpenGL
// renderer, as a frame does (they need an X display: run under xvfb-run);
// the traversal pairs draw through a renderer that draws nothing, so they
// show the partition's own cost against leaves that cost almost nothing.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/gl_window.h"
#include "bench/pair.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "scenegraph/surfaces/convex_region.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/test_leaf.h"

namespace {

constexpr int kBspLeaves = 1000;
constexpr int kRegions = 50;

using MakeLeaf = Spatial* (*)(float x, float z);

Spatial* TestLeafAt(float x, float z) {
  auto* leaf = new TestLeaf;
  leaf->localTranslate = {x, 0, z};
  leaf->modelBound = BoundingSphere({0, 0, 0}, 0.4f);
  return leaf;
}

// A cube of side 0.8 with a colour per corner, its containers shared by all.
Spatial* CubeAt(float x, float z) {
  static const CountedRef<SmartVector3fDataContainer> vertices = [] {
    CountedRef<SmartVector3fDataContainer> v(new SmartVector3fDataContainer(8));
    for (int32_t i = 0; i < 8; ++i) (*v)[i] = Vector3f(i & 1 ? 0.4f : -0.4f, i & 2 ? 0.4f : -0.4f, i & 4 ? 0.4f : -0.4f);
    return v;
  }();
  static const CountedRef<SmartColorRGBDataContainer> colors = [] {
    CountedRef<SmartColorRGBDataContainer> c(new SmartColorRGBDataContainer(8));
    for (int32_t i = 0; i < 8; ++i) (*c)[i] = ColorRGB(i & 1 ? 1.0f : 0.3f, i & 2 ? 1.0f : 0.3f, i & 4 ? 1.0f : 0.3f);
    return c;
  }();
  static const CountedRef<SmartIntDataContainer> indices = [] {
    constexpr int32_t kFaces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    CountedRef<SmartIntDataContainer> i(new SmartIntDataContainer(36));
    for (int32_t k = 0; k < 36; ++k) (*i)[k] = kFaces[k];
    return i;
  }();
  auto* mesh = new TriMesh(8, vertices.Get(), nullptr, colors.Get(), nullptr, 12, indices.Get());
  mesh->AddEffect(new EffectModel);
  mesh->localTranslate = {x, 0, z};
  return mesh;
}

// The leaves [first, last) along x, split at the middle of each range.
Spatial* BspOver(int first, int last, MakeLeaf leaf) {
  if (last - first == 1) return leaf(float(first), 5.0f);
  const int middle = (first + last) / 2;
  auto* node = new BspNode;
  node->modelPlane = {{1, 0, 0}, float(middle) - 0.5f};
  node->PutPositiveSide(BspOver(middle, last, leaf));
  node->PutNegativeSide(BspOver(first, middle, leaf));
  return node;
}

CountedRef<Node> FlatOver(int count, bool along_z, MakeLeaf leaf) {
  CountedRef<Node> node(new Node(count, 1));
  for (int i = 0; i < count; ++i) node->PutChild(i, along_z ? leaf(0, float(i) + 0.5f) : leaf(float(i), 5.0f));
  return node;
}

// Regions one unit deep along z, each joined to the next by a square portal,
// under a BSP chain of the planes z = 1 .. 49.
CountedRef<ConvexRegionManager> Chain(MakeLeaf leaf) {
  std::vector<ConvexRegion*> regions(kRegions);
  for (int i = kRegions - 1; i >= 0; --i) {
    std::vector<CountedRef<Portal>> portals;
    if (i + 1 < kRegions) {
      const float z = float(i + 1);
      portals.emplace_back(new Portal({{-2, -2, z}, {-2, 2, z}, {2, 2, z}, {2, -2, z}}, regions[i + 1], true));
    }
    regions[i] = new ConvexRegion(std::move(portals), leaf(0, float(i) + 0.5f));
  }
  CountedRef<ConvexRegionManager> manager(new ConvexRegionManager);
  BspNode* at = manager.Get();
  for (int i = 0; i < kRegions - 1; ++i) {
    at->modelPlane = {{0, 0, 1}, float(i + 1)};
    at->PutNegativeSide(regions[i]);
    if (i + 2 == kRegions) {
      at->PutPositiveSide(regions[i + 1]);
    } else {
      auto* next = new BspNode;
      at->PutPositiveSide(next);
      at = next;
    }
  }
  return manager;
}

// Rooms each joined to every other by an open square portal in front of the
// eye, a leaf in each: a frame reaches a room along every path to it, up to
// the walk's budget of room draws. The rooms are held here; the first is the
// one the eye is in.
struct RoomGraph {
  std::vector<CountedRef<ConvexRegion>> rooms;
  RoomGraph(int count, MakeLeaf leaf) {
    std::vector<std::vector<CountedRef<Portal>>> doors(static_cast<size_t>(count));
    for (auto& room_doors : doors) {
      for (int j = 0; j + 1 < count; ++j)
        room_doors.emplace_back(new Portal({{-2, -2, 1}, {-2, 2, 1}, {2, 2, 1}, {2, -2, 1}}, nullptr, true));
    }
    for (int i = 0; i < count; ++i) rooms.emplace_back(new ConvexRegion(doors[static_cast<size_t>(i)], leaf(0, float(i) + 0.5f)));
    for (int i = 0; i < count; ++i) {
      for (int j = 0, k = 0; j < count; ++j) {
        if (j != i) rooms[static_cast<size_t>(i)]->PortalAt(k++)->SetAdjacentRegion(rooms[static_cast<size_t>(j)].Get());
      }
    }
  }
  Spatial* First() const { return rooms.front().Get(); }
};

// Where the partitions' decisions look from: the tree's row seen whole from
// in front of it, the chain from inside its first region.
struct View {
  Vector3f location;
  Vector3f direction;
};
constexpr View kTreeView{{kBspLeaves * 0.5f, 0, -700}, {0, 0, 1}};
constexpr View kChainView{{0, 0, 0.25f}, {0, 0, 1}};

void Aim(Renderer& renderer, Camera& camera, const View& view) {
  camera.SetPerspective(60.0f, 4.0f / 3.0f, 0.5f, 1000.0f);
  const Vector3f up{0, 1, 0};
  camera.SetFrame(view.location, up.Cross(view.direction), up, view.direction);
  renderer.SetCamera(&camera);
}

bool Refresh(Spatial* root, float time) {
  root->RefreshWorldTransform(time);
  root->RefreshWorldBound();
  benchmark::DoNotOptimize(root->worldBound);
  return true;
}

// --- the partitions' own cost: leaves that draw nothing ---

struct NullViewer {
  CountedRef<RecordingRenderer> renderer{new RecordingRenderer};
  CountedRef<Camera> camera{new Camera};
  explicit NullViewer(const View& view) { Aim(*renderer, *camera, view); }
  bool Frame(Spatial* root, float time) {
    Refresh(root, time);
    Spatial::DrawIfVisible(renderer.Get(), root);
    return true;
  }
};

void pair_bsp_tree_1000_leaves_traversal(benchmark::State& state) {
  CountedRef<Spatial> tree(BspOver(0, kBspLeaves, TestLeafAt));
  CountedRef<Node> flat = FlatOver(kBspLeaves, false, TestLeafAt);
  NullViewer viewer(kTreeView);
  float time = 0.0f;
  bench::run_pair(
      state, 0, [&] { return viewer.Frame(tree.Get(), time); }, [&] { return viewer.Frame(flat.Get(), time); },
      [&] { time += 0.01f; });
}
BENCHMARK(pair_bsp_tree_1000_leaves_traversal)->Unit(benchmark::kMicrosecond);

void pair_portal_chain_50_regions_traversal(benchmark::State& state) {
  CountedRef<ConvexRegionManager> chain = Chain(TestLeafAt);
  CountedRef<Node> flat = FlatOver(kRegions, true, TestLeafAt);
  NullViewer viewer(kChainView);
  float time = 0.0f;
  bench::run_pair(
      state, 0, [&] { return viewer.Frame(chain.Get(), time); }, [&] { return viewer.Frame(flat.Get(), time); },
      [&] { time += 0.01f; });
}
BENCHMARK(pair_portal_chain_50_regions_traversal)->Unit(benchmark::kMicrosecond);

// Twelve rooms joined every way (about 11! paths, cut at the budget) against
// two joined both ways, the floor of a walk that meets a cycle.
void pair_portal_graph_12_rooms_against_2_rooms_traversal(benchmark::State& state) {
  const RoomGraph twelve(12, TestLeafAt), two(2, TestLeafAt);
  NullViewer viewer(kChainView);
  float time = 0.0f;
  bench::run_pair(
      state, 0, [&] { return viewer.Frame(twelve.First(), time); }, [&] { return viewer.Frame(two.First(), time); },
      [&] { time += 0.01f; });
  state.SetLabel("budget " + std::to_string(ConvexRegion::kRoomDrawBudget) + " room draws");
}
BENCHMARK(pair_portal_graph_12_rooms_against_2_rooms_traversal)->Unit(benchmark::kMicrosecond);

// --- a frame: cubes drawn through the OpenGL renderer ---

struct GLViewer {
  CountedRef<VindOGLRenderer> renderer{new VindOGLRenderer(640, 480)};
  CountedRef<Camera> camera{new Camera};

  // along_z: the row runs along z and is turned to run across the screen.
  GLViewer(const View& view, int count, bool along_z) {
    register_scene_graph_classes();
    renderer->InitializeCapabilities();
    Aim(*renderer, *camera, view);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, count, -count / 8.0, count / 8.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (along_z) glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    else glTranslatef(0.0f, 0.0f, -5.0f);
    renderer->EnableVertexArrays();
  }

  bool Frame(Spatial* root, float time) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Refresh(root, time);
    PlayerContext context;
    {
      PlayerContextScope published(&context);
      renderer->DrawSubtree(root);
    }
    glFinish();
    return glGetError() == GL_NO_ERROR;
  }

  static std::vector<uint8_t> Pixels() {
    std::vector<uint8_t> pixels(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // The partition is only measured against its floor while both draw the
  // same picture, and the picture shows cubes.
  bool SamePicture(Spatial* partition, Spatial* flat) {
    for (Spatial* root : {partition, flat}) Spatial::GatherRenderStates(nullptr, root);
    if (!Frame(partition, 0.0f)) return false;
    const std::vector<uint8_t> seen = Pixels();
    if (!Frame(flat, 0.0f) || Pixels() != seen) return false;
    for (size_t i = 0; i < seen.size(); i += 4) {
      if (seen[i] | seen[i + 1] | seen[i + 2]) return true;
    }
    return false;
  }
};

template <class MakePartition>
void RunDrawnPair(benchmark::State& state, double target, const View& view, int count, bool along_z,
                  MakePartition make_partition) {
  bench::GLWindow window;
  if (!window.open(state, target)) return;
  GLViewer viewer(view, count, along_z);
  CountedRef<Spatial> partition = make_partition();
  CountedRef<Node> flat = FlatOver(count, along_z, CubeAt);
  if (!viewer.SamePicture(partition.Get(), flat.Get())) {
    bench::skip_pair(state, target, "the partition and the plain node draw different pictures");
    return;
  }
  float time = 0.0f;
  bench::run_pair(
      state, target, [&] { return viewer.Frame(partition.Get(), time); },
      [&] { return viewer.Frame(flat.Get(), time); }, [&] { time += 0.01f; });
}

void pair_bsp_tree_1000_leaves_against_a_node(benchmark::State& state) {
  RunDrawnPair(state, 1.2, kTreeView, kBspLeaves, false,
               [] { return CountedRef<Spatial>(BspOver(0, kBspLeaves, CubeAt)); });
}
BENCHMARK(pair_bsp_tree_1000_leaves_against_a_node)->Unit(benchmark::kMicrosecond);

void pair_portal_chain_50_regions_against_a_node(benchmark::State& state) {
  RunDrawnPair(state, 1.3, kChainView, kRegions, true, [] { return CountedRef<Spatial>(Chain(CubeAt).Get()); });
}
BENCHMARK(pair_portal_chain_50_regions_against_a_node)->Unit(benchmark::kMicrosecond);

void pair_portal_graph_12_rooms_against_2_rooms(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 0)) return;
  GLViewer viewer(kChainView, 12, true);
  const RoomGraph twelve(12, CubeAt), two(2, CubeAt);
  for (const RoomGraph* graph : {&twelve, &two}) {
    for (const CountedRef<ConvexRegion>& room : graph->rooms) Spatial::GatherRenderStates(nullptr, room.Get());
  }
  float time = 0.0f;
  bench::run_pair(
      state, 0, [&] { return viewer.Frame(twelve.First(), time); }, [&] { return viewer.Frame(two.First(), time); },
      [&] { time += 0.01f; });
  state.SetLabel("budget " + std::to_string(ConvexRegion::kRoomDrawBudget) + " room draws");
}
BENCHMARK(pair_portal_graph_12_rooms_against_2_rooms)->Unit(benchmark::kMicrosecond);

}  // namespace
