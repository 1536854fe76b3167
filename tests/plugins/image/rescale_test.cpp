/*
 * Checks the resampler that brings images to power-of-two sides, from the choice of side through
 * the filter to the replacement of an image's pixel block. Expected bytes come from small
 * hand-worked tables and from a plain per-pixel reference filter, and both must match exactly, so
 * rounding is part of the contract. Output buffers start out filled with 0xCD, so a byte the
 * resampler skips shows up as a mismatch. The last test runs the whole step on malloc'ed images,
 * where the data size may change but the image size may not.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/image/image_decode.h"
#include "plugins/image/image_rescale.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The failed-call check is non-fatal, so after a refusal the caller still gets the buffer, and its
// own comparison reports the bytes as well.
Bytes rescaled(int bits, const Bytes& source, int sw, int sh, int dw, int dh) {
  Bytes out(size_t(bits / 8) * dw * dh, 0xCD);
  EXPECT_TRUE(rescale_image(bits, source.data(), sw, sh, out.data(), dw, dh));
  return out;
}

}  // namespace

// The switch falls at the whole number nearest to 4/3 of the lower power: 10 goes down to 8 but 11
// up to 16, 340 down to 256 but 341 up to 512. Zero and negative input give 1, and the last rows
// need 64-bit arithmetic.
TEST(NearestPowerOfTwo, RoundsDownOnlyBelowFourThirdsOfTheLowerPower) {
  const struct {
    int64_t n, expected;
  } cases[] = {{-5, 1},     {0, 1},      {1, 1},       {2, 2},       {3, 4},
               {4, 4},      {5, 8},      {6, 8},       {9, 8},       {10, 8},
               {11, 16},    {256, 256},  {300, 256},   {340, 256},   {341, 512},
               {1000, 1024}, {32767, 32768}, {40000, 32768},
               {int64_t(1) << 31, int64_t(1) << 31},
               {(int64_t(1) << 40) + 1, int64_t(1) << 40},
               {(int64_t(3) << 40), int64_t(1) << 42}};
  for (const auto& c : cases) EXPECT_EQ(nearest_power_of_two(c.n), c.expected) << c.n;
}

// Both weights add up to 0xFFFF, not 0x10000, so each of the two passes loses a little: 255
// becomes 254 across and 253 down. In the ramp, the step is 65536 / 3 = 21845, so the second pixel
// is 255 * 21845 >> 16 = 84, then 83 after the vertical pass.
TEST(RescaleImage, FixedPointTable) {
  const struct {
    const char* what;
    int bits;
    Bytes source;
    int sw, sh, dw, dh;
    Bytes expected;
  } cases[] = {
      {"2x1 ramp to 4x1", 8, {0, 255}, 2, 1, 4, 1, {0, 83, 168, 253}},
      {"constant 255 loses a little", 8, {255, 255, 255, 255}, 2, 2, 4, 4, Bytes(16, 253)},
      {"1x3 to 1x4 steps 0 across", 8, {0, 120, 240}, 1, 3, 1, 4, {0, 79, 158, 238}},
      {"1x3 RGB to 1x4", 24, {0, 0, 0, 120, 120, 120, 240, 240, 240}, 1, 3, 1, 4,
       {0, 0, 0, 79, 79, 79, 158, 158, 158, 238, 238, 238}},
      {"channels of RGBA are handled alike and in order", 32, {10, 20, 30, 40, 50, 60, 70, 80},
       2, 1, 1, 1, {8, 18, 28, 38}},
      {"shrinking reads inside the source", 8, {0, 64, 128, 192, 255, 255}, 6, 1, 2, 1, {0, 253}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rescaled(c.bits, c.source, c.sw, c.sh, c.dw, c.dh), c.expected) << c.what;
}

TEST(RescaleImage, OtherDepthsAreZeroFilledAndReportNothingDone) {
  // These depths return false yet still write the whole output, so a caller gets black pixels and
  // not leftover memory.
  for (int bits : {16, 48, 64, 40}) {
    Bytes source(size_t(bits / 8) * 3 * 5, 0x77);
    Bytes out(size_t(bits / 8) * 4 * 8, 0xCD);
    EXPECT_FALSE(rescale_image(bits, source.data(), 3, 5, out.data(), 4, 8)) << bits;
    EXPECT_EQ(out, Bytes(out.size(), 0)) << bits;
  }
  // Bad arguments, unlike odd depths, must leave the output alone: a null source or a zero side
  // returns false before a byte is written.
  Bytes out(4, 0xCD);
  EXPECT_FALSE(rescale_image(8, nullptr, 2, 2, out.data(), 2, 2));
  EXPECT_FALSE(rescale_image(8, out.data(), 0, 2, out.data(), 2, 2));
  EXPECT_FALSE(rescale_image(8, out.data(), 2, 2, out.data(), 0, 2));
  EXPECT_EQ(out, Bytes(4, 0xCD));
}

// From a side of 32768 on, (width << 16) leaves 32 bits: the positions must
// still run from the first to the last source column.
TEST(RescaleImage, WideSourcesKeepTheirIndicesInRange) {
  const int width = 40000;
  Bytes source(width);
  for (int i = 0; i < width; ++i) source[size_t(i)] = uint8_t(i % 200);
  // Two columns are set because the truncated step can stop short of the last one. At 65536 pixels
  // the step is 39999, so the last position lies between columns 39998 and 39999; at 2 pixels it
  // lands exactly on 39999. The rest stays below 200, so 253 proves the end was reached.
  source[width - 2] = source[width - 1] = 255;
  Bytes out = rescaled(8, source, width, 1, 65536, 1);
  EXPECT_EQ(out.front(), 0);
  EXPECT_EQ(out.back(), 253);
  out = rescaled(8, source, width, 1, 2, 1);
  EXPECT_EQ(out.back(), 253);
}

// The filter pixel by pixel, as written down: the resampler's tables of
// columns must give exactly these bytes, across its blocks of columns too.
TEST(RescaleImage, MatchesTheFilterPixelByPixel) {
  auto reference = [](int channels, const Bytes& src, int sw, int sh, int dw, int dh) {
    Bytes out;
    // The step is 16.16 fixed point and maps the first and last pixel onto the first and last
    // source column. A single output column gets step 0, which also avoids dividing by zero.
    const int64_t xstep = dw > 1 ? ((int64_t(sw) << 16) - 0x10000) / (dw - 1) : 0;
    const int64_t ystep = dh > 1 ? ((int64_t(sh) << 16) - 0x10000) / (dh - 1) : 0;
    for (int j = 0; j < dh; ++j) {
      const int64_t y = j * ystep, sy = y >> 16;
      const int64_t sy1 = sy + 1 < sh ? sy + 1 : sy;
      // On the last row there is no row below, so the weight goes wholly to the current one.
      const uint32_t fy = sy + 1 < sh ? uint32_t(y & 0xFFFF) : 0, gy = 0xFFFF - fy;
      for (int i = 0; i < dw; ++i) {
        const int64_t x = i * xstep, sx = x >> 16, sx1 = sx + 1 < sw ? sx + 1 : sw - 1;
        const uint32_t fx = uint32_t(x & 0xFFFF), gx = 0xFFFF - fx;
        for (int c = 0; c < channels; ++c) {
          auto at = [&](int64_t row, int64_t col) { return uint32_t(src[size_t((row * sw + col) * channels + c)]); };
          // Each row is blended across and truncated before the vertical blend; one combined
          // rounding would give other bytes.
          const uint32_t top = (at(sy, sx) * gx + at(sy, sx1) * fx) >> 16;
          const uint32_t bottom = (at(sy1, sx) * gx + at(sy1, sx1) * fx) >> 16;
          out.push_back(uint8_t((bottom * fy + top * gy) >> 16));
        }
      }
    }
    return out;
  };
  struct {
    int sw, sh, dw, dh;
  } const sizes[] = {{1500, 7, 2048, 8}, {3000, 3, 1025, 4}, {5, 6, 8, 8}, {1, 3, 1, 4}, {700, 2, 2500, 1},
                     // Columns that stay where they are, taller and shorter;
                     // rows skipped on the way down.
                     {40, 30, 40, 64}, {1100, 5, 1100, 8}, {33, 50, 33, 7}, {20, 64, 37, 16}};
  for (int channels : {1, 3, 4}) {
    for (const auto& z : sizes) {
      Bytes source(size_t(z.sw) * z.sh * channels);
      // A fixed scramble makes neighbouring bytes differ, so a wrong column or channel shows, and
      // each run sees the same data.
      for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 2654435761u) >> 13);
      EXPECT_EQ(rescaled(8 * channels, source, z.sw, z.sh, z.dw, z.dh),
                reference(channels, source, z.sw, z.sh, z.dw, z.dh))
          << channels << " channels, " << z.sw << "x" << z.sh << " to " << z.dw << "x" << z.dh;
    }
  }
}

TEST(FitToPowerOfTwo, KeepsPowerOfTwoImagesAndResamplesTheRest) {
  // 256 x 256: the very same block, untouched.
  DecodedImageC square;
  square.bytes_per_pixel = 3;
  square.data_width = square.image_width = 256;
  square.data_height = square.image_height = 256;
  square.pixels = static_cast<uint8_t*>(std::malloc(256 * 256 * 3));
  for (int i = 0; i < 256 * 256 * 3; ++i) square.pixels[i] = uint8_t(i * 31);
  uint8_t* before = square.pixels;
  ASSERT_TRUE(fit_to_power_of_two(&square));
  // Sides that are already powers of two must not cause a new allocation, so the pointer itself is
  // compared.
  EXPECT_EQ(square.pixels, before);
  EXPECT_EQ(square.pixels[1000], uint8_t(1000 * 31));
  release_pixels(&square);
  EXPECT_EQ(square.pixels, nullptr);

  const struct {
    int bpp, w, h, dw, dh;
    bool zero;
  } cases[] = {{3, 300, 200, 256, 256, false}, {4, 341, 3, 512, 4, false},
               {1, 340, 1, 256, 1, false},     {6, 3, 5, 4, 8, true},
               {2, 9, 11, 8, 16, true}};
  for (const auto& c : cases) {
    DecodedImageC image;
    image.bytes_per_pixel = c.bpp;
    image.data_width = image.image_width = c.w;
    image.data_height = image.image_height = c.h;
    image.pixels = static_cast<uint8_t*>(std::malloc(size_t(c.bpp) * c.w * c.h));
    std::memset(image.pixels, 200, size_t(c.bpp) * c.w * c.h);
    // The call succeeds even for depths the resampler refuses; their pixels are then zeros at the
    // new size.
    ASSERT_TRUE(fit_to_power_of_two(&image));
    EXPECT_EQ(image.data_width, c.dw);
    EXPECT_EQ(image.data_height, c.dh);
    EXPECT_EQ(image.image_width, c.w);
    EXPECT_EQ(image.image_height, c.h);
    Bytes data(image.pixels, image.pixels + size_t(c.bpp) * c.dw * c.dh);
    // A constant 200 comes out as 198 from the resampler; other depths as zeros.
    EXPECT_EQ(data, Bytes(data.size(), c.zero ? 0 : 198)) << c.bpp << " " << c.w;
    release_pixels(&image);
  }
}
