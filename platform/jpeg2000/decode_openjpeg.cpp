// JP2 files and raw code streams through OpenJPEG, reading from our stream.
#include <openjpeg.h>

#include <cstring>

#include "platform/debug.h"
#include "platform/jpeg2000/image_internal.h"

namespace platform::jpeg2000 {

namespace {

OPJ_SIZE_T read_stream(void* buffer, OPJ_SIZE_T count, void* user) {
  Stream* s = static_cast<Stream*>(user);
  uint32_t left = s->size - s->position;
  if (left == 0) return OPJ_SIZE_T(-1);
  uint32_t n = count < left ? uint32_t(count) : left;
  std::memcpy(buffer, s->data + s->position, n);
  s->position += n;
  return n;
}

OPJ_OFF_T skip_stream(OPJ_OFF_T count, void* user) {
  Stream* s = static_cast<Stream*>(user);
  int64_t target = int64_t(s->position) + count;
  if (target < 0 || target > int64_t(s->size)) return -1;
  s->position = uint32_t(target);
  return count;
}

OPJ_BOOL seek_stream(OPJ_OFF_T position, void* user) {
  Stream* s = static_cast<Stream*>(user);
  if (position < 0 || position > OPJ_OFF_T(s->size)) return OPJ_FALSE;
  s->position = uint32_t(position);
  return OPJ_TRUE;
}

void on_message(const char* text, void* prefix) {
  platform::debug_output(static_cast<const char*>(prefix));
  platform::debug_output(text);
}

void ignore_message(const char*, void*) {}

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Finds the first box of the given type in [begin, end); false when the
// boxes run out or one of them claims more than is left.
bool find_box(const uint8_t* begin, const uint8_t* end, const char* type,
              const uint8_t** contents, const uint8_t** contents_end) {
  const uint8_t* at = begin;
  while (end - at >= 8) {
    uint64_t length = be32(at);
    uint64_t header = 8;
    if (length == 1) {
      if (end - at < 16) return false;
      length = uint64_t(be32(at + 8)) << 32 | be32(at + 12);
      header = 16;
    } else if (length == 0) {
      length = uint64_t(end - at);
    }
    if (length < header || length > uint64_t(end - at)) return false;
    if (std::memcmp(at + 4, type, 4) == 0) {
      *contents = at + header;
      *contents_end = at + length;
      return true;
    }
    at += length;
  }
  return false;
}

// The colour space a JP2 names in the enumerated colr box of its header.
bool jp2_colour_space(const Stream* s, ColourSpace* space) {
  const uint8_t* header;
  const uint8_t* header_end;
  const uint8_t* colr;
  const uint8_t* colr_end;
  if (!find_box(s->data, s->data + s->size, "jp2h", &header, &header_end)) return false;
  if (!find_box(header, header_end, "colr", &colr, &colr_end)) return false;
  if (colr_end - colr < 7 || colr[0] != 1) return false;
  switch (be32(colr + 3)) {
    case 16: *space = ColourSpace::srgb; return true;
    case 17: *space = ColourSpace::grey; return true;
    case 18: *space = ColourSpace::sycc; return true;
  }
  return false;
}

// What the decoder holds at its peak for these components: the image, at
// four bytes a sample, and beside it either the tile being decoded (of the
// largest tile's samples) or, once decoding ends, our copy of the image.
bool decoder_cost_allowed(int count, const uint32_t* widths, const uint32_t* heights,
                          const int* precisions, uint64_t largest_tile_samples) {
  if (!sizes_allowed(count, widths, heights, precisions)) return false;
  uint64_t samples = 0;
  for (int i = 0; i < count; ++i) samples += uint64_t(widths[i]) * heights[i];
  const uint64_t beside = largest_tile_samples > samples ? largest_tile_samples : samples;
  return (samples + beside) * sizeof(int32_t) <= platform::kMaxDecodedImageBytes;
}

// The image and tile grid that a code stream's SIZ segment announces, checked
// before the decoder builds its tile structures for them: sides within
// max_side, components within max_components, what the decoder will hold for
// them within the decoded-byte limit, and no more tiles than a tile index (16
// bits) can name.
bool code_stream_header_allowed(const uint8_t* p, const uint8_t* end) {
  if (end - p < 4 + 38 || p[0] != 0xFF || p[1] != 0x4F || p[2] != 0xFF || p[3] != 0x51)
    return false;
  const uint8_t* siz = p + 4;
  uint32_t x = be32(siz + 4), y = be32(siz + 8), x0 = be32(siz + 12), y0 = be32(siz + 16);
  uint32_t tile_w = be32(siz + 20), tile_h = be32(siz + 24);
  uint32_t tile_x0 = be32(siz + 28), tile_y0 = be32(siz + 32);
  uint32_t components = uint32_t(siz[36]) << 8 | siz[37];
  if (x <= x0 || y <= y0 || x - x0 > uint32_t(max_side) || y - y0 > uint32_t(max_side))
    return false;
  if (components < 1 || components > uint32_t(max_components)) return false;
  if (tile_w == 0 || tile_h == 0 || tile_x0 > x0 || tile_y0 > y0) return false;
  uint64_t across = (uint64_t(x) - tile_x0 + tile_w - 1) / tile_w;
  uint64_t down = (uint64_t(y) - tile_y0 + tile_h - 1) / tile_h;
  if (across * down > 65535) return false;
  // No tile holds more of the image than a tile's sides or the image's own.
  const uint64_t tile_across = tile_w < x - x0 ? tile_w : x - x0;
  const uint64_t tile_down = tile_h < y - y0 ? tile_h : y - y0;
  // Each component: precision and subsampling, three bytes after the grid.
  if (uint64_t(end - siz) < 38 + 3 * uint64_t(components)) return false;
  uint32_t widths[max_components];
  uint32_t heights[max_components];
  int precisions[max_components];
  uint64_t tile_samples = 0;
  for (uint32_t i = 0; i < components; ++i) {
    const uint8_t* c = siz + 38 + 3 * i;
    const uint32_t dx = c[1], dy = c[2];
    if (dx == 0 || dy == 0) return false;
    precisions[i] = (c[0] & 0x7F) + 1;
    widths[i] = uint32_t((uint64_t(x) + dx - 1) / dx - (uint64_t(x0) + dx - 1) / dx);
    heights[i] = uint32_t((uint64_t(y) + dy - 1) / dy - (uint64_t(y0) + dy - 1) / dy);
    tile_samples += ((tile_across + dx - 1) / dx + 1) * ((tile_down + dy - 1) / dy + 1);
  }
  return decoder_cost_allowed(int(components), widths, heights, precisions, tile_samples);
}

bool header_allowed(const Stream* s, bool jp2) {
  const uint8_t* begin = s->data;
  const uint8_t* end = s->data + s->size;
  if (jp2 && !find_box(s->data, end, "jp2c", &begin, &end)) return false;
  return code_stream_header_allowed(begin, end);
}

bool image_sizes_allowed(const opj_image_t* image) {
  if (!image || image->numcomps < 1 || image->numcomps > uint32_t(max_components)) return false;
  uint32_t widths[max_components];
  uint32_t heights[max_components];
  int precisions[max_components];
  for (uint32_t i = 0; i < image->numcomps; ++i) {
    widths[i] = image->comps[i].w;
    heights[i] = image->comps[i].h;
    precisions[i] = int(image->comps[i].prec);
  }
  // The header check has bounded the tiles; a tile holds no more than the image.
  return decoder_cost_allowed(int(image->numcomps), widths, heights, precisions, 0);
}

// Our copy of a decoded image; null when a component is empty or out of range.
Image* copy_image(const opj_image_t* decoded, ColourSpace space) {
  if (!image_sizes_allowed(decoded)) return nullptr;
  Image* image = image_create(int(decoded->numcomps), space);
  if (!image) return nullptr;
  for (int i = 0; i < image->count; ++i) {
    const opj_image_comp_t& c = decoded->comps[i];
    if (!c.data || c.prec < 1 || c.prec > 31 ||
        !component_allocate(&image->components[i], int(c.w), int(c.h), int(c.prec), c.sgnd != 0)) {
      image_destroy(image);
      return nullptr;
    }
    std::memcpy(image->components[i].samples, c.data, uint64_t(c.w) * c.h * sizeof(int32_t));
  }
  return image;
}

}  // namespace

Image* decode_openjpeg(Stream* stream, bool jp2) {
  ColourSpace space = ColourSpace::srgb;
  if (jp2 && !jp2_colour_space(stream, &space)) {
    platform::debug_output("jpeg2000: no usable colr box\n");
    return nullptr;
  }

  if (!header_allowed(stream, jp2)) {
    platform::debug_output("jpeg2000: image header out of range\n");
    return nullptr;
  }

  opj_stream_t* input = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!input) return nullptr;
  opj_stream_set_read_function(input, read_stream);
  opj_stream_set_skip_function(input, skip_stream);
  opj_stream_set_seek_function(input, seek_stream);
  opj_stream_set_user_data(input, stream, nullptr);
  opj_stream_set_user_data_length(input, stream->size);

  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  if (!codec) {
    opj_stream_destroy(input);
    return nullptr;
  }
  opj_set_info_handler(codec, ignore_message, nullptr);
  opj_set_warning_handler(codec, on_message, const_cast<char*>("jpeg2000 warning: "));
  opj_set_error_handler(codec, on_message, const_cast<char*>("jpeg2000 error: "));

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_image_t* decoded = nullptr;
  Image* image = nullptr;
  // The header's sizes are checked before the decoder allocates for them.
  bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(input, codec, &decoded) &&
            image_sizes_allowed(decoded) && opj_decode(codec, input, decoded) &&
            opj_end_decompress(codec, input);
  if (ok) {
    if (!jp2) space = decoded->numcomps >= 3 ? ColourSpace::srgb : ColourSpace::grey;
    image = copy_image(decoded, space);
  }
  opj_image_destroy(decoded);
  opj_destroy_codec(codec);
  opj_stream_destroy(input);
  return image;
}

}  // namespace platform::jpeg2000
