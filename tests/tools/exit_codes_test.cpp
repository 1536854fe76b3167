#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scenegraph/core/object_stream.h"
#include "tests/tools/run_tool.h"
#include "tools/common/help.h"

namespace {

// The same mistake gives the same code in every tool; each failure to read
// or load an input names the file on standard error. (A frame the capture
// cannot write is the capture tests' business: it needs a display.)
TEST(Tools, EveryToolGivesTheSharedExitCodes) {
  module_fixture::TempFolder folder;
  const std::string absent = folder.file("absent.dmo");
  const std::string foreign = folder.file("foreign.dmo");
  module_fixture::write_file(foreign, std::vector<uint8_t>(20, 'x'));
  const std::string not_module = folder.file("not-a-module.so");
  module_fixture::write_file(not_module, std::vector<uint8_t>(64, 'x'));
  const std::string stream = folder.file("cut.kvo");
  // The stream header, then a record cut short.
  std::vector<uint8_t> cut(kStreamHeader, kStreamHeader + kStreamHeaderBytes);
  cut.insert(cut.end(), {'T', 'o', 'p', 'L', 'e', 'v', 'e', 'l'});
  module_fixture::write_file(stream, cut);
  const std::string unwritable = folder.file("no/such/folder/out");
  const std::string png = folder.file("a.png");

  const struct {
    std::vector<std::string> command;
    int code;
    std::string err;  // a line standard error holds, empty for any
  } cases[] = {
      // usage
      {{QB_INSPECT}, tools::kExitUsage, "usage: quenbrath-inspect "},
      {{QB_INSPECT, QB_DEMO, QB_DEMO}, tools::kExitUsage, ""},
      {{QB_CAPTURE, QB_DEMO}, tools::kExitUsage, "usage: quenbrath-capture "},
      {{QB_CAPTURE, QB_DEMO, "soon", png}, tools::kExitUsage, ""},
      {{QB_MAKE_SCENE}, tools::kExitUsage, "usage: make_scene "},
      {{QB_MAKE_SCENE, "no such scene", png}, tools::kExitUsage, ""},
      {{QB_MAKE_DEMO, "a", "b"}, tools::kExitUsage, "usage: make_demo "},
      {{QB_MAKE_DEMO, "--key", "Turn", "x", "1", png}, tools::kExitUsage, ""},
      {{QB_MAKE_PICTURES, png}, tools::kExitUsage, "usage: make_pictures "},
      // a file that cannot be read
      {{QB_INSPECT, absent}, tools::kExitMissingFile, "quenbrath-inspect: " + absent + ": cannot be read"},
      {{QB_INSPECT, folder.path()}, tools::kExitMissingFile, "quenbrath-inspect: " + folder.path() + ": cannot be read"},
      {{QB_INSPECT, "--plasma", absent, QB_DEMO}, tools::kExitMissingFile, "quenbrath-inspect: " + absent + ": cannot be read"},
      {{QB_CAPTURE, absent, "1", png}, tools::kExitMissingFile, "quenbrath-capture: " + absent + ": cannot be read"},
      {{QB_CAPTURE, "--plasma", absent, QB_DEMO, "1", png}, tools::kExitMissingFile,
       "quenbrath-capture: " + absent + ": cannot be read"},
      // a file that was read and does not load
      {{QB_INSPECT, foreign}, tools::kExitLoadFailed, "quenbrath-inspect: " + foreign + ": does not load"},
      {{QB_INSPECT, stream}, tools::kExitLoadFailed, stream + ": "},
      {{QB_INSPECT, "--plasma", not_module, QB_DEMO}, tools::kExitLoadFailed,
       "Fatal Error: " + not_module + " failed to be loaded."},
      {{QB_CAPTURE, foreign, "1", png}, tools::kExitLoadFailed, "quenbrath-capture: " + foreign + ": does not load"},
      {{QB_CAPTURE, "--plasma", not_module, QB_DEMO, "1", png}, tools::kExitLoadFailed,
       "Fatal Error: " + not_module + " failed to be loaded."},
      // an output that cannot be written
      {{QB_MAKE_SCENE, "quad", unwritable}, tools::kExitRenderFailed, unwritable + ": cannot write the scene"},
      {{QB_MAKE_DEMO, unwritable}, tools::kExitRenderFailed, ""},
      {{QB_MAKE_PICTURES, unwritable, png, png}, tools::kExitRenderFailed, "make_pictures: cannot write the pictures"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.command) line += word + " ";
    SCOPED_TRACE(line);
    const RunS run = run_tool(folder, c.command);
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    if (!c.err.empty()) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
}

// The capture makes a runtime folder of its own where none is set; a run
// that ends early, on an unreadable or a broken plasma module, removes it
// as a finished run does.
TEST(Tools, CaptureLeavesNoRuntimeFolderWhenItEndsEarly) {
  module_fixture::TempFolder folder;
  const std::string scratch = folder.file("tmp"), absent = folder.file("absent.so");
  const std::string not_module = folder.file("not-a-module.so");
  module_fixture::write_file(not_module, std::vector<uint8_t>(64, 'x'));
  ASSERT_TRUE(std::filesystem::create_directory(scratch));
  for (const std::string& plasma : {absent, not_module}) {
    SCOPED_TRACE(plasma);
    const std::string line = "env -u XDG_RUNTIME_DIR TMPDIR='" + scratch + "' '" + QB_CAPTURE + "' --plasma '" +
                             plasma + "' '" + QB_DEMO + "' 1 '" + folder.file("a.png") + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "a folder is left in " << scratch;
    // Emptied for the next case, whatever was left.
    std::filesystem::remove_all(scratch);
    ASSERT_TRUE(std::filesystem::create_directory(scratch));
  }
}

// Standard output that cannot be written is an output failure too.
TEST(Tools, InspectGivesTheOutputCodeWhenItsOutlineCannotBeWritten) {
  module_fixture::TempFolder folder;
  const std::string line = std::string("'") + QB_INSPECT + "' '" + QB_DEMO + "' >/dev/full 2>/dev/null";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), tools::kExitRenderFailed);
}

}  // namespace
