// A built-in 8x16 bitmap font of 256 glyphs for text drawn with GL bitmaps.
// Printable ASCII has readable letters; every other code shows its two hex
// digits in a frame, so each byte has a glyph of its own. Constant data, built
// on first use; callable from any thread.
#pragma once
#include <cstdint>

namespace platform {

constexpr int glyph_width = 8;
constexpr int glyph_height = 16;

// Sixteen rows of the glyph, top row first; bit 7 is the leftmost pixel.
const uint8_t* glyph_rows(uint8_t code);

}  // namespace platform
