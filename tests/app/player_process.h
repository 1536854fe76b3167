// Running the real player binary from tests: a copy in a scratch folder, the
// exit code and standard error of a run.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace player_process {

// Runs a shell command with standard output discarded; answers its exit code
// (-1 when it did not exit) and appends its standard error to *err.
inline int run_captured(const std::string& command, std::string* err) {
  FILE* pipe = popen((command + " 2>&1 >/dev/null").c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) err->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same with no display, so that boxes become lines on standard error.
inline int run_headless(const std::string& command, std::string* err) {
  return run_captured("env -u DISPLAY -u WAYLAND_DISPLAY " + command, err);
}

}  // namespace player_process
