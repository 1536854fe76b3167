// Test helpers around the test modules of tests/engine/modules: where they
// were built, their bytes, scratch folders and a count of open descriptors.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace module_fixture {

// Test binaries live in build/tests/<folder>, the modules in build/tests/engine/modules.
inline std::string module_folder() {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "engine" / "modules").string();
}

inline std::string module_path(const std::string& file) { return module_folder() + "/" + file; }

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch folder that also takes copies of the test modules.
class TempFolder : public test_support::TempFolder {
 public:
  // Copies a test module into the folder, under another name if given.
  void add_module(const std::string& module, const std::string& as = {}) const {
    std::filesystem::copy_file(module_path(module), file(as.empty() ? module : as),
                               std::filesystem::copy_options::overwrite_existing);
  }
};

// Changes the working directory for the scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }

 private:
  std::filesystem::path old_;
};

inline int open_descriptor_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace module_fixture
