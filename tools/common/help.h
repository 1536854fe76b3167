// What every tool shares on its command line: the --help answer (its usage
// on standard output and exit code 0, so that the switch is never taken for
// a file name) and one table of exit codes, the same mistake giving the same
// code in every tool.
#pragma once
#include <cstdio>
#include <cstring>

namespace tools {

enum ExitCode : int {
  kExitDone = 0,
  kExitRenderFailed = 1,  // a frame or an output file could not be made or written
  kExitMissingFile = 3,   // an input file is missing or cannot be read
  kExitLoadFailed = 5,    // an input file was read and does not load
  kExitUsage = 64,        // a wrong command line
};

// The table as each --help lists it.
inline constexpr const char* kExitCodeTable =
    "exit codes:\n"
    "  0   done\n"
    "  1   a frame or an output file could not be made or written\n"
    "  3   an input file is missing or cannot be read\n"
    "  5   an input file was read and does not load\n"
    "  64  a wrong command line (usage)\n";

// True when any argument is --help.
inline bool asks_for_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return true;
  }
  return false;
}

// True (the usage and the exit codes printed) when any argument is --help.
inline bool answer_help(int argc, char** argv, const char* usage) {
  if (!asks_for_help(argc, argv)) return false;
  std::fputs(usage, stdout);
  std::fputs(kExitCodeTable, stdout);
  return true;
}

// The usage on standard error: kExitUsage.
inline int usage_error(const char* usage) {
  std::fputs(usage, stderr);
  return kExitUsage;
}

// Whether path is a regular file that opens for reading.
bool can_be_read(const char* path);

// The code for an input file that did not load: kExitMissingFile when it
// cannot even be opened for reading, else kExitLoadFailed. The reason goes
// on standard error as "TOOL: PATH: REASON".
int input_failure(const char* tool, const char* path);

}  // namespace tools
