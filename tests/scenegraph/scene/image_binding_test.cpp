// The image against the player: the file bound by name, the "Image"
// parameter it publishes into a real parameter set, the ticks it records,
// and the two roads of the bind, with recording importables behind the file
// handles and a recording drawing seam.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/devices/texture_bind_marks.h"
#include "engine/model/controller.h"
#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "engine/model/key.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/model/time_context.h"
#include "plugins/sceneplayer/param_set.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/support/recording_controller.h"
#include "tests/support/player_files.h"
#include "tests/support/recording_seam.h"

namespace {

// The depth of a matrix stack of the seam in force.
int Depth(uint32_t mode) {
  auto* seam = static_cast<RecordingSeam*>(DrawingSeam::Current());
  return seam ? seam->matrixDepth[mode] : -1;
}

// What an importable saw of one call.
struct CallS {
  std::string what;
  int local_time = 0;
  uint32_t flags = 0;
  TimeContextC* time_context = nullptr;
  int modelview_depth = 0;
  int projection_depth = 0;
};

// A texture importable of any class and family that records its calls and,
// like a nested composition drawn into a buffer, changes both matrices while
// it prepares a frame.
class RecordingTexture : public TextureImporterC {
 public:
  RecordingTexture(ClassIdC id, SuperClassIdC family, int width, int height, int bits)
      : id_(id), family_(family), width_(width), height_(height), bits_(bits) {}
  EditableC* create() override { return nullptr; }
  EditableC* create_from(EditableC*) override { return nullptr; }
  void copy(const EditableC*) override {}
  void restore(const EditableC*) override {}
  int save(FileSaverC*) override { return 0; }
  int load(FileLoaderC*) override { return 0; }
  const char* get_file_name() override { return "recorded"; }
  int initialize(int, DeviceContextC*, TimeContextC*) override { return 0; }
  SuperClassIdC get_super_class_id() override { return family_; }
  ClassIdC get_class_id() override { return id_; }
  const char* get_class_name() override { return "Recording Texture"; }
  const char* info_text() override { return ""; }
  void prepare_frame(int time, DeviceContextC*, TimeContextC* time_context) override {
    Record("prepare", time, 0, time_context);
    if (prepare_marks) texture_bind_marks::Mark(prepare_marks);
    static constexpr float kOrtho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    DrawingSeam* seam = DrawingSeam::Current();
    if (!seam) return;
    seam->MatrixMode(DrawingSeam::kProjection);
    seam->LoadMatrix(kOrtho);
    seam->MatrixMode(DrawingSeam::kModelview);
    seam->LoadIdentity();
  }
  int get_duration(TimeContextC*) override { return -1; }
  float get_start_time(TimeContextC*) override { return 0; }
  float get_end_time(TimeContextC*) override { return 0; }
  ClassIdC get_default_effect_class() override { return CLASS_IMAGE_DEFAULT_EFFECT; }
  float get_width() override { return static_cast<float>(width_); }
  float get_height() override { return static_cast<float>(height_); }
  int get_data_width() override { return width_; }
  int get_data_height() override { return height_; }
  int get_pitch() override { return width_; }
  int get_bits_per_pixel() override { return bits_; }
  void* get_data() override { return pixels_; }
  void bind_texture_with_flags(DeviceInterfaceC*, uint32_t flags) override {
    Record("bind", 0, flags, nullptr);
    if (tells) texture_bind_marks::Bound(told);
    if (bind_marks) texture_bind_marks::Mark(bind_marks);
  }
  uint32_t bind_texture(DeviceInterfaceC*, int* created) override {
    Record("bind own", 0, 0, nullptr);
    *created = made_ ? 0 : 1;
    made_ = true;
    return 1;
  }
  void delete_texture(int) override {}

  std::vector<CallS> calls;
  // What the bind and the frame's preparation mark as changed.
  uint32_t bind_marks = 0, prepare_marks = 0;
  // Whether the bind tells the texture it made current, and which.
  bool tells = false;
  uint32_t told = 0;

 protected:
  ~RecordingTexture() override = default;

 private:
  void Record(const char* what, int time, uint32_t flags, TimeContextC* time_context) {
    calls.push_back(
        {what, time, flags, time_context, Depth(DrawingSeam::kModelview), Depth(DrawingSeam::kProjection)});
  }

  ClassIdC id_;
  SuperClassIdC family_;
  int width_, height_, bits_;
  bool made_ = false;
  uint8_t pixels_[4] = {};
};

constexpr ClassIdC kPlainImageClass(0x5100, 1);

// The player's files over recording importables, and a recording seam.
class Player : public test_support::PlayerFiles {
 public:
  RecordingTexture* AddImage(const char* name, ClassIdC id = kPlainImageClass,
                             SuperClassIdC family = IMAGE_IMPORTABLE_SUPERCLASS_ID, int width = 64, int height = 32) {
    auto* importable = new RecordingTexture(id, family, width, height, 24);
    Add(name, importable);
    return importable;
  }
  // Binds the image by name and exports it into the track group "quad".
  bool Link(Image& image) {
    PlayerContextScope scope(&context);
    image.BindPlayerResources(&context);
    return image.ExportFileParameter(&context, set->find_or_add_track("quad"));
  }
  // A new image of that name, bound to its file but not exported.
  CountedRef<Image> Bound(const char* name) {
    CountedRef<Image> image(new Image);
    image->Object::SetName(name);
    PlayerContextScope scope(&context);
    image->BindPlayerResources(&context);
    return image;
  }
  // A new image of that name, bound and exported; null when the export failed.
  CountedRef<Image> Linked(const char* name) {
    CountedRef<Image> image(new Image);
    image->Object::SetName(name);
    return Link(*image) ? image : CountedRef<Image>();
  }
  // A recording importable under the name and a new image linked to it (null
  // when the export failed).
  std::pair<RecordingTexture*, CountedRef<Image>> LinkedTo(const char* name) {
    RecordingTexture* importable = AddImage(name);
    return {importable, Linked(name)};
  }
  // The image's parameter, animated, with a key at 0 holding the first file.
  ParamFileC* Animated(const Image& image) {
    ParamFileC* param = ParamOf(image);
    if (!param) return nullptr;
    param->add_flags(kParamAnimated);
    param->set_file(0, handles[0]);
    return param;
  }
  ParamFileC* ParamOf(const Image& image) {
    ParamC* param = set->find_parameter(image.GetId(), 0);
    return param && param->get_type() == 7 ? static_cast<ParamFileC*>(param) : nullptr;
  }
  // Records the time, then binds, as a frame does, on the player's seam;
  // with what the bind told of its texture when texture is given.
  int32_t Frame(Image& image, float seconds, uint8_t* created, uint32_t* texture = nullptr) {
    PlayerContextScope scope(&context);
    DrawingSeamScope drawing(&seam);
    image.RunControllers(seconds);
    return texture ? image.BindTextureTelling(created, texture) : image.BindTexture(created);
  }

  RecordingSeam seam;
};

// Every test leaves as many live objects as it found.
class ImageBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    live_ = Object::LiveCount();
  }
  void TearDown() override { EXPECT_EQ(Object::LiveCount(), live_); }

 private:
  int32_t live_ = 0;
};

TEST_F(ImageBindingTest, RunControllersRunsTheChainThenRecordsTicksOfTheTempo) {
  Player player;
  CountedRef<Image> image(new Image);
  CountedRef<RecordingController> controller(new RecordingController(Controller::TRANSFORM));
  image->AttachController(controller.Get());
  image->RunControllers(2.0f);
  EXPECT_EQ(image->GetCurrentTicks(), 0) << "no context: the ticks stay";
  {
    PlayerContextScope scope(&player.context);
    image->RunControllers(1.5f);
  }
  EXPECT_EQ(image->GetCurrentTicks(), 3072);
  image->RunControllers(4.0f);
  EXPECT_EQ(image->GetCurrentTicks(), 3072);
  PlayerContext without_time;
  {
    PlayerContextScope scope(&without_time);
    image->RunControllers(1.5f);
  }
  EXPECT_EQ(image->GetCurrentTicks(), 0);
  EXPECT_EQ(controller->times, (std::vector<float>{2.0f, 1.5f, 4.0f, 1.5f}));
  image->DetachController(controller.Get());
}

TEST_F(ImageBindingTest, TheExportedParameterHoldsTheFileFoundByName) {
  Player player;
  RecordingTexture* wood = player.AddImage("wood.png");
  CountedRef<Image> image = player.Linked("wood.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetFileHandle(), player.handles[0]);
  EXPECT_EQ(player.asked, (std::vector<std::string>{"wood.png"}));
  ParamFileC* param = player.ParamOf(*image);
  ASSERT_NE(param, nullptr);
  EXPECT_STREQ(param->get_name(), "Image");
  EXPECT_EQ(param->get_style(), 8);
  EXPECT_NE(param->get_flags() & kParamAnimatable, 0u);
  EXPECT_EQ(param->get_flags() & kParamHidden, 0u);
  EXPECT_EQ(param->get_super_class_filter(), IMAGE_IMPORTABLE_SUPERCLASS_ID);
  EXPECT_EQ(param->get_file(0), player.handles[0]);
  KVOParamGizmoC* group = player.set->find_gizmo(player.set->find_or_add_track("quad"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->get_param(0), param);

  // With the context the queries and the dump ask the importable.
  PlayerContextScope scope(&player.context);
  EXPECT_EQ(image->GetWidth(), 64);
  EXPECT_EQ(image->GetHeight(), 32);
  EXPECT_EQ(image->GetBytesPerPixel(), 3);
  EXPECT_EQ(image->GetData(), wood->get_data());
  EXPECT_EQ(Dump(image.Get()).first,
            (std::vector<std::string>{"OvkImage <wood.png>", "type = RGB888", "width = 64", "height = 32"}));
}

// Each row: what the scene or the composition holds, and the answers.
TEST_F(ImageBindingTest, WithoutAFileToBindTheAnswerIsTwoAndNothingIsCalled) {
  struct Case {
    const char* what;
    const char* file_name;  // the name the image carries
    bool export_first;
    bool other_kind;        // an integer parameter stored under the image's pair
    bool detach_set;        // the context carries no parameter set
    bool exported;
    int32_t bound;
  } cases[] = {
      {"a missing file", "gone.png", true, false, false, false, Image::NOTHING_TO_BIND},
      {"a file never exported", "wood.png", false, false, false, false, Image::NOTHING_TO_BIND},
      {"another kind of parameter under the pair", "wood.png", false, true, false, false, Image::NOTHING_TO_BIND},
      {"no parameter set", "wood.png", true, false, true, true, Image::NOTHING_TO_BIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player player;
    RecordingTexture* wood = player.AddImage("wood.png");
    CountedRef<Image> image(new Image);
    image->Object::SetName(c.file_name);
    if (c.export_first) {
      EXPECT_EQ(player.Link(*image), c.exported);
    }
    if (c.other_kind) {
      ParamC* other = new_param_int(nullptr, "Other", 0, 0, 0, true, 0, 10, 1);
      EXPECT_EQ(player.set->add_parameter(image->GetId(), 0, player.set->find_or_add_track("quad"), other, true), 0);
    }
    if (c.detach_set) player.context.parameterSet = nullptr;
    uint8_t created = 9;
    EXPECT_EQ(player.Frame(*image, 1.0f, &created), c.bound);
    EXPECT_EQ(created, 9);
    EXPECT_TRUE(wood->calls.empty());
    PlayerContextScope scope(&player.context);
    EXPECT_EQ(image->GetWidth(), 1);
    EXPECT_EQ(image->GetHeight(), 1);
    EXPECT_EQ(image->GetBytesPerPixel(), 1);
    EXPECT_EQ(image->GetData(), nullptr);
  }
}

TEST_F(ImageBindingTest, AnUnlinkedImageNeitherExportsNorBinds) {
  Player player;
  RecordingTexture* wood = player.AddImage("wood.png");
  CountedRef<Image> image(new Image);
  image->Object::SetName("wood.png");
  image->SetPlayerLink(0);
  EXPECT_FALSE(player.Link(*image));
  EXPECT_TRUE(player.asked.empty());
  EXPECT_EQ(image->GetFileHandle(), nullptr);
  EXPECT_EQ(player.ParamOf(*image), nullptr);
  uint8_t created = 9;
  EXPECT_EQ(player.Frame(*image, 1.0f, &created), Image::NOT_LINKED);
  EXPECT_EQ(created, 9);
  EXPECT_TRUE(wood->calls.empty());
  PlayerContextScope scope(&player.context);
  EXPECT_EQ(image->GetWidth(), 0);
  EXPECT_EQ(image->GetFormat(), Image::NONE);
}

TEST_F(ImageBindingTest, AnExportIntoAMissingGroupPublishesNothingAndKeepsNothing) {
  Player player;
  player.AddImage("wood.png");
  CountedRef<Image> image = player.Bound("wood.png");
  PlayerContextScope scope(&player.context);
  EXPECT_FALSE(image->ExportFileParameter(&player.context, 4321));
  EXPECT_EQ(player.ParamOf(*image), nullptr);
}

TEST_F(ImageBindingTest, AFileKeyAtTick2048SwitchesTheBoundImportableFromThenOn) {
  Player player;
  RecordingTexture* first = player.AddImage("wood.png");
  RecordingTexture* second = player.AddImage("stone.png");
  CountedRef<Image> image = player.Linked("wood.png");
  ASSERT_TRUE(image);
  ParamFileC* param = player.Animated(*image);
  ASSERT_NE(param, nullptr);
  param->set_file(2048, player.handles[1]);
  param->set_time_offset(2048, 100);

  // 2048 ticks a second at tempo (120, 4); a key's file time runs from the
  // key, plus its offset.
  const struct {
    float seconds;
    RecordingTexture* bound;
    int local_time;
  } frames[] = {{0.5f, first, 1024}, {0.999f, first, 2045}, {1.0f, second, 100}, {1.5f, second, 1124}};
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.seconds);
    first->calls.clear();
    second->calls.clear();
    uint8_t created = 0;
    EXPECT_EQ(player.Frame(*image, frame.seconds, &created), Image::BOUND);
    EXPECT_EQ(created, 1);
    const RecordingTexture* idle = frame.bound == first ? second : first;
    EXPECT_TRUE(idle->calls.empty());
    ASSERT_EQ(frame.bound->calls.size(), 2u);
    EXPECT_EQ(frame.bound->calls[0].what, "prepare");
    EXPECT_EQ(frame.bound->calls[0].local_time, frame.local_time);
    EXPECT_EQ(frame.bound->calls[0].time_context, &player.time);
    EXPECT_EQ(frame.bound->calls[1].what, "bind");
    EXPECT_EQ(frame.bound->calls[1].flags, kTextureLinear | kTextureClamp);
  }
}

TEST_F(ImageBindingTest, TheSecondRoadLeavesTheMatrixModeAndBothStacksAsFound) {
  for (uint32_t mode : {DrawingSeam::kModelview, DrawingSeam::kProjection, DrawingSeam::kTexture}) {
    SCOPED_TRACE(mode);
    Player player;
    RecordingTexture* wood = player.AddImage("wood.png");
    CountedRef<Image> image = player.Linked("wood.png");
    ASSERT_TRUE(image);
    player.seam.matrixMode = mode;

    uint8_t created = 0;
    EXPECT_EQ(player.Frame(*image, 1.0f, &created), Image::BOUND);
    ASSERT_EQ(wood->calls.size(), 2u);
    // The importable works one level above what the scene holds.
    EXPECT_EQ(wood->calls[0].modelview_depth, 1);
    EXPECT_EQ(wood->calls[0].projection_depth, 1);
    EXPECT_EQ(player.seam.matrixMode, mode);
    player.seam.ExpectBalanced();
    const std::vector<std::string> expected = {
        "MatrixMode", "PushMatrix", "MatrixMode",  "PushMatrix", "MatrixMode", "LoadMatrix", "MatrixMode",
        "LoadIdentity", "MatrixMode", "PopMatrix", "MatrixMode", "PopMatrix",  "MatrixMode"};
    EXPECT_EQ(player.seam.Names(), expected);
    using Call = RecordingSeam::Call;
    EXPECT_EQ(player.seam.calls[0], (Call{"MatrixMode", {DrawingSeam::kModelview}}));
    EXPECT_EQ(player.seam.calls[2], (Call{"MatrixMode", {DrawingSeam::kProjection}}));
    EXPECT_EQ(player.seam.calls[8], (Call{"MatrixMode", {DrawingSeam::kProjection}}));
    EXPECT_EQ(player.seam.calls[10], (Call{"MatrixMode", {DrawingSeam::kModelview}}));
    EXPECT_EQ(player.seam.calls[12], (Call{"MatrixMode", {mode}}));
  }
}

// Without a seam the importable still prepares and binds; nothing is saved.
TEST_F(ImageBindingTest, WithoutASeamTheSecondRoadBindsAndSavesNothing) {
  Player player;
  RecordingTexture* wood = player.AddImage("wood.png");
  CountedRef<Image> image = player.Linked("wood.png");
  ASSERT_TRUE(image);
  PlayerContextScope scope(&player.context);
  uint8_t created = 0;
  EXPECT_EQ(image->BindTexture(&created), Image::BOUND);
  ASSERT_EQ(wood->calls.size(), 2u);
  EXPECT_EQ(wood->calls[0].modelview_depth, -1);
  EXPECT_TRUE(player.seam.calls.empty());
}

// An importable that marks what its bind changed is believed; one that
// marks nothing, or marks while it prepares (it drew something of its own),
// may have changed anything. Marks made before the bind are not its own.
TEST_F(ImageBindingTest, TheSecondRoadReportsWhatTheImportableMarked) {
  using namespace texture_bind_marks;
  const struct {
    const char* name;
    uint32_t before, prepare, bind;
    uint8_t changed;
  } cases[] = {
      {"nothing marked", 0, 0, 0, Image::BIND_ANYTHING},
      {"a plain bind", 0, 0, kBinding, 0},
      {"a bind that sets the parameters", 0, 0, kBinding | kParameters, Image::BIND_PARAMETERS},
      {"a bind that makes the texture", 0, 0, kBinding | kMade | kParameters | kEnvironment,
       Image::BIND_MADE | Image::BIND_PARAMETERS | Image::BIND_ENVIRONMENT},
      {"a preparation that binds", 0, kBinding, kBinding, Image::BIND_ANYTHING},
      {"marks left before the bind", kParameters | kEnvironment, 0, kBinding, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player player;
    auto [wood, image] = player.LinkedTo("wood.png");
    ASSERT_TRUE(image);
    wood->prepare_marks = c.prepare;
    wood->bind_marks = c.bind;
    Mark(c.before);
    uint8_t changed = 99;
    EXPECT_EQ(player.Frame(*image, 1.0f, &changed), Image::BOUND);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(Take(), 0u);
  }
}

// The texture a bind made current is told as the importable named it in
// its bind: a binding marked after the name makes it stale, and a name left
// from before the bind is not the bind's.
TEST_F(ImageBindingTest, TheSecondRoadTellsTheTextureTheImportableNamed) {
  using namespace texture_bind_marks;
  const struct {
    const char* name;
    bool named_before, tells;
    uint32_t told, marks_after;
    uint32_t texture;
  } cases[] = {
      {"named", false, true, 7, 0, 7},
      {"named none", false, true, 0, 0, 0},
      {"not named", false, false, 0, kBinding, Image::kUnknownTexture},
      {"a binding after the name", false, true, 7, kBinding, Image::kUnknownTexture},
      {"parameters after the name", false, true, 7, kParameters, 7},
      {"a name left from before", true, false, 0, kBinding, Image::kUnknownTexture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player player;
    auto [wood, image] = player.LinkedTo("wood.png");
    ASSERT_TRUE(image);
    wood->tells = c.tells;
    wood->told = c.told;
    wood->bind_marks = c.marks_after;
    if (c.named_before) Bound(9);
    uint8_t changed = 99;
    uint32_t texture = 12345;
    EXPECT_EQ(player.Frame(*image, 1.0f, &changed, &texture), Image::BOUND);
    EXPECT_EQ(texture, c.texture);
    EXPECT_EQ(Take(), 0u);
  }
}

TEST_F(ImageBindingTest, TheTwoTextureSourceClassesBindThemselvesAndReportCreation) {
  for (ClassIdC id : {CLASS_TEXTURE_IMAGE_SOURCE_A, CLASS_TEXTURE_IMAGE_SOURCE_B}) {
    SCOPED_TRACE(id.second());
    Player player;
    RecordingTexture* source = player.AddImage("movie", id);
    CountedRef<Image> image = player.Linked("movie");
    ASSERT_TRUE(image);
    uint8_t created = 0;
    EXPECT_EQ(player.Frame(*image, 0.5f, &created), Image::BOUND);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(player.Frame(*image, 0.75f, &created), Image::BOUND);
    EXPECT_EQ(created, 0);
    ASSERT_EQ(source->calls.size(), 4u);
    EXPECT_EQ(source->calls[0].what, "prepare");
    EXPECT_EQ(source->calls[0].local_time, 1024);
    EXPECT_EQ(source->calls[0].modelview_depth, 0) << "no matrices saved on this road";
    EXPECT_EQ(source->calls[1].what, "bind own");
    EXPECT_EQ(source->calls[3].what, "bind own");
    EXPECT_TRUE(player.seam.CallsNamed("PushMatrix").empty());
  }
}

// A file key may name a handle of any family; only image importables are
// asked anything, whatever their class ID.
TEST_F(ImageBindingTest, AHandleOfAnotherFamilyReachedThroughAFileKeyAnswersTwo) {
  for (ClassIdC id : {CLASS_TEXTURE_IMAGE_SOURCE_A, kPlainImageClass}) {
    SCOPED_TRACE(id.second());
    Player player;
    player.AddImage("wood.png");
    RecordingTexture* stranger = player.AddImage("scene", id, IMPORTABLE_SUPERCLASS_ID);
    CountedRef<Image> image = player.Linked("wood.png");
    ASSERT_TRUE(image);
    ParamFileC* param = player.Animated(*image);
    ASSERT_NE(param, nullptr);
    auto* key = static_cast<FileKeyC*>(param->get_controller()->add_key(1024));
    ASSERT_NE(key, nullptr);
    key->set_file(player.handles[1]);
    uint8_t created = 9;
    EXPECT_EQ(player.Frame(*image, 0.5f, &created), Image::NOTHING_TO_BIND);
    EXPECT_EQ(created, 9);
    EXPECT_TRUE(stranger->calls.empty());
    PlayerContextScope scope(&player.context);
    EXPECT_EQ(image->GetWidth(), 1);
    EXPECT_EQ(image->GetData(), nullptr);
  }
}

// A texture publishes its image's file in a group named after itself, so two
// textures sharing one image each carry an "Image" parameter of their own;
// a texture without an image publishes nothing.
TEST_F(ImageBindingTest, TexturesPublishTheirImageInGroupsOfTheirOwn) {
  Player player;
  player.AddImage("wood.png");
  CountedRef<Image> image = player.Bound("wood.png");
  CountedRef<Texture> brick(new Texture), stone(new Texture), bare(new Texture);
  brick->Object::SetName("brick");
  stone->Object::SetName("stone");
  bare->Object::SetName("bare");
  brick->SetImage(image.Get());
  stone->SetImage(image.Get());
  const int groups = player.set->get_gizmo_count();
  EXPECT_EQ(bare->ExportParameters(&player.context), 0);
  EXPECT_EQ(player.set->get_gizmo_count(), groups) << "no image, no group";
  for (Texture* texture : {brick.Get(), stone.Get()}) {
    EXPECT_EQ(texture->ExportParameters(&player.context), 0);
    KVOParamGizmoC* group = player.set->find_gizmo(player.set->find_or_add_track(texture->GetName()));
    ASSERT_NE(group, nullptr) << texture->GetName();
    ASSERT_NE(group->get_param(0), nullptr) << texture->GetName();
    EXPECT_STREQ(group->get_param(0)->get_name(), "Image") << texture->GetName();
  }
  EXPECT_EQ(player.set->get_gizmo_count(), groups + 2);
}

}  // namespace
