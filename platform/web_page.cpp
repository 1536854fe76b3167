#include "platform/web_page.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform {

bool open_web_page(const char* url) {
  if (!url || url[0] == '\0' || url[0] == '-') return false;
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // The opener hands the page on and ends at once; reap it if it already has.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
  return true;
}

}  // namespace platform
