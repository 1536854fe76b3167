// Runs a bash script as a process of its own (tests drive windows with
// xdotool this way) and answers its exit code; -1 when it did not run or
// did not exit.
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace test_support {

inline int run_bash(const std::string& script) {
  char bash[] = "bash", dash_c[] = "-c";
  char* argv[] = {bash, dash_c, const_cast<char*>(script.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support
