/*
 * Writes down the GL calls a test makes while still letting them reach the library. Calls arrive
 * by two routes: plain library functions through link-time wrappers, and extension functions
 * through GLEW's pointers, which are exchanged for recorders between Start and Stop. Both routes
 * pass through Keep, which appends to one shared list, and then call the real function. Start
 * empties the list, while Stop leaves it readable.
 */
#include "tests/support/gl_call_recorder.h"

#include <GL/glew.h>

#include <initializer_list>

namespace gl_calls {
namespace {

// Also tells Start and Stop whether the entry points are swapped at present, so it must change
// together with SwapEntryPoints.
bool recording = false;
bool paused = false;
std::vector<Call> calls;

// Copies the arguments before the real function runs, so the caller's array need not outlive the
// call.
void Keep(const char* name, std::initializer_list<double> scalars, const GLfloat* values = nullptr, int count = 0) {
  if (!recording || paused) return;
  Call call{name, scalars};
  // Array values follow the scalars: glFogfv(a, v) with v holding 0.5, 0, 0, 1 is kept as a, 0.5,
  // 0, 0, 1. A null array adds nothing.
  for (int i = 0; values && i < count; ++i) call.arguments.push_back(values[i]);
  calls.push_back(std::move(call));
}

// The extension entry points in force when recording began.
PFNGLACTIVETEXTUREARBPROC active_texture = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC client_active_texture = nullptr;
PFNGLBLENDEQUATIONPROC blend_equation = nullptr;
PFNGLBLENDCOLORPROC blend_color = nullptr;
PFNGLBINDBUFFERARBPROC bind_buffer = nullptr;

// Forwards through the saved pointer: the usual GL name is a GLEW macro for the swapped pointer,
// so calling it here would come straight back to this function. The saved pointer is not null,
// because a recorder is installed only over a non-null entry.
void GLAPIENTRY RecordActiveTexture(GLenum unit) {
  Keep("glActiveTextureARB", {double(unit)});
  active_texture(unit);
}
void GLAPIENTRY RecordClientActiveTexture(GLenum unit) {
  Keep("glClientActiveTextureARB", {double(unit)});
  client_active_texture(unit);
}
void GLAPIENTRY RecordBlendEquation(GLenum mode) {
  Keep("glBlendEquation", {double(mode)});
  blend_equation(mode);
}
// Float widens to double inside braces without a cast; the integer arguments of the other
// recorders need one, as that conversion counts as narrowing.
void GLAPIENTRY RecordBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  Keep("glBlendColor", {r, g, b, a});
  blend_color(r, g, b, a);
}
void GLAPIENTRY RecordBindBuffer(GLenum target, GLuint name) {
  Keep("glBindBufferARB", {double(target), double(name)});
  bind_buffer(target, name);
}

// Swaps an entry point for its recording one, or back.
template <class F>
void Swap(F& entry, F& saved, F recorder, bool on) {
  if (on) {
    // Saved even when null, which replaces a pointer left from an earlier recording; switching off
    // then leaves this entry alone.
    saved = entry;
    // A missing extension stays null, so code that tests the pointer still sees it as missing.
    if (entry) entry = recorder;
  } else if (saved) {
    entry = saved;
  }
}

// On and off must alternate. A second on in a row would save the recorders as the originals, and
// each would then call itself without end.
void SwapEntryPoints(bool on) {
  Swap(__glewActiveTextureARB, active_texture, &RecordActiveTexture, on);
  Swap(__glewClientActiveTextureARB, client_active_texture, &RecordClientActiveTexture, on);
  Swap(__glewBlendEquation, blend_equation, &RecordBlendEquation, on);
  Swap(__glewBlendColor, blend_color, &RecordBlendColor, on);
  Swap(__glewBindBufferARB, bind_buffer, &RecordBindBuffer, on);
}

}  // namespace

void Start() {
  // Starting again during a recording keeps the swapped pointers and only empties the list and
  // lifts a pause.
  if (!recording) SwapEntryPoints(true);
  calls.clear();
  paused = false;
  recording = true;
}

void Stop() {
  if (recording) SwapEntryPoints(false);
  recording = false;
}

// A flag, not a count: one Pause(false) ends the pause however many times Pause(true) was called.
void Pause(bool pause) { paused = pause; }

// Refers to the live list, which grows with further calls and is emptied by Start; copy it to
// compare two recordings.
const std::vector<Call>& Recorded() { return calls; }

}  // namespace gl_calls

using gl_calls::Keep;

// Each wrapped function keeps its call, then calls the library's own.
#define QB_RECORDED(name, parameters, arguments, ...) \
  void __real_##name parameters;                       \
  void __wrap_##name parameters {                      \
    Keep(#name, __VA_ARGS__);                          \
    __real_##name arguments;                           \
  }
// The array parameter must be named v, since the body uses that name. The braced scalars come last
// because the preprocessor splits them at their commas, and __VA_ARGS__ joins them again.
#define QB_RECORDED_ARRAY(name, parameters, arguments, ...) \
  void __real_##name parameters;                             \
  void __wrap_##name parameters {                            \
    Keep(#name, __VA_ARGS__, v, 4);                          \
    __real_##name arguments;                                 \
  }

extern "C" {
// Linking with --wrap=glEnable sends calls of glEnable to __wrap_glEnable and resolves
// __real_glEnable to the library's function; C linkage keeps both names unmangled so they match.
// Only what the braces list is kept, so glMultMatrixf leaves just its name and glVertexPointer
// omits its pointer.
QB_RECORDED(glEnable, (GLenum a), (a), {double(a)})
QB_RECORDED(glDisable, (GLenum a), (a), {double(a)})
QB_RECORDED(glEnableClientState, (GLenum a), (a), {double(a)})
QB_RECORDED(glDisableClientState, (GLenum a), (a), {double(a)})
QB_RECORDED(glMatrixMode, (GLenum a), (a), {double(a)})
QB_RECORDED(glPushMatrix, (), (), {})
QB_RECORDED(glPopMatrix, (), (), {})
QB_RECORDED(glMultMatrixf, (const GLfloat* v), (v), {})
QB_RECORDED(glLoadIdentity, (), (), {})
QB_RECORDED(glLoadMatrixf, (const GLfloat* v), (v), {})
QB_RECORDED(glFrontFace, (GLenum a), (a), {double(a)})
QB_RECORDED(glCullFace, (GLenum a), (a), {double(a)})
QB_RECORDED(glShadeModel, (GLenum a), (a), {double(a)})
QB_RECORDED(glPolygonMode, (GLenum a, GLenum b), (a, b), {double(a), double(b)})
QB_RECORDED(glDepthFunc, (GLenum a), (a), {double(a)})
QB_RECORDED(glDepthMask, (GLboolean a), (a), {double(a)})
QB_RECORDED(glAlphaFunc, (GLenum a, GLfloat b), (a, b), {double(a), double(b)})
QB_RECORDED(glBlendFunc, (GLenum a, GLenum b), (a, b), {double(a), double(b)})
QB_RECORDED(glColorMaterial, (GLenum a, GLenum b), (a, b), {double(a), double(b)})
QB_RECORDED(glPolygonOffset, (GLfloat a, GLfloat b), (a, b), {double(a), double(b)})
QB_RECORDED(glHint, (GLenum a, GLenum b), (a, b), {double(a), double(b)})
QB_RECORDED_ARRAY(glMaterialfv, (GLenum a, GLenum b, const GLfloat* v), (a, b, v), {double(a), double(b)})
QB_RECORDED(glMaterialf, (GLenum a, GLenum b, GLfloat c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED_ARRAY(glLightModelfv, (GLenum a, const GLfloat* v), (a, v), {double(a)})
QB_RECORDED(glLightModeli, (GLenum a, GLint b), (a, b), {double(a), double(b)})
QB_RECORDED_ARRAY(glLightfv, (GLenum a, GLenum b, const GLfloat* v), (a, b, v), {double(a), double(b)})
QB_RECORDED(glLightf, (GLenum a, GLenum b, GLfloat c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED(glFogf, (GLenum a, GLfloat b), (a, b), {double(a), double(b)})
QB_RECORDED_ARRAY(glFogfv, (GLenum a, const GLfloat* v), (a, v), {double(a)})
QB_RECORDED(glFogi, (GLenum a, GLint b), (a, b), {double(a), double(b)})
QB_RECORDED(glTexEnvi, (GLenum a, GLenum b, GLint c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED(glTexEnvf, (GLenum a, GLenum b, GLfloat c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED_ARRAY(glTexEnvfv, (GLenum a, GLenum b, const GLfloat* v), (a, b, v), {double(a), double(b)})
QB_RECORDED(glTexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED(glTexParameterf, (GLenum a, GLenum b, GLfloat c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED_ARRAY(glTexParameterfv, (GLenum a, GLenum b, const GLfloat* v), (a, b, v), {double(a), double(b)})
QB_RECORDED(glTexGeni, (GLenum a, GLenum b, GLint c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED(glBindTexture, (GLenum a, GLuint b), (a, b), {double(a), double(b)})
QB_RECORDED(glVertexPointer, (GLint a, GLenum b, GLsizei c, const void* p), (a, b, c, p), {double(a), double(b), double(c)})
QB_RECORDED(glNormalPointer, (GLenum a, GLsizei b, const void* p), (a, b, p), {double(a), double(b)})
QB_RECORDED(glColorPointer, (GLint a, GLenum b, GLsizei c, const void* p), (a, b, c, p), {double(a), double(b), double(c)})
QB_RECORDED(glTexCoordPointer, (GLint a, GLenum b, GLsizei c, const void* p), (a, b, c, p), {double(a), double(b), double(c)})
QB_RECORDED(glDrawElements, (GLenum a, GLsizei b, GLenum c, const void* p), (a, b, c, p), {double(a), double(b), double(c)})
QB_RECORDED(glDrawArrays, (GLenum a, GLint b, GLsizei c), (a, b, c), {double(a), double(b), double(c)})
QB_RECORDED(glColor4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d), {double(a), double(b), double(c), double(d)})
}  // extern "C"
