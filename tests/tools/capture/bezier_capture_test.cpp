// make_scene's Bezier patches as the scene player draws them: every pixel
// away from the silhouette shows what a plain mesh of the exact surface
// points shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/bezier_mesh.h"
#include "tests/scenegraph/surfaces/bezier_oracle.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_surfaces.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/surfaces_scene.h"

namespace {

using namespace capture_support;

// The grid of each net at the level from the Bernstein form, two triangles a
// cell as the patches lay them, in the patches' colours.
CountedRef<TriMesh> ReferenceMesh(int32_t level) {
  const int32_t n = 1 << level;
  std::vector<Vector3f> points;
  std::vector<ColorRGB> colors;
  std::vector<int32_t> triangles;
  for (const make_scene::SurfacePatchS& patch : make_scene::SurfacePatches()) {
    oracle::TensorNet position{patch.degree, patch.degree, {}}, color{patch.degree, patch.degree, {}};
    for (const Vector3f& p : patch.points) position.points.push_back(oracle::Of(p));
    for (const ColorRGB& c : patch.colors) color.points.push_back(oracle::Of(c));
    const auto first = static_cast<int32_t>(points.size());
    for (int32_t r = 0; r <= n; ++r) {
      for (int32_t c = 0; c <= n; ++c) {
        const oracle::Value p = oracle::Evaluate(position, double(r) / n, double(c) / n);
        const oracle::Value k = oracle::Evaluate(color, double(r) / n, double(c) / n);
        points.push_back({float(p[0]), float(p[1]), float(p[2])});
        colors.push_back({float(k[0]), float(k[1]), float(k[2])});
        if (r == n || c == n) continue;
        const int32_t v = first + r * (n + 1) + c;
        triangles.insert(triangles.end(), {v, v + 1, v + n + 1, v + 1, v + n + 2, v + n + 1});
      }
    }
  }
  const auto count = static_cast<int32_t>(points.size());
  auto* vertices = new SmartVector3fDataContainer(count);
  auto* tints = new SmartColorRGBDataContainer(count);
  auto* indices = new SmartIntDataContainer(static_cast<int32_t>(triangles.size()));
  for (int32_t i = 0; i < count; ++i) {
    (*vertices)[i] = points[size_t(i)];
    (*tints)[i] = colors[size_t(i)];
  }
  for (size_t i = 0; i < triangles.size(); ++i) (*indices)[int32_t(i)] = triangles[i];
  CountedRef<TriMesh> mesh(
      new TriMesh(count, vertices, nullptr, tints, nullptr, static_cast<int32_t>(triangles.size() / 3), indices));
  mesh->AddEffect(new EffectModel);
  return mesh;
}

// The scene around the leaf, written with a composition showing it and
// captured.
void CaptureAround(Spatial* leaf, PictureS* picture) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("scene.kvo"), composition = folder.file("scene.dmo");
  CountedRef<Node> root = make_scene::SurfacesAround(leaf);
  ASSERT_TRUE(make_scene::WriteSceneFile(scene.c_str(), {root.Get()}));
  ASSERT_EQ(make_scene::WriteSceneComposition(composition.c_str(), scene.c_str(), 800, 600), 0);
  capture_composition(composition, picture);
}

bool Inside(const PictureS& picture, int x, int y) { return !near(picture.at(x, y), kLayoutRgb); }

// Every pixel more than one pixel from the reference's silhouette shows what
// the reference shows; a good part of the view lies inside it.
void ExpectMatchesAwayFromTheSilhouette(const PictureS& picture, const PictureS& reference) {
  ASSERT_EQ(picture.width, reference.width);
  ASSERT_EQ(picture.height, reference.height);
  int compared_inside = 0, mismatches = 0;
  for (int y = 1; y + 1 < reference.height; ++y) {
    for (int x = 1; x + 1 < reference.width; ++x) {
      const bool inside = Inside(reference, x, y);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = Inside(reference, x + dx, y + dy) == inside;
      }
      if (!uniform) continue;
      compared_inside += inside ? 1 : 0;
      if (!near(picture.at(x, y), reference.at(x, y)) && ++mismatches <= 5) {
        ADD_FAILURE() << "at " << x << "," << y << ": " << near(picture.at(x, y), reference.at(x, y)).message();
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared_inside, 60000);
}

TEST(BezierCapture, ThePatchesShowWhatAMeshOfTheSurfacePointsShows) {
  PictureS patches, reference;
  ASSERT_NO_FATAL_FAILURE(capture_scene("bezier-patches", &patches));
  ASSERT_NO_FATAL_FAILURE(CaptureAround(ReferenceMesh(make_scene::kSurfacesLevel).Get(), &reference));
  ExpectMatchesAwayFromTheSilhouette(patches, reference);
}

// The demo's surfaces act, in the patches' row, shows them as the reference
// does, with the layout colour around them.
TEST(BezierCapture, TheDemosSurfacesActShowsThePatchesInTheirRow) {
  PictureS reference;
  ASSERT_NO_FATAL_FAILURE(CaptureAround(ReferenceMesh(make_scene::kSurfacesLevel).Get(), &reference));
  const double start = demo::act(demo::ActE::surfaces).start;
  // The first cut and the first after the rows wrap round.
  for (double at : {0.5, demo_surfaces::kRows * demo_surfaces::kRowSeconds + 0.5}) {
    SCOPED_TRACE(at);
    PictureS picture;
    ASSERT_NO_FATAL_FAILURE(capture_composition(QB_DEMO, &picture, start + at));
    ExpectMatchesAwayFromTheSilhouette(picture, reference);
  }
}

TEST(BezierCapture, NeitherTheLeafsOwnModelEffectNorALeafWithoutMeshDrawsAnything) {
  CountedRef<BezierMesh> own_effect = make_scene::SurfacePatchMesh();
  own_effect->GetMesh()->DropEffect(own_effect->GetMesh()->GetEffects());
  own_effect->AddEffect(new EffectModel);
  CountedRef<BezierMesh> no_mesh(new BezierMesh);
  no_mesh->AddEffect(new EffectModel);
  for (BezierMesh* leaf : {own_effect.Get(), no_mesh.Get()}) {
    PictureS picture;
    ASSERT_NO_FATAL_FAILURE(CaptureAround(leaf, &picture));
    int drawn = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) drawn += Inside(picture, x, y) ? 1 : 0;
    }
    EXPECT_EQ(drawn, 0) << (leaf == no_mesh.Get() ? "without a mesh" : "with its own model effect");
  }
}

}  // namespace
