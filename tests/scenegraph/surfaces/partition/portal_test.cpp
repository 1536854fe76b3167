// Portal systems: a chain of three regions A (z < 0), B (0 ≤ z < 10) and
// C (z ≥ 10) joined by square portals at z = 0 and z = 10, probe contents in
// each, the camera in A looking up the chain.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/quit_signals.h"

#include "scenegraph/surfaces/convex_region.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/typed_records.h"
#include "tests/scenegraph/surfaces/partition/partition_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Logs its tag with the camera's plane count when it draws.
class PlaneProbe : public TestLeaf {
 public:
  using TestLeaf::TestLeaf;
  void Draw(Renderer* renderer) override {
    TestLeaf::Draw(renderer);
    planes = renderer->GetCamera()->GetPlaneCount();
    for (int32_t i = 0; i < planes; ++i) seen.push_back(renderer->GetCamera()->GetPlane(i));
  }
  int32_t planes = 0;
  std::vector<Plane> seen;
};

// Counter-clockwise as seen from below (looking along +z).
std::vector<Vector3f> Square(float z) { return {{-1, -1, z}, {-1, 1, z}, {1, 1, z}, {1, -1, z}}; }

class PortalTest : public SurfacesTest {
 protected:
  void SetUp() override {
    SurfacesTest::SetUp();
    manager_ = new ConvexRegionManager;
    manager_->modelPlane = {{0, 0, 1}, 10};
    auto* lower = new BspNode;
    lower->modelPlane = {{0, 0, 1}, 0};
    for (const char* tag : {"A", "B", "C"}) probes_.push_back(new PlaneProbe(&log_, tag));
    c_ = new ConvexRegion({}, probes_[2]);
    b_to_c_ = new Portal(Square(10), c_, true);
    b_ = new ConvexRegion({CountedRef<Portal>(b_to_c_)}, probes_[1]);
    a_to_b_ = new Portal(Square(0), b_, true);
    a_ = new ConvexRegion({CountedRef<Portal>(a_to_b_)}, probes_[0]);
    lower->PutPositiveSide(b_);
    lower->PutNegativeSide(a_);
    manager_->PutPositiveSide(c_);
    manager_->PutNegativeSide(lower);
    Refresh();
    Look({0, 0, -5}, {0, 0, 1});
  }
  void TearDown() override {
    manager_ = nullptr;
    SurfacesTest::TearDown();
  }
  void Refresh() { manager_->UpdateWorldData(0.0f, false); }
  Log Drawn() {
    log_.clear();
    manager_->Draw(renderer_.Get());
    return log_;
  }

  CountedRef<ConvexRegionManager> manager_;
  std::vector<PlaneProbe*> probes_;
  ConvexRegion *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
  Portal *a_to_b_ = nullptr, *b_to_c_ = nullptr;
};

TEST_F(PortalTest, RegionsBehindPortalsDrawFirstAndClosedPortalsHide) {
  EXPECT_EQ(manager_->LocateRegion({0, 0, -5}), a_);
  EXPECT_EQ(manager_->LocateRegion({0, 0, 5}), b_);
  EXPECT_EQ(manager_->LocateRegion({0, 0, 50}), c_);
  EXPECT_EQ(Drawn(), (Log{"draw C", "draw B", "draw A"}));
  b_to_c_->open = false;
  EXPECT_EQ(Drawn(), (Log{"draw B", "draw A"}));
  b_to_c_->open = true;
  // A portal wholly outside the view draws nothing behind it.
  Look({0, 0, -5}, {0, 0, -1});
  EXPECT_EQ(Drawn(), (Log{"draw A"}));
  EXPECT_FALSE(a_->visited);
}

TEST_F(PortalTest, TwoRegionsFacingEachOtherDrawEachOtherOnce) {
  std::vector<std::string> log;
  // Both portals are one square at z = 0; each region holds one.
  CountedRef<Portal> forth(new Portal(Square(0), nullptr, true));
  CountedRef<Portal> back(new Portal(Square(0), nullptr, true));
  CountedRef<ConvexRegion> a(new ConvexRegion({forth}, new TestLeaf(&log, "a")));
  CountedRef<ConvexRegion> b(new ConvexRegion({back}, new TestLeaf(&log, "b")));
  forth->SetAdjacentRegion(b.Get());
  back->SetAdjacentRegion(a.Get());
  a->UpdateWorldData(0.0f, false);
  b->UpdateWorldData(0.0f, false);
  log.clear();
  Spatial::DrawIfVisible(renderer_.Get(), a.Get());
  EXPECT_EQ(log, (Log{"draw b", "draw a"}));
  EXPECT_FALSE(a->visited);
  EXPECT_FALSE(b->visited);
}

TEST_F(PortalTest, PlaneCountsRiseWhileBehindAPortalAndReturnExactly) {
  ASSERT_EQ(camera_->GetPlaneCount(), 6);
  Drawn();
  EXPECT_EQ(probes_[2]->planes, 14);
  EXPECT_EQ(probes_[1]->planes, 10);
  EXPECT_EQ(probes_[0]->planes, 6);
  EXPECT_EQ(camera_->GetPlaneCount(), 6);
  // The planes B saw face the inside of the portal: the far portal's centre
  // is on their positive side, a point beside it on the negative of one.
  ASSERT_EQ(probes_[1]->seen.size(), 10u);
  bool outside = false;
  for (size_t i = 6; i < 10; ++i) {
    const Plane& plane = probes_[1]->seen[i];
    EXPECT_GT(plane.normal.Dot({0, 0, 10}) - plane.constant, 0.0f) << i;
    EXPECT_GT(plane.normal.Dot({0, 0, 0}) - plane.constant, 0.0f) << i;
    outside |= plane.normal.Dot({8, 0, 10}) - plane.constant < 0.0f;
  }
  EXPECT_TRUE(outside);
  // Near the top: 30 planes that pass everything; the pushes stop at 32
  // and exactly the pushed ones go.
  for (int32_t i = 6; i < 30; ++i) camera_->PushPlane({{0, 0, 1}, -1000.0f});
  Drawn();
  EXPECT_EQ(probes_[2]->planes, 32);
  EXPECT_EQ(probes_[1]->planes, 32);
  EXPECT_EQ(probes_[0]->planes, 30);
  EXPECT_EQ(camera_->GetPlaneCount(), 30);
}

TEST_F(PortalTest, AnEyeInNoRegionDrawsTheExteriorAndTheNearPointCanDecide) {
  // Nothing above z = 10 once C is gone: the exterior, or nothing.
  CountedRef<Spatial> c = manager_->TakePositiveSide();
  Look({0, 0, 20}, {0, 0, 1});
  EXPECT_EQ(manager_->LocateRegion({0, 0, 20}), nullptr);
  EXPECT_TRUE(Drawn().empty());
  manager_->PutExterior(Probe("outside"));
  EXPECT_EQ(Drawn(), (Log{"draw outside"}));
  manager_->TakeExterior();
  // An eye in B just above A, looking down: the near point is in A.
  Look({0, 0, 0.5f}, {0, 0, -1});
  EXPECT_EQ(Drawn(), (Log{"draw B"}));
  manager_->nearPoint = true;
  EXPECT_EQ(Drawn(), (Log{"draw B", "draw A"}));  // A, and B through A's portal
  // A hidden region and a missing camera draw nothing.
  a_->visible = false;
  EXPECT_TRUE(Drawn().empty());
  a_->visible = true;
  renderer_->SetCamera(nullptr);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(PortalTest, OpenPortalWithoutRegionAndForceCulledRegionDrawNothing) {
  a_to_b_->SetAdjacentRegion(nullptr);
  EXPECT_EQ(Drawn(), (Log{"draw A"}));
  EXPECT_EQ(camera_->GetPlaneCount(), 6);
  a_to_b_->SetAdjacentRegion(b_);
  b_->forceCull = true;
  EXPECT_EQ(Drawn(), (Log{"draw A"}));
}

TEST_F(PortalTest, ChildrenAreFoundBeforePortalsOfTheirName) {
  probes_[0]->SetName("door");
  a_to_b_->SetName("door");
  EXPECT_EQ(a_->FindByName("door"), probes_[0]);
  std::vector<Object*> found;
  a_->FindAllByName("door", found);
  EXPECT_EQ(found, (std::vector<Object*>{probes_[0], a_to_b_}));
  probes_[0]->SetName(nullptr);
  // A counted reference from a search, dropped again, leaves the portal to its region.
  {
    CountedRef<Object> hit(a_->FindByName("door"));
    EXPECT_EQ(hit.Get(), a_to_b_);
  }
  EXPECT_EQ(a_->PortalAt(0), a_to_b_);
  EXPECT_EQ(Drawn(), (Log{"draw C", "draw B", "draw A"}));
}

TEST_F(PortalTest, ASharedPortalLivesWhileEitherRegionDoes) {
  CountedRef<ConvexRegion> other(new ConvexRegion({CountedRef<Portal>(a_to_b_)}, nullptr));
  CountedRef<Spatial> a = manager_->NegativeSide();
  ObjectCast<BspNode>(a.Get())->TakeNegativeSide();  // A leaves the tree and dies
  a = nullptr;
  EXPECT_EQ(other->PortalAt(0)->GetAdjacentRegion(), b_);
  other->UpdateWorldData(0.0f, false);
  log_.clear();
  Spatial::DrawIfVisible(renderer_.Get(), other.Get());
  EXPECT_EQ(log_, (Log{"draw C", "draw B"}));
}

TEST_F(PortalTest, WorldVerticesFollowTheRegionsMatrix) {
  a_->localTranslate = {0, 0, -3};
  a_->localScale = {2, 1, 1};
  Refresh();
  const std::vector<Vector3f>& world = a_to_b_->WorldVertices();
  ASSERT_EQ(world.size(), 4u);
  EXPECT_EQ(world[2], Vector3f(2, 1, -3));
  a_to_b_->RefreshWorldVertices(Matrix3f::IDENTITY, {1, 0, 0}, 3.0f);
  EXPECT_EQ(a_to_b_->WorldVertices()[2], Vector3f(4, 3, 0));
}

// --- streams ---

TEST_F(PortalTest, TheChainRoundTripsWithItsSizes) {
  ExpectRegistryRoundTrips();
  a_to_b_->SetName("door");
  manager_->nearPoint = true;
  EXPECT_EQ(a_to_b_->StreamBytes(), a_to_b_->Object::StreamBytes() + 9 + 12 * 4);
  EXPECT_EQ(a_->StreamBytes(), a_->Node::StreamBytes() + 20 + 4);
  EXPECT_EQ(manager_->StreamBytes(), manager_->Node::StreamBytes() + 17);
  const std::vector<uint8_t> bytes = ExpectStreamRoundTrip({manager_.Get()});
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* manager = ObjectCast<ConvexRegionManager>(stream.TopLevelAt(0));
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->nearPoint);
  manager->nearPoint = false;
  manager->UpdateWorldData(0.0f, false);
  ConvexRegion* a = manager->LocateRegion({0, 0, -5});
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->GetPortalCount(), 1);
  EXPECT_STREQ(a->PortalAt(0)->GetName(), "door");
  EXPECT_EQ(a->PortalAt(0)->GetAdjacentRegion(), manager->LocateRegion({0, 0, 5}));
  EXPECT_EQ(a->PortalAt(0)->WorldVertices()[2], Vector3f(1, 1, 0));
}

// A Spatial part at rest (no effect, no states) and a Node part of three
// slots, typed by hand.
void RestingNodePart(TypedRecords& r, std::initializer_list<uint32_t> slots) {
  r.F32s({1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}).Bool(true);      // local rotate, translate, scale, axes; visible
  r.F32s({1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}).Link(0).I32(0);  // the offset; no effect, no states
  r.I32(0).I32(static_cast<int32_t>(slots.size()));
  for (uint32_t slot : slots) r.Link(slot);
}

// The three records as stored: the manager (its plane, the near-point
// byte), the region on its negative side (its plane, one portal link) and
// the portal (four vertices, open, the region behind it).
TEST_F(SurfacesTest, TypedRecordsOfAManagerARegionAndAPortalLoadAndSaveBack) {
  TypedRecords r;
  r.TopLevel().Record("OvkConvexRegionManager", 1, "rooms", 7);
  RestingNodePart(r, {0, 0, 2});
  r.F32s({0, 0, 1, 3}).Bool(true);
  r.Record("OvkConvexRegion", 2, "room", 8);
  RestingNodePart(r, {0, 0, 0});
  r.F32s({0, 0, 0, 0}).I32(1).Link(3);
  r.Record("OvkPortal", 3, "door", 9);
  r.I32(4).F32s({-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0}).Bool(true).Link(2);
  ObjectStream stream;
  auto* manager = LoadTypedRecords<ConvexRegionManager>(stream, r.Bytes());
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->nearPoint);
  EXPECT_EQ(manager->modelPlane.normal, Vector3f(0, 0, 1));
  EXPECT_EQ(manager->modelPlane.constant, 3.0f);
  auto* region = ObjectCast<ConvexRegion>(manager->NegativeSide().Get());
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->GetPortalCount(), 1);
  Portal* door = region->PortalAt(0);
  ASSERT_NE(door, nullptr);
  EXPECT_STREQ(door->GetName(), "door");
  EXPECT_TRUE(door->open);
  EXPECT_EQ(door->GetAdjacentRegion(), region);
  ASSERT_EQ(door->GetVertexCount(), 4);
  EXPECT_EQ(door->ModelVertices()[1], Vector3f(-1, 1, 0));
  ExpectSavesBackTo(stream, r.Bytes());
}

class PortalStreamTest : public SurfacesTest {
 protected:
  // A region holding one portal to a second region, and a plain node, all
  // top-level: records in the order region, portal, other region, node.
  void SetUp() override {
    SurfacesTest::SetUp();
    other_ = new ConvexRegion;
    portal_ = new Portal(Square(0), other_.Get(), true);
    region_ = new ConvexRegion({portal_}, nullptr);
    node_ = new Node;
    top_ = {region_.Get(), node_.Get(), other_.Get()};
    bytes_ = SaveBytes(top_);
    starts_ = RecordStarts(top_);
    ASSERT_EQ(starts_.size(), 4u);
  }
  void TearDown() override {
    region_ = nullptr, other_ = nullptr, portal_ = nullptr, node_ = nullptr;
    SurfacesTest::TearDown();
  }
  void Patch(size_t at, int32_t value) { std::memcpy(bytes_.data() + at, &value, 4); }
  size_t PortalQuantityAt() const { return starts_[1] + static_cast<size_t>(portal_->Object::StreamBytes()); }
  size_t PortalLinkAt() const { return starts_[1] + static_cast<size_t>(portal_->StreamBytes()) - 4; }
  size_t RegionQuantityAt() const {
    return starts_[0] + static_cast<size_t>(region_->BspNode::StreamBytes());
  }
  bool Load(ObjectStream& stream) {
    return stream.LoadFromMemory(0, static_cast<int32_t>(bytes_.size()), bytes_.data());
  }

  CountedRef<ConvexRegion> region_, other_;
  CountedRef<Portal> portal_;
  CountedRef<Node> node_;
  std::vector<Object*> top_;
  Bytes bytes_;
  std::vector<size_t> starts_;
};

TEST_F(PortalStreamTest, WildQuantitiesFailTheLoad) {
  const int32_t live = Object::LiveCount();
  const Bytes good = bytes_;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  const Case cases[] = {
      {"negative vertex quantity", PortalQuantityAt(), -1},
      {"vertices beyond the bytes left", PortalQuantityAt(), static_cast<int32_t>(bytes_.size())},
      {"huge vertex quantity", PortalQuantityAt(), INT32_MAX},
      {"negative portal quantity", RegionQuantityAt(), -1},
      {"portals beyond the bytes left", RegionQuantityAt(), static_cast<int32_t>(bytes_.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_ = good;
    Patch(c.at, c.value);
    {
      ObjectStream stream;
      EXPECT_FALSE(Load(stream));
    }
    EXPECT_EQ(Object::LiveCount(), live);
  }
}

TEST_F(PortalStreamTest, LinksToTheWrongClassResolveToNullAndAreSkipped) {
  const int32_t node_id = 4;  // registration order: region, portal, other region, node
  {
    // The portal's region link names the plain node.
    Patch(PortalLinkAt(), node_id);
    ObjectStream stream;
    ASSERT_TRUE(Load(stream));
    auto* region = ObjectCast<ConvexRegion>(stream.TopLevelAt(0));
    ASSERT_NE(region, nullptr);
    ASSERT_NE(region->PortalAt(0), nullptr);
    EXPECT_EQ(region->PortalAt(0)->GetAdjacentRegion(), nullptr);
    region->UpdateWorldData(0.0f, false);
    Look({0, 0, -5}, {0, 0, 1});
    region->Draw(renderer_.Get());
    EXPECT_EQ(camera_->GetPlaneCount(), 6);
  }
  {
    // The region's portal link names the plain node.
    bytes_ = SaveBytes(top_);
    Patch(RegionQuantityAt() + 4, node_id);
    ObjectStream stream;
    ASSERT_TRUE(Load(stream));
    auto* region = ObjectCast<ConvexRegion>(stream.TopLevelAt(0));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetPortalCount(), 1);
    EXPECT_EQ(region->PortalAt(0), nullptr);
    region->UpdateWorldData(0.0f, false);
    region->Draw(renderer_.Get());
    EXPECT_EQ(region->FindByName("anything"), nullptr);
  }
}

// --- rooms joined every way ---

// Logs its tag and the camera's plane count when it draws; raises SIGTERM
// at the draw numbered *signalAt over all probes (0: never).
class RoomProbe : public TestLeaf {
 public:
  RoomProbe(Log* log, std::string tag, int32_t* draws, const int32_t* signal_at)
      : TestLeaf(log, std::move(tag)), drawsSoFar(draws), signalAt(signal_at) {}
  void Draw(Renderer* renderer) override {
    log->push_back(tag + " " + std::to_string(renderer->GetCamera()->GetPlaneCount()));
    if (++*drawsSoFar == *signalAt) raise(SIGTERM);
  }
  int32_t* drawsSoFar;
  const int32_t* signalAt;
};

// Rooms whose portals lead to every other room in order, each portal the
// same open square in front of the camera (two of its corners on each plane
// it pushes, two inside: never culled), the contents a probe.
class RoomGraphTest : public SurfacesTest {
 protected:
  void Build(int32_t rooms) {
    std::vector<std::vector<CountedRef<Portal>>> doors(static_cast<size_t>(rooms));
    for (auto& room_doors : doors) {
      for (int32_t j = 0; j + 1 < rooms; ++j) room_doors.emplace_back(new Portal(Square(0), nullptr, true));
    }
    for (int32_t i = 0; i < rooms; ++i) {
      auto* probe = new RoomProbe(&log_, std::to_string(i), &draws_, &signalAt_);
      rooms_.emplace_back(new ConvexRegion(doors[static_cast<size_t>(i)], probe));
    }
    for (int32_t i = 0; i < rooms; ++i) {
      for (int32_t j = 0, k = 0; j < rooms; ++j) {
        if (j != i) rooms_[static_cast<size_t>(i)]->PortalAt(k++)->SetAdjacentRegion(rooms_[static_cast<size_t>(j)].Get());
      }
    }
    for (const CountedRef<ConvexRegion>& room : rooms_) room->UpdateWorldData(0.0f, false);
    Look({0, 0, -5}, {0, 0, 1});
  }
  void TearDown() override {
    rooms_.clear();
    SurfacesTest::TearDown();
  }
  Log DrawFirst() {
    log_.clear();
    draws_ = 0;
    Spatial::DrawIfVisible(renderer_.Get(), rooms_[0].Get());
    return log_;
  }
  // The walk as the plain recursion draws it: each open portal not wholly
  // outside the view has its planes pushed while the region behind it
  // draws, unless that region is drawing already; then the region's own
  // contents.
  void Recurse(ConvexRegion* region, Log& log) {
    if (region->visited) return;
    region->visited = true;
    for (int32_t k = 0; k < region->GetPortalCount(); ++k) {
      const std::vector<Vector3f>& v = region->PortalAt(k)->WorldVertices();
      if (camera_->CullPoints(v.data(), static_cast<int32_t>(v.size()), true)) continue;
      const int32_t saved = camera_->GetPlaneCount();
      for (size_t i = 0; i < v.size(); ++i)
        camera_->PushPlane(Plane::FromPoints(camera_->location, v[i], v[i == 0 ? v.size() - 1 : i - 1]));
      Recurse(region->PortalAt(k)->GetAdjacentRegion(), log);
      while (camera_->GetPlaneCount() > saved) camera_->PopPlane();
    }
    const auto* probe = static_cast<const RoomProbe*>(region->Contents().Get());
    log.push_back(probe->tag + " " + std::to_string(camera_->GetPlaneCount()));
    region->visited = false;
  }
  bool NoneVisited() const {
    for (const CountedRef<ConvexRegion>& room : rooms_) {
      if (room->visited) return false;
    }
    return true;
  }

  std::vector<CountedRef<ConvexRegion>> rooms_;
  int32_t draws_ = 0, signalAt_ = 0;
};

TEST_F(RoomGraphTest, AWalkWithinTheBudgetDrawsWhatTheRecursionDraws) {
  // Five rooms: 1 + 4 + 12 + 24 + 24 = 65 paths from the first, each drawn
  // in the recursion's order under the recursion's planes.
  Build(5);
  Log expected;
  Recurse(rooms_[0].Get(), expected);
  ASSERT_EQ(expected.size(), 65u);
  EXPECT_EQ(DrawFirst(), expected);
  EXPECT_EQ(camera_->GetPlaneCount(), 6);
  EXPECT_TRUE(NoneVisited());
}

TEST_F(RoomGraphTest, TwelveRoomsJoinedEveryWayDrawWithinTheBudget) {
  // About 11! paths: the walk stops entering rooms at the budget, and the
  // rooms it entered close in order.
  Build(12);
  const Log drawn = DrawFirst();
  EXPECT_EQ(drawn.size(), static_cast<size_t>(ConvexRegion::kRoomDrawBudget));
  EXPECT_EQ(drawn.back(), "0 6");
  EXPECT_EQ(camera_->GetPlaneCount(), 6);
  EXPECT_TRUE(NoneVisited());
  // The next frame has the whole budget again.
  EXPECT_EQ(DrawFirst().size(), static_cast<size_t>(ConvexRegion::kRoomDrawBudget));
}

TEST_F(RoomGraphTest, AQuitSignalEndsTheWalkAtOnce) {
  Build(12);
  signalAt_ = 10;
  platform::catch_quit_signals();
  const Log drawn = DrawFirst();
  const bool received = platform::quit_signal_received();
  platform::release_quit_signals();
  signalAt_ = 0;
  EXPECT_TRUE(received);
  // The tenth draw raised it: nothing after it, the rooms left open closed.
  EXPECT_EQ(drawn.size(), 10u);
  EXPECT_EQ(camera_->GetPlaneCount(), 6);
  EXPECT_TRUE(NoneVisited());
  EXPECT_EQ(DrawFirst().size(), static_cast<size_t>(ConvexRegion::kRoomDrawBudget));
}

TEST_F(SurfacesTest, AHundredThousandRoomsInAChainDrawOffTheCallStack) {
  constexpr int32_t kRooms = 100000;
  static constexpr int32_t kNever = 0;
  std::vector<CountedRef<ConvexRegion>> rooms(kRooms);
  int32_t draws = 0;
  for (int32_t i = kRooms - 1; i >= 0; --i) {
    std::vector<CountedRef<Portal>> portals;
    if (i + 1 < kRooms) portals.emplace_back(new Portal(Square(0), rooms[static_cast<size_t>(i) + 1].Get(), true));
    rooms[static_cast<size_t>(i)] = new ConvexRegion(std::move(portals), new RoomProbe(&log_, "", &draws, &kNever));
    rooms[static_cast<size_t>(i)]->UpdateWorldData(0.0f, false);
  }
  Look({0, 0, -5}, {0, 0, 1});
  Spatial::DrawIfVisible(renderer_.Get(), rooms[0].Get());
  EXPECT_EQ(draws, ConvexRegion::kRoomDrawBudget);
  EXPECT_EQ(camera_->GetPlaneCount(), 6);
  EXPECT_FALSE(rooms[0]->visited);
  EXPECT_FALSE(rooms[ConvexRegion::kRoomDrawBudget - 1]->visited);
}

}  // namespace
