// Stand-ins for the image effects' tests: an image of a given size without
// pixels, an image map with named regions, the effect's parameters set as a
// host sets them; chunk round trips go through the engine tests' helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "plugins/image/simple_image.h"
#include "tests/engine/composition_support.h"
#include "tests/engine/param_support.h"

namespace image_test {

using test_support::Bytes;
using test_support::Released;
using test_support::saved;
using test_support::WrappedReader;

// The importable operations no test here looks at; prepare_frame records.
template <class Base, class Self>
class QuietImportableT : public test_support::TestImportableT<Base, Self> {
 public:
  QuietImportableT() : test_support::TestImportableT<Base, Self>(ClassIdC(0x7E570001, 1), "stand-in", -1) {}
  QuietImportableT(ClassIdC id, const char* name, int duration)
      : test_support::TestImportableT<Base, Self>(id, name, duration) {}
  void prepare_frame(int time, DeviceContextC*, TimeContextC*) override { prepared.push_back(time); }

  std::vector<int> prepared;
};

// An image of that size with no pixels; binding counts calls.
class FakeImageC : public QuietImportableT<ImageImportableC, FakeImageC> {
 public:
  using QuietImportableT::QuietImportableT;
  FakeImageC(float w, float h) : width(w), height(h) {}
  float get_width() override { return width; }
  float get_height() override { return height; }
  int get_data_width() override { return 0; }
  int get_data_height() override { return 0; }
  int get_pitch() override { return 0; }
  int get_bits_per_pixel() override { return 0; }
  void* get_data() override { return nullptr; }
  void bind_texture_with_flags(DeviceInterfaceC*, uint32_t flags) override { bound_flags.push_back(flags); }

  float width = 0, height = 0;
  std::vector<uint32_t> bound_flags;
};

struct RegionS {
  std::string name;
  uint16_t corners[8];
};

class FakeImageMapC : public QuietImportableT<ImageMapImportableC, FakeImageMapC> {
 public:
  using QuietImportableT::QuietImportableT;
  explicit FakeImageMapC(std::vector<RegionS> r) : regions(std::move(r)) {}
  SuperClassIdC get_super_class_id() override { return IMAGE_PLUGIN_SUPERCLASS_ID; }
  uint16_t get_region_count() override { return uint16_t(regions.size()); }
  const char* get_region_name(uint16_t i) override { return i < regions.size() ? regions[i].name.c_str() : ""; }
  void get_region_corners(uint16_t i, uint16_t corners[8]) override {
    if (i < regions.size())
      for (int k = 0; k < 8; ++k) corners[k] = regions[i].corners[k];
  }

  std::vector<RegionS> regions;
};

// A file list that releases the importables it was given.
struct Files {
  Released<FileListC> list{new FileListC()};
  FileHandleC* add(ImportableC* importable) { return list->add_file(importable, 0); }
};

inline Released<SimpleImageEffectC> new_simple_image() {
  return Released<SimpleImageEffectC>(static_cast<SimpleImageEffectC*>(simple_image_desc()->create()));
}

inline ParamGizmoC* transform_of(EffectC* e) { return static_cast<ParamGizmoC*>(e->get_gizmo(0)); }
inline ParamGizmoC* attributes_of(EffectC* e) { return static_cast<ParamGizmoC*>(e->get_gizmo(1)); }

template <class P>
P* param(ParamGizmoC* gizmo, int id) {
  return static_cast<P*>(gizmo->find_param(id));
}

inline void set_vector2(EffectC* e, int id, Vector2C v) {
  param<ParamVector2C>(transform_of(e), id)->set_value(0, &v);
}
inline void set_rotation(EffectC* e, float degrees) {
  param<ParamFloatC>(transform_of(e), IMAGE_ROTATION)->set_value(0, &degrees);
}
inline void set_fill(EffectC* e, ColorC c) { param<ParamColorC>(attributes_of(e), IMAGE_FILL_COLOR)->set_value(0, &c); }
inline void set_selection(EffectC* e, int v) { param<ParamIntC>(attributes_of(e), IMAGE_SELECTION)->set_value(0, &v); }
inline void set_file(EffectC* e, int id, FileHandleC* file) {
  param<ParamFileC>(attributes_of(e), id)->set_file(0, file);
}

// Loads bytes made by saved into the object.
template <class T>
int load_saved(T* object, WrappedReader& reader) {
  return object->load(&reader.loader);
}

}  // namespace image_test
