// The OpenGL camera against a real context: the viewport and projection it
// leaves in the library, and a quad drawn through them read back.
#include "scenegraph/render/opengl_camera.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>

#include "platform/gl_window.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

class OpenGLCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    platform::GlWindowDesc desc;
    desc.title = "camera test";
    desc.width = 640;
    desc.height = 480;
    ASSERT_TRUE(window_.create(desc));
    ASSERT_TRUE(window_.make_current());
  }

  static std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
  }

  platform::GlWindow window_;
};

TEST_F(OpenGLCameraTest, ViewportOverTheScreenSize) {
  glViewport(1, 2, 3, 4);
  CountedRef<OpenGLCamera> camera(new OpenGLCamera);
  // The default construction touches nothing.
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{1, 2, 3, 4}));
  camera->SetScreenSize(640, 480);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));

  CountedRef<OpenGLCamera> sized(new OpenGLCamera(640, 480));
  sized->SetViewport(0.25f, 0.75f, 1.0f, 0.0f);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{160, 0, 320, 480}));
  // Truncated towards zero.
  sized->SetScreenSize(101, 99);
  EXPECT_EQ(Viewport(), (std::array<GLint, 4>{25, 0, 50, 99}));
  // A viewport that a stream could hold does not overflow the conversion.
  sized->SetViewport(-1e30f, 1e30f, 1e30f, 0.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLCameraTest, ProjectionIsTheFrustumAndTheMatrixModeStays) {
  glMatrixMode(GL_MODELVIEW);
  CountedRef<OpenGLCamera> camera(new OpenGLCamera(640, 480));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  // glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 2) by hand, column by column.
  const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -3, -1, 0, 0, -4, 0};
  float projection[16] = {};
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection[i], expected[i]) << i;

  camera->SetFrustum(2.0f, 10.0f, -1.0f, 3.0f, 2.0f, -2.0f);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_FLOAT_EQ(projection[0], 1.0f);    // 2n / (r - l)
  EXPECT_FLOAT_EQ(projection[5], 1.0f);    // 2n / (t - b)
  EXPECT_FLOAT_EQ(projection[8], 0.5f);    // (r + l) / (r - l)
  EXPECT_FLOAT_EQ(projection[10], -1.5f);  // -(f + n) / (f - n)
  EXPECT_FLOAT_EQ(projection[14], -5.0f);  // -2fn / (f - n)
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A quad across the whole frustum at eye depth z, in red.
void DrawQuadAt(float z) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 0, 0);
  glBegin(GL_QUADS);
  glVertex3f(-5, -5, z);
  glVertex3f(5, -5, z);
  glVertex3f(5, 5, z);
  glVertex3f(-5, 5, z);
  glEnd();
}

std::array<int, 3> Pixel(int x, int y) {
  unsigned char p[3] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

TEST_F(OpenGLCameraTest, DrawsInsideItsViewportAndDepthRange) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  CountedRef<OpenGLCamera> camera(new OpenGLCamera(640, 480));
  camera->SetViewport(0.0f, 0.5f, 1.0f, 0.0f);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawQuadAt(-1.5f);
  glFinish();
  const std::array<int, 3> red{255, 0, 0}, black{0, 0, 0};
  EXPECT_EQ(Pixel(160, 240), red);
  EXPECT_EQ(Pixel(5, 5), red);
  EXPECT_EQ(Pixel(480, 240), black);

  // Beyond the far distance (2) nothing is drawn.
  glClear(GL_COLOR_BUFFER_BIT);
  DrawQuadAt(-2.5f);
  glFinish();
  EXPECT_EQ(Pixel(160, 240), black);
}

}  // namespace
