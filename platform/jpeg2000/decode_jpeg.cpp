// Baseline JPEG through libjpeg-turbo. The library ends errors with a long
// jump, so the frame that sets it holds plain data only, and what the error
// path frees sits in volatile pointers.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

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
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    image_destroy(image);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, stream->data, stream->size);
  ColourSpace space;
  uint32_t width = 0, height = 0;
  bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && accepted_layout(info, &space);
  if (ok) {
    width = info.image_width;
    height = info.image_height;
    uint32_t widths[3] = {width, width, width};
    uint32_t heights[3] = {height, height, height};
    ok = sizes_allowed(info.num_components, widths, heights);
  }
  if (ok) {
    info.out_color_space = space == ColourSpace::grey ? JCS_GRAYSCALE : JCS_RGB;
    image = image_create(info.num_components, space);
    ok = image != nullptr;
    for (int c = 0; ok && c < info.num_components; ++c)
      ok = component_allocate(&image->components[c], int(width), int(height), 8, false);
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
    while (ok && info.output_scanline < height) {
      uint32_t y = info.output_scanline;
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
