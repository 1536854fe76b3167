// The camera of the OpenGL renderer: adds the screen size in pixels and
// applies the frustum to the projection matrix and the viewport to the
// library's viewport. Needs a current context for everything but its
// default construction and its stream part.
#pragma once
#include "scenegraph/scene/camera.h"

class OpenGLCamera : public Camera {
  QB_OBJECT_STREAMED(OpenGLCamera)

  // Screen 0 × 0; touches no library state.
  OpenGLCamera();
  // Stores the screen size, then applies frustum, viewport and frame.
  OpenGLCamera(int32_t width, int32_t height);

  // Stores the size and applies the viewport.
  void SetScreenSize(int32_t width, int32_t height) override;
  // The side planes, then identity and glFrustum on the projection matrix;
  // the current matrix mode is kept.
  void ApplyFrustum() override;
  // glViewport over the viewport's fractions of the screen, truncated.
  void ApplyViewport() override;

  float screenWidth = 0.0f;
  float screenHeight = 0.0f;

 protected:
  ~OpenGLCamera() override = default;
};
