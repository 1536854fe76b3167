// JPEG-2000 (JP2 files and raw code streams) and baseline JPEG decoding from
// memory, over OpenJPEG and libjpeg-turbo. The calls follow the image
// importer's road: start-up with the formats jp2, jpc and jpg, a memory
// stream, format detection, decode, conversion to sRGB, components read into
// matrices (or row by row where they lie). Images and matrices are owned by
// the caller and destroyed through their destroy functions; streams only
// borrow the bytes they read.
// Hostile data is refused before anything large is allocated (see the limits
// below); a failed allocation fails the call. Library messages go to
// platform::debug_output. Nothing throws. Main thread only.
#pragma once
#include <cstdint>

#include "platform/image_limits.h"

namespace platform::jpeg2000 {

// Sides above this are refused from the header on; so is an image whose
// samples, at their whole bytes each, come to more than
// platform::kMaxDecodedImageBytes.
constexpr int max_side = int(platform::kMaxImageSide);
// Components of one image.
constexpr int max_components = 256;

// Positions in the format table that init fills.
enum Format : int { format_unknown = -1, format_jp2 = 0, format_jpc = 1, format_jpg = 2 };

enum class ColourSpace { srgb, grey, sycc };

// Registers exactly the formats jp2, jpc and jpg, in that order; true on
// success. Calling it again leaves the table as it is.
bool init();
// Clears the format table; detection then knows no format.
void cleanup();
// Number of registered formats, and their names ("jp2") and descriptions;
// null for a position out of range.
int format_count();
const char* format_name(int format);
const char* format_description(int format);

// A read cursor over bytes that the caller keeps alive while the stream lives.
struct Stream;
// Null when data is null while size is not 0, or memory runs out.
Stream* stream_open_memory(const uint8_t* data, uint32_t size);
void stream_close(Stream* stream);

// The registered format whose signature the stream starts with, tested in
// the order JP2 signature box, code stream (FF 4F FF 51), JPEG (FF D8);
// format_unknown otherwise. The stream position is left where it was.
int get_format(const Stream* stream);

struct Image;
// Decodes the whole stream from its start as the given format; null on any
// failure (unknown or unregistered format, broken data, limits, no memory).
// A JP2 takes its colour space from its colr box (16 sRGB, 17 grey, 18 sYCC;
// any other fails), a code stream with 3 or more components is sRGB and
// otherwise grey, a JPEG is sRGB with 3 components and grey with 1.
Image* decode(Stream* stream, int format);
void image_destroy(Image* image);

ColourSpace colour_space(const Image* image);
int component_count(const Image* image);
int component_width(const Image* image, int component);
int component_height(const Image* image, int component);
// Bits per sample (1 to 31), and whether samples are signed.
int component_precision(const Image* image, int component);
bool component_signed(const Image* image, int component);
// (precision + 7) / 8.
int component_bytes_per_sample(const Image* image, int component);

// A new image in sRGB: three unsigned 8-bit components, samples scaled from
// their precision. Grey is copied into R, G and B, sYCC goes through the
// full-range matrix, components past the colour ones (alpha) are dropped.
// The source is left unchanged; null on failure.
Image* convert_to_srgb(const Image* image);

// rows x columns signed 32-bit values, row by row.
struct Matrix;
// Null for a side below 1 or above max_side, or when memory runs out.
Matrix* matrix_create(int rows, int columns);
void matrix_destroy(Matrix* matrix);
int matrix_rows(const Matrix* matrix);
int matrix_columns(const Matrix* matrix);
const int32_t* matrix_row(const Matrix* matrix, int row);

// A baseline JPEG straight to what decode, convert_to_srgb and reading the
// three components give, without the planes between: width x height pixels
// of R, G and B bytes, rows top to bottom, tightly packed, in a malloc'd block
// the caller frees. Refuses what decode refuses; null then.
uint8_t* decode_jpeg_rgb(Stream* stream, int* width, int* height);

// The component's samples of one row, component_width of them; null for a
// component or row out of range. Valid while the image lives.
const int32_t* component_row(const Image* image, int component, int row);

// Copies the component's samples of the rectangle (x, y, width, height) into
// the top-left of matrix; false when the rectangle leaves the component or
// does not fit the matrix.
bool read_component(const Image* image, int component, int x, int y, int width, int height,
                    Matrix* matrix);

}  // namespace platform::jpeg2000
