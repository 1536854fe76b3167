// Library state read back by the renderer's GL tests.
#pragma once
#include <GL/glew.h>

inline GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

inline float Float(GLenum name) {
  GLfloat value = 0;
  glGetFloatv(name, &value);
  return value;
}

inline bool On(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }
