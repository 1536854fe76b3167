/*
 * Derives six culling planes from a camera's frame and frustum, and answers sphere, point-set and
 * pick-ray queries. The planes come in two stages: ApplyFrustum reduces the near distance and the
 * four extents to pairs in sideCoefficients, and ApplyFrame combines those pairs with the axes and
 * the location. ApplyFrustum therefore has to run first, as it does in the constructor and in
 * Update. The normals point into the view, so a positive distance means inside, and user planes
 * are tested by the same rule. Pick rays bypass the planes and work from the frame and the
 * extents.
 */
#include "scenegraph/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/constants.h"

QB_OBJECT_ENROLL(Camera)

namespace {

// Indexed by the camera's type, so the order must follow FREE = 0 and TARGET = 1.
constexpr const char* kTypeNames[] = {"FREE", "TARGET"};

// One (a, b) pair of a side plane: the plane through the eye and the
// frustum's edge at extent e on the near plane at distance n.
void SidePair(float n, float e, float sign, float* pair) {
  // The division gives the pair unit length, which needs n and e not both zero. For the left plane
  // with n = 1, e = -0.5 and sign = 1 the length is 1.118 and the pair is (0.894, 0.447). The edge
  // point, -0.5 along the axis and 1 along the direction, then gives -0.447 + 0.447 = 0, and a
  // point straight ahead gives a positive value.
  const float length = std::sqrt(n * n + e * e);
  pair[0] = sign * n / length;
  pair[1] = -sign * e / length;
}

}  // namespace

// The frame before the plane array, and the values after it; the roll
// turns the camera but is not stored.
constexpr auto kCameraFrameFields = StreamFields(
    Published(Camera::NEAR_PARAMETER, &Camera::frustumNear), Published(Camera::FAR_PARAMETER, &Camera::frustumFar),
    &Camera::frustumLeft, &Camera::frustumRight, &Camera::frustumTop, &Camera::frustumBottom, &Camera::viewportLeft,
    &Camera::viewportRight, &Camera::viewportTop, &Camera::viewportBottom, &Camera::location, &Camera::left,
    &Camera::up, &Camera::direction);
// The order of the entries is the order in the stream, shared by StreamIn and StreamOut; moving or
// inserting a stored entry makes existing streams unreadable.
constexpr auto kCameraViewFields =
    StreamFields(&Camera::type, Published(Camera::FOV_PARAMETER, &Camera::fov),
                 Published(Camera::TARGET_DISTANCE_PARAMETER, &Camera::targetDistance),
                 Published(Camera::ORTHOGRAPHIC_PARAMETER, &Camera::orthographic), &Camera::viewAxis, &Camera::viewFlip,
                 &Camera::inheritTargetUp, Published(Camera::CLIP_NEAR_PARAMETER, &Camera::clipNear),
                 Published(Camera::CLIP_FAR_PARAMETER, &Camera::clipFar),
                 Published(Camera::ROLL_PARAMETER, Unstored(&Camera::roll)));

Camera::Camera() {
  kCameraFrameFields.Publish(*this);
  kCameraViewFields.Publish(*this);
  // A virtual call from a constructor would reach Camera's version anyway; the qualified names say
  // so openly. The two calls give a new camera planes that match its default frame and frustum.
  Camera::ApplyFrustum();
  Camera::ApplyFrame();
}

void Camera::Update(float time) {
  // Controllers go first because they may change the values from which the three Apply steps
  // derive theirs.
  UpdateControllerChain(FirstController(), time);
  ApplyFrustum();
  ApplyViewport();
  ApplyFrame();
}

void Camera::SetScreenSize(int32_t, int32_t) {}

void Camera::ApplyFrustum() {
  SidePair(frustumNear, frustumLeft, 1.0f, &sideCoefficients[0]);
  SidePair(frustumNear, frustumRight, -1.0f, &sideCoefficients[2]);
  SidePair(frustumNear, frustumBottom, 1.0f, &sideCoefficients[4]);
  SidePair(frustumNear, frustumTop, -1.0f, &sideCoefficients[6]);
}

// The viewport has no derived values here: GetPickRay reads the four fractions directly.
void Camera::ApplyViewport() {}

void Camera::ApplyFrame() {
  // One axis per side plane in index order: left and right lean along the left axis, bottom and
  // top along the up axis. Plane i takes coefficients 2i and 2i + 1.
  const Vector3f* axes[4] = {&left, &left, &up, &up};
  for (int32_t i = 0; i < 4; ++i) {
    const Vector3f normal = sideCoefficients[2 * i] * *axes[i] + sideCoefficients[2 * i + 1] * direction;
    // The constant is the normal's product with the location, which puts the eye itself on the
    // four side planes.
    planes[i] = Plane(normal, normal.Dot(location));
  }
  const float along = direction.Dot(location);
  // Both terms are negated because the far plane faces back towards the eye. With the eye at the
  // origin and frustumFar = 2, a point at depth 1.5 gets -1.5 + 2 = 0.5 and is inside, while one
  // at depth 3 gets -1 and is outside.
  planes[FAR_PLANE] = Plane(-direction, -(along + frustumFar));
  planes[NEAR_PLANE] = Plane(direction, along + frustumNear);
}

void Camera::SetLocation(const Vector3f& new_location) {
  location = new_location;
  ApplyFrame();
}

void Camera::SetAxes(const Vector3f& new_left, const Vector3f& new_up, const Vector3f& new_direction) {
  left = new_left;
  up = new_up;
  direction = new_direction;
  ApplyFrame();
}

void Camera::SetAxes(const Matrix3f& rotation) {
  SetAxes({rotation(0, 0), rotation(1, 0), rotation(2, 0)}, {rotation(0, 1), rotation(1, 1), rotation(2, 1)},
          {rotation(0, 2), rotation(1, 2), rotation(2, 2)});
}

void Camera::SetFrame(const Vector3f& new_location, const Vector3f& new_left, const Vector3f& new_up,
                      const Vector3f& new_direction) {
  // Stored directly rather than through SetLocation, so ApplyFrame runs once, with the new
  // location and the new axes together.
  location = new_location;
  SetAxes(new_left, new_up, new_direction);
}

void Camera::SetFrame(const Vector3f& new_location, const Matrix3f& rotation) {
  location = new_location;
  SetAxes(rotation);
}

// The planes array keeps the old frustum until ApplyFrame next runs, from Update or from a frame
// setter. SetNear and SetFar work the same way.
void Camera::SetFrustum(float near, float far, float l, float r, float t, float b) {
  frustumNear = clipNear = near;
  frustumFar = clipFar = far;
  frustumLeft = l;
  frustumRight = r;
  frustumTop = t;
  frustumBottom = b;
  ApplyFrustum();
}

void Camera::SetPerspective(float fov_degrees, float aspect, float near, float far) {
  // Half the vertical angle gives the half height on the near plane. With 90 degrees, near = 1 and
  // aspect = 1.5 the extent is 1, so top and bottom are 1 and -1, and right and left are 1.5 and
  // -1.5. The fov field is not changed.
  const float extent = std::tan(DEG_TO_RAD * fov_degrees * 0.5f) * near;
  SetFrustum(near, far, -extent * aspect, extent * aspect, extent, -extent);
}

void Camera::SetNear(float near) {
  frustumNear = clipNear = near;
  ApplyFrustum();
}

void Camera::SetFar(float far) {
  frustumFar = clipFar = far;
  ApplyFrustum();
}

void Camera::SetViewport(float l, float r, float t, float b) {
  viewportLeft = l;
  viewportRight = r;
  viewportTop = t;
  viewportBottom = b;
  ApplyViewport();
}

void Camera::GetFrustum(float& near, float& far, float& l, float& r, float& t, float& b) const {
  near = frustumNear;
  far = frustumFar;
  l = frustumLeft;
  r = frustumRight;
  t = frustumTop;
  b = frustumBottom;
}

void Camera::GetViewport(float& l, float& r, float& t, float& b) const {
  l = viewportLeft;
  r = viewportRight;
  t = viewportTop;
  b = viewportBottom;
}

void Camera::PushPlane(const Plane& plane) {
  // The plane's bit in planeState is left as it was, and IsCulled tests the plane only while that
  // bit is set.
  if (planeCount < kMaxPlanes) planes[planeCount++] = plane;
}

void Camera::PopPlane() {
  if (planeCount > kFrustumPlanes) --planeCount;
}

void Camera::SetFrameFromNode(const Matrix4f& world) {
  location = world.Translation();
  if (type == TARGET) {
    direction = target - location;
  } else {
    left = world.Column(0);
    up = world.Column(1);
    direction = -world.Column(2);
  }
  ApplyFrame();
}

void Camera::SetTargetFromNode(const Matrix4f& world) {
  target = world.Translation();
  up = inheritTargetUp ? world.Column(2) : Vector3f{0.0f, 0.0f, 1.0f};
  left = {-1.0f, 0.0f, 0.0f};
  if (type == TARGET) {
    direction = target - location;
    // Measured from the location the camera holds at this moment: from (0, 0, 0) to a target at
    // (0, 3, 4) the distance is 5.
    targetDistance = direction.Length();
    ApplyFrame();
  }
}

// The cleared bits outlive the call, even one that returns true. A caller walking a tree has to
// save planeState before a subtree and put it back afterwards, or siblings would skip planes they
// still need.
bool Camera::IsCulled(const BoundingSphere& sphere) {
  for (int32_t i = planeCount - 1; i >= 0; --i) {
    const uint32_t bit = 1u << i;
    if ((planeState & bit) == 0) continue;
    const float distance = planes[i].normal.Dot(sphere.centre) - planes[i].constant;
    // With radius 2, a distance of -3 culls the sphere, 3 clears the plane's bit, and -1 leaves
    // the bit set because the sphere straddles the plane. A sphere just touching from outside
    // counts as outside.
    if (distance <= -sphere.radius) return true;
    if (distance >= sphere.radius) planeState &= ~bit;
  }
  return false;
}

// False does not prove that something is visible: points outside different planes, with no single
// plane rejecting them all, also give false. A count of 0 gives true at the first plane tested.
bool Camera::CullPoints(const Vector3f* points, int32_t count, bool skip_near) const {
  for (int32_t i = planeCount - 1; i >= 0; --i) {
    if (skip_near && i == NEAR_PLANE) continue;
    const Plane& plane = planes[i];
    const auto behind = [&plane](const Vector3f& point) { return plane.normal.Dot(point) - plane.constant < 0.0f; };
    // Four points a step, their tests independent of each other: one branch
    // for four, and the four products in flight together.
    int32_t j = 0;
    while (j + 4 <= count && behind(points[j]) & behind(points[j + 1]) & behind(points[j + 2]) & behind(points[j + 3])) {
      j += 4;
    }
    while (j < count && behind(points[j])) ++j;
    // The block loop stops at the first four that are not all behind, and the single steps then
    // find the exact point or finish the tail. Reaching count therefore means every point was
    // behind this plane; a point exactly on it counts as inside.
    if (j == count) return true;
  }
  return false;
}

float Camera::GetCornerCosineSquared() const {
  const float n2 = frustumNear * frustumNear;
  // The larger extent of each opposing pair is taken, so an off-centre frustum yields its widest
  // corner. With near = 1 and all extents 0.5 in size the result is 1 / (1 + 0.25 + 0.25) = 2/3.
  const float side = std::max(std::fabs(frustumLeft), std::fabs(frustumRight));
  const float height = std::max(std::fabs(frustumTop), std::fabs(frustumBottom));
  return n2 / (n2 + side * side + height * height);
}

bool Camera::GetPickRay(int32_t x, int32_t y, int32_t screen_width, int32_t screen_height, Vector3f& origin,
                        Vector3f& ray) const {
  // A screen without pixels has no ray; the divisions below would give NaNs
  // that pass every viewport test.
  if (screen_width <= 0 || screen_height <= 0) return false;
  const float w = static_cast<float>(screen_width), h = static_cast<float>(screen_height);
  // Both fractions run against the pixel numbers: x = 0 gives nearly 1 and x = w - 1 gives 0. On a
  // 640 by 480 screen, pixel (319, 239) gives u = v = 0.5, which in a symmetric frustum cancels
  // the side terms and leaves the view direction.
  const float u = (w - 1.0f - static_cast<float>(x)) / w;
  const float v = (h - 1.0f - static_cast<float>(y)) / h;
  // A pixel outside the viewport returns before origin and ray are written, so they keep the
  // caller's values.
  if (u < viewportLeft || u > viewportRight || v < viewportBottom || v > viewportTop) return false;
  origin = location;
  ray = frustumNear * direction + (u * frustumRight + (1.0f - u) * frustumLeft) * left +
        (v * frustumTop + (1.0f - v) * frustumBottom) * up;
  ray.NormalizeIfLonger(1e-6f);
  return true;
}

// --- stream part ---

void Camera::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  kCameraFrameFields.Read(stream, *this);
  int32_t count = 0;
  if (!stream.ReadInt32(count)) return;
  // The array holds 32 planes and the frustum needs its six.
  if (count < kFrustumPlanes || count > kMaxPlanes) {
    stream.Fail();
    return;
  }
  // Assigned only after the range check, so a rejected count leaves the old one in force and the
  // reads below stay within the array. The target, planeState and sideCoefficients are not in the
  // stream.
  planeCount = count;
  for (int32_t i = 0; i < count; ++i) stream.ReadPlane(planes[i]);
  kCameraViewFields.Read(stream, *this);
}

void Camera::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  kCameraFrameFields.Write(stream, *this);
  stream.WriteInt32(planeCount);
  for (int32_t i = 0; i < planeCount; ++i) stream.WritePlane(planes[i]);
  kCameraViewFields.Write(stream, *this);
}

int32_t Camera::StreamBytes() const {
  // The plane block takes 4 bytes for the count and 16 for each plane, so 100 bytes with six
  // planes. The sum has to follow whatever StreamOut writes.
  return Object::StreamBytes() + kCameraFrameFields.kBytes + 4 + 16 * planeCount + kCameraViewFields.kBytes;
}
int32_t Camera::MemoryBytes() const { return ObjectMemoryBytes<Camera>(*this); }

DumpTree* Camera::BuildDumpTree(bool expand) {
  return DumpPart<Camera, Object>(this, expand, [this] {
    DumpLines lines{
        FormatKeyword("type =", kTypeNames, type),
        FormatFloats("frustum =", "n: %s, f:%s, l:%s, r:%s, t:%s, b:%s",
                     {frustumNear, frustumFar, frustumLeft, frustumRight, frustumTop, frustumBottom}),
        FormatFloats("viewport =", "l: %s, r:%s, t:%s, b:%s",
                     {viewportLeft, viewportRight, viewportTop, viewportBottom}),
        FormatVector3("location =", location),
        FormatVector3("left vec =", left),
        FormatVector3("up vec =", up),
        FormatVector3("direction vec =", direction),
        FormatFloat("FOV =", fov),
        FormatFloat("target distance =", targetDistance),
        FormatBool("ortographics =", orthographic != 0),
        FormatFloat("clip near =", clipNear),
        FormatFloat("clip far =", clipFar),
    };
    // These three values concern a camera that looks at a target, so they are listed for that type
    // alone.
    if (type == TARGET) {
      lines.push_back(FormatInt("view axis =", viewAxis));
      lines.push_back(FormatBool("view flip =", viewFlip != 0));
      lines.push_back(FormatBool("inherit target's up vector=", inheritTargetUp != 0));
    }
    return lines;
  });
}
