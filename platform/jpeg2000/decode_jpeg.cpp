// Baseline JPEG through libjpeg-turbo. The library ends errors with a long
// jump, so the frame that sets it holds plain data only, and what the error
// path frees sits in volatile pointers. The output is allocated whole, within
// the decoded-image bound, but written only as the data delivers rows, and a
// body whose data runs out fails there: the pages of rows never delivered are
// never touched, so a header that claims a large image over a short body
// costs no more resident memory than the rows it really holds.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/debug.h"
#include "platform/image_limits.h"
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

// The library pads a file that ends early with grey rows and goes on, whether
// the file is cut or its scan meets a marker (the end of image) before its
// data is complete; both fail here instead, before the rest is filled.
void on_emit_message(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    on_error_exit(info);
  if (level < 0 && info->err->num_warnings++ == 0) on_output_message(info);
}

// Gives every component its width x height samples.
bool allocate_samples(Image* image, uint32_t width, uint32_t height) {
  for (int c = 0; c < image->count; ++c) {
    void* samples = std::malloc(size_t(width) * height * sizeof(int32_t));
    if (!samples) return false;
    image->components[c].samples = static_cast<int32_t*>(samples);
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

// One decode road for both outputs: with rgb null the planar image of one
// 8-bit component per colour channel, otherwise interleaved RGB bytes straight
// from the library's rows (grey replicated, as convert_to_srgb would).
// What one decode will hold at its peak: the stored samples (bytes_per_sample
// each, over channels), the row it reads through and, for a file of several
// scans, the coefficients of the whole image, which the library keeps at two
// bytes each. False when it passes the decoded-image bound.
bool decode_cost_allowed(jpeg_decompress_struct& info, int channels, int bytes_per_sample) {
  const uint64_t width = info.image_width, height = info.image_height;
  if (!platform::decoded_image_allowed(width, height, uint64_t(channels) * bytes_per_sample)) return false;
  uint64_t bytes = width * height * uint64_t(channels) * bytes_per_sample + width * uint64_t(channels);
  if (jpeg_has_multiple_scans(&info)) {
    for (int c = 0; c < info.num_components; ++c) {
      const jpeg_component_info& component = info.comp_info[c];
      const uint64_t down = (uint64_t(component.height_in_blocks) + component.v_samp_factor - 1) /
                            component.v_samp_factor * component.v_samp_factor;
      bytes += uint64_t(component.width_in_blocks) * down * DCTSIZE2 * sizeof(JCOEF);
    }
  }
  return bytes <= platform::kMaxDecodedImageBytes;
}

bool decode_into(Stream* stream, Image** planar, uint8_t** rgb, uint32_t* width_out, uint32_t* height_out) {
  if (stream->size == 0) return false;
  jpeg_decompress_struct info;
  ErrorManager errors;
  Image* volatile image = nullptr;
  uint8_t* volatile pixels = nullptr;
  JSAMPLE* volatile row = nullptr;

  info.err = jpeg_std_error(&errors.library);
  errors.library.error_exit = on_error_exit;
  errors.library.output_message = on_output_message;
  errors.library.emit_message = on_emit_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    std::free(pixels);
    image_destroy(image);
    return false;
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
  }
  const int channels = rgb ? 3 : info.num_components;
  // Interleaved bytes, or planes of 32-bit samples.
  ok = ok && decode_cost_allowed(info, channels, rgb ? 1 : int(sizeof(int32_t)));
  if (ok && rgb) {
    info.out_color_space = JCS_RGB;
  } else if (ok) {
    info.out_color_space = space == ColourSpace::grey ? JCS_GRAYSCALE : JCS_RGB;
    image = image_create(info.num_components, space);
    ok = image != nullptr;
    for (int c = 0; ok && c < info.num_components; ++c)
      image->components[c] = Component{int(width), int(height), 8, false, nullptr};
  }
  if (ok) {
    jpeg_start_decompress(&info);
    ok = info.output_width == width && info.output_height == height && info.output_components == channels;
  }
  if (ok && rgb) {
    pixels = static_cast<uint8_t*>(std::malloc(size_t(width) * height * 3));
    ok = pixels != nullptr;
  } else if (ok) {
    row = static_cast<JSAMPLE*>(std::malloc(size_t(width) * size_t(channels)));
    ok = row != nullptr && allocate_samples(image, width, height);
  }
  while (ok && info.output_scanline < height) {
    const uint32_t y = info.output_scanline;
    JSAMPROW rows[1] = {rgb ? pixels + size_t(y) * width * 3 : row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      ok = false;
      break;
    }
    for (int c = 0; !rgb && c < channels; ++c) {
      int32_t* out = image->components[c].samples + size_t(y) * width;
      for (uint32_t x = 0; x < width; ++x) out[x] = row[size_t(x) * channels + c];
    }
  }
  if (ok) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::free(row);
  if (!ok) {
    std::free(pixels);
    image_destroy(image);
    return false;
  }
  if (planar) *planar = image;
  if (rgb) *rgb = pixels;
  *width_out = width;
  *height_out = height;
  return true;
}

}  // namespace

Image* decode_jpeg(Stream* stream) {
  Image* image = nullptr;
  uint32_t width = 0, height = 0;
  return decode_into(stream, &image, nullptr, &width, &height) ? image : nullptr;
}

uint8_t* decode_jpeg_rgb(Stream* stream, int* width, int* height) {
  if (!stream || !width || !height) return nullptr;
  uint8_t* pixels = nullptr;
  uint32_t w = 0, h = 0;
  if (!decode_into(stream, nullptr, &pixels, &w, &h)) return nullptr;
  *width = int(w);
  *height = int(h);
  return pixels;
}

}  // namespace platform::jpeg2000
