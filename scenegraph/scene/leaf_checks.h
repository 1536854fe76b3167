// What the point-like leaves (polylines, point sets, particles) share when
// they are read: the vertex quantity their index lists and quads are sized
// by must be one the vertex container holds, and an active quantity must lie
// within it.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "scenegraph/core/object_stream.h"

#include "scenegraph/scene/geometry.h"

// 0 .. V and no more positions than the vertex container holds (none for a
// null one), so that nothing sized by V reads or writes past the positions.
inline bool VertexQuantityHeld(const Geometry& leaf) {
  const int32_t held = leaf.vertices ? leaf.vertices->GetCount() : 0;
  return leaf.vertexQuantity >= 0 && leaf.vertexQuantity <= held;
}

inline bool ActiveQuantityWithin(const Geometry& leaf, int32_t active) {
  return active >= 0 && active <= leaf.vertexQuantity;
}

// A container link that names no record (or an object of another class)
// resolves to null: the counts that would walk its elements become 0, so the
// leaf loads and has nothing to draw. A failed load puts them back.
inline void NoElementsWithout(ObjectStream& stream, const void* container, std::initializer_list<int32_t*> counts) {
  if (container != nullptr) return;
  for (int32_t* count : counts) {
    if (*count == 0) continue;
    stream.UndoOnFailure([count, stored = *count] { *count = stored; });
    *count = 0;
  }
}
