// Baseline JPEG through libjpeg-turbo. The library ends errors with a long
// jump, so the frame that sets it holds plain data only, and what the error
// path frees sits in volatile pointers. Rows are stored as the data delivers
// them, so a header that claims a large image over a short body costs no
// more than the rows it really holds.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/debug.h"
#include "platform/jpeg2000/image_internal.h"

namespace platform::jpeg2000 {

namespace {

struct ErrorManager {
  jpeg_error_mgr library;
  jmp_buf jump;
};

void on_output_message(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX + 16];
  char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  std::snprintf(text, sizeof(text), "jpeg: %s\n", message);
  platform::debug_output(text);
}

[[noreturn]] void on_error_exit(j_common_ptr info) {
  on_output_message(info);
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// The library pads a file that ends early with grey rows and goes on; a cut
// file fails here instead, before it fills the rest of the image.
void on_emit_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) on_error_exit(info);
  if (level < 0 && info->err->num_warnings++ == 0) on_output_message(info);
}

// Grows every component to hold rows rows of width samples.
bool reserve_rows(Image* image, uint32_t width, uint32_t rows) {
  for (int c = 0; c < image->count; ++c) {
    void* grown = std::realloc(image->components[c].samples, size_t(width) * rows * sizeof(int32_t));
    if (!grown) return false;
    image->components[c].samples = static_cast<int32_t*>(grown);
  }
  return true;
}

// The colour space and the output space the importer accepts; CMYK, YCCK
// and unusual component counts are refused.
bool accepted_layout(const jpeg_decompress_struct& info, ColourSpace* space) {
  if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
    *space = ColourSpace::grey;
    return true;
  }
  if (info.num_components == 3 &&
      (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
    *space = ColourSpace::srgb;
    return true;
  }
  return false;
}

}  // namespace

Image* decode_jpeg(Stream* stream) {
  if (stream->size == 0) return nullptr;
  jpeg_decompress_struct info;
  ErrorManager errors;
  Image* volatile image = nullptr;
  JSAMPLE* volatile row = nullptr;

  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = on_error_exit;
  errors.library.output_message = on_output_message;
  errors.library.emit_message = on_emit_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    image_destroy(image);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  // What the library may allocate for itself (a progressive file keeps every
  // coefficient of the image) stays within the decoded-image bound.
  info.mem->max_memory_to_use = long(platform::kMaxDecodedImageBytes);
  jpeg_mem_src(&info, stream->data, stream->size);
  ColourSpace space;
  uint32_t width = 0, height = 0;
  bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && accepted_layout(info, &space);
  if (ok) {
    width = info.image_width;
    height = info.image_height;
    uint32_t widths[3] = {width, width, width};
    uint32_t heights[3] = {height, height, height};
    int precisions[3] = {8, 8, 8};
    ok = sizes_allowed(info.num_components, widths, heights, precisions);
  }
  if (ok) {
    info.out_color_space = space == ColourSpace::grey ? JCS_GRAYSCALE : JCS_RGB;
    image = image_create(info.num_components, space);
    ok = image != nullptr;
    for (int c = 0; ok && c < info.num_components; ++c)
      image->components[c] = Component{int(width), int(height), 8, false, nullptr};
  }
  if (ok) {
    jpeg_start_decompress(&info);
    ok = info.output_width == width && info.output_height == height &&
         info.output_components == info.num_components;
  }
  if (ok) {
    int count = info.output_components;
    row = static_cast<JSAMPLE*>(std::malloc(size_t(width) * size_t(count)));
    ok = row != nullptr;
    uint32_t reserved = 0;
    while (ok && info.output_scanline < height) {
      uint32_t y = info.output_scanline;
      if (y == reserved) {
        const uint32_t next = y < 32 ? 64 : 2 * y;
        reserved = next < height ? next : height;
        if (!reserve_rows(image, width, reserved)) {
          ok = false;
          break;
        }
      }
      JSAMPROW rows[1] = {row};
      if (jpeg_read_scanlines(&info, rows, 1) != 1) {
        ok = false;
        break;
      }
      for (int c = 0; c < count; ++c) {
        int32_t* out = image->components[c].samples + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) out[x] = row[size_t(x) * count + c];
      }
    }
    if (ok) jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  std::free(row);
  if (ok) return image;
  image_destroy(image);
  return nullptr;
}

}  // namespace platform::jpeg2000
