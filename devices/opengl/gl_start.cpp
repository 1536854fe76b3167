/*
 * Keeps the GLEW result, the framebuffer entry points and the lookup hook in unlocked file-level
 * variables. Entry points are gathered in a local table and copied to the shared one only when
 * complete, so callers get a full table or null. Line widths and point sizes go through one common
 * clamp, which asks GL for its range at the time of the call.
 */
#include "devices/opengl/gl_start.h"

#include <cmath>

#include <GL/glu.h>

#include <string>

#include "platform/debug.h"
#include "platform/device_window.h"

namespace opengl {
namespace {

bool glew_started = false;
GlProcLookup proc_lookup = nullptr;
FramebufferApi framebuffer{};
bool framebuffer_loaded = false;

// Writes the result even when it is null; the return value tells whether the entry was found.
template <class F>
bool load_entry(const char* name, F* out) {
  void* p = proc_lookup ? proc_lookup(name) : platform::gl_proc_address(name);
  *out = reinterpret_cast<F>(p);
  return p != nullptr;
}

}  // namespace

bool gl_start() {
  if (glew_started) return true;
  // Must be set before glewInit: it makes GLEW load entry points that the driver does not
  // advertise in its extension string.
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // Debian's GLEW is built for GLX; in an EGL context it answers
  // GLEW_ERROR_NO_GLX_DISPLAY after loading every GL entry point.
  glew_started = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
  // GLEW's own probing may leave an error behind that belongs to nobody.
  while (glew_started && glGetError() != GL_NO_ERROR) {
  }
  return glew_started;
}

void report_gl_error(const char* where) {
  // Takes one error and thereby clears it, so a later report does not show it again.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  const GLubyte* text = gluErrorString(error);
  std::string line = where ? where : "";
  line += " ";
  line += text ? reinterpret_cast<const char*>(text) : "unknown error";
  line += "\n";
  platform::debug_output(line.c_str());
}

const FramebufferApi* load_framebuffer_api() {
  if (framebuffer_loaded) return &framebuffer;
  FramebufferApi api{};
  bool ok = load_entry("glGenFramebuffers", &api.gen_framebuffers);
  // The lookup stands left of && so that it still runs after an earlier one failed.
  ok = load_entry("glDeleteFramebuffers", &api.delete_framebuffers) && ok;
  ok = load_entry("glBindFramebuffer", &api.bind_framebuffer) && ok;
  ok = load_entry("glFramebufferRenderbuffer", &api.framebuffer_renderbuffer) && ok;
  ok = load_entry("glCheckFramebufferStatus", &api.check_framebuffer_status) && ok;
  ok = load_entry("glGenRenderbuffers", &api.gen_renderbuffers) && ok;
  ok = load_entry("glDeleteRenderbuffers", &api.delete_renderbuffers) && ok;
  ok = load_entry("glBindRenderbuffer", &api.bind_renderbuffer) && ok;
  ok = load_entry("glRenderbufferStorage", &api.renderbuffer_storage) && ok;
  if (!ok) return nullptr;
  framebuffer = api;
  framebuffer_loaded = true;
  return &framebuffer;
}

// Does not touch a set already loaded; call forget_framebuffer_api as well for the new lookup to
// take effect.
void set_gl_proc_lookup(GlProcLookup lookup) { proc_lookup = lookup; }

// Clears the table in place, so pointers handed out earlier now see null entries.
void forget_framebuffer_api() {
  framebuffer = FramebufferApi{};
  framebuffer_loaded = false;
}

namespace {

// With a largest size of 10, a stored 12 gives 10, 0.25 stays 0.25, and 0, NaN or infinity gives
// 1. The lower end of the range is not applied. If the query writes nothing, the maximum stays 0
// and the stored value passes unchanged.
float within_range(float stored, GLenum range_name) {
  if (!std::isfinite(stored) || !(stored > 0.0f)) return 1.0f;
  GLfloat range[2] = {0.0f, 0.0f};
  glGetFloatv(range_name, range);
  return range[1] > 0.0f && stored > range[1] ? range[1] : stored;
}

}  // namespace

float drawn_line_width(float stored) { return within_range(stored, GL_ALIASED_LINE_WIDTH_RANGE); }
float drawn_point_size(float stored) { return within_range(stored, GL_ALIASED_POINT_SIZE_RANGE); }

}  // namespace opengl
