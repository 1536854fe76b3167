// Continuous-LOD meshes. A frame of 64 spheres whose targets move by a
// random step every frame (selection, then the ordinary mesh draw) against
// the same frame of plain TriMeshes holding the same triangles (budget 1.1).
// Building the records of a 20,000-triangle sphere against ten builds of a
// 2,048-triangle one (20,480 triangles): the time per triangle may grow by
// at most 1.5.
// The frame pair needs an X display (run under xvfb-run).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <cstring>
#include <random>
#include <vector>

#include "bench/gl_window.h"
#include "bench/pair.h"
#include "bench/scene_frame.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "scenegraph/surfaces/clod_mesh.h"
#include "scenegraph/surfaces/clod_record_builder.h"

namespace {

// A latitude-longitude sphere: two poles and stacks - 1 rings of segments
// vertices; 2 * segments * (stacks - 1) triangles.
struct Sphere {
  std::vector<Vector3f> points;
  std::vector<int32_t> indices;
};

Sphere UvSphere(int32_t segments, int32_t stacks) {
  Sphere s;
  s.points.push_back({0, 0, 1});
  for (int32_t r = 1; r < stacks; ++r) {
    const float polar = 3.14159265f * float(r) / float(stacks);
    for (int32_t k = 0; k < segments; ++k) {
      const float around = 6.2831853f * float(k) / float(segments);
      s.points.push_back({std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), std::cos(polar)});
    }
  }
  s.points.push_back({0, 0, -1});
  const int32_t south = static_cast<int32_t>(s.points.size()) - 1;
  auto ring = [&](int32_t r, int32_t k) { return 1 + (r - 1) * segments + (k % segments); };
  for (int32_t k = 0; k < segments; ++k) s.indices.insert(s.indices.end(), {0, ring(1, k), ring(1, k + 1)});
  for (int32_t r = 1; r + 1 < stacks; ++r) {
    for (int32_t k = 0; k < segments; ++k) {
      const int32_t a = ring(r, k), b = ring(r, k + 1), c = ring(r + 1, k), d = ring(r + 1, k + 1);
      s.indices.insert(s.indices.end(), {a, c, d, a, d, b});
    }
  }
  for (int32_t k = 0; k < segments; ++k)
    s.indices.insert(s.indices.end(), {south, ring(stacks - 1, k + 1), ring(stacks - 1, k)});
  return s;
}

// The octahedron with each face cut into frequency^2 triangles, on the unit
// sphere: 8 * frequency^2 triangles, every vertex of valence 4 or 6, so that
// a larger sphere differs only in size.
Sphere GeodesicSphere(int32_t n) {
  Sphere s;
  std::map<std::array<int32_t, 3>, int32_t> shared;
  const Vector3f corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const int32_t faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  for (const auto& face : faces) {
    const Vector3f a = corners[face[0]], b = corners[face[1]], c = corners[face[2]];
    auto vertex = [&](int32_t i, int32_t j) {
      // On the flat face the coordinates are multiples of 1/n.
      const Vector3f p = a * float(n - i - j) + b * float(i) + c * float(j);
      const std::array<int32_t, 3> key = {int32_t(std::lround(p.x)), int32_t(std::lround(p.y)),
                                          int32_t(std::lround(p.z))};
      auto [at, created] = shared.try_emplace(key, static_cast<int32_t>(s.points.size()));
      if (created) s.points.push_back(p * (1.0f / p.Length()));
      return at->second;
    };
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; i + j < n; ++j) {
        s.indices.insert(s.indices.end(), {vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)});
        if (i + j + 1 < n) s.indices.insert(s.indices.end(), {vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
      }
    }
  }
  return s;
}

// Builds the records over copies of the arrays; false when none came out.
bool BuildRecords(const Sphere& sphere) {
  std::vector<Vector3f> points = sphere.points;
  std::vector<int32_t> indices = sphere.indices;
  int32_t quantity = 0;
  EdgeCollapseRecord* records = nullptr;
  {
    ClodRecordBuilder builder(static_cast<int32_t>(points.size()), reinterpret_cast<float*>(points.data()), nullptr,
                              nullptr, nullptr, static_cast<int32_t>(indices.size() / 3), indices.data(), quantity,
                              records);
  }
  benchmark::DoNotOptimize(records);
  delete[] records;
  return quantity > 1;
}

void pair_clod_builder_20000_vs_10x2048_triangles(benchmark::State& state) {
  const Sphere large = GeodesicSphere(50), small = GeodesicSphere(16);
  bench::run_pair(
      state, 1.5, [&] { return BuildRecords(large); },
      [&] {
        bool ok = true;
        for (int i = 0; i < 10; ++i) ok = BuildRecords(small) && ok;
        return ok;
      },
      [] {});
  state.SetLabel(std::to_string(large.indices.size() / 3) + " against 10 x " +
                 std::to_string(small.indices.size() / 3) + " triangles");
}
BENCHMARK(pair_clod_builder_20000_vs_10x2048_triangles)->Unit(benchmark::kMillisecond);

// Its target is chosen outside the mesh, as a derived class may.
class SteeredClod : public ClodMesh {
 public:
  using ClodMesh::ClodMesh;
  int32_t GetTargetRecord() override { return target; }
  int32_t target = 0;

 protected:
  ~SteeredClod() override = default;
};

constexpr int kSide = 8;

struct Frame {
  CountedRef<VindOGLRenderer> renderer{new VindOGLRenderer(640, 480)};
  CountedRef<Camera> camera{new Camera};
  CountedRef<Node> clods{new Node(kSide * kSide, 1)};
  CountedRef<Node> plains{new Node(kSide * kSide, 1)};
  std::vector<SteeredClod*> lods;
  std::vector<TriMesh*> flats;
  // A mesh walked to each frame's targets outside the clocks, whose index
  // array the plain meshes copy.
  std::vector<CountedRef<SteeredClod>> guides;
  std::mt19937 random{65};

  Frame() {
    register_scene_graph_classes();
    const Sphere sphere = UvSphere(32, 32);
    const int32_t vq = static_cast<int32_t>(sphere.points.size());
    const int32_t tq = static_cast<int32_t>(sphere.indices.size() / 3);
    CountedRef<ZBufferState> zbuffer(new ZBufferState);
    zbuffer->enabled = true;
    zbuffer->write = true;
    zbuffer->compare = CompareFunction::LESS;
    for (int i = 0; i < kSide * kSide; ++i) {
      auto* lod = new SteeredClod(vq, Points(sphere), Points(sphere), nullptr, nullptr, tq, Indices(sphere), 0,
                                  nullptr);
      guides.emplace_back(new SteeredClod(vq, Points(sphere), nullptr, nullptr, nullptr, tq, Indices(sphere), 0, nullptr));
      // The same vertices; indices of their own, copied from the guide.
      CountedRef<SmartIntDataContainer> copy(new SmartIntDataContainer(lod->indices->GetCount()));
      std::memcpy(copy->GetArray(), lod->indices->GetArray(), 4 * size_t(copy->GetCount()));
      auto* flat = new TriMesh(vq, lod->vertices.Get(), lod->normals.Get(), nullptr, nullptr, tq, copy.Get());
      const Vector3f at(2.2f * float(i % kSide), 2.2f * float(i / kSide), 0.0f);
      for (TriMesh* mesh : {static_cast<TriMesh*>(lod), flat}) {
        mesh->AddEffect(new EffectModel);
        mesh->localTranslate = at;
      }
      clods->PutChild(i, lod);
      plains->PutChild(i, flat);
      lods.push_back(lod);
      flats.push_back(flat);
    }
    for (Node* root : {clods.Get(), plains.Get()}) {
      root->AttachState(zbuffer.Get());
      root->RefreshWorldTransform(0.0f);
      Spatial::GatherRenderStates(nullptr, root);
    }
    renderer->InitializeCapabilities();
    renderer->SetCamera(camera.Get());
    bench::ortho_window(-1.2, 2.2 * kSide, -1.2, 2.2 * kSide, -10.0, 10.0);
    renderer->EnableVertexArrays();
  }
  static SmartVector3fDataContainer* Points(const Sphere& s) {
    auto* c = new SmartVector3fDataContainer(static_cast<int32_t>(s.points.size()));
    std::memcpy(c->GetArray(), s.points.data(), s.points.size() * sizeof(Vector3f));
    return c;
  }
  static SmartIntDataContainer* Indices(const Sphere& s) {
    auto* c = new SmartIntDataContainer(static_cast<int32_t>(s.indices.size()));
    std::memcpy(c->GetArray(), s.indices.data(), s.indices.size() * 4);
    return c;
  }

  // Every sphere's target moves by a random step; the plain meshes take
  // the triangles of the new targets.
  void Step() {
    std::uniform_int_distribution<int32_t> step(-24, 24);
    for (size_t i = 0; i < lods.size(); ++i) {
      const int32_t last = lods[i]->GetRecordQuantity() - 1;
      const int32_t target = std::clamp(lods[i]->target + step(random), 0, last);
      lods[i]->target = target;
      guides[i]->target = target;
      guides[i]->SelectRecord();
      std::memcpy(flats[i]->indices->GetArray(), guides[i]->indices->GetArray(),
                  4 * size_t(flats[i]->indices->GetCount()));
      flats[i]->triangleQuantity = guides[i]->triangleQuantity;
    }
  }

  bool Draw(Node* root) { return bench::draw_frame(renderer.Get(), root); }
};

void pair_clod_frame_moving_targets_vs_trimesh(benchmark::State& state) {
  bench::GLWindow window;
  if (!window.open(state, 1.1)) return;
  Frame frame;
  frame.Step();
  bench::run_pair(
      state, 1.1, [&] { return frame.Draw(frame.clods.Get()); }, [&] { return frame.Draw(frame.plains.Get()); },
      [&] { frame.Step(); });
  state.SetLabel(std::to_string(kSide * kSide) + " spheres of " +
                 std::to_string(frame.lods[0]->GetRecords()[0].triangleQuantity) + " triangles");
}
BENCHMARK(pair_clod_frame_moving_targets_vs_trimesh)->Unit(benchmark::kMillisecond);

}  // namespace
