#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "platform/debug.h"
#include "plugins/image/image_decode.h"

namespace fx = image_fixtures;

namespace {

using Bytes = std::vector<uint8_t>;

enum class Decoder { png, jpg };

// What an importer stores: a PNG without its 8-byte signature, any other file whole.
Bytes stored(const std::string& file, Decoder decoder) {
  Bytes bytes = fx::read(file);
  if (decoder == Decoder::png && bytes.size() >= 8) bytes.erase(bytes.begin(), bytes.begin() + 8);
  return bytes;
}

bool decode(Decoder decoder, const Bytes& bytes, DecodedImageC* out) {
  return decoder == Decoder::png ? decode_png_image(bytes.data(), uint32_t(bytes.size()), out)
                                 : decode_jpg_image(bytes.data(), uint32_t(bytes.size()), out);
}

std::string info(Decoder decoder, bool loaded, const DecodedImageC& image, uint32_t size) {
  char text[256];
  return write_info_text(text, decoder == Decoder::png ? ImageFileKindC::png : ImageFileKindC::jpg,
                         loaded, image, size);
}

// Largest difference between the decoded pixels and a reference of the same
// layout; 1000 when the sizes differ.
int largest_difference(const DecodedImageC& image, const Bytes& reference) {
  size_t size = size_t(image.bytes_per_pixel) * image.data_width * image.data_height;
  if (size != reference.size()) return 1000;
  int largest = 0;
  for (size_t i = 0; i < size; ++i) largest = std::max(largest, std::abs(image.pixels[i] - reference[i]));
  return largest;
}

// Every n-th byte of a reference: one channel of it.
Bytes channel(const Bytes& reference, size_t stride) {
  Bytes out;
  for (size_t i = 0; i < reference.size(); i += stride) out.push_back(reference[i]);
  return out;
}

// Rewrites a chunk's CRC after its data was changed; at is the chunk's
// length field within the stored bytes.
void fix_crc(Bytes& bytes, size_t at) {
  uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                    uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  uint32_t crc = uint32_t(crc32(0, bytes.data() + at + 4, uInt(length + 4)));
  fx::put_be32(bytes, at + 8 + length, crc);
}

}  // namespace

TEST(DecodeImage, DecodeTable) {
  const Bytes grey_jp2 = fx::read("grey.jp2");
  const struct {
    const char* file;
    Decoder decoder;
    int bpp;
    int colour_type;
    const char* kind;  // the information text up to its first " |"
    const char* reference;  // "" when the pixels are checked elsewhere
    int tolerance;
  } cases[] = {
      {"grey.png", Decoder::png, 3, 0, "GRAY 32x32x24", "grey.png.rgb", 0},
      {"grey1.png", Decoder::png, 3, 0, "GRAY 32x32x24", "grey1.png.rgb", 0},
      {"greya.png", Decoder::png, 4, 4, "GRAYA 32x32x32", "greya.png.rgba", 0},
      {"rgb.png", Decoder::png, 3, 2, "RGB 32x32x24", "rgb.png.rgb", 0},
      {"rgba.png", Decoder::png, 4, 6, "RGBA 32x32x32", "rgba.png.rgba", 0},
      {"palette.png", Decoder::png, 3, 3, "PAL 32x32", "palette.png.rgb", 0},
      {"palette_trns.png", Decoder::png, 4, 3, "PAL 32x32", "palette_trns.png.rgba", 0},
      // 16-bit samples keep their high byte; the reference rounds instead.
      {"rgb48.png", Decoder::png, 3, 2, "RGB 32x32x24", "rgb48.png.rgb", 1},
      {"grey16.png", Decoder::png, 3, 0, "GRAY 32x32x24", "grey16.png.rgb", 1},
      {"rgb_interlaced.png", Decoder::png, 3, 2, "RGB 32x32x24", "rgb_interlaced.png.rgb", 0},
      {"colour.jpg", Decoder::jpg, 3, 0, "RGB 32x32x24", "colour.jpg.rgb", 2},
      {"grey.jpg", Decoder::jpg, 3, 0, "RGB 32x32x24", "grey.jpg.rgb", 2},
      {"rgb.jp2", Decoder::jpg, 3, 0, "RGB 32x32x24", "rgb.jp2.rgb", 0},
      {"rgb.j2k", Decoder::jpg, 3, 0, "RGB 32x32x24", "rgb.j2k.rgb", 0},
      {"grey.jp2", Decoder::jpg, 3, 0, "RGB 32x32x24", "grey.jp2.rgb", 0},
      {"grey12.j2k", Decoder::jpg, 3, 0, "RGB 32x32x24", "grey12.j2k.rgb", 1},
      {"two.j2k", Decoder::jpg, 3, 0, "RGB 32x32x24", "", 0},
      // Grey and alpha: the grey in R, G and B, whatever the colr box says.
      {"two.jp2", Decoder::jpg, 3, 0, "RGB 32x32x24", "two.jp2.rgb", 0},
      {"two_srgb.jp2", Decoder::jpg, 3, 0, "RGB 32x32x24", "two.jp2.rgb", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes bytes = stored(c.file, c.decoder);
    DecodedImageC image;
    ASSERT_TRUE(decode(c.decoder, bytes, &image));
    EXPECT_EQ(image.bytes_per_pixel, c.bpp);
    EXPECT_EQ(image.image_width, 32);
    EXPECT_EQ(image.data_height, 32);
    if (c.decoder == Decoder::png) {
      EXPECT_EQ(image.colour_type, c.colour_type);
    }
    std::string text = info(c.decoder, true, image, uint32_t(bytes.size()));
    EXPECT_EQ(text.substr(0, text.find(" |")), c.kind);
    if (*c.reference) {
      EXPECT_LE(largest_difference(image, fx::read(c.reference)), c.tolerance);
    }
    release_pixels(&image);
  }

  // A one-component JP2 that calls itself sRGB is kept as it is: one byte per pixel.
  DecodedImageC alpha;
  ASSERT_TRUE(decode(Decoder::jpg, fx::with_colr(grey_jp2, 16), &alpha));
  EXPECT_EQ(alpha.bytes_per_pixel, 1);
  EXPECT_EQ(info(Decoder::jpg, true, alpha, 965).substr(0, 13), "ALPHA 32x32x8");
  EXPECT_EQ(largest_difference(alpha, channel(fx::read("grey.png.rgb"), 3)), 0);
  release_pixels(&alpha);

  // Grey and a second component: the grey is copied into R, G and B.
  DecodedImageC two;
  ASSERT_TRUE(decode(Decoder::jpg, fx::read("two.j2k"), &two));
  for (int i = 0; i < 32 * 32; ++i) {
    ASSERT_EQ(two.pixels[3 * i], two.pixels[3 * i + 1]);
    ASSERT_EQ(two.pixels[3 * i], two.pixels[3 * i + 2]);
  }
  release_pixels(&two);
}

TEST(DecodeImage, RefusedInputLeavesTheResultAlone) {
  platform::DebugCapture quiet;
  const struct {
    const char* file;
    Decoder decoder;
  } cases[] = {
      {"subsampled.j2k", Decoder::jpg},  // components of different sizes
      {"two_cut.jp2", Decoder::jpg},     // two components, cut short
      {"cmyk.jpg", Decoder::jpg},
      {"rgb.png", Decoder::jpg},
      {"picture.bmp", Decoder::jpg},
      {"colour.jpg", Decoder::png},
      {"picture.bmp", Decoder::png},
  };
  for (const auto& c : cases) {
    DecodedImageC image;
    image.data_width = 77;
    EXPECT_FALSE(decode(c.decoder, stored(c.file, c.decoder), &image)) << c.file;
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.data_width, 77);
  }
  DecodedImageC image;
  uint8_t byte = 0;
  EXPECT_FALSE(decode_png_image(&byte, 0, &image));
  EXPECT_FALSE(decode_jpg_image(nullptr, 4, &image));
}

TEST(DecodeImage, NonPowerOfTwoImagesAreResampled) {
  Bytes bytes = stored("rgb300x200.png", Decoder::png);
  DecodedImageC image;
  ASSERT_TRUE(decode(Decoder::png, bytes, &image));
  EXPECT_EQ(image.image_width, 300);
  EXPECT_EQ(image.image_height, 200);
  EXPECT_EQ(image.data_width, 256);
  EXPECT_EQ(image.data_height, 256);
  char expected[256];
  std::snprintf(expected, sizeof(expected), "RGB 300x200x24 | %.2fKB | 192.00KB | 256x256",
                double(bytes.size()) / 1024.0);
  EXPECT_EQ(info(Decoder::png, true, image, uint32_t(bytes.size())), expected);
  // Corners come from the source's corners (the resampler keeps them, less
  // its small loss).
  Bytes reference = fx::read("rgb300x200.png.rgb");
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(image.pixels[c], reference[size_t(c)], 2);
    EXPECT_NEAR(image.pixels[size_t(256 * 256 - 1) * 3 + c],
                reference[size_t(300 * 200 - 1) * 3 + c], 2);
  }
  release_pixels(&image);

  // 16-bit samples at a size that needs resampling: 8-bit channels first,
  // so the resampler takes them like any other RGB image.
  DecodedImageC deep;
  ASSERT_TRUE(decode(Decoder::png, stored("rgb48_3x5.png", Decoder::png), &deep));
  EXPECT_EQ(deep.bytes_per_pixel, 3);
  EXPECT_EQ(deep.data_width, 4);
  EXPECT_EQ(deep.data_height, 8);
  const Bytes small = fx::read("rgb48_3x5.png.rgb");
  ASSERT_EQ(small.size(), 3u * 3 * 5);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(deep.pixels[c], small[size_t(c)], 3);
    EXPECT_NEAR(deep.pixels[(4 * 8 - 1) * 3 + c], small[(3 * 5 - 1) * 3 + size_t(c)], 3);
  }
  std::string text = info(Decoder::png, true, deep, 100);
  EXPECT_EQ(text, "RGB 3x5x24 | 0.10KB | 0.09KB | 4x8");
  release_pixels(&deep);
}

TEST(DecodeImage, InformationTextForms) {
  DecodedImageC image;
  EXPECT_EQ(info(Decoder::png, false, image, 0), "error loading file");
  EXPECT_EQ(info(Decoder::jpg, false, image, 0), "error loading file");
  image.image_width = 5;
  image.image_height = 6;
  image.data_width = 8;
  image.data_height = 8;
  image.bytes_per_pixel = 4;
  image.colour_type = 6;
  EXPECT_EQ(info(Decoder::png, true, image, 4096), "RGBA 5x6x32 | 4.00KB | 0.25KB | 8x8");
  EXPECT_EQ(info(Decoder::jpg, true, image, 4096), "RGBA 5x6x32 | 4.00KB | 0.25KB | 8x8");
  image.colour_type = 9;
  image.bytes_per_pixel = 2;
  EXPECT_EQ(info(Decoder::png, true, image, 4294967295u).substr(0, 25), "? 5x6x16 | 4194304.00KB |");
  EXPECT_EQ(info(Decoder::jpg, true, image, 0).substr(0, 8), "? 5x6x16");
  // Wild sizes still end inside the buffer.
  image.image_width = image.image_height = image.data_width = image.data_height = -2147483647;
  EXPECT_LE(info(Decoder::png, true, image, 0).size(), 255u);
}

// Bad stored bytes fail the decode without leaking (the sanitizer build
// checks the leaks) and leave libpng's own message in the debugger output.
TEST(DecodeImage, BrokenPngDataFails) {
  const Bytes good = stored("rgb.png", Decoder::png);
  // Stored bytes start at the IHDR chunk: length, "IHDR", width, height.
  ASSERT_EQ(fx::find(good, "IHDR"), 4);
  const long idat = fx::find(good, "IDAT") - 4;
  ASSERT_GT(idat, 0);

  std::vector<std::pair<std::string, Bytes>> cases;
  for (size_t length : {size_t(1), size_t(20), size_t(idat + 10), good.size() / 2, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(length), Bytes(good.begin(), good.begin() + long(length))});
  Bytes crc = good;
  crc[size_t(idat) + 20] ^= 0x40;
  cases.push_back({"bad CRC", crc});
  Bytes zlib = good;
  zlib[size_t(idat) + 8] = 0xFF;
  zlib[size_t(idat) + 9] = 0xFF;
  fix_crc(zlib, size_t(idat));
  cases.push_back({"broken zlib data", zlib});
  for (uint32_t side : {1000000u, 32768u}) {
    Bytes huge = good;
    fx::put_be32(huge, 8, side);
    fx::put_be32(huge, 12, side);
    fix_crc(huge, 0);
    cases.push_back({"IHDR of " + std::to_string(side), huge});
  }
  Bytes widest = good;  // in range, but the data is far too short for it
  fx::put_be32(widest, 8, 32767);
  fix_crc(widest, 0);
  cases.push_back({"IHDR 32767 wide", widest});
  // 16-bit samples under a forged header: wider than the data, and a depth
  // no paletted image may have.
  const Bytes deep = stored("rgb48.png", Decoder::png);
  Bytes deep_wide = deep;
  fx::put_be32(deep_wide, 8, 4000);
  fix_crc(deep_wide, 0);
  cases.push_back({"16-bit IHDR 4000 wide", deep_wide});
  Bytes deep_palette = deep;
  deep_palette[17] = 3;  // colour type: palette, at bit depth 16
  fix_crc(deep_palette, 0);
  cases.push_back({"16-bit palette", deep_palette});

  for (const auto& [what, bytes] : cases) {
    platform::DebugCapture capture;
    DecodedImageC image;
    EXPECT_FALSE(decode(Decoder::png, bytes, &image)) << what;
    EXPECT_EQ(image.pixels, nullptr) << what;
    EXPECT_NE(capture.text().find("png error"), std::string::npos) << what << capture.text();
  }
}

TEST(DecodeImage, CutAndSpoiltFilesNeverReadOutOfBounds) {
  platform::DebugCapture quiet;
  for (const char* file : {"rgb.png", "palette_trns.png", "rgb_interlaced.png", "rgb48.png",
                           "colour.jpg", "rgb.jp2", "grey12.j2k", "two_srgb.jp2"}) {
    SCOPED_TRACE(file);
    const Decoder decoder = std::string(file).find(".png") != std::string::npos ? Decoder::png
                                                                               : Decoder::jpg;
    const Bytes whole = stored(file, decoder);
    uint32_t state = 99;
    for (int round = 0; round < 60; ++round) {
      state = state * 214013 + 2531011;
      Bytes bytes(whole.begin(), whole.begin() + long(1 + (state >> 8) % whole.size()));
      state = state * 214013 + 2531011;
      bytes[(state >> 8) % bytes.size()] ^= uint8_t(state >> 24);
      DecodedImageC image;
      if (decode(decoder, bytes, &image)) {
        ASSERT_NE(image.pixels, nullptr);
        ASSERT_GE(image.bytes_per_pixel, 1);
        // Every byte of a successful result is there to be read.
        size_t size = size_t(image.bytes_per_pixel) * image.data_width * image.data_height;
        unsigned sum = 0;
        for (size_t i = 0; i < size; ++i) sum += image.pixels[i];
        (void)sum;
        release_pixels(&image);
      }
    }
  }
}
