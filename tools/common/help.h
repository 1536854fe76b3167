// The --help answer every tool gives: its usage on standard output and exit
// code 0, so that the switch is never taken for a file name.
#pragma once
#include <cstdio>
#include <cstring>

namespace tools {

// True when any argument is --help.
inline bool asks_for_help(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return true;
  }
  return false;
}

// True (the usage printed) when any argument is --help.
inline bool answer_help(int argc, char** argv, const char* usage) {
  if (!asks_for_help(argc, argv)) return false;
  std::fputs(usage, stdout);
  return true;
}

}  // namespace tools
