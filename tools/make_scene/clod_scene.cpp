/*
 * Makes a unit sphere by splitting an octahedron, hands its points, colours and triangles to a
 * ClodMesh, and selects the collapse record the mesh is stored at. ClodSphereScene frames one
 * coarse sphere, while ClodSpheresRow sets a full sphere beside a DlodNode that holds one sphere
 * per distance range. Each call of ClodSphere builds its own mesh.
 */
#include "tools/make_scene/clod_scene.h"

#include <map>
#include <utility>
#include <vector>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/dlod_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/surfaces/clod_mesh.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/surfaces_scene.h"

namespace make_scene {

CountedRef<ClodMesh> ClodSphere(int32_t target) {
  // An octahedron split three times into four, pushed onto the sphere.
  std::vector<Vector3f> points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::vector<int32_t> triangles = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  // Each level turns 8 triangles into 32, then 128, then 512, while the points grow from 6 to 18,
  // 66 and 258.
  for (int level = 0; level < 3; ++level) {
    std::map<std::pair<int32_t, int32_t>, int32_t> middles;
    auto middle = [&](int32_t a, int32_t b) {
      // The ordered pair gives an edge one key from both of its triangles, so they share a vertex
      // and no seam opens. Edge 0-2 gets index 6 from the first triangle, and the later request
      // for 2-0 finds 6 again. The size read here is the index the new point takes below.
      auto [at, created] = middles.try_emplace(std::minmax(a, b), static_cast<int32_t>(points.size()));
      if (created) {
        const Vector3f m = points[size_t(a)] + points[size_t(b)];
        points.push_back(m * (1.0f / m.Length()));
      }
      return at->second;
    };
    std::vector<int32_t> next;
    for (size_t t = 0; t < triangles.size(); t += 3) {
      const int32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
      const int32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      // Three corner triangles and the middle one, each wound like the triangle it replaces.
      next.insert(next.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    triangles = std::move(next);
  }
  const auto count = static_cast<int32_t>(points.size());
  auto* vertices = new SmartVector3fDataContainer(count);
  auto* colors = new SmartColorRGBDataContainer(count);
  for (int32_t i = 0; i < count; ++i) {
    const Vector3f& p = points[size_t(i)];
    (*vertices)[i] = p;
    (*colors)[i] = ColorRGB(0.5f + 0.5f * p.x, 0.5f + 0.5f * p.y, 0.6f + 0.4f * p.z);
  }
  auto* indices = new SmartIntDataContainer(static_cast<int32_t>(triangles.size()));
  for (size_t i = 0; i < triangles.size(); ++i) (*indices)[int32_t(i)] = triangles[i];
  CountedRef<ClodMesh> mesh(new ClodMesh(count, vertices, nullptr, colors, nullptr,
                                         static_cast<int32_t>(triangles.size() / 3), indices, 0, nullptr));
  mesh->SetName("LOD sphere");
  // The target has to be set before SelectRecord, which brings the current record to it.
  mesh->SetTargetRecord(target);
  mesh->SelectRecord();
  mesh->AddEffect(new EffectModel);
  // Culling is off around the surfaces: the far side must stay hidden.
  mesh->AttachState(DepthTest());
  return mesh;
}

CountedRef<Node> ClodSphereScene() { return SurfacesAround(ClodSphere(kClodCoarseRecord).Get()); }

CountedRef<Spatial> ClodSpheresRow() {
  CountedRef<ClodMesh> full = ClodSphere(0);
  full->localTranslate = Vector3f(0.5f * kClodSpheresApart, 0, 0);
  constexpr int32_t levels = int32_t(sizeof kClodRecordsByDistance / sizeof kClodRecordsByDistance[0]);
  CountedRef<DlodNode> by_distance(new DlodNode(levels, 1));
  by_distance->SetName("Records by distance");
  by_distance->localTranslate = Vector3f(-0.5f * kClodSpheresApart, 0, 0);
  for (int32_t k = 0; k < levels; ++k) {
    by_distance->PutChild(k, ClodSphere(kClodRecordsByDistance[k].record).Get());
    // A range ends where the next begins, so no distance is left uncovered between levels: 0 to
    // 4.8, 4.8 to 7.2, then 7.2 to 1000 for the last.
    by_distance->SetRange(k, kClodRecordsByDistance[k].from, k + 1 < levels ? kClodRecordsByDistance[k + 1].from : 1000.0f);
  }
  return CountedRef<Spatial>(Group("LOD spheres", {full.Get(), by_distance.Get()}).Get());
}

}  // namespace make_scene
