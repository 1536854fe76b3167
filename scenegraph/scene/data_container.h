// Shared, reference-counted per-vertex and per-triangle arrays. The base
// holds the optional library buffer of the data, made, bound and deleted
// through the drawing seam in force (drawing_seam.h) (its kind is chosen by the
// geometry that owns the container after a load, never streamed); the four
// typed kinds hold the elements and stream them as an int32 count and the
// elements after the Object part.
#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>

#include "scenegraph/core/object.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"

class DrawingSeam;

class SmartDataContainer : public Object {
  QB_OBJECT_TYPE(SmartDataContainer)

  // Buffer kinds.
  static constexpr int32_t VBO_NONE = 0, VBO_STATIC = 1, VBO_DYNAMIC = 2;
  // Smaller arrays stay in client memory.
  static constexpr int32_t kMinVboBytes = 4096;

  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

  // Address of the first element; null while the array has no storage.
  virtual void* GetData() = 0;
  virtual int32_t GetByteSize() const = 0;
  virtual int32_t GetElementSize() const = 0;
  // Copies GetByteSize bytes to the destination; returns that size.
  virtual int32_t CopyTo(void* destination) const = 0;
  // Copies element i to out; false (out untouched) when i is not an element.
  virtual bool GetElement(int32_t index, void* out) const = 0;
  // Puts the data into a buffer of the chosen kind; true without one for
  // kind none or a small array; false when no seam with buffers is in
  // force or the library refuses the upload, and the data stays in client
  // memory. The buffer is deleted through the seam that made it.
  virtual bool CreateVbo();
  virtual void ReleaseVbo();
  // Before each draw of the array: binds its buffer (0 for client memory)
  // and uploads dynamic data again.
  virtual bool UpdateVbo();
  // After the array-pointer call.
  virtual bool UnbindVbo();
  virtual uint32_t GetVboHandle() const;
  // Null (offset 0 of the bound buffer) while a buffer exists, else the data.
  virtual const void* GetDrawPointer();

  int32_t GetVboType() const { return vbo_type_; }
  // Values other than the three kinds set none.
  void SetVboType(int32_t type);

 protected:
  SmartDataContainer() = default;
  // Deletes a buffer that still exists.
  ~SmartDataContainer() override;

  // The buffer operations on one target (array or element array).
  bool CreateVboOn(uint32_t target);
  bool UpdateVboOn(uint32_t target);
  bool UnbindVboOn(uint32_t target);

 private:
  int32_t vbo_type_ = VBO_NONE;
  uint32_t vbo_handle_ = 0;
  DrawingSeam* vbo_seam_ = nullptr;
};

// The element array of a typed kind; Derived is the concrete class, which
// adds its type record and nothing else.
template <class Derived, class T>
class SmartArrayContainer : public SmartDataContainer {
 public:
  using Element = T;

  void StreamIn(ObjectStream& stream, LinkRecord& record) override;
  void StreamOut(ObjectStream& stream) const override;
  int32_t StreamBytes() const override;
  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

  void* GetData() override { return GetArray(); }
  int32_t GetByteSize() const override { return GetCount() * static_cast<int32_t>(sizeof(T)); }
  int32_t GetElementSize() const override { return static_cast<int32_t>(sizeof(T)); }
  int32_t CopyTo(void* destination) const override;
  bool GetElement(int32_t index, void* out) const override;

  int32_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  T* GetArray() { return count_ > 0 ? elements_ : nullptr; }
  const T* GetArray() const { return count_ > 0 ? elements_ : nullptr; }
  T& operator[](int32_t index) { return elements_[index]; }
  const T& operator[](int32_t index) const { return elements_[index]; }
  // Resizes to count elements (none for a negative count), keeping the
  // first ones; new ones are zero.
  void SetCount(int32_t count);

  // The given container, or a new empty one for null.
  static CountedRef<Derived> GetOrCreate(Derived* container) {
    return CountedRef<Derived>(container ? container : new Derived);
  }
  // The first element of a held, non-empty container; null otherwise.
  static T* GetArray(const CountedRef<Derived>& container) { return container ? container->GetArray() : nullptr; }

 protected:
  SmartArrayContainer() = default;
  // count zero elements (none for a negative count).
  explicit SmartArrayContainer(int32_t count) { SetCount(count); }
  ~SmartArrayContainer() override { GiveBlock(elements_, count_); }

 private:
  // Storage of exactly count elements, taken without constructing them, so
  // that a load fills it straight from the stream's bytes.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  void Allocate(int32_t count);
  // Element blocks come from the engine's block pool (a scene's arrays are
  // mostly small) and go back by their element count; null for none.
  static T* TakeBlock(int32_t count);
  static void GiveBlock(T* block, int32_t count);

  T* elements_ = nullptr;
  int32_t count_ = 0;
};

// The four kinds: the count constructor zero-fills.
#define QB_DATA_CONTAINER(Class, ElementType)                          \
  class Class : public SmartArrayContainer<Class, ElementType> {       \
    QB_OBJECT_TYPE(Class)                                              \
    Class() = default;                                                 \
    explicit Class(int32_t count) : SmartArrayContainer(count) {}      \
                                                                       \
   protected:                                                          \
    ~Class() override = default;                                       \
  }

QB_DATA_CONTAINER(SmartVector3fDataContainer, Vector3f);
QB_DATA_CONTAINER(SmartVector2fDataContainer, Vector2f);
QB_DATA_CONTAINER(SmartColorRGBDataContainer, ColorRGB);

// Indices and per-triangle values; its buffer uses the element-array target.
class SmartIntDataContainer : public SmartArrayContainer<SmartIntDataContainer, int32_t> {
  QB_OBJECT_TYPE(SmartIntDataContainer)
  SmartIntDataContainer() = default;
  explicit SmartIntDataContainer(int32_t count) : SmartArrayContainer(count) {}

  bool CreateVbo() override;
  bool UpdateVbo() override;
  bool UnbindVbo() override;

 protected:
  ~SmartIntDataContainer() override = default;
};

#undef QB_DATA_CONTAINER

extern template class SmartArrayContainer<SmartVector3fDataContainer, Vector3f>;
extern template class SmartArrayContainer<SmartVector2fDataContainer, Vector2f>;
extern template class SmartArrayContainer<SmartColorRGBDataContainer, ColorRGB>;
extern template class SmartArrayContainer<SmartIntDataContainer, int32_t>;

// What the stream's vertex-buffer passes do for containers.
void EnrollDataContainerBufferHooks();
