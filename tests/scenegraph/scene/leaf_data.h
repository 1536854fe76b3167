// Data for the tests of the point-like leaves (polylines, point sets,
// screen polygons, particles): filled containers, a reload of saved
// objects, and the first top-level object of a load as its class.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/data_container.h"
#include "tests/scenegraph/core/stream_bytes.h"

template <class Container>
CountedRef<Container> Filled(const std::vector<typename Container::Element>& values) {
  CountedRef<Container> container(new Container(static_cast<int32_t>(values.size())));
  for (size_t i = 0; i < values.size(); ++i) (*container)[static_cast<int32_t>(i)] = values[i];
  return container;
}

inline CountedRef<SmartVector3fDataContainer> Points(const std::vector<Vector3f>& values) {
  return Filled<SmartVector3fDataContainer>(values);
}

// Loads exactly the bytes into in; the first top-level object as T, or
// null when the load failed or made something else.
template <class T>
T* LoadFirst(ObjectStream& in, const Bytes& bytes) {
  if (!LoadExact(in, bytes, bytes.size()) || in.TopLevelCount() == 0) return nullptr;
  return ObjectCast<T>(in.TopLevelAt(0));
}

template <class T>
T* ReloadFirst(ObjectStream& in, Object* saved) {
  return LoadFirst<T>(in, SaveBytes({saved}));
}

// Saves one object and reloads it, expecting the load to succeed or to fail
// on a refused value; the loaded object, or null after a failure.
template <class T>
T* ReloadExpecting(ObjectStream& in, Object* saved, bool loads) {
  T* loaded = ReloadFirst<T>(in, saved);
  EXPECT_EQ(loaded != nullptr, loads);
  if (!loads) {
    EXPECT_EQ(in.LoadError().kind, StreamLoadError::kValue);
  }
  return loaded;
}
