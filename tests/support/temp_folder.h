// A fresh folder under $TMPDIR (else /tmp), removed with everything in it at
// the end of the scope. path() is empty when the folder could not be made.
//
// A death test's child makes its folders again and ends by exit(), which
// runs no destructor of the scope: the folders the process still holds then
// go at exit. Only the process that made a folder removes it, so a forked
// child that exits leaves its parent's folders alone.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace test_support {

class TempFolder {
 public:
  TempFolder() : owner_(getpid()) {
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "qb-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    if (!path_.empty()) held(path_, true);
  }
  ~TempFolder() {
    if (path_.empty() || getpid() != owner_) return;
    held(path_, false);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  // Each folder held with the process that made it.
  struct Held {
    std::mutex lock;
    std::map<std::string, pid_t> makers;
  };
  static Held& folders() {
    static Held* held = [] {
      std::atexit(remove_held);
      return new Held;  // outlives the statics destroyed at exit
    }();
    return *held;
  }
  static void held(const std::string& path, bool add) {
    Held& h = folders();
    std::lock_guard<std::mutex> guard(h.lock);
    if (add) h.makers[path] = getpid();
    else h.makers.erase(path);
  }
  static void remove_held() {
    Held& h = folders();
    std::lock_guard<std::mutex> guard(h.lock);
    std::error_code ignored;
    for (const auto& [path, maker] : h.makers)
      if (maker == getpid()) std::filesystem::remove_all(path, ignored);
    h.makers.clear();
  }

  pid_t owner_;
  std::string path_;
};

}  // namespace test_support
