// PNG from memory through libpng. libpng ends errors with a long jump: the
// frame that sets it holds plain data only (no destructors to skip), and the
// blocks the error path frees sit in volatile pointers.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug.h"
#include "platform/image_limits.h"
#include "plugins/image/decode_internal.h"
#include "plugins/image/image_decode.h"

namespace {

constexpr png_uint_32 kMaxSide = platform::kMaxImageSide;
// Deflate codes at most 258 bytes in two bits, so no zlib stream inflates to
// more than 1032 times its own size.
constexpr uint64_t kMaxInflateRatio = 1032;

struct Cursor {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

void read_from_memory(png_structp png, png_bytep out, size_t count) {
  Cursor* cursor = static_cast<Cursor*>(png_get_io_ptr(png));
  if (count > size_t(cursor->size - cursor->position)) png_error(png, "read past the stored bytes");
  std::memcpy(out, cursor->data + cursor->position, count);
  cursor->position += uint32_t(count);
}

void report(const char* level, png_const_charp message) {
  char text[320];
  std::snprintf(text, sizeof(text), "png %s: %s\n", level, message ? message : "");
  platform::debug_output(text);
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  report("error", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp message) { report("warning", message); }

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Bytes of image data the stored chunks hold, or -1 when a chunk up to and
// including IEND does not lie whole within the bytes. libpng reads every
// chunk up to IEND, so such a file fails in any case; but a text chunk is
// given a cleared block of the length it claims before its bytes are read,
// and a length of 2 GiB over a few hundred bytes would be allocated first.
int64_t stored_image_data(const uint8_t* bytes, uint32_t size) {
  uint64_t total = 0;
  for (uint64_t at = 0;;) {
    if (size - at < 12) return -1;
    const uint64_t length = be32(bytes + at);
    if (length > size - at - 12) return -1;
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) total += length;
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return int64_t(total);
    at += 12 + length;
  }
}

// False when the header claims an image that the stored image data cannot
// hold: its filtered rows, at least one filter byte and the packed samples
// per row, would inflate from less than a zlib stream can. Asked before any
// transformation, while the information holds the file's own layout.
bool data_can_hold(png_structp png, png_infop info, uint64_t image_data) {
  const uint64_t width = png_get_image_width(png, info);
  const uint64_t height = png_get_image_height(png, info);
  const uint64_t bits = uint64_t(png_get_channels(png, info)) * png_get_bit_depth(png, info);
  const uint64_t filtered = height * (1 + (width * bits + 7) / 8);
  return filtered <= kMaxInflateRatio * (image_data + 1);
}

// Steps up to the decoded pixels, before power-of-two sizing.
bool read_png(const uint8_t* bytes, uint32_t size, DecodedImageC* out) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  png_infop end = png_create_info_struct(png);
  if (!info || !end) {
    png_destroy_read_struct(&png, &info, &end);
    return false;
  }
  Cursor cursor = {bytes, size, 0};
  png_set_read_fn(png, &cursor, read_from_memory);

  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, &end);
    std::free(rows);
    std::free(pixels);
    return false;
  }
  const int64_t image_data = stored_image_data(bytes, size);
  if (image_data < 0) png_error(png, "a chunk runs past the stored bytes");
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
  if (!data_can_hold(png, info, uint64_t(image_data))) png_error(png, "image data too short for the size");
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  else if (colour_type == PNG_COLOR_TYPE_PALETTE)
    png_set_expand(png);
  // Textures take 8-bit channels: 16-bit samples keep their high byte.
  if (bit_depth == 16) png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (width == 0 || height == 0) png_error(png, "image without pixels");

  const size_t row_bytes = png_get_rowbytes(png, info);
  if (!platform::decoded_image_allowed(width, height, (row_bytes + width - 1) / width))
    png_error(png, "image too large");
  const uint64_t total = uint64_t(row_bytes) * height;
  pixels = static_cast<uint8_t*>(std::malloc(total ? total : 1));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!pixels || !rows) png_error(png, "out of memory for the pixels");
  for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels + size_t(i) * row_bytes;
  png_read_image(png, rows);
  std::free(rows);
  rows = nullptr;
  png_read_end(png, end);
  png_destroy_read_struct(&png, &info, &end);

  out->pixels = pixels;
  out->image_width = out->data_width = int(width);
  out->image_height = out->data_height = int(height);
  out->bytes_per_pixel = int(row_bytes / width);
  out->bit_depth = bit_depth;
  out->colour_type = colour_type;
  return true;
}

}  // namespace

bool decode_png_image(const uint8_t* bytes, uint32_t size, DecodedImageC* out) {
  return read_and_fit(read_png, bytes, size, out);
}
