// An image whose bind makes a texture of the test's current and answers
// what the test asks for: the GL tests' stand-in for a player file.
#pragma once
#include <GL/glew.h>

#include "scenegraph/scene/image.h"

inline constexpr TypeRecord kBindingImageRecord{TypeRecordAt(TypeIndex::Image), "OvkBindingImage", false, false};

class BindingImage : public Image {
  QB_OBJECT_TYPE_AS(BindingImage, &kBindingImageRecord)

  explicit BindingImage(GLuint texture_name) : name(texture_name) {}

  int32_t BindTexture(uint8_t* created) override {
    ++binds;
    if (answer != BOUND) return answer;
    glBindTexture(GL_TEXTURE_2D, name);
    *created = create;
    return BOUND;
  }

  GLuint name;
  int32_t answer = BOUND;
  uint8_t create = 0;
  int32_t binds = 0;

 protected:
  ~BindingImage() override = default;
};
