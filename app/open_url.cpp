#include "app/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {
constexpr int kStarted = 33;
constexpr int kNotFound = 2;
}  // namespace

int open_url(const char* url, int) {
  if (!url || url[0] == '\0' || url[0] == '-') return kNotFound;
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return kNotFound;
  // xdg-open hands the page on and ends at once; reap it if it already has.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
  return kStarted;
}

int read_registry_default(const char*, const char*, char*) { return kNotFound; }
