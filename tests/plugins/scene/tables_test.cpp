// The scene plug-ins without drawing: descriptors, corners and hit tests,
// times and texts, file references, the shared buffer table on a recording
// device, and chunk round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug.h"
#include "scene_support.h"
#include "tests/support/recording_device.h"

using namespace scene_test;

namespace {

// Checks the scene plug-ins through their public answers, with a device that writes buffer events
// to a log in place of drawing. The shared-buffer tests build several linked images, trigger one
// of them and compare the log and the table with the expected entries. The chunk tests save an
// object, load it into a second one, fill in the file patches as a document load would, and save
// again to compare bytes. The last test runs a whole document through the player. The log and the
// failing width are globals, so the fixture resets them before each of its tests.
std::vector<std::string> device_log;

// Stands in for a device buffer: creation, init and release leave a line in device_log, and init
// can be made to fail for one chosen width.
class RecordingBuffer : public BufferInterfaceC {
 public:
  DataBlockC* create() override { return new RecordingBuffer; }
  ClassIdC get_class_id() override { return ClassIdC(0x7E570000, 5); }
  const char* get_name() override { return "Recording Buffer"; }
  void set_device(GraphicsDeviceC*) override {}
  bool init(int flags, int width, int height) override {
    // Kept before the outcome is known, so the release line names the size even when init reported
    // failure.
    size_ = std::to_string(width) + "x" + std::to_string(height);
    device_log.push_back("init " + std::to_string(flags) + " " + size_);
    return width != fail_width;
  }
  void flush() override {}
  void bind_texture(DeviceInterfaceC*, int) override {}
  void read_pixels(int, void*) override {}

  // The default -1 matches no width the table asks for, so init succeeds until a test sets another
  // value.
  static inline int fail_width = -1;

 protected:
  ~RecordingBuffer() override { device_log.push_back("release " + size_); }

 private:
  std::string size_;
};

// The tests' recording device, handing out recording buffers.
class BufferDevice : public test_support::RecordingDevice {
 public:
  DataBlockC* create() override { return new BufferDevice; }
  ClassIdC get_class_id() override { return kRecordingDeviceId; }
  BufferInterfaceC* create_buffer() override {
    device_log.push_back("create");
    return new RecordingBuffer;
  }
};

// Gives each test a device context holding the logging device and a file list that takes in the
// images and their compositions.
class SharedTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_log.clear();
    RecordingBuffer::fail_width = -1;
    devices.add(new BufferDevice);
  }
  // A "Scene to Image" on a new composition of that layout.
  SceneToImageImportC* image_of(int width, int height) {
    FileHandleC* scene = files->add_file(new_scene_file(width, height, ColorC(0, 0, 0, 1)), 0);
    auto* image = static_cast<SceneToImageImportC*>(scene_plugins::descriptor(1)->create());
    // The image is linked before it joins the list, so it already has its layout size when a test
    // first triggers the table.
    link(image, scene);
    files->add_file(image, 0);
    return image;
  }
  std::string size_of(SceneToImageImportC* image) {
    int w = 0, h = 0;
    // "none" covers an index without an entry, such as -1 for an image the table passed over.
    if (!scene_to_image::buffer_size(image->get_buffer_index(), &w, &h)) return "none";
    return std::to_string(w) + "x" + std::to_string(h);
  }

  // Declared before the files so that it is destroyed after them: the images let go of their
  // buffers while the device still exists.
  DeviceContextC devices;
  Released<FileListC> files{new FileListC};
};

TEST(SceneDescriptors, TableOfTheThree) {
  struct Row {
    const char* name;
    int type;
    ClassIdC id;
    uint32_t super_id;
    const char* help;
  } rows[] = {
      {"Scene", 5, ClassIdC(0, 11), 0x2000000, "int://SceneImport.html"},
      {"Scene to Image", 4, ClassIdC(0, 12), 0x2000001, "int://SceneToImageImport.html"},
      {"Scene Effect", 1, ClassIdC(0, 10), 0x1000000, "int://SceneEffect.html"},
  };
  ClassRegistryC registry;
  scene_plugins::register_classes(&registry);
  // An ASSERT, because the loop below indexes the registry up to 2.
  ASSERT_EQ(registry.get_count(), 3);
  for (int i = 0; i < 3; ++i) {
    const Row& row = rows[i];
    PluginClass::ClassDescC* desc = registry.get_desc(i);
    // Compares addresses: the registry hands back the very descriptor objects, in the order of the
    // table.
    ASSERT_EQ(desc, scene_plugins::descriptor(i));
    EXPECT_STREQ(desc->name(), row.name);
    EXPECT_STREQ(desc->description(), row.name);
    EXPECT_EQ(desc->class_type(), row.type);
    EXPECT_EQ(desc->class_id(), row.id);
    EXPECT_EQ(desc->super_class_id().get_id(), row.super_id);
    EXPECT_STREQ(desc->help_file(), row.help);
    EXPECT_STREQ(desc->author(), registry.get_desc(0)->author());
    EXPECT_STREQ(desc->rights_notice(), registry.get_desc(0)->rights_notice());
    EXPECT_STREQ(desc->web_address(), registry.get_desc(0)->web_address());
    EXPECT_EQ(desc->extension_count(), 0);
    EXPECT_EQ(desc->extension(0), nullptr);
    EXPECT_EQ(desc->required_device_count(), 0);
    // Even with a count of 0 the call must return a valid pointer, here to an empty id, since it
    // is dereferenced.
    EXPECT_EQ(*desc->required_device(0), ClassIdC(0, 0));
    DataBlockC* object = desc->create();
    ASSERT_NE(object, nullptr);
    // Type 1 is the effect; the other two are importables. The branch picks the base class that
    // the cast needs, as the object arrives as a plain DataBlockC.
    if (row.type == 1) {
      EXPECT_EQ(static_cast<EffectC*>(object)->get_class_id(), row.id);
    } else {
      auto* importable = static_cast<ImportableC*>(object);
      EXPECT_EQ(importable->get_class_id(), row.id);
      EXPECT_EQ(importable->get_super_class_id().get_id(), row.super_id);
      EXPECT_STREQ(importable->get_class_name(), row.name);
    }
    object->release();
  }
  // Indexes just outside 0 to 2 on either side give null.
  EXPECT_EQ(scene_plugins::descriptor(3), nullptr);
  EXPECT_EQ(scene_plugins::descriptor(-1), nullptr);
}

TEST(SceneEffectParams, GizmosParametersAndTools) {
  Released<SceneEffectC> effect(scene_effect(nullptr, Vector2C(0, 0), Vector2C(1, 1)));
  ASSERT_EQ(effect->get_gizmo_count(), 2);
  EXPECT_STREQ(effect->get_gizmo(0)->get_name(), "Transform");
  EXPECT_STREQ(effect->get_gizmo(1)->get_name(), "Attributes");
  EXPECT_EQ(effect->get_gizmo(2), nullptr);
  // Gizmo and index say where the parameter is found, the rest what it must report. The ids
  // restart at 0 in each gizmo.
  struct Row {
    int gizmo, index, id, type, style;
    const char* name;
  } rows[] = {{0, 0, 0, 3, 0x81, "Position"}, {0, 1, 1, 3, 0x21, "Scale"},
              {1, 0, 0, 7, 8, "Scene"}, {1, 1, 1, 1, 2, "Clear Layout"}};
  for (const Row& row : rows) {
    ParamC* param = effect->get_gizmo(row.gizmo)->get_param(row.index);
    ASSERT_NE(param, nullptr) << row.name;
    EXPECT_STREQ(param->get_name(), row.name);
    EXPECT_EQ(param->get_id(), row.id) << row.name;
    EXPECT_EQ(param->get_type(), row.type) << row.name;
    EXPECT_EQ(param->get_style(), row.style) << row.name;
    // Tests the one bit, so other flags may be set beside it.
    EXPECT_TRUE(param->get_flags() & kParamAnimatable) << row.name;
  }
  auto* scene = static_cast<ParamFileC*>(effect->get_gizmo(1)->get_param(0));
  // The class filter admits only "Scene" files, id (0, 11), which is why the document test below
  // can expect a still image to be refused.
  EXPECT_EQ(scene->get_class_filter(), ClassIdC(0, 11));
  EXPECT_EQ(scene->get_super_class_filter().get_id(), 0u);
  auto* clear = static_cast<ParamIntC*>(effect->get_gizmo(1)->get_param(1));
  // Starts at a value that is neither Off nor On, so a get_value that wrote nothing would be
  // noticed.
  int value = -1;
  clear->get_value(0, &value);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(clear->get_label_count(), 2);
  EXPECT_STREQ(clear->get_label_name(0), "Off");
  EXPECT_STREQ(clear->get_label_name(1), "On");
  // Tools 1 and 3 map to Position and Scale; a tool without a parameter, such as 2, gives null.
  EXPECT_EQ(effect->get_tool_param(1), effect->get_gizmo(0)->get_param(0));
  EXPECT_EQ(effect->get_tool_param(3), effect->get_gizmo(0)->get_param(1));
  EXPECT_EQ(effect->get_tool_param(2), nullptr);
  // Scale is not clamped: (0, 0) is a value it holds.
  set_vector(effect.get(), 1, Vector2C(0, 0));
  Vector2C scale(1, 1);
  static_cast<ParamVector2C*>(effect->get_gizmo(0)->get_param(1))->get_value(0, &scale);
  EXPECT_EQ(scale, Vector2C(0, 0));
}

TEST(SceneEffectCorners, TransformCornersAndBounds) {
  Released<FileListC> files(new FileListC);
  FileHandleC* scene = files->add_file(new_scene_file(640, 480, ColorC(0, 0, 0, 1)), 0);
  // Each corner is the layout's corner measured from its centre, times scale, plus position. For
  // 640 x 480 at scale (2, 1) and position (100, 50), the left edge is -320 x 2 + 100 = -540 and
  // the top -240 + 50 = -190; the opposite corner is (740, 290).
  struct Row {
    Vector2C scale, position;
    bool with_file;
    Vector2C corners[4];
  } rows[] = {
      {{2, 1}, {100, 50}, true, {{-540, -190}, {740, -190}, {740, 290}, {-540, 290}}},
      {{0.5f, 0.5f}, {320, 240}, true, {{160, 120}, {480, 120}, {480, 360}, {160, 360}}},
      // Without a file: the 50 x 50 square around Position, scaled.
      {{1, 1}, {100, 100}, false, {{75, 75}, {125, 75}, {125, 125}, {75, 125}}},
      {{2, 1}, {0, 0}, false, {{-50, -25}, {50, -25}, {50, 25}, {-50, 25}}},
      // Scale 0 draws nothing, but the corners are still stored.
      {{0, 0}, {10, 20}, true, {{10, 20}, {10, 20}, {10, 20}, {10, 20}}},
  };
  for (const Row& row : rows) {
    Released<SceneEffectC> effect(scene_effect(row.with_file ? scene : nullptr, row.position, row.scale));
    // Rendering without devices draws nothing but still computes the corners, which are read only
    // after this call.
    effect->render(0, nullptr, nullptr);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(effect->corner(i), row.corners[i]) << "corner " << i << " at scale " << row.scale.x;
    // The box is spanned by corners 0 and 2, the opposite ends of the list.
    const RectC box = effect->get_bbox();
    EXPECT_EQ(box.min, row.corners[0]);
    EXPECT_EQ(box.max, row.corners[2]);
    // The matrix has the scale on its diagonal and the position in its third row.
    const Matrix2C* m = effect->get_corners();
    EXPECT_EQ(m->rows[0], Vector2C(row.scale.x, 0));
    EXPECT_EQ(m->rows[1], Vector2C(0, row.scale.y));
    EXPECT_EQ(m->rows[2], row.position);
  }
}

TEST(SceneEffectCorners, HitTests) {
  Released<FileListC> files(new FileListC);
  FileHandleC* scene = files->add_file(new_scene_file(640, 480, ColorC(0, 0, 0, 1)), 0);
  Released<SceneEffectC> effect(scene_effect(scene, Vector2C(100, 50), Vector2C(2, 1)));
  // Places the corners at (-540, -190) and (740, 290), so the points below lie one unit inside or
  // outside each edge.
  effect->render(0, nullptr, nullptr);
  struct Row {
    Vector2C point;
    bool inside;
  } rows[] = {{{100, 50}, true},   {{739, 289}, true},  {{-539, -189}, true}, {{741, 50}, false},
              {{-541, 50}, false}, {{100, 291}, false}, {{100, -191}, false},
              // Half-open in y: the lower edge belongs to the shape, the upper does not.
              {{0, -190}, true},   {{0, 290}, false}};
  for (const Row& row : rows)
    EXPECT_EQ(effect->hit_test(row.point), row.inside) << row.point.x << "," << row.point.y;

  // Inside means |x| + |y| below 10: (4, 4) gives 8 and is in, (6, 6) gives 12 and is out. (-9, 5)
  // gives 14 and is out, though the bounding box would accept it.
  const Vector2C diamond[4] = {{0, -10}, {10, 0}, {0, 10}, {-10, 0}};
  EXPECT_TRUE(point_in_quad(diamond, Vector2C(0, 0)));
  EXPECT_TRUE(point_in_quad(diamond, Vector2C(4, 4)));
  EXPECT_FALSE(point_in_quad(diamond, Vector2C(6, 6)));
  EXPECT_FALSE(point_in_quad(diamond, Vector2C(-9, 5)));
  // Before any render the corners all sit at the origin: nothing is inside.
  Released<SceneEffectC> fresh(scene_effect(nullptr, Vector2C(0, 0), Vector2C(1, 1)));
  EXPECT_FALSE(fresh->hit_test(Vector2C(0, 0)));
}

TEST(SceneImport, TimesTextsAndAnswers) {
  Released<SceneImportC> file(new_scene_file(640, 480, ColorC(0, 0, 0, 1)));
  SceneC* scene = file->get_scene();
  for (int i = 0; i < 3; ++i) add_layer(scene);
  EXPECT_STREQ(file->info_text(), "640 x 480, 3 layers");
  EXPECT_STREQ(file->get_file_name(), "Scene");
  // Duration is the raw length. End time is the length times the third tempo argument, divided by
  // 256: 20480 x 2 / 256 = 160.
  scene->set_length(20480);
  scene->set_tempo(120, 4, 2, 4);
  EXPECT_EQ(file->get_duration(nullptr), 20480);
  EXPECT_FLOAT_EQ(file->get_end_time(nullptr), 160.0f);
  EXPECT_FLOAT_EQ(file->get_start_time(nullptr), 0.0f);
  // Integer division toward zero: 100 x 3 / 256 = 1.17.
  scene->set_length(100);
  scene->set_tempo(120, 4, 3, 4);
  EXPECT_FLOAT_EQ(file->get_end_time(nullptr), 1.0f);
  // The product would overflow 32 bits.
  scene->set_length(0x7FFFFFFF);
  scene->set_tempo(120, 4, 256, 4);
  EXPECT_FLOAT_EQ(file->get_end_time(nullptr), float(0x7FFFFFFF));
  EXPECT_EQ(file->get_default_effect_class(), ClassIdC(0, 10));
  EXPECT_TRUE(file->is_animated());
  EXPECT_FALSE(file->import_file("x", nullptr));
  // Not even the same object counts as equal.
  EXPECT_FALSE(file->equals(file.get()));

  Released<SceneToImageImportC> image(static_cast<SceneToImageImportC*>(scene_plugins::descriptor(1)->create()));
  // A new image has no composition yet, so its duration, end time, width and reference count are
  // all 0.
  EXPECT_TRUE(image->create_new(nullptr));
  EXPECT_STREQ(image->get_file_name(), "Scene to Image");
  EXPECT_EQ(image->get_duration(nullptr), 0);
  EXPECT_FLOAT_EQ(image->get_end_time(nullptr), 0.0f);
  EXPECT_FLOAT_EQ(image->get_width(), 0.0f);
  EXPECT_EQ(image->get_file_reference_count(), 0);
  EXPECT_EQ(image->get_default_effect_class(), ClassIdC(0, 100));
  // Copied into a string, so that the text is compared with its earlier content and not with a
  // pointer to the same buffer.
  const std::string before = image->info_text();
  EXPECT_EQ(image->info_text(), before);  // unchanged without a composition

  Released<FileListC> files(new FileListC);
  FileHandleC* nested = files->add_file(new_scene_file(600, 500, ColorC(0, 0, 0, 1)), 0);
  // From here the image answers for the linked composition: its text, size, duration and end time
  // all come from there.
  link(image.get(), nested);
  EXPECT_STREQ(image->info_text(), "600 x 500");
  EXPECT_FLOAT_EQ(image->get_width(), 600.0f);
  EXPECT_FLOAT_EQ(image->get_height(), 500.0f);
  // No length or tempo was set on this composition, so 20480 and 160 are what a new one starts
  // with.
  EXPECT_EQ(image->get_duration(nullptr), 20480);
  EXPECT_FLOAT_EQ(image->get_end_time(nullptr), 160.0f);
  EXPECT_EQ(image->get_file_reference_count(), 1);
  EXPECT_EQ(image->get_file_reference(0), nested);
  EXPECT_EQ(image->get_file_reference(1), nullptr);
  // Linked or not, the image offers no pixels in memory.
  EXPECT_EQ(image->get_data(), nullptr);
  EXPECT_EQ(image->get_data_width(), 0);
}

TEST(SceneImport, SceneOfAnswersOnlyForSceneFiles) {
  Released<FileListC> files(new FileListC);
  FileHandleC* scene = files->add_file(new_scene_file(64, 64, ColorC(0, 0, 0, 1)), 0);
  FileHandleC* folder = files->add_folder("folder", 0);
  FileHandleC* still = files->add_file(new StillImage, 0);
  FileHandleC* image = files->add_file(static_cast<ImportableC*>(scene_plugins::descriptor(1)->create()), 0);
  // Null, a folder, a still image and an unlinked "Scene to Image" each give null; only a handle
  // holding a "Scene" file leads to a composition.
  EXPECT_EQ(scene_of(static_cast<FileHandleC*>(nullptr)), nullptr);
  EXPECT_EQ(scene_of(folder), nullptr);
  EXPECT_EQ(scene_of(still), nullptr);
  EXPECT_EQ(scene_of(image), nullptr);
  EXPECT_EQ(scene_of(scene), static_cast<SceneImportC*>(scene->get_importable())->get_scene());
}

TEST(SceneImport, FileReferencesInWalkOrder) {
  Released<FileListC> files(new FileListC);
  FileHandleC* a = files->add_file(new StillImage, 0);
  FileHandleC* b = files->add_file(new StillImage, 0);
  FileHandleC* c = files->add_file(new StillImage, 0);
  Released<SceneImportC> file(new_scene_file(64, 64, ColorC(0, 0, 0, 1)));
  SceneC* scene = file->get_scene();
  // Layer 0: a static file; layer 1: an animated parameter with keys on b, none and c.
  ImageEffect* first = add_effect(scene, new ImageEffect);
  first->set_default_file(0, a);
  ImageEffect* second = add_effect(scene, new ImageEffect);
  ParamFileC* animated = second->file_param();
  // Marked as animated before the keys are set, so the three times hold separate files; the walk
  // must then find both b and c.
  animated->add_flags(kParamAnimated);
  animated->set_file(0, b);
  animated->set_file(50, nullptr);
  animated->set_file(100, c);
  add_effect(scene, new ImageEffect);  // no file: no reference
  add_effect(scene, fill(rect(0, 0, 1, 1), 1, 1, 1));
  // One static file plus two keyed files make 3. The empty key, the effect without a file and the
  // fill effect, which has no gizmos, add nothing.
  ASSERT_EQ(file->get_file_reference_count(), 3);
  EXPECT_EQ(file->get_file_reference(0), a);
  EXPECT_EQ(file->get_file_reference(1), b);
  EXPECT_EQ(file->get_file_reference(2), c);
  EXPECT_EQ(file->get_file_reference(3), nullptr);
  EXPECT_EQ(file->get_file_reference(-1), nullptr);
}

TEST_F(SharedTableTest, EqualPowerOfTwoSizesShareOneBuffer) {
  // The expected sizes fit the nearest power of two per side: 640 is 128 from 512 but 384 from
  // 1024, so it becomes 512, while 800 is nearer to 1024. 640 x 480 and 600 x 500 both end at 512
  // x 512.
  SceneToImageImportC* a = image_of(640, 480);
  SceneToImageImportC* b = image_of(600, 500);
  SceneToImageImportC* c = image_of(800, 600);
  // One call on a sets up the entries for all the listed images, so b and c have their indexes
  // without being initialized themselves.
  a->initialize(1, &devices, nullptr);
  EXPECT_EQ(scene_to_image::buffer_count(), 2);
  EXPECT_EQ(size_of(a), "512x512");
  EXPECT_EQ(size_of(b), "512x512");
  EXPECT_EQ(a->get_buffer_index(), b->get_buffer_index());
  EXPECT_EQ(size_of(c), "1024x512");
  // Two creates for three images: the shared size is built once, in the order in which the images
  // were made.
  EXPECT_EQ(device_log, (std::vector<std::string>{"create", "init 1 512x512", "create", "init 1 1024x512"}));

  // Built: a second initialize and a prepare_frame change nothing.
  device_log.clear();
  b->initialize(1, &devices, nullptr);
  c->prepare_frame(0, &devices, nullptr);
  b->initialize(2, &devices, nullptr);
  EXPECT_TRUE(device_log.empty());

  // A flag of 0 passes the instance over: its index is -1, not a stale one
  // that now names another composition's entry.
  a->set_flag(0);
  b->set_flag(0);
  // With a and b passed over, the 512 x 512 entry has no user left and is released. The entry of c
  // moves from index 1 to 0 and keeps its buffer, as the log shows no new create.
  c->prepare_frame(0, &devices, nullptr);
  EXPECT_EQ(a->get_buffer_index(), -1);
  EXPECT_EQ(b->get_buffer_index(), -1);
  EXPECT_EQ(c->get_buffer_index(), 0);
  EXPECT_EQ(size_of(c), "1024x512");
  EXPECT_EQ(device_log, (std::vector<std::string>{"release 512x512"}));

  // The last instance releases each buffer once.
  device_log.clear();
  // Dropping the list releases its images; the last one to go empties the table.
  files.reset();
  EXPECT_EQ(scene_to_image::instance_count(), 0);
  EXPECT_EQ(scene_to_image::buffer_count(), 0);
  EXPECT_EQ(device_log, (std::vector<std::string>{"release 1024x512"}));
}

TEST_F(SharedTableTest, SizesWithoutABufferGetNoIndex) {
  // Zero, negative and oversized layouts are refused. 40000 is beyond what is accepted even with a
  // height of 16, while a width of 16384 still gets a buffer, even one row high.
  SceneToImageImportC* empty = image_of(0, 0);
  SceneToImageImportC* thin = image_of(640, -4);
  SceneToImageImportC* huge = image_of(100000, 100000);
  SceneToImageImportC* wide = image_of(40000, 16);
  SceneToImageImportC* fine = image_of(16384, 1);
  // Has no composition and therefore no size to ask for.
  auto* unlinked = static_cast<SceneToImageImportC*>(scene_plugins::descriptor(1)->create());
  files->add_file(unlinked, 0);
  unlinked->initialize(1, &devices, nullptr);
  for (SceneToImageImportC* image : {empty, thin, huge, wide, unlinked}) EXPECT_EQ(image->get_buffer_index(), -1);
  EXPECT_EQ(size_of(fine), "16384x1");
  // The five refused images leave no empty entries behind; the table holds just the one of fine.
  EXPECT_EQ(scene_to_image::buffer_count(), 1);
}

TEST_F(SharedTableTest, FailedInitLeavesTheEntryWithoutBuffer) {
  // 800 x 600 becomes 1024 wide and hits this value; 640 x 480 becomes 512 and is built normally.
  RecordingBuffer::fail_width = 1024;
  SceneToImageImportC* a = image_of(640, 480);
  SceneToImageImportC* c = image_of(800, 600);
  a->initialize(1, &devices, nullptr);
  // The buffer that failed is released at once, right after its init line.
  EXPECT_EQ(device_log,
            (std::vector<std::string>{"create", "init 1 512x512", "create", "init 1 1024x512", "release 1024x512"}));
  EXPECT_NE(scene_to_image::buffer_at(a->get_buffer_index()), nullptr);
  // The entry stays in the table, so c keeps index 1 although there is no buffer behind it.
  EXPECT_EQ(c->get_buffer_index(), 1);
  EXPECT_EQ(scene_to_image::buffer_at(1), nullptr);
  // Nothing to draw into, nothing to bind; no crash.
  c->prepare_frame(0, &devices, nullptr);
  c->bind_texture_with_flags(devices.get(0), 0);
}

TEST_F(SharedTableTest, WithoutDeviceNoBufferExists) {
  DeviceContextC none;
  SceneToImageImportC* a = image_of(640, 480);
  a->initialize(1, &none, nullptr);
  // The entry is made from the layout size alone, so an index of 0 does not promise a buffer.
  EXPECT_EQ(a->get_buffer_index(), 0);
  EXPECT_EQ(scene_to_image::buffer_at(0), nullptr);
  EXPECT_TRUE(device_log.empty());
  // Snapshots are not listed and release nothing of the table.
  EditableC* snapshot = a->clone();
  EXPECT_EQ(scene_to_image::instance_count(), 1);
  // The snapshot takes over the index of its source without being counted as an instance, so
  // releasing it leaves the count at 1.
  EXPECT_EQ(static_cast<SceneToImageImportC*>(snapshot)->get_buffer_index(), 0);
  snapshot->release();
  EXPECT_EQ(scene_to_image::instance_count(), 1);
}

// The object's chunks inside one wrapper chunk.
template <class T>
Bytes chunk_bytes(T* object) {
  // The wrapper puts the object's chunks one level down, where load_chunk_bytes expects them.
  MemorySaverC saver;
  saver.open_memory(kCompositionMagic, kCompositionMagicLength);
  saver.begin_chunk(0x7F00, 1);
  EXPECT_EQ(object->save(&saver), 0);
  saver.end_chunk();
  saver.close();
  // Copied out, because the saver that holds the data ends with this function.
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

// Opens the wrapper and lets the object read what is inside. The caller supplies the loader
// because the patches made during load are read from it, and filled in, after this returns.
template <class T>
int load_chunk_bytes(T* object, const Bytes& bytes, MemoryLoaderC* loader) {
  EXPECT_EQ(loader->open_memory(bytes.data(), int64_t(bytes.size()), kCompositionMagic, kCompositionMagicLength), 0);
  EXPECT_EQ(loader->open_chunk(), 0);
  return object->load(loader);
}

TEST(SceneChunks, EachClassSavesLoadsAndSavesTheSameBytes) {
  Released<FileListC> files(new FileListC);
  FileHandleC* nested = files->add_file(new_scene_file(320, 200, ColorC(0.5f, 0.25f, 0, 1)), 0);
  // The index stored for a reference to this file, which is why the patch below reports 0.
  nested->set_save_index(0);

  Released<SceneEffectC> effect(scene_effect(nested, Vector2C(12.5f, -3), Vector2C(0.5f, 2)));
  // Set to 0, away from its default of 1, so that a value lost in the round trip would show in the
  // bytes.
  set_clear(effect.get(), 0);
  effect->set_name("nested view");
  const Bytes effect_bytes = chunk_bytes(effect.get());
  Released<SceneEffectC> effect_back(static_cast<SceneEffectC*>(effect->create()));
  // No registry is needed here, as the effect's chunks name no class to create. The composition
  // further down holds a fill effect and gets one.
  MemoryLoaderC effect_loader(nullptr);
  EXPECT_EQ(load_chunk_bytes(effect_back.get(), effect_bytes, &effect_loader), 0);
  ASSERT_EQ(effect_loader.get_patch_count(), 1);
  EXPECT_EQ(effect_loader.get_patch_index(0), 0);
  *effect_loader.get_patch_address(0) = nested;
  // Valid only after the patch was filled in: until then the loaded effect has no file whose index
  // it could store.
  EXPECT_EQ(chunk_bytes(effect_back.get()), effect_bytes);
  EXPECT_STREQ(effect_back->get_name(), "nested view");

  Released<SceneToImageImportC> image(static_cast<SceneToImageImportC*>(scene_plugins::descriptor(1)->create()));
  link(image.get(), nested, "to image");
  const Bytes image_bytes = chunk_bytes(image.get());
  Released<SceneToImageImportC> image_back(static_cast<SceneToImageImportC*>(image->create()));
  MemoryLoaderC image_loader(nullptr);
  EXPECT_EQ(load_chunk_bytes(image_back.get(), image_bytes, &image_loader), 0);
  ASSERT_EQ(image_loader.get_patch_count(), 1);
  *image_loader.get_patch_address(0) = nested;
  // Loaded, patched and saved again in the same way, the image must give the same bytes, its name
  // and file index included.
  EXPECT_EQ(chunk_bytes(image_back.get()), image_bytes);
  EXPECT_STREQ(image_back->get_file_name(), "to image");

  // Unlinked: -1 is stored and no patch is made.
  Released<SceneToImageImportC> unlinked(static_cast<SceneToImageImportC*>(image->create()));
  const Bytes unlinked_bytes = chunk_bytes(unlinked.get());
  Released<SceneToImageImportC> unlinked_back(static_cast<SceneToImageImportC*>(image->create()));
  MemoryLoaderC unlinked_loader(nullptr);
  EXPECT_EQ(load_chunk_bytes(unlinked_back.get(), unlinked_bytes, &unlinked_loader), 0);
  // With -1 stored there is no file to find later, so the loader is asked for nothing.
  EXPECT_EQ(unlinked_loader.get_patch_count(), 0);

  auto* scene_file = static_cast<SceneImportC*>(nested->get_importable());
  // Gives the composition a layer and an effect, so that the round trip covers nested objects as
  // well as the layout.
  add_effect(scene_file->get_scene(), fill(rect(1, 2, 3, 4), 0.25f, 0.5f, 1, 9));
  const Bytes scene_bytes = chunk_bytes(scene_file);
  Released<SceneImportC> scene_back(scene_file->create());
  ClassRegistryC registry;
  register_test_classes(&registry);
  MemoryLoaderC scene_loader(&registry);
  EXPECT_EQ(load_chunk_bytes(scene_back.get(), scene_bytes, &scene_loader), 0);
  EXPECT_EQ(chunk_bytes(scene_back.get()), scene_bytes);
  // The text has no singular form: one layer also reads "layers".
  EXPECT_STREQ(scene_back->info_text(), "320 x 200, 1 layers");
}

TEST(SceneChunks, SnapshotsShareAndCopiesOwn) {
  Released<FileListC> files(new FileListC);
  FileHandleC* nested = files->add_file(new_scene_file(320, 200, ColorC(0, 0, 0, 1)), 0);
  Released<SceneEffectC> effect(scene_effect(nested, Vector2C(1, 2), Vector2C(3, 4)));
  Released<SceneEffectC> snapshot(static_cast<SceneEffectC*>(effect->clone()));
  // A clone points at the same gizmos as its source, whereas a duplicate has gizmos of its own.
  EXPECT_EQ(snapshot->get_gizmo(0), effect->get_gizmo(0));
  Released<SceneEffectC> copy(static_cast<SceneEffectC*>(effect->duplicate()));
  EXPECT_NE(copy->get_gizmo(0), effect->get_gizmo(0));
  copy->render(0, nullptr, nullptr);
  // Half of 320 x 200 at scale (3, 4) is (480, 400), and the position adds (1, 2). The size also
  // shows that the copy kept its file; without one the corner would be -25 x 3 + 1 = -74 in x.
  EXPECT_EQ(copy->corner(0), Vector2C(-480 + 1, -400 + 2));

  auto* scene_file = static_cast<SceneImportC*>(nested->get_importable());
  add_effect(scene_file->get_scene(), fill(rect(0, 0, 1, 1), 1, 1, 1));
  Released<SceneImportC> scene_snapshot(static_cast<SceneImportC*>(scene_file->clone()));
  // The same rule for compositions: the snapshot shares the layer object, the duplicate has
  // another one but the same number of layers.
  EXPECT_EQ(scene_snapshot->get_scene()->get_layer(0), scene_file->get_scene()->get_layer(0));
  Released<SceneImportC> scene_copy(static_cast<SceneImportC*>(scene_file->duplicate()));
  EXPECT_NE(scene_copy->get_scene()->get_layer(0), scene_file->get_scene()->get_layer(0));
  EXPECT_EQ(scene_copy->get_scene()->get_layer_count(), 1);
}

// A file parameter pointed at a file its filters refuse, as a damaged or
// hand-made composition can store it: the filter is lifted for the edit and
// put back, so the file and the filter are both saved.
void point_past_the_filter(ParamFileC* param, FileHandleC* file) {
  // Remembered so that exactly the same filter is put back afterwards; it has to be lifted while
  // the file is set.
  const ClassIdC filter = param->get_class_filter();
  param->set_class_filter(ClassIdC());
  param->set_file(0, file);
  param->set_class_filter(filter);
}

// Gizmo 1, parameter 0 is the Scene parameter; effect must be a Scene Effect, as nothing here
// checks it.
ParamFileC* scene_param_of(EffectC* effect) {
  return static_cast<ParamFileC*>(effect->get_gizmo(1)->get_param(0));
}

// After patching, the document load drops the files that filters refuse, in
// the composition and in every nested "Scene" file, and keeps the rest.
TEST(SceneDocument, LoadDropsRefusedFilesAtEveryLevel) {
  ModelS model;
  FileHandleC* nested = model.add_scene(64, 32, ColorC(1, 0, 0, 1));
  FileHandleC* picture = model.files->add_file(static_cast<ImportableC*>(still_desc.create()), 0);
  SceneC* inner = model.nested(nested);
  // The one reference in the outer scene that fits the filter and must survive the load.
  add_effect(model.scene.get(), scene_effect(nested, Vector2C(320, 240), Vector2C(1, 1)));
  point_past_the_filter(scene_param_of(add_effect(model.scene.get(), scene_effect(nullptr, Vector2C(0, 0), Vector2C(1, 1)))),
                        picture);
  // The same mismatch one level down, so that the clean-up has to reach into nested files too.
  point_past_the_filter(scene_param_of(add_effect(inner, scene_effect(nullptr, Vector2C(0, 0), Vector2C(1, 1)))), picture);
  ImageEffect* shown = add_effect(inner, static_cast<ImageEffect*>(image_effect_desc.create()));
  // A matching use of the same picture inside the nested scene: the drop must depend on the
  // parameter's filter, not on the file.
  shown->set_default_file(0, picture);
  const Bytes bytes = model.bytes();

  PlayerC player;
  // Registered before the load, which creates the effects and files through this registry.
  register_test_classes(player.get_registry());
  // In place before the load starts, as the messages counted at the end are written while it runs.
  platform::DebugCapture debug;
  ASSERT_EQ(player.load_from_memory(bytes.data(), int(bytes.size())), 0);
  FileListC* files = player.get_file_list();
  // Both files stay in the list, in the order they were added; only the references to the picture
  // are dropped.
  ASSERT_EQ(files->get_count(), 2);
  FileHandleC* loaded_nested = files->get_handle(0);
  FileHandleC* loaded_picture = files->get_handle(1);
  SceneC* outer = player.get_scene();
  ASSERT_EQ(outer->get_layer_count(), 2);
  SceneC* loaded_inner = static_cast<SceneImportC*>(loaded_nested->get_importable())->get_scene();
  ASSERT_NE(loaded_inner, nullptr);
  ASSERT_EQ(loaded_inner->get_layer_count(), 2);
  // The effect of the layer added first is found at index 0. A refused file
  // reads as none while the filter holds; lifting it shows what the field
  // keeps: nothing once dropped.
  auto kept_file = [](ParamFileC* param) {
    // The filter is not put back, so this changes the parameter. It is applied only to the two
    // whose file should be gone.
    param->set_class_filter(ClassIdC());
    return param->get_file(0);
  };
  // Read with its filter still in place: a fitting file is returned as it is.
  EXPECT_EQ(scene_param_of(outer->get_layer(0)->get_effect(0))->get_file(0), loaded_nested);
  EXPECT_EQ(kept_file(scene_param_of(outer->get_layer(1)->get_effect(0))), nullptr);
  EXPECT_EQ(kept_file(scene_param_of(loaded_inner->get_layer(0)->get_effect(0))), nullptr);
  auto* image_param = static_cast<ParamFileC*>(loaded_inner->get_layer(1)->get_effect(0)->get_gizmo(0)->get_param(0));
  EXPECT_EQ(image_param->get_file(0), loaded_picture);
  // Each drop is reported once.
  const std::string text = debug.text();
  size_t drops = 0;
  // Each search starts one character after the last hit, so every occurrence is counted once.
  for (size_t at = text.find("dropped a file"); at != std::string::npos; at = text.find("dropped a file", at + 1)) ++drops;
  // One drop in the outer scene and one in the nested scene.
  EXPECT_EQ(drops, 2u);
}

}  // namespace
