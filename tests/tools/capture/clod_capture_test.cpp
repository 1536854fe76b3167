// make_scene's continuous-LOD sphere as the scene player draws it: pixel for
// pixel what a plain mesh of the triangles of its stored record shows, and
// the demo's LOD row as those plain meshes show it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/clod_mesh.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_surfaces.h"
#include "tools/make_scene/clod_scene.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"
#include "tools/make_scene/surfaces_scene.h"

namespace {

using namespace capture_support;

// The triangles of record k, found by applying records 1 to k to the
// stored full-detail index array, as a plain mesh over copies of the data.
CountedRef<TriMesh> ReferenceAt(int32_t k) {
  CountedRef<ClodMesh> full = make_scene::ClodSphere(0);
  std::vector<int32_t> indices(full->indices->GetArray(), full->indices->GetArray() + full->indices->GetCount());
  for (int32_t r = 1; r <= k; ++r) {
    const EdgeCollapseRecord& record = full->GetRecords()[r];
    for (int32_t i = 0; i < record.indexCount; ++i) indices[size_t(record.indexPositions[i])] = record.kept;
  }
  const int32_t triangles = full->GetRecords()[k].triangleQuantity;
  const int32_t count = full->vertices->GetCount();
  auto* vertices = new SmartVector3fDataContainer(count);
  auto* colors = new SmartColorRGBDataContainer(count);
  for (int32_t i = 0; i < count; ++i) {
    (*vertices)[i] = (*full->vertices)[i];
    (*colors)[i] = (*full->colors)[i];
  }
  auto* list = new SmartIntDataContainer(3 * triangles);
  for (int32_t i = 0; i < 3 * triangles; ++i) (*list)[i] = indices[size_t(i)];
  CountedRef<TriMesh> mesh(new TriMesh(count, vertices, nullptr, colors, nullptr, triangles, list));
  mesh->AddEffect(new EffectModel);
  mesh->AttachState(make_scene::DepthTest());
  return mesh;
}

int Drawn(const PictureS& picture) {
  int drawn = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) drawn += inside(picture, x, y) ? 1 : 0;
  return drawn;
}

void ExpectSamePixels(const PictureS& picture, const PictureS& reference) {
  ASSERT_EQ(picture.width, reference.width);
  ASSERT_EQ(picture.height, reference.height);
  int mismatches = 0;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      if (!close(picture.at(x, y), reference.at(x, y)) && ++mismatches <= 5)
        ADD_FAILURE() << "at " << x << "," << y << ": " << near(picture.at(x, y), reference.at(x, y)).message();
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ClodCapture, TheStoredRecordShowsThePlainMeshOfItsTriangles) {
  PictureS coarse, coarse_reference, full, full_reference;
  ASSERT_NO_FATAL_FAILURE(capture_scene("clod-sphere", &coarse));
  ASSERT_NO_FATAL_FAILURE(capture_around(ReferenceAt(make_scene::kClodCoarseRecord).Get(), &coarse_reference));
  ExpectSamePixels(coarse, coarse_reference);
  ASSERT_NO_FATAL_FAILURE(capture_around(make_scene::ClodSphere(0).Get(), &full));
  ASSERT_NO_FATAL_FAILURE(capture_around(ReferenceAt(0).Get(), &full_reference));
  ExpectSamePixels(full, full_reference);
  // The sphere is on screen, and the coarse record is another picture.
  EXPECT_GT(Drawn(full), 20000);
  int differing = 0;
  for (int y = 0; y < full.height; ++y)
    for (int x = 0; x < full.width; ++x) differing += close(full.at(x, y), coarse.at(x, y)) ? 0 : 1;
  EXPECT_GT(differing, 500);
}

TEST(ClodCapture, TheDemosLodRowShowsBothSpheresAsTheirPlainMeshes) {
  CountedRef<TriMesh> full = ReferenceAt(0), coarse = ReferenceAt(make_scene::kClodCoarseRecord);
  full->localTranslate = Vector3f(0.5f * make_scene::kClodSpheresApart, 0, 0);
  coarse->localTranslate = Vector3f(-0.5f * make_scene::kClodSpheresApart, 0, 0);
  CountedRef<Node> row = make_scene::Group("LOD spheres", {full.Get(), coarse.Get()});
  PictureS reference, picture;
  ASSERT_NO_FATAL_FAILURE(capture_around(row.Get(), &reference));
  EXPECT_GT(Drawn(reference), 40000);
  int row_index = 0;
  while (row_index < demo_surfaces::kRows && std::strcmp(make_scene::kSurfaceRows[row_index].camera, "LOD") != 0) {
    ++row_index;
  }
  ASSERT_LT(row_index, demo_surfaces::kRows);
  const double at = demo::act(demo::ActE::surfaces).start + row_index * demo_surfaces::kRowSeconds + 0.5;
  ASSERT_NO_FATAL_FAILURE(capture_composition(QB_DEMO, &picture, at));
  // The row sits further down with its camera: the same view, up to rounding
  // at the silhouettes.
  EXPECT_GT(expect_matches_away_from_the_silhouette(picture, reference), 40000);
}

// As the row's camera dollies in, the right sphere's record follows its
// distance: from far away its silhouette is coarse, a good deal smaller
// than the full sphere's beside it at the same distance; close by it is as
// round as the full one.
TEST(ClodCapture, TheDemosRightSphereCoarsensAndRefinesWithTheCamerasDistance) {
  const double hold = surfaces_row_start("LOD");
  ASSERT_GE(hold, 0);
  module_fixture::TempFolder folder;
  const std::vector<PictureS> frames = capture_at(QB_DEMO, {float(hold + 0.1), float(hold + 2.0)}, folder);
  ASSERT_EQ(frames.size(), 2u);
  // The share of the right half's drawn pixels in the left half's.
  auto right_to_left = [](const PictureS& picture) {
    int left = 0, right = 0;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) (x < picture.width / 2 ? left : right) += inside(picture, x, y) ? 1 : 0;
    return left > 0 ? double(right) / left : 0.0;
  };
  EXPECT_LT(right_to_left(frames[0]), 0.9);
  EXPECT_GT(right_to_left(frames[1]), 0.97);
  EXPECT_LT(right_to_left(frames[1]), 1.03);
}

}  // namespace
