// The adapter's own representation, shared by its decoders.
#pragma once
#include <cstdint>

#include "platform/jpeg2000/jpeg2000.h"

namespace platform::jpeg2000 {

struct Stream {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

struct Component {
  int width;
  int height;
  int precision;
  bool is_signed;
  int32_t* samples;  // width x height, row by row; malloc'd
};

struct Image {
  ColourSpace space;
  int count;
  Component* components;  // calloc'd array of count
};

struct Matrix {
  int rows;
  int columns;
  int32_t* values;
};

// An image of count components without samples; null for a count out of
// range or without memory.
Image* image_create(int count, ColourSpace space);
// True when count components of these sizes and precisions (bits per
// sample) stay within the side and decoded-byte limits; the sizes are taken
// from a header, so they are checked before anything is allocated for them.
bool sizes_allowed(int count, const uint32_t* widths, const uint32_t* heights,
                   const int* precisions);
// Allocates the component's samples; false without memory.
bool component_allocate(Component* component, int width, int height, int precision,
                        bool is_signed);

Image* decode_openjpeg(Stream* stream, bool jp2);
Image* decode_jpeg(Stream* stream);

}  // namespace platform::jpeg2000
