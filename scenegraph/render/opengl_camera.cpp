/*
 * Carries a camera's frustum and viewport into the current OpenGL context. The frustum planes
 * become the projection matrix, while the viewport's fractions are scaled by the stored screen
 * size into pixels. Changing the screen size reapplies only the viewport; the projection stays as
 * it was until the frustum is applied again. The screen size is also what this class adds to the
 * streamed fields.
 */
#include "scenegraph/render/opengl_camera.h"

#include <GL/gl.h>

#include <cmath>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"

QB_OBJECT_ENROLL(OpenGLCamera)

namespace {

// Truncated towards zero; values past the int range (a viewport read from a
// stream may hold anything) are clamped, NaN gives 0.
GLint TruncatedPixels(float value) {
  if (std::isnan(value)) return 0;
  // The limit is 2^31 - 128, the largest float below 2^31; converting a float outside the int
  // range is undefined.
  if (value >= 2147483520.0f) return 2147483520;
  if (value <= -2147483520.0f) return -2147483520;
  return static_cast<GLint>(value);
}

}  // namespace

OpenGLCamera::OpenGLCamera() = default;

OpenGLCamera::OpenGLCamera(int32_t width, int32_t height)
    : screenWidth(static_cast<float>(width)), screenHeight(static_cast<float>(height)) {
  ApplyFrustum();
  ApplyViewport();
  ApplyFrame();
}

void OpenGLCamera::SetScreenSize(int32_t width, int32_t height) {
  screenWidth = static_cast<float>(width);
  screenHeight = static_cast<float>(height);
  ApplyViewport();
}

void OpenGLCamera::ApplyFrustum() {
  Camera::ApplyFrustum();
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  // glFrustum multiplies the current matrix, so without the identity repeated calls would
  // accumulate.
  glLoadIdentity();
  glFrustum(frustumLeft, frustumRight, frustumBottom, frustumTop, frustumNear, frustumFar);
  glMatrixMode(static_cast<GLenum>(mode));
}

void OpenGLCamera::ApplyViewport() {
  // Origin and size are truncated separately: a width of 101 with fractions 0.5 to 1 gives x 50
  // and width 50.
  glViewport(TruncatedPixels(screenWidth * viewportLeft), TruncatedPixels(screenHeight * viewportBottom),
             TruncatedPixels(screenWidth * (viewportRight - viewportLeft)),
             TruncatedPixels(screenHeight * (viewportTop - viewportBottom)));
}

constexpr auto kOpenGLCameraFields = StreamFields(&OpenGLCamera::screenWidth, &OpenGLCamera::screenHeight);
QB_STREAM_FIELDS_ONLY(OpenGLCamera, Camera, kOpenGLCameraFields)

int32_t OpenGLCamera::MemoryBytes() const { return ObjectMemoryBytes<OpenGLCamera>(*this); }

DumpTree* OpenGLCamera::BuildDumpTree(bool expand) { return DumpPart<OpenGLCamera, Camera>(this, expand); }
