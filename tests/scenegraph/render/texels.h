// A 2 x 2 texture the renderer's GL tests bind through their images.
#pragma once
#include <GL/glew.h>

#include <cstdint>

// Of the given RGB texels, the bottom row first; nothing stays bound.
inline GLuint MakeTexture2x2(const uint8_t (&texels)[12]) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}
