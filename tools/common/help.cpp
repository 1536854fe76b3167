/*
 * Sorts a failed load into its exit code by opening the file afresh after the failure, so the
 * answer reflects the file as it is then.
 */
#include "tools/common/help.h"

#include "platform/files.h"

namespace tools {

bool can_be_read(const char* path) {
  const int fd = platform::open_regular_for_reading(path, nullptr);
  if (fd < 0) return false;
  platform::close_file(fd);
  return true;
}

int input_failure(const char* tool, const char* path) {
  const bool missing = !can_be_read(path);
  std::fprintf(stderr, "%s: %s: %s\n", tool, path, missing ? "cannot be read" : "does not load");
  return missing ? kExitMissingFile : kExitLoadFailed;
}

}  // namespace tools
