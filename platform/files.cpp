#include "platform/files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ascii.h"

namespace platform {

bool read_all(int fd, void* data, size_t size) {
  auto* at = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
  }
  return true;
}

bool write_all(int fd, const void* data, size_t size) {
  auto* at = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
  }
  return true;
}

bool scan_directory(const char* folder, const char* pattern, std::vector<std::string>* names) {
  names->clear();
  if (!folder || !pattern) return false;
  DIR* dir = opendir(folder);
  if (!dir) return false;
  const int fd = dirfd(dir);
  bool ok = true;
  for (;;) {
    errno = 0;
    dirent* e = readdir(dir);
    if (!e) {
      ok = errno == 0;
      break;
    }
    if (fnmatch(pattern, e->d_name, FNM_CASEFOLD) != 0) continue;
    // Links count by what they point at; the kind in d_type is not always filled in.
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    names->push_back(e->d_name);
  }
  closedir(dir);
  std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
    const int c = ascii_casecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;  // names differing only in case keep a fixed order
  });
  if (!ok) names->clear();
  return ok;
}

std::string executable_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string executable_folder() {
  std::string path = executable_path();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string working_directory() {
  std::string path(256, '\0');
  for (;;) {
    if (getcwd(path.data(), path.size())) {
      path.resize(std::strlen(path.c_str()));
      return path;
    }
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
