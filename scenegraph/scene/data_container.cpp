/*
 * Holds arrays of vectors, colours and integers in pooled blocks and, for a chosen buffer kind,
 * puts the larger ones into graphics library buffers. CreateVbo uploads once; around a draw,
 * UpdateVbo binds, GetDrawPointer gives the address or offset for the array-pointer call, and
 * UnbindVbo ends the use. The buffer kind, handle and owning seam are shared state, and the typed
 * kinds supply the bytes through GetData and GetByteSize. A static buffer is not refilled by
 * UpdateVbo, so later changes to the elements reach it only through ReleaseVbo and a new
 * CreateVbo.
 */
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/draw_path.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/drawing_seam.h"

QB_OBJECT_ENROLL_ABSTRACT(SmartDataContainer)
QB_OBJECT_ENROLL(SmartVector3fDataContainer)
QB_OBJECT_ENROLL(SmartVector2fDataContainer)
QB_OBJECT_ENROLL(SmartColorRGBDataContainer)
QB_OBJECT_ENROLL(SmartIntDataContainer)

namespace {

// Indexed by the buffer kind, so the order follows VBO_NONE, VBO_STATIC, VBO_DYNAMIC; SetVboType
// keeps the index within 0 to 2.
constexpr const char* kVboTypeNames[] = {"NONE", "STATIC", "DYNAMIC"};

// The library keeps a few error flags at most; a seam that keeps reporting
// (no context current) must not hold the caller in the loop.
constexpr int kMaxPendingErrors = 16;

// The seam of the draw in progress when it offers buffers; null otherwise.
DrawingSeam* BufferSeam() {
  DrawingSeam* seam = DrawingSeam::Current();
  return seam && seam->HasBuffers() ? seam : nullptr;
}

void DrainErrors(DrawingSeam& seam) {
  for (int i = 0; i < kMaxPendingErrors && seam.TakeError() != DrawingSeam::kNoError; ++i) {
  }
}

// The element types are their floats (or the int) without padding, and the
// machine is little-endian, so the stored bytes are the array's bytes.
static_assert(std::endian::native == std::endian::little);

// One overload per element type lets the shared BuildDumpTree template format any of them with the
// same call.
char* FormatElement(const char* label, const Vector3f& v) { return FormatVector3(label, v); }
char* FormatElement(const char* label, const Vector2f& v) { return FormatVector2(label, v); }
char* FormatElement(const char* label, const ColorRGB& c) { return FormatColorRGB(label, c); }
char* FormatElement(const char* label, int32_t i) { return FormatInt(label, i); }

}  // namespace

// --- SmartDataContainer ---

SmartDataContainer::~SmartDataContainer() { ReleaseVbo(); }

void SmartDataContainer::SetVboType(int32_t type) {
  vbo_type_ = type == VBO_STATIC || type == VBO_DYNAMIC ? type : VBO_NONE;
}

int32_t SmartDataContainer::MemoryBytes() const { return ObjectMemoryBytes<SmartDataContainer>(*this); }

DumpTree* SmartDataContainer::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<SmartDataContainer>, TYPE);
  DumpTree* node = new DumpTree(3, 0, 1, 0);
  node->SetLine(0, FormatTypeLabel(TYPE, GetName()));
  node->SetLine(1, FormatKeyword("VBO type =", kVboTypeNames, vbo_type_));
  node->SetLine(2, FormatUnsigned("VBO handle =", vbo_handle_));
  // The qualified call adds the Object part as a child; a virtual call would come back to this
  // method.
  node->PutChild(0, Object::BuildDumpTree(false));
  return node;
}

bool SmartDataContainer::CreateVbo() { return CreateVboOn(DrawingSeam::kArrayBuffer); }
QB_DRAW_PATH bool SmartDataContainer::UpdateVbo() { return UpdateVboOn(DrawingSeam::kArrayBuffer); }
QB_DRAW_PATH bool SmartDataContainer::UnbindVbo() { return UnbindVboOn(DrawingSeam::kArrayBuffer); }
QB_DRAW_PATH uint32_t SmartDataContainer::GetVboHandle() const { return vbo_handle_; }
// With a buffer bound, the library reads the pointer as an offset into it, so UpdateVbo has to
// come first. An empty array also gives null here, so null alone does not prove that a buffer
// exists.
QB_DRAW_PATH const void* SmartDataContainer::GetDrawPointer() { return vbo_handle_ != 0 ? nullptr : GetData(); }

void SmartDataContainer::ReleaseVbo() {
  if (vbo_type_ == VBO_NONE || vbo_handle_ == 0) return;
  if (vbo_seam_) vbo_seam_->DeleteBuffer(vbo_handle_);
  vbo_handle_ = 0;
  vbo_seam_ = nullptr;
}

bool SmartDataContainer::CreateVboOn(uint32_t target) {
  const int32_t bytes = GetByteSize();
  // Tested before the seam, so these arrays succeed even outside a draw. With 12-byte vectors, 341
  // elements make 4092 bytes and stay in client memory, while 342 make 4104 and go on to an
  // upload.
  if (vbo_type_ == VBO_NONE || bytes < kMinVboBytes) return true;
  if (vbo_handle_ != 0) return true;
  DrawingSeam* seam = BufferSeam();
  if (seam == nullptr) return false;
  // An error that earlier calls left pending is not this upload's.
  DrainErrors(*seam);
  const uint32_t name = seam->CreateBuffer();
  // Recorded before the upload so that the failure path below can delete the buffer through
  // ReleaseVbo.
  vbo_handle_ = name;
  vbo_seam_ = seam;
  seam->BindBuffer(target, name);
  seam->UploadBuffer(target, bytes, GetData(),
                     vbo_type_ == VBO_STATIC ? DrawingSeam::kStaticDraw : DrawingSeam::kStreamDraw);
  if (name == 0 || seam->TakeError() != DrawingSeam::kNoError) {
    seam->BindBuffer(target, 0);
    ReleaseVbo();
    // For name 0 ReleaseVbo returns before it clears the seam, so it is cleared here as well.
    vbo_seam_ = nullptr;
    return false;
  }
  // Left bound, the buffer would make later client-memory pointers on this target count as offsets
  // into it.
  seam->BindBuffer(target, 0);
  return true;
}

QB_DRAW_PATH bool SmartDataContainer::UpdateVboOn(uint32_t target) {
  // The kind first: most arrays have none, and asking the seam costs.
  if (vbo_type_ == VBO_NONE) return true;
  DrawingSeam* seam = BufferSeam();
  if (seam == nullptr) return true;
  // Handle 0 is bound on purpose: it detaches any earlier buffer, so that the client address from
  // GetDrawPointer is taken as an address.
  seam->BindBuffer(target, vbo_handle_);
  // Without a buffer the data is drawn from client memory; an upload to
  // buffer 0 would only raise an error.
  if (vbo_type_ == VBO_DYNAMIC && vbo_handle_ != 0) {
    // Sends the whole array at its present size, so a dynamic array resized since the last draw
    // needs no new buffer.
    seam->UploadBuffer(target, GetByteSize(), GetData(), DrawingSeam::kStreamDraw);
  }
  return true;
}

QB_DRAW_PATH bool SmartDataContainer::UnbindVboOn(uint32_t target) {
  if (vbo_type_ == VBO_NONE) return true;
  if (DrawingSeam* seam = BufferSeam()) seam->BindBuffer(target, 0);
  return true;
}

// --- the typed kinds ---

template <class Derived, class T>
T* SmartArrayContainer<Derived, T>::TakeBlock(int32_t count) {
  if (count <= 0) return nullptr;
  void* block = model_blocks().take(static_cast<size_t>(count) * sizeof(T));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<T*>(block);
}

template <class Derived, class T>
void SmartArrayContainer<Derived, T>::GiveBlock(T* block, int32_t count) {
  // The count must be the one the block was taken with, because the pool gets the byte size back
  // from it.
  if (block) model_blocks().give(block, static_cast<size_t>(count) * sizeof(T));
}

template <class Derived, class T>
void SmartArrayContainer<Derived, T>::Allocate(int32_t count) {
  // The byte size stays an int32.
  count = std::clamp(count, 0, static_cast<int32_t>(INT32_MAX / sizeof(T)));
  // The members are emptied before the new block is taken: if TakeBlock throws, the destructor
  // finds null and does not give the old block back twice. The old elements are lost, and the new
  // ones stay uninitialised until the caller fills them.
  GiveBlock(elements_, count_);
  elements_ = nullptr;
  count_ = 0;
  elements_ = TakeBlock(count);
  count_ = count;
}

template <class Derived, class T>
void SmartArrayContainer<Derived, T>::SetCount(int32_t count) {
  // For 12-byte elements the limit is 178956970, which makes 2147483640 bytes and still fits an
  // int32.
  count = std::clamp(count, 0, static_cast<int32_t>(INT32_MAX / sizeof(T)));
  // An unchanged count keeps the block, and with it the addresses GetArray has handed out; a
  // changed count makes them invalid.
  if (count == count_) return;
  T* const old = elements_;
  const int32_t old_count = count_;
  const int32_t kept = std::min(count, count_);
  // If this throws, elements_ and count_ still describe the old block. Growing from 3 to 5 then
  // copies 3 elements and value-constructs 2; shrinking from 5 to 3 copies 3 and constructs none.
  elements_ = TakeBlock(count);
  count_ = count;
  if (kept > 0) std::memcpy(elements_, old, static_cast<size_t>(kept) * sizeof(T));
  if (count > kept) std::uninitialized_value_construct_n(elements_ + kept, count - kept);
  GiveBlock(old, old_count);
}

template <class Derived, class T>
void SmartArrayContainer<Derived, T>::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  int32_t count = 0;
  // A count the remaining bytes cannot hold fails before anything is allocated.
  if (!stream.ReadCount(count, static_cast<int32_t>(sizeof(T)))) return;
  Allocate(count);
  if (count > 0) stream.ReadBytes(elements_, GetByteSize());
}

template <class Derived, class T>
void SmartArrayContainer<Derived, T>::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteInt32(count_);
  if (count_ > 0) stream.WriteBytes(elements_, GetByteSize());
}

template <class Derived, class T>
int32_t SmartArrayContainer<Derived, T>::StreamBytes() const {
  // The 4 is the int32 count that StreamOut writes; ten 12-byte vectors add 124 bytes to the
  // Object part. Both methods have to change together.
  return Object::StreamBytes() + 4 + GetByteSize();
}

template <class Derived, class T>
int32_t SmartArrayContainer<Derived, T>::MemoryBytes() const {
  return ObjectMemoryBytes<Derived>(*this) + GetByteSize();
}

template <class Derived, class T>
DumpTree* SmartArrayContainer<Derived, T>::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Derived>, Derived::TYPE);
  DumpTree* node = new DumpTree(GetCount() + 1, 0, 1, 0);
  node->SetLine(0, FormatTypeLabel(Derived::TYPE, GetName()));
  // An index has at most ten digits, so it fits with its terminator.
  char label[16];
  for (int32_t i = 0; i < GetCount(); ++i) {
    std::snprintf(label, sizeof label, "%d", i);
    node->SetLine(i + 1, FormatElement(label, (*this)[i]));
  }
  node->PutChild(0, SmartDataContainer::BuildDumpTree(false));
  return node;
}

template <class Derived, class T>
int32_t SmartArrayContainer<Derived, T>::CopyTo(void* destination) const {
  const int32_t bytes = GetByteSize();
  // A null destination copies nothing but still returns the size, so a caller can ask for it first
  // and then supply that many bytes.
  if (bytes > 0 && destination) std::memcpy(destination, elements_, static_cast<size_t>(bytes));
  return bytes;
}

template <class Derived, class T>
bool SmartArrayContainer<Derived, T>::GetElement(int32_t index, void* out) const {
  if (index < 0 || index >= GetCount() || out == nullptr) return false;
  std::memcpy(out, &(*this)[index], sizeof(T));
  return true;
}

// The template bodies live in this source file and the header declares these instantiations
// extern, so a new element kind needs a line in both places.
template class SmartArrayContainer<SmartVector3fDataContainer, Vector3f>;
template class SmartArrayContainer<SmartVector2fDataContainer, Vector2f>;
template class SmartArrayContainer<SmartColorRGBDataContainer, ColorRGB>;
template class SmartArrayContainer<SmartIntDataContainer, int32_t>;

// Index arrays are drawn through the element-array target, so all three calls must name it;
// ReleaseVbo works by handle and needs no override.
bool SmartIntDataContainer::CreateVbo() { return CreateVboOn(DrawingSeam::kElementArrayBuffer); }
QB_DRAW_PATH bool SmartIntDataContainer::UpdateVbo() { return UpdateVboOn(DrawingSeam::kElementArrayBuffer); }
QB_DRAW_PATH bool SmartIntDataContainer::UnbindVbo() { return UnbindVboOn(DrawingSeam::kElementArrayBuffer); }

// CreateVbo is called virtually, so an integer container reaches its element-array version. Its
// result is dropped because a refused upload just leaves the array in client memory.
void EnrollDataContainerBufferHooks() {
  ObjectStream::EnrollVertexBufferHook(VertexBufferPass::Create, SmartDataContainer::TYPE,
                                       [](Object& object) { static_cast<SmartDataContainer&>(object).CreateVbo(); });
  ObjectStream::EnrollVertexBufferHook(VertexBufferPass::Release, SmartDataContainer::TYPE,
                                       [](Object& object) { static_cast<SmartDataContainer&>(object).ReleaseVbo(); });
}
