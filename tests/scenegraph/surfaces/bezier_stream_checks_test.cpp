// Bezier streams that must not load, and the links a load leaves null.
#include <gtest/gtest.h>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/surfaces/patch_nets.h"
#include "tests/support/recording_renderer.h"

namespace {

// Replaces single int32 values in a saved two-patch Bezier mesh, or cuts its bytes short, and
// checks whether the load is refused or leaves a null link. Offsets come from StartOf, which
// registers the object graph and adds up StreamBytes of the records ahead of the wanted one, with
// 13 more bytes before each top-level record. SetUp saves the mesh once and keeps the offsets;
// With patches a copy, so the tests share bytes that stay as saved.
size_t StartOf(Object* top, const Object* object) {
  ObjectStream stream;
  stream.Insert(top);
  stream.RegisterAll();
  size_t at = 0;
  for (Object* registered : stream.Registered()) {
    // Added before the comparison, so that the result for a top-level object is the start of its
    // record and not of the 13 bytes ahead of it.
    if (stream.IsTopLevel(registered)) at += 13;
    if (registered == object) return at;
    at += static_cast<size_t>(registered->StreamBytes());
  }
  ADD_FAILURE() << "not registered";
  return 0;
}

class BezierStreamChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    std::mt19937 rng(41);
    mesh_ = MeshOf({RandomNet(2, rng), RandomNet(3, rng)});
    EXPECT_TRUE(mesh_->SetTessellationLevel(1));
    bytes_ = SaveBytes({mesh_.Get()});
    // The qualified call gives the size of the base class part alone, which comes first in the
    // record, so the sum lands on the mesh's own first int32. The patches below skip their Object
    // part in the same way.
    mesh_at_ = StartOf(mesh_.Get(), mesh_.Get()) + static_cast<size_t>(mesh_->Geometry::StreamBytes());
    first_at_ =
        StartOf(mesh_.Get(), mesh_->GetPatch(0)) + static_cast<size_t>(mesh_->GetPatch(0)->Object::StreamBytes());
    second_at_ =
        StartOf(mesh_.Get(), mesh_->GetPatch(1)) + static_cast<size_t>(mesh_->GetPatch(1)->Object::StreamBytes());
    // Counted with mesh_ alive. A test's locals are gone by TearDown while mesh_ is not, so any
    // difference there is an object that a load left behind.
    live_ = Object::LiveCount();
  }
  void TearDown() override { EXPECT_EQ(Object::LiveCount(), live_); }

  // The saved bytes with one int32 replaced.
  Bytes With(size_t at, int32_t value) const {
    Bytes patched = bytes_;
    Patch32(patched, at, static_cast<uint32_t>(value));
    return patched;
  }

  CountedRef<BezierMesh> mesh_;
  Bytes bytes_;
  // The mesh's own part (patch quantity, level, links) and each patch's
  // (degree, index quantity, indices).
  size_t mesh_at_ = 0, first_at_ = 0, second_at_ = 0;
  int32_t live_ = 0;
};

TEST_F(BezierStreamChecksTest, CountsLevelsAndIndicesOutOfRangeFailTheLoad) {
  // Valid indices run from 0 to control_count - 1, so this value is the first one out of range.
  const int32_t control_count = mesh_->vertexQuantity;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  // A patch of degree d needs (d + 1) * (d + 1) indices: 9 for the quadratic and 16 for the cubic.
  // Its indices begin 8 bytes into its own part, so 8 + 4 * 15 is the last index of the cubic.
  const Case cases[] = {
      {"patch quantity below 0", mesh_at_, -1},
      {"patch quantity past the bytes", mesh_at_, 1 << 28},
      {"patch quantity one too many", mesh_at_, 3},
      {"level below 0", mesh_at_ + 4, -1},
      {"level past the largest", mesh_at_ + 4, kMaxTessellationLevel + 1},
      {"index quantity below 0", first_at_ + 4, -1},
      {"index quantity past the bytes", first_at_ + 4, 1 << 28},
      {"quadratic with 8 indices", first_at_ + 4, 8},
      {"cubic with 9 indices", second_at_ + 4, 9},
      {"index below 0", first_at_ + 8 + 4 * 4, -1},
      {"index past the control points", second_at_ + 8 + 4 * 15, control_count},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes patched = With(c.at, c.value);
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, patched, patched.size()));
  }
  // The saved bytes themselves load.
  ObjectStream stream;
  // Shows that the refusals above come from the replaced value and not from the bytes around it.
  EXPECT_TRUE(LoadExact(stream, bytes_, bytes_.size()));
}

TEST_F(BezierStreamChecksTest, EveryCutFailsOrEndsBetweenRecords) { ExpectEveryCutFailsOrEndsAtARecord({mesh_.Get()}); }

TEST_F(BezierStreamChecksTest, AnUnknownOrForeignPatchLinkLeavesANullPatchThatCountsNothing) {
  // The first patch's link: after quantity and level. A number no record
  // carries, then the link of the tessellated mesh, which is no patch.
  ObjectStream probe;
  // Registers the same graph to learn the tessellated mesh's link number, which has to be the one
  // the saved bytes carry for it.
  probe.Insert(mesh_.Get());
  probe.RegisterAll();
  const int32_t tessellation_id = static_cast<int32_t>(probe.LinkIdOf(mesh_->GetMesh()));
  probe.ClearRegistry();
  for (int32_t id : {987654, tessellation_id}) {
    SCOPED_TRACE(id);
    const Bytes patched = With(mesh_at_ + 8, id);
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, patched, patched.size()));
    auto* loaded = ObjectCast<BezierMesh>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    // The null patch keeps its slot, so the cubic is still patch 1 and pick records number it that
    // way.
    ASSERT_EQ(loaded->GetPatchQuantity(), 2);
    EXPECT_EQ(loaded->GetPatch(0), nullptr);
    ASSERT_NE(loaded->GetPatch(1), nullptr);
    int32_t vertices = 0, triangles = 0;
    // The cubic alone counts: at level 1 it is a grid of 3 by 3 vertices, with 2 * 2 squares of
    // two triangles each.
    ASSERT_TRUE(loaded->CountVerticesAndTriangles(1, vertices, triangles));
    EXPECT_EQ(vertices, 9);
    EXPECT_EQ(triangles, 8);
    EXPECT_EQ(loaded->FindByName("nothing"), nullptr);
    std::unique_ptr<DumpTree> dump(loaded->BuildDumpTree(true));
    EXPECT_EQ(dump->ChildAt(2)->ChildCount(), 1);
    ASSERT_TRUE(loaded->SetTessellationLevel(2));
    // 5 by 5 vertices, again from the one patch that is left.
    EXPECT_EQ(loaded->GetMesh()->vertexQuantity, 25);
    // The ray below starts from worldBound, which this call brings up to date.
    loaded->UpdateWorldData(0, false);
    PickArray hits;
    const Vector3f centre = loaded->worldBound.centre;
    loaded->DoPick(centre + Vector3f(0, 0, 30), Vector3f(0, 0, -1), hits);
    for (const auto& hit : hits) EXPECT_EQ(static_cast<const BezierMeshPickRecord*>(hit.get())->patch, 1);
  }
}

TEST_F(BezierStreamChecksTest, WithoutItsMeshTheLeafDrawsResolvesAndPicksNothing) {
  // Quantity and level take 8 bytes and the two patch links 8 more, so this is the tessellated
  // mesh's link. A link of 0 loads as null.
  const Bytes patched = With(mesh_at_ + 8 + 2 * 4, 0);
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, patched, patched.size()));
  auto* loaded = ObjectCast<BezierMesh>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetMesh(), nullptr);
  CountedRef<Node> parent(new Node);
  // A parent lets the update and the gathering of render states reach the leaf from above before
  // it is drawn.
  parent->InsertChild(loaded);
  parent->UpdateWorldData(0, false);
  Spatial::GatherRenderStates(nullptr, parent.Get());
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer(8, 8));
  loaded->Draw(renderer.Get());
  EXPECT_TRUE(renderer->ArgumentsOf("DrawTriMesh").empty());
  EXPECT_FALSE(loaded->SetTessellationLevel(1));
  PickArray hits;
  loaded->DoPick(loaded->worldBound.centre + Vector3f(0, 0, 30), Vector3f(0, 0, -1), hits);
  EXPECT_TRUE(hits.empty());
  std::unique_ptr<DumpTree> dump(loaded->BuildDumpTree(true));
  EXPECT_EQ(dump->ChildCount(), 2);
  // It saves back as it loaded.
  std::unique_ptr<uint8_t[]> saved;
  int32_t size = 0;
  ASSERT_TRUE(stream.SaveToMemory(saved, size));
  parent->RemoveChild(loaded);
}

}  // namespace
