// A view of the scene: a frame (location and three axes), a frustum with its
// near and far distances, a viewport as fractions of the screen, the culling
// planes that frame and frustum give (six, plus up to 26 user planes), and the
// values a 3D package exports with a camera. A camera node moves it; the
// renderer draws through it. Its planes serve explicit queries only: the
// scene draw culls nothing.
//
// The setters keep the derived values current: frame setters recompute the
// planes (ApplyFrame), frustum setters the side-plane coefficients
// (ApplyFrustum), the viewport setter ends in ApplyViewport. Reading a stream
// recomputes nothing.
#pragma once
#include <cstdint>

#include "scenegraph/core/object.h"
#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/plane.h"
#include "scenegraph/math/vector3f.h"

class Camera : public Object {
  QB_OBJECT_STREAMED(Camera)

  static constexpr int32_t FREE = 0, TARGET = 1;
  // Plane indices of the frustum; user planes follow.
  static constexpr int32_t LEFT_PLANE = 0, RIGHT_PLANE = 1, BOTTOM_PLANE = 2, TOP_PLANE = 3, FAR_PLANE = 4,
                           NEAR_PLANE = 5;
  static constexpr int32_t kFrustumPlanes = 6;
  static constexpr int32_t kMaxPlanes = 32;

  // Parameter IDs of the exported values.
  static constexpr int32_t FOV_PARAMETER = 1224, TARGET_DISTANCE_PARAMETER = 1225, FAR_PARAMETER = 1226,
                           NEAR_PARAMETER = 1227, ORTHOGRAPHIC_PARAMETER = 1228, ROLL_PARAMETER = 1229,
                           CLIP_FAR_PARAMETER = 1230, CLIP_NEAR_PARAMETER = 1231;

  Camera();

  // Runs every controller of the chain, whatever its mode, then ApplyFrustum,
  // ApplyViewport and ApplyFrame.
  virtual void Update(float time);
  // The screen in pixels; the base camera keeps no screen size.
  virtual void SetScreenSize(int32_t width, int32_t height);
  // Recomputes the side-plane coefficients from near and the extents.
  virtual void ApplyFrustum();
  virtual void ApplyViewport();
  // Recomputes the six frustum planes from the frame; the plane state and the
  // user planes stay as they are.
  virtual void ApplyFrame();

  void SetLocation(const Vector3f& location);
  void SetAxes(const Vector3f& left, const Vector3f& up, const Vector3f& direction);
  // Left = column 0, up = column 1, direction = column 2.
  void SetAxes(const Matrix3f& rotation);
  void SetFrame(const Vector3f& location, const Vector3f& left, const Vector3f& up, const Vector3f& direction);
  void SetFrame(const Vector3f& location, const Matrix3f& rotation);
  // Also sets the clip range to (near, far).
  void SetFrustum(float near, float far, float left, float right, float top, float bottom);
  // A symmetric frustum of the given field of view (degrees) and aspect.
  void SetPerspective(float fov_degrees, float aspect, float near, float far);
  void SetNear(float near);
  void SetFar(float far);
  void SetViewport(float left, float right, float top, float bottom);
  void GetFrustum(float& near, float& far, float& left, float& right, float& top, float& bottom) const;
  void GetViewport(float& left, float& right, float& top, float& bottom) const;

  // Appends a user plane while fewer than 32 are in use.
  void PushPlane(const Plane& plane);
  // Drops the last plane, never one of the six of the frustum.
  void PopPlane();
  int32_t GetPlaneCount() const { return planeCount; }
  const Plane& GetPlane(int32_t index) const { return planes[index]; }

  // World matrix of the camera's node (translation in the last column):
  // the location, and for a FREE camera the axes (direction = -column 2);
  // a TARGET camera looks at its target instead.
  void SetFrameFromNode(const Matrix4f& world);
  // World matrix of the target's node: the target, the up vector (the
  // target's column 2 when inherited, else +z) and left = -x; a TARGET camera
  // then looks at it.
  void SetTargetFromNode(const Matrix4f& world);

  // Tests the planes whose state bit is set, last first: true as soon as the
  // sphere lies wholly outside one; a plane the sphere lies wholly inside has
  // its bit cleared, so later queries in the same subtree skip it.
  bool IsCulled(const BoundingSphere& sphere);
  // True when every point lies on the negative side of one plane (plane 5,
  // the near plane, skipped when asked). Ignores the plane state.
  bool CullPoints(const Vector3f* points, int32_t count, bool skip_near) const;
  // Squared cosine of the angle between the view axis and a frustum corner.
  float GetCornerCosineSquared() const;
  // The ray through pixel (x, y) of a screen of the given size; false when
  // the pixel lies outside the viewport or the screen has no pixels.
  bool GetPickRay(int32_t x, int32_t y, int32_t screen_width, int32_t screen_height, Vector3f& origin,
                  Vector3f& direction) const;

  float frustumLeft = -0.5f, frustumRight = 0.5f, frustumTop = 0.5f, frustumBottom = -0.5f;
  float viewportLeft = 0.0f, viewportRight = 1.0f, viewportTop = 1.0f, viewportBottom = 0.0f;
  Vector3f location{0.0f, 0.0f, 0.0f};
  Vector3f left{1.0f, 0.0f, 0.0f};
  Vector3f up{0.0f, 1.0f, 0.0f};
  Vector3f direction{0.0f, 0.0f, 1.0f};
  // One (a, b) pair per side plane: left, right, bottom, top.
  float sideCoefficients[8] = {};
  // Which axis a target camera looks along (0, 1 or 2) and the two switches;
  // bytes kept as stored, whatever their value.
  uint8_t viewAxis = 2;
  uint8_t viewFlip = 0;
  uint8_t inheritTargetUp = 0;
  // Bit i set: plane i must still be tested.
  uint32_t planeState = 0xFFFFFFFFu;
  // 6 to 32.
  int32_t planeCount = kFrustumPlanes;
  Plane planes[kMaxPlanes];
  // FREE or TARGET; another stored value is kept as it is.
  int32_t type = FREE;
  Vector3f target{0.0f, 0.0f, 0.0f};
  float frustumNear = 1.0f, frustumFar = 2.0f;
  // Degrees, as exported.
  float fov = 3.1415927f;
  float targetDistance = 10.0f;
  uint8_t orthographic = 0;
  float roll = 0.0f;
  float clipNear = 1.0f, clipFar = 2.0f;

 protected:
  ~Camera() override = default;
};
