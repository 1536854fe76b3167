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
