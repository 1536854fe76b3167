// Polyline: the index list it rebuilds, its bend normals, segments, stream
// part and dump, and stored records it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/scene/polyline.h"
#include "scenegraph/scene/simple_states.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/scenegraph/scene/scene_classes.h"

namespace {

using PolylineTest = LiveObjectTest;

// Supplies a normal container as long as the point list, so UpdateModelNormals has one slot to
// fill for each vertex.
CountedRef<Polyline> Line(const std::vector<Vector3f>& points, bool closed = false) {
  return CountedRef<Polyline>(new Polyline(static_cast<int32_t>(points.size()), Points(points).Get(),
                                           new SmartVector3fDataContainer(static_cast<int32_t>(points.size())),
                                           nullptr, nullptr, closed));
}

std::vector<int32_t> IndicesOf(const Polyline& line) {
  if (!line.indices) return {};
  return std::vector<int32_t>(line.indices->GetArray(), line.indices->GetArray() + line.indices->GetCount());
}

// A staircase of unit steps with no repeated point, so a segment that starts or ends at the wrong
// vertex cannot pass by chance.
const std::vector<Vector3f> kFive = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}};

TEST_F(PolylineTest, IndicesRunOverTheVerticesAndComeBackFromAStream) {
  CountedRef<Polyline> line = Line(kFive, true);
  // Closing the line adds no index: the list stays at five entries and does not repeat vertex 0 at
  // its end.
  EXPECT_EQ(IndicesOf(*line), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(line->activeQuantity, 5);
  // Sets 1 to 3 and the bump set start empty, never null.
  for (int32_t set = 1; set < Geometry::kTextureSets; ++set) ASSERT_TRUE(line->textures[set]);
  ASSERT_TRUE(line->bumpTextures);
  line->AttachState(new FogState);
  line->AttachState(new AlphaState);
  // The fixed part is 194 bytes beyond Object's, and each of the two attached states adds a 4-byte
  // link.
  EXPECT_EQ(line->StreamBytes(), line->Object::StreamBytes() + 194 + 4 * 2);
  ExpectStreamRoundTrip({line.Get()});

  ObjectStream in;
  Polyline* loaded = ReloadFirst<Polyline>(in, line.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(IndicesOf(*loaded), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(loaded->activeQuantity, 5);
  EXPECT_TRUE(loaded->closed);
  EXPECT_EQ(loaded->MemoryBytes(), loaded->Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) +
                                       static_cast<int32_t>(sizeof(Polyline)) + 5 * 4);

  // New data rebuilds the indices and keeps the active quantity.
  loaded->activeQuantity = 2;
  // The last argument also replaces the closed flag, which was true until now. The active quantity
  // of 2 differs from the new vertex count of 3, so a reset would be noticed.
  loaded->SetData(3, Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).Get(), nullptr, nullptr, nullptr, false);
  EXPECT_EQ(IndicesOf(*loaded), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(loaded->activeQuantity, 2);
  EXPECT_FALSE(loaded->closed);
  // SetData refreshes the bound as well: the new points run from x = 0 to x = 2, which puts the
  // centre at 1.
  EXPECT_EQ(loaded->modelBound.centre, Vector3f(1, 0, 0));
}

TEST_F(PolylineTest, ADefaultLineHasNoIndicesAndDumpsItsClosedFlag) {
  CountedRef<Polyline> line = Make<Polyline>();
  EXPECT_FALSE(line->indices);
  // Equal to the fixed part of the five-point line above, since positions and indices take no
  // space in the line's own record.
  EXPECT_EQ(line->StreamBytes(), line->Object::StreamBytes() + 194);
  line->closed = true;
  line->SetName("rim");
  const auto [lines, child] = Dump(line.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkPolyline <rim>", "closed = true"}));
  EXPECT_EQ(child, "OvkGeometry");
}

// A vertex's normal is the normalised sum of the unit vectors pointing to it from its two
// neighbours. In the open L, (1,0,0) gets (1,0,0) + (0,-1,0), which normalises to (h,-h,0). An
// open line's end vertices take over the normal of the vertex next to them; a closed line's ends
// use each other as neighbours.
TEST_F(PolylineTest, NormalsPointAwayFromEachBend) {
  const float h = std::sqrt(0.5f);
  // The closed L's ends: the bisectors of a 45° and a 45° corner.
  const Vector3f first(-0.9238795f, -0.3826834f, 0), last(0.3826834f, 0.9238795f, 0);
  struct Case {
    const char* name;
    std::vector<Vector3f> points;
    bool closed;
    std::vector<Vector3f> normals;
  };
  // In the straight run the two unit vectors cancel and leave a zero normal. The last step is 3
  // long and the others 1, so summing unnormalised differences would not cancel at the third
  // vertex. In the closed pair both neighbours are the same vertex, so each normal points straight
  // away from the other.
  const Case cases[] = {
      {"open L", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false, {{h, -h, 0}, {h, -h, 0}, {h, -h, 0}}},
      {"closed L", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true, {first, {h, -h, 0}, last}},
      {"straight run", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 0, 0}}, false, {{}, {}, {}, {}}},
      // The zero-length segment adds nothing: only the other one bends it.
      {"coincident points", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, false, {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}},
      {"closed pair", {{0, 0, 0}, {2, 0, 0}}, true, {{-1, 0, 0}, {1, 0, 0}}},
      {"single point", {{3, 3, 3}}, true, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountedRef<Polyline> line = Line(c.points, c.closed);
    line->UpdateModelNormals();
    ASSERT_EQ(line->normals->GetCount(), static_cast<int32_t>(c.normals.size()));
    for (int32_t i = 0; i < line->normals->GetCount(); ++i) {
      SCOPED_TRACE(i);
      const Vector3f& got = (*line->normals)[i];
      const Vector3f& want = c.normals[static_cast<size_t>(i)];
      // The expected values are rounded decimals and square roots, so they are compared within a
      // tolerance instead of exactly.
      EXPECT_NEAR(got.x, want.x, 1e-5f);
      EXPECT_NEAR(got.y, want.y, 1e-5f);
      EXPECT_NEAR(got.z, want.z, 1e-5f);
    }
  }
}

TEST_F(PolylineTest, NormalsStopWhereTheNormalContainerEnds) {
  CountedRef<Polyline> line = Line(kFive, true);
  // The line has five vertices but room for two normals, so the update must be bounded by the
  // container and not by the vertex quantity.
  line->normals = new SmartVector3fDataContainer(2);
  line->UpdateModelNormals();
  // Two normals: the closed ends of the first segment, nothing past them.
  EXPECT_EQ(line->normals->GetCount(), 2);
  // With no container the update does nothing; it does not create one.
  line->normals = nullptr;
  line->UpdateModelNormals();
  EXPECT_FALSE(line->normals);
}

TEST_F(PolylineTest, SegmentsEndAtTheNextVertexOrCloseBackToTheFirst) {
  struct Case {
    bool closed;
    int32_t index;
    bool exists;
    Vector3f start, end;
  };
  // Five vertices make four segments when open, so index 3 is the last one. Closing adds segment
  // 4, which runs from vertex 4 back to vertex 0.
  const Case cases[] = {
      {false, 0, true, kFive[0], kFive[1]}, {false, 3, true, kFive[3], kFive[4]}, {false, 4, false, {}, {}},
      {true, 4, true, kFive[4], kFive[0]},  {true, 5, false, {}, {}},            {true, -1, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "closed " << c.closed << " index " << c.index);
    CountedRef<Polyline> line = Line(kFive, c.closed);
    // The value 9 appears in no vertex, so the checks below show that a failed call leaves both
    // outputs as they were.
    Vector3f start(9, 9, 9), end(9, 9, 9);
    ASSERT_EQ(line->GetSegment(c.index, start, end), c.exists);
    EXPECT_EQ(start, c.exists ? c.start : Vector3f(9, 9, 9));
    EXPECT_EQ(end, c.exists ? c.end : Vector3f(9, 9, 9));
  }
  // A line whose quantity passes its positions has no segment there.
  CountedRef<Polyline> line = Line(kFive, true);
  // With a quantity of 9, segment 4 no longer closes the line but needs vertex 5, and the
  // positions end at 4. Segment 3 uses vertices 3 and 4 and still exists.
  line->vertexQuantity = 9;
  Vector3f start, end;
  EXPECT_FALSE(line->GetSegment(4, start, end));
  EXPECT_TRUE(line->GetSegment(3, start, end));
}

TEST_F(PolylineTest, StoredRecordsWithAVertexQuantityThePositionsDoNotHoldFail) {
  struct Case {
    const char* name;
    int32_t quantity;
    bool with_positions;
    int32_t active;
    bool loads;
  };
  const Case cases[] = {
      {"sound", 5, true, 5, true},
      // Nothing reads the active quantity: kept as stored.
      {"active past the vertices", 5, true, 1000, true},
      {"negative active", 5, true, -3, true},
      {"fewer vertices than positions", 3, true, 3, true},
      {"quantity past the positions", 6, true, 6, false},
      {"negative quantity", -1, true, 0, false},
      {"quantity without positions", 5, false, 5, false},
      {"wild quantity without positions", 0x7FFFFFFF, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases without positions start from an empty container. Unlike a point set, a line that
    // stores a vertex quantity without positions is refused, not loaded empty.
    CountedRef<Polyline> line(new Polyline(5, c.with_positions ? Points(kFive).Get() : new SmartVector3fDataContainer,
                                           nullptr, nullptr, nullptr, false));
    line->vertexQuantity = c.quantity;
    line->activeQuantity = c.active;
    ObjectStream in;
    Polyline* loaded = ReloadExpecting<Polyline>(in, line.Get(), c.loads);
    if (!c.loads || !loaded) continue;
    EXPECT_EQ(loaded->activeQuantity, c.active);
    // The index list follows the stored vertex quantity, not the number of positions: quantity 3
    // over five positions gives 3 indices.
    EXPECT_EQ(loaded->indices->GetCount(), c.quantity);
  }
}

TEST_F(PolylineTest, EveryCutFailsAndAClosedByteOfTwoReadsAsTrue) {
  CountedRef<Polyline> line = Line(kFive);
  ExpectEveryCutFailsOrEndsAtARecord({line.Get()});
  Bytes bytes = SaveBytes({line.Get()});
  // The closed byte follows the Geometry part of the first record (after
  // its 13-byte marker).
  const size_t closed_at = 13 + static_cast<size_t>(line->Geometry::StreamBytes());
  // The line is open, so its flag must be stored as 0. This confirms the offset before the byte is
  // changed.
  ASSERT_EQ(bytes[closed_at], 0);
  bytes[closed_at] = 2;
  ObjectStream in;
  Polyline* loaded = LoadFirst<Polyline>(in, bytes);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->closed);
  // A flag byte of 2 loads as true and is written back as 1, so the odd value does not survive a
  // save.
  EXPECT_EQ(SaveBytes({loaded})[closed_at], 1);
}

}  // namespace
