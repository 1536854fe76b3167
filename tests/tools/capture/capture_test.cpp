#include <GL/gl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/register_builtin_classes.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "engine/classes/descriptor_base.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/player/document.h"
#include "engine/model/controller.h"
#include "engine/model/effect.h"
#include "engine/model/gizmo.h"
#include "engine/io/field_io.h"
#include "engine/model/file_list.h"
#include "engine/model/layer.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "engine/model/time_segment.h"
#include "platform/message_box.h"
#include "tests/engine/document_support.h"
#include "tests/engine/module_fixture.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/tools/capture/capture_support.h"
#include "tools/capture/capture.h"
#include "scenegraph/math/color_rgb.h"
#include "plugins/image/image_rescale.h"
#include "scenegraph/math/vector3f.h"
#include "tools/make_demo/demo.h"
#include "tools/make_demo/demo_extended_image.h"
#include "tools/make_demo/demo_scene.h"
#include "tools/make_demo/demo_sceneplayer.h"
#include "tools/make_demo/demo_showcase.h"
#include "tools/make_demo/demo_surfaces.h"
#include "tools/make_scene/animated_scene.h"
#include "tools/make_scene/bump_scene.h"
#include "tools/make_scene/partition_scenes.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/stage.h"
#include "tools/make_scene/showcase_scene.h"
#include "tools/make_scene/surfaces_scene.h"
#include "tests/support/released.h"

namespace {

using capture_support::DemoViewS;
using capture_support::capture_at;
using capture_support::capture_scene;
using capture_support::kLayoutRgb;
using capture_support::near;
using capture_support::PictureS;
using capture_support::read_png;
using capture_support::Rgb;
using capture_support::run;
constexpr Rgb kGreen{0, 255, 0};
constexpr int kWidth = 320, kHeight = 240;
// Where the test effect draws, in layout units (y up).
constexpr float kBoxX0 = 80, kBoxY0 = 60, kBoxX1 = 240, kBoxY1 = 180;

// Set, the box leaves an OpenGL error behind after drawing, as a faulty
// effect would.
bool box_leaves_an_error = false;

// Draws a green box; saves only its effect base (name, flags, segment).
class BoxEffect : public EffectC {
 public:
  BoxEffect() {}
  explicit BoxEffect(EditableC* source) : EffectC(source) {}
  BoxEffect* create() override { return new BoxEffect; }
  BoxEffect* create_from(EditableC* source) override { return new BoxEffect(source); }
  int save(FileSaverC* saver) override {
    FieldWriterC out(saver);
    out.begin(0x1000, 1);
    out.keep(EffectC::save(saver));
    out.end();
    return out.result();
  }
  int load(FileLoaderC* loader) override {
    return document_support::read_chunks(loader, [&](uint32_t id) { return id == 0x1000 ? EffectC::load(loader) : 0; });
  }
  int get_gizmo_count() override { return 0; }
  GizmoC* get_gizmo(int) override { return nullptr; }
  ClassIdC get_class_id() override { return ClassIdC(0x7E57, 1); }
  const char* get_class_name() override { return "Box"; }
  void set_default_file(int, FileHandleC*) override {}
  ParamC* get_tool_param(int) override { return nullptr; }
  bool hit_test(const Vector2C&) override { return false; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  // As effects draw: an orthographic projection of its rectangle, which also clips to it.
  int render(int, DeviceContextC* devices, TimeContextC*) override {
    DeviceInterfaceC* device = devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER);
    auto* viewport = device ? static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID)) : nullptr;
    if (!viewport) return 0;
    const RectC rect(Vector2C(0, 0), Vector2C(kWidth, kHeight));
    viewport->set_ortho(&rect, 0, kWidth, kHeight, 0, -1, 1);
    glDisable(GL_TEXTURE_2D);
    glColor3ub(0, 255, 0);
    glRectf(kBoxX0, kBoxY0, kBoxX1, kBoxY1);
    if (box_leaves_an_error) glEnable(0);  // no such capability: GL_INVALID_ENUM
    return 0;
  }
  RectC get_bbox() override { return RectC(); }
  Matrix2C* get_corners() override { return &corners_; }

 private:
  Matrix2C corners_;
};

constexpr PluginClass::ClassInfoS kBoxInfo{
    1, ClassIdC(0x7E57, 1), EFFECT_SUPERCLASS_ID, "Box", "Test box", "", nullptr, 0, nullptr};

class BoxDescC : public PluginClass::StaticClassDescC {
 public:
  constexpr BoxDescC() : StaticClassDescC(kBoxInfo) {}
  DataBlockC* create() override { return new BoxEffect; }
};
BoxDescC box_desc;

using test_support::Released;

// Layer active over [0, 4 s) at 2048 ticks a second; the box at
// [1 s, 2 s) and [3 s, 3.5 s) of the layer's time.
void write_composition(const std::string& path) {
  Released<SceneC> scene{new SceneC};
  Released<FileListC> files{new FileListC};
  scene.get()->set_layout_size(kWidth, kHeight);
  scene.get()->set_layout_color(ColorC(0.2f, 0.4f, 0.6f, 1));
  LayerC* layer = new LayerC(scene.get());
  layer->get_time_segment()->add_key(0);
  layer->get_time_segment()->add_key(4 * 2048);
  scene.get()->add_layer(layer);
  BoxEffect* box = new BoxEffect;
  for (int key : {2048, 2 * 2048, 3 * 2048, 3 * 2048 + 1024}) box->get_time_segment()->add_key(key);
  layer->add_effect(box);

  ClassRegistryC registry;
  register_builtin_classes(&registry);
  DeviceContextC devices;
  devices.add(static_cast<DeviceInterfaceC*>(registry.create_instance(CLASS_OPENGL_DEVICEDRIVER)));
  ASSERT_EQ(save_document(path.c_str(), {scene.get(), files.get(), nullptr, &devices}), 0);
}

// The box's composition written into the folder and loaded by the player
// with the built-in classes and the box's.
void load_box_composition(const module_fixture::TempFolder& folder, PlayerC& player) {
  const std::string composition = folder.file("box.dmo");
  write_composition(composition);
  register_builtin_classes(player.get_registry());
  player.get_registry()->register_class(&box_desc);
  ASSERT_EQ(player.load_from_file(composition.c_str()), 0);
}

TEST(Capture, TheLayoutColourAndTheSegmentedEffectShowAtTheirTimes) {
  module_fixture::TempFolder folder;
  PlayerC player;
  load_box_composition(folder, player);
  ASSERT_TRUE(player.get_scene());

  struct CaseS {
    double seconds;
    bool box;
  } cases[] = {{0.5, false}, {1.0, true}, {1.9, true}, {2.0, false}, {3.25, true}, {3.5, false}, {4.5, false}};
  std::vector<ShotS> shots;
  for (const CaseS& c : cases)
    shots.push_back({player.ticks_at(c.seconds * 1000.0), folder.file(std::to_string(shots.size()) + ".png")});
  std::string error;
  ASSERT_EQ(capture_frames(player, shots, &error), 0) << error;

  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(cases[i].seconds);
    PictureS picture = read_png(shots[i].path);
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    // Rows run top down; layout y runs up.
    EXPECT_TRUE(near(picture.at(kWidth / 2, kHeight / 2), cases[i].box ? kGreen : kLayoutRgb));
    EXPECT_TRUE(near(picture.at(int(kBoxX0) + 2, kHeight - int(kBoxY1) + 2), cases[i].box ? kGreen : kLayoutRgb));
    EXPECT_TRUE(near(picture.at(int(kBoxX0) - 3, kHeight / 2), kLayoutRgb));
    for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}, {5, kHeight - 5}})
      EXPECT_TRUE(near(picture.at(x, y), kLayoutRgb)) << x << "," << y;
  }
}

// A frame that leaves an OpenGL error behind fails the capture, naming the
// error and the frame; that frame is still written, the next is not. Frames
// before it (the box not drawn) pass.
TEST(Capture, AFrameThatLeavesAnOpenGLErrorFailsTheCapture) {
  module_fixture::TempFolder folder;
  PlayerC player;
  load_box_composition(folder, player);
  ASSERT_TRUE(player.get_scene());
  const std::vector<ShotS> shots = {{player.ticks_at(500.0), folder.file("before.png")},
                                    {player.ticks_at(1500.0), folder.file("faulty.png")},
                                    {player.ticks_at(3250.0), folder.file("after.png")}};
  box_leaves_an_error = true;
  std::string error;
  const int result = capture_frames(player, shots, &error);
  box_leaves_an_error = false;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(error, "OpenGL error 0x0500 after the frame at tick " + std::to_string(shots[1].time) + " (" +
                       shots[1].path + ")");
  EXPECT_TRUE(near(read_png(shots[0].path).at(kWidth / 2, kHeight / 2), kLayoutRgb));
  EXPECT_TRUE(near(read_png(shots[1].path).at(kWidth / 2, kHeight / 2), kGreen));
  EXPECT_FALSE(std::ifstream(shots[2].path).good());
  // The same composition without the fault captures cleanly.
  EXPECT_EQ(capture_frames(player, shots, &error), 0) << error;
}

// The embedded demo at that time, captured by the tool without options.
PictureS capture_demo(const char* seconds) {
  module_fixture::TempFolder folder;
  const std::string out = folder.file("demo.png");
  EXPECT_EQ(run(std::string("'") + QB_CAPTURE + "' '" + QB_DEMO + "' " + seconds + " '" + out + "' 2>/dev/null"), 0);
  return read_png(out);
}

// The modules of the working directory's plugins folder load before the
// tool's own classes, as the player loads them.
TEST(Capture, LoadsThePluginsFolderOfTheWorkingDirectory) {
  module_fixture::TempFolder folder;
  ASSERT_EQ(run("mkdir '" + folder.file("plugins") + "'"), 0);
  folder.add_module("UPPER.DLL", "plugins/UPPER.DLL");
  const std::string err = folder.file("err.txt");
  EXPECT_EQ(run("cd '" + folder.path() + "' && QUENBRATH_DEBUG=1 '" + QB_CAPTURE + "' '" + QB_DEMO + "' 0.5 '" +
                folder.file("demo.png") + "' 2>'" + err + "'"),
            0);
  std::FILE* f = std::fopen(err.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  EXPECT_NE(text.find("Loading plugin UPPER.DLL...\nAPI version: "), std::string::npos) << text;
  EXPECT_EQ(read_png(folder.file("demo.png")).width, 800);
}

TEST(Capture, TheToolWritesTheEmbeddedDemo) {
  PictureS picture = capture_demo("0.5");
  ASSERT_EQ(picture.width, 800);
  ASSERT_EQ(picture.height, 600);
  EXPECT_TRUE(near(picture.at(4, 4), kLayoutRgb));
}

// The tool loads the plasma module it carries, as the player does: half a
// second into its layer the plasma fills the upper left of the layout with
// its picture, rippled and warped: a field of many colours, not one.
TEST(Capture, TheToolDrawsTheDemosPlasma) {
  PictureS picture = capture_demo("1.5");
  ASSERT_EQ(picture.width, 800);
  std::vector<Rgb> seen;
  for (int y : {170, 220, 270})
    for (int x : {195, 255, 315}) {
      seen.push_back(picture.at(x, y));
      EXPECT_FALSE(near(seen.back(), kLayoutRgb)) << x << "," << y;
    }
  // Colours at least 40 apart in some channel count as different.
  std::vector<Rgb> distinct;
  for (const Rgb& c : seen) {
    const bool known = std::any_of(distinct.begin(), distinct.end(), [&](const Rgb& d) {
      return std::abs(c[0] - d[0]) < 40 && std::abs(c[1] - d[1]) < 40 && std::abs(c[2] - d[2]) < 40;
    });
    if (!known) distinct.push_back(c);
  }
  EXPECT_GE(distinct.size(), 4u) << "the plasma looks flat";
  int wide_channels = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const auto [low, high] = std::minmax_element(seen.begin(), seen.end(),
                                                 [ch](const Rgb& a, const Rgb& b) { return a[ch] < b[ch]; });
    if ((*high)[ch] - (*low)[ch] >= 120) ++wide_channels;
  }
  EXPECT_GE(wide_channels, 2) << "the plasma's colours lie close together";
}

// The scene player's cube scene as the player frames it across a layout of
// that width: a field of view of 60 degrees across the width, the camera at
// kPlayerCameraZ, world +x on the screen's left.
struct CubeViewS {
  float pixels_per_unit_at_1;  // at distance 1 from the camera
  float cube_half, marker_offset, marker_half;
  explicit CubeViewS(int width)
      : pixels_per_unit_at_1(float(width) * 0.5f / std::tan(30.0f * 3.14159265f / 180.0f)),
        cube_half(make_scene::kPlayerCubeSize * 0.5f * pixels_per_unit_at_1 /
                  (make_scene::kPlayerCameraZ - make_scene::kPlayerCubeSize * 0.5f)),
        marker_offset(make_scene::kPlayerMarkerX * pixels_per_unit_at_1 / make_scene::kPlayerCameraZ),
        marker_half(make_scene::kPlayerMarkerSize * 0.5f * pixels_per_unit_at_1 / make_scene::kPlayerCameraZ) {}
};

constexpr Rgb kCubeFront{0, 0, 255};
constexpr Rgb kMarker{255, 255, 255};

// make_scene writes the scene and a composition showing it, centred on the
// 800 x 600 layout: the cube's front face fills its square, the marker lies
// to its left (the mirror), and the layout colour shows everywhere else.
TEST(Capture, TheSceneCompositionShowsTheCubeAndTheMarkerOnTheLeft) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene("player-cube", &picture));
  const CubeViewS view(800);
  const int cx = 400, cy = 300;
  auto offset = [](float f) { return int(std::lround(f)); };
  const struct {
    int x, y;
    Rgb expected;
  } cases[] = {
      {cx, cy, kCubeFront},
      {cx - offset(view.cube_half * 0.9f), cy - offset(view.cube_half * 0.9f), kCubeFront},
      {cx + offset(view.cube_half * 0.9f), cy + offset(view.cube_half * 0.9f), kCubeFront},
      {cx + offset(view.cube_half * 1.1f) + 1, cy, kLayoutRgb},
      {cx, cy - offset(view.cube_half * 1.1f) - 1, kLayoutRgb},
      {cx - offset(view.marker_offset), cy, kMarker},
      {cx - offset(view.marker_offset - view.marker_half * 0.8f), cy + offset(view.marker_half * 0.8f), kMarker},
      {cx - offset(view.marker_offset + view.marker_half * 1.2f) - 1, cy, kLayoutRgb},
      // Where the marker would lie without the mirror.
      {cx + offset(view.marker_offset), cy, kLayoutRgb},
      {4, 4, kLayoutRgb},
      {795, 595, kLayoutRgb},
  };
  for (const auto& c : cases) EXPECT_TRUE(near(picture.at(c.x, c.y), c.expected)) << c.x << "," << c.y;
}

// Where a world point shows under make_scene's rolled target camera, worked
// by hand for its frame: the camera looks from kRollCameraAt at its target
// straight down -y, so d = +y, r = d x up(+z) = +x and u' = r x d = +z. The
// offset v from the camera is first turned by +roll (a TARGET camera with the
// view flip) about d, then becomes (v.x, v.z, v.y) in the frame (a mirror,
// so the roll shows turned the other way), and the flip's half turn about y
// negates x and z. Then 60 degrees across the 800 pixel width, centred on the
// layout, y down.
std::pair<int, int> RolledTargetPixel(const Vector3f& point, float roll_degrees) {
  const float a = roll_degrees * 3.14159265f / 180.0f;
  const float vx = point.x - make_scene::kRollCameraAt.x, vy = point.y - make_scene::kRollCameraAt.y,
              vz = point.z - make_scene::kRollCameraAt.z;
  const float rx = vx * std::cos(a) + vz * std::sin(a), rz = -vx * std::sin(a) + vz * std::cos(a);
  const float ex = -rx, ey = rz;
  const float depth = vy;  // -(eye z), the flip having negated it
  const float k = 400.0f / std::tan(30.0f * 3.14159265f / 180.0f);
  return {int(std::lround(400.0f + k * ex / depth)), int(std::lround(300.0f - k * ey / depth))};
}

// make_scene's target camera looks away from its target through its view
// flip and is rolled by its track: each marker shows where the hand
// projection puts it, and the place a roll of the other sign would put the
// off-centre ones shows the layout colour. Without the flip's half turn the
// camera would face its target, where nothing stands.
TEST(Capture, TheRolledTargetCameraShowsTheMarkersWhereTheHandProjectionPutsThem) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene("rolled-target-camera", &picture));
  const float half = make_scene::kRollMarkerSize * 0.5f;
  for (const make_scene::RollMarkerS& marker : make_scene::kRollMarkers) {
    const Rgb colour{int(marker.color.r * 255), int(marker.color.g * 255), int(marker.color.b * 255)};
    // The centre and points well inside the marker's square, whichever way it is turned.
    for (const Vector3f& inside : {Vector3f(0, 0, 0), Vector3f(0.6f * half, 0, 0), Vector3f(0, 0, -0.6f * half)}) {
      const auto [x, y] = RolledTargetPixel(marker.at + inside, make_scene::kRollDegrees);
      EXPECT_TRUE(near(picture.at(x, y), colour)) << marker.at.x << "," << marker.at.z << " at " << x << "," << y;
    }
    if (marker.at.x == 0 && marker.at.z == 0) continue;
    const auto [x, y] = RolledTargetPixel(marker.at, -make_scene::kRollDegrees);
    EXPECT_TRUE(near(picture.at(x, y), kLayoutRgb)) << "rolled the other way: " << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{4, 4}, {795, 595}}) EXPECT_TRUE(near(picture.at(x, y), kLayoutRgb));
}

// The fixed-function colour of a face whose normal points at the light:
// emission + ambient x light ambient + diffuse x light diffuse x intensity
// (N.L = 1, no specular, no attenuation).
Rgb LitFace(const make_scene::LitLookS& look) {
  auto lit = [&look](float ColorRGB::*c) {
    const float value = look.emissive.*c + look.ambient.*c * look.light_ambient.*c +
                        look.diffuse.*c * look.light_diffuse.*c * look.intensity;
    return int(std::lround(std::min(value, 1.0f) * 255.0f));
  };
  return Rgb{lit(&ColorRGB::r), lit(&ColorRGB::g), lit(&ColorRGB::b)};
}

// A face's fixed-function colour under the point light at that N.L (1 or
// 0 here), modulated by the texel.
Rgb LitTexel(const make_scene::LitLookS& look, float n_dot_l, const Rgb& texel) {
  make_scene::LitLookS dimmed = look;
  dimmed.intensity *= n_dot_l;
  const Rgb lit = LitFace(dimmed);
  Rgb out;
  for (int c = 0; c < 3; ++c) out[size_t(c)] = int(std::lround(lit[size_t(c)] * texel[size_t(c)] / 255.0));
  return out;
}

// The texel at the middle of the white stripe the cube's faces show, as the
// importer stores the setup picture (resampled to power-of-two sides); false
// unless the texels around it are one colour, so that filtering cannot matter.
bool BarTexel(Rgb* texel) {
  const PictureS picture = read_png(QB_DEMO_PICTURE_FILE);
  if (picture.width != int(demo_sceneplayer::kPictureWidth) ||
      picture.height != int(demo_sceneplayer::kPictureHeight))
    return false;
  const int w = int(nearest_power_of_two(picture.width)), h = int(nearest_power_of_two(picture.height));
  std::vector<uint8_t> texture(size_t(w) * size_t(h) * 3);
  if (!rescale_image(24, picture.rgb.data(), picture.width, picture.height, texture.data(), w, h)) return false;
  const PictureS stored{w, h, texture};
  const int s = int(demo_sceneplayer::kBarColumn / demo_sceneplayer::kPictureWidth * float(w));
  const int t = int(demo_sceneplayer::kBarRow / demo_sceneplayer::kPictureHeight * float(h));
  *texel = stored.at(s, t);
  for (int dt = -3; dt <= 3; ++dt)
    for (int ds = -1; ds <= 1; ++ds)
      if (stored.at(s + ds, t + dt) != *texel) return false;
  return true;
}

// The embedded demo at three of its keys: the cube at the origin shows the
// picture's white bar in the lower half of its faces, lit by the point light in
// front of it (the front face fully, the side only by the ambient terms);
// the floor shows its material alone, and where the cube's front face is
// mirrored in it, the floor over the reflection by the reflectance. Between
// the first two times the layer moved and grew; at the third the view has
// cut to the side camera, which alone sees the +x face.
TEST(Capture, TheDemosTexturedCubeStandsOverItsReflectionAndTheViewCuts) {
  using make_scene::kDemoCameras;
  Rgb texel;
  ASSERT_TRUE(BarTexel(&texel)) << "the picture's stripe has no one-coloured middle";
  // Sharp: at its largest the front face spans no more than about one and a
  // half screen pixels per stored texel of its crop.
  float largest = 0;
  for (const demo_sceneplayer::LayerKeyS& key : demo_sceneplayer::kKeys) largest = std::max(largest, key.scale);
  const demo_sceneplayer::LayerKeyS big{0, 400, 300, largest};
  const DemoViewS big_view(make_scene::kDemoCameras[0], big);
  const float face_pixels = float(big_view.pixel({0.5f, 0, 0.5f}).first - big_view.pixel({-0.5f, 0, 0.5f}).first);
  const float crop_texels = (demo_sceneplayer::kCrop.s1 - demo_sceneplayer::kCrop.s0) *
                            float(nearest_power_of_two(int64_t(demo_sceneplayer::kPictureWidth)));
  EXPECT_LE(std::abs(face_pixels) / crop_texels, 1.5f) << face_pixels << " pixels, " << crop_texels << " texels";
  const auto& keys = demo_sceneplayer::kKeys;
  const demo_sceneplayer::LayerKeyS& first = keys[1];
  const demo_sceneplayer::LayerKeyS& second = keys[2];
  const demo_sceneplayer::LayerKeyS& third = keys[3];
  ASSERT_GT(third.seconds, demo_sceneplayer::kCutSeconds);
  ASSERT_LT(second.seconds, demo_sceneplayer::kCutSeconds);

  const float h = make_scene::kDemoCubeSize * 0.5f, floor_y = make_scene::kDemoFloorY;
  const float bar_y = -demo_sceneplayer::kBarBelowMiddle * make_scene::kDemoCubeSize;
  const Vector3f front(0, bar_y, h), side(h, bar_y, 0), mirrored_front(0, 2 * floor_y - bar_y, h);
  // Bare floor, clear of the cube and its reflection, on the screen's right.
  const Vector3f bare_floor(-1.2f, floor_y, 1.5f);
  const Rgb lit_front = LitTexel(make_scene::kDemoCubeLook, 1, texel);
  const Rgb ambient_side = LitTexel(make_scene::kDemoCubeLook, 0, texel);
  const Rgb floor = LitFace(make_scene::kDemoFloorLook);
  const float r = make_scene::kDemoReflectance;
  Rgb reflected;
  for (size_t c = 0; c < 3; ++c) reflected[c] = int(std::lround(float(floor[c]) * (1 - r) + float(lit_front[c]) * r));

  struct DemoShotS {
    const demo_sceneplayer::LayerKeyS& key;
    const make_scene::DemoCameraS& camera;
    std::vector<std::pair<Vector3f, Rgb>> points;
  };
  const DemoShotS shots[] = {
      {first, kDemoCameras[0], {{front, lit_front}, {mirrored_front, reflected}, {bare_floor, floor}}},
      {second, kDemoCameras[0], {{front, lit_front}, {mirrored_front, reflected}, {bare_floor, floor}}},
      {third, kDemoCameras[1], {{front, lit_front}, {side, ambient_side}}},
  };
  std::vector<PictureS> pictures;
  for (const DemoShotS& shot : shots) {
    SCOPED_TRACE(shot.key.seconds);
    pictures.push_back(capture_demo(std::to_string(shot.key.seconds).c_str()));
    ASSERT_EQ(pictures.back().width, 800);
    const DemoViewS view(shot.camera, shot.key);
    for (const auto& [point, expected] : shot.points)
      EXPECT_TRUE(near(view.seen(pictures.back(), point), expected))
          << view.pixel(point).first << "," << view.pixel(point).second;
    EXPECT_TRUE(near(pictures.back().at(4, 4), kLayoutRgb));
  }
  // The white stripe reads near white on the lit face, and the top face,
  // which the light only grazes, still shows its picture.
  {
    const DemoViewS view(kDemoCameras[0], first);
    const Rgb stripe = view.seen(pictures[0], front);
    for (int c = 0; c < 3; ++c) EXPECT_GE(stripe[size_t(c)], 255 - 30) << "stripe " << c;
    const Rgb top = view.seen(pictures[0], Vector3f(0, h, 0));
    EXPECT_GT(std::max({top[0], top[1], top[2]}), 60) << top[0] << "," << top[1] << "," << top[2];
  }
  // Moved: where the front face's bar showed first, something else shows
  // now. Grown: a point near the bar's upper edge still lies on it now, but
  // the same offset from the first bar's middle has left it.
  const DemoViewS was(kDemoCameras[0], first), is(kDemoCameras[0], second);
  ASSERT_NE(was.pixel(front), is.pixel(front));
  EXPECT_FALSE(near(was.seen(pictures[1], front), lit_front));
  ASSERT_GT(second.scale / first.scale, 1.5f);
  const Vector3f on_bar(0, bar_y + 0.8f * demo_sceneplayer::kBarHalfHeight * make_scene::kDemoCubeSize, h);
  EXPECT_TRUE(near(is.seen(pictures[1], on_bar), lit_front));
  const int rise = is.pixel(front).second - is.pixel(on_bar).second;
  ASSERT_GT(rise, 0);
  const auto [x_was, y_was] = was.pixel(front);
  EXPECT_FALSE(near(pictures[0].at(x_was, y_was - rise), lit_front)) << x_was << "," << y_was - rise;
  // The front camera would show the front face elsewhere and no side face.
  const DemoViewS front_view(kDemoCameras[0], third);
  EXPECT_FALSE(near(front_view.seen(pictures[2], front), lit_front));
}

// The first act's sections side by side at 5, 8 and 12 s, each frame
// captured in one run: the floor lies wholly inside the window (its colour
// touches no edge, and at every key its projected corners lie inside) and
// never reaches the nested composition's box; the box shows its plasma in
// well over a thousand colours, or at 8 s, drawn as lines, the layout colour
// between them; the echoed square's outline is its white border all
// around, wherever it lies over the floor.
TEST(Capture, TheFirstActsSectionsHideNoneOfEachOther) {
  using make_scene::kDemoCameras;
  const Rgb floor = LitFace(make_scene::kDemoFloorLook);
  // Every key: the floor's corners project inside the window.
  const float w = make_scene::kDemoFloorHalfWidth, y = make_scene::kDemoFloorY;
  const Vector3f corners[] = {{-w, y, make_scene::kDemoFloorNearZ}, {w, y, make_scene::kDemoFloorNearZ},
                              {-w, y, make_scene::kDemoFloorFarZ}, {w, y, make_scene::kDemoFloorFarZ}};
  for (const demo_sceneplayer::LayerKeyS& key : demo_sceneplayer::kKeys) {
    const DemoViewS view(kDemoCameras[key.seconds < demo_sceneplayer::kCutSeconds ? 0 : 1], key);
    for (const Vector3f& corner : corners) {
      const auto [px, py] = view.pixel(corner);
      EXPECT_TRUE(px > 0 && py > 0 && px < 799 && py < 599) << key.seconds << ": " << px << "," << py;
    }
  }

  module_fixture::TempFolder folder;
  const double times[] = {5, 8, 12};
  std::string command = std::string("'") + QB_CAPTURE + "' '" + QB_DEMO + "'";
  for (double t : times) command += " " + std::to_string(t) + " '" + folder.file(std::to_string(int(t)) + ".png") + "'";
  ASSERT_EQ(run(command + " 2>/dev/null"), 0);
  const Rgb nested{int(std::lround(demo_scene::kNestedColor[0] * 255)),
                   int(std::lround(demo_scene::kNestedColor[1] * 255)),
                   int(std::lround(demo_scene::kNestedColor[2] * 255))};
  for (double t : times) {
    SCOPED_TRACE(t);
    const PictureS picture = read_png(folder.file(std::to_string(int(t)) + ".png"));
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 600);
    EXPECT_TRUE(near(picture.at(4, 4), kLayoutRgb));
    for (int x = 0; x < 800; ++x)
      for (int y : {0, 599}) ASSERT_FALSE(near(picture.at(x, y), floor)) << x << "," << y;
    for (int y = 0; y < 600; ++y)
      for (int x : {0, 799}) ASSERT_FALSE(near(picture.at(x, y), floor)) << x << "," << y;

    // The nested composition's box, its outline left out.
    const float grown = float((t - demo_scene::kStart) / (demo_scene::kEnd - demo_scene::kStart));
    const float scale = demo_scene::kScaleFrom + (demo_scene::kScaleTo - demo_scene::kScaleFrom) * grown;
    const int half_w = int(demo_scene::kNestedWidth * scale / 2), half_h = int(demo_scene::kNestedHeight * scale / 2);
    const int cx = int(demo_scene::kCentreX), cy = 600 - int(demo_scene::kCentreY);
    std::vector<int> colours;
    int layout = 0, floored = 0, all = 0;
    for (int py = cy - half_h + 3; py <= cy + half_h - 3; ++py)
      for (int px = cx - half_w + 3; px <= cx + half_w - 3; ++px) {
        const Rgb c = picture.at(px, py);
        colours.push_back((c[0] << 16) | (c[1] << 8) | c[2]);
        layout += near(c, kLayoutRgb);
        floored += near(c, floor);
        ++all;
      }
    std::sort(colours.begin(), colours.end());
    const size_t distinct = size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
    EXPECT_EQ(floored, 0);
    const bool lines = t >= demo_scene::kLinesFrom && t < demo_scene::kLinesTo;
    if (lines) {
      EXPECT_GT(layout, all / 4) << "no layout colour between the lines";
      // The box's outline, one line of the nested layout's colour, on its left.
      bool outline = false;
      for (int px = cx - half_w - 2; px <= cx - half_w + 2; ++px) outline = outline || near(picture.at(px, cy), nested);
      EXPECT_TRUE(outline);
    } else {
      EXPECT_LT(layout, all / 100);
    }
    EXPECT_GE(distinct, 1000u) << "the nested plasma looks flat";

    // From outside in along rays from the echo's centre, the first pixel
    // that is neither layout nor floor is the border's white.
    const int ex = int(demo_extended_image::kCentreX), ey = 600 - int(demo_extended_image::kCentreY);
    int over_floor = 0;
    for (int k = 0; k < 72; ++k) {
      const double a = k * 2 * 3.14159265358979 / 72;
      for (int r = int(demo_extended_image::kReach); r > 0; --r) {
        const int px = int(std::lround(ex + r * std::cos(a))), py = int(std::lround(ey - r * std::sin(a)));
        const Rgb c = picture.at(px, py);
        if (near(c, kLayoutRgb)) continue;
        if (near(c, floor)) {
          ++over_floor;
          continue;
        }
        EXPECT_TRUE(near(c, Rgb{255, 255, 255})) << "ray " << k << " at " << px << "," << py;
        break;
      }
    }
    EXPECT_GT(over_floor, 0) << "the echo lies over no floor: the check shows nothing";
  }
}

// A quad of edge size seen from camera_z away at field of view 60,
// centred on the 800 x 600 layout: its colour near the centre and two
// corners, the layout colour just outside it and in a corner of the frame.
void ExpectCentredQuad(const PictureS& picture, float size, float camera_z, const Rgb& quad) {
  const float half = size * 0.5f * 400.0f / std::tan(30.0f * 3.14159265f / 180.0f) / camera_z;
  auto offset = [half](float f) { return int(std::lround(half * f)); };
  const int cx = 400, cy = 300;
  const struct {
    int x, y;
    Rgb expected;
  } cases[] = {
      {cx, cy, quad},
      {cx - offset(0.9f), cy - offset(0.9f), quad},
      {cx + offset(0.9f), cy + offset(0.9f), quad},
      {cx + offset(1.1f) + 1, cy, kLayoutRgb},
      {cx, cy - offset(1.1f) - 1, kLayoutRgb},
      {4, 4, kLayoutRgb},
  };
  for (const auto& c : cases) EXPECT_TRUE(near(picture.at(c.x, c.y), c.expected)) << c.x << "," << c.y;
}

// make_scene's lit scene, centred on the 800 x 600 layout: the quad shows
// its material under the point light straight above it (the white vertex
// colours play no part once the light state applies), computed here by the
// fixed-function formula; the layout colour shows around it.
TEST(Capture, TheLitSceneShowsTheQuadInItsMaterialsLight) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene("lit-quad", &picture));
  // The light lies straight above every vertex.
  ExpectCentredQuad(picture, make_scene::kLitQuadSize, make_scene::kLitCameraZ, LitFace(make_scene::kLitLook));
}

// The pixels of the picture near a colour.
int count_near(const PictureS& picture, const Rgb& color) { return count_close(picture, color); }

// make_scene's BSP scenes with no depth test: the side nearer the camera
// draws last and covers the far one; from within the plane, looking along
// it, both sides show.
TEST(Capture, TheBspNodeDrawsItsFarSideFirstAndBothFromWithinItsPlane) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  const struct {
    const char* scene;
    Rgb centre;
  } cases[] = {{"bsp-front", red}, {"bsp-back", blue}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    PictureS picture;
    ASSERT_NO_FATAL_FAILURE(capture_scene(c.scene, &picture));
    EXPECT_TRUE(near(picture.at(400, 300), c.centre));
    EXPECT_EQ(count_near(picture, c.centre == red ? blue : red), 0);
  }
  PictureS along;
  ASSERT_NO_FATAL_FAILURE(capture_scene("bsp-along", &along));
  // Each quad of edge 2 at distance 6 covers a few thousand pixels; as the
  // scene's description says, blue shows above, red below.
  EXPECT_GT(count_near(along, red), 2000);
  EXPECT_GT(count_near(along, blue), 2000);
  long red_rows = 0, blue_rows = 0;
  for (int y = 0; y < along.height; ++y)
    for (int x = 0; x < along.width; ++x) {
      if (capture_support::close(along.at(x, y), red)) red_rows += y;
      if (capture_support::close(along.at(x, y), blue)) blue_rows += y;
    }
  EXPECT_LT(double(blue_rows) / count_near(along, blue), double(red_rows) / count_near(along, red));
  EXPECT_NE(make_scene::FindScene("bsp-along")->what, nullptr);
  EXPECT_NE(std::string(make_scene::FindScene("bsp-along")->what).find("blue quad above, red below"), std::string::npos);
}

// make_scene's portal scenes: the far room's green quad shows through both
// open portals and not at all when the second portal is stored closed.
TEST(Capture, TheFarRoomShowsThroughOpenPortalsOnly) {
  PictureS open, closed;
  ASSERT_NO_FATAL_FAILURE(capture_scene("portals", &open));
  ASSERT_NO_FATAL_FAILURE(capture_scene("portals-closed", &closed));
  EXPECT_TRUE(near(open.at(400, 300), kGreen));
  EXPECT_GT(count_near(open, kGreen), 1000);
  EXPECT_TRUE(near(closed.at(400, 300), kLayoutRgb));
  EXPECT_EQ(count_near(closed, kGreen), 0);
}

// The demo's surfaces act in the rooms' row: the far room's green quad shows
// through both portals, around the middle of the view, framed by the rooms'
// floors, walls and doorways.
TEST(Capture, TheDemosSurfacesActShowsTheFarRoomThroughBothPortals) {
  int row = 0;
  while (row < demo_surfaces::kRows && std::strcmp(make_scene::kSurfaceRows[row].camera, "Portals") != 0) ++row;
  ASSERT_LT(row, demo_surfaces::kRows);
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_support::capture_composition(
      QB_DEMO, &picture, demo::act(demo::ActE::surfaces).start + row * demo_surfaces::kRowSeconds + 0.5));
  EXPECT_TRUE(near(picture.at(400, 300), kGreen));
  EXPECT_GT(count_near(picture, kGreen), 1000);
  // They are rooms: the first room's floor, walls and doorway, and through
  // its doorway the second room's floor and its doorway to the third.
  using capture_support::to_rgb;
  const make_scene::RoomLookS(&looks)[3] = make_scene::kRoomLooks;
  for (const ColorRGB& part : {looks[0].floor, looks[0].walls, looks[0].doorway, looks[1].floor, looks[1].doorway})
    EXPECT_GT(count_near(picture, to_rgb(part)), 2000) << part.r << "," << part.g << "," << part.b;
}

// make_scene's textured scene, centred on the 800 x 600 layout: the
// composition carries the 2 x 2 picture its image names, and each texel,
// nearest-filtered, fills its own quarter of the quad: the picture's top row
// on top, each row mirrored as the scene player's view mirrors the screen.
TEST(Capture, TheTexturedSceneShowsEachTexelInItsQuarter) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene("textured-quad", &picture));
  const float half = make_scene::kTexturedQuadSize * 0.5f * 400.0f / std::tan(30.0f * 3.14159265f / 180.0f) /
                     make_scene::kTexturedCameraZ;
  auto offset = [half](float f) { return int(std::lround(half * f)); };
  auto texel = [](int row, int column) {
    const uint8_t* t = make_scene::kTexels[row][column];
    return Rgb{t[0], t[1], t[2]};
  };
  const int cx = 400, cy = 300;
  const struct {
    int x, y;
    Rgb expected;
  } cases[] = {
      // Near the centre and near the outer corner of each quarter.
      {cx + offset(0.1f), cy - offset(0.1f), texel(0, 0)},
      {cx + offset(0.9f), cy - offset(0.9f), texel(0, 0)},
      {cx - offset(0.1f), cy - offset(0.1f), texel(0, 1)},
      {cx - offset(0.9f), cy - offset(0.9f), texel(0, 1)},
      {cx + offset(0.1f), cy + offset(0.1f), texel(1, 0)},
      {cx + offset(0.9f), cy + offset(0.9f), texel(1, 0)},
      {cx - offset(0.1f), cy + offset(0.1f), texel(1, 1)},
      {cx - offset(0.9f), cy + offset(0.9f), texel(1, 1)},
      {cx + offset(1.1f) + 1, cy, kLayoutRgb},
      {cx, cy + offset(1.1f) + 1, kLayoutRgb},
      {4, 4, kLayoutRgb},
  };
  for (const auto& c : cases) EXPECT_TRUE(near(picture.at(c.x, c.y), c.expected)) << c.x << "," << c.y;
}

// A quad bump-mapped over a normal map, lit that many degrees off its
// normal: the first pass draws the dot3 of the map's texel (its colour as a
// normal) with the light vectors in the quad's colours; the second
// multiplies that by the colours themselves, ((1 + sin a) / 2, 1 / 2,
// (1 + cos a) / 2). Computed here by hand.
Rgb BumpShadeOf(const uint8_t (&normal)[3], float degrees) {
  const float angle = degrees * 3.14159265f / 180.0f;
  const float vector[3] = {(1 + std::sin(angle)) / 2, 0.5f, (1 + std::cos(angle)) / 2};
  float dot3 = 0;
  for (int i = 0; i < 3; ++i) dot3 += 4 * (normal[i] / 255.0f - 0.5f) * (vector[i] - 0.5f);
  dot3 = std::clamp(dot3, 0.0f, 1.0f);
  auto shade = [dot3](float c) { return int(std::lround(dot3 * c * 255.0f)); };
  return Rgb{shade(vector[0]), shade(vector[1]), shade(vector[2])};
}

// Over a flat map: the cosine of the angle.
Rgb BumpShade(float degrees) { return BumpShadeOf(make_scene::kFlatNormal, degrees); }

// make_scene's bump-mapped quad, centred on the 800 x 600 layout: the
// composition carries the flat normal map its image names.
TEST(Capture, TheBumpSceneShowsTheLightsCosineTimesItsLightVectors) {
  PictureS picture;
  ASSERT_NO_FATAL_FAILURE(capture_scene("bump-quad", &picture));
  ExpectCentredQuad(picture, make_scene::kBumpQuadSize, make_scene::kBumpCameraZ,
                    BumpShade(make_scene::kBumpLightDegrees));
}

Rgb ToRgb(const ColorRGB& c) {
  return Rgb{int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

// The showcase act, captured in one run at a time under each of its cameras
// and checked against values computed here. The near camera: the
// bump-mapped quad's tiles each texel's shade under the light from +x, the
// caster above the plane and its print on it, plane colour around the
// print, and the level of detail's square. The far one: the same row framed
// alike, the tiles lit from -x now, the level the diamond, whose silhouette
// leaves the square's corners free (the glossy quad has a test of its own,
// in the motion tests). The lit camera: per vertex,
// the directional grid at each vertex's own N.L (a gradient across it), the
// spot's grid inside its cone at its N.L and darker at the corners outside
// it, the billboard's full square and the shader's stored colour. The side
// camera: the billboard's full square again, turned to face it. Every shot
// shows the layout colour in the free corner and where the first act's
// sections drew.
// The showcase backdrop's colour seen behind the point from the view's
// camera, for the row whose middle lies at row_y.
Rgb ShowcaseBackdropBehind(const DemoViewS& view, const Vector3f& point, float row_y) {
  using namespace make_scene;
  const float t = (kShowcaseBackdropZ - view.location.z) / (point.z - view.location.z);
  const Vector3f on_wall = view.location + (point - view.location) * t;
  return ToRgb(BackdropColorAt(Vector3f(0, row_y + kShowcaseBackdropTop, kShowcaseBackdropZ), kShowcaseBackdropHalfWidth,
                               kShowcaseBackdropCell, on_wall));
}

// The bump map's tiles lit that many degrees off the quad's normal towards
// +x: each tile's middle and the middles of its left and right rims, texel
// (row, column) showing at its place on the quad, rows from its bottom edge.
void ShowcaseBumpTiles(float degrees, std::vector<std::pair<Vector3f, Rgb>>& points) {
  using namespace make_scene;
  const float texel = kShowcaseItemSize / float(kShowcaseBumpTexels);
  for (int row = 1; row < kShowcaseBumpTexels; row += kShowcaseBumpTile)
    for (int column = 0; column < kShowcaseBumpTexels; ++column) {
      const Vector3f at(-0.5f * kShowcaseItemSize + (float(column) + 0.5f) * texel,
                        -0.5f * kShowcaseItemSize + (float(row) + 0.5f) * texel, 0);
      points.emplace_back(kShowcaseBumpAt + at, BumpShadeOf(kShowcaseNormals.texels[row][column], degrees));
    }
}

TEST(Capture, TheDemosShowcaseActShowsEachEffectNodeForWhatItIs) {
  using namespace make_scene;
  using demo_showcase::kCuts;
  ASSERT_EQ(kCuts[0].camera, demo_showcase::kNearCamera);
  ASSERT_EQ(kCuts[1].camera, demo_showcase::kFarCamera);
  ASSERT_EQ(kCuts[2].camera, demo_showcase::kLitCamera);
  ASSERT_EQ(kCuts[3].camera, demo_showcase::kSideCamera);
  const double start = demo::act(demo::ActE::showcase).start;
  // The layer fills the layout: a key of the whole layout at scale 1.
  const demo_sceneplayer::LayerKeyS whole{0, 400, 300, 1};
  const DemoViewS near_view({{0, 0, kShowcaseNearZ}, {0, 0, 0}}, whole);
  const DemoViewS far_view({{0, 0, kShowcaseFarZ}, {0, 0, 0}}, whole);
  const DemoViewS lit_view({{0, kShowcaseLitY, kShowcaseNearZ}, {0, kShowcaseLitY, 0}}, whole);
  const DemoViewS side_view(kShowcaseSideCamera, whole);

  using PointsT = std::vector<std::pair<Vector3f, Rgb>>;
  PointsT first_row;
  const Vector3f print = kShowcaseShadowAt + kShowcaseShadowPrintAt;
  const float beside = kShowcaseCasterSize * 0.5f + 0.1f;
  first_row.insert(first_row.end(), {{print, ToRgb(kShowcaseShadowColor)},
                                     {print + Vector3f(beside, 0, 0), ToRgb(kShowcasePlaneColor)},
                                     {print - Vector3f(beside, 0, 0), ToRgb(kShowcasePlaneColor)},
                                     {print - Vector3f(0, beside, 0), ToRgb(kShowcasePlaneColor)},
                                     {kShowcaseShadowAt + Vector3f(0.6f, -0.6f, 0), ToRgb(kShowcasePlaneColor)}});
  // Between the items the backdrop shows, whose cells lie further back.
  const Vector3f between = (kShowcaseBumpAt + kShowcaseGlossAt) * 0.5f;
  PointsT near_points = first_row, far_points = first_row;
  // The bump map's tiles, lit from +x at the near camera's rest and from -x
  // at the far one's.
  ShowcaseBumpTiles(kShowcaseBumpDegrees, near_points);
  ShowcaseBumpTiles(-kShowcaseBumpDegrees, far_points);
  near_points.emplace_back(between, ShowcaseBackdropBehind(near_view, between, 0));
  const Vector3f corner(0.4f * kShowcaseItemSize, 0.4f * kShowcaseItemSize, 0);
  const Vector3f tip(0, 0.4f * kShowcaseItemSize, 0);
  near_points.insert(near_points.end(), {{kShowcaseShadowAt + kShowcaseCasterOffset, ToRgb(kShowcaseCasterColor)},
                                         {kShowcaseLevelsAt, ToRgb(kShowcaseLevelColors[0])},
                                         {kShowcaseLevelsAt + corner, ToRgb(kShowcaseLevelColors[0])},
                                         {kShowcaseLevelsAt - corner, ToRgb(kShowcaseLevelColors[0])}});
  far_points.insert(far_points.end(), {{kShowcaseLevelsAt, ToRgb(kShowcaseLevelColors[1])},
                                       {kShowcaseLevelsAt + tip, ToRgb(kShowcaseLevelColors[1])},
                                       {kShowcaseLevelsAt - tip, ToRgb(kShowcaseLevelColors[1])},
                                       {kShowcaseLevelsAt + corner, ShowcaseBackdropBehind(far_view, kShowcaseLevelsAt + corner, 0)},
                                       {kShowcaseLevelsAt - corner, ShowcaseBackdropBehind(far_view, kShowcaseLevelsAt - corner, 0)},
                                       {between, ShowcaseBackdropBehind(far_view, between, 0)}});

  // The lit row, per vertex; the grids' middle vertices, whose neighbours
  // lie inside the spot's cone too.
  PointsT lit_points;
  auto vertex = [](int i, int j) { return GridVertex(kShowcaseGridSize, kShowcaseGridCells, i, j); };
  const int middle = kShowcaseGridCells / 2;
  for (int i = 2; i <= kShowcaseGridCells - 2; ++i) {
    LitLookS look = kShowcaseDirectionalLook;
    look.intensity *= ShowcaseFanNormal(vertex(i, middle)).z;
    lit_points.emplace_back(kShowcaseDirectionalAt + vertex(i, middle), LitFace(look));
  }
  for (int i = middle - 1; i <= middle + 1; ++i)
    for (int j = middle - 1; j <= middle + 1; ++j) {
      const Vector3f at = vertex(i, j);
      LitLookS look = kShowcaseSpotLook;
      const float d = kShowcaseSpotDistance;
      look.intensity *= d / std::sqrt(d * d + at.x * at.x + at.y * at.y);
      lit_points.emplace_back(kShowcaseSpotAt + at, LitFace(look));
    }
  const Rgb billboard = ToRgb(kShowcaseBillboardColor);
  const float in = 0.45f * kShowcaseItemSize, out = 0.6f * kShowcaseItemSize;
  for (const Vector3f& offset : {Vector3f(0, 0, 0), Vector3f(in, in, 0), Vector3f(-in, in, 0), Vector3f(in, -in, 0),
                                 Vector3f(-in, -in, 0)})
    lit_points.emplace_back(kShowcaseBillboardAt + offset, billboard);
  lit_points.emplace_back(kShowcaseShaderAt, ToRgb(ColorRGB(kShowcaseShaderColor[0], kShowcaseShaderColor[1],
                                                            kShowcaseShaderColor[2])));

  module_fixture::TempFolder folder;
  const double times[] = {start + kCuts[0].seconds + 1.5, start + kCuts[1].seconds + 1.5,
                          start + kCuts[2].seconds + 1.5, start + kCuts[3].seconds + 1.5};
  std::string command = std::string("'") + QB_CAPTURE + "' '" + QB_DEMO + "'";
  for (size_t i = 0; i < 4; ++i) command += " " + std::to_string(times[i]) + " '" + folder.file(std::to_string(i) + ".png") + "'";
  ASSERT_EQ(run(command + " 2>/dev/null"), 0);
  std::vector<PictureS> pictures;
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(times[i]);
    pictures.push_back(read_png(folder.file(std::to_string(i) + ".png")));
    ASSERT_EQ(pictures.back().width, 800);
    ASSERT_EQ(pictures.back().height, 600);
    const PictureS& picture = pictures.back();
    EXPECT_TRUE(near(picture.at(4, 4), kLayoutRgb));
    // The plasma's and the picture's places, above the backdrops.
    if (i < 3) {
      for (auto [x, y] : {std::pair{255, 150}, {620, 110}})
        EXPECT_TRUE(near(picture.at(x, y), kLayoutRgb)) << x << "," << y;
    }
  }
  const struct {
    const PictureS& picture;
    const DemoViewS& view;
    const PointsT& points;
  } shots[] = {{pictures[0], near_view, near_points}, {pictures[1], near_view, far_points},
               {pictures[2], lit_view, lit_points}};
  for (const auto& shot : shots) {
    SCOPED_TRACE(&shot - shots);
    for (const auto& [point, expected] : shot.points)
      EXPECT_TRUE(near(shot.view.seen(shot.picture, point), expected))
          << shot.view.pixel(point).first << "," << shot.view.pixel(point).second;
  }
  // The lights draw gradients: across the directional grid, and from the
  // spot's middle to its corner outside the cone.
  const Rgb fan_middle = lit_view.seen(pictures[2], kShowcaseDirectionalAt + vertex(middle, middle));
  const Rgb fan_side = lit_view.seen(pictures[2], kShowcaseDirectionalAt + vertex(1, middle));
  EXPECT_GT(fan_middle[0] - fan_side[0], 40);
  const Rgb spot_middle = lit_view.seen(pictures[2], kShowcaseSpotAt + vertex(middle, middle));
  const Rgb spot_corner = lit_view.seen(pictures[2], kShowcaseSpotAt + vertex(0, 0));
  EXPECT_GT(spot_middle[1] - spot_corner[1], 80);
  // Under the lit and the side camera the billboard's outline is a full
  // square facing the camera: its colour inside every corner, none outside.
  for (const auto& [picture, view] : {std::pair{&pictures[2], &lit_view}, {&pictures[3], &side_view}}) {
    SCOPED_TRACE(view == &lit_view ? "lit" : "side");
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        const Vector3f inside = kShowcaseBillboardAt + view->right * (sx * in) + view->up * (sy * in);
        const Vector3f outside = kShowcaseBillboardAt + view->right * (sx * out) + view->up * (sy * out);
        EXPECT_TRUE(near(view->seen(*picture, inside), billboard)) << sx << "," << sy;
        EXPECT_FALSE(near(view->seen(*picture, outside), billboard)) << sx << "," << sy;
      }
    for (const Vector3f& side : {view->right, view->up}) {
      EXPECT_TRUE(near(view->seen(*picture, kShowcaseBillboardAt + side * in), billboard));
      EXPECT_FALSE(near(view->seen(*picture, kShowcaseBillboardAt + side * out), billboard));
      EXPECT_FALSE(near(view->seen(*picture, kShowcaseBillboardAt - side * out), billboard));
    }
  }
  // The side camera stands well off the row's axis.
  EXPECT_LT(side_view.back.Dot(Vector3f(0, 0, 1)), 0.7f);
}

// Without XDG_RUNTIME_DIR, and with the windowing library trying a Wayland
// server first, the tool says nothing on standard error, draws the frame
// all the same, and leaves no folder of its own behind.
TEST(Capture, TheToolRunsQuietlyWithoutARuntimeFolder) {
  module_fixture::TempFolder folder;
  const std::string scratch = folder.file("tmp"), err = folder.file("err.txt"), out = folder.file("a.png");
  ASSERT_EQ(run("mkdir '" + scratch + "'"), 0);
  EXPECT_EQ(run("env -u XDG_RUNTIME_DIR SDL_VIDEODRIVER=wayland,x11 TMPDIR='" + scratch + "' '" + QB_CAPTURE +
                "' '" + QB_DEMO + "' 0.5 '" + out + "' 2>'" + err + "'"),
            0);
  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "");
  const PictureS picture = read_png(out);
  ASSERT_EQ(picture.width, 800);
  EXPECT_TRUE(near(picture.at(4, 4), kLayoutRgb));
  EXPECT_EQ(run("test -z \"$(ls -A '" + scratch + "')\""), 0) << "a folder is left in " << scratch;
}

// Copies of the demo cut through the showcase act's stored files (its
// pictures and scene), at every 64th byte or, where those files are long,
// at 2,048 places a multiple of 64 bytes apart, each end in a "Load Error" or
// load and draw a frame of the act; none crashes.
TEST(Capture, CutCopiesOfTheShowcaseActFailCleanlyOrDraw) {
  std::ifstream in(QB_DEMO, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = bytes.find(make_scene::kShowcaseNormalMap);
  ASSERT_NE(first, std::string::npos);
  // The file list ends where the composition's own chunk, named so, begins.
  const size_t last = bytes.find("Quenbrath demo", first);
  ASSERT_NE(last, std::string::npos);
  module_fixture::TempFolder folder;
  int loaded = 0, refused = 0;
  const size_t stride = 64 * ((last - first + 64 * 2048 - 1) / (64 * 2048));
  for (size_t at = first; at < last; at += stride) {
    SCOPED_TRACE(at);
    capture_support::ExpectLoadErrorOrFrame(bytes.substr(0, at), folder.file("cut.dmo"), demo::act(demo::ActE::showcase).start + 1,
                           loaded, refused);
  }
  EXPECT_GT(refused, 0) << loaded;
}

TEST(Capture, TheToolRefusesWhatItCannotCapture) {
  module_fixture::TempFolder folder;
  const std::string tool = std::string("'") + QB_CAPTURE + "' ";
  // Missing composition: the load's own code; bad times and arguments: usage.
  EXPECT_EQ(run(tool + "'" + folder.file("absent.dmo") + "' 1 '" + folder.file("a.png") + "' 2>/dev/null"), 3);
  EXPECT_EQ(run(tool + "'" + std::string(QB_DEMO) + "' soon '" + folder.file("a.png") + "' 2>/dev/null"), 64);
  EXPECT_EQ(run(tool + "'" + std::string(QB_DEMO) + "' 1 2>/dev/null"), 64);
  // An unwritable target fails the capture.
  EXPECT_EQ(run(tool + "'" + std::string(QB_DEMO) + "' 1 '" + folder.file("no/such/dir.png") + "' 2>/dev/null"), 1);
}

// A time at or past the composition's end is captured all the same, with one
// warning each that names the length: the player draws no frame there.
TEST(Capture, WarnsForEachTimePastTheEnd) {
  module_fixture::TempFolder folder;
  char length[32], last[32], end[32];
  std::snprintf(length, sizeof length, "%.3f", double(QB_DEMO_SECONDS));
  std::snprintf(last, sizeof last, "%g", double(QB_DEMO_SECONDS) - 0.5);
  std::snprintf(end, sizeof end, "%g", double(QB_DEMO_SECONDS));
  const std::vector<std::string> inside = {"1", last}, past = {end, "70", "100"};
  std::string command = std::string("'") + QB_CAPTURE + "' '" + QB_DEMO + "'";
  for (const auto* times : {&inside, &past})
    for (const std::string& seconds : *times) command += " " + seconds + " '" + folder.file(seconds + ".png") + "'";
  const std::string err_file = folder.file("err.txt");
  ASSERT_EQ(run(command + " 2>'" + err_file + "'"), 0);
  std::ifstream in(err_file);
  const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const std::string& seconds : past)
    expected += "quenbrath-capture: warning: " + seconds + " s is at or past the end of " + QB_DEMO + ", which is " +
                length + " s long; the player draws no frame there\n";
  EXPECT_EQ(err, expected);
  for (const std::string& seconds : {inside[0], inside[1], past[2]})
    EXPECT_EQ(read_png(folder.file(seconds + ".png")).width, 800) << seconds;
}

// --- the animated lit scene ---

// The diffuse colour of the animated quad's linear track at a time.
ColorRGB DiffuseAt(float seconds) {
  const auto& a = make_scene::kDiffuseKeys[0];
  const auto& b = make_scene::kDiffuseKeys[1];
  const float f = std::clamp((seconds - a.seconds) / (b.seconds - a.seconds), 0.0f, 1.0f);
  return ColorRGB(a.color.r + (b.color.r - a.color.r) * f, a.color.g + (b.color.g - a.color.g) * f,
                  a.color.b + (b.color.b - a.color.b) * f);
}

// The lit quad's face with that diffuse colour, as the static scene shows it.
Rgb LitFaceWithDiffuse(const ColorRGB& diffuse) {
  make_scene::LitLookS look = make_scene::kLitLook;
  look.diffuse = diffuse;
  return LitFace(look);
}

// The parameter of that name in the effect's group of that name, as the
// demo writer finds parameters.
ParamC* group_param(EffectC* effect, const char* group, const char* name) {
  for (int g = 0; effect && g < effect->get_gizmo_count(); ++g) {
    GizmoC* gizmo = effect->get_gizmo(g);
    if (!gizmo || !gizmo->get_name() || std::strcmp(gizmo->get_name(), group) != 0) continue;
    for (int p = 0; p < gizmo->get_param_count(); ++p) {
      ParamC* param = gizmo->get_param(p);
      if (param && param->get_name() && std::strcmp(param->get_name(), name) == 0) return param;
    }
  }
  return nullptr;
}

// make_scene's animated quad: at each chosen time the capture shows the lit
// quad in the colour its track gives then, and only the layout colour once
// the hold track has hidden it. Re-keying the exported colour in the
// composition changes what the capture shows.
TEST(Capture, TheAnimatedQuadFollowsItsColourTrackAndHides) {
  module_fixture::TempFolder folder;
  const std::string scene = folder.file("animated.kvo"), composition = folder.file("animated.dmo");
  ASSERT_EQ(run(std::string("'") + QB_MAKE_SCENE + "' animated-quad '" + scene + "' '" + composition + "'"), 0);
  const std::vector<float> times = {0.0f, 0.5f, 1.0f, 2.5f, 3.5f};
  const std::vector<PictureS> frames = capture_at(composition, times, folder);
  ASSERT_EQ(frames.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    SCOPED_TRACE(times[i]);
    ASSERT_EQ(frames[i].width, 800);
    if (times[i] < make_scene::kHiddenFrom) {
      ExpectCentredQuad(frames[i], make_scene::kLitQuadSize, make_scene::kLitCameraZ,
                        LitFaceWithDiffuse(DiffuseAt(times[i])));
    } else {
      for (const auto& [x, y] : {std::pair{400, 300}, {4, 4}, {300, 200}}) {
        EXPECT_TRUE(near(frames[i].at(x, y), kLayoutRgb)) << x << "," << y;
      }
    }
  }

  // The composition keeps the exported track: its second key turns green.
  // A box would wait for a click under the test's X server.
  std::vector<std::string> boxes;
  platform::set_message_box_recorder(
      [&boxes](const char* caption, const char* text, platform::BoxIcon) { boxes.push_back(std::string(caption) + ": " + text); });
  register_scene_graph_classes();
  PlayerC player;
  register_builtin_classes(player.get_registry());
  const int loaded = player.load_from_file(composition.c_str());
  platform::set_message_box_recorder(nullptr);
  ASSERT_EQ(loaded, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  LayerC* layer = player.get_scene()->get_layer(0);
  EffectC* effect = layer ? layer->get_effect(0) : nullptr;
  ParamC* diffuse = group_param(effect, make_scene::kAnimatedMaterialName, make_scene::kDiffuseTrackName);
  ASSERT_NE(diffuse, nullptr);
  ASSERT_EQ(diffuse->get_type(), 5);
  ControllerC* track = diffuse->get_controller();
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->get_key_count(), 2);
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  static_cast<FloatKeyC*>(track->get_key(1))->set_values(green);
  const std::string rekeyed = folder.file("rekeyed.dmo");
  ASSERT_EQ(save_document(rekeyed.c_str(),
                          {player.get_scene(), player.get_file_list(), nullptr, player.get_device_context()}),
            0);
  const std::vector<PictureS> after = capture_at(rekeyed, {1.0f}, folder);
  ExpectCentredQuad(after[0], make_scene::kLitQuadSize, make_scene::kLitCameraZ,
                    LitFaceWithDiffuse(ColorRGB(0.5f, 0.5f, 0.0f)));
}

}  // namespace
