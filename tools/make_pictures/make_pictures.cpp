// Draws the pictures of the setup and the loading dialog (300 x 167, 24-bit
// PNG): a plasma of sine waves, warm for setup, cool for loading, under a
// band of stripes; and the demo plasma's image (256 x 256), the whole round
// of hues in interfering waves. Usage: make_pictures <setup.png> <loading.png>
// <plasma.png>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/common/help.h"

namespace {

constexpr int kWidth = 300, kHeight = 167;
constexpr int kPlasmaSize = 256;  // a power of two: the texture needs no scaling

struct Picture {
  int width, height;
  std::vector<unsigned char> rgb;
};

struct Palette {
  double r, g, b;  // phase of each channel
};

Picture draw(const Palette& p) {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double v = std::sin(x * 0.045) + std::sin(y * 0.06 + x * 0.02) +
                       std::sin(std::hypot(x - 150.0, y - 83.0) * 0.07);
      unsigned char* px = &rgb[(size_t(y) * kWidth + x) * 3];
      px[0] = (unsigned char)(127.5 + 127.5 * std::sin(v * 1.6 + p.r));
      px[1] = (unsigned char)(127.5 + 127.5 * std::sin(v * 1.6 + p.g));
      px[2] = (unsigned char)(127.5 + 127.5 * std::sin(v * 1.6 + p.b));
      if (y >= 130 && y < 150 && ((x / 6) % 2 == 0)) px[0] = px[1] = px[2] = 240;
    }
  }
  return {kWidth, kHeight, rgb};
}

// Waves of whole periods across the picture, so that it tiles without seams;
// the three channels a third of a turn apart run through every hue.
Picture draw_plasma() {
  constexpr double kTurn = 6.283185307179586 / kPlasmaSize;
  std::vector<unsigned char> rgb(size_t(kPlasmaSize) * kPlasmaSize * 3);
  for (int y = 0; y < kPlasmaSize; ++y) {
    for (int x = 0; x < kPlasmaSize; ++x) {
      const double v = std::sin(2 * x * kTurn) + std::sin(3 * y * kTurn + std::sin(x * kTurn)) +
                       std::sin((x + y) * kTurn) + std::sin(4 * (x - y) * kTurn) * 0.5;
      unsigned char* px = &rgb[(size_t(y) * kPlasmaSize + x) * 3];
      for (int c = 0; c < 3; ++c) px[c] = (unsigned char)(127.5 + 127.5 * std::sin(v * 1.4 + c * 2.0944));
    }
  }
  return {kPlasmaSize, kPlasmaSize, rgb};
}

bool write_png(const char* path, const Picture& picture) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&picture.rgb[size_t(y) * picture.width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: make_pictures <setup.png> <loading.png> <plasma.png>\n";
  if (tools::answer_help(argc, argv, kUsage)) return 0;
  if (argc != 4) return tools::usage_error(kUsage);
  if (!write_png(argv[1], draw({0.0, 1.2, 2.6})) || !write_png(argv[2], draw({3.6, 2.2, 0.4})) ||
      !write_png(argv[3], draw_plasma())) {
    std::fprintf(stderr, "make_pictures: cannot write the pictures\n");
    return tools::kExitRenderFailed;
  }
  return tools::kExitDone;
}
