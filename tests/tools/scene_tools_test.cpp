// The scene importer as the tools and the shell see it: its place in the
// built-in table, the inspect tool's outline of a composition holding a
// scene, and the scene writer's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/register_builtin_classes.h"
#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_desc.h"
#include "engine/devices/device_context.h"
#include "engine/model/file_list.h"
#include "engine/model/scene.h"
#include "engine/player/document.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/support/released.h"
#include "tests/tools/run_tool.h"
#include "tools/make_scene/scene_builders.h"

namespace {

using test_support::Released;

// Compares what the class table and the command line tools show their users with what the linked
// code says in the same process. The table is checked by name and position; the tools are run
// through run_tool and judged by exit code and exact text. The tests that build or import scenes
// use the fixture, which registers the scene graph classes first. Successive runs in one folder
// overwrite the same two output files, but each RunS keeps its own copy, so the list and the help
// can be compared later.
TEST(BuiltinClasses, RegisterInTheShellsOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < builtin_class_count(); ++i) names.push_back(builtin_class(i)->name());
  // Whole vectors are compared, so a missing, added or moved class fails.
  EXPECT_EQ(names, (std::vector<std::string>{"OpenGL Device Driver", "ZRK Simple Image", "ZRK Extended Image",
                                             "ZRK JPG Image", "ZRK PNG Image", "ZRK KVO Scene", "ZRK KVO Player",
                                             "ZRK Render State"}));
  EXPECT_EQ(builtin_class(builtin_class_count()), nullptr);
}

class SceneTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { register_scene_graph_classes(); }
};

TEST_F(SceneTools, TheWriterMakesFilesTheImporterTakes) {
  module_fixture::TempFolder folder;
  RunS list = run_tool(folder, {QB_MAKE_SCENE, "--list"});
  EXPECT_EQ(list.exit_code, 0);
  // The names come from the builders' own table, so a scene added there is tested without a change
  // here.
  for (const make_scene::NamedSceneS& scene : make_scene::NamedScenes()) {
    SCOPED_TRACE(scene.name);
    EXPECT_NE(list.out.find(std::string(scene.name) + ": "), std::string::npos) << list.out;
    const std::string path = folder.file(std::string(scene.name) + ".kvo");
    EXPECT_EQ(run_tool(folder, {QB_MAKE_SCENE, scene.name, path}).exit_code, 0);
    // A new importer for each scene, so that no camera or root of the previous one can satisfy the
    // checks.
    Released<KVOSceneImporterC> importer(static_cast<KVOSceneImporterC*>(kvo_scene_desc()->create()));
    EXPECT_TRUE(importer->import_file(path.c_str(), nullptr));
    EXPECT_GT(importer->get_camera_count(), 0);
  }
  // --help gives the usage and the same list, each scene on one line.
  RunS help = run_tool(folder, {QB_MAKE_SCENE, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(help.out.rfind("usage: make_scene ", 0), 0u) << help.out;
  // Guards the unsigned subtraction below: with a help text shorter than the list it would wrap
  // and substr would throw. With 500 and 200 characters, the tail compared starts at 300.
  ASSERT_GE(help.out.size(), list.out.size());
  EXPECT_EQ(help.out.substr(help.out.size() - list.out.size()), list.out);
  size_t lines = 0;
  for (char c : list.out) lines += c == '\n';
  EXPECT_EQ(lines, make_scene::NamedScenes().size());
  // An unknown scene and a missing one are both usage errors, 64, while a known scene with an
  // unwritable path gives 1.
  EXPECT_EQ(run_tool(folder, {QB_MAKE_SCENE, "no such scene", folder.file("x.kvo")}).exit_code, 64);
  EXPECT_EQ(run_tool(folder, {QB_MAKE_SCENE}).exit_code, 64);
  EXPECT_EQ(run_tool(folder, {QB_MAKE_SCENE, "quad", folder.file("absent/x.kvo")}).exit_code, 1);
}

TEST_F(SceneTools, InspectNamesTheSceneEntry) {
  module_fixture::TempFolder folder;
  const std::string scene_path = folder.file("cube.kvo");
  CountedRef<Node> root = make_scene::FindScene("cube")->build();
  ASSERT_TRUE(make_scene::WriteSceneFile(scene_path.c_str(), {root.Get()}));
  Released<SceneC> scene(new SceneC);
  Released<FileListC> files(new FileListC);
  DeviceContextC devices;
  // The device is created only to be saved with the document; nothing here opens it.
  devices.add(static_cast<DeviceInterfaceC*>(opengl_device_desc()->create()));
  auto* importer = static_cast<KVOSceneImporterC*>(kvo_scene_desc()->create());
  ASSERT_TRUE(importer->import_file(scene_path.c_str(), nullptr));
  files->add_file(importer, 0);
  const std::string path = folder.file("scene.dmo");
  ASSERT_EQ(save_document(path.c_str(), {scene.get(), files.get(), nullptr, &devices}), 0);
  RunS run = run_tool(folder, {QB_INSPECT, path});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The whole line is matched up to its newline: the entry's index, the path given to import_file,
  // the class name and both halves of the class id as eight hexadecimal digits.
  EXPECT_NE(run.out.find("  0 file \"" + scene_path + "\" ZRK KVO Scene (0x66600009, 0x00000010)\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
