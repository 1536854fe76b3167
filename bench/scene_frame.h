// What the scene-graph frame pairs share: the whole 640 x 480 window under a
// plain orthographic view, and one frame of a tree drawn by the renderer
// with the scene player's context published.
#pragma once
#include <GL/glew.h>

#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/renderer.h"
#include "scenegraph/scene/spatial.h"

namespace bench {

// The device leaves a scissor box of its viewport; the frame takes the
// whole window.
inline void ortho_window(double left, double right, double bottom, double top, double near, double far) {
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, near, far);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Cleared, drawn and finished; false on a GL error.
inline bool draw_frame(Renderer* renderer, Spatial* root) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  PlayerContext context;
  {
    PlayerContextScope published(&context);
    renderer->DrawSubtree(root);
  }
  glFinish();
  return glGetError() == GL_NO_ERROR;
}

}  // namespace bench
