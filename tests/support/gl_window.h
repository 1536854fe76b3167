// A hidden window whose GL context is current for one test, GL's entry points
// started and its error flag clear. Every test gets a fresh context, so no GL
// state leaks from one test into the next.
#pragma once
#include <gtest/gtest.h>

#include "devices/opengl/gl_start.h"
#include "platform/gl_window.h"

namespace test_support {

class GlContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GlWindowDesc desc;
    desc.width = 64;
    desc.height = 64;
    desc.visible = false;
    ASSERT_TRUE(window_.create(desc));
    ASSERT_TRUE(opengl::gl_start());
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override { window_.destroy(); }

  platform::GlWindow window_;
};

}  // namespace test_support
