// Scene images with pixels of the test's: each image is bound by name to a
// player file whose importable holds the given bytes, and its "Image"
// parameter is published in the player's parameter set. Publish the context
// (PlayerContextScope) while the images are asked for their pixels.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/classes/class_id.h"
#include "engine/model/importable.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/image.h"
#include "tests/support/player_files.h"
#include "tests/support/test_importable.h"

namespace test_support {

// An image importable over bytes in memory; it binds no texture.
class PixelImportable : public TestImportableT<ImageImportableC, PixelImportable> {
 public:
  PixelImportable(ClassIdC id, const char* name, int duration) : TestImportableT(id, name, duration) {}
  PixelImportable(int width, int height, int bits, std::vector<uint8_t> bytes)
      : TestImportableT(ClassIdC(0x5100, 7), "pixels", -1),
        width_(width),
        height_(height),
        bits_(bits),
        bytes_(std::move(bytes)) {}

  float get_width() override { return static_cast<float>(width_); }
  float get_height() override { return static_cast<float>(height_); }
  int get_data_width() override { return width_; }
  int get_data_height() override { return height_; }
  int get_pitch() override { return width_; }
  int get_bits_per_pixel() override { return bits_; }
  void* get_data() override { return bytes_.empty() ? nullptr : bytes_.data(); }
  void bind_texture_with_flags(DeviceInterfaceC*, uint32_t) override {}

 protected:
  ~PixelImportable() override = default;

 private:
  int width_ = 0, height_ = 0, bits_ = 0;
  std::vector<uint8_t> bytes_;
};

class PixelImages : public PlayerFiles {
 public:
  // A linked image over width x height pixels of the given bits, its bytes
  // row after row.
  CountedRef<Image> Add(int width, int height, int bits, std::vector<uint8_t> bytes) {
    const std::string name = "pixels" + std::to_string(handles.size());
    PlayerFiles::Add(name.c_str(), new PixelImportable(width, height, bits, std::move(bytes)));
    CountedRef<Image> image(new Image);
    image->Object::SetName(name.c_str());
    PlayerContextScope scope(&context);
    image->BindPlayerResources(&context);
    image->ExportFileParameter(&context, set->find_or_add_track("images"));
    return image;
  }
  // A width x height image of 4-byte pixels, the one at (row, column) from
  // pixel(row, column) as an array of four bytes.
  template <class F>
  CountedRef<Image> AddRgba(int width, int height, F pixel) {
    std::vector<uint8_t> bytes;
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        const auto p = pixel(row, column);
        bytes.insert(bytes.end(), p.begin(), p.end());
      }
    return Add(width, height, 32, bytes);
  }
};

}  // namespace test_support
