// Nested compositions drawn for real: compositions built in code, saved by
// the document writer, read back by the player and played on the OpenGL
// device through the frame traversal, with pixels read back.
#include <gtest/gtest.h>

#include <memory>

#include "devices/opengl/opengl_buffer.h"
#include "scene_support.h"
#include "tests/support/gl_device.h"

using namespace scene_test;

namespace {

const ColorC kBlackColour(0, 0, 0, 1);
const ColorC kRedColour(1, 0, 0, 1);

class NestedDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { fill_renders.clear(); }

  // Saves the model, reads it back through the player and opens its device
  // at the outer layout size.
  void load(ModelS& model) {
    const Bytes bytes = model.bytes();
    register_test_classes(player.get_registry());
    // An exact-size copy, so the sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    ASSERT_EQ(player.load_from_memory(block.get(), int(bytes.size())), 0);
    start(player.get_scene(), player.get_file_list(), player.get_device_context());
  }

  void start(SceneC* outer, FileListC* files, DeviceContextC* devices) {
    scene = outer;
    context = devices;
    device = static_cast<OpenGLDeviceC*>(devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER));
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(open_device(device, WINDOW_OVERLAPPED, scene->get_layout_width(), scene->get_layout_height(),
                            float(scene->get_layout_width()), float(scene->get_layout_height())));
    time.reset(new TimeContextC(scene->get_bpm(), scene->get_b(), scene->get_c()));
    scene->initialize_effects(1, devices, time.get());
    for (int i = 0; i < files->get_count(); ++i)
      if (ImportableC* importable = files->get_handle(i)->get_importable())
        importable->initialize(1, devices, time.get());
  }

  // One frame as the main loop draws it, left in the back buffer for reading.
  void frame(int t = 0) {
    fill_renders.clear();
    device->activate();
    device->begin_frame();
    device->clear(15, scene->get_layout_color(), 1.0f, 0);
    device->begin_draw();
    render_layers(*scene, t, context, time.get());
    device->end_draw();
    device->end_frame();
  }

  // A "Scene to Image" entry linked to the target.
  static FileHandleC* image_entry(ModelS& model, FileHandleC* target, SceneToImageImportC** made = nullptr) {
    auto* image = static_cast<SceneToImageImportC*>(scene_plugins::descriptor(1)->create());
    link(image, target);
    if (made) *made = image;
    return model.files->add_file(image, 0);
  }

  // An image effect on a new layer showing the file over the rectangle.
  static void show(SceneC* where, FileHandleC* file, const RectC& over) {
    ImageEffect* shows = add_effect(where, new ImageEffect);
    shows->rect = over;
    shows->set_default_file(0, file);
  }

  EffectC* outer_effect(int layer) { return scene->get_layer(layer)->get_effect(0); }

  void expect_pixels(std::initializer_list<std::pair<std::pair<int, int>, Rgb>> pixels) {
    for (const auto& [at, colour] : pixels) {
      const Rgb seen = read_rgb(at.first, at.second);
      EXPECT_TRUE(near_rgb(seen, colour)) << "at " << at.first << "," << at.second << ": " << seen[0] << " "
                                          << seen[1] << " " << seen[2];
    }
  }

  // The nested composition of the pixel tests: 640x480 red with its lower-left quarter green.
  static FileHandleC* red_with_green_quarter(ModelS& model) {
    FileHandleC* file = model.add_scene(640, 480, kRedColour);
    add_effect(model.nested(file), fill(rect(0, 0, 320, 240), 0, 1, 0, 1));
    return file;
  }

  PlayerC player;
  SceneC* scene = nullptr;
  DeviceContextC* context = nullptr;
  OpenGLDeviceC* device = nullptr;
  std::unique_ptr<TimeContextC> time;
};

// Red over (160..480, 120..360), green in its lower-left quarter, black outside.
const std::initializer_list<std::pair<std::pair<int, int>, Rgb>> kNestedPicture = {
    {{200, 300}, kRed},   {{400, 200}, kRed},   {{470, 350}, kRed},   {{330, 130}, kRed},
    {{170, 130}, kGreen}, {{310, 230}, kGreen}, {{165, 235}, kGreen}, {{150, 240}, kBlack},
    {{490, 240}, kBlack}, {{320, 110}, kBlack}, {{320, 370}, kBlack}, {{5, 5}, kBlack}};

TEST_F(NestedDrawTest, SceneEffectPlaysTheCompositionInsideItsRectangle) {
  ModelS model;
  FileHandleC* nested = red_with_green_quarter(model);
  add_effect(model.scene.get(), scene_effect(nested, Vector2C(320, 240), Vector2C(0.5f, 0.5f)));
  load(model);
  frame();
  expect_pixels(kNestedPicture);
  EXPECT_EQ(fill_renders[1], 1);
  ViewportInterfaceC* viewport = viewport_of(device);
  EXPECT_EQ(viewport->get_layout_rect()->max, Vector2C(640, 480));
  EXPECT_EQ(viewport->get_layout_rect()->min, Vector2C(0, 0));
  EXPECT_EQ(viewport->get_viewport_rect()->max, Vector2C(640, 480));
  EXPECT_EQ(viewport->get_viewport_rect()->min, Vector2C(0, 0));

  // Clear Layout Off: the outer picture shows through where the nested layers draw nothing.
  set_clear(static_cast<SceneEffectC*>(outer_effect(0)), 0);
  frame();
  expect_pixels({{{400, 200}, kBlack}, {{200, 300}, kBlack}, {{170, 130}, kGreen}, {{310, 230}, kGreen}});
}

TEST_F(NestedDrawTest, SceneEffectIsCutToTheOuterViewport) {
  ModelS model;
  FileHandleC* nested = red_with_green_quarter(model);
  // Half of it lies left of the window.
  add_effect(model.scene.get(), scene_effect(nested, Vector2C(100, 240), Vector2C(0.5f, 0.5f)));
  load(model);
  frame();
  expect_pixels({{{5, 130}, kGreen}, {{90, 230}, kGreen}, {{110, 130}, kRed}, {{5, 350}, kRed},
                 {{250, 350}, kRed}, {{270, 240}, kBlack}, {{5, 370}, kBlack}, {{5, 110}, kBlack}});
}

TEST_F(NestedDrawTest, SceneToImageHandsTheCompositionToAnImageEffect) {
  ModelS model;
  FileHandleC* nested = red_with_green_quarter(model);
  show(model.scene.get(), image_entry(model, nested), rect(160, 120, 480, 360));
  load(model);
  frame();
  expect_pixels(kNestedPicture);
  EXPECT_EQ(fill_renders[1], 1);
  // The next frame draws it again into the same buffer.
  frame(100);
  expect_pixels(kNestedPicture);
  EXPECT_EQ(fill_renders[1], 1);
}

// A device whose buffers never initialise.
class FailingBuffer : public OpenGLBufferC {
 public:
  bool init(int, int, int) override { return false; }
};

class FailingBufferDevice : public OpenGLDeviceC {
 public:
  BufferInterfaceC* create_buffer() override { return new FailingBuffer; }
};

TEST_F(NestedDrawTest, FailedBufferShowsNothingAndTheNextDrawLandsInTheWindow) {
  ModelS model;
  FileHandleC* nested = red_with_green_quarter(model);
  SceneToImageImportC* image = nullptr;
  // Layer 0 is drawn last: the fill after the image.
  show(model.scene.get(), image_entry(model, nested, &image), rect(160, 120, 480, 360));
  add_effect(model.scene.get(), fill(rect(0, 0, 100, 100), 0, 0, 1, 2));
  model.devices->add(new FailingBufferDevice);
  start(model.scene.get(), model.files.get(), model.devices.get());
  EXPECT_EQ(image->get_buffer_index(), 0);
  EXPECT_EQ(scene_to_image::buffer_at(0), nullptr);
  frame();
  EXPECT_EQ(fill_renders[1], 0);
  EXPECT_EQ(fill_renders[2], 1);
  expect_pixels({{{50, 50}, kBlue}, {{320, 240}, kBlack}, {{200, 300}, kBlack}});
  model.files.reset();
}

// Crafted compositions that name each other or point at the wrong entries:
// they draw what they may, nothing where they must not, and never crash.
TEST_F(NestedDrawTest, SelfNamingSceneIsNotEnteredAgain) {
  ModelS model;
  FileHandleC* self = model.add_scene(640, 480, kRedColour);
  add_effect(model.nested(self), fill(rect(0, 0, 64, 64), 0, 1, 0, 1));
  add_effect(model.nested(self), scene_effect(self, Vector2C(320, 240), Vector2C(0.5f, 0.5f)));
  add_effect(model.scene.get(), scene_effect(self, Vector2C(320, 240), Vector2C(1, 1)));
  load(model);
  frame();
  EXPECT_EQ(fill_renders[1], 1);
  expect_pixels({{{10, 10}, kGreen}, {{320, 240}, kRed}});
}

TEST_F(NestedDrawTest, TwoFileCycleDrawsEachOnce) {
  ModelS model;
  FileHandleC* a = model.add_scene(640, 480, kRedColour);
  FileHandleC* b = model.add_scene(640, 480, kBlackColour);
  add_effect(model.nested(a), fill(rect(0, 0, 10, 10), 0, 1, 0, 1));
  add_effect(model.nested(a), scene_effect(b, Vector2C(320, 240), Vector2C(1, 1)));
  add_effect(model.nested(b), fill(rect(0, 0, 10, 10), 0, 1, 0, 2));
  add_effect(model.nested(b), scene_effect(a, Vector2C(320, 240), Vector2C(1, 1)));
  add_effect(model.scene.get(), scene_effect(a, Vector2C(320, 240), Vector2C(1, 1)));
  load(model);
  frame();
  EXPECT_EQ(fill_renders[1], 1);
  EXPECT_EQ(fill_renders[2], 1);
}

TEST_F(NestedDrawTest, DeepChainStopsAfterEightLevels) {
  ModelS model;
  std::vector<FileHandleC*> chain;
  for (int i = 0; i < 20; ++i) chain.push_back(model.add_scene(640, 480, kBlackColour));
  for (int i = 0; i < 20; ++i) {
    add_effect(model.nested(chain[size_t(i)]), fill(rect(0, 0, 10, 10), 0, 1, 0, i + 1));
    if (i + 1 < 20)
      add_effect(model.nested(chain[size_t(i)]), scene_effect(chain[size_t(i) + 1], Vector2C(320, 240), Vector2C(1, 1)));
  }
  add_effect(model.scene.get(), scene_effect(chain[0], Vector2C(320, 240), Vector2C(1, 1)));
  load(model);
  frame();
  for (int level = 1; level <= 20; ++level) EXPECT_EQ(fill_renders[level], level <= 8 ? 1 : 0) << "level " << level;
  EXPECT_EQ(NestedPlayC::depth(), 0);
}

TEST_F(NestedDrawTest, LinksToFoldersAndOtherEntriesShowNothing) {
  ModelS model;
  FileHandleC* folder = model.files->add_folder("folder", 0);
  FileHandleC* still = model.files->add_file(new StillImage, 0);
  FileHandleC* nested = red_with_green_quarter(model);
  FileHandleC* good_image = image_entry(model, nested);
  std::vector<FileHandleC*> images;
  for (FileHandleC* target : {folder, still, good_image}) images.push_back(image_entry(model, target));
  // Scene Effects on a folder, an image entry and a "Scene to Image" entry.
  for (FileHandleC* target : {folder, still, good_image}) {
    SceneEffectC* effect = add_effect(model.scene.get(), scene_effect(nullptr, Vector2C(320, 240), Vector2C(1, 1)));
    point_scene_param(effect, target);
  }
  for (FileHandleC* image : images) show(model.scene.get(), image, rect(0, 0, 640, 480));
  load(model);
  frame();
  EXPECT_EQ(fill_renders[1], 0);
  expect_pixels({{{320, 240}, kBlack}, {{10, 10}, kBlack}, {{630, 470}, kBlack}});
  for (int layer = 0; layer < 3; ++layer) {
    auto* effect = static_cast<SceneEffectC*>(outer_effect(layer));
    EXPECT_EQ(effect->corner(0), Vector2C(295, 215)) << "layer " << layer;
  }
}

TEST_F(NestedDrawTest, ImageThatShowsItselfAndInnerImagesOnAHeldBuffer) {
  ModelS model;
  FileHandleC* inner = model.add_scene(600, 500, kBlackColour);
  FileHandleC* outer = model.add_scene(640, 480, kRedColour);
  FileHandleC* self_file = image_entry(model, outer);
  FileHandleC* inner_file = image_entry(model, inner);
  add_effect(model.nested(inner), fill(rect(0, 0, 10, 10), 0, 1, 0, 2));
  // The outer composition shows itself and the inner one, whose 512x512
  // buffer is the one it is drawn into.
  add_effect(model.nested(outer), fill(rect(0, 0, 10, 10), 0, 1, 0, 1));
  for (FileHandleC* file : {self_file, inner_file}) show(model.nested(outer), file, rect(0, 0, 320, 240));
  show(model.scene.get(), self_file, rect(0, 0, 640, 480));
  load(model);
  frame();
  EXPECT_EQ(fill_renders[1], 1);
  EXPECT_EQ(fill_renders[2], 0);
  expect_pixels({{{5, 5}, kGreen}, {{400, 300}, kRed}});
}

TEST_F(NestedDrawTest, EmptyHugeAndZeroScaleLayouts) {
  ModelS model;
  FileHandleC* empty = model.add_scene(0, 0, kRedColour);
  FileHandleC* huge = model.add_scene(100000, 100000, kRedColour);
  FileHandleC* normal = model.add_scene(640, 480, kRedColour);
  add_effect(model.nested(empty), fill(rect(0, 0, 10, 10), 0, 1, 0, 1));
  add_effect(model.nested(huge), fill(rect(0, 0, 10, 10), 0, 1, 0, 2));
  add_effect(model.nested(normal), fill(rect(0, 0, 10, 10), 0, 1, 0, 3));
  FileHandleC* huge_file = image_entry(model, huge);
  FileHandleC* empty_file = image_entry(model, empty);
  add_effect(model.scene.get(), scene_effect(empty, Vector2C(320, 240), Vector2C(1, 1)));
  add_effect(model.scene.get(), scene_effect(normal, Vector2C(320, 240), Vector2C(0, 0)));
  for (FileHandleC* file : {huge_file, empty_file}) show(model.scene.get(), file, rect(0, 0, 640, 480));
  load(model);
  frame();
  EXPECT_EQ(fill_renders[1], 0);
  EXPECT_EQ(fill_renders[2], 0);
  EXPECT_EQ(fill_renders[3], 0);
  expect_pixels({{{320, 240}, kBlack}, {{5, 5}, kBlack}});
  // Scale 0 still stores its corners, all on Position.
  auto* zero = static_cast<SceneEffectC*>(outer_effect(1));
  EXPECT_EQ(zero->corner(2), Vector2C(320, 240));

  // The huge one through a Scene Effect is drawn, far larger than the window.
  point_scene_param(static_cast<SceneEffectC*>(outer_effect(0)), player.get_file_list()->get_handle(1));
  frame();
  EXPECT_EQ(fill_renders[2], 1);
  expect_pixels({{{320, 240}, kRed}});
}

TEST_F(NestedDrawTest, DocumentSavesLoadsAndSavesTheSameBytes) {
  ModelS model;
  FileHandleC* nested = red_with_green_quarter(model);
  SceneEffectC* effect = add_effect(model.scene.get(), scene_effect(nested, Vector2C(3, 4), Vector2C(0.25f, 2)));
  set_clear(effect, 0);
  show(model.scene.get(), image_entry(model, nested), rect(1, 2, 3, 4));
  const Bytes first = model.bytes();
  load(model);
  Bytes second;
  ASSERT_EQ(save_document(&second, {player.get_scene(), player.get_file_list(), nullptr,
                                    player.get_device_context()}),
            0);
  EXPECT_EQ(second, first);
}

}  // namespace
