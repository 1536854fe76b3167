/*
 * Shared steps around the PNG and JPEG readers, and the text describing their result. read_and_fit
 * runs a reader into a local image, has its pixels resized to power-of-two sides and passes the
 * block to the caller only once both steps succeed. Until then the local image owns the block, and
 * afterwards the caller must release it.
 */
#include <cstdio>
#include <cstdlib>

#include "plugins/image/decode_internal.h"
#include "plugins/image/image_decode.h"
#include "plugins/image/image_rescale.h"

void release_pixels(DecodedImageC* image) {
  std::free(image->pixels);
  *image = DecodedImageC();
}

// Each side is rounded on its own, so proportions may change: 1100x1400 becomes 1024x2048, since
// 76 < 474 picks the lower power but 376 < 324 fails. image_width and image_height keep the
// decoded size.
bool fit_to_power_of_two(DecodedImageC* image) {
  const int64_t width = nearest_power_of_two(image->data_width);
  const int64_t height = nearest_power_of_two(image->data_height);
  if (width == image->data_width && height == image->data_height) return true;
  const uint64_t bytes = uint64_t(image->bytes_per_pixel) * uint64_t(width) * uint64_t(height);
  // The old block is freed only after this one is filled, so a failed allocation leaves the image
  // usable. At least one byte is requested because malloc(0) may return null, which would read as
  // failure.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (!block) return false;
  // Depths the resampler does not handle come back zero-filled; such an image
  // keeps its size but gets no texture image.
  rescale_image(8 * image->bytes_per_pixel, image->pixels, image->data_width,
                image->data_height, block, int(width), int(height));
  std::free(image->pixels);
  image->pixels = block;
  image->data_width = int(width);
  image->data_height = int(height);
  return true;
}

bool read_and_fit(ReadImageFn read, const uint8_t* bytes, uint32_t size, DecodedImageC* out) {
  if (!bytes || size == 0 || !out) return false;
  DecodedImageC image;
  // Nothing needs freeing here: both readers fill the image only when they succeed.
  if (!read(bytes, size, &image)) return false;
  if (!fit_to_power_of_two(&image)) {
    release_pixels(&image);
    return false;
  }
  *out = image;
  return true;
}

namespace {

const char* png_kind(int colour_type) {
  switch (colour_type) {
    case 0: return "GRAY";
    case 2: return "RGB";
    case 4: return "GRAYA";
    case 6: return "RGBA";
  }
  return "?";
}

// Wider samples get "?": three 16-bit components make 6 bytes per pixel.
const char* jpg_kind(int bytes_per_pixel) {
  switch (bytes_per_pixel) {
    case 1: return "ALPHA";
    case 3: return "RGB";
    case 4: return "RGBA";
  }
  return "?";
}

}  // namespace

const char* write_info_text(char (&text)[256], ImageFileKindC kind, bool loaded,
                            const DecodedImageC& image, uint32_t file_size) {
  if (!loaded) {
    std::snprintf(text, sizeof(text), "error loading file");
    return text;
  }
  const double file_kb = double(file_size) / 1024.0;
  // Size after resizing, computed in double so the product cannot overflow an int: 512x512 at 3
  // bytes gives 768.00KB.
  const double data_kb = double(image.bytes_per_pixel) * double(image.data_width) *
                         double(image.data_height) / 1024.0;
  if (kind == ImageFileKindC::png && image.colour_type == 3) {
    std::snprintf(text, sizeof(text), "%s %dx%d | %.2fKB | %.2fKB | %dx%d", "PAL",
                  image.image_width, image.image_height, file_kb, data_kb, image.data_width,
                  image.data_height);
    return text;
  }
  // The PNG name follows the file's header but the depth follows the decoded pixels, so a grey
  // file reads GRAY with 24 bits.
  const char* name =
      kind == ImageFileKindC::png ? png_kind(image.colour_type) : jpg_kind(image.bytes_per_pixel);
  std::snprintf(text, sizeof(text), "%s %dx%dx%d | %.2fKB | %.2fKB | %dx%d", name,
                image.image_width, image.image_height, 8 * image.bytes_per_pixel, file_kb,
                data_kb, image.data_width, image.data_height);
  return text;
}
