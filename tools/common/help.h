// The --help answer every tool gives: its usage on standard output and exit
// code 0, so that the switch is never taken for a file name.
#pragma once
#include <cstdio>
#include <cstring>

namespace tools {

// True (the usage printed) when any argument is --help.
inline bool answer_help(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return true;
    }
  }
  return false;
}

}  // namespace tools
