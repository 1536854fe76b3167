/*
 * Builds nets of Bezier control points, turns them into tessellated meshes and arranges these in
 * rows, one below the other, with a backdrop and a camera for each row. The nets are made once and
 * kept; MeshOfNets joins a list of them into one mesh, LitPatches adds normals, lights and a
 * material, and Rows assembles the scene. SurfacesScene takes its rows from kSurfaceRows and moves
 * them by kSurfaceMoves, while the single-mesh scenes go through SurfacesAround and hold still.
 */
#include "tools/make_scene/surfaces_scene.h"

#include <memory>
#include <string>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/surfaces/bezier_cylinder.h"
#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"
#include "scenegraph/surfaces/bezier_triangle.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/stage.h"

namespace make_scene {

const std::vector<SurfacePatchS>& SurfacePatches() {
  static const std::vector<SurfacePatchS> patches = [] {
    // A saddle-free dome on the left, an S-shaped sheet on the right; both
    // span x over 2 units and y from 1 down to -1.
    SurfacePatchS quadratic{2, {}, {}};
    // Heights in z of the control points. The surface meets the corner heights only: at its middle
    // the weights 1/4, 1/2, 1/4 each way bring it to about 0.53, well below the 1.2 of the middle
    // point.
    const float dome[3][3] = {{0.0f, 0.4f, 0.1f}, {0.3f, 1.2f, 0.5f}, {0.0f, 0.5f, 0.2f}};
    const ColorRGB quadratic_colors[3][3] = {{{1, 0, 0}, {1, 0.5f, 0}, {1, 1, 0}},
                                             {{0.8f, 0, 0.6f}, {1, 1, 1}, {0, 1, 0}},
                                             {{0, 0, 1}, {0, 0.6f, 1}, {0, 1, 1}}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        // Points and colours are pushed in step, row by row from the top, because MeshOfNets reads
        // both lists with the same index.
        quadratic.points.push_back({-2.4f + c * 1.0f, 1.0f - r * 1.0f, dome[r][c]});
        quadratic.colors.push_back(quadratic_colors[r][c]);
      }
    }
    SurfacePatchS cubic{3, {}, {}};
    const float wave[4] = {0.0f, 1.0f, -0.6f, 0.3f};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const float x = 0.4f + c * (2.0f / 3), y = 1.0f - r * (2.0f / 3);
        // The first and last rows take half the wave and the second row is shifted 0.15 to the
        // right, so the sheet varies down its length as well. The second point of row 0 has z =
        // 0.5, that of row 1 has z = 1.
        cubic.points.push_back({x + (r == 1 ? 0.15f : 0.0f), y, wave[c] * (r == 0 || r == 3 ? 0.5f : 1.0f)});
        cubic.colors.push_back({c / 3.0f, 1.0f - r / 3.0f, (r + c) % 2 == 0 ? 0.9f : 0.2f});
      }
    }
    return std::vector<SurfacePatchS>{quadratic, cubic};
  }();
  return patches;
}

const std::vector<SurfacePatchS>& TubeAndTrianglePatches() {
  static const std::vector<SurfacePatchS> patches = [] {
    // Half circles of radius 1 around x = -1.4, from y = 1 down to y = -1,
    // the handles 4/3 long; the colours run round the tube and down it.
    SurfacePatchS tube{3, {}, {}, BezierPatch::CYLINDER};
    // Pairs of x and z. With handles of 4/3 the middle of the curve lies at z = (3 * 4/3 + 3 *
    // 4/3) / 8 = 1, exactly on the circle's radius.
    const float arc[4][2] = {{-1, 0}, {-1, 4.0f / 3}, {1, 4.0f / 3}, {1, 0}};
    for (int curve = 0; curve < 2; ++curve) {
      for (int k = 0; k < 4; ++k) {
        // The shift by -0.4 lets z run from -0.4 at the open edges to 0.6 at the crest.
        tube.points.push_back({-1.4f + arc[k][0], curve == 0 ? 1.0f : -1.0f, arc[k][1] - 0.4f});
        tube.colors.push_back({curve == 0 ? 1.0f : 0.1f, k / 3.0f, curve == 0 ? 0.2f : 1.0f});
      }
    }
    // A cubic triangle over x from 0.4 to 2.4, y from -1 up to the apex at
    // 1, its inner points raised.
    SurfacePatchS triangle{3, {}, {}, BezierPatch::TRIANGLE};
    // One height for each control point in the order of the loops below: rows of 4, 3, 2 and 1
    // from the base up. Index 5, the 1.0, is row 1, column 1, the one point that lies on no edge.
    const float lift[10] = {0.0f, 0.3f, -0.2f, 0.1f, 0.4f, 1.0f, 0.2f, -0.3f, 0.5f, 0.0f};
    int k = 0;
    for (int row = 0; row <= 3; ++row) {
      for (int column = 0; column <= 3 - row; ++column, ++k) {
        triangle.points.push_back({0.4f + column * (2.0f / 3) + row * (1.0f / 3), -1.0f + row * (2.0f / 3), lift[k]});
        // The three parts add up to 1, blending from blue at the left base corner to red at the
        // right one and green at the apex.
        triangle.colors.push_back({column / 3.0f, row / 3.0f, 1.0f - (row + column) / 3.0f});
      }
    }
    return std::vector<SurfacePatchS>{tube, triangle};
  }();
  return patches;
}

namespace {

// Picks the patch class by kind and degree and hands it the index array. A degree other than 2
// counts as cubic, and a kind other than cylinder or triangle as a rectangle, so a net must hold
// as many points as the class chosen here reads.
CountedRef<BezierPatch> PatchOf(const SurfacePatchS& net, std::unique_ptr<int32_t[]> indices) {
  const bool quadratic = net.degree == 2;
  BezierPatch* patch = nullptr;
  if (net.kind == BezierPatch::CYLINDER) {
    patch = quadratic ? static_cast<BezierPatch*>(new BezierCylinder2(std::move(indices)))
                      : new BezierCylinder3(std::move(indices));
  } else if (net.kind == BezierPatch::TRIANGLE) {
    patch = quadratic ? static_cast<BezierPatch*>(new BezierTriangle2(std::move(indices)))
                      : new BezierTriangle3(std::move(indices));
  } else {
    patch = quadratic ? static_cast<BezierPatch*>(new BezierRectangle2(std::move(indices)))
                      : new BezierRectangle3(std::move(indices));
  }
  return CountedRef<BezierPatch>(patch);
}

// The Bezier mesh of the nets, their control points one after another, at
// kSurfacesLevel without normals, the model effect on its mesh.
CountedRef<BezierMesh> MeshOfNets(const std::vector<SurfacePatchS>& nets, const std::string& name,
                                  bool with_normals = false) {
  // The containers are sized when created, so the points are counted before anything is copied.
  int32_t total = 0;
  for (const SurfacePatchS& net : nets) total += static_cast<int32_t>(net.points.size());
  CountedRef<SmartVector3fDataContainer> points(new SmartVector3fDataContainer(total));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(total));
  std::vector<CountedRef<BezierPatch>> patches;
  int32_t next = 0;
  for (const SurfacePatchS& net : nets) {
    const auto count = static_cast<int32_t>(net.points.size());
    std::unique_ptr<int32_t[]> indices(new int32_t[static_cast<size_t>(count)]);
    // The running index carries on from net to net, since all patches index the same two arrays.
    // For nets of 9 and 16 points the first patch gets 0 to 8 and the second 9 to 24.
    for (int32_t k = 0; k < count; ++k, ++next) {
      indices[static_cast<size_t>(k)] = next;
      (*points)[next] = net.points[static_cast<size_t>(k)];
      (*colors)[next] = net.colors[static_cast<size_t>(k)];
    }
    patches.push_back(PatchOf(net, std::move(indices)));
  }
  CountedRef<BezierMesh> mesh(
      new BezierMesh(total, points.Get(), with_normals, colors.Get(), nullptr, std::move(patches)));
  mesh->SetName(name.c_str());
  mesh->SetTessellationLevel(kSurfacesLevel);
  mesh->GetMesh()->SetName((name + " tessellated").c_str());
  mesh->GetMesh()->AddEffect(new EffectModel);
  return mesh;
}

}  // namespace

CountedRef<BezierMesh> SurfacePatchMesh() { return MeshOfNets(SurfacePatches(), "Patches"); }

CountedRef<BezierMesh> TubeAndTriangleMesh() { return MeshOfNets(TubeAndTrianglePatches(), "Tube and triangle"); }

namespace {

// The backdrops first, then the cameras, in row order, then the rows'
// nodes. With moves, each row's camera and node move through their holds.
CountedRef<Node> Rows(const std::vector<const char*>& cameras, const std::vector<Spatial*>& leaves,
                      const SurfaceMoveS* moves = nullptr) {
  CountedRef<Node> root(new Node);
  root->SetName("Surfaces scene");
  int32_t slot = 0;
  for (size_t k = 0; k < cameras.size(); ++k) {
    // Row 0 lies at y = 0 and each later row one spacing lower; the cameras and holders below use
    // the same offset, so the three stay aligned.
    const float y = -static_cast<float>(k) * kSurfacesRowSpacing;
    root->PutChild(slot++, Backdrop("Backdrop", Vector3f(0, y + kSurfacesBackdropTop, kSurfacesBackdropZ),
                                    kSurfacesBackdropHalfWidth, kSurfacesBackdropHeight, kSurfacesBackdropCell)
                               .Get());
  }
  for (size_t k = 0; k < cameras.size(); ++k) {
    const Vector3f rest(0, -static_cast<float>(k) * kSurfacesRowSpacing, kSurfacesCameraZ);
    CountedRef<CameraNode> camera = CameraRig(cameras[k], rest, 60);
    if (moves) {
      std::vector<PathKeyS> path;
      for (int hold = 0; hold < kSurfacesHolds; ++hold) {
        // Holds go to the rows in turn: with two rows, row 0 takes holds 0, 2 and so on, row 1 the
        // odd ones. A row that gets no hold has an empty path, and its camera stays at rest.
        if (size_t(hold) % cameras.size() != k) continue;
        const float start = float(hold) * kSurfacesHoldSeconds;
        // The camera passes through its rest kSurfacesRestSeconds into the hold. Between two holds
        // of its row the track leads it back to the starting offset while the other rows have
        // their holds.
        path.insert(path.end(), {{start, rest + moves[k].from},
                                 {start + kSurfacesRestSeconds, rest},
                                 {start + kSurfacesHoldSeconds, rest + moves[k].to}});
      }
      FollowPath(camera.Get(), "Camera move", path);
    }
    root->PutChild(slot++, camera.Get());
  }
  for (size_t k = 0; k < leaves.size(); ++k) {
    CountedRef<Node> holder = Group("Surfaces", {leaves[k]});
    // The place is set on the holder, not on the leaf, so that the turn below swings the surface
    // about the holder's own origin.
    holder->localTranslate = kSurfacesNodeAt + Vector3f(0, -static_cast<float>(k) * kSurfacesRowSpacing, 0);
    if (moves && moves[k].turning) {
      std::vector<TurnKeyS> turns;
      for (int hold = 0; hold < kSurfacesHolds; ++hold) {
        // This deals out the holds by the number of leaves, the cameras' loop by the number of
        // cameras. The two lists must be equally long, and moves must have an entry for each row,
        // or a row would turn outside its own camera's hold.
        if (size_t(hold) % leaves.size() != k) continue;
        const float start = float(hold) * kSurfacesHoldSeconds;
        turns.insert(turns.end(), {{start, -kSurfacesTurnDegrees},
                                   {start + kSurfacesRestSeconds, 0.0f},
                                   {start + kSurfacesHoldSeconds, 2 * kSurfacesTurnDegrees}});
      }
      TurnOnTrack(holder.Get(), "Row turn", Vector3f(0, 1, 0), turns);
    }
    root->PutChild(slot++, holder.Get());
  }
  // The surfaces curve away and turn, so both of their sides can face the camera; with culling off
  // at the root neither side drops out.
  auto* cull = new CullState;
  cull->enabled = false;
  root->AttachState(cull);
  return root;
}

}  // namespace

CountedRef<Node> SurfacesAround(Spatial* leaf) { return Rows({"Camera"}, {leaf}); }

namespace {

// The patches with normals from their tessellation, under a light of their
// own from the upper front, in the look's material: the side turned to the
// light shows bright, the side turned away dark.
CountedRef<Spatial> LitPatches(const std::vector<SurfacePatchS>& nets, const char* name,
                               std::initializer_list<Vector3f> along) {
  // The lights need normals, which the unlit meshes go without.
  CountedRef<BezierMesh> mesh = MeshOfNets(nets, name, true);
  auto* lights = new LightState;
  for (const Vector3f& direction : along) {
    auto* light = new DirectionalLight;
    light->SetName("Patch light");
    light->direction = direction;
    // The directions may be given at any length.
    light->direction.Normalize();
    LightTheLook(kSurfacesPatchLook, light);
    lights->AttachLight(light);
  }
  CountedRef<Node> lit = Group("Lit patches", {mesh.Get()});
  // Lights and material sit on this row's group rather than on the root, so they leave the
  // backdrops and the other rows as they are.
  lit->AttachState(lights);
  lit->AttachState(LookMaterial(kSurfacesPatchLook));
  return lit;
}

}  // namespace

CountedRef<Spatial> SurfacePatchRow() { return LitPatches(SurfacePatches(), "Patches", {kSurfacesPatchLight}); }

CountedRef<Spatial> TubeAndTriangleRow() {
  // Both lights hang on the one group, so the tube and the triangle each receive the sum of the
  // two.
  return LitPatches(TubeAndTrianglePatches(), "Tube and triangle", {kSurfacesPatchLight, kSurfacesTriangleLight});
}

// The temporary reference lasts to the end of the full expression, which keeps the mesh alive
// while SurfacesAround hangs it in the scene.
CountedRef<Node> BezierPatchesScene() { return SurfacesAround(SurfacePatchMesh().Get()); }

CountedRef<Node> BezierTubeScene() { return SurfacesAround(TubeAndTriangleMesh().Get()); }

CountedRef<Node> SurfacesScene() {
  std::vector<const char*> cameras;
  // Holds a reference to every built row until Rows has attached it, as leaves carries bare
  // pointers. Those point at the objects, not into this vector, so they stay valid when it grows.
  std::vector<CountedRef<Spatial>> surfaces;
  std::vector<Spatial*> leaves;
  for (const SurfaceRowS& row : kSurfaceRows) {
    cameras.push_back(row.camera);
    surfaces.push_back(row.build());
    leaves.push_back(surfaces.back().Get());
  }
  return Rows(cameras, leaves, kSurfaceMoves);
}

}  // namespace make_scene
