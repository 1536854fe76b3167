#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/register_builtin_classes.h"
#include "engine/classes/class_desc.h"
#include "engine/player/document.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/layer.h"
#include "engine/model/scene.h"
#include "tests/tools/run_tool.h"

namespace {

RunS inspect(const module_fixture::TempFolder& folder, const std::string& composition) {
  return run_tool(folder, {QB_INSPECT, composition});
}

// Whether the built-in classes bring a graphics device under the default ID.
bool builtin_default_device() {
  for (int i = 0; i < builtin_class_count(); ++i) {
    PluginClass::ClassDescC* desc = builtin_class(i);
    if (desc->class_id() == ClassIdC(0, 10000) && desc->class_type() == PluginClass::CLASS_TYPE_DEVICE_DRIVER)
      return true;
  }
  return false;
}

template <class T>
struct Released {
  T* object;
  ~Released() { object->release(); }
};

TEST(Inspect, PrintsTheOutline) {
  module_fixture::TempFolder folder;
  Released<SceneC> scene{new SceneC};
  Released<FileListC> files{new FileListC};
  files.object->add_folder("Pictures", 0);
  scene.object->set_tempo(90, 3, 5, 6);
  scene.object->set_length(4096);
  scene.object->set_layout_size(320, 200);
  scene.object->set_layout_color(ColorC(0.5f, 0.25f, 0, 1));
  LayerC* layer = new LayerC(scene.object);
  layer->set_name("Front");
  scene.object->add_layer(layer);
  std::string path = folder.file("demo.dmo");
  ASSERT_EQ(save_document(path.c_str(), {scene.object, files.object, "tune.mp3", nullptr}), 0);

  ASSERT_TRUE(builtin_default_device());
  RunS run = inspect(folder, path);
  // No device entry: the default device is added and the load still fails.
  int code = 3;
  EXPECT_EQ(run.exit_code, code);
  EXPECT_EQ(run.out, "result " + std::to_string(code) +
                         "\n"
                         "tempo 90 3 5 6\n"
                         "length 4096\n"
                         "layout 320 x 200\n"
                         "colour 0.5 0.25 0 1\n"
                         "files 1\n"
                         "  0 folder \"Pictures\"\n"
                         "layers 1\n"
                         "  0 \"Front\" flags 0x14 effects 0\n");
  EXPECT_NE(run.err.find("Load Error: No default device driver.\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Load Error: Loading file failed.\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Could not initialise graphics device"), std::string::npos) << run.err;
}

TEST(Inspect, FailuresGiveTheResultCode) {
  module_fixture::TempFolder folder;
  // Neither the composition magic nor the stream header.
  std::string wrong = folder.file("wrong.dmo");
  module_fixture::write_file(wrong, std::vector<uint8_t>(20, 'x'));
  RunS run = inspect(folder, wrong);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.err, "not a composition or scene stream\n");
  EXPECT_EQ(run.out, "");

  run = inspect(folder, folder.file("absent.dmo"));
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.err, "Load Error: Cannot open file for input.\n");
}

}  // namespace
