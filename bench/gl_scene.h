// Pieces the drawing benchmarks share: images over an existing texture,
// the frame read back, and the default-lit material as the renderer sends it.
#pragma once
#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scenegraph/scene/image.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spatial.h"

namespace bench {

inline constexpr TypeRecord kBenchImageRecord{TypeRecordAt(TypeIndex::Image), "OvkBenchImage", false, false};

// An image whose bind makes one of the benchmark's textures current and
// tells its name, as an importer's bind does once its texture exists.
class BenchImage : public Image {
  QB_OBJECT_TYPE_AS(BenchImage, &kBenchImageRecord)

  explicit BenchImage(GLuint texture_name) : name(texture_name) {}
  int32_t BindTexture(uint8_t* created) override {
    glBindTexture(GL_TEXTURE_2D, name);
    TellBoundTexture(name);
    *created = 0;
    return BOUND;
  }
  GLuint name;

 protected:
  ~BenchImage() override = default;
};

inline constexpr TypeRecord kBenchPictureRecord{TypeRecordAt(TypeIndex::Image), "OvkBenchPicture", false, false};

// An image that binds as a picture imported from a file does once its
// texture exists: the texture made current, its filter and wrap set to
// linear and clamped, and those parameters reported as changed.
class BenchPicture : public BenchImage {
  QB_OBJECT_TYPE_AS(BenchPicture, &kBenchPictureRecord)

  explicit BenchPicture(GLuint texture_name) : BenchImage(texture_name) {}
  int32_t BindTexture(uint8_t* changed) override {
    BenchImage::BindTexture(changed);
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) glTexParameteri(GL_TEXTURE_2D, filter, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) glTexParameteri(GL_TEXTURE_2D, wrap, GL_CLAMP);
    *changed = BIND_PARAMETERS;
    return BOUND;
  }

 protected:
  ~BenchPicture() override = default;
};

// The RGBA pixels of the window's lower left width x height.
inline std::vector<uint8_t> ReadFrame(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// A material as the renderer sends it: alpha is a transparency, so the lit
// colours carry 1 - alpha and the emission 1.
inline void RawMaterial(const MaterialState& m) {
  const GLfloat opacity = 1.0f - m.alpha;
  const GLfloat emission[4] = {m.emissive.r, m.emissive.g, m.emissive.b, 1.0f};
  const GLfloat ambient[4] = {m.ambient.r, m.ambient.g, m.ambient.b, opacity};
  const GLfloat diffuse[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, opacity};
  const GLfloat specular[4] = {m.specular.r, m.specular.g, m.specular.b, opacity};
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, std::clamp(m.shininess * 128.0f, 0.0f, 128.0f));
}

// The switches every benchmark mesh has at their defaults, as the renderer
// sends them, with back faces culled.
inline void RawDefaultSwitches() {
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_DITHER);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glDisable(GL_FOG);
}

// A texture bound and switched on on unit 0 with its wrap and filter.
inline void RawBoundTexture(GLuint name, GLint wrap, GLint filter) {
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glBindTexture(GL_TEXTURE_2D, name);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// A depth test that passes nearer fragments and writes depth, on the root.
inline void AttachDepthTest(Spatial& root) {
  CountedRef<ZBufferState> zbuffer(new ZBufferState);
  zbuffer->enabled = true;
  zbuffer->write = true;
  zbuffer->compare = CompareFunction::LESS;
  root.AttachState(zbuffer.Get());
}

// The whole window (the device leaves a scissor box of its viewport) over a
// grid from -1 to right and -1 to top, depth -10 to 10.
inline void UseGridView(int width, int height, double right, double top) {
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.0, right, -1.0, top, -10.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace bench
