// The camera: its stream part with bad plane counts and stored values out of
// their lists, its dump, its parameters, and the frustum, plane, culling,
// pick-ray and node-frame mathematics.
#include "scenegraph/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/render/opengl_camera.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/support/recording_controller.h"

namespace {

class RegisterClasses : public ::testing::Environment {
 public:
  // Runs once, before the first test of the program, so the classes are registered by the time a
  // test loads a stream that names them.
  void SetUp() override { register_scene_graph_classes(); }
};

// GoogleTest has to be given an environment before the tests are run, which the initialisation of
// a namespace-scope variable ensures. It takes ownership, so the pointer must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

using CameraTest = LiveObjectTest;

// A camera with every streamed field away from its default.
CountedRef<Camera> OddCamera(int32_t planes) {
  // The frustum arguments run near, far, left, right, top, bottom, and those of the viewport left,
  // right, top, bottom. In each, top comes before bottom.
  CountedRef<Camera> camera(new Camera);
  camera->SetName("eye");
  camera->SetFrustum(0.5f, 80.0f, -0.25f, 0.75f, 0.5f, -0.125f);
  camera->SetViewport(0.125f, 0.875f, 0.75f, 0.25f);
  // Location, then left, up and direction, an orthogonal frame looking along -x.
  camera->SetFrame({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  // Adds user planes after the six of the frustum, and none when planes is 6. Each constant equals
  // the plane's index, so planes stored in the wrong order would show.
  for (int32_t i = Camera::kFrustumPlanes; i < planes; ++i) camera->PushPlane(Plane({0, 0, 1}, static_cast<float>(i)));
  // From here on fields are written directly, after the setters, so nothing recomputes the frame
  // from them. The direction stays (-1, 0, 0) although the camera is now of type TARGET.
  camera->type = Camera::TARGET;
  camera->fov = 45.0f;
  camera->targetDistance = 7.5f;
  camera->orthographic = 1;
  camera->viewAxis = 1;
  camera->viewFlip = 1;
  camera->inheritTargetUp = 1;
  // Differ from the frustum's 0.5 and 80 on purpose: the setters keep clip and frustum distances
  // equal, which would hide a mix-up of the two pairs.
  camera->clipNear = 0.75f;
  camera->clipFar = 60.0f;
  // Neither the target nor the roll is streamed. They are set so that the round-trip test can see
  // them come back as zeros.
  camera->target = {9, 9, 9};
  camera->roll = 30.0f;
  return camera;
}

// Offset of the plane count in the record of an unnamed camera of the
// given type that is the only top-level object.
size_t PlaneCountAt(const char* type) { return 13 + 21 + std::strlen(type) + 88; }

TEST_F(CameraTest, RoundTripsWithSixAndEightPlanesTargetAndRollComeBackAsDefaults) {
  ExpectRegistryRoundTrips();
  for (int32_t planes : {6, 8}) {
    SCOPED_TRACE(planes);
    CountedRef<Camera> camera = OddCamera(planes);
    // The 9 and 3 are the lengths of "OvkCamera" and "eye", and a plane takes four floats, 16
    // bytes. The 116 is made of 88 bytes before the plane count, 4 for the count and 24 after the
    // planes. Six planes give 245 bytes in all, eight give 277.
    EXPECT_EQ(camera->StreamBytes(), 21 + 9 + 3 + 116 + 16 * planes);
    const Bytes bytes = ExpectStreamRoundTrip({camera.Get()});
    ObjectStream stream;
    ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
    auto* loaded = ObjectCast<Camera>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPlaneCount(), planes);
    // Compared exactly, since stored floats come back bit for bit. The loop covers the frustum's
    // own six planes as well as the user planes.
    for (int32_t i = 0; i < planes; ++i) {
      EXPECT_EQ(loaded->GetPlane(i).normal, camera->GetPlane(i).normal) << i;
      EXPECT_EQ(loaded->GetPlane(i).constant, camera->GetPlane(i).constant) << i;
    }
    EXPECT_EQ(loaded->frustumNear, 0.5f);
    EXPECT_EQ(loaded->frustumFar, 80.0f);
    EXPECT_EQ(loaded->frustumBottom, -0.125f);
    EXPECT_EQ(loaded->viewportTop, 0.75f);
    EXPECT_EQ(loaded->location, Vector3f(1, 2, 3));
    // The stored direction is kept. Worked out afresh from the unstreamed target, it would be (0,
    // 0, 0) minus the location, (-1, -2, -3).
    EXPECT_EQ(loaded->direction, Vector3f(-1, 0, 0));
    EXPECT_EQ(loaded->type, Camera::TARGET);
    EXPECT_EQ(loaded->fov, 45.0f);
    EXPECT_EQ(loaded->targetDistance, 7.5f);
    EXPECT_EQ(loaded->orthographic, 1);
    EXPECT_EQ(loaded->viewAxis, 1);
    EXPECT_EQ(loaded->clipNear, 0.75f);
    EXPECT_EQ(loaded->clipFar, 60.0f);
    EXPECT_EQ(loaded->target, Vector3f(0, 0, 0));
    EXPECT_EQ(loaded->roll, 0.0f);
  }
}

TEST_F(CameraTest, OpenGLCameraAddsTheScreenSize) {
  CountedRef<OpenGLCamera> camera(new OpenGLCamera);
  EXPECT_EQ(camera->screenWidth, 0.0f);
  camera->screenWidth = 640.0f;
  camera->screenHeight = 480.0f;
  camera->PushPlane(Plane({1, 0, 0}, 2.0f));
  // The type name has 15 letters, and 124 is the plain camera's 116 plus two floats for the
  // screen. The pushed plane makes seven, so the total is 272.
  EXPECT_EQ(camera->StreamBytes(), 21 + 15 + 124 + 16 * 7);
  const Bytes bytes = ExpectStreamRoundTrip({camera.Get()});
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  auto* loaded = ObjectCast<OpenGLCamera>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->screenWidth, 640.0f);
  EXPECT_EQ(loaded->screenHeight, 480.0f);
  EXPECT_EQ(loaded->GetPlaneCount(), 7);
}

// Patches the count alone and leaves the planes behind it as they were. One offset formula serves
// both classes because what the OpenGL camera adds comes after the count.
TEST_F(CameraTest, APlaneCountOutsideSixToThirtyTwoFailsTheLoad) {
  for (const char* type : {"OvkCamera", "OvkOpenGLCamera"}) {
    CountedRef<Camera> camera(std::strcmp(type, "OvkCamera") == 0 ? new Camera : new OpenGLCamera);
    const Bytes good = SaveBytes({camera.Get()});
    // 5 and 33 lie just outside the range and -1 is stored as 0xFFFFFFFF. 6 is the count the saved
    // camera really has, so that case changes nothing and must load.
    for (int32_t count : {5, 33, -1, 0, 6, 32}) {
      SCOPED_TRACE(std::string(type) + " " + std::to_string(count));
      Bytes bytes = good;
      Patch32(bytes, PlaneCountAt(type), static_cast<uint32_t>(count));
      // Taken before the stream exists and compared after the inner block has destroyed it, so an
      // object left behind by a failed load shows as a difference.
      const int32_t live = Object::LiveCount();
      {
        ObjectStream stream;
        const bool loaded = LoadExact(stream, bytes, bytes.size());
        if (count == 6) {
          EXPECT_TRUE(loaded);
        } else {
          // 32 planes need bytes the record does not have: the load runs
          // out of data rather than of room.
          EXPECT_FALSE(loaded);
          // A count of 32 passes the range check, then asks for 512 bytes of planes where the
          // record holds 96 and little more. The other counts are refused for their value.
          EXPECT_EQ(stream.LoadError().kind, count == 32 ? StreamLoadError::kDataEnds : StreamLoadError::kValue);
          EXPECT_EQ(stream.TopLevelCount(), 0);
        }
      }
      EXPECT_EQ(Object::LiveCount(), live);
    }
  }
}

TEST_F(CameraTest, TruncationAtAnyByteFails) {
  CountedRef<Camera> camera = OddCamera(7);
  const Bytes bytes = SaveBytes({camera.Get()});
  // 13 bytes stand before the record, the same 13 that PlaneCountAt begins with, so the first cut
  // leaves the record out entirely. The last one lacks a single byte.
  for (size_t cut = 13; cut < bytes.size(); ++cut) {
    ObjectStream stream;
    EXPECT_FALSE(LoadExact(stream, bytes, cut)) << cut;
  }
}

// The load must accept values outside the lists and keep them as they are, so that saving does not
// alter a stream it does not fully understand.
TEST_F(CameraTest, TypeAxisAndFlipsOutsideTheirValuesSaveBackUnchanged) {
  CountedRef<Camera> camera(new Camera);
  Bytes bytes = SaveBytes({camera.Get()});
  // The count sits at 13 + 21 + 9 + 88 = 131. Its own 4 bytes and six planes of 16 follow, which
  // puts the type at 231.
  const size_t type_at = PlaneCountAt("OvkCamera") + 4 + 16 * 6;
  Patch32(bytes, type_at, 7);
  // After the type: FOV, target distance, orthographic, then the three bytes.
  const size_t bytes_at = type_at + 4 + 8;
  // Offset 243, the orthographic byte, with the view axis, the view flip and the inherit flag
  // after it. None of the four values is 0 or 1.
  bytes[bytes_at] = 2;
  bytes[bytes_at + 1] = 9;
  bytes[bytes_at + 2] = 0xFF;
  bytes[bytes_at + 3] = 0x80;
  ObjectStream stream;
  ASSERT_TRUE(LoadExact(stream, bytes, bytes.size()));
  auto* loaded = ObjectCast<Camera>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->type, 7);
  EXPECT_EQ(loaded->viewAxis, 9);
  EXPECT_EQ(SaveBytes({loaded}), bytes);
  // No type name, and not the lines of a target camera.
  std::unique_ptr<DumpTree> node(loaded->BuildDumpTree(true));
  // A target camera has three more lines, for view axis, view flip and inherited up. An unknown
  // type gets the 13 lines of a free one, with the type line left empty.
  ASSERT_EQ(node->LineCount(), 13);
  EXPECT_STREQ(node->GetLine(1), "");
  // A byte of 2 counts as true. The spelling is that of the dump itself and has to match letter
  // for letter.
  EXPECT_STREQ(node->GetLine(10), "ortographics = true");
}

std::vector<std::string> Lines(DumpTree* node) {
  std::vector<std::string> lines;
  // Building a std::string from a null pointer is undefined, so a missing line becomes a visible
  // marker and the comparison fails in the normal way.
  for (int32_t i = 0; i < node->LineCount(); ++i) lines.emplace_back(node->GetLine(i) ? node->GetLine(i) : "<null>");
  return lines;
}

TEST_F(CameraTest, DumpOfFreeAndTargetCameras) {
  CountedRef<Camera> camera(new Camera);
  std::unique_ptr<DumpTree> free_node(camera->BuildDumpTree(true));
  EXPECT_EQ(Lines(free_node.get()),
            (std::vector<std::string>{"OvkCamera", "type = FREE",
                                      "frustum = n: 1.000000, f:2.000000, l:-0.500000, r:0.500000, t:0.500000, "
                                      "b:-0.500000",
                                      "viewport = l: 0.000000, r:1.000000, t:1.000000, b:0.000000",
                                      "location = (x: 0.000000, y: 0.000000, z: 0.000000)",
                                      "left vec = (x: 1.000000, y: 0.000000, z: 0.000000)",
                                      "up vec = (x: 0.000000, y: 1.000000, z: 0.000000)",
                                      "direction vec = (x: 0.000000, y: 0.000000, z: 1.000000)", "FOV = 3.141593",
                                      "target distance = 10.000000", "ortographics = false", "clip near = 1.000000",
                                      "clip far = 2.000000"}));
  // The base object's part hangs below as one unexpanded child, and its line is checked by prefix
  // alone.
  ASSERT_EQ(free_node->ChildCount(), 1);
  EXPECT_TRUE(free_node->ChildAt(0)->IsLazy());
  EXPECT_EQ(std::string(free_node->ChildAt(0)->GetLine(0)).rfind("OvkObject", 0), 0u);

  CountedRef<Camera> target = OddCamera(6);
  // Replaces the frustum of OddCamera. An infinite far distance is to be printed as the word
  // INFINITY instead of a number.
  target->SetFrustum(1.0f, INFINITY, -1.0f, 1.0f, 1.0f, -1.0f);
  std::unique_ptr<DumpTree> target_node(target->BuildDumpTree(true));
  const std::vector<std::string> lines = Lines(target_node.get());
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "OvkCamera <eye>");
  EXPECT_EQ(lines[1], "type = TARGET");
  EXPECT_EQ(lines[2], "frustum = n: 1.000000, f:INFINITY, l:-1.000000, r:1.000000, t:1.000000, b:-1.000000");
  EXPECT_EQ(lines[13], "view axis = 1");
  EXPECT_EQ(lines[14], "view flip = true");
  EXPECT_EQ(lines[15], "inherit target's up vector= true");

  // Not expanded: a lazy node of the camera part; the OpenGL camera shows
  // its label over the camera part.
  std::unique_ptr<DumpTree> lazy(camera->BuildDumpTree(false));
  EXPECT_TRUE(lazy->IsLazy());
  CountedRef<OpenGLCamera> gl(new OpenGLCamera);
  std::unique_ptr<DumpTree> gl_node(gl->BuildDumpTree(true));
  EXPECT_EQ(Lines(gl_node.get()), std::vector<std::string>{"OvkOpenGLCamera"});
  ASSERT_EQ(gl_node->ChildCount(), 1);
  ASSERT_TRUE(gl_node->ChildAt(0)->IsLazy());
  // The thirteen camera lines appear once the lazy child is expanded; until then the OpenGL camera
  // shows just its own label.
  DumpTree* expanded = gl_node->ChildAt(0)->Expand();
  EXPECT_EQ(expanded->LineCount(), 13);
  EXPECT_STREQ(expanded->GetLine(0), "OvkCamera");
}

// Compares addresses, not values, so two ids that reach each other's field are caught even when
// both fields hold the same number. In both distance pairs the far one has the lower id.
TEST_F(CameraTest, ParameterIdsReachTheirFields) {
  CountedRef<Camera> camera(new Camera);
  const struct {
    int32_t id;
    const void* field;
    ParamKind kind;
  } cases[] = {{1224, &camera->fov, ParamKind::Float},         {1225, &camera->targetDistance, ParamKind::Float},
               {1226, &camera->frustumFar, ParamKind::Float},  {1227, &camera->frustumNear, ParamKind::Float},
               {1228, &camera->orthographic, ParamKind::Byte}, {1229, &camera->roll, ParamKind::Float},
               {1230, &camera->clipFar, ParamKind::Float},     {1231, &camera->clipNear, ParamKind::Float}};
  for (const auto& c : cases) EXPECT_EQ(camera->FindParameter(c.id, c.kind), c.field) << c.id;
  // Together with the table above, this rules out a ninth parameter that the cases would miss.
  EXPECT_EQ(camera->Parameters().size(), 8u);
}

TEST_F(CameraTest, DefaultPlanesAndPerspective) {
  CountedRef<Camera> camera(new Camera);
  EXPECT_EQ(camera->GetPlaneCount(), 6);
  EXPECT_EQ(camera->planeState, 0xFFFFFFFFu);
  // Near and far planes along the view direction (+z) from the origin.
  EXPECT_EQ(camera->GetPlane(Camera::NEAR_PLANE).normal, Vector3f(0, 0, 1));
  // A point p is on the inner side where normal · p is at least the constant. At z = 1.5 the near
  // plane gives 1.5 against 1, and the far plane -1.5 against -2.
  EXPECT_EQ(camera->GetPlane(Camera::NEAR_PLANE).constant, 1.0f);
  EXPECT_EQ(camera->GetPlane(Camera::FAR_PLANE).normal, Vector3f(0, 0, -1));
  EXPECT_EQ(camera->GetPlane(Camera::FAR_PLANE).constant, -2.0f);
  // The side planes pass through the eye and lean inwards at 1:2.
  const float s = 1.0f / std::sqrt(1.25f);
  const Plane& left = camera->GetPlane(Camera::LEFT_PLANE);
  // The frustum reaches 0.5 sideways at distance 1, so the normal is (1, 0, 0.5) divided by its
  // length. The edge point (-0.5, 0, 1) gives -0.5s + 0.5s = 0 and lies on the plane.
  EXPECT_FLOAT_EQ(left.normal.x, s);
  EXPECT_FLOAT_EQ(left.normal.z, 0.5f * s);
  EXPECT_EQ(left.constant, 0.0f);
  const Plane& top = camera->GetPlane(Camera::TOP_PLANE);
  EXPECT_FLOAT_EQ(top.normal.y, -s);
  EXPECT_FLOAT_EQ(top.normal.z, 0.5f * s);

  // The angle is the full vertical one, in degrees: the tangent of 45 degrees times the near
  // distance 1 gives top 1. The aspect ratio 2 widens that to right 2.
  camera->SetPerspective(90.0f, 2.0f, 1.0f, 100.0f);
  float n, f, l, r, t, b;
  camera->GetFrustum(n, f, l, r, t, b);
  EXPECT_FLOAT_EQ(t, 1.0f);
  EXPECT_FLOAT_EQ(b, -1.0f);
  EXPECT_FLOAT_EQ(r, 2.0f);
  EXPECT_FLOAT_EQ(l, -2.0f);
  EXPECT_EQ(n, 1.0f);
  EXPECT_EQ(f, 100.0f);
  EXPECT_EQ(camera->clipNear, 1.0f);
  EXPECT_EQ(camera->clipFar, 100.0f);
  // corner: 1 / (1 + 4 + 1)
  EXPECT_FLOAT_EQ(camera->GetCornerCosineSquared(), 1.0f / 6.0f);
  // Setting one distance alone must carry the clip distance along too, as setting the whole
  // perspective did.
  camera->SetNear(0.5f);
  camera->SetFar(50.0f);
  EXPECT_EQ(camera->clipNear, 0.5f);
  EXPECT_EQ(camera->clipFar, 50.0f);
}

// Bit i of planeState stands for plane i, and planes are tested from the highest index down. A
// plane with the whole sphere inside has its bit cleared, one that the sphere straddles keeps it,
// and the first plane with the sphere wholly outside ends the test.
TEST_F(CameraTest, IsCulledClearsThePlanesASphereIsInside) {
  CountedRef<Camera> camera(new Camera);
  const struct {
    BoundingSphere sphere;
    bool culled;
    uint32_t state_after;
  } cases[] = {
      {{{0, 0, 1.5f}, 0.1f}, false, 0xFFFFFFC0u},  // inside all six
      {{{0, 0, 2.5f}, 0.1f}, true, 0xFFFFFFDFu},   // behind the far plane, inside the near one
      {{{0, 0, 0.5f}, 0.1f}, true, 0xFFFFFFFFu},   // before the near plane, the first tested
      {{{0, 0, 1.0f}, 0.1f}, false, 0xFFFFFFE0u},  // straddles the near plane
      {{{5, 0, 1.5f}, 0.1f}, true, 0xFFFFFFC3u},   // off to the side: the right plane
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sphere.centre.z);
    // IsCulled leaves its cleared bits behind, and planes with a clear bit are skipped. Without
    // this reset, each case would inherit what the one before it had passed.
    camera->planeState = 0xFFFFFFFFu;
    EXPECT_EQ(camera->IsCulled(c.sphere), c.culled);
    // For the sphere at z = 2.5, the near plane (bit 5) is cleared and the far plane (bit 4) then
    // culls, leaving 0xDF in the low byte. For the one at x = 5, bits 5 to 2 are cleared before
    // plane 1 culls, leaving 0xC3.
    EXPECT_EQ(camera->planeState, c.state_after);
  }
  // With all six cleared, nothing is tested: even a sphere far outside passes.
  camera->planeState = 0xFFFFFFFFu;
  ASSERT_FALSE(camera->IsCulled({{0, 0, 1.5f}, 0.1f}));
  EXPECT_FALSE(camera->IsCulled({{0, 0, 100.0f}, 0.1f}));
  // A user plane is tested first.
  camera->planeState = 0xFFFFFFFFu;
  camera->PushPlane(Plane({1, 0, 0}, 0.05f));
  // The pushed plane has index 6 and keeps x from 0.05 up. The sphere lies 0.15 outside it, more
  // than its radius, so it is culled before any frustum bit can be cleared.
  EXPECT_TRUE(camera->IsCulled({{-0.1f, 0, 1.5f}, 0.01f}));
  EXPECT_EQ(camera->planeState, 0xFFFFFFFFu);
}

// A set is culled when all its points lie outside the same plane. Both points of before_near fall
// short of z = 1, so the near plane alone rejects them, and skipping it keeps them. The straddling
// pair has one point on each side and stays.
TEST_F(CameraTest, CullPointsWithAndWithoutTheNearPlane) {
  CountedRef<Camera> camera(new Camera);
  const Vector3f before_near[] = {{0, 0, 0.5f}, {0.1f, 0.1f, 0.2f}};
  const Vector3f straddling[] = {{0, 0, 0.5f}, {0, 0, 1.5f}};
  const Vector3f beyond_far[] = {{0, 0, 3}, {0.1f, 0, 2.5f}};
  const Vector3f inside[] = {{0, 0, 1.5f}};
  const struct {
    const Vector3f* points;
    int32_t count;
    bool skip_near;
    bool culled;
  } cases[] = {
      {before_near, 2, false, true}, {before_near, 2, true, false}, {straddling, 2, false, false},
      {beyond_far, 2, false, true},  {beyond_far, 2, true, true},   {inside, 1, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera->CullPoints(c.points, c.count, c.skip_near), c.culled) << c.points[0].z << " " << c.skip_near;
  }
  // The plane state plays no part.
  camera->planeState = 0;
  // With no bits set, IsCulled would skip all the planes and let anything pass. Here the far plane
  // must still reject the points.
  EXPECT_TRUE(camera->CullPoints(beyond_far, 2, false));
}

// Any number of points beyond the far plane is culled, and one point inside
// the frustum (or one the tests cannot place, NaN) at any position keeps the
// whole set, however the points are grouped along the way.
TEST_F(CameraTest, CullPointsSeesTheOnePointInsideAtAnyPosition) {
  CountedRef<Camera> camera(new Camera);
  // An ordered comparison with NaN is false, so such a point cannot be shown to lie outside a
  // plane, and the set has to be kept.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Up to eleven points, so that taken four at a time each remainder from 0 to 3 occurs, and the
  // odd point stands in full groups as well as in the rest.
  for (int32_t count = 1; count <= 11; ++count) {
    std::vector<Vector3f> points(static_cast<size_t>(count), Vector3f(0, 0, 3));
    EXPECT_TRUE(camera->CullPoints(points.data(), count, false)) << count;
    for (int32_t at = 0; at < count; ++at) {
      for (const Vector3f& odd : {Vector3f(0, 0, 1.5f), Vector3f(0, 0, nan)}) {
        // A copy for each position, so that a single point differs from those at z = 3, which lie
        // one unit beyond the far plane.
        std::vector<Vector3f> mixed = points;
        mixed[static_cast<size_t>(at)] = odd;
        EXPECT_FALSE(camera->CullPoints(mixed.data(), count, false)) << count << " points, odd one at " << at;
      }
    }
  }
}

TEST_F(CameraTest, PushPlaneStopsAtThirtyTwoAndPopPlaneAtSix) {
  CountedRef<Camera> camera(new Camera);
  // Nothing has been pushed yet. The six frustum planes cannot be popped, so the call has no
  // effect.
  camera->PopPlane();
  EXPECT_EQ(camera->GetPlaneCount(), 6);
  // Fills indices 6 to 31, each constant being its index. The push after the limit is ignored and
  // does not overwrite the last plane, which keeps 31.
  for (int32_t i = 6; i < 32; ++i) camera->PushPlane(Plane({0, 1, 0}, static_cast<float>(i)));
  EXPECT_EQ(camera->GetPlaneCount(), 32);
  camera->PushPlane(Plane({1, 0, 0}, 99.0f));
  EXPECT_EQ(camera->GetPlaneCount(), 32);
  EXPECT_EQ(camera->GetPlane(31).constant, 31.0f);
  // The frame leaves user planes alone.
  camera->SetLocation({0, 0, 1});
  EXPECT_EQ(camera->GetPlane(31).constant, 31.0f);
  // The near plane moves with the eye: z = 1 for the location plus the near distance 1.
  EXPECT_EQ(camera->GetPlane(Camera::NEAR_PLANE).constant, 2.0f);
  // More pops than the 26 planes pushed, so the surplus ones meet the lower limit.
  for (int32_t i = 0; i < 40; ++i) camera->PopPlane();
  EXPECT_EQ(camera->GetPlaneCount(), 6);
}

TEST_F(CameraTest, PickRay) {
  CountedRef<Camera> camera(new Camera);
  // Looks along -x with left on +z and up on +y, so each part of a ray can be told by its
  // component.
  camera->SetFrame({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  Vector3f origin, ray;
  // Pixel (1, 1) of a 4 × 4 screen sits at u = v = 1/2: straight ahead.
  ASSERT_TRUE(camera->GetPickRay(1, 1, 4, 4, origin, ray));
  EXPECT_EQ(origin, Vector3f(1, 2, 3));
  EXPECT_EQ(ray, Vector3f(-1, 0, 0));
  // Pixel (3, 3) is u = v = 0: towards the left and bottom extents.
  ASSERT_TRUE(camera->GetPickRay(3, 3, 4, 4, origin, ray));
  const float s = 1.0f / std::sqrt(1.5f);
  // The default frustum has near 1 and extents of 0.5, so the unscaled ray is (-1, -0.5, -0.5).
  // Its length is the root of 1.5, and the result is normalised.
  EXPECT_FLOAT_EQ(ray.x, -s);
  EXPECT_FLOAT_EQ(ray.y, -0.5f * s);
  EXPECT_FLOAT_EQ(ray.z, -0.5f * s);
  // Outside the viewport, and screens without pixels.
  camera->SetViewport(0.5f, 1.0f, 1.0f, 0.0f);
  // The viewport now starts at u = 0.5. Column 3 maps to u = 0 and is refused, while column 1 maps
  // to exactly 0.5, and the edge still belongs to the viewport.
  EXPECT_FALSE(camera->GetPickRay(3, 1, 4, 4, origin, ray));
  EXPECT_TRUE(camera->GetPickRay(1, 1, 4, 4, origin, ray));
  // Width and height are divisors in the mapping from pixels, so a zero or negative one has to be
  // refused, not divided by.
  EXPECT_FALSE(camera->GetPickRay(0, 0, 0, 4, origin, ray));
  EXPECT_FALSE(camera->GetPickRay(0, 0, 4, -1, origin, ray));
}

// Rotation of a quarter turn about z, then the translation (5, 6, 7).
Matrix4f NodeWorld() { return {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}; }

TEST_F(CameraTest, FrameFromNodeForFreeAndTargetCameras) {
  CountedRef<Camera> camera(new Camera);
  // The node's columns become the axes: the first is left, the second up and the negated third the
  // direction. Its translation becomes the location.
  camera->SetFrameFromNode(NodeWorld());
  EXPECT_EQ(camera->location, Vector3f(5, 6, 7));
  EXPECT_EQ(camera->left, Vector3f(0, 1, 0));
  EXPECT_EQ(camera->up, Vector3f(-1, 0, 0));
  EXPECT_EQ(camera->direction, Vector3f(0, 0, -1));
  EXPECT_EQ(camera->GetPlane(Camera::NEAR_PLANE).normal, Vector3f(0, 0, -1));
  // The constant is normal · location plus the near distance, here -7 + 1 = -6.
  EXPECT_EQ(camera->GetPlane(Camera::NEAR_PLANE).constant, -7.0f + 1.0f);

  CountedRef<Camera> target(new Camera);
  target->type = Camera::TARGET;
  // Ten units beyond the node along z, which gives the direction (5, 6, 17) - (5, 6, 7) = (0, 0,
  // 10).
  target->target = {5, 6, 17};
  target->SetFrameFromNode(NodeWorld());
  EXPECT_EQ(target->location, Vector3f(5, 6, 7));
  // Not normalised; the axes stay.
  EXPECT_EQ(target->direction, Vector3f(0, 0, 10));
  EXPECT_EQ(target->left, Vector3f(1, 0, 0));
  EXPECT_EQ(target->up, Vector3f(0, 1, 0));
  // The near normal is the unnormalised direction, so the constant grows with it: 10 · 7 + 1 = 71.
  EXPECT_EQ(target->GetPlane(Camera::NEAR_PLANE).constant, 71.0f);
}

TEST_F(CameraTest, TargetFromNodeWithAndWithoutInheritedUp) {
  Matrix4f tilted = NodeWorld();
  tilted(0, 2) = 0.5f;  // column 2 = (0.5, 0, 1)
  for (uint8_t inherit : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{inherit});
    CountedRef<Camera> camera(new Camera);
    camera->type = Camera::TARGET;
    camera->inheritTargetUp = inherit;
    // Four units short of the node's position along y. Target minus location is then (0, 4, 0),
    // which serves as the direction at full length, while targetDistance takes its length, 4.
    camera->SetLocation({5, 2, 7});
    camera->SetTargetFromNode(tilted);
    EXPECT_EQ(camera->target, Vector3f(5, 6, 7));
    // An inherited up vector is the node's third column as it stands, neither normalised nor made
    // perpendicular. Otherwise it is +z. The left vector is the same in both runs, so the flag
    // touches up alone.
    EXPECT_EQ(camera->up, inherit ? Vector3f(0.5f, 0, 1) : Vector3f(0, 0, 1));
    EXPECT_EQ(camera->left, Vector3f(-1, 0, 0));
    EXPECT_EQ(camera->direction, Vector3f(0, 4, 0));
    EXPECT_EQ(camera->targetDistance, 4.0f);
    EXPECT_EQ(camera->GetPlane(Camera::NEAR_PLANE).normal, Vector3f(0, 4, 0));
  }
  // A free camera takes the target and axes but keeps its direction.
  CountedRef<Camera> free_camera(new Camera);
  free_camera->SetTargetFromNode(tilted);
  EXPECT_EQ(free_camera->target, Vector3f(5, 6, 7));
  EXPECT_EQ(free_camera->direction, Vector3f(0, 0, 1));
  // The default distance: for a free camera it is not measured anew either, although the target
  // has moved.
  EXPECT_EQ(free_camera->targetDistance, 10.0f);
}

// Two controllers of different kinds, because the camera makes no choice by kind in Update: each
// one runs once and gets the same time.
TEST_F(CameraTest, UpdateRunsEveryControllerThenRecomputes) {
  CountedRef<Camera> camera(new Camera);
  auto* pre = new RecordingController(Controller::PREPROCESS);
  auto* post = new RecordingController(2);
  camera->AttachController(pre);
  camera->AttachController(post);
  // Fields written directly, as a controller would; Update applies them.
  camera->frustumNear = 0.5f;
  // Writing a field recomputes nothing by itself, so the planes are still those of the defaults
  // until Update runs.
  camera->location = {0, 0, 4};
  camera->Update(1.25f);
  EXPECT_EQ(pre->times, std::vector<float>{1.25f});
  EXPECT_EQ(post->times, std::vector<float>{1.25f});
  // Location z = 4 plus the new near distance 0.5.
  EXPECT_EQ(camera->GetPlane(Camera::NEAR_PLANE).constant, 4.5f);
  // The near distance over the root of near² + extent², 0.5 / √(0.25 + 0.25), about 0.71. With the
  // old near distance of 1 it would still be about 0.89.
  EXPECT_FLOAT_EQ(camera->sideCoefficients[0], 0.5f / std::sqrt(0.5f));
}

}  // namespace
