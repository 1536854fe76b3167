/*
 * Forwards drawing, state and buffer calls to OpenGL and reports many of the changes to the
 * renderer's state cache. A call typically checks its arguments, calls the library and then sends
 * the cache a note through Tell, so an ignored call sends none. The cache is looked up afresh for
 * each note, and without a tracking one the library call stands alone. Extension calls also test
 * that their entry points were loaded. The queries at the end read from the library itself, not
 * from the cache.
 */
#include "scenegraph/render/gl_drawing_seam.h"
#include "scenegraph/scene/draw_path.h"

#include <GL/glew.h>

#include "scenegraph/render/gl_state_cache.h"

// The seam's names are the library's values, passed through as they are.
static_assert(DrawingSeam::kTriangles == GL_TRIANGLES && DrawingSeam::kTriangleStrip == GL_TRIANGLE_STRIP &&
              DrawingSeam::kQuads == GL_QUADS && DrawingSeam::kPolygon == GL_POLYGON &&
              DrawingSeam::kLineStrip == GL_LINE_STRIP);
static_assert(DrawingSeam::kModelview == GL_MODELVIEW && DrawingSeam::kProjection == GL_PROJECTION &&
              DrawingSeam::kTexture == GL_TEXTURE && DrawingSeam::kMatrixMode == GL_MATRIX_MODE);
static_assert(DrawingSeam::kCullFace == GL_CULL_FACE && DrawingSeam::kLighting == GL_LIGHTING &&
              DrawingSeam::kColorMaterial == GL_COLOR_MATERIAL && DrawingSeam::kDepthTest == GL_DEPTH_TEST &&
              DrawingSeam::kAlphaTest == GL_ALPHA_TEST && DrawingSeam::kBlend == GL_BLEND &&
              DrawingSeam::kTexture2D == GL_TEXTURE_2D && DrawingSeam::kTextureGenS == GL_TEXTURE_GEN_S &&
              DrawingSeam::kTextureGenT == GL_TEXTURE_GEN_T && DrawingSeam::kNormalize == GL_NORMALIZE);
static_assert(DrawingSeam::kVertexArray == GL_VERTEX_ARRAY && DrawingSeam::kNormalArray == GL_NORMAL_ARRAY &&
              DrawingSeam::kColorArray == GL_COLOR_ARRAY &&
              DrawingSeam::kTextureCoordArray == GL_TEXTURE_COORD_ARRAY);
static_assert(DrawingSeam::kVertexArrayPointer == GL_VERTEX_ARRAY_POINTER &&
              DrawingSeam::kNormalArrayPointer == GL_NORMAL_ARRAY_POINTER &&
              DrawingSeam::kColorArrayPointer == GL_COLOR_ARRAY_POINTER &&
              DrawingSeam::kTextureCoordArrayPointer == GL_TEXTURE_COORD_ARRAY_POINTER);
static_assert(DrawingSeam::kFront == GL_FRONT && DrawingSeam::kBack == GL_BACK &&
              DrawingSeam::kFrontAndBack == GL_FRONT_AND_BACK && DrawingSeam::kAmbient == GL_AMBIENT &&
              DrawingSeam::kDiffuse == GL_DIFFUSE && DrawingSeam::kSpecular == GL_SPECULAR &&
              DrawingSeam::kEmission == GL_EMISSION && DrawingSeam::kAmbientAndDiffuse == GL_AMBIENT_AND_DIFFUSE);
static_assert(DrawingSeam::kZero == GL_ZERO && DrawingSeam::kOne == GL_ONE && DrawingSeam::kSrcColor == GL_SRC_COLOR &&
              DrawingSeam::kOneMinusSrcColor == GL_ONE_MINUS_SRC_COLOR && DrawingSeam::kSrcAlpha == GL_SRC_ALPHA &&
              DrawingSeam::kOneMinusSrcAlpha == GL_ONE_MINUS_SRC_ALPHA && DrawingSeam::kDstAlpha == GL_DST_ALPHA &&
              DrawingSeam::kOneMinusDstAlpha == GL_ONE_MINUS_DST_ALPHA && DrawingSeam::kDstColor == GL_DST_COLOR &&
              DrawingSeam::kOneMinusDstColor == GL_ONE_MINUS_DST_COLOR);
static_assert(DrawingSeam::kCurrentBit == GL_CURRENT_BIT && DrawingSeam::kLightingBit == GL_LIGHTING_BIT &&
              DrawingSeam::kDepthBufferBit == GL_DEPTH_BUFFER_BIT && DrawingSeam::kEnableBit == GL_ENABLE_BIT &&
              DrawingSeam::kColorBufferBit == GL_COLOR_BUFFER_BIT && DrawingSeam::kTransformBit == GL_TRANSFORM_BIT &&
              DrawingSeam::kTextureBit == GL_TEXTURE_BIT && DrawingSeam::kAllAttribBits == GL_ALL_ATTRIB_BITS &&
              DrawingSeam::kClientVertexArrayBit == GL_CLIENT_VERTEX_ARRAY_BIT &&
              DrawingSeam::kClientAllAttribBits == GL_CLIENT_ALL_ATTRIB_BITS);
static_assert(DrawingSeam::kV3F == GL_V3F && DrawingSeam::kC4F_N3F_V3F == GL_C4F_N3F_V3F &&
              DrawingSeam::kT2F_V3F == GL_T2F_V3F && DrawingSeam::kT2F_N3F_V3F == GL_T2F_N3F_V3F &&
              DrawingSeam::kT2F_C4F_N3F_V3F == GL_T2F_C4F_N3F_V3F);
// The buffer and texture unit names are compared with the ARB forms because the calls below use
// the ARB entry points.
static_assert(DrawingSeam::kTexture0 == GL_TEXTURE0_ARB && DrawingSeam::kArrayBuffer == GL_ARRAY_BUFFER_ARB &&
              DrawingSeam::kElementArrayBuffer == GL_ELEMENT_ARRAY_BUFFER_ARB &&
              DrawingSeam::kStaticDraw == GL_STATIC_DRAW_ARB && DrawingSeam::kStreamDraw == GL_STREAM_DRAW_ARB &&
              DrawingSeam::kNoError == GL_NO_ERROR);

// The one instance is made on the first call, and later calls return the same object.
GLDrawingSeam& GLDrawingSeam::Shared() {
  // Never destroyed: a container released late at exit still reaches it.
  static GLDrawingSeam* seam = new GLDrawingSeam;
  return *seam;
}

namespace {

// Tells the renderer's cache, while one tracks what the seam changes.
template <class... Parameters, class... Values>
void Tell(void (GLStateCache::*note)(Parameters...), Values... values) {
  // The note is a pointer to a cache method, so one helper serves notes with different parameters;
  // a null cache means there is nobody to tell.
  if (GLStateCache* cache = GLStateCache::Tracking()) (cache->*note)(values...);
}

void NoteDrawn() { Tell(&GLStateCache::NoteDrawn); }

}  // namespace

// The note is sent once here, so the vertices that follow need none of their own.
void GLDrawingSeam::Begin(uint32_t mode) {
  glBegin(mode);
  NoteDrawn();
}
void GLDrawingSeam::End() { glEnd(); }
void GLDrawingSeam::Vertex(float x, float y, float z) { glVertex3f(x, y, z); }
void GLDrawingSeam::Normal(float x, float y, float z) { glNormal3f(x, y, z); }
// Sets the library's current colour, which the cache learns of through the same note as a draw.
void GLDrawingSeam::Color(float r, float g, float b, float a) {
  glColor4f(r, g, b, a);
  NoteDrawn();
}
void GLDrawingSeam::TexCoord(float s, float t) { glTexCoord2f(s, t); }
// Expects count records of six floats, the normal before the position, between Begin and End.
// Three vertices read 18 floats, and a count of 0 sends nothing.
void GLDrawingSeam::NormalsAndVertices(const float* list, int64_t count) {
  for (const float* end = list + 6 * count; list < end; list += 6) {
    // The normal has to go first, because glVertex3f issues the vertex with the normal current at
    // that moment.
    glNormal3f(list[0], list[1], list[2]);
    glVertex3f(list[3], list[4], list[5]);
  }
}

void GLDrawingSeam::DrawArrays(uint32_t mode, int32_t first, int32_t count) {
  if (first < 0 || count <= 0) return;
  glDrawArrays(mode, first, count);
  NoteDrawn();
}

// The indices are 32-bit. Null is refused here, so drawing from the start of a bound element
// buffer goes through DrawBoundIndexed, where offset 0 is valid.
QB_DRAW_PATH void GLDrawingSeam::DrawIndexed(uint32_t mode, int32_t count, const uint32_t* indices) {
  if (indices == nullptr || count <= 0) return;
  glDrawElements(mode, count, GL_UNSIGNED_INT, indices);
  NoteDrawn();
}

// The offset counts bytes into the buffer bound as the element array, not indices: skipping 6
// indices takes an offset of 24. An element buffer must be bound, or the library would read the
// offset as an address.
void GLDrawingSeam::DrawBoundIndexed(uint32_t mode, int32_t count, uintptr_t offset) {
  if (count <= 0) return;
  glDrawElements(mode, count, GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset));
  NoteDrawn();
}

// A stride of 0 means tightly packed records. The cache gets the same note as after a client
// attribute pop, since several arrays may have changed at once.
void GLDrawingSeam::InterleavedArrays(uint32_t format, int32_t stride, const void* data) {
  if (data == nullptr || stride < 0) return;
  glInterleavedArrays(format, stride, data);
  // The format switches arrays on and off as it needs.
  Tell(&GLStateCache::NoteClientPopped);
}

// Null is ignored here and in the three pointer calls below, and the array then keeps the pointer
// it had. The library does not copy the data at this point, so it must stay alive until the draws
// that read it are done.
void GLDrawingSeam::VertexPointer(int32_t size, int32_t stride, const float* data) {
  if (data != nullptr) glVertexPointer(size, GL_FLOAT, stride, data);
}
void GLDrawingSeam::NormalPointer(int32_t stride, const float* data) {
  if (data != nullptr) glNormalPointer(GL_FLOAT, stride, data);
}
void GLDrawingSeam::ColorPointer(int32_t size, int32_t stride, const float* data) {
  if (data != nullptr) glColorPointer(size, GL_FLOAT, stride, data);
}
// Applies to the texture unit last chosen with ClientTextureUnit, so that call has to come first.
void GLDrawingSeam::TexCoordPointer(int32_t size, int32_t stride, const float* data) {
  if (data != nullptr) glTexCoordPointer(size, GL_FLOAT, stride, data);
}
// For the texture coordinate array the switch belongs to the current client texture unit, as the
// pointer does.
void GLDrawingSeam::EnableArray(uint32_t array) {
  glEnableClientState(array);
  Tell(&GLStateCache::NoteClientArray, array, true);
}
void GLDrawingSeam::DisableArray(uint32_t array) {
  glDisableClientState(array);
  Tell(&GLStateCache::NoteClientArray, array, false);
}

// The cache receives the mask because the matching pop carries none: the library restores the
// groups saved by the latest push, so pushes and pops must pair up.
void GLDrawingSeam::PushAttributes(uint32_t mask) {
  glPushAttrib(mask);
  Tell(&GLStateCache::NotePushedAttributes, mask);
}
void GLDrawingSeam::PopAttributes() {
  glPopAttrib();
  Tell(&GLStateCache::NoteServerPopped);
}
// Pushing leaves the current client values as they are; the pop can change them, and it sends the
// note.
void GLDrawingSeam::PushClientAttributes(uint32_t mask) { glPushClientAttrib(mask); }
void GLDrawingSeam::PopClientAttributes() {
  glPopClientAttrib();
  Tell(&GLStateCache::NoteClientPopped);
}

// Chooses the stack that the push, pop, load and multiply calls below work on.
void GLDrawingSeam::MatrixMode(uint32_t mode) {
  glMatrixMode(mode);
  Tell(&GLStateCache::NoteMatrixMode, mode);
}
void GLDrawingSeam::PushMatrix() {
  glPushMatrix();
  Tell(&GLStateCache::NotePushMatrix);
}
void GLDrawingSeam::PopMatrix() {
  glPopMatrix();
  Tell(&GLStateCache::NotePopMatrix);
}
// Reads 16 floats in column order, so the translation sits in elements 12 to 14. Null leaves the
// current matrix as it was.
void GLDrawingSeam::LoadMatrix(const float* m) {
  if (m == nullptr) return;
  glLoadMatrixf(m);
  Tell(&GLStateCache::NoteMatrixChanged);
}
void GLDrawingSeam::LoadIdentity() {
  glLoadIdentity();
  Tell(&GLStateCache::NoteMatrixChanged);
}
// The library multiplies on the right, so m acts on the vertices before the matrix that was
// already there.
void GLDrawingSeam::MultiplyMatrix(const float* m) {
  if (m == nullptr) return;
  glMultMatrixf(m);
  Tell(&GLStateCache::NoteMatrixChanged);
}

void GLDrawingSeam::Enable(uint32_t capability) {
  glEnable(capability);
  Tell(&GLStateCache::NoteEnabled, capability, true);
}
void GLDrawingSeam::Disable(uint32_t capability) {
  glDisable(capability);
  Tell(&GLStateCache::NoteEnabled, capability, false);
}
void GLDrawingSeam::ColorMaterial(uint32_t face, uint32_t mode) {
  glColorMaterial(face, mode);
  Tell(&GLStateCache::NoteColorMaterial, face, mode);
}
void GLDrawingSeam::BlendFunction(uint32_t source, uint32_t destination) {
  glBlendFunc(source, destination);
  Tell(&GLStateCache::NoteBlendFunc, source, destination);
}

void GLDrawingSeam::LineWidth(float width) { glLineWidth(width); }

// The entry point is a pointer that stays null until the extension loader finds it. The library
// gets its own name for the unit and the cache the plain number: unit 2 is sent as GL_TEXTURE0_ARB
// + 2 and noted as 2.
void GLDrawingSeam::ActiveTextureUnit(int32_t unit) {
  if (unit < 0 || !glActiveTextureARB) return;
  glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
  Tell(&GLStateCache::NoteUnit, unit);
}
// The client unit is separate from the active unit: it selects the coordinate array, while
// ActiveTextureUnit selects the texture state.
void GLDrawingSeam::ClientTextureUnit(int32_t unit) {
  if (unit < 0 || !glClientActiveTextureARB) return;
  glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
  Tell(&GLStateCache::NoteClientUnit, unit);
}

// Loads into the texture stack of the active unit whatever the current matrix mode is.
void GLDrawingSeam::LoadTextureMatrix(const float* m) {
  if (m == nullptr) return;
  GLint mode = GL_MODELVIEW;
  // The mode is asked from the library and put back afterwards, so a caller in the middle of
  // modelview work can go on unchanged.
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m);
  glMatrixMode(static_cast<GLenum>(mode));
}

// The entry points exist only once the extension loader ran in a context
// that offers them.
bool GLDrawingSeam::HasBuffers() const {
  // All four entry points are required together, so a buffer that can be created can also be
  // bound, filled and deleted.
  return glGenBuffersARB != nullptr && glBindBufferARB != nullptr && glBufferDataARB != nullptr &&
         glDeleteBuffersARB != nullptr;
}

// Returns 0 where buffers are not offered; the library does not use 0 as a buffer's name, so
// callers can test for it.
uint32_t GLDrawingSeam::CreateBuffer() {
  if (!HasBuffers()) return 0;
  GLuint name = 0;
  glGenBuffersARB(1, &name);
  return name;
}

// Name 0 unbinds the target, after which pointers and offsets mean client memory again.
void GLDrawingSeam::BindBuffer(uint32_t target, uint32_t name) {
  if (!HasBuffers()) return;
  glBindBufferARB(target, name);
  Tell(&GLStateCache::NoteBuffer, target, name);
}

// Fills the buffer currently bound to the target, so BindBuffer comes first. The old contents are
// replaced as a whole, and the library copies the data, so the caller may release it on return.
void GLDrawingSeam::UploadBuffer(uint32_t target, int64_t bytes, const void* data, uint32_t use) {
  if (!HasBuffers() || data == nullptr || bytes <= 0) return;
  glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data, use);
}

// Accepts the 0 that CreateBuffer gives without buffer support, so owners can release
// unconditionally.
void GLDrawingSeam::DeleteBuffer(uint32_t name) {
  if (!HasBuffers() || name == 0) return;
  const GLuint buffer = name;
  glDeleteBuffersARB(1, &buffer);
}

// Meant for names with a single value, since there is room for one integer. The starting 0 is the
// result when the library rejects the name.
int32_t GLDrawingSeam::GetInteger(uint32_t name) const {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

bool GLDrawingSeam::IsEnabled(uint32_t capability) const { return glIsEnabled(capability) == GL_TRUE; }

const void* GLDrawingSeam::GetPointer(uint32_t name) const {
  void* pointer = nullptr;
  glGetPointerv(name, &pointer);
  return pointer;
}

// The caller provides room for all the values of the name, 16 floats for a matrix.
void GLDrawingSeam::GetFloats(uint32_t name, float* values) const {
  if (values) glGetFloatv(name, values);
}

// Reading an error also clears it, so a second call does not report the same one again. Several
// may be waiting; repeat until kNoError to empty them.
uint32_t GLDrawingSeam::TakeError() { return glGetError(); }

// The library returns null when it cannot answer, for instance on an error; the fallback spares
// callers a null test. The text belongs to the library and must not be freed.
const char* GLDrawingSeam::GetExtensions() const {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return list ? list : "";
}
