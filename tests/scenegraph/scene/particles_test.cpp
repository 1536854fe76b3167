// Particles: the quad mesh, the camera-facing corners under the world
// rotation, the copies of normals and colours onto it, the stream part with
// the mesh rebuilt after the links, the dump, and records it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/simple_states.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_renderer.h"

namespace {

using ParticlesTest = LiveObjectTest;
using Names = std::vector<std::string>;
using Colors = SmartColorRGBDataContainer;

// The literals in the tests rest on these three positions: 12 corners, 6 triangles, and loops to
// 3. Adding a position changes them all.
const std::vector<Vector3f> kCentres = {{1, 2, 3}, {-4, 0, 2}, {0, 5, -1}};

// Wrapping the array in a struct lets it be passed by value and given as a default argument. Slots
// 0 to 3 switch the texture sets, and the last slot switches the bump coordinates.
struct Flags {
  bool set[Particles::kQuadSets];
};

// With the default flags, only texture set 0 receives quad coordinates.
CountedRef<Particles> Set(std::vector<float> sizes, Flags flags = {{true, false, false, false, false}},
                          bool with_normals = false, bool with_colours = false) {
  // The count comes from the positions and not from the sizes, so a test may pass two or four
  // sizes for three particles and see how the mismatch is handled.
  const int32_t n = static_cast<int32_t>(kCentres.size());
  CountedRef<SmartVector3fDataContainer> normals =
      with_normals ? Points({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}) : CountedRef<SmartVector3fDataContainer>();
  CountedRef<Colors> colours = with_colours ? Filled<Colors>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) : CountedRef<Colors>();
  // The temporary made by Points lives until the end of the full expression, so its raw pointer is
  // valid for the whole constructor call.
  return CountedRef<Particles>(new Particles(n, Points(kCentres).Get(), normals.Get(), colours.Get(), std::move(sizes),
                                             flags.set[0], flags.set[1], flags.set[2], flags.set[3], flags.set[4]));
}

template <class Container>
std::vector<typename Container::Element> Elements(const CountedRef<Container>& container) {
  // A null container and an empty one both give an empty vector. Where the difference matters, a
  // test must check the pointer itself first, as the mesh test does with ASSERT_TRUE.
  if (!container || container->IsEmpty()) return {};
  return {container->GetArray(), container->GetArray() + container->GetCount()};
}

// Each value four times, as the corners of its quad carry it.
template <class T>
std::vector<T> OnCorners(const std::vector<T>& values) {
  std::vector<T> corners;
  // Corner c belongs to value c / 4, so three values give 12 entries, with entries 4 to 7 holding
  // the second value.
  for (const T& value : values) corners.insert(corners.end(), 4, value);
  return corners;
}

void ExpectNear(const Vector3f& got, const Vector3f& want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST_F(ParticlesTest, TheMeshHasFourCornersAndTwoTrianglesPerParticle) {
  CountedRef<Particles> particles = Set({1, 1, 1});
  CountedRef<TriMesh> mesh = particles->GetMesh();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertexQuantity, 12);
  EXPECT_EQ(mesh->vertices->GetCount(), 12);
  EXPECT_EQ(mesh->triangleQuantity, 6);
  EXPECT_EQ(mesh->primitiveType, TriMesh::TRIANGLES);
  // Particle i uses corners 4i to 4i + 3, split into (0, 1, 2) and (0, 2, 3) along the diagonal
  // from corner 0 to corner 2. For i = 1 that gives 4, 5, 6 and 4, 6, 7.
  EXPECT_EQ(Elements(mesh->indices),
            (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));
  // The order must match the corner order of GenerateQuads: the first coordinate grows along the
  // camera's left and the second along its up. Corner 1 is the centre plus up minus left, hence
  // (0, 1).
  const std::vector<Vector2f> square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  std::vector<Vector2f> unit_squares;
  for (int i = 0; i < 3; ++i) unit_squares.insert(unit_squares.end(), square.begin(), square.end());
  EXPECT_EQ(Elements(mesh->textures[0]), unit_squares);
  // A set that is switched off still has a container, only an empty one, so the pointer is checked
  // before IsEmpty is called on it.
  for (int32_t set = 1; set < Geometry::kTextureSets; ++set) {
    ASSERT_TRUE(mesh->textures[set]);
    EXPECT_TRUE(mesh->textures[set]->IsEmpty());
  }
  ASSERT_TRUE(mesh->bumpTextures);
  EXPECT_TRUE(mesh->bumpTextures->IsEmpty());
  // Without normals and colours the mesh carries none.
  EXPECT_TRUE(mesh->normals->IsEmpty());
  EXPECT_TRUE(mesh->colors->IsEmpty());
  ASSERT_TRUE(mesh->smoothingGroups);
  EXPECT_TRUE(mesh->smoothingGroups->IsEmpty());

  // Here set 0 is off while sets 1, 3 and the bump slot are on, which shows that each flag reaches
  // its own container and not just the first ones in line.
  CountedRef<Particles> full = Set({1, 1, 1}, {{false, true, false, true, true}}, true, true);
  CountedRef<TriMesh> full_mesh = full->GetMesh();
  EXPECT_TRUE(full_mesh->textures[0]->IsEmpty());
  EXPECT_EQ(Elements(full_mesh->textures[1]), unit_squares);
  EXPECT_EQ(Elements(full_mesh->textures[3]), unit_squares);
  EXPECT_EQ(Elements(full_mesh->bumpTextures), unit_squares);
  EXPECT_EQ(Elements(full_mesh->normals), OnCorners(Elements(full->normals)));
  EXPECT_EQ(Elements(full_mesh->colors), OnCorners(Elements(full->colors)));
  // The Geometry total already counts sizeof(Geometry), so that is taken out and replaced by
  // sizeof(Particles). The mesh and three sizes of 4 bytes come on top.
  EXPECT_EQ(full->MemoryBytes(), full->Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) +
                                     static_cast<int32_t>(sizeof(Particles)) + full_mesh->MemoryBytes() + 3 * 4);
}

TEST_F(ParticlesTest, CornersLieAlongTheCameraAxesTurnedBackByTheWorldRotation) {
  struct Case {
    const char* name;
    Quaternion parent;
  };
  const Case cases[] = {
      {"no rotation", Quaternion()},
      {"parent turned about y", Quaternion::FromAxisAngle(1.5707964f, Vector3f(0, 1, 0))},
      {"parent turned about a slanted axis", Quaternion::FromAxisAngle(0.7f, Vector3f(0.6f, 0.0f, 0.8f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountedRef<Particles> particles = Set({2, 2, 2});
    // A size of 2 times an adjustment of 0.5 gives 1, so the expected offsets below need no scale
    // factor, yet leaving out either factor would show.
    particles->sizeAdjust = 0.5f;
    CountedRef<Node> parent(new Node);
    parent->localRotate = c.parent;
    parent->InsertChild(particles.Get());
    // The refresh has to follow InsertChild and precede GenerateQuads: it brings the parent's
    // rotation into worldRotate and worldMatrix, which the checks below read.
    parent->RefreshWorldTransform(0.0f);
    CountedRef<Camera> camera(new Camera);
    // The arguments are left, up and direction, in that order, so this camera looks along negative
    // x.
    camera->SetAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    particles->GenerateQuads(*camera);

    const Matrix3f& r = particles->worldRotate;
    // Corners are stored in the set's own space. The transpose of a rotation is its inverse, so it
    // turns the camera's world axes back, and the world matrix later turns them forward again.
    const Vector3f a = r.TransposeMultiplyVector(camera->up + camera->left);
    const Vector3f b = r.TransposeMultiplyVector(camera->up - camera->left);
    const Vector3f* corner = particles->GetMesh()->vertices->GetArray();
    for (size_t i = 0; i < kCentres.size(); ++i, corner += 4) {
      SCOPED_TRACE(i);
      const Vector3f& p = kCentres[i];
      ExpectNear(corner[0], p - a);
      ExpectNear(corner[1], p + b);
      ExpectNear(corner[2], p + a);
      ExpectNear(corner[3], p - b);
      // In the world every quad faces the camera: its sides run along the
      // camera's up and left, across its view direction.
      const Matrix4f& world = particles->worldMatrix;
      const Vector3f origin = world.TransformPoint(corner[0]);
      const Vector3f side1 = world.TransformPoint(corner[1]) - origin;
      const Vector3f side2 = world.TransformPoint(corner[3]) - origin;
      // A quad collapsed to a point would pass both dot product checks with zero-length sides.
      // Side 1 is a + b, twice the up axis, so its length should be about 2.
      EXPECT_GT(side1.Length(), 1.0f);
      EXPECT_NEAR(side1.Dot(camera->direction), 0.0f, 1e-5f);
      EXPECT_NEAR(side2.Dot(camera->direction), 0.0f, 1e-5f);
    }
  }
  // The plain case by hand: A = (0, 1, 1), B = (0, 1, -1) from up + left and
  // up - left.
  CountedRef<Particles> particles = Set({2, 2, 2});
  particles->sizeAdjust = 0.5f;
  CountedRef<Camera> camera(new Camera);
  camera->SetAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
  particles->GenerateQuads(*camera);
  // With no rotation the sums are exact, so equality is used: (1, 2, 3) - A is (1, 1, 2), + B is
  // (1, 3, 2), + A is (1, 3, 4) and - B is (1, 1, 4).
  EXPECT_EQ(Elements(particles->GetMesh()->vertices)[0], Vector3f(1, 1, 2));
  EXPECT_EQ(Elements(particles->GetMesh()->vertices)[1], Vector3f(1, 3, 2));
  EXPECT_EQ(Elements(particles->GetMesh()->vertices)[2], Vector3f(1, 3, 4));
  EXPECT_EQ(Elements(particles->GetMesh()->vertices)[3], Vector3f(1, 1, 4));
}

TEST_F(ParticlesTest, EveryDrawRewritesTheQuadsInPlaceForTheRenderersCamera) {
  CountedRef<Particles> particles = Set({1, 1, 1});
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  // Without a camera nothing is placed, and the set is still handed on.
  renderer->DrawSubtree(particles.Get());
  EXPECT_EQ(renderer->Names(), std::vector<std::string>{"DrawSubtree"});
  // Draw is also called directly, since DrawSubtree on the recording renderer might leave the
  // corners alone for a reason other than the missing camera.
  particles->Draw(renderer.Get());
  EXPECT_EQ(Elements(particles->GetMesh()->vertices), std::vector<Vector3f>(12));

  CountedRef<Camera> camera(new Camera);
  renderer->SetCamera(camera.Get());
  // The addresses of the mesh and its corner array are kept here and compared after two draws. A
  // draw that allocated new storage would give the right corners but fail those checks.
  const TriMesh* mesh = particles->GetMesh().Get();
  const Vector3f* corners = mesh->vertices->GetArray();
  renderer->DrawSubtree(particles.Get());
  EXPECT_EQ(Elements(particles->GetMesh()->vertices)[0], kCentres[0] - Vector3f(1, 1, 0));
  // The axes change without another SetCamera, so the next draw must read the camera afresh.
  // Corner 0 moves from (0, 1, 3) to (1, 1, 2).
  camera->SetAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
  renderer->DrawSubtree(particles.Get());
  EXPECT_EQ(Elements(particles->GetMesh()->vertices)[0], kCentres[0] - Vector3f(0, 1, 1));
  EXPECT_EQ(particles->GetMesh().Get(), mesh);
  EXPECT_EQ(particles->GetMesh()->vertices->GetArray(), corners);
}

TEST_F(ParticlesTest, OnlyTheActiveParticlesThatHaveASizeAndQuadAreWritten) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Two sizes for three particles, more active than there are: the third
  // quad stays as it was.
  CountedRef<Particles> particles = Set({-1, nan});
  // The number of quads written is the smallest of the active quantity, the sizes and the quads in
  // the mesh: here the smallest of 5, 2 and 3, which is 2.
  particles->activeQuantity = 5;
  CountedRef<Camera> camera(new Camera);
  particles->GenerateQuads(*camera);
  const std::vector<Vector3f> corners = Elements(particles->GetMesh()->vertices);
  // A negative size turns the quad inside out.
  EXPECT_EQ(corners[0], kCentres[0] + Vector3f(1, 1, 0));
  // The offset up + left is (1, 1, 0) for the default camera. Times -1 it swaps corners 0 and 2,
  // so corner 2 lands at (0, 1, 3), where corner 0 of a positive size would be.
  EXPECT_EQ(corners[2], kCentres[0] - Vector3f(1, 1, 0));
  // Corner 4 is the first of the second quad. A NaN size is not filtered out but passes into the
  // position.
  EXPECT_TRUE(std::isnan(corners[4].x));
  for (int i = 8; i < 12; ++i) EXPECT_EQ(corners[static_cast<size_t>(i)], Vector3f()) << i;

  // A mesh shorter than the set (another mesh's data put in) bounds it too.
  CountedRef<Particles> short_mesh = Set({1, 1, 1});
  // Five corners hold one whole quad and one corner of the next. A quad is written whole or not at
  // all, so element 4 must stay untouched.
  short_mesh->GetMesh()->vertices = new SmartVector3fDataContainer(5);
  short_mesh->GenerateQuads(*camera);
  EXPECT_EQ(Elements(short_mesh->GetMesh()->vertices)[4], Vector3f());
  // A default set has no mesh and draws nothing.
  CountedRef<Particles> none = Make<Particles>();
  EXPECT_FALSE(none->GetMesh());
  // There is nothing to compare after these three calls: the check is that each returns without
  // touching the null mesh.
  none->GenerateQuads(*camera);
  none->CopyNormalsToMesh();
  none->CopyColorsToMesh();
}

TEST_F(ParticlesTest, NormalsAndColoursOfTheActiveParticlesCopyOntoTheirCorners) {
  CountedRef<Particles> particles = Set({1, 1, 1}, {{false, false, false, false, false}}, true, true);
  particles->activeQuantity = 2;
  // The mesh already received the original values when it was built. Changing the sources now,
  // with the particle's index as the last component, tells the later copy from that first one.
  for (int32_t i = 0; i < 3; ++i) {
    (*particles->normals)[i] = Vector3f(7, 7, static_cast<float>(i));
    (*particles->colors)[i] = ColorRGB(0.5f, 0.5f, static_cast<float>(i));
  }
  particles->CopyNormalsToMesh();
  particles->CopyColorsToMesh();
  const std::vector<Vector3f> normals = Elements(particles->GetMesh()->normals);
  const std::vector<ColorRGB> colours = Elements(particles->GetMesh()->colors);
  for (size_t corner = 0; corner < 12; ++corner) {
    SCOPED_TRACE(corner);
    // The integer division comes before the cast: corner 7 gives particle 1 and corner 8 gives
    // particle 2.
    const float particle = static_cast<float>(corner / 4);
    // Two active particles cover corners 0 to 7. The last four keep what construction put there,
    // the third normal (1, 0, 0) and the third colour (0, 0, 1).
    EXPECT_EQ(normals[corner], corner < 8 ? Vector3f(7, 7, particle) : Vector3f(1, 0, 0));
    EXPECT_EQ(colours[corner], corner < 8 ? ColorRGB(0.5f, 0.5f, particle) : ColorRGB(0, 0, 1));
  }
  // A mesh without normals or colours gets none.
  CountedRef<Particles> bare = Set({1, 1, 1});
  // The set gains normals after its mesh was built without any, and the copy must not grow the
  // mesh's empty array to take them.
  bare->normals = Points(kCentres);
  bare->CopyNormalsToMesh();
  EXPECT_TRUE(bare->GetMesh()->normals->IsEmpty());
}

TEST_F(ParticlesTest, AStreamRestoresTheSetAndRebuildsTheMeshWithItsNormalsAndColours) {
  CountedRef<Particles> particles = Set({0.5f, 1.5f, 2.5f}, {{true, false, true, false, true}}, true, true);
  particles->activeQuantity = 2;
  particles->sizeAdjust = 0.75f;
  particles->AttachState(new AlphaState);
  EXPECT_EQ(particles->StreamBytes(), particles->Object::StreamBytes() + 202 + 4 * (1 + 3));
  ExpectStreamRoundTrip({particles.Get()});

  ObjectStream in;
  Particles* loaded = ReloadFirst<Particles>(in, particles.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->activeQuantity, 2);
  EXPECT_EQ(loaded->sizeAdjust, 0.75f);
  EXPECT_EQ(loaded->sizes, (std::vector<float>{0.5f, 1.5f, 2.5f}));
  // The flags alternate starting with true, so the even slots are set, including slot 4 for the
  // bump coordinates.
  for (int32_t set = 0; set < Particles::kQuadSets; ++set) EXPECT_EQ(loaded->useTexture[set], set % 2 == 0) << set;
  CountedRef<TriMesh> mesh = loaded->GetMesh();
  ASSERT_TRUE(mesh);
  EXPECT_NE(mesh.Get(), particles->GetMesh().Get());
  EXPECT_EQ(mesh->vertexQuantity, 12);
  // Only two particles are active, but the rebuilt mesh carries the normals and colours of all
  // three. The active quantity limits later copies, not the rebuild.
  EXPECT_EQ(Elements(mesh->normals), OnCorners(Elements(particles->normals)));
  EXPECT_EQ(Elements(mesh->colors), OnCorners(Elements(particles->colors)));
  EXPECT_EQ(mesh->textures[2]->GetCount(), 12);
  EXPECT_TRUE(mesh->textures[1]->IsEmpty());
  EXPECT_EQ(mesh->bumpTextures->GetCount(), 12);

  loaded->SetName("sparks");
  std::unique_ptr<DumpTree> node(loaded->BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), (Names{"OvkParticles <sparks>", "active quantity = 2", "size adjust = 0.750000",
                                      "use texture0 = true", "use texture1 = false", "use texture2 = true",
                                      "use texture3 = false", "use textureB = true"}));
  // The base class part comes first and the sizes second, which is why the next check takes child
  // 1.
  EXPECT_EQ(ChildTypes(node.get()), (Names{"OvkGeometry", "sizes"}));
  EXPECT_EQ(Lines(node->ChildAt(1)), (Names{"sizes", "0.500000", "1.500000", "2.500000"}));
}

TEST_F(ParticlesTest, QuantitiesOutsideThePositionsFailTheLoad) {
  struct Case {
    const char* name;
    int32_t quantity;
    int32_t active;
    bool with_positions;
    bool loads;
  };
  const Case cases[] = {
      {"sound", 3, 3, true, true},
      {"none active", 3, 0, true, true},
      {"one past the particles", 3, 4, true, false},
      {"negative active", 3, -1, true, false},
      {"quantity past the positions", 4, 3, true, false},
      {"quantity without positions", 3, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four sizes for three positions: the row with a quantity of 4 then has enough sizes, so it
    // can fail only for the missing fourth position.
    CountedRef<Particles> particles = Set({1, 2, 3, 4});
    if (!c.with_positions) particles->vertices = new SmartVector3fDataContainer;
    particles->vertexQuantity = c.quantity;
    particles->activeQuantity = c.active;
    ObjectStream in;
    Particles* loaded = ReloadExpecting<Particles>(in, particles.Get(), c.loads);
    if (!c.loads || !loaded) continue;
    // The mesh follows the quantity and not the active count, so the row with none active still
    // gets 12 corners.
    EXPECT_EQ(loaded->GetMesh()->vertexQuantity, 4 * c.quantity);
  }
}

TEST_F(ParticlesTest, CutsWildSizeCountsAndFlagBytesOfTwo) {
  // The flags start as false, so the bytes patched to 2 further down are known to have been 0, and
  // a true after loading can come only from the patch.
  CountedRef<Particles> particles = Set({1, 2, 3}, {{false, false, false, false, false}}, true);
  ExpectEveryCutFailsOrEndsAtARecord({particles.Get()});
  const Bytes saved = SaveBytes({particles.Get()});
  const size_t record = 13;
  // The quantity is the first value Geometry writes after the Spatial part, and the particles' own
  // part begins where the Geometry part ends.
  const size_t quantity_at = record + static_cast<size_t>(particles->Spatial::StreamBytes());
  const size_t own_at = record + static_cast<size_t>(particles->Geometry::StreamBytes());

  // More sizes than bytes left: refused before anything is sized by it.
  for (uint32_t wild : {0x7FFFFFFFu, 0x10000000u, 0x80000000u}) {
    SCOPED_TRACE(wild);
    Bytes bytes = saved;
    Patch32(bytes, quantity_at, wild);
    ObjectStream in;
    EXPECT_EQ(LoadFirst<Particles>(in, bytes), nullptr);
  }

  // Flag bytes of 2 read as true and write back as 1.
  Bytes bytes = saved;
  // Before the last flag lie 8 bytes, the first flag, 12 bytes of sizes and three more flags,
  // which puts it at own_at + 24. Another number of sizes would move it.
  const size_t texture0_at = own_at + 8, bump_at = own_at + 9 + 4 * 3 + 3;
  // This ties the offsets to the real length: after the last flag only the positions and normals
  // may follow. If the layout changes, the test stops here and does not patch the wrong bytes.
  ASSERT_EQ(bytes.size(), bump_at + 1 + static_cast<size_t>(particles->vertices->StreamBytes()) +
                              static_cast<size_t>(particles->normals->StreamBytes()));
  bytes[texture0_at] = 2;
  bytes[bump_at] = 2;
  ObjectStream in;
  Particles* loaded = LoadFirst<Particles>(in, bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->useTexture[0]);
  EXPECT_TRUE(loaded->useTexture[Particles::kQuadSets - 1]);
  // The flag must act as well as read as true: the rebuilt mesh has the 12 coordinates of set 0.
  EXPECT_EQ(loaded->GetMesh()->textures[0]->GetCount(), 12);
  const Bytes again = SaveBytes({loaded});
  EXPECT_EQ(again[texture0_at], 1);
  EXPECT_EQ(again[bump_at], 1);
}

}  // namespace
