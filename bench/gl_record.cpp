#include "bench/gl_record.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace {

enum class Call : unsigned char {
  begin, end, clear, clear_color, clear_depth, clear_stencil, colour, depth_mask, disable, enable,
  get_integer, load_identity, matrix_mode, ortho, frustum, pop_attrib, pop_matrix, push_attrib,
  push_matrix, scissor, tex_coord, vertex, viewport, bind_texture, tex_parameter, make_current, swap,
};

struct Entry {
  Call call;
  unsigned u[2];
  int i[4];
  double d[6];
  void* p[2];
};

bool operator==(const Entry& a, const Entry& b) {
  return a.call == b.call && std::equal(a.u, a.u + 2, b.u) && std::equal(a.i, a.i + 4, b.i) &&
         std::equal(a.d, a.d + 6, b.d) && std::equal(a.p, a.p + 2, b.p);
}

bool recording = false;
void (*swap_observer)() = nullptr;
std::vector<Entry> calls;
std::vector<Entry> aside;

void keep(const Entry& e) {
  if (recording) calls.push_back(e);
}

}  // namespace

extern "C" {
void __real_glBegin(GLenum);
void __real_glEnd();
void __real_glClear(GLbitfield);
void __real_glClearColor(GLfloat, GLfloat, GLfloat, GLfloat);
void __real_glClearDepth(GLclampd);
void __real_glClearStencil(GLint);
void __real_glColor4fv(const GLfloat*);
void __real_glDepthMask(GLboolean);
void __real_glDisable(GLenum);
void __real_glEnable(GLenum);
void __real_glGetIntegerv(GLenum, GLint*);
void __real_glLoadIdentity();
void __real_glMatrixMode(GLenum);
void __real_glOrtho(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
void __real_glFrustum(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
void __real_glPopAttrib();
void __real_glPopMatrix();
void __real_glPushAttrib(GLbitfield);
void __real_glPushMatrix();
void __real_glScissor(GLint, GLint, GLsizei, GLsizei);
void __real_glTexCoord2f(GLfloat, GLfloat);
void __real_glVertex2f(GLfloat, GLfloat);
void __real_glViewport(GLint, GLint, GLsizei, GLsizei);
void __real_glBindTexture(GLenum, GLuint);
void __real_glTexParameteri(GLenum, GLenum, GLint);
int __real_SDL_GL_MakeCurrent(void*, void*);
void __real_SDL_GL_SwapWindow(void*);

void __wrap_glBegin(GLenum mode) {
  keep({Call::begin, {mode, 0}, {}, {}, {}});
  __real_glBegin(mode);
}
void __wrap_glEnd() {
  keep({Call::end, {}, {}, {}, {}});
  __real_glEnd();
}
void __wrap_glClear(GLbitfield mask) {
  keep({Call::clear, {mask, 0}, {}, {}, {}});
  __real_glClear(mask);
}
void __wrap_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  keep({Call::clear_color, {}, {}, {r, g, b, a}, {}});
  __real_glClearColor(r, g, b, a);
}
void __wrap_glClearDepth(GLclampd depth) {
  keep({Call::clear_depth, {}, {}, {depth}, {}});
  __real_glClearDepth(depth);
}
void __wrap_glClearStencil(GLint s) {
  keep({Call::clear_stencil, {}, {s}, {}, {}});
  __real_glClearStencil(s);
}
void __wrap_glColor4fv(const GLfloat* v) {
  keep({Call::colour, {}, {}, {v[0], v[1], v[2], v[3]}, {}});
  __real_glColor4fv(v);
}
void __wrap_glDepthMask(GLboolean flag) {
  keep({Call::depth_mask, {flag, 0}, {}, {}, {}});
  __real_glDepthMask(flag);
}
void __wrap_glDisable(GLenum cap) {
  keep({Call::disable, {cap, 0}, {}, {}, {}});
  __real_glDisable(cap);
}
void __wrap_glEnable(GLenum cap) {
  keep({Call::enable, {cap, 0}, {}, {}, {}});
  __real_glEnable(cap);
}
void __wrap_glGetIntegerv(GLenum name, GLint* out) {
  keep({Call::get_integer, {name, 0}, {}, {}, {}});
  __real_glGetIntegerv(name, out);
}
void __wrap_glLoadIdentity() {
  keep({Call::load_identity, {}, {}, {}, {}});
  __real_glLoadIdentity();
}
void __wrap_glMatrixMode(GLenum mode) {
  keep({Call::matrix_mode, {mode, 0}, {}, {}, {}});
  __real_glMatrixMode(mode);
}
void __wrap_glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  keep({Call::ortho, {}, {}, {l, r, b, t, n, f}, {}});
  __real_glOrtho(l, r, b, t, n, f);
}
void __wrap_glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  keep({Call::frustum, {}, {}, {l, r, b, t, n, f}, {}});
  __real_glFrustum(l, r, b, t, n, f);
}
void __wrap_glPopAttrib() {
  keep({Call::pop_attrib, {}, {}, {}, {}});
  __real_glPopAttrib();
}
void __wrap_glPopMatrix() {
  keep({Call::pop_matrix, {}, {}, {}, {}});
  __real_glPopMatrix();
}
void __wrap_glPushAttrib(GLbitfield mask) {
  keep({Call::push_attrib, {mask, 0}, {}, {}, {}});
  __real_glPushAttrib(mask);
}
void __wrap_glPushMatrix() {
  keep({Call::push_matrix, {}, {}, {}, {}});
  __real_glPushMatrix();
}
void __wrap_glScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  keep({Call::scissor, {}, {x, y, w, h}, {}, {}});
  __real_glScissor(x, y, w, h);
}
void __wrap_glTexCoord2f(GLfloat s, GLfloat t) {
  keep({Call::tex_coord, {}, {}, {s, t}, {}});
  __real_glTexCoord2f(s, t);
}
void __wrap_glVertex2f(GLfloat x, GLfloat y) {
  keep({Call::vertex, {}, {}, {x, y}, {}});
  __real_glVertex2f(x, y);
}
void __wrap_glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  keep({Call::viewport, {}, {x, y, w, h}, {}, {}});
  __real_glViewport(x, y, w, h);
}
void __wrap_glBindTexture(GLenum target, GLuint name) {
  keep({Call::bind_texture, {target, name}, {}, {}, {}});
  __real_glBindTexture(target, name);
}
void __wrap_glTexParameteri(GLenum target, GLenum name, GLint value) {
  keep({Call::tex_parameter, {target, name}, {value}, {}, {}});
  __real_glTexParameteri(target, name, value);
}
int __wrap_SDL_GL_MakeCurrent(void* window, void* context) {
  keep({Call::make_current, {}, {}, {}, {window, context}});
  return __real_SDL_GL_MakeCurrent(window, context);
}
void __wrap_SDL_GL_SwapWindow(void* window) {
  keep({Call::swap, {}, {}, {}, {window, nullptr}});
  __real_SDL_GL_SwapWindow(window);
  if (swap_observer) swap_observer();
}
}  // extern "C"

namespace bench {

void start_gl_recording() {
  calls.clear();
  recording = true;
}

void stop_gl_recording() { recording = false; }

size_t recorded_gl_calls() { return calls.size(); }

void set_swap_observer(void (*observer)()) { swap_observer = observer; }

void set_gl_recording_aside() { aside = calls; }

bool gl_recording_matches_aside() { return calls == aside; }

void replay_gl_calls() {
  GLint scratch[16];
  for (const Entry& e : calls) {
    const double* d = e.d;
    const int* i = e.i;
    switch (e.call) {
      case Call::begin: __real_glBegin(e.u[0]); break;
      case Call::end: __real_glEnd(); break;
      case Call::clear: __real_glClear(e.u[0]); break;
      case Call::clear_color: __real_glClearColor(GLfloat(d[0]), GLfloat(d[1]), GLfloat(d[2]), GLfloat(d[3])); break;
      case Call::clear_depth: __real_glClearDepth(d[0]); break;
      case Call::clear_stencil: __real_glClearStencil(i[0]); break;
      case Call::colour: {
        const GLfloat v[4] = {GLfloat(d[0]), GLfloat(d[1]), GLfloat(d[2]), GLfloat(d[3])};
        __real_glColor4fv(v);
        break;
      }
      case Call::depth_mask: __real_glDepthMask(GLboolean(e.u[0])); break;
      case Call::disable: __real_glDisable(e.u[0]); break;
      case Call::enable: __real_glEnable(e.u[0]); break;
      case Call::get_integer: __real_glGetIntegerv(e.u[0], scratch); break;
      case Call::load_identity: __real_glLoadIdentity(); break;
      case Call::matrix_mode: __real_glMatrixMode(e.u[0]); break;
      case Call::ortho: __real_glOrtho(d[0], d[1], d[2], d[3], d[4], d[5]); break;
      case Call::frustum: __real_glFrustum(d[0], d[1], d[2], d[3], d[4], d[5]); break;
      case Call::pop_attrib: __real_glPopAttrib(); break;
      case Call::pop_matrix: __real_glPopMatrix(); break;
      case Call::push_attrib: __real_glPushAttrib(e.u[0]); break;
      case Call::push_matrix: __real_glPushMatrix(); break;
      case Call::scissor: __real_glScissor(i[0], i[1], i[2], i[3]); break;
      case Call::tex_coord: __real_glTexCoord2f(GLfloat(d[0]), GLfloat(d[1])); break;
      case Call::vertex: __real_glVertex2f(GLfloat(d[0]), GLfloat(d[1])); break;
      case Call::viewport: __real_glViewport(i[0], i[1], i[2], i[3]); break;
      case Call::bind_texture: __real_glBindTexture(e.u[0], e.u[1]); break;
      case Call::tex_parameter: __real_glTexParameteri(e.u[0], e.u[1], i[0]); break;
      case Call::make_current: __real_SDL_GL_MakeCurrent(e.p[0], e.p[1]); break;
      case Call::swap: __real_SDL_GL_SwapWindow(e.p[0]); break;
    }
  }
}

}  // namespace bench
