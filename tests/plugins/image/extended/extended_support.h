// The Extended Image effect under test: chunk round trips through the memory
// writer and reader, a walk over stored chunks, parameter setters, and an
// OpenGL device in a device context with the PNG importer holding a picture
// of four coloured quadrants.
#pragma once
#include <gtest/gtest.h>

#include "devices/opengl/gl_start.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/model/file_handle.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/importable.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "plugins/image/extended_image_effect.h"
#include "plugins/image/image_importers.h"
#include "plugins/image/simple_image_parts.h"
#include "engine/player/document.h"
#include "tests/support/gl_device.h"
#include "tests/support/released.h"

namespace xi_test {

using Bytes = std::vector<uint8_t>;
inline constexpr const char* kMagic = kCompositionMagic;
inline constexpr int kMagicLength = kCompositionMagicLength;
inline constexpr uint32_t kWrapper = 0x7F00;
inline constexpr size_t kChunkHeader = 12;

using test_support::Released;

inline Released<ExtendedImageEffectC> new_effect() {
  return Released<ExtendedImageEffectC>(static_cast<ExtendedImageEffectC*>(extended_image_desc()->create()));
}

// The object's chunks inside one wrapper chunk, after the magic.
template <class T>
Bytes save_bytes(T* object) {
  MemorySaverC saver;
  saver.open_memory(kMagic, kMagicLength);
  saver.begin_chunk(kWrapper, 1);
  EXPECT_EQ(object->save(&saver), 0);
  saver.end_chunk();
  saver.close();
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

// Loads the wrapper chunk's contents into the object.
template <class T>
int load_bytes(T* object, const Bytes& bytes) {
  MemoryLoaderC loader(nullptr);
  if (loader.open_memory(bytes.data(), static_cast<int64_t>(bytes.size()), kMagic, kMagicLength) != 0) return -1;
  int code = loader.open_chunk();
  if (code != 0) return code;
  code = object->load(&loader);
  loader.close_chunk();
  return code;
}

struct ChunkS {
  uint32_t id, version;
  size_t offset, size;  // of the whole chunk, header included
};

inline uint32_t u32_at(const Bytes& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The chunks directly inside the chunk at offset (the wrapper by default).
inline std::vector<ChunkS> children(const Bytes& bytes, size_t offset = kMagicLength) {
  std::vector<ChunkS> out;
  const size_t end = offset + u32_at(bytes, offset + 8);
  for (size_t at = offset + kChunkHeader; at + kChunkHeader <= end;) {
    ChunkS c{u32_at(bytes, at), u32_at(bytes, at + 4), at, u32_at(bytes, at + 8)};
    if (c.size < kChunkHeader) break;
    out.push_back(c);
    at += c.size;
  }
  return out;
}

inline std::vector<uint32_t> ids_of(const std::vector<ChunkS>& chunks) {
  std::vector<uint32_t> ids;
  for (const ChunkS& c : chunks) ids.push_back(c.id);
  return ids;
}

// Whether the chunk's bytes hold the floats in a row.
inline bool holds_floats(const Bytes& bytes, const ChunkS& chunk, std::initializer_list<float> values) {
  std::vector<uint8_t> pattern;
  for (float v : values) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    pattern.insert(pattern.end(), b, b + 4);
  }
  auto first = bytes.begin() + long(chunk.offset), last = first + long(chunk.size);
  return std::search(first, last, pattern.begin(), pattern.end()) != last;
}

template <class P>
P* param_of(GizmoC* gizmo, int id, int type) {
  ParamC* param = gizmo->get_param(id);
  EXPECT_TRUE(param && param->get_type() == type) << "parameter " << id;
  return param && param->get_type() == type ? static_cast<P*>(param) : nullptr;
}

inline void set_int(GizmoC* gizmo, int id, int value) {
  if (auto* p = param_of<ParamIntC>(gizmo, id, 1)) p->set_value(0, &value);
}
inline int get_int(GizmoC* gizmo, int id) {
  int value = 0;
  if (auto* p = param_of<ParamIntC>(gizmo, id, 1)) p->get_value(0, &value);
  return value;
}
inline void set_float(GizmoC* gizmo, int id, float value) {
  if (auto* p = param_of<ParamFloatC>(gizmo, id, 2)) p->set_value(0, &value);
}
inline float get_float(GizmoC* gizmo, int id) {
  float value = 0;
  if (auto* p = param_of<ParamFloatC>(gizmo, id, 2)) p->get_value(0, &value);
  return value;
}
inline void set_vector(GizmoC* gizmo, int id, Vector2C value) {
  if (auto* p = param_of<ParamVector2C>(gizmo, id, 3)) p->set_value(0, &value);
}
inline Vector2C get_vector(GizmoC* gizmo, int id) {
  Vector2C value;
  if (auto* p = param_of<ParamVector2C>(gizmo, id, 3)) p->get_value(0, &value);
  return value;
}
inline void set_colour(GizmoC* gizmo, int id, ColorC value) {
  if (auto* p = param_of<ParamColorC>(gizmo, id, 5)) p->set_value(0, &value);
}
inline ColorC get_colour(GizmoC* gizmo, int id) {
  ColorC value(0, 0, 0, 0);
  if (auto* p = param_of<ParamColorC>(gizmo, id, 5)) p->get_value(0, &value);
  return value;
}

inline constexpr Rgb kGrey{128, 128, 128};

inline std::string text(const Rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// An OpenGL device of side x side pixels showing a layout of the same size,
// in a device context; frames are drawn between begin_draw and end_draw as
// the player draws them.
class DrawTest : public ::testing::Test {
 protected:
  static constexpr int kSide = 128;

  void SetUp() override {
    device_ = static_cast<OpenGLDeviceC*>(opengl_device_desc()->create());
    devices_.add(device_);
    ASSERT_TRUE(open_device(device_, WINDOW_OVERLAPPED, kSide, kSide, kSide, kSide));
    device_->activate();
    ASSERT_TRUE(opengl::gl_start());
    image_ = static_cast<ImageImportableC*>(png_image_desc()->create());
    ASSERT_TRUE(static_cast<ImportableC*>(image_)->import_file(QB_FOUR_COLOURS, nullptr));
    ASSERT_EQ(image_->initialize(1, &devices_, nullptr), 0);
    ASSERT_EQ(image_->get_width(), 32.0f);
    handle_ = new FileHandleC;
    handle_->set_importable(image_);
  }

  void TearDown() override {
    for (ExtendedImageEffectC* e : effects_) e->release();
    if (handle_) handle_->release();
    if (image_) image_->release();
  }

  // An effect showing the image at the layout's centre.
  ExtendedImageEffectC* effect(bool with_image = true) {
    auto* e = static_cast<ExtendedImageEffectC*>(extended_image_desc()->create());
    effects_.push_back(e);
    set_vector(e->get_gizmo(0), IMAGE_POSITION, Vector2C(kSide / 2, kSide / 2));
    if (with_image) e->set_default_file(0, handle_);
    return e;
  }

  // One frame on a grey background.
  void frame(std::initializer_list<ExtendedImageEffectC*> effects) {
    const ColorC grey(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
    device_->clear(15, &grey, 1, 0);
    device_->begin_draw();
    for (ExtendedImageEffectC* e : effects) e->render(0, &devices_, nullptr);
    device_->end_draw();
  }

  Rgb pixel(int x, int y) { return read_rgb(x, y); }

  // Pixels of one row from x0 on that have the colour, without a break.
  int run_of(const Rgb& colour, int x0, int y) {
    int n = 0;
    while (x0 + n < kSide && near_rgb(pixel(x0 + n, y), colour)) ++n;
    return n;
  }

  DeviceContextC devices_;
  OpenGLDeviceC* device_ = nullptr;
  ImageImportableC* image_ = nullptr;
  FileHandleC* handle_ = nullptr;
  std::vector<ExtendedImageEffectC*> effects_;
};

}  // namespace xi_test
