// The PNG importer's decode (libpng from memory, then power-of-two sizing)
// against libpng's plain decode of the same bytes: a 1024 x 1024 image that
// needs no resampling, and a 1024 x 768 one resampled to 1024 x 1024. The
// images are made with ImageMagick when the benchmark starts.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/image/image_decode.h"

namespace {

std::vector<uint8_t> make_png(const char* size) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/qb_image_bench_" +
                     std::to_string(getpid()) + ".png";
  std::string command = std::string("/usr/bin/convert -seed 11 -size ") + size +
                        " plasma:fractal -define png:color-type=2 '" + path + "' 2>/dev/null";
  std::vector<uint8_t> bytes;
  if (std::system(command.c_str()) != 0) return bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  unlink(path.c_str());
  return bytes;
}

const std::vector<uint8_t>& square_png() {
  static const std::vector<uint8_t> bytes = make_png("1024x1024");
  return bytes;
}

const std::vector<uint8_t>& wide_png() {
  static const std::vector<uint8_t> bytes = make_png("1024x768");
  return bytes;
}

struct Cursor {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void read_memory(png_structp png, png_bytep out, size_t count) {
  Cursor* c = static_cast<Cursor*>(png_get_io_ptr(png));
  if (count > c->size - c->position) png_error(png, "short");
  std::memcpy(out, c->data + c->position, count);
  c->position += count;
}

// libpng's plain decode: whole file from memory, no transformations.
bool plain_decode(const std::vector<uint8_t>& file, std::vector<uint8_t>* pixels,
                  std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Cursor cursor = {file.data(), file.size(), 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, read_memory);
  png_read_info(png, info);
  png_read_update_info(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  pixels->resize(row_bytes * height);
  rows->resize(height);
  for (png_uint_32 i = 0; i < height; ++i) (*rows)[i] = pixels->data() + i * row_bytes;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void run_plain(benchmark::State& state, const std::vector<uint8_t>& file) {
  if (file.size() < 8) {
    state.SkipWithError("no ImageMagick to make the image");
    return;
  }
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  for (auto _ : state) {
    if (!plain_decode(file, &pixels, &rows)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.data());
  }
}

void run_importer(benchmark::State& state, const std::vector<uint8_t>& file) {
  if (file.size() < 8) {
    state.SkipWithError("no ImageMagick to make the image");
    return;
  }
  for (auto _ : state) {
    DecodedImageC image;
    if (!decode_png_image(file.data() + 8, uint32_t(file.size() - 8), &image))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image.pixels);
    release_pixels(&image);
  }
}

void BM_PngPlainDecode1024x1024(benchmark::State& state) { run_plain(state, square_png()); }
void BM_PngImporterDecode1024x1024(benchmark::State& state) { run_importer(state, square_png()); }
void BM_PngPlainDecode1024x768(benchmark::State& state) { run_plain(state, wide_png()); }
void BM_PngImporterDecodeResample1024x768(benchmark::State& state) {
  run_importer(state, wide_png());
}

BENCHMARK(BM_PngPlainDecode1024x1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngImporterDecode1024x1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngPlainDecode1024x768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngImporterDecodeResample1024x768)->Unit(benchmark::kMillisecond);

}  // namespace
