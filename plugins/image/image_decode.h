// Decoding of the bytes the image importers store: PNG (the file from byte 8
// on, after the signature) through libpng, JPEG and JPEG-2000 (the whole file)
// through the platform adapter, then power-of-two sizing. The importers keep
// the result; these functions hold no state and print only the libraries'
// own messages, to the debugger output.
#pragma once
#include <cstdint>

// Pixels decoded from stored bytes: data width x data height pixels of bytes
// per pixel bytes, rows top to bottom, tightly packed. pixels is a malloc'd
// block that release_pixels frees.
struct DecodedImageC {
  uint8_t* pixels = nullptr;
  int data_width = 0;
  int data_height = 0;
  int bytes_per_pixel = 0;
  int image_width = 0;   // the decoded size, before power-of-two sizing
  int image_height = 0;
  int bit_depth = 0;     // PNG header; 0 for the adapter's formats
  int colour_type = 0;   // PNG header (0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA)
};

// Frees the pixels and clears every field.
void release_pixels(DecodedImageC* image);

// On success *out receives the decoded image (whatever it held before is not
// freed) and the answer is true; on failure *out is left alone. Grey becomes
// RGB, a palette RGB or RGBA, 16-bit samples keep their high byte; sides
// above 32767 are refused.
bool decode_png_image(const uint8_t* bytes, uint32_t size, DecodedImageC* out);

// JP2, raw code stream or JPEG, detected from the bytes. Images not in sRGB,
// and two components (grey and alpha), are converted to it, the alpha
// dropped; every component must have the first one's size; each
// sample is written as its (precision + 7) / 8 bytes, most significant first.
bool decode_jpg_image(const uint8_t* bytes, uint32_t size, DecodedImageC* out);

// Resamples the pixels to nearest_power_of_two of each side when that differs
// from the data size (8, 24 and 32 bits per pixel; other depths get a
// zero-filled block). False, with the image unchanged, when memory runs out.
bool fit_to_power_of_two(DecodedImageC* image);

// Which importer's information text to write.
enum class ImageFileKindC { png, jpg };

// Writes the information text into text (at most 255 characters and the
// terminator) and returns text: "error loading file" when not loaded, else
// the kind, sizes, bits per pixel and both sizes in KB.
const char* write_info_text(char (&text)[256], ImageFileKindC kind, bool loaded,
                            const DecodedImageC& image, uint32_t file_size);
