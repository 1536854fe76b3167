// Intrusive counted references to scene-graph objects. A new object starts at
// count 0 and belongs to nobody until a CountedRef (or a stream's top-level
// list) takes it; releasing the last reference destroys it.
#pragma once
#include <cstddef>
#include <utility>

class Object;
class ObjectStream;

// The untyped part, so that the stream can record and reset owning links of
// any class through one pointer type.
class CountedRefBase {
 public:
  Object* GetObject() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 protected:
  CountedRefBase() = default;
  explicit CountedRefBase(Object* object) : object_(object) { Acquire(object_); }
  ~CountedRefBase() { Drop(object_); }

  // Takes the new reference before dropping the old one, so that assigning
  // an object that only the old one kept alive is safe.
  void Assign(Object* object) {
    if (object == object_) return;
    Acquire(object);
    Object* old = object_;
    object_ = object;
    Drop(old);
  }
  void SwapWith(CountedRefBase& other) { std::swap(object_, other.object_); }

 private:
  friend class ObjectStream;
  // Inline, defined in object.h once Object is complete: every link held or
  // dropped passes here.
  static inline void Acquire(Object* object);
  static inline void Drop(Object* object);
  // Lowers the count without ever destroying the object: the stream pins the
  // objects of a load while it links or unlinks them and destroys what
  // nobody holds afterwards.
  static void Lower(Object* object);

  Object* object_ = nullptr;
};

template <class T>
class CountedRef : public CountedRefBase {
 public:
  CountedRef() = default;
  CountedRef(std::nullptr_t) {}
  CountedRef(T* object) : CountedRefBase(Upcast(object)) {}
  CountedRef(const CountedRef& other) : CountedRefBase(other.GetObject()) {}
  template <class U>
  CountedRef(const CountedRef<U>& other) : CountedRefBase(Upcast(other.Get())) {}
  CountedRef(CountedRef&& other) noexcept { SwapWith(other); }
  ~CountedRef() = default;

  CountedRef& operator=(const CountedRef& other) {
    Assign(other.GetObject());
    return *this;
  }
  CountedRef& operator=(CountedRef&& other) noexcept {
    if (this != &other) {
      CountedRef moved(std::move(other));
      SwapWith(moved);
    }
    return *this;
  }
  CountedRef& operator=(T* object) {
    Assign(Upcast(object));
    return *this;
  }

  T* Get() const { return static_cast<T*>(GetObject()); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  void Reset() { Assign(nullptr); }
  void Swap(CountedRef& other) { SwapWith(other); }

  friend bool operator==(const CountedRef& a, const CountedRef& b) { return a.GetObject() == b.GetObject(); }
  friend bool operator==(const CountedRef& a, const T* b) { return a.Get() == b; }

 private:
  static Object* Upcast(T* object) { return object; }
};

// The count operations are inline and need Object complete; whichever of the
// two headers comes first, both end up read in full.
#include "scenegraph/core/object.h"
