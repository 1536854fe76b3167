#include "app/exports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/fatal_error.h"
#include "app/get_resource.h"
#include "platform/files.h"

bool write_whole_file(const std::string& path, const unsigned char* data, uint32_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  uint32_t done = 0;
  while (ok && done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n > 0)
      done += uint32_t(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      ok = false;
  }
  // Delayed write errors (a full disk over NFS, for one) show only here.
  if (close(fd) != 0) ok = false;
  return ok;
}

bool export_resource(const char* type, const char* name, const char* file_name) {
  uint32_t size = 0;
  const unsigned char* data = get_resource(type, name, &size);
  if (!data) return false;
  const std::string folder = platform::executable_folder();
  if (folder.empty()) return false;
  const std::string path = folder == "/" ? "/" + std::string(file_name) : folder + "/" + file_name;
  return write_whole_file(path, data, size);
}

namespace {

void export_or_die(const char* type, const char* name, const char* file_name) {
  if (export_resource(type, name, file_name)) return;
  char text[512];
  std::snprintf(text, sizeof text, "%s failed to be exported.", name);
  fatal_error(text, 1);
}

}  // namespace

void export_music(const char* name) { export_or_die("MP3", name, "music.mp3"); }
void export_demo(const char* name) { export_or_die("DMO", name, "demo.dmo"); }
void export_dll(const char* name) { export_or_die("DLL", name, name); }
