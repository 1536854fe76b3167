// Counts of the animation records, where a stored negative count means none.
#pragma once
#include <cstdint>

#include "scenegraph/core/object_stream.h"

// Reads a count of elements of element_bytes each: a negative one gives 0;
// one whose elements would pass the bytes left fails the load (count 0),
// before anything is allocated for them.
inline bool ReadCountOrNone(ObjectStream& stream, int32_t& count, int64_t element_bytes) {
  if (!stream.ReadInt32(count)) {
    count = 0;
    return false;
  }
  if (count < 0) count = 0;
  if (static_cast<int64_t>(count) * element_bytes > stream.BytesLeft()) {
    count = 0;
    stream.Fail();
    return false;
  }
  return true;
}
