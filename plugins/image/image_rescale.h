// Power-of-two sizing and the bilinear resampler shared by the image
// importers and the nested compositions.
#pragma once
#include <cstdint>

// The power-of-two size one side of n pixels is stored at: the smallest power
// of two p >= n (1 for n <= 1), or p / 2 when n - p / 2 < (p - n) / 2.
// Computed in 64 bits, so any int side gets an answer.
int64_t nearest_power_of_two(int64_t n);

// Bilinear resampling in 16.16 fixed point of tightly packed 8-bit channels
// (1, 3 or 4 of them for 8, 24 or 32 bits per pixel) from source into
// destination; true for those depths. For any other depth the destination
// block of (bits per pixel / 8) x width x height bytes is zero-filled and the
// answer is false. Sides below 1 or a null block write nothing and answer false.
bool rescale_image(int bits_per_pixel, const uint8_t* source, int source_width,
                   int source_height, uint8_t* destination, int destination_width,
                   int destination_height);
