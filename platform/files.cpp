/*
 * Wraps POSIX file calls so that failures come back as -1, false or an empty string. The opening
 * functions hand out a descriptor that the caller passes to the whole reads and writes and finally
 * closes. Where a file's kind or owner matters, the check runs on the open descriptor, so the file
 * checked is the file used. Private files take two steps: the folder is made and checked first,
 * then the file in it is opened.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"

namespace platform {

bool read_all(int fd, void* data, size_t size) {
  auto* at = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the data ended: asking 10 bytes of a 6-byte file reads 6, then 0, and fails with
    // those 6 already stored.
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

int open_regular_for_reading(const char* path, uint64_t* size) {
  if (!path) return -1;
  // Without O_NONBLOCK the open of a FIFO would wait for a writer forever.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  // A directory or a device opens fine and fails only later.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    close(fd);
    return -1;
  }
  // The flag served the open alone; the caller gets an ordinary blocking descriptor.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (size) *size = uint64_t(st.st_size);
  return fd;
}

int create_new_file(const char* path, unsigned mode) {
  // O_EXCL makes the existence test and the creation one step, so two processes cannot both
  // succeed.
  return path ? open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)) : -1;
}

int create_or_truncate_file(const char* path, unsigned mode) {
  return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_t(mode)) : -1;
}

void close_file(int fd) {
  if (fd >= 0) close(fd);
}

namespace {

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

}  // namespace

std::string user_state_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  if (state && state[0] == '/') {
    folder = state;
  } else {
    std::string home = home_folder();
    // Going on with an empty home would give /.local/state at the root.
    if (home.empty()) return "";
    folder = home + "/.local/state";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool make_private_folder(const std::string& path) {
  // The search starts at 1 to skip the leading slash: /a/b/c makes /a, /a/b, then the whole path
  // when no slash is left.
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    // EEXIST also covers a plain file of that name; the O_DIRECTORY open below refuses it.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ours = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  if (ours && (st.st_mode & 0777) != 0700) fchmod(fd, 0700);
  close(fd);
  return ours;
}

int open_private_file(const std::string& path, PrivateOpen how, uint64_t* size) {
  // Rewrite goes without O_TRUNC so that a file refused by the checks below keeps its contents;
  // empty_file cuts it afterwards.
  const int flags = how == PrivateOpen::Append    ? O_WRONLY | O_APPEND | O_CREAT
                    : how == PrivateOpen::Rewrite ? O_WRONLY
                                                  : O_RDONLY;
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    close(fd);
    return -1;
  }
  if ((st.st_mode & 0777) != 0600) fchmod(fd, 0600);
  if (size) *size = uint64_t(st.st_size);
  return fd;
}

// Truncating leaves the file offset where it was, so call it before writing, while the offset is
// still 0.
bool empty_file(int fd) { return fd >= 0 && ftruncate(fd, 0) == 0; }

bool scan_directory(const char* folder, const char* pattern, std::vector<std::string>* names) {
  names->clear();
  if (!folder || !pattern) return false;
  DIR* dir = opendir(folder);
  if (!dir) return false;
  // Belongs to dir and is closed by closedir; never close it separately.
  const int fd = dirfd(dir);
  bool ok = true;
  for (;;) {
    // readdir answers null both at the end and on an error, and only errno tells them apart, so a
    // value left by an earlier call must be cleared.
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
    // readlink cuts a long path silently, so a full buffer may be incomplete: 256 bytes returned
    // into 256 means another try with 512.
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string executable_folder() {
  std::string path = executable_path();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // /opt/x/prog gives /opt/x, while /prog has its slash at 0 and would otherwise give an empty
  // string.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string working_directory() {
  std::string path(256, '\0');
  for (;;) {
    if (getcwd(path.data(), path.size())) {
      path.resize(std::strlen(path.c_str()));
      return path;
    }
    // ERANGE means the buffer was too small; other errors would not go away with a larger one.
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
