// Stand-ins for the nested-composition tests: an effect that fills a
// rectangle in one colour and counts its renders, an image effect that shows
// an image file's texture, a still image importable, a recording graphics
// device for the shared buffer table, and compositions built in code, saved
// by the document writer and read back by the player.
#pragma once
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "engine/classes/descriptor_base.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/player/document.h"
#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/player/frame.h"
#include "engine/model/gizmo.h"
#include "engine/model/importable.h"
#include "engine/model/layer.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "engine/model/time_context.h"
#include "engine/model/time_segment.h"
#include "plugins/scene/nested_play.h"
#include "plugins/scene/scene_effect.h"
#include "plugins/scene/scene_import.h"
#include "plugins/scene/scene_plugins.h"
#include "plugins/scene/scene_to_image.h"
#include "tests/support/released.h"

namespace scene_test {

using Bytes = std::vector<uint8_t>;

// Builds compositions in memory for the tests and supplies the classes they load through. Helpers
// make layers, effects and nested "Scene" files; ModelS gathers them with a file list and a device
// entry and turns them into document bytes. The two test effects share a base that stores a
// rectangle, a colour and a tag in numbered chunks, and they draw through the viewport of whatever
// graphics device the context holds. A render adds to the global fill_renders map, so counts carry
// over between tests unless a test clears them. A registry must be given the test classes before a
// document that uses them is loaded.
inline constexpr ClassIdC kFillEffectId(0x7E570000, 1);
inline constexpr ClassIdC kImageEffectId(0x7E570000, 2);
inline constexpr ClassIdC kStillImageId(0x7E570000, 3);
inline constexpr ClassIdC kRecordingDeviceId(0x7E570000, 4);

// Renders of fill effects, by tag.
inline std::map<int, int> fill_renders;

// The segment is on from 0 for as long as any test plays.
inline void switch_on(TimeSegmentC* segment) {
  // Two keys bound the span: on at 0, and the next change only at 1 << 24 = 16777216.
  segment->add_key(0);
  segment->add_key(1 << 24);
}

using test_support::Released;

// Walks the chunks at the loader's current level and hands each id to body. Code 1 from open_chunk
// means the level has no more chunks and ends the walk with 0; any other nonzero code is returned
// as the error. Chunks of a version other than 1 are passed over without calling body.
template <class Body>
int read_chunks(FileLoaderC* loader, Body body) {
  for (;;) {
    int code = loader->open_chunk();
    if (code == 1) return 0;
    if (code != 0) return code;
    int result = loader->get_chunk_version() == 1 ? body(loader->get_chunk_id()) : 0;
    // Closed before the result is judged, so the loader is back at the outer level even when body
    // failed. Results 0 and 1 both let the walk go on.
    loader->close_chunk();
    if (result != 0 && result != 1) return result;
  }
}

// Ortho over rect in layout units, its scissor box, and a quad over it.
inline void draw_rect(ViewportInterfaceC* viewport, const RectC& r, bool textured) {
  // The y bounds go in with max first, the opposite of the x pair, which flips the vertical axis.
  viewport->set_ortho(&r, r.min.x, r.max.x, r.max.y, r.min.y, -1, 1);
  // Blending and depth testing are switched off so the quad replaces the pixels under it, whatever
  // state the caller left.
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  if (textured) glEnable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  // Texture corner (0, 0) goes with r.min and (1, 1) with r.max, so the whole texture is stretched
  // once over the rectangle.
  glTexCoord2f(0, 0);
  glVertex2f(r.min.x, r.min.y);
  glTexCoord2f(1, 0);
  glVertex2f(r.max.x, r.min.y);
  glTexCoord2f(1, 1);
  glVertex2f(r.max.x, r.max.y);
  glTexCoord2f(0, 1);
  glVertex2f(r.min.x, r.max.y);
  glEnd();
  // Texturing is left off, because a later untextured call does not switch it off itself and would
  // otherwise pick up the bound texture.
  glDisable(GL_TEXTURE_2D);
}

// Returns null for a missing context as well as for a context without a graphics device; the
// effects take null as "draw nothing" and still report success.
inline ViewportInterfaceC* viewport_in(DeviceContextC* devices) {
  DeviceInterfaceC* device = devices ? devices->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID) : nullptr;
  return device ? static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID)) : nullptr;
}

// The fields both test effects store after the effect base: a rectangle, a
// colour and a tag.
class RectEffectBase : public EffectC {
 public:
  RectEffectBase() = default;
  explicit RectEffectBase(EditableC* source) : EffectC(source) {}

  // The cast is unchecked: other must be an effect derived from this base. The same holds for
  // restore.
  void copy(const EditableC* other) override {
    EffectC::copy(other);
    take_fields(*static_cast<const RectEffectBase*>(other));
  }
  void restore(const EditableC* other) override {
    EffectC::restore(other);
    take_fields(*static_cast<const RectEffectBase*>(other));
  }
  // Chunk 0x1000 wraps what the effect base saves and 0x2000 holds the fields of this class. A
  // failure in either is gathered by the writer and comes back from result().
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x1000, 1);
    if (out.ok()) out.keep(EffectC::save(saver));
    out.end();
    out.begin(0x2000, 1);
    // The order is the format: load reads seven floats by position, the rectangle in v[0] to v[3]
    // and the colour in v[4] to v[6], and then the tag.
    for (float v : {rect.min.x, rect.min.y, rect.max.x, rect.max.y, r, g, b}) out.put(v);
    out.put(tag);
    out.end();
    return out.result();
  }
  int load(FileLoaderC* loader) override {
    return read_chunks(loader, [&](uint32_t id) {
      if (id == 0x1000) return EffectC::load(loader);
      // Ids this class does not know go to the derived class, whose default answer of 0 skips the
      // chunk.
      if (id != 0x2000) return load_extra(loader, id);
      FieldReaderC in(loader);
      float v[7];
      for (float& f : v) f = in.get<float>();
      tag = in.get<int32_t>();
      rect = RectC(Vector2C(v[0], v[1]), Vector2C(v[2], v[3]));
      r = v[4], g = v[5], b = v[6];
      return in.result();
    });
  }
  int get_gizmo_count() override { return 0; }
  GizmoC* get_gizmo(int) override { return nullptr; }
  void set_default_file(int, FileHandleC*) override {}
  ParamC* get_tool_param(int) override { return nullptr; }
  bool hit_test(const Vector2C&) override { return false; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  RectC get_bbox() override { return rect; }
  Matrix2C* get_corners() override { return &corners_; }

  RectC rect;
  float r = 1, g = 1, b = 1;
  int32_t tag = 0;

 protected:
  virtual int load_extra(FileLoaderC*, uint32_t) { return 0; }

 private:
  // Shared by copy and restore so both carry the same fields. A new field has to be added here
  // and, if it is to survive a document, in save and load too.
  void take_fields(const RectEffectBase& o) {
    rect = o.rect;
    r = o.r, g = o.g, b = o.b;
    tag = o.tag;
  }
  Matrix2C corners_;
};

// Fills its rectangle in its colour and counts the render under its tag.
class FillEffect : public RectEffectBase {
 public:
  FillEffect() = default;
  explicit FillEffect(EditableC* source) : RectEffectBase(source) {}
  FillEffect* create() override { return new FillEffect; }
  FillEffect* create_from(EditableC* source) override { return new FillEffect(source); }
  ClassIdC get_class_id() override { return kFillEffectId; }
  const char* get_class_name() override { return "Test Fill"; }
  int render(int, DeviceContextC* devices, TimeContextC*) override {
    // Counted before the viewport is looked up, so a render without a graphics device counts as
    // well. The map starts an unseen tag at 0.
    ++fill_renders[tag];
    ViewportInterfaceC* viewport = viewport_in(devices);
    if (!viewport) return 0;
    glColor3f(r, g, b);
    draw_rect(viewport, rect, false);
    return 0;
  }
};

// Shows the texture of the image file of its "Image" parameter over its
// rectangle, after asking the file for its frame.
class ImageEffect : public RectEffectBase {
 public:
  // Only this constructor makes the gizmo; the one taking a source leaves gizmo_ null.
  ImageEffect() : gizmo_(new_param_gizmo(this, "Image", 0)) {
    gizmo_->add_param(new_param_file(gizmo_, "Image", SuperClassIdC(0), ClassIdC(0, 0), 0, 8, true));
  }
  explicit ImageEffect(EditableC* source) : RectEffectBase(source) {}
  ImageEffect* create() override { return new ImageEffect; }
  ImageEffect* create_from(EditableC* source) override { return new ImageEffect(source); }
  ClassIdC get_class_id() override { return kImageEffectId; }
  const char* get_class_name() override { return "Test Image"; }
  int get_gizmo_count() override { return 1; }
  GizmoC* get_gizmo(int i) override { return i == 0 ? gizmo_ : nullptr; }
  void set_default_file(int time, FileHandleC* file) override { file_param()->set_file(time, file); }
  int save(FileSaverC* saver) override {
    int result = RectEffectBase::save(saver);
    FieldWriterC out(saver);
    // The base has written its chunks through a writer of its own, so its result is carried into
    // this one; otherwise a failure there would be lost.
    out.keep(result);
    // Read back by load_extra, which the base's load calls for this id.
    out.begin(0x3000, 1);
    if (gizmo_) out.save(gizmo_);
    out.end();
    return out.result();
  }
  int render(int time, DeviceContextC* devices, TimeContextC* time_context) override {
    FileHandleC* file = nullptr;
    int file_time = 0;
    // Yields both the file valid at this time and the time within that file, which is what the
    // file is asked to prepare.
    file_param()->get_file_time(time, &file, &file_time);
    ImportableC* importable = file ? file->get_importable() : nullptr;
    // The super class is checked first because the cast below is only valid for image importables.
    // A missing file or another kind ends the render without an error.
    if (!importable || importable->get_super_class_id() != IMAGE_IMPORTABLE_SUPERCLASS_ID) return 0;
    auto* image = static_cast<ImageImportableC*>(importable);
    // Comes before the viewport lookup, so the file is asked for its frame even when there is
    // nothing to draw on.
    image->prepare_frame(file_time, devices, time_context);
    ViewportInterfaceC* viewport = viewport_in(devices);
    if (!viewport) return 0;
    // Clears the binding so that the query below tells whether this image bound a texture; one
    // left over from earlier drawing would otherwise pass for it.
    glBindTexture(GL_TEXTURE_2D, 0);
    image->bind_texture_with_flags(devices->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID), kTextureClamp);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Without a texture the quad would be a plain white one; nothing is drawn.
    if (bound == 0) return 0;
    // White leaves the texels unchanged when the texture is multiplied by the current colour, as
    // OpenGL does by default.
    glColor3f(1, 1, 1);
    draw_rect(viewport, rect, true);
    glBindTexture(GL_TEXTURE_2D, 0);
    return 0;
  }
  ParamFileC* file_param() { return static_cast<ParamFileC*>(gizmo_->get_param(0)); }

 protected:
  ~ImageEffect() override {
    // Matches the constructors: an effect with a source did not make a gizmo, so only one without
    // a source releases it.
    if (gizmo_ && !get_source()) gizmo_->release();
  }
  int load_extra(FileLoaderC* loader, uint32_t id) override { return id == 0x3000 ? gizmo_->load(loader) : 0; }

 private:
  ParamGizmoC* gizmo_ = nullptr;
};

// A still image with no pixels: an entry of another class than "Scene".
class StillImage : public ImageImportableC {
 public:
  // Both factories return a plain new object; the class has no fields, so there is nothing to take
  // from a source.
  StillImage* create() override { return new StillImage; }
  StillImage* create_from(EditableC*) override { return new StillImage; }
  void copy(const EditableC*) override {}
  void restore(const EditableC*) override {}
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x1000, 1);
    // A fixed value, so the chunk is not empty. load opens and closes the chunks without reading
    // what is in them.
    out.put(int32_t(7));
    out.end();
    return out.result();
  }
  int load(FileLoaderC* loader) override { return read_chunks(loader, [](uint32_t) { return 0; }); }
  const char* get_file_name() override { return "still.png"; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  ClassIdC get_class_id() override { return kStillImageId; }
  const char* get_class_name() override { return "Still"; }
  const char* info_text() override { return ""; }
  void prepare_frame(int, DeviceContextC*, TimeContextC*) override {}
  int get_duration(TimeContextC*) override { return -1; }
  float get_start_time(TimeContextC*) override { return 0; }
  float get_end_time(TimeContextC*) override { return 0; }
  ClassIdC get_default_effect_class() override { return kImageEffectId; }
  float get_width() override { return 2; }
  float get_height() override { return 2; }
  int get_data_width() override { return 0; }
  int get_data_height() override { return 0; }
  int get_pitch() override { return 0; }
  int get_bits_per_pixel() override { return 0; }
  void* get_data() override { return nullptr; }
  // Binds nothing, so an ImageEffect showing this file finds texture 0 bound and returns without
  // drawing.
  void bind_texture_with_flags(DeviceInterfaceC*, uint32_t) override {}
};

// Describes a test class to the registry and makes its objects. kType is the class type reported
// to the registry, 1 for the effects and 2 for the still image below; the name also serves as the
// description.
template <class T, int kType>
class TestDescT : public PluginClass::StaticClassDescC {
 public:
  constexpr TestDescT(ClassIdC id, uint32_t super_id, const char* name)
      : StaticClassDescC(PluginClass::ClassInfoS{kType, id, SuperClassIdC(super_id), name, name, "", nullptr, 0,
                                                 nullptr}) {}
  // The nothrow form makes a failed allocation come back as null instead of an exception.
  DataBlockC* create() override { return new (std::nothrow) T; }
};

// These live for the whole program because the registry is given their addresses, not copies.
inline TestDescT<FillEffect, 1> fill_desc(kFillEffectId, class_ids::kSuperEffect, "Test Fill");
inline TestDescT<ImageEffect, 1> image_effect_desc(kImageEffectId, class_ids::kSuperEffect, "Test Image");
inline TestDescT<StillImage, 2> still_desc(kStillImageId, class_ids::kSuperImageImportable, "Still");

// The registry a composition of these tests loads through.
inline void register_test_classes(ClassRegistryC* registry) {
  registry->register_class(opengl_device_desc());
  registry->register_class(&fill_desc);
  registry->register_class(&image_effect_desc);
  registry->register_class(&still_desc);
  scene_plugins::register_classes(registry);
}

// The layer gets its on-time before it joins the scene, and is returned so that effects can be put
// on it.
inline LayerC* add_layer(SceneC* scene) {
  LayerC* layer = new LayerC(scene);
  switch_on(layer->get_time_segment());
  scene->add_layer(layer);
  return layer;
}

// Added to a new layer of the scene, so index 0 is the last layer added.
template <class E>
E* add_effect(SceneC* scene, E* effect) {
  // The effect has a time segment of its own beside the layer's, so both are switched on.
  switch_on(effect->get_time_segment());
  add_layer(scene)->add_effect(effect);
  return effect;
}

// Returns a new effect that belongs to no layer yet; add_effect is the usual next step. The tag
// selects its counter in fill_renders.
inline FillEffect* fill(const RectC& rect, float r, float g, float b, int tag = 0) {
  FillEffect* effect = new FillEffect;
  effect->rect = rect;
  effect->r = r, effect->g = g, effect->b = b;
  effect->tag = tag;
  return effect;
}

inline RectC rect(float x0, float y0, float x1, float y1) { return RectC(Vector2C(x0, y0), Vector2C(x1, y1)); }

inline GizmoC* gizmo(EffectC* effect, int index) { return effect->get_gizmo(index); }

inline void set_vector(EffectC* effect, int param, Vector2C value) {
  auto* p = static_cast<ParamVector2C*>(gizmo(effect, 0)->get_param(param));
  // Type 3 is what the vector parameters report, which guards the cast above against a wrong
  // index. A failed ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(p->get_type(), 3);
  p->set_value(0, &value);
}

inline void set_clear(SceneEffectC* effect, int value) {
  // Gizmo 1, parameter 1 is "Clear Layout", where 0 is Off and 1 is On.
  auto* p = static_cast<ParamIntC*>(gizmo(effect, 1)->get_param(1));
  ASSERT_EQ(p->get_type(), 1);
  p->set_value(0, &value);
}

// The Scene parameter's file, set as the loader's patch would: unchecked.
inline void point_scene_param(SceneEffectC* effect, FileHandleC* file) {
  auto* p = static_cast<ParamFileC*>(gizmo(effect, 1)->get_param(0));
  p->set_file(0, file);
}

// A Scene Effect showing the file at Position p, Scale s.
inline SceneEffectC* scene_effect(FileHandleC* file, Vector2C position, Vector2C scale) {
  // Descriptor 2 is the Scene Effect, 0 the "Scene" file and 1 "Scene to Image".
  SceneEffectC* effect = static_cast<SceneEffectC*>(scene_plugins::descriptor(2)->create());
  set_vector(effect, 0, position);
  set_vector(effect, 1, scale);
  // Without a file the Scene parameter is left as created, which the tests use for the effect's
  // no-file shape.
  if (file) effect->set_default_file(0, file);
  return effect;
}

inline SceneImportC* new_scene_file(int width, int height, ColorC colour) {
  auto* file = static_cast<SceneImportC*>(scene_plugins::descriptor(0)->create());
  // The file is set up as a new composition first; size and colour are then written over what that
  // gave it.
  file->create_new(nullptr);
  file->get_scene()->set_layout_size(width, height);
  file->get_scene()->set_layout_color(colour);
  return file;
}

// A composition with its files and an OpenGL device entry, as the writer saves it.
struct ModelS {
  // Members are destroyed in reverse order: the devices go first, then the files, and the outer
  // scene last.
  Released<SceneC> scene{new SceneC};
  Released<FileListC> files{new FileListC};
  std::unique_ptr<DeviceContextC> devices{new DeviceContextC};

  FileHandleC* add_scene(int width, int height, ColorC colour) {
    return files->add_file(new_scene_file(width, height, colour), 0);
  }
  // Both casts are unchecked, so the handle must be one of a "Scene" file, such as add_scene
  // returns.
  SceneC* nested(FileHandleC* file) { return static_cast<SceneImportC*>(file->get_importable())->get_scene(); }

  Bytes bytes() {
    // Added on the first call only, so calling bytes() again does not store a second device entry.
    if (devices->get_count() == 0) devices->add(static_cast<DeviceInterfaceC*>(opengl_device_desc()->create()));
    Bytes out;
    // An EXPECT, so a failed save marks the test as failed but the bytes written so far are still
    // returned.
    EXPECT_EQ(save_document(&out, {scene.get(), files.get(), nullptr, devices.get()}), 0);
    return out;
  }
};

// A "Scene to Image" linked to the handle through its stored index and the
// loader's patch, the one way a link is made.
inline void link(SceneToImageImportC* image, FileHandleC* file, const char* name = "linked") {
  MemorySaverC saver;
  saver.open_memory(kCompositionMagic, kCompositionMagicLength);
  saver.begin_chunk(0x7F00, 1);
  saver.begin_chunk(0x1000, 1);
  saver.write_string(name);
  // The value only has to name some file, since -1 would mean no link and no patch. It need not
  // match the file's place in a list, because the handle is put into the patch by hand below.
  int32_t index = 0;
  saver.write(&index, 4);
  saver.end_chunk();
  saver.end_chunk();
  saver.close();
  MemoryLoaderC loader(nullptr);
  ASSERT_EQ(loader.open_memory(saver.get_data(), int64_t(saver.get_size()), kCompositionMagic,
                               kCompositionMagicLength),
            0);
  // Opens just the 0x7F00 wrapper; the image's own load then walks the chunks inside it, as it
  // would within a document.
  ASSERT_EQ(loader.open_chunk(), 0);
  ASSERT_EQ(image->load(&loader), 0);
  ASSERT_EQ(loader.get_patch_count(), 1);
  *loader.get_patch_address(0) = file;
}

}  // namespace scene_test
