/*
 * Finds out what the OpenGL library can do, clears boxes of the frame, puts a tree's draw between
 * opening and closing the applied-state records, and copies a raw image to the frame. The
 * capability probe has to run first: the unit count it sets decides in OpenAppliedStates whether
 * texture units can be switched at all. The clears all end in ClearInBox, which switches state
 * through gl_ so that the records stay in step with the library. DrawPixels works on the library
 * directly, so it puts back what it changes and tells gl_ the matrix mode.
 */
#include "scenegraph/render/opengl_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "scenegraph/core/player_context.h"
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/screen_polygon.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

const char* StringOf(GLenum name) {
  return reinterpret_cast<const char*>(glGetString(name));
}

const char* NeverNull(const char* text) { return text ? text : ""; }

// The leading "major.minor.release" of a version text: the number of
// fields read, as scanf's "%d.%d.%d" counts them (blanks and a sign may come
// before each number); a number too large for its field ends the reading.
int32_t ScanVersion(const char* text, int32_t fields[3]) {
  const char* at = text;
  const char* end = text + std::strlen(text);
  for (int32_t count = 0; count < 3; ++count) {
    // The second and third numbers need a dot straight before them. "4.5 (Compatibility" stops
    // here with count 2, leaving fields[2] as the caller set it.
    if (count > 0 && (at >= end || *at++ != '.')) return count;
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n')) ++at;
    const bool negative = at < end && *at == '-';
    if (at < end && (*at == '+' || *at == '-')) ++at;
    const auto [next, error] = std::from_chars(at, end, fields[count]);
    if (error != std::errc()) return count;
    if (negative) fields[count] = -fields[count];
    at = next;
  }
  return 3;
}

}  // namespace

const char* GLInformation::GetString(uint32_t name) const { return StringOf(name); }

int32_t GLInformation::GetInteger(uint32_t name) const {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

bool IsGLVersionAtLeast(const char* version, int32_t major, int32_t minor, int32_t release) {
  if (version == nullptr) return false;
  int32_t fields[3] = {0, 0, 0};
  // "4.5 (Compatibility Profile) Mesa 22.3.6" has no release field.
  if (ScanVersion(version, fields) < 2) return false;
  const int32_t wanted[3] = {major, minor, release};
  for (int32_t i = 0; i < 3; ++i) {
    // The first field that differs decides, so 2.0.0 passes for a wanted 1.3.0 although its minor
    // number is lower; equal versions fall through to true.
    if (fields[i] != wanted[i]) return fields[i] > wanted[i];
  }
  return true;
}

bool IsGLVersionAtLeast(int32_t major, int32_t minor, int32_t release) {
  return IsGLVersionAtLeast(StringOf(GL_VERSION), major, minor, release);
}

const char* GetGLVendorString() { return NeverNull(StringOf(GL_VENDOR)); }
const char* GetGLRendererString() { return NeverNull(StringOf(GL_RENDERER)); }
const char* GetGLVersionString() { return NeverNull(StringOf(GL_VERSION)); }
const char* GetGLExtensionString() { return NeverNull(StringOf(GL_EXTENSIONS)); }

OpenGLRenderer::OpenGLRenderer(int32_t new_width, int32_t new_height) : Renderer(new_width, new_height) {
  SetDrawingSeam(&GLDrawingSeam::Shared());
}

// --- capabilities ---

void OpenGLRenderer::InitializeCapabilities() {
  const GLInformation library;
  const GLInformation& source = information_ ? *information_ : library;
  const char* version = source.GetString(GL_VERSION);
  // Must come before the first use of has, which looks names up in this text.
  SetExtensionString(source.GetString(GL_EXTENSIONS));
  const bool at_least_1_2 = IsGLVersionAtLeast(version, 1, 2, 0);
  const bool at_least_1_3 = IsGLVersionAtLeast(version, 1, 3, 0);
  auto has = [&](const char* name) { return IsExtensionSupported(name); };

  separateSpecular = at_least_1_2 || has("GL_EXT_separate_specular_color");
  if (at_least_1_3 || has("GL_ARB_multitexture")) {
    // A context that answers no units still has the one of plain texturing.
    textureUnitCount = std::max(1, std::min(source.GetInteger(GL_MAX_TEXTURE_UNITS_ARB), kMaxTextureUnits));
    multitexture = true;
  } else {
    textureUnitCount = 1;
    multitexture = false;
  }
  borderClamp = at_least_1_3 || has("GL_ARB_texture_border_clamp");
  envAdd = at_least_1_3 || has("GL_ARB_texture_env_add");
  envCombine = at_least_1_3 || has("GL_ARB_texture_env_combine");
  // Written only when combining is there, so envDot3 otherwise keeps its earlier value; the next
  // line therefore tests both flags.
  if (envCombine) envDot3 = at_least_1_3 || has("GL_ARB_texture_env_dot3");
  dot3BumpMapping = envCombine && envDot3 && textureUnitCount > 1;
  stencilBuffer = source.GetInteger(GL_STENCIL_BITS) > 0;
  stencilReflections = stencilBuffer && has("GL_EXT_blend_color");
  // The levels are compared with a shader's version: at vertex level 9 a version 9 shader can bind
  // and a version 10 one cannot, while 0 stands for no support.
  fragmentProgramLevel = has("GL_ARB_fragment_program") ? 10 : 0;
  vertexProgramLevel = has("GL_ARB_vertex_program") ? 9 : 0;
  bufferObjects = has("GL_ARB_vertex_buffer_object");
}

// --- frame ---

void OpenGLRenderer::ApplyDefaultStates() {
  Renderer::ApplyDefaultStates();
  // The library starts with a dim grey ambient of 0.2; black leaves ambient light to the lights
  // alone.
  gl_.LightModelAmbient(GLStateCache::Quad{0.0f, 0.0f, 0.0f, 1.0f});
  gl_.SetEnabled(GL_LINE_STIPPLE, false);
  // World matrices may scale, which would change the length of the normals and with it the
  // lighting; the library brings them back to unit length.
  gl_.SetEnabled(GL_NORMALIZE, true);
}

void OpenGLRenderer::UnbindShaders() { Renderer::UnbindShaders(); }

void OpenGLRenderer::SetClearColor(const ColorRGB& color) {
  Renderer::SetClearColor(color);
  glClearColor(color.r, color.g, color.b, 1.0f);
}

void OpenGLRenderer::EnableVertexArrays() { gl_.SetClientArray(GL_VERTEX_ARRAY, true); }

void OpenGLRenderer::ClearInBox(uint32_t mask, int32_t box_x, int32_t box_y, int32_t box_width,
                                int32_t box_height) {
  // glClear obeys dithering, the scissor box and the write masks, so each is set before it.
  // Dithering is off so that the clear colour comes out even.
  gl_.Switch(GLStateCache::kDitherOn, false);
  gl_.SetEnabled(GL_SCISSOR_TEST, true);
  glScissor(box_x, box_y, box_width, box_height);
  if (mask & GL_DEPTH_BUFFER_BIT) {
    gl_.Switch(GLStateCache::kDepthTest, true);
    // With depth writes left off by an earlier draw, glClear would leave the old depths standing.
    // The test and the writes stay on after the clear.
    gl_.DepthMask(true);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) glStencilMask(~0u);
  glClear(mask);
  gl_.SetEnabled(GL_SCISSOR_TEST, false);
  // Dithering ends up on whatever it was before the clear, and the records know it.
  gl_.Switch(GLStateCache::kDitherOn, true);
}

void OpenGLRenderer::ClearColorRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_COLOR_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearColor() { ClearColorRect(0, 0, width, height); }
void OpenGLRenderer::ClearDepthRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_DEPTH_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearDepth() { ClearDepthRect(0, 0, width, height); }
void OpenGLRenderer::ClearStencilRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_STENCIL_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearStencil() { ClearStencilRect(0, 0, width, height); }
void OpenGLRenderer::ClearAllRect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) {
  ClearInBox(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, rx, ry, rw, rh);
}
void OpenGLRenderer::ClearAll() { ClearAllRect(0, 0, width, height); }

// --- leaves that draw nothing ---

void OpenGLRenderer::DrawScreenPolygonMesh(ScreenPolygon* polygon) {
  if (polygon) CountedRef<TriMesh> held = polygon->GetGeometry();
}

void OpenGLRenderer::DrawParticles(Particles* particles) {
  if (particles) CountedRef<TriMesh> held = particles->GetMesh();
}

// --- the tree ---

void OpenGLRenderer::OpenAppliedStates() {
  // Having several units is not enough: GLEW leaves an entry point null when the library lacks it,
  // and calling it would crash. The server and client sides are tested apart.
  gl_.Open(textureUnitCount > 1 && glActiveTextureARB, textureUnitCount > 1 && glClientActiveTextureARB);
}

void OpenGLRenderer::CloseAppliedStates() { gl_.Close(); }

void OpenGLRenderer::DrawSubtree(Spatial* root) {
  OpenAppliedStates();
  Renderer::DrawSubtree(root);
  CloseAppliedStates();
}

// --- image copy ---

void OpenGLRenderer::DrawPixels(const void* data) {
  if (data == nullptr) return;
  // What binding the shaders of no geometry does: both programs off.
  Renderer::UnbindShaders();
  // The mode is read from the library, not the records, and put back below so that the caller's
  // matrix calls keep hitting the same stack.
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit is one pixel, with the origin at the bottom left.
  glOrtho(0.0, width, 0.0, height, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The image is top-down: start at the top left and draw downwards.
  glRasterPos2i(0, 0);
  // An empty bitmap draws nothing but moves the raster position, here from y 0 to y 200 for a
  // height of 200. Unlike glRasterPos, the move is not clipped; a position judged outside the
  // volume would make glDrawPixels draw nothing.
  glBitmap(0, 0, 0.0f, 0.0f, 0.0f, static_cast<GLfloat>(height), nullptr);
  // The raster position is kept in window coordinates, so restoring the matrices does not move it.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
  // The calls above went past the records, which could otherwise skip a mode change that is
  // needed.
  gl_.NoteMatrixMode(static_cast<uint32_t>(mode));
  // Rows of three-byte pixels are packed: under the default alignment of 4
  // the library would read past every row whose length is not a multiple.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A vertical zoom of -1 makes each following row land one pixel lower.
  glPixelZoom(1.0f, -1.0f);
  // Reads width * height * 3 bytes, so data must hold at least that many.
  glDrawPixels(width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, data);
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}
