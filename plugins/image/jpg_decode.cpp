// JPEG and JPEG-2000 through the platform adapter: every exit releases what
// it holds, each object once, and clears the adapter's format table.
#include <cstdlib>

#include "platform/jpeg2000/jpeg2000.h"
#include "plugins/image/decode_internal.h"
#include "plugins/image/image_decode.h"

namespace j2k = platform::jpeg2000;

namespace {

// What one decode holds; release frees whatever is set.
struct Held {
  j2k::Stream* stream = nullptr;
  j2k::Image* image = nullptr;
  uint8_t* pixels = nullptr;

  void release() {
    j2k::image_destroy(image);
    image = nullptr;
    j2k::stream_close(stream);
    stream = nullptr;
    std::free(pixels);
    pixels = nullptr;
    j2k::cleanup();
  }
};

bool fail(Held* held) {
  held->release();
  return false;
}

// Hands the pixels over to out and releases the rest.
bool succeed(Held* held, int width, int height, int bytes_per_pixel, DecodedImageC* out) {
  out->pixels = held->pixels;
  held->pixels = nullptr;
  out->image_width = out->data_width = width;
  out->image_height = out->data_height = height;
  out->bytes_per_pixel = bytes_per_pixel;
  out->bit_depth = 0;
  out->colour_type = 0;
  held->release();
  return true;
}

bool read_jpg(const uint8_t* bytes, uint32_t size, DecodedImageC* out) {
  Held held;
  if (!j2k::init()) return fail(&held);
  held.stream = j2k::stream_open_memory(bytes, size);
  if (!held.stream) return fail(&held);
  int format = j2k::get_format(held.stream);
  if (format < 0) return fail(&held);
  if (format == j2k::format_jpg) {
    // Baseline JPEG is always 8-bit RGB after the conversion: its rows go
    // straight into the pixels, without planes of 32-bit samples between.
    int width = 0, height = 0;
    held.pixels = j2k::decode_jpeg_rgb(held.stream, &width, &height);
    if (!held.pixels) return fail(&held);
    return succeed(&held, width, height, 3, out);
  }
  held.image = j2k::decode(held.stream, format);
  j2k::stream_close(held.stream);
  held.stream = nullptr;
  if (!held.image) return fail(&held);

  // Two components are grey and alpha whatever the colour space says: the
  // conversion keeps the grey, as it drops the alpha of every other grey
  // image, so that they become a picture the upload takes.
  if (j2k::colour_space(held.image) != j2k::ColourSpace::srgb ||
      j2k::component_count(held.image) == 2) {
    j2k::Image* converted = j2k::convert_to_srgb(held.image);
    j2k::image_destroy(held.image);
    held.image = converted;
    if (!held.image) return fail(&held);
  }

  const int count = j2k::component_count(held.image);
  const int width = j2k::component_width(held.image, 0);
  const int height = j2k::component_height(held.image, 0);
  int bytes_per_sample[j2k::max_components];
  int bytes_per_pixel = 0;
  for (int c = 0; c < count; ++c) {
    if (j2k::component_width(held.image, c) != width ||
        j2k::component_height(held.image, c) != height)
      return fail(&held);
    bytes_per_sample[c] = j2k::component_bytes_per_sample(held.image, c);
    bytes_per_pixel += bytes_per_sample[c];
  }

  held.pixels = static_cast<uint8_t*>(
      std::malloc(uint64_t(width) * uint64_t(height) * uint64_t(bytes_per_pixel)));
  if (!held.pixels) return fail(&held);
  // The components' rows are read where the decoder left them, interleaved
  // into the pixels with each sample's bytes high first.
  uint8_t* at = held.pixels;
  const int32_t* rows[j2k::max_components];
  for (int y = 0; y < height; ++y) {
    for (int c = 0; c < count; ++c) {
      rows[c] = j2k::component_row(held.image, c, y);
      if (!rows[c]) return fail(&held);
    }
    if (count == 3 && bytes_per_pixel == 3) {
      for (int x = 0; x < width; ++x) {
        *at++ = uint8_t(rows[0][x]);
        *at++ = uint8_t(rows[1][x]);
        *at++ = uint8_t(rows[2][x]);
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < count; ++c) {
        uint32_t sample = uint32_t(rows[c][x]);
        for (int b = bytes_per_sample[c] - 1; b >= 0; --b) *at++ = uint8_t(sample >> (8 * b));
      }
    }
  }

  return succeed(&held, width, height, bytes_per_pixel, out);
}

}  // namespace

bool decode_jpg_image(const uint8_t* bytes, uint32_t size, DecodedImageC* out) {
  return read_and_fit(read_jpg, bytes, size, out);
}
