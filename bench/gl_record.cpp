/*
 * Records OpenGL and SDL calls as the program makes them, so that a benchmark can issue the same
 * calls again without the code that made them. Library functions arrive through linker wrappers
 * and extension functions through GLEW's pointers, which are swapped for recorders during a full
 * recording. Both append to one word stream that the replay walks from front to back, while memory
 * that draws and uploads read is copied into separate containers that the records point to. A
 * recording is started, stopped, then replayed, compared or moved aside under an index. All of
 * this state is plain globals without a lock, so recording and replay belong on one thread.
 */
#include "bench/gl_record.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// The calls of a recording, one after another: for each, the function that
// issues it again, then its arguments copied in (arrays by value) and padded
// with zeros to whole words, so that the replay reads nothing the caller
// owned and walks only the bytes each call needs. Each function answers how
// many words its arguments take.
using IssueCall = size_t (*)(const uint64_t* arguments);
// One flat stream of records, each a function pointer in one word followed by its argument words.
// No length is stored: only the issuing function knows how far the next record lies. A glBegin,
// whose packed enum fills one word, takes two words in all.
struct Calls {
  std::vector<uint64_t> words;
  size_t count = 0;
  // Compares the words themselves, so a pointer inside a record counts by its address and not by
  // what it points to.
  bool operator==(const Calls&) const = default;
  void clear() {
    words.clear();
    count = 0;
  }
  void replay() const {
    // An empty recording gives equal start and end, so the loop body does not run.
    for (const uint64_t *at = words.data(), *end = at + words.size(); at < end;) {
      IssueCall issue;
      // Copied out byte by byte, because the word is stored as an integer and may not be read in
      // place as a function pointer.
      std::memcpy(&issue, at, sizeof issue);
      // The issuing function makes the call and returns its argument words; the added one steps
      // over the function pointer itself.
      at += 1 + issue(at + 1);
    }
  }
};

// Off; the first set of calls alone (the 2D frame's switches, matrix stack,
// clears and quads); every call a scene frame makes.
enum class Mode { off, first_set, every_call };
// Decides what the wrappers keep. The extension recorders do not look at it, so it has to change
// together with the swapped entry points.
Mode mode = Mode::off;
// Called after each swap made through the wrapper, whatever the mode is; null when nobody listens.
void (*swap_observer)() = nullptr;
Calls calls;
// A copy of an earlier stream, held for comparison and not for replay.
Calls aside;

// A full recording takes both groups of functions; the smaller one takes a call only when its
// wrapper passes true.
bool keeping(bool first_set) { return mode == Mode::every_call || (first_set && mode == Mode::first_set); }

// A record of A, issued again by Issue (a captureless lambda of const A&).
template <class A, class Issue>
void keep_record(const A& arguments, Issue) {
  // The arguments travel by memcpy and no destructor is run for them, which only trivially
  // copyable types allow.
  static_assert(std::is_trivially_copyable_v<A> && alignof(A) <= 8);
  // Rounds up to whole words: 12 bytes give (12 + 7) / 8 = 2. A call without arguments still takes
  // one word, since an empty struct has size 1.
  constexpr size_t kWords = (sizeof(A) + 7) / 8;
  // Having no captures, this lambda converts to a plain function pointer, and the Issue type can
  // be created afresh inside it. The type alone therefore carries what to call, and nothing of the
  // lambda has to be stored.
  const IssueCall issue = [](const uint64_t* words) {
    A copy;
    std::memcpy(&copy, words, sizeof copy);
    Issue{}(copy);
    return kWords;
  };
  // An index and not a pointer, because the resize below may move the words.
  const size_t at = calls.words.size();
  // Padding stays zero, so equal calls compare equal word for word.
  calls.words.resize(at + 1 + kWords);
  std::memcpy(&calls.words[at], &issue, sizeof issue);
  std::memcpy(&calls.words[at + 1], &arguments, sizeof arguments);
  ++calls.count;
}

// Values in order, trivially copyable (a tuple is not), handed to a call.
template <class... A>
struct Pack {
  // The end of the recursion: every value has been moved into done by now, in its original order.
  template <class F, class... Done>
  void call(F f, Done... done) const {
    f(done...);
  }
};
// Holds the first value and, nested, the rest. As a plain aggregate it stays trivially copyable
// when its values are.
template <class H, class... T>
struct Pack<H, T...> {
  H head;
  Pack<T...> tail;
  template <class F, class... Done>
  void call(F f, Done... done) const {
    // Puts the head after the values already gathered, so the order is kept: a pack of (target,
    // name) goes through call(f, target) to f(target, name).
    tail.call(f, done..., head);
  }
};
inline Pack<> pack() { return {}; }
template <class H, class... T>
Pack<H, T...> pack(H head, T... tail) {
  // Peels off one value per step until the empty overload above ends it.
  return {head, pack(tail...)};
}

// Scalars (and pointers that are never read, such as buffer offsets),
// issued again through F.
template <auto F, class... A>
void keep_call(A... values) {
  // F is part of the lambda's type, so each wrapped function gets its own issuing function and
  // needs no word of its own in the record.
  keep_record(pack(values...), [](const Pack<A...>& a) { a.call(F); });
}

// Values the library reads through a pointer, copied at the call.
template <size_t N, class T = GLfloat>
struct Values {
  T v[N];
  static Values of(const T* from, size_t count) {
    // Zeroed first, so that the places beyond count hold a defined value.
    Values values{};
    // Reads no more than count values from the caller. For a spot direction that is 3 of the 4
    // places, since the caller's array may end there.
    std::copy_n(from, std::min(count, N), values.v);
    return values;
  }
};

// How many floats a parameter vector holds.
size_t light_values(GLenum name) {
  // The length must match what the library reads for this name: too many would read past the
  // caller's array, too few would replay zeros.
  switch (name) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return 1;
  }
}
size_t material_values(GLenum name) { return name == GL_SHININESS ? 1 : 4; }
size_t fog_values(GLenum name) { return name == GL_FOG_COLOR ? 4 : 1; }
size_t texture_env_values(GLenum name) { return name == GL_TEXTURE_ENV_COLOR ? 4 : 1; }
size_t texture_parameter_values(GLenum name) { return name == GL_TEXTURE_BORDER_COLOR ? 4 : 1; }
size_t light_model_values(GLenum name) { return name == GL_LIGHT_MODEL_AMBIENT ? 4 : 1; }
size_t texture_gen_values(GLenum name) { return name == GL_TEXTURE_GEN_MODE ? 1 : 4; }

// Bytes of one component or index. The default covers the four-byte types, among them GL_FLOAT and
// GL_UNSIGNED_INT.
size_t type_bytes(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    case GL_DOUBLE: return 8;
    default: return 4;
  }
}

// The extension entry points in force when a recording of every call began;
// the recording swaps in its own in their place.
PFNGLACTIVETEXTUREARBPROC active_texture = nullptr;
// Null when GLEW found no such function, which the array code below takes as a single texture
// unit. It keeps its value after a recording stops, because replayed draws still switch units
// through it.
PFNGLCLIENTACTIVETEXTUREARBPROC client_active_texture = nullptr;
PFNGLBINDBUFFERARBPROC bind_buffer = nullptr;
PFNGLBUFFERDATAARBPROC buffer_data = nullptr;
PFNGLBLENDEQUATIONPROC blend_equation = nullptr;
PFNGLBLENDCOLORPROC blend_color = nullptr;
PFNGLBINDPROGRAMARBPROC bind_program = nullptr;
PFNGLPROGRAMLOCALPARAMETER4FVARBPROC program_local_parameter = nullptr;

// Blocks the records point to: a draw's client arrays, a buffer's upload.
// Kept until the next recording starts.
std::deque<std::vector<unsigned char>> blocks;

// The returned address holds while more blocks are added: a deque does not move its elements when
// it grows at the end, and each vector's bytes stay where they are.
const unsigned char* keep_block(const void* from, size_t bytes) {
  blocks.emplace_back(static_cast<const unsigned char*>(from), static_cast<const unsigned char*>(from) + bytes);
  return blocks.back().data();
}

}  // namespace

// The library's own functions that the helpers below call before the
// wrappers (which declare the rest) are defined.
extern "C" {
// With the linker's wrap option, a call to glColor4fv lands in __wrap_glColor4fv, and the __real_
// name reaches the library. The helpers use the __real_ names so that their own queries do not
// enter the recording.
void __real_glColor4fv(const GLfloat*);
void __real_glGetIntegerv(GLenum, GLint*);
// Declared with plain pointers: C linkage matches by name alone, so no SDL header is needed here.
int __real_SDL_GL_MakeCurrent(void*, void*);
void __real_SDL_GL_SwapWindow(void*);
void __real_glMultMatrixf(const GLfloat*);
void __real_glLoadMatrixf(const GLfloat*);
void __real_glMaterialfv(GLenum, GLenum, const GLfloat*);
void __real_glLightModelfv(GLenum, const GLfloat*);
void __real_glLightfv(GLenum, GLenum, const GLfloat*);
void __real_glFogfv(GLenum, const GLfloat*);
void __real_glTexEnvfv(GLenum, GLenum, const GLfloat*);
void __real_glTexParameterfv(GLenum, GLenum, const GLfloat*);
void __real_glTexGenfv(GLenum, GLenum, const GLfloat*);
void __real_glVertexPointer(GLint, GLenum, GLsizei, const void*);
void __real_glNormalPointer(GLenum, GLsizei, const void*);
void __real_glColorPointer(GLint, GLenum, GLsizei, const void*);
void __real_glTexCoordPointer(GLint, GLenum, GLsizei, const void*);
void __real_glDrawElements(GLenum, GLsizei, GLenum, const void*);
void __real_glDrawArrays(GLenum, GLint, GLsizei);
void __real_glColor4f(GLfloat, GLfloat, GLfloat, GLfloat);
void __real_glClipPlane(GLenum, const GLdouble*);
void __real_glGetFloatv(GLenum, GLfloat*);
void __real_glGetPointerv(GLenum, void**);
GLboolean __real_glIsEnabled(GLenum);
GLenum __real_glGetError();
const GLubyte* __real_glGetString(GLenum);
}  // extern "C"

namespace {

// Answers are thrown away on replay; the call is made all the same.
void issue_get_integer(GLenum name) {
  // Room for sixteen values, as many as a matrix query writes.
  GLint scratch[16];
  __real_glGetIntegerv(name, scratch);
}
void issue_get_float(GLenum name) {
  GLfloat scratch[16];
  __real_glGetFloatv(name, scratch);
}
void issue_get_pointer(GLenum name) {
  void* scratch = nullptr;
  __real_glGetPointerv(name, &scratch);
}
void issue_is_enabled(GLenum name) { (void)__real_glIsEnabled(name); }
// Reading the error also clears it, so the replay repeats a call that changes state.
void issue_get_error() { (void)__real_glGetError(); }
void issue_get_string(GLenum name) { (void)__real_glGetString(name); }

// A client array that a draw reads, as copied at the draw: the unit's
// texture coordinates (unit >= 0) or another array.
struct ArrayCopy {
  GLenum array;
  // The unit is -1 for arrays other than texture coordinates, which do not belong to a texture
  // unit.
  GLint unit, size;
  GLenum type;
  // The caller's stride unchanged, where 0 means tightly packed; the copy keeps the same layout,
  // gaps included.
  GLsizei stride;
  // Points into blocks and is not owned here.
  const unsigned char* data;
};
struct DrawCopy {
  std::vector<ArrayCopy> arrays;
  // The client texture unit selected at the draw, put back after the arrays have been pointed at
  // their copies.
  GLint client_unit;
};
// Records hold the addresses of these elements, so the container must not move them as it grows; a
// vector would.
std::deque<DrawCopy> draws;

// The name of the buffer object at a binding, or 0 when the array or the indices lie in client
// memory.
GLint bound(GLenum binding) {
  GLint name = 0;
  __real_glGetIntegerv(binding, &name);
  return name;
}

// Copies of the client-memory arrays enabled now, elements 0 to last.
DrawCopy* copy_arrays(GLint last) {
  DrawCopy copy;
  // Stands if the query below leaves the variable untouched, as it does where multitexture is
  // unknown.
  copy.client_unit = GL_TEXTURE0_ARB;
  __real_glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &copy.client_unit);
  auto take = [&](GLenum array, GLint unit, GLenum size_name, GLenum type_name, GLenum stride_name,
                  GLenum pointer_name, GLenum binding_name, GLint fixed_size) {
    // With a buffer object bound, the array's pointer is an offset and its data belongs to the
    // library, so there is nothing to copy and the recorded pointer call serves as it is.
    if (!__real_glIsEnabled(array) || bound(binding_name) != 0) return;
    ArrayCopy a{array, unit, fixed_size, GL_FLOAT, 0, nullptr};
    // Normals have no size query, since they have three components; they pass 0 here and keep the
    // fixed size.
    if (size_name) __real_glGetIntegerv(size_name, &a.size);
    GLint type = GL_FLOAT, stride = 0;
    __real_glGetIntegerv(type_name, &type);
    __real_glGetIntegerv(stride_name, &stride);
    a.type = GLenum(type);
    a.stride = stride;
    void* at = nullptr;
    __real_glGetPointerv(pointer_name, &at);
    if (at == nullptr) return;
    const size_t element = size_t(a.size) * type_bytes(a.type);
    // A stride of 0 means that elements follow each other directly, so the step is the element's
    // own size.
    const size_t step = stride > 0 ? size_t(stride) : element;
    // The last element counts with its own bytes and not a whole step, so nothing past it is read.
    // Three floats at stride 32 with last = 3 give 3 * 32 + 12 = 108 bytes, not 128.
    a.data = keep_block(at, size_t(last) * step + element);
    copy.arrays.push_back(a);
  };
  // The array, its queries, and the size of one without a size of its own.
  struct ArrayS {
    GLenum array, size, type, stride, pointer, binding;
    // Used when size is 0, otherwise replaced by the queried size.
    GLint fixed_size;
  };
  static constexpr ArrayS kArrays[] = {
      {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER,
       GL_VERTEX_ARRAY_BUFFER_BINDING_ARB, 0},
      {GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER,
       GL_NORMAL_ARRAY_BUFFER_BINDING_ARB, 3},
      {GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER,
       GL_COLOR_ARRAY_BUFFER_BINDING_ARB, 0},
  };
  for (const ArrayS& a : kArrays) take(a.array, -1, a.size, a.type, a.stride, a.pointer, a.binding, a.fixed_size);
  GLint units = 1;
  if (client_active_texture) __real_glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  // Keeps the loop between one unit and eight, whatever the query answered.
  units = std::clamp(units, 1, 8);
  for (GLint unit = 0; unit < units; ++unit) {
    // The texture coordinate queries answer for the selected client unit, so each unit is selected
    // before it is asked. The call goes through the saved pointer and is therefore not recorded.
    if (client_active_texture) client_active_texture(GLenum(GL_TEXTURE0_ARB + unit));
    take(GL_TEXTURE_COORD_ARRAY, unit, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
         GL_TEXTURE_COORD_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING_ARB, 0);
  }
  // Gives the caller back the unit it had selected, since the draw that follows and later pointer
  // calls depend on it.
  if (client_active_texture) client_active_texture(GLenum(copy.client_unit));
  draws.push_back(std::move(copy));
  // Stays valid as more draws are added, so a record can store it.
  return &draws.back();
}

// Points the arrays at their copies.
void point_at_copies(const DrawCopy& copy) {
  // Whether the client unit was changed, so that a draw without copied texture coordinates makes
  // no extra calls.
  bool moved = false;
  for (const ArrayCopy& a : copy.arrays) {
    switch (a.array) {
      case GL_VERTEX_ARRAY: __real_glVertexPointer(a.size, a.type, a.stride, a.data); break;
      case GL_NORMAL_ARRAY: __real_glNormalPointer(a.type, a.stride, a.data); break;
      case GL_COLOR_ARRAY: __real_glColorPointer(a.size, a.type, a.stride, a.data); break;
      // The array is GL_TEXTURE_COORD_ARRAY here, the one kind that needs its unit selected first.
      default:
        if (client_active_texture) client_active_texture(GLenum(GL_TEXTURE0_ARB + a.unit));
        moved = true;
        __real_glTexCoordPointer(a.size, a.type, a.stride, a.data);
        break;
    }
  }
  if (moved && client_active_texture) client_active_texture(GLenum(copy.client_unit));
}

template <class Index>
GLint highest(const void* indices, GLsizei count) {
  // For indices 0, 2, 1, 2, 3 the result is 3, so elements 0 to 3 are copied. Without any indices
  // it is 0.
  const auto* at = static_cast<const Index*>(indices);
  GLint top = 0;
  for (GLsizei i = 0; i < count; ++i) top = std::max(top, GLint(at[i]));
  return top;
}

// The highest index of a draw and, from client memory, a copy of the indices.
GLint highest_index(GLenum type, GLsizei count, const void* indices, const unsigned char** copy) {
  *copy = nullptr;
  // Holds indices read back from a buffer object just long enough to search them; they are not
  // kept.
  std::vector<unsigned char> read;
  const void* from = indices;
  const size_t bytes = size_t(count) * type_bytes(type);
  // With an element buffer bound, indices is a byte offset into it. The copy then stays null,
  // which tells the caller to record the offset unchanged.
  if (bound(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB) != 0) {
    if (!glGetBufferSubDataARB) return 0;
    read.resize(bytes);
    glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLintptrARB(reinterpret_cast<uintptr_t>(indices)),
                          GLsizeiptrARB(bytes), read.data());
    from = read.data();
  } else {
    *copy = keep_block(indices, bytes);
  }
  // An element draw takes unsigned bytes, shorts or ints; the default is the last of these.
  switch (type) {
    case GL_UNSIGNED_BYTE: return highest<GLubyte>(from, count);
    case GL_UNSIGNED_SHORT: return highest<GLushort>(from, count);
    default: return highest<GLuint>(from, count);
  }
}

// The recording's own extension entry points.
void GLAPIENTRY record_active_texture(GLenum unit) {
  // The entry point is known only at run time and cannot be the template argument F. It goes into
  // the record as the first value, and a small lambda calls it. The recorders keep every call
  // without asking the mode, because they are installed only during a full recording.
  keep_call<[](PFNGLACTIVETEXTUREARBPROC f, GLenum u) { f(u); }>(active_texture, unit);
  active_texture(unit);
}
void GLAPIENTRY record_client_active_texture(GLenum unit) {
  keep_call<[](PFNGLCLIENTACTIVETEXTUREARBPROC f, GLenum u) { f(u); }>(client_active_texture, unit);
  client_active_texture(unit);
}
void GLAPIENTRY record_bind_buffer(GLenum target, GLuint name) {
  keep_call<[](PFNGLBINDBUFFERARBPROC f, GLenum t, GLuint n) { f(t, n); }>(bind_buffer, target, name);
  bind_buffer(target, name);
}
void GLAPIENTRY record_buffer_data(GLenum target, GLsizeiptrARB bytes, const void* data, GLenum use) {
  // The caller may free its data after the call, so the record gets a copy. Null data, which only
  // reserves storage, stays null in the replay.
  const void* copy = data && bytes > 0 ? keep_block(data, size_t(bytes)) : nullptr;
  keep_call<[](PFNGLBUFFERDATAARBPROC f, GLenum t, GLsizeiptrARB b, const void* d, GLenum u) { f(t, b, d, u); }>(
      buffer_data, target, bytes, copy, use);
  // The call itself still gets the caller's own pointer; the copy is for the replay.
  buffer_data(target, bytes, data, use);
}
void GLAPIENTRY record_blend_equation(GLenum mode_) {
  keep_call<[](PFNGLBLENDEQUATIONPROC f, GLenum m) { f(m); }>(blend_equation, mode_);
  blend_equation(mode_);
}
void GLAPIENTRY record_blend_color(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  keep_call<[](PFNGLBLENDCOLORPROC f, GLfloat r_, GLfloat g_, GLfloat b_, GLfloat a_) { f(r_, g_, b_, a_); }>(
      blend_color, r, g, b, a);
  blend_color(r, g, b, a);
}
void GLAPIENTRY record_bind_program(GLenum target, GLuint name) {
  keep_call<[](PFNGLBINDPROGRAMARBPROC f, GLenum t, GLuint n) { f(t, n); }>(bind_program, target, name);
  bind_program(target, name);
}
void GLAPIENTRY record_program_local_parameter(GLenum target, GLuint index, const GLfloat* v) {
  struct A {
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC f;
    GLenum target;
    GLuint index;
    Values<4> v;
  };
  // The four floats are stored inside the record, so it needs no separate block.
  keep_record(A{program_local_parameter, target, index, Values<4>::of(v, 4)},
              [](const A& a) { a.f(a.target, a.index, a.v.v); });
  program_local_parameter(target, index, v);
}

template <class F>
void swap_entry(F& entry, F& saved, F recorder, bool on) {
  if (on) {
    // Must not run while the recorder is already installed: saved would then be the recorder,
    // which would call itself without end. Both start functions stop the running recording first
    // for this reason.
    saved = entry;
    // A function that GLEW did not find stays null, so code that tests the pointer for support
    // gets the same answer as before.
    if (entry) entry = recorder;
  } else if (saved && entry == recorder) {
    // Restores only what is still the recorder; a pointer that something else has replaced
    // meanwhile is left alone. The saved value is kept for later replays.
    entry = saved;
  }
}

// GLEW's function names are macros for these variables, so calls go through a pointer that the
// linker's wrapping cannot catch. Assigning the variable redirects them.
void swap_entry_points(bool on) {
  swap_entry(__glewActiveTextureARB, active_texture, &record_active_texture, on);
  swap_entry(__glewClientActiveTextureARB, client_active_texture, &record_client_active_texture, on);
  swap_entry(__glewBindBufferARB, bind_buffer, &record_bind_buffer, on);
  swap_entry(__glewBufferDataARB, buffer_data, &record_buffer_data, on);
  swap_entry(__glewBlendEquation, blend_equation, &record_blend_equation, on);
  swap_entry(__glewBlendColor, blend_color, &record_blend_color, on);
  swap_entry(__glewBindProgramARB, bind_program, &record_bind_program, on);
  swap_entry(__glewProgramLocalParameter4fvARB, program_local_parameter, &record_program_local_parameter, on);
}

}  // namespace

// Each wrapped function keeps its call while recording, then calls the
// library's own. FIRST marks the first set, kept by either recording.
#define QB_KEPT(first, name, parameters, arguments)      \
  void __real_##name parameters;                         \
  void __wrap_##name parameters {                        \
    if (keeping(first)) keep_call<&__real_##name> arguments; \
    __real_##name arguments;                             \
  }
extern "C" {
// The argument list in parentheses is used twice, once to keep the call and once to make it. A
// name added here must also be given to the linker's wrap option, or its __real_ symbol stays
// undefined.
QB_KEPT(true, glBegin, (GLenum mode_), (mode_))
QB_KEPT(true, glEnd, (), ())
QB_KEPT(true, glClear, (GLbitfield mask), (mask))
QB_KEPT(true, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
QB_KEPT(true, glClearDepth, (GLclampd depth), (depth))
QB_KEPT(true, glClearStencil, (GLint s), (s))
QB_KEPT(true, glDepthMask, (GLboolean flag), (flag))
QB_KEPT(true, glDisable, (GLenum cap), (cap))
QB_KEPT(true, glEnable, (GLenum cap), (cap))
QB_KEPT(true, glLoadIdentity, (), ())
QB_KEPT(true, glMatrixMode, (GLenum m), (m))
QB_KEPT(true, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), (l, r, b, t, n, f))
QB_KEPT(true, glFrustum, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), (l, r, b, t, n, f))
QB_KEPT(true, glPopAttrib, (), ())
QB_KEPT(true, glPopMatrix, (), ())
QB_KEPT(true, glPushAttrib, (GLbitfield mask), (mask))
QB_KEPT(true, glPushMatrix, (), ())
QB_KEPT(true, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
QB_KEPT(true, glTexCoord2f, (GLfloat s, GLfloat t), (s, t))
QB_KEPT(true, glVertex2f, (GLfloat x, GLfloat y), (x, y))
QB_KEPT(true, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
QB_KEPT(true, glBindTexture, (GLenum target, GLuint name), (target, name))
QB_KEPT(true, glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))

QB_KEPT(false, glEnableClientState, (GLenum a), (a))
QB_KEPT(false, glDisableClientState, (GLenum a), (a))
QB_KEPT(false, glFrontFace, (GLenum a), (a))
QB_KEPT(false, glCullFace, (GLenum a), (a))
QB_KEPT(false, glShadeModel, (GLenum a), (a))
QB_KEPT(false, glPolygonMode, (GLenum a, GLenum b), (a, b))
QB_KEPT(false, glDepthFunc, (GLenum a), (a))
QB_KEPT(false, glDepthRange, (GLclampd a, GLclampd b), (a, b))
QB_KEPT(false, glAlphaFunc, (GLenum a, GLclampf b), (a, b))
QB_KEPT(false, glBlendFunc, (GLenum a, GLenum b), (a, b))
QB_KEPT(false, glColorMaterial, (GLenum a, GLenum b), (a, b))
QB_KEPT(false, glPolygonOffset, (GLfloat a, GLfloat b), (a, b))
QB_KEPT(false, glHint, (GLenum a, GLenum b), (a, b))
QB_KEPT(false, glMaterialf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
QB_KEPT(false, glLightModeli, (GLenum a, GLint b), (a, b))
QB_KEPT(false, glLightf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
QB_KEPT(false, glFogf, (GLenum a, GLfloat b), (a, b))
QB_KEPT(false, glFogi, (GLenum a, GLint b), (a, b))
QB_KEPT(false, glTexEnvi, (GLenum a, GLenum b, GLint c), (a, b, c))
QB_KEPT(false, glTexEnvf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
QB_KEPT(false, glTexParameterf, (GLenum a, GLenum b, GLfloat c), (a, b, c))
QB_KEPT(false, glTexGeni, (GLenum a, GLenum b, GLint c), (a, b, c))
// Array pointers are only kept here; a draw copies what it reads.
QB_KEPT(false, glVertexPointer, (GLint a, GLenum b, GLsizei c, const void* p), (a, b, c, p))
QB_KEPT(false, glNormalPointer, (GLenum a, GLsizei b, const void* p), (a, b, p))
QB_KEPT(false, glColorPointer, (GLint a, GLenum b, GLsizei c, const void* p), (a, b, c, p))
QB_KEPT(false, glTexCoordPointer, (GLint a, GLenum b, GLsizei c, const void* p), (a, b, c, p))
QB_KEPT(false, glInterleavedArrays, (GLenum a, GLsizei b, const void* p), (a, b, p))
QB_KEPT(false, glColor4f, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
QB_KEPT(false, glColor3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
QB_KEPT(false, glColor3ub, (GLubyte a, GLubyte b, GLubyte c), (a, b, c))
QB_KEPT(false, glVertex3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
QB_KEPT(false, glNormal3f, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
QB_KEPT(false, glPushClientAttrib, (GLbitfield a), (a))
QB_KEPT(false, glPopClientAttrib, (), ())
QB_KEPT(false, glRotatef, (GLfloat a, GLfloat b, GLfloat c, GLfloat d), (a, b, c, d))
QB_KEPT(false, glTranslatef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
QB_KEPT(false, glScalef, (GLfloat a, GLfloat b, GLfloat c), (a, b, c))
QB_KEPT(false, glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
QB_KEPT(false, glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))
QB_KEPT(false, glStencilMask, (GLuint a), (a))
QB_KEPT(false, glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))
QB_KEPT(false, glLineWidth, (GLfloat a), (a))
QB_KEPT(false, glPointSize, (GLfloat a), (a))
QB_KEPT(false, glLineStipple, (GLint a, GLushort b), (a, b))

void __wrap_glColor4fv(const GLfloat* v) {
  // Kept as the four-value form, so the record holds the colour itself and not the caller's
  // pointer.
  if (keeping(true)) keep_call<&__real_glColor4f>(v[0], v[1], v[2], v[3]);
  __real_glColor4fv(v);
}
void __wrap_glGetIntegerv(GLenum name, GLint* out) {
  // Only the name is kept; the caller's out pointer may be gone by the time of the replay.
  if (keeping(true)) keep_call<&issue_get_integer>(name);
  __real_glGetIntegerv(name, out);
}
void __wrap_glGetFloatv(GLenum name, GLfloat* out) {
  if (keeping(false)) keep_call<&issue_get_float>(name);
  __real_glGetFloatv(name, out);
}
void __wrap_glGetPointerv(GLenum name, void** out) {
  if (keeping(false)) keep_call<&issue_get_pointer>(name);
  __real_glGetPointerv(name, out);
}
GLboolean __wrap_glIsEnabled(GLenum name) {
  if (keeping(false)) keep_call<&issue_is_enabled>(name);
  return __real_glIsEnabled(name);
}
GLenum __wrap_glGetError() {
  if (keeping(false)) keep_call<&issue_get_error>();
  return __real_glGetError();
}
const GLubyte* __wrap_glGetString(GLenum name) {
  if (keeping(false)) keep_call<&issue_get_string>(name);
  return __real_glGetString(name);
}

// A matrix: sixteen floats.
#define QB_KEPT_MATRIX(name)                                                              \
  void __wrap_##name(const GLfloat* m) {                                                  \
    if (keeping(false)) keep_record(Values<16>::of(m, 16), [](const Values<16>& a) { __real_##name(a.v); }); \
    __real_##name(m);                                                                     \
  }
// A matrix lies in the record itself: 64 bytes make eight words, nine with the function pointer.
QB_KEPT_MATRIX(glMultMatrixf)
QB_KEPT_MATRIX(glLoadMatrixf)

// One enum and a vector whose length the enum gives.
#define QB_KEPT_VECTOR1(name, count)                                                      \
  void __wrap_##name(GLenum a, const GLfloat* v) {                                        \
    struct A {                                                                            \
      GLenum a;                                                                           \
      Values<4> v;                                                                        \
    };                                                                                    \
    if (keeping(false)) keep_record(A{a, Values<4>::of(v, count(a))}, [](const A& r) { __real_##name(r.a, r.v.v); }); \
    __real_##name(a, v);                                                                  \
  }
// Two enums and a vector whose length the second gives.
#define QB_KEPT_VECTOR2(name, count)                                                      \
  void __wrap_##name(GLenum a, GLenum b, const GLfloat* v) {                              \
    struct A {                                                                            \
      GLenum a, b;                                                                        \
      Values<4> v;                                                                        \
    };                                                                                    \
    if (keeping(false))                                                                   \
      keep_record(A{a, b, Values<4>::of(v, count(b))}, [](const A& r) { __real_##name(r.a, r.b, r.v.v); }); \
    __real_##name(a, b, v);                                                               \
  }
QB_KEPT_VECTOR1(glLightModelfv, light_model_values)
QB_KEPT_VECTOR1(glFogfv, fog_values)
QB_KEPT_VECTOR2(glMaterialfv, material_values)
QB_KEPT_VECTOR2(glLightfv, light_values)
QB_KEPT_VECTOR2(glTexEnvfv, texture_env_values)
QB_KEPT_VECTOR2(glTexParameterfv, texture_parameter_values)
QB_KEPT_VECTOR2(glTexGenfv, texture_gen_values)

void __wrap_glClipPlane(GLenum plane, const GLdouble* equation) {
  struct A {
    GLenum plane;
    // Doubles, as this call takes them; the element type is the second parameter of Values.
    Values<4, GLdouble> e;
  };
  if (keeping(false))
    keep_record(A{plane, Values<4, GLdouble>::of(equation, 4)}, [](const A& a) { __real_glClipPlane(a.plane, a.e.v); });
  __real_glClipPlane(plane, equation);
}

// Draws copy the client arrays they read (and indices from client memory),
// which the caller may change or free once the draw returns.
void __wrap_glDrawElements(GLenum mode_, GLsizei count, GLenum type, const void* indices) {
  // A draw of no elements has no highest index and reads no arrays, so it is passed on without a
  // record.
  if (keeping(false) && count > 0) {
    struct A {
      GLenum mode;
      GLsizei count;
      GLenum type;
      const void* indices;
      // Points into draws, so the record is good only as long as that container's elements live.
      const DrawCopy* arrays;
    };
    const unsigned char* copy = nullptr;
    // Comes before the arrays are copied, because the highest index decides how many elements they
    // need.
    const GLint last = highest_index(type, count, indices, &copy);
    keep_record(A{mode_, count, type, copy ? copy : indices, copy_arrays(last)}, [](const A& a) {
      // The recorded pointer calls hold the caller's addresses, whose memory may have changed or
      // gone. The arrays are turned to the copies just before the draw reads them.
      point_at_copies(*a.arrays);
      __real_glDrawElements(a.mode, a.count, a.type, a.indices);
    });
  }
  __real_glDrawElements(mode_, count, type, indices);
}
void __wrap_glDrawArrays(GLenum mode_, GLint first, GLsizei count) {
  if (keeping(false) && count > 0) {
    struct A {
      GLenum mode;
      GLint first;
      GLsizei count;
      const DrawCopy* arrays;
    };
    // The copies start at element 0, so first can be replayed unchanged. With first = 4 and count
    // = 6 the last element is 9, and ten elements are copied.
    keep_record(A{mode_, first, count, copy_arrays(first + count - 1)}, [](const A& a) {
      point_at_copies(*a.arrays);
      __real_glDrawArrays(a.mode, a.first, a.count);
    });
  }
  __real_glDrawArrays(mode_, first, count);
}

int __wrap_SDL_GL_MakeCurrent(void* window, void* context) {
  // Window and context are kept as bare pointers, so both must still exist when the recording is
  // replayed.
  if (keeping(true)) keep_call<&__real_SDL_GL_MakeCurrent>(window, context);
  return __real_SDL_GL_MakeCurrent(window, context);
}
void __wrap_SDL_GL_SwapWindow(void* window) {
  if (keeping(true)) keep_call<&__real_SDL_GL_SwapWindow>(window);
  __real_SDL_GL_SwapWindow(window);
  // Runs after the swap has returned, so a time taken in the observer includes the swap. A replay
  // calls the library's swap directly and does not reach the observer.
  if (swap_observer) swap_observer();
}
}  // extern "C"

namespace bench {

void start_gl_recording() {
  // Ends a full recording that may still run, so that its swapped entry points do not go on adding
  // calls to the smaller one.
  stop_gl_recording();
  calls.clear();
  mode = Mode::first_set;
}

void start_recording_every_gl_call() {
  stop_gl_recording();
  // The records point into draws and blocks, so the three are emptied together; none may outlive
  // the others.
  calls.clear();
  draws.clear();
  blocks.clear();
  swap_entry_points(true);
  mode = Mode::every_call;
}

void stop_gl_recording() {
  // The entry points were swapped only for a full recording. A second stop does nothing more, and
  // the recorded calls stay for the replay.
  if (mode == Mode::every_call) swap_entry_points(false);
  mode = Mode::off;
}

// Counts calls, not words, which vary in number from call to call.
size_t recorded_gl_calls() { return calls.count; }

void set_swap_observer(void (*observer)()) { swap_observer = observer; }

// Copies the words, so the current recording remains and can still be replayed.
void set_gl_recording_aside() { aside = calls; }

bool gl_recording_matches_aside() { return calls == aside; }

namespace {

// A recording moved aside whole: its calls and the copies they point to,
// which stay where they are as the containers move.
struct KeptRecording {
  // The words point into draws and those into blocks, so the three members have to stay together.
  Calls calls;
  std::deque<std::vector<unsigned char>> blocks;
  std::deque<DrawCopy> draws;
};
// Addressed by the index that keep_gl_recording returns; entries are only added at the end or
// cleared together.
std::deque<KeptRecording> kept;

}  // namespace

// Issues everything through the __real_ functions and the saved entry points, so a replay adds
// nothing to the stream it is walking.
void replay_gl_calls() { calls.replay(); }

size_t keep_gl_recording() {
  kept.push_back({std::move(calls), std::move(blocks), std::move(draws)});
  // Moving copies the plain count and leaves the containers in an unspecified state, so all three
  // are cleared to begin empty.
  calls.clear();
  blocks.clear();
  draws.clear();
  return kept.size() - 1;
}

// An index that was not handed out makes at() throw std::out_of_range.
void replay_kept_gl_calls(size_t recording) { kept.at(recording).calls.replay(); }

bool kept_gl_recordings_match(size_t a, size_t b) { return kept.at(a).calls == kept.at(b).calls; }

// Frees the copies as well. Indices handed out before lose their meaning, and the next kept
// recording is 0 again.
void forget_kept_gl_recordings() { kept.clear(); }

}  // namespace bench
