#include "tools/make_scene/surfaces_scene.h"

#include <memory>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

const std::vector<SurfacePatchS>& SurfacePatches() {
  static const std::vector<SurfacePatchS> patches = [] {
    // A saddle-free dome on the left, an S-shaped sheet on the right; both
    // span x over 2 units and y from 1 down to -1.
    SurfacePatchS quadratic{2, {}, {}};
    const float dome[3][3] = {{0.0f, 0.4f, 0.1f}, {0.3f, 1.2f, 0.5f}, {0.0f, 0.5f, 0.2f}};
    const ColorRGB quadratic_colors[3][3] = {{{1, 0, 0}, {1, 0.5f, 0}, {1, 1, 0}},
                                             {{0.8f, 0, 0.6f}, {1, 1, 1}, {0, 1, 0}},
                                             {{0, 0, 1}, {0, 0.6f, 1}, {0, 1, 1}}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        quadratic.points.push_back({-2.4f + c * 1.0f, 1.0f - r * 1.0f, dome[r][c]});
        quadratic.colors.push_back(quadratic_colors[r][c]);
      }
    }
    SurfacePatchS cubic{3, {}, {}};
    const float wave[4] = {0.0f, 1.0f, -0.6f, 0.3f};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const float x = 0.4f + c * (2.0f / 3), y = 1.0f - r * (2.0f / 3);
        cubic.points.push_back({x + (r == 1 ? 0.15f : 0.0f), y, wave[c] * (r == 0 || r == 3 ? 0.5f : 1.0f)});
        cubic.colors.push_back({c / 3.0f, 1.0f - r / 3.0f, (r + c) % 2 == 0 ? 0.9f : 0.2f});
      }
    }
    return std::vector<SurfacePatchS>{quadratic, cubic};
  }();
  return patches;
}

CountedRef<BezierMesh> SurfacePatchMesh() {
  const std::vector<SurfacePatchS>& nets = SurfacePatches();
  int32_t total = 0;
  for (const SurfacePatchS& net : nets) total += static_cast<int32_t>(net.points.size());
  CountedRef<SmartVector3fDataContainer> points(new SmartVector3fDataContainer(total));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(total));
  std::vector<CountedRef<BezierPatch>> patches;
  int32_t next = 0;
  for (const SurfacePatchS& net : nets) {
    const auto count = static_cast<int32_t>(net.points.size());
    std::unique_ptr<int32_t[]> indices(new int32_t[static_cast<size_t>(count)]);
    for (int32_t k = 0; k < count; ++k, ++next) {
      indices[static_cast<size_t>(k)] = next;
      (*points)[next] = net.points[static_cast<size_t>(k)];
      (*colors)[next] = net.colors[static_cast<size_t>(k)];
    }
    if (net.degree == 2) {
      patches.emplace_back(new BezierRectangle2(std::move(indices)));
    } else {
      patches.emplace_back(new BezierRectangle3(std::move(indices)));
    }
  }
  CountedRef<BezierMesh> mesh(new BezierMesh(total, points.Get(), false, colors.Get(), nullptr, std::move(patches)));
  mesh->SetName("Patches");
  mesh->SetTessellationLevel(kSurfacesLevel);
  mesh->GetMesh()->SetName("Patches tessellated");
  mesh->GetMesh()->AddEffect(new EffectModel);
  return mesh;
}

namespace {

// The cameras first, in row order, then the rows' nodes.
CountedRef<Node> Rows(const std::vector<const char*>& cameras, const std::vector<Spatial*>& leaves) {
  CountedRef<Node> root(new Node);
  root->SetName("Surfaces scene");
  int32_t slot = 0;
  for (size_t k = 0; k < cameras.size(); ++k) {
    const float y = -static_cast<float>(k) * kSurfacesRowSpacing;
    root->PutChild(slot++, CameraRig(cameras[k], Vector3f(0, y, kSurfacesCameraZ), 60).Get());
  }
  for (size_t k = 0; k < leaves.size(); ++k) {
    CountedRef<Node> holder = Group("Surfaces", {leaves[k]});
    holder->localTranslate = kSurfacesNodeAt + Vector3f(0, -static_cast<float>(k) * kSurfacesRowSpacing, 0);
    root->PutChild(slot++, holder.Get());
  }
  auto* cull = new CullState;
  cull->enabled = false;
  root->AttachState(cull);
  return root;
}

}  // namespace

CountedRef<Node> SurfacesAround(Spatial* leaf) { return Rows({"Camera"}, {leaf}); }

CountedRef<Spatial> SurfacePatchRow() { return SurfacePatchMesh(); }

CountedRef<Node> BezierPatchesScene() { return SurfacesAround(SurfacePatchMesh().Get()); }

CountedRef<Node> SurfacesScene() {
  std::vector<const char*> cameras;
  std::vector<CountedRef<Spatial>> surfaces;
  std::vector<Spatial*> leaves;
  for (const SurfaceRowS& row : kSurfaceRows) {
    cameras.push_back(row.camera);
    surfaces.push_back(row.build());
    leaves.push_back(surfaces.back().Get());
  }
  return Rows(cameras, leaves);
}

}  // namespace make_scene
