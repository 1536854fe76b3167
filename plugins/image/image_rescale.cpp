#include "plugins/image/image_rescale.h"

#include <cstring>

int64_t nearest_power_of_two(int64_t n) {
  if (n <= 1) return 1;
  // Sides past 2^62 have no 64-bit power above them; they keep the top one.
  if (n > (int64_t(1) << 62)) return int64_t(1) << 62;
  int64_t p = 1;
  while (p < n) p <<= 1;
  return (n - p / 2) < (p - n) / 2 ? p / 2 : p;
}

namespace {

// Columns are handled in blocks whose source offsets and weights sit in a
// table on the stack: each is worked out once per block, not once per row.
constexpr int kColumnBlock = 1024;

// out[i] = (bottom[i] * fy + top[i] * gy) >> 16, in blocks of a fixed length
// so that the compiler makes vector code of them.
void blend_rows(const uint8_t* __restrict top, const uint8_t* __restrict bottom, uint32_t gy, uint32_t fy,
                int length, uint8_t* __restrict out) {
  constexpr int kBlock = 16;
  int i = 0;
  for (; i + kBlock <= length; i += kBlock) {
    for (int k = 0; k < kBlock; ++k)
      out[i + k] = uint8_t((uint32_t(bottom[i + k]) * fy + uint32_t(top[i + k]) * gy) >> 16);
  }
  for (; i < length; ++i) out[i] = uint8_t((uint32_t(bottom[i]) * fy + uint32_t(top[i]) * gy) >> 16);
}

// row[i] = (a[i] * 0xFFFF) >> 16: the horizontal pass where the columns do
// not move, in blocks as above.
void weigh_row(const uint8_t* __restrict a, int length, uint8_t* __restrict row) {
  constexpr int kBlock = 16;
  int i = 0;
  for (; i + kBlock <= length; i += kBlock) {
    for (int k = 0; k < kBlock; ++k) row[i + k] = uint8_t((uint32_t(a[i + k]) * 0xFFFFu) >> 16);
  }
  for (; i < length; ++i) row[i] = uint8_t((uint32_t(a[i]) * 0xFFFFu) >> 16);
}

template <int Channels>
void resample(const uint8_t* source, int source_width, int source_height, uint8_t* destination,
              int destination_width, int destination_height) {
  // Steps and positions stay in 64 bits: (width << 16) leaves 32 bits from a
  // side of 32768 on.
  const int64_t xstep =
      destination_width > 1
          ? ((int64_t(source_width) << 16) - 0x10000) / (destination_width - 1)
          : 0;
  const int64_t ystep =
      destination_height > 1
          ? ((int64_t(source_height) << 16) - 0x10000) / (destination_height - 1)
          : 0;
  const size_t row_bytes = size_t(source_width) * Channels;
  const size_t out_row_bytes = size_t(destination_width) * Channels;
  size_t left[kColumnBlock], right[kColumnBlock];
  uint32_t fxs[kColumnBlock], gxs[kColumnBlock];
  for (int first = 0; first < destination_width; first += kColumnBlock) {
    const int count = destination_width - first < kColumnBlock ? destination_width - first : kColumnBlock;
    int64_t x = int64_t(first) * xstep;
    for (int i = 0; i < count; ++i, x += xstep) {
      const int64_t sx = x >> 16;
      const int64_t sx1 = sx + 1 < source_width ? sx + 1 : source_width - 1;
      left[i] = size_t(sx) * Channels;
      right[i] = size_t(sx1) * Channels;
      fxs[i] = uint32_t(x & 0xFFFF);
      gxs[i] = 0xFFFF - fxs[i];
    }
    const bool same_columns = xstep == 0x10000;
    // The horizontal pass of a source row is the same whichever destination
    // rows blend it: each is made once and kept while the rows use it.
    uint8_t rows[2][kColumnBlock * Channels];
    int64_t held[2] = {-1, -1};
    auto horizontal = [&](int64_t sy) -> const uint8_t* {
      for (int k = 0; k < 2; ++k)
        if (held[k] == sy) return rows[k];
      // The row not used by the pair before, which is the older one.
      const int k = held[0] < held[1] ? 0 : 1;
      held[k] = sy;
      const uint8_t* a = source + size_t(sy) * row_bytes;
      uint8_t* row = rows[k];
      if (same_columns) {
        // Every column weighs its own source column alone (fx is 0).
        weigh_row(a + size_t(first) * Channels, count * Channels, row);
        return rows[k];
      }
      for (int i = 0; i < count; ++i) {
        const uint32_t fx = fxs[i], gx = gxs[i];
        const uint8_t* a0 = a + left[i];
        const uint8_t* a1 = a + right[i];
        for (int c = 0; c < Channels; ++c) *row++ = uint8_t((a0[c] * gx + a1[c] * fx) >> 16);
      }
      return rows[k];
    };
    int64_t y = 0;
    for (int j = 0; j < destination_height; ++j, y += ystep) {
      int64_t sy = y >> 16;
      uint32_t fy = uint32_t(y & 0xFFFF);
      int64_t sy1 = sy + 1;
      if (sy1 >= source_height) {
        sy1 = sy;
        fy = 0;
      }
      const uint32_t gy = 0xFFFF - fy;
      const uint8_t* top = horizontal(sy);
      const uint8_t* bottom = horizontal(sy1);
      uint8_t* out = destination + size_t(j) * out_row_bytes + size_t(first) * Channels;
      blend_rows(top, bottom, gy, fy, count * Channels, out);
    }
  }
}

}  // namespace

bool rescale_image(int bits_per_pixel, const uint8_t* source, int source_width,
                   int source_height, uint8_t* destination, int destination_width,
                   int destination_height) {
  if (!destination || destination_width < 1 || destination_height < 1) return false;
  const bool handled = bits_per_pixel == 8 || bits_per_pixel == 24 || bits_per_pixel == 32;
  if (!handled) {
    // Other depths get no texture image, but their block must not hand out
    // whatever the allocator left in it.
    if (bits_per_pixel >= 8)
      std::memset(destination, 0,
                  uint64_t(bits_per_pixel / 8) * uint64_t(destination_width) *
                      uint64_t(destination_height));
    return false;
  }
  if (!source || source_width < 1 || source_height < 1) return false;
  switch (bits_per_pixel) {
    case 8:
      resample<1>(source, source_width, source_height, destination, destination_width,
                  destination_height);
      break;
    case 24:
      resample<3>(source, source_width, source_height, destination, destination_width,
                  destination_height);
      break;
    default:
      resample<4>(source, source_width, source_height, destination, destination_width,
                  destination_height);
      break;
  }
  return true;
}
