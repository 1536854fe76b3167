// make_scene's Bezier patches as the scene player draws them: every pixel
// away from the silhouette shows what a plain mesh of the exact surface
// points shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_patch.h"
#include "tests/scenegraph/surfaces/bezier_oracle.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_surfaces.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/surfaces_scene.h"

namespace {

using namespace capture_support;

// Control values as oracle values.
template <class T>
std::vector<oracle::Value> ValuesOf(const std::vector<T>& values) {
  std::vector<oracle::Value> out;
  for (const T& value : values) out.push_back(oracle::Of(value));
  return out;
}

// A net's surface as a function of (row, column) of its grid at the level.
using Point = std::function<oracle::Value(const std::vector<oracle::Value>& net, int32_t r, int32_t c)>;

// The nets' grids at the level from the Bernstein form, laid and coloured as
// the patches lay them: rectangles and (single-row) cylinders two triangles
// a cell, triangles row by row upright then inverted.
CountedRef<TriMesh> ReferenceMesh(const std::vector<make_scene::SurfacePatchS>& nets, int32_t level) {
  const int32_t n = 1 << level;
  std::vector<Vector3f> points;
  std::vector<ColorRGB> colors;
  std::vector<int32_t> triangles;
  for (const make_scene::SurfacePatchS& patch : nets) {
    const int32_t d = patch.degree;
    Point point;
    int32_t rows = n;
    if (patch.kind == BezierPatch::TRIANGLE) {
      point = [d, n](const std::vector<oracle::Value>& values, int32_t r, int32_t c) {
        oracle::TriangleNet net{d, [&values, d](int i, int j, int) {
                                  return values[size_t(j * (d + 1) - j * (j - 1) / 2 + i)];
                                }};
        return oracle::Evaluate(net, double(c) / n, double(r) / n);
      };
    } else if (patch.kind == BezierPatch::CYLINDER) {
      rows = 1;
      point = [d, n](const std::vector<oracle::Value>& values, int32_t r, int32_t c) {
        const auto half = values.begin() + d + 1;
        const oracle::TensorNet net = oracle::Ruled({values.begin(), half}, {half, values.end()});
        return oracle::Evaluate(net, double(r), double(c) / n);
      };
    } else {
      point = [d, n](const std::vector<oracle::Value>& values, int32_t r, int32_t c) {
        return oracle::Evaluate(oracle::TensorNet{d, d, values}, double(r) / n, double(c) / n);
      };
    }
    const std::vector<oracle::Value> position = ValuesOf(patch.points), color = ValuesOf(patch.colors);
    const bool triangle = patch.kind == BezierPatch::TRIANGLE;
    std::vector<int32_t> row_start;
    for (int32_t r = 0; r <= rows; ++r) {
      row_start.push_back(static_cast<int32_t>(points.size()));
      for (int32_t c = 0; c <= (triangle ? n - r : n); ++c) {
        const oracle::Value p = point(position, r, c), k = point(color, r, c);
        points.push_back({float(p[0]), float(p[1]), float(p[2])});
        colors.push_back({float(k[0]), float(k[1]), float(k[2])});
      }
    }
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t columns = triangle ? n - r : n;
      for (int32_t c = 0; c < columns; ++c) {
        const int32_t a = row_start[size_t(r)] + c, b = row_start[size_t(r + 1)] + c;
        if (triangle) {
          triangles.insert(triangles.end(), {a, a + 1, b});
          if (c + 1 < columns) triangles.insert(triangles.end(), {a + 1, b + 1, b});
        } else {
          triangles.insert(triangles.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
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

CountedRef<TriMesh> ReferenceMesh(int32_t level) { return ReferenceMesh(make_scene::SurfacePatches(), level); }

TEST(BezierCapture, ThePatchesShowWhatAMeshOfTheSurfacePointsShows) {
  PictureS patches, reference;
  ASSERT_NO_FATAL_FAILURE(capture_scene("bezier-patches", &patches));
  ASSERT_NO_FATAL_FAILURE(capture_around(ReferenceMesh(make_scene::kSurfacesLevel).Get(), &reference));
  EXPECT_GT(expect_matches_away_from_the_silhouette(patches, reference), 60000);
}

TEST(BezierCapture, TheTubeAndTriangleShowWhatAMeshOfTheSurfacePointsShows) {
  PictureS patches, reference;
  ASSERT_NO_FATAL_FAILURE(capture_scene("bezier-tube", &patches));
  ASSERT_NO_FATAL_FAILURE(capture_around(
      ReferenceMesh(make_scene::TubeAndTrianglePatches(), make_scene::kSurfacesLevel).Get(), &reference));
  EXPECT_GT(expect_matches_away_from_the_silhouette(patches, reference), 60000);
  // Both patches show: pixels inside on either side of the view's middle.
  int left = 0, right = 0;
  for (int y = 0; y < patches.height; ++y) {
    for (int x = 0; x < patches.width; ++x) (x < patches.width / 2 ? left : right) += inside(patches, x, y) ? 1 : 0;
  }
  EXPECT_GT(left, 20000);
  EXPECT_GT(right, 20000);
}

// Away from the reference's silhouette the picture draws where the
// reference draws and nowhere else. Returns the brightness spread (0 to 255)
// of the picture's pixels inside, and how many of them the reference's
// colours match; fails when fewer than at_least lie inside.
struct InsideS {
  int spread, matching;
};
InsideS ExpectSameSilhouette(const PictureS& picture, const PictureS& reference, int at_least) {
  int compared = 0, wrong = 0, darkest = 255, brightest = 0, matching = 0;
  for (int y = 1; y + 1 < reference.height; ++y)
    for (int x = 1; x + 1 < reference.width; ++x) {
      const bool in = inside(reference, x, y);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy)
        for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = inside(reference, x + dx, y + dy) == in;
      if (!uniform) continue;
      if (inside(picture, x, y) != in && ++wrong <= 5) ADD_FAILURE() << "at " << x << "," << y;
      if (!in) continue;
      ++compared;
      const Rgb seen = picture.at(x, y);
      const int brightness = (seen[0] + seen[1] + seen[2]) / 3;
      darkest = std::min(darkest, brightness);
      brightest = std::max(brightest, brightness);
      matching += close(seen, reference.at(x, y)) ? 1 : 0;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(compared, at_least);
  return {brightest - darkest, matching};
}

// The demo's surfaces act, in the patches' row, shows them lit where the
// reference shows them, against the backdrop; the next row shows the tube
// and the triangle; after the last row the cuts start over. Lit, each face
// spreads over more than 40 levels of brightness, and it shows the material
// under the light, not the vertex colours.
TEST(BezierCapture, TheDemosSurfacesActShowsEachRowInItsTimeLit) {
  PictureS reference, tube;
  ASSERT_NO_FATAL_FAILURE(capture_around(ReferenceMesh(make_scene::kSurfacesLevel).Get(), &reference));
  ASSERT_NO_FATAL_FAILURE(capture_around(
      ReferenceMesh(make_scene::TubeAndTrianglePatches(), make_scene::kSurfacesLevel).Get(), &tube));
  const double start = demo::act(demo::ActE::surfaces).start;
  auto expect_lit = [](const PictureS& picture, const PictureS& unlit) {
    const InsideS seen = ExpectSameSilhouette(picture, unlit, 60000);
    EXPECT_GT(seen.spread, 40);
    EXPECT_LT(seen.matching, 6000);
  };
  {
    SCOPED_TRACE("tube row");
    PictureS picture;
    ASSERT_NO_FATAL_FAILURE(capture_composition(QB_DEMO, &picture, start + demo_surfaces::kRowSeconds + 0.5));
    expect_lit(picture, tube);
  }
  // The first cut and the first after the rows wrap round.
  for (double at : {0.5, demo_surfaces::kRows * demo_surfaces::kRowSeconds + 0.5}) {
    SCOPED_TRACE(at);
    PictureS picture;
    ASSERT_NO_FATAL_FAILURE(capture_composition(QB_DEMO, &picture, start + at));
    expect_lit(picture, reference);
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
    ASSERT_NO_FATAL_FAILURE(capture_around(leaf, &picture));
    int drawn = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) drawn += inside(picture, x, y) ? 1 : 0;
    }
    EXPECT_EQ(drawn, 0) << (leaf == no_mesh.Get() ? "without a mesh" : "with its own model effect");
  }
}

}  // namespace
