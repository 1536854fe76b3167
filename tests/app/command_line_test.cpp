/*
 * Checks how command-line arguments map to a validity flag, an action and a start mode, first by
 * calling the parser directly, then by running the player program. The table test builds an
 * argument vector for each row and compares the result. The second test passes two arguments to
 * the real executable and expects exit code 1 and the fatal error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/app/player_process.h"

namespace {

struct ParseCase {
  std::vector<const char*> args;  // after the program name
  // When false, the row's action and start_mode are placeholders that the loop does not compare.
  bool valid;
  CommandActionE action;
  int start_mode;
};

TEST(ParseCommandLine, Table) {
  // Named outside the table because its row stores just the c_str() pointer, which must stay valid
  // through the loop.
  const std::string long_arg(100000, 'x');
  const ParseCase cases[] = {
      {{}, true, CommandActionE::run, START_EMBEDDED},
      {{"foo"}, true, CommandActionE::run, START_EMBEDDED},
      {{""}, true, CommandActionE::run, START_EMBEDDED},
      {{"/edx"}, true, CommandActionE::run, START_EMBEDDED},
      {{"/e"}, true, CommandActionE::run, START_EMBEDDED},
      {{"\xC3\xA9\xFF"}, true, CommandActionE::run, START_EMBEDDED},
      {{long_arg.c_str()}, true, CommandActionE::run, START_EMBEDDED},
      {{"/ed"}, true, CommandActionE::export_dlls, START_EMBEDDED},
      {{"/ED"}, true, CommandActionE::export_dlls, START_EMBEDDED},
      {{"/em"}, true, CommandActionE::export_demo, START_EMBEDDED},
      {{"/eM"}, true, CommandActionE::export_demo, START_EMBEDDED},
      {{"/ea"}, true, CommandActionE::export_all, START_EMBEDDED},
      {{"/EA"}, true, CommandActionE::export_all, START_EMBEDDED},
      {{"/sd"}, true, CommandActionE::run, START_DISK_DLLS},
      {{"/SD"}, true, CommandActionE::run, START_DISK_DLLS},
      {{"/sm"}, true, CommandActionE::run, START_DISK_MEDIA},
      {{"/Sm"}, true, CommandActionE::run, START_DISK_MEDIA},
      {{"/sa"}, true, CommandActionE::run, START_DISK_ALL},
      {{"/SA"}, true, CommandActionE::run, START_DISK_ALL},
      {{"/sd", "/sd"}, false, CommandActionE::run, START_EMBEDDED},
      {{"a", "b", "c"}, false, CommandActionE::run, START_EMBEDDED},
  };
  for (const ParseCase& c : cases) {
    std::vector<const char*> argv{"quenbrath"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The count includes the program name, so the row a, b, c passes 4. No null pointer follows
    // the last argument.
    const CommandLineS r = parse_command_line(static_cast<int>(argv.size()), argv.data());
    // An empty row has no args[0] to read; the cut to 20 characters keeps the 100000-character
    // argument out of failure messages.
    const std::string shown = c.args.empty() ? "(none)" : std::string(c.args[0]).substr(0, 20);
    EXPECT_EQ(r.valid, c.valid) << shown;
    if (c.valid) {
      EXPECT_EQ(r.action, c.action) << shown;
      EXPECT_EQ(r.start_mode, c.start_mode) << shown;
    }
  }
}

TEST(Player, TwoArgumentsWithoutDisplayPrintFatalError) {
  std::string err;
  const int code = player_process::run_headless(std::string(QB_PLAYER_PATH) + " a b", &err);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("Fatal Error: Invalid command-line parameters."), std::string::npos) << err;
}

}  // namespace
