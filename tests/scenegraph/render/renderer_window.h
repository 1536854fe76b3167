// The fixture of the renderer's GL tests: a 64 × 64 window with its context
// current, GLEW started and a probed scene-player renderer of the window's
// size; every test ends without a library error.
#pragma once
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "devices/opengl/gl_start.h"
#include "platform/gl_window.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/spatial.h"
#include "scenegraph/scene_graph_classes.h"

class RendererWindowTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    register_scene_graph_classes();
    platform::GlWindowDesc desc;
    desc.title = "renderer test";
    desc.width = kSize;
    desc.height = kSize;
    ASSERT_TRUE(window_.create(desc));
    ASSERT_TRUE(window_.make_current());
    ASSERT_TRUE(opengl::gl_start());
    renderer_ = new VindOGLRenderer(kSize, kSize);
    renderer_->InitializeCapabilities();
    glViewport(0, 0, kSize, kSize);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

  // x from 0 to 4 and y from -2 to 2 across the window: 16 pixels a unit;
  // z from 1 (nearest) to -1. The model-view matrix is the identity.
  static void UseFourUnitView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 4.0, -2.0, 2.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // The tree refreshed at time 0, its states resolved, and drawn as a frame
  // draws it, under the given context or one of its own.
  void DrawAsAFrame(Spatial* root, PlayerContext* context = nullptr) {
    root->RefreshWorldTransform(0.0f);
    Spatial::GatherRenderStates(nullptr, root);
    PlayerContext own;
    PlayerContextScope published(context ? context : &own);
    renderer_->DrawSubtree(root);
  }

  // The colour at a window pixel, read back.
  static std::array<uint8_t, 3> PixelAt(int x, int y) {
    std::array<uint8_t, 3> rgb{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }

  platform::GlWindow window_;
  CountedRef<VindOGLRenderer> renderer_;
};
