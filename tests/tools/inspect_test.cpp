#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/register_builtin_classes.h"
#include "engine/classes/class_desc.h"
#include "engine/io/file_loader.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/player/document.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/layer.h"
#include "engine/model/scene.h"
#include "scenegraph/core/object_stream.h"
#include "tests/tools/run_tool.h"
#include "tests/support/released.h"
#include "tools/common/help.h"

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

using test_support::Released;

TEST(Inspect, PrintsTheOutline) {
  module_fixture::TempFolder folder;
  Released<SceneC> scene{new SceneC};
  Released<FileListC> files{new FileListC};
  files.get()->add_folder("Pictures", 0);
  scene.get()->set_tempo(90, 3, 5, 6);
  scene.get()->set_length(4096);
  scene.get()->set_layout_size(320, 200);
  scene.get()->set_layout_color(ColorC(0.5f, 0.25f, 0, 1));
  LayerC* layer = new LayerC(scene.get());
  layer->set_name("Front");
  scene.get()->add_layer(layer);
  ClassRegistryC registry;
  register_builtin_classes(&registry);
  DeviceContextC devices;
  devices.add(static_cast<DeviceInterfaceC*>(registry.create_instance(CLASS_OPENGL_DEVICEDRIVER)));
  const std::string path = folder.file("demo.dmo");
  ASSERT_EQ(save_document(path.c_str(), {scene.get(), files.get(), "tune.mp3", &devices}), 0);

  RunS run = inspect(folder, path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "result 0\n"
            "tempo 90 3 5 6\n"
            "length 4096\n"
            "layout 320 x 200\n"
            "colour 0.5 0.25 0 1\n"
            "files 1\n"
            "  0 folder \"Pictures\"\n"
            "layers 1\n"
            "  0 \"Front\" flags 0x14 effects 0\n");

  // Without a device entry the default device is added and the load still
  // fails: the errors go to standard error and no outline of the default
  // scene it leaves follows them.
  const std::string bare = folder.file("bare.dmo");
  ASSERT_EQ(save_document(bare.c_str(), {scene.get(), files.get(), "tune.mp3", nullptr}), 0);
  ASSERT_TRUE(builtin_default_device());
  run = inspect(folder, bare);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Load Error: No default device driver.\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Load Error: Loading file failed.\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Could not initialise graphics device"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("quenbrath-inspect: " + bare + ": does not load\n"), std::string::npos) << run.err;
}

// A cut copy of the embedded demo fails to load: nothing but the errors.
TEST(Inspect, AFailedLoadPrintsNoOutline) {
  module_fixture::TempFolder folder;
  const std::string bytes = slurp(QB_DEMO);
  ASSERT_GT(bytes.size(), 4096u);
  const std::string path = folder.file("cut.dmo");
  { std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2); }
  RunS run = inspect(folder, path);
  EXPECT_NE(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Load Error"), std::string::npos) << run.err;
}

// A switch without its value, or given twice, is a usage error: never read
// as the file.
TEST(Inspect, ASwitchWithoutItsValueIsAUsageError) {
  module_fixture::TempFolder folder;
  const std::vector<std::vector<std::string>> lines = {
      {QB_INSPECT, "--plasma"},
      {QB_INSPECT, QB_DEMO, "--plasma"},
      {QB_INSPECT, "--plasma", QB_PLASMA_MODULE, "--plasma", QB_PLASMA_MODULE, QB_DEMO},
      {QB_INSPECT},
      {QB_INSPECT, QB_DEMO, QB_DEMO},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.size());
    RunS run = run_tool(folder, line);
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: quenbrath-inspect [--plasma MODULE] [--no-expand] [--import] FILE\n");
  }
}

// The player's box, then the tool's line naming the file.
TEST(Inspect, AFileThatCannotBeReadIsNamed) {
  module_fixture::TempFolder folder;
  RunS run = inspect(folder, folder.file("absent.dmo"));
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.err, "Load Error: Cannot open file for input.\nquenbrath-inspect: " + folder.file("absent.dmo") +
                         ": cannot be read\n");
}

// A file of neither kind takes the composition road: the tool says what the
// player's document load says and exits as for any file that does not load.
TEST(Inspect, AFileOfNeitherKindIsReportedAsThePlayerReportsIt) {
  module_fixture::TempFolder folder;
  std::string lower(kCompositionMagic);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string stream_lower(kStreamHeader, kStreamHeader + kStreamHeaderBytes);
  stream_lower[0] = 'o';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"lower-case composition magic", lower + std::string(40, '\0')},
      {"lower-case stream header", stream_lower},
      {"twenty x", std::string(20, 'x')},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.file("foreign.bin");
    module_fixture::write_file(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    // The player's document load refuses the file as a composition.
    FileLoaderC reader(nullptr);
    ASSERT_NE(reader.open(path.c_str(), kCompositionMagic, kCompositionMagicLength), 0);
    const RunS run = inspect(folder, path);
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_NE(run.err.find("Load Error: File is in wrong format.\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not a composition or scene stream"), std::string::npos) << run.err;
  }
}

// Every tool answers --help with its usage on standard output and exit code
// 0, wherever the switch stands, and writes no file by that name; the answer
// lists the exit codes all tools share.
TEST(Tools, EveryToolAnswersHelp) {
  const struct {
    const char* tool;
    const char* usage;
  } tools[] = {
      {QB_INSPECT, "usage: quenbrath-inspect "},
      {QB_CAPTURE, "usage: quenbrath-capture "},
      {QB_MAKE_SCENE, "usage: make_scene "},
      {QB_MAKE_DEMO, "usage: make_demo "},
      {QB_MAKE_PICTURES, "usage: make_pictures "},
  };
  for (const auto& t : tools) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"one.bin", "--help"}}) {
      SCOPED_TRACE(testing::Message() << t.tool << " " << arguments.size());
      module_fixture::TempFolder folder;
      std::vector<std::string> command{t.tool};
      command.insert(command.end(), arguments.begin(), arguments.end());
      const RunS run = run_tool(folder, command);
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.out.rfind(t.usage, 0), 0u) << run.out;
      EXPECT_NE(run.out.find(tools::kExitCodeTable), std::string::npos) << run.out;
      EXPECT_EQ(run.out.back(), '\n');
      EXPECT_EQ(run.err, "");
      EXPECT_FALSE(std::ifstream(folder.file("--help")).good());
    }
  }
}

// The embedded demo as the tool sees it without options: the plasma module
// it carries provides the plasma layer's effect.
TEST(Inspect, TheEmbeddedDemoShowsThePlasmaLayersEffect) {
  module_fixture::TempFolder folder;
  RunS run = inspect(folder, QB_DEMO);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\"Plasma\" flags 0x14 effects 1\n    0 Plasma Effect (0x00000000, 0x00000065)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("missing"), std::string::npos) << run.out;
}

// The composition the player embeds names its picture by itself, never by a
// path of the machine that built it.
TEST(Inspect, TheEmbeddedDemoHoldsNoBuildPath) {
  const std::string bytes = slurp(QB_DEMO);
  ASSERT_FALSE(bytes.empty());
  for (const char* folder : {QB_BUILD_DIR, QB_SOURCE_DIR})
    EXPECT_EQ(bytes.find(folder), std::string::npos) << folder;
  module_fixture::TempFolder temp;
  RunS run = inspect(temp, QB_DEMO);
  EXPECT_NE(run.out.find("  0 file \"setup.png\" ZRK PNG Image"), std::string::npos) << run.out;
}

// A class no registered module provides is named in the outline.
TEST(Inspect, AClassNobodyProvidesIsListedAsMissing) {
  module_fixture::TempFolder folder;
  std::string bytes = slurp(QB_DEMO);
  // The Render State effects' class ID, as the layer chunk stores it, with
  // the class name after it.
  const std::string id("\x01\x00\x60\x66\x10\x00\x00\x00", 8);
  const std::string stored = id + std::string("\x10\x00ZRK Render State", 18);
  size_t patched = 0;
  for (size_t at = bytes.find(stored); at != std::string::npos; at = bytes.find(stored, at + 1), ++patched)
    bytes[at] = '\x7F';  // 0x6660007F: no such class
  ASSERT_GT(patched, 0u);
  const std::string path = folder.file("unknown.dmo");
  { std::ofstream(path, std::ios::binary) << bytes; }
  RunS run = inspect(folder, path);
  // The load passes over the effect, so the outline must say why it is gone.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\"Lines off\" flags 0x14 effects 0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("missing \"Load Layer: Effect ZRK Render State (0x6660007f, 0x00000010) cannot be created. "
                         "Propably missing DLL.\"\n"),
            std::string::npos)
      << run.out;
}

// The modules of the working directory's plugins folder load before the
// tool's own classes, as the player loads them.
TEST(Inspect, LoadsThePluginsFolderOfTheWorkingDirectory) {
  module_fixture::TempFolder folder;
  std::filesystem::create_directory(folder.file("plugins"));
  folder.add_module("UPPER.DLL", "plugins/UPPER.DLL");
  const std::string line = "cd '" + folder.path() + "' && QUENBRATH_DEBUG=1 '" + QB_INSPECT + "' '" + QB_DEMO +
                           "' >'" + folder.file("out.txt") + "' 2>'" + folder.file("err.txt") + "'";
  EXPECT_EQ(std::system(line.c_str()), 0);
  const std::string err = slurp(folder.file("err.txt"));
  EXPECT_NE(err.find("Loading plugin UPPER.DLL...\nAPI version: "), std::string::npos) << err;
  EXPECT_LT(err.find("Loading plugin UPPER.DLL"), err.find("plasma.dll")) << err;
  EXPECT_NE(slurp(folder.file("out.txt")).find("result 0\n"), std::string::npos);
}

}  // namespace
