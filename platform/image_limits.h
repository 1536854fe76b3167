// The bounds on one decoded image, shared by every image decoder: a file
// whose header claims more is refused before anything is allocated for its
// pixels, whatever its format.
#pragma once
#include <cstdint>

namespace platform {

// Longest side, in pixels.
inline constexpr uint32_t kMaxImageSide = 32767;
// Bytes of one decoded image: width x height x bytes per pixel, over all of
// its components.
inline constexpr uint64_t kMaxDecodedImageBytes = uint64_t(256) << 20;

// True when a width x height image of bytes_per_pixel bytes per pixel stays
// within both bounds; false for an empty image.
constexpr bool decoded_image_allowed(uint64_t width, uint64_t height, uint64_t bytes_per_pixel) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
  // The sides are below 2^15, so only the depth can overflow the product.
  return bytes_per_pixel >= 1 && bytes_per_pixel <= kMaxDecodedImageBytes &&
         width * height <= kMaxDecodedImageBytes / bytes_per_pixel;
}

}  // namespace platform
