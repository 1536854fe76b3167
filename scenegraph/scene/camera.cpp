#include "scenegraph/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/math/constants.h"

QB_OBJECT_ENROLL(Camera)

namespace {

constexpr const char* kTypeNames[] = {"FREE", "TARGET"};

// One (a, b) pair of a side plane: the plane through the eye and the
// frustum's edge at extent e on the near plane at distance n.
void SidePair(float n, float e, float sign, float* pair) {
  const float length = std::sqrt(n * n + e * e);
  pair[0] = sign * n / length;
  pair[1] = -sign * e / length;
}

}  // namespace

Camera::Camera() {
  AddParameter(FOV_PARAMETER, &fov, ParamKind::Float);
  AddParameter(TARGET_DISTANCE_PARAMETER, &targetDistance, ParamKind::Float);
  AddParameter(FAR_PARAMETER, &frustumFar, ParamKind::Float);
  AddParameter(NEAR_PARAMETER, &frustumNear, ParamKind::Float);
  AddParameter(ORTHOGRAPHIC_PARAMETER, &orthographic, ParamKind::Byte);
  AddParameter(ROLL_PARAMETER, &roll, ParamKind::Float);
  AddParameter(CLIP_FAR_PARAMETER, &clipFar, ParamKind::Float);
  AddParameter(CLIP_NEAR_PARAMETER, &clipNear, ParamKind::Float);
  Camera::ApplyFrustum();
  Camera::ApplyFrame();
}

void Camera::Update(float time) {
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

void Camera::ApplyViewport() {}

void Camera::ApplyFrame() {
  const Vector3f* axes[4] = {&left, &left, &up, &up};
  for (int32_t i = 0; i < 4; ++i) {
    const Vector3f normal = sideCoefficients[2 * i] * *axes[i] + sideCoefficients[2 * i + 1] * direction;
    planes[i] = Plane(normal, normal.Dot(location));
  }
  const float along = direction.Dot(location);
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
  location = new_location;
  SetAxes(new_left, new_up, new_direction);
}

void Camera::SetFrame(const Vector3f& new_location, const Matrix3f& rotation) {
  location = new_location;
  SetAxes(rotation);
}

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
    targetDistance = direction.Length();
    ApplyFrame();
  }
}

bool Camera::IsCulled(const BoundingSphere& sphere) {
  for (int32_t i = planeCount - 1; i >= 0; --i) {
    const uint32_t bit = 1u << i;
    if ((planeState & bit) == 0) continue;
    const float distance = planes[i].normal.Dot(sphere.centre) - planes[i].constant;
    if (distance <= -sphere.radius) return true;
    if (distance >= sphere.radius) planeState &= ~bit;
  }
  return false;
}

bool Camera::CullPoints(const Vector3f* points, int32_t count, bool skip_near) const {
  for (int32_t i = planeCount - 1; i >= 0; --i) {
    if (skip_near && i == NEAR_PLANE) continue;
    const Plane& plane = planes[i];
    int32_t j = 0;
    while (j < count && plane.normal.Dot(points[j]) - plane.constant < 0.0f) ++j;
    if (j == count) return true;
  }
  return false;
}

float Camera::GetCornerCosineSquared() const {
  const float n2 = frustumNear * frustumNear;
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
  const float u = (w - 1.0f - static_cast<float>(x)) / w;
  const float v = (h - 1.0f - static_cast<float>(y)) / h;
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
  stream.ReadFloat(frustumNear);
  stream.ReadFloat(frustumFar);
  stream.ReadFloat(frustumLeft);
  stream.ReadFloat(frustumRight);
  stream.ReadFloat(frustumTop);
  stream.ReadFloat(frustumBottom);
  stream.ReadFloat(viewportLeft);
  stream.ReadFloat(viewportRight);
  stream.ReadFloat(viewportTop);
  stream.ReadFloat(viewportBottom);
  stream.ReadVector3f(location);
  stream.ReadVector3f(left);
  stream.ReadVector3f(up);
  stream.ReadVector3f(direction);
  int32_t count = 0;
  if (!stream.ReadInt32(count)) return;
  // The array holds 32 planes and the frustum needs its six.
  if (count < kFrustumPlanes || count > kMaxPlanes) {
    stream.Fail();
    return;
  }
  planeCount = count;
  for (int32_t i = 0; i < count; ++i) stream.ReadPlane(planes[i]);
  stream.ReadInt32(type);
  stream.ReadFloat(fov);
  stream.ReadFloat(targetDistance);
  stream.ReadByte(orthographic);
  stream.ReadByte(viewAxis);
  stream.ReadByte(viewFlip);
  stream.ReadByte(inheritTargetUp);
  stream.ReadFloat(clipNear);
  stream.ReadFloat(clipFar);
}

void Camera::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteFloat(frustumNear);
  stream.WriteFloat(frustumFar);
  stream.WriteFloat(frustumLeft);
  stream.WriteFloat(frustumRight);
  stream.WriteFloat(frustumTop);
  stream.WriteFloat(frustumBottom);
  stream.WriteFloat(viewportLeft);
  stream.WriteFloat(viewportRight);
  stream.WriteFloat(viewportTop);
  stream.WriteFloat(viewportBottom);
  stream.WriteVector3f(location);
  stream.WriteVector3f(left);
  stream.WriteVector3f(up);
  stream.WriteVector3f(direction);
  stream.WriteInt32(planeCount);
  for (int32_t i = 0; i < planeCount; ++i) stream.WritePlane(planes[i]);
  stream.WriteInt32(type);
  stream.WriteFloat(fov);
  stream.WriteFloat(targetDistance);
  stream.WriteByte(orthographic);
  stream.WriteByte(viewAxis);
  stream.WriteByte(viewFlip);
  stream.WriteByte(inheritTargetUp);
  stream.WriteFloat(clipNear);
  stream.WriteFloat(clipFar);
}

int32_t Camera::StreamBytes() const { return Object::StreamBytes() + 116 + 16 * planeCount; }
int32_t Camera::MemoryBytes() const { return ObjectMemoryBytes<Camera>(*this); }

DumpTree* Camera::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Camera>, TYPE);
  const bool is_target = type == TARGET;
  DumpTree* node = new DumpTree(is_target ? 16 : 13, 0, 1, 0);
  node->SetLine(0, FormatTypeLabel(TYPE, GetName()));
  node->SetLine(1, FormatKeyword("type =", kTypeNames, type));
  node->SetLine(2, FormatFloats("frustum =", "n: %s, f:%s, l:%s, r:%s, t:%s, b:%s",
                                {frustumNear, frustumFar, frustumLeft, frustumRight, frustumTop, frustumBottom}));
  node->SetLine(3, FormatFloats("viewport =", "l: %s, r:%s, t:%s, b:%s",
                                {viewportLeft, viewportRight, viewportTop, viewportBottom}));
  node->SetLine(4, FormatVector3("location =", location));
  node->SetLine(5, FormatVector3("left vec =", left));
  node->SetLine(6, FormatVector3("up vec =", up));
  node->SetLine(7, FormatVector3("direction vec =", direction));
  node->SetLine(8, FormatFloat("FOV =", fov));
  node->SetLine(9, FormatFloat("target distance =", targetDistance));
  node->SetLine(10, FormatBool("ortographics =", orthographic != 0));
  node->SetLine(11, FormatFloat("clip near =", clipNear));
  node->SetLine(12, FormatFloat("clip far =", clipFar));
  if (is_target) {
    node->SetLine(13, FormatInt("view axis =", viewAxis));
    node->SetLine(14, FormatBool("view flip =", viewFlip != 0));
    node->SetLine(15, FormatBool("inherit target's up vector=", inheritTargetUp != 0));
  }
  node->PutChild(0, Object::BuildDumpTree(false));
  return node;
}
