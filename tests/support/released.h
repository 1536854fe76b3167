// An object that ends through its own release(), never through delete, held
// for a scope: the engine's data blocks, devices, viewports and effects.
#pragma once
#include <memory>

namespace test_support {

struct ReleaseObject {
  template <class T>
  void operator()(T* object) const {
    object->release();
  }
};

template <class T>
using Released = std::unique_ptr<T, ReleaseObject>;

}  // namespace test_support
