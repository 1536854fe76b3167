// GL start-up that every GL user of the process shares: GLEW is started once,
// while the first context is current, and the framebuffer-object entry points
// are loaded once, all or nothing. Main thread only.
#pragma once
#include <GL/glew.h>

namespace opengl {

// Starts GLEW on the first call that succeeds; later calls answer the
// remembered result. A context must be current.
bool gl_start();

// When glGetError answers an error: "where <error text>\n" to the debugger output.
void report_gl_error(const char* where);

// The width a stored line width, or the size a stored point size, draws at:
// the library refuses one that is not above 0 and leaves an error behind, so
// such a value, and one that is not finite, draws at 1; one above the
// library's largest draws at that. A context must be current.
float drawn_line_width(float stored);
float drawn_point_size(float stored);

struct FramebufferApi {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
  PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
};

// Loads every entry point or none; a success is remembered for the rest of
// the process, a failure is tried again at the next call. Null until loaded.
const FramebufferApi* load_framebuffer_api();

// Tests: where entry points are looked up (null: the GL library), and
// forgetting a loaded set so the next load looks again.
using GlProcLookup = void* (*)(const char* name);
void set_gl_proc_lookup(GlProcLookup lookup);
void forget_framebuffer_api();

}  // namespace opengl
