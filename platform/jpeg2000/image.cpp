/*
 * Recognises an image by its leading bytes, hands it to the matching decoder, and holds the result
 * as separate planes of 32-bit samples. A caller runs init first, opens a stream over its bytes,
 * asks for the format and decodes. The image can then be read in place by row, copied by region
 * into a matrix, or converted to 8-bit sRGB. The registered format count is shared state: while it
 * is zero, no format is recognised or decoded. Images, matrices and streams live on the C heap,
 * and each is released by its own destroy or close function.
 */
#include <cstdlib>
#include <cstring>

#include "platform/jpeg2000/image_internal.h"
#include "platform/jpeg2000/jpeg2000.h"

namespace platform::jpeg2000 {

namespace {

struct FormatEntry {
  const char* name;
  const char* description;
};

// A format's number is its index here, so the order must follow the format constants; the
// assertion below only catches a change in the total.
constexpr FormatEntry kFormats[] = {
    {"jp2", "JPEG-2000 JP2 File Format Syntax (ISO/IEC 15444-1)"},
    {"jpc", "JPEG-2000 Code Stream Syntax (ISO/IEC 15444-1)"},
    {"jpg", "JPEG (ISO/IEC 10918-1)"},
};
constexpr int kFormatTotal = sizeof(kFormats) / sizeof(kFormats[0]);
static_assert(kFormatTotal == format_jpg + 1);

// Constant-initialised: nothing registered before the first init.
int registered_formats = 0;

constexpr uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                       0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodeStreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr uint8_t kJpegSignature[2] = {0xFF, 0xD8};

// The size is tested first, so a stream shorter than the signature is never read past its end.
bool starts_with(const Stream* stream, const uint8_t* signature, uint32_t length) {
  return stream->size >= length && std::memcmp(stream->data, signature, length) == 0;
}

// The bounds check behind the component accessors: a null image or a bad index gives null, which
// they turn into zero, false or null.
const Component* component_at(const Image* image, int component) {
  if (!image || component < 0 || component >= image->count) return nullptr;
  return &image->components[component];
}

// A sample brought to 0..255 from its precision; signed samples are offset
// to unsigned first.
inline int to_8_bits(int32_t sample, const Component& c) {
  // 64 bits are needed because a 31-bit sample times 255 overflows 32. Adding half of top rounds
  // to nearest: an unsigned 5-bit 16 gives (16 * 255 + 15) / 31 = 132. A signed 8-bit -128 is
  // first offset to 0.
  int64_t v = sample;
  int64_t top = (int64_t(1) << c.precision) - 1;
  if (c.is_signed) v += int64_t(1) << (c.precision - 1);
  if (v < 0) v = 0;
  if (v > top) v = top;
  return int((v * 255 + top / 2) / top);
}

// Sample of component c at the position (x, y) of a width x height grid;
// components of a coarser grid are read at the nearest covering sample.
inline int32_t sample_on_grid(const Component& c, int x, int y, int width, int height) {
  // On a grid 8 wide, a component 4 wide is read for x = 5 at 5 * 4 / 8 = 2. As x stays below
  // width, the result stays below the component's own width.
  int cx = c.width == width ? x : int(int64_t(x) * c.width / width);
  int cy = c.height == height ? y : int(int64_t(y) * c.height / height);
  return c.samples[size_t(cy) * size_t(c.width) + size_t(cx)];
}

inline uint8_t clamp_byte(double v) {
  if (v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  // The tests above keep the cast in range; adding a half rounds to nearest, so 254.6 becomes 255.
  return uint8_t(v + 0.5);
}

}  // namespace

bool init() {
  registered_formats = kFormatTotal;
  return true;
}

void cleanup() { registered_formats = 0; }

int format_count() { return registered_formats; }

const char* format_name(int format) {
  return format >= 0 && format < registered_formats ? kFormats[format].name : nullptr;
}

const char* format_description(int format) {
  return format >= 0 && format < registered_formats ? kFormats[format].description : nullptr;
}

// The stream only points at the caller's bytes, which must outlive it; closing frees just the
// small struct. Null data is accepted only with size 0.
Stream* stream_open_memory(const uint8_t* data, uint32_t size) {
  if (!data && size != 0) return nullptr;
  Stream* stream = static_cast<Stream*>(std::malloc(sizeof(Stream)));
  if (!stream) return nullptr;
  stream->data = data;
  stream->size = size;
  stream->position = 0;
  return stream;
}

void stream_close(Stream* stream) { std::free(stream); }

int get_format(const Stream* stream) {
  if (!stream) return format_unknown;
  int found = format_unknown;
  if (starts_with(stream, kJp2Signature, sizeof(kJp2Signature)))
    found = format_jp2;
  else if (starts_with(stream, kCodeStreamSignature, sizeof(kCodeStreamSignature)))
    found = format_jpc;
  else if (starts_with(stream, kJpegSignature, sizeof(kJpegSignature)))
    found = format_jpg;
  // Before init or after cleanup the count is 0, so even a matching signature is reported as
  // unknown.
  return found < registered_formats ? found : format_unknown;
}

Image* decode(Stream* stream, int format) {
  if (!stream || format < 0 || format >= registered_formats) return nullptr;
  // Rewinds, so one stream can be decoded more than once; the OpenJPEG callbacks read from this
  // position.
  stream->position = 0;
  switch (format) {
    case format_jp2: return decode_openjpeg(stream, true);
    case format_jpc: return decode_openjpeg(stream, false);
    case format_jpg: return decode_jpeg(stream);
  }
  return nullptr;
}

Image* image_create(int count, ColourSpace space) {
  if (count < 1 || count > max_components) return nullptr;
  Image* image = static_cast<Image*>(std::malloc(sizeof(Image)));
  if (!image) return nullptr;
  // Zeroed components start with null samples, which lets image_destroy release an image whose
  // planes were only partly allocated.
  image->components = static_cast<Component*>(std::calloc(size_t(count), sizeof(Component)));
  if (!image->components) {
    std::free(image);
    return nullptr;
  }
  image->space = space;
  image->count = count;
  return image;
}

// Checks each component alone and then their sum, counting whole bytes per sample: a precision of
// 12 counts as 2. Planes are stored at four bytes a sample, so a caller that must bound real
// memory has to count that separately, as decoder_cost_allowed does.
bool sizes_allowed(int count, const uint32_t* widths, const uint32_t* heights,
                   const int* precisions) {
  if (count < 1 || count > max_components) return false;
  uint64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    if (precisions[i] < 1 || precisions[i] > 31 ||
        !platform::decoded_image_allowed(widths[i], heights[i], uint64_t(precisions[i] + 7) / 8))
      return false;
    bytes += uint64_t(widths[i]) * heights[i] * uint64_t((precisions[i] + 7) / 8);
  }
  return bytes <= platform::kMaxDecodedImageBytes;
}

// Does not check the sizes, so callers bound them first. The samples are left unset, and on
// failure the component keeps a null pointer that image_destroy can handle.
bool component_allocate(Component* component, int width, int height, int precision,
                        bool is_signed) {
  component->width = width;
  component->height = height;
  component->precision = precision;
  component->is_signed = is_signed;
  component->samples =
      static_cast<int32_t*>(std::malloc(uint64_t(width) * uint64_t(height) * sizeof(int32_t)));
  return component->samples != nullptr;
}

void image_destroy(Image* image) {
  if (!image) return;
  for (int i = 0; i < image->count; ++i) std::free(image->components[i].samples);
  std::free(image->components);
  std::free(image);
}

ColourSpace colour_space(const Image* image) { return image ? image->space : ColourSpace::srgb; }

int component_count(const Image* image) { return image ? image->count : 0; }

int component_width(const Image* image, int component) {
  const Component* c = component_at(image, component);
  return c ? c->width : 0;
}

int component_height(const Image* image, int component) {
  const Component* c = component_at(image, component);
  return c ? c->height : 0;
}

int component_precision(const Image* image, int component) {
  const Component* c = component_at(image, component);
  return c ? c->precision : 0;
}

bool component_signed(const Image* image, int component) {
  const Component* c = component_at(image, component);
  return c && c->is_signed;
}

int component_bytes_per_sample(const Image* image, int component) {
  const Component* c = component_at(image, component);
  return c ? (c->precision + 7) / 8 : 0;
}

// Builds a new three-plane image at the first component's size and leaves the source untouched;
// the caller owns the result.
Image* convert_to_srgb(const Image* source) {
  if (!source || source->count < 1) return nullptr;
  // Counts the source components that are read: three for sYCC, three for sRGB that has them,
  // otherwise one, spread as grey. An sRGB image of two components thus uses just its first, and
  // components past the third are ignored.
  int needed = source->space == ColourSpace::sycc ? 3 : 1;
  if (source->space == ColourSpace::srgb) needed = source->count >= 3 ? 3 : 1;
  if (source->count < needed) return nullptr;
  const Component& first = source->components[0];
  int width = first.width;
  int height = first.height;
  for (int i = 1; i < needed; ++i) {
    // Coarser colour grids are read at the nearest sample; finer ones are not
    // a layout any encoder writes.
    if (source->components[i].width > width || source->components[i].height > height)
      return nullptr;
  }

  // Subsampled colour comes out at the full grid: check what it grows to.
  if (!platform::decoded_image_allowed(uint64_t(width), uint64_t(height), 3)) return nullptr;
  Image* image = image_create(3, ColourSpace::srgb);
  if (!image) return nullptr;
  for (int i = 0; i < 3; ++i) {
    if (!component_allocate(&image->components[i], width, height, 8, false)) {
      image_destroy(image);
      return nullptr;
    }
  }
  int32_t* r = image->components[0].samples;
  int32_t* g = image->components[1].samples;
  int32_t* b = image->components[2].samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      size_t at = size_t(y) * size_t(width) + size_t(x);
      if (needed == 1) {
        // The output grid is the first component's own, so its samples need no rescaling.
        r[at] = g[at] = b[at] = to_8_bits(first.samples[at], first);
        continue;
      }
      int c0 = to_8_bits(first.samples[at], first);
      int c1 = to_8_bits(sample_on_grid(source->components[1], x, y, width, height),
                         source->components[1]);
      int c2 = to_8_bits(sample_on_grid(source->components[2], x, y, width, height),
                         source->components[2]);
      if (source->space != ColourSpace::sycc) {
        r[at] = c0;
        g[at] = c1;
        b[at] = c2;
        continue;
      }
      // Chroma is centred on 128 once scaled to 8 bits. With luma 100, cb 128 and cr 228, the
      // offsets are 0 and 100, giving red 240, green 29 and blue 100; clamping catches sums
      // outside the byte range.
      double luma = c0, cb = c1 - 128.0, cr = c2 - 128.0;
      r[at] = clamp_byte(luma + 1.402 * cr);
      g[at] = clamp_byte(luma - 0.344136 * cb - 0.714136 * cr);
      b[at] = clamp_byte(luma + 1.772 * cb);
    }
  }
  return image;
}

// Both sides must lie in 1..max_side. The values start unset, so a row is meaningful only after
// read_component has filled it.
Matrix* matrix_create(int rows, int columns) {
  if (rows < 1 || columns < 1 || rows > max_side || columns > max_side) return nullptr;
  Matrix* matrix = static_cast<Matrix*>(std::malloc(sizeof(Matrix)));
  if (!matrix) return nullptr;
  matrix->values =
      static_cast<int32_t*>(std::malloc(uint64_t(rows) * uint64_t(columns) * sizeof(int32_t)));
  if (!matrix->values) {
    std::free(matrix);
    return nullptr;
  }
  matrix->rows = rows;
  matrix->columns = columns;
  return matrix;
}

void matrix_destroy(Matrix* matrix) {
  if (!matrix) return;
  std::free(matrix->values);
  std::free(matrix);
}

int matrix_rows(const Matrix* matrix) { return matrix ? matrix->rows : 0; }

int matrix_columns(const Matrix* matrix) { return matrix ? matrix->columns : 0; }

// Points into the matrix itself, so the row is valid only until matrix_destroy.
const int32_t* matrix_row(const Matrix* matrix, int row) {
  if (!matrix || row < 0 || row >= matrix->rows) return nullptr;
  return matrix->values + size_t(row) * size_t(matrix->columns);
}

const int32_t* component_row(const Image* image, int component, int row) {
  const Component* c = component_at(image, component);
  if (!c || row < 0 || row >= c->height) return nullptr;
  return c->samples + size_t(row) * size_t(c->width);
}

// Copies a rectangle of one component to the matrix's top left corner, with no change of precision
// or sign. The rectangle must lie wholly inside the component and fit the matrix, or nothing is
// written. An empty one succeeds without copying, and matrix cells outside the rectangle keep
// their old values.
bool read_component(const Image* image, int component, int x, int y, int width, int height,
                    Matrix* matrix) {
  const Component* c = component_at(image, component);
  if (!c || !matrix || x < 0 || y < 0 || width < 0 || height < 0) return false;
  // Summed in 64 bits, so a large x plus width cannot wrap round and pass the test.
  if (int64_t(x) + width > c->width || int64_t(y) + height > c->height) return false;
  if (width > matrix->columns || height > matrix->rows) return false;
  for (int row = 0; row < height; ++row) {
    // Source and target step by their own row lengths: with 10 matrix columns, row 1 of a region 4
    // wide lands at index 10, not 4.
    std::memcpy(matrix->values + size_t(row) * size_t(matrix->columns),
                c->samples + size_t(y + row) * size_t(c->width) + size_t(x),
                size_t(width) * sizeof(int32_t));
  }
  return true;
}

}  // namespace platform::jpeg2000
