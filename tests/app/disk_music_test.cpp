#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "app/player_classes.h"
#include "app/shell.h"
#include "engine/player/player.h"
#include "tests/engine/module_fixture.h"

namespace {

namespace fs = std::filesystem;

// "/sm" reads music.mp3 from the working directory as it is: an empty file is
// music for the sound library to judge, not a failure of its own; a missing
// one ends with the music's fatal error. The debugger output says which, and
// where the files were looked for.
TEST(DiskMusicDeathTest, EmptyFileLoadsAndMissingFileIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  module_fixture::TempFolder folder;
  fs::copy_file(QB_DEMO, folder.path() + "/demo.dmo");
  const auto load_here = [&] {
    setenv("QUENBRATH_DEBUG", "1", 1);
    unsetenv("DISPLAY");
    if (chdir(folder.path().c_str()) != 0) std::exit(2);
    PlayerC player;
    if (!register_player_classes(player, 0, PlasmaModuleE::disk, QB_PLASMA_MODULE_PATH)) std::exit(3);
    load_music_and_composition(&player, START_DISK_MEDIA);
    std::exit(0);
  };
  // The death test's child makes a folder of its own: any absolute path.
  EXPECT_EXIT(load_here(), testing::ExitedWithCode(10),
              "^music.mp3 looked for at /[^\n]*/music.mp3: cannot be opened\nFatal Error: loading music failed.\n$");
  module_fixture::write_file(folder.path() + "/music.mp3", {});
  EXPECT_EXIT(load_here(), testing::ExitedWithCode(0),
              "^music.mp3 looked for at /[^\n]*/music.mp3: read, 0 bytes\n"
              "demo.dmo looked for at /[^\n]*/demo.dmo: the composition\n$");
}

}  // namespace
