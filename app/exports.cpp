/*
 * Writes embedded resources beside the executable, singly or as a set. The set is handled in two
 * passes: the first writes every resource to a temporary file and records it in a pending list,
 * the second renames the entries in the same order. Quit signals are polled only in the first
 * pass, so that list always names what must be removed.
 */
#include "app/exports.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/fatal_error.h"
#include "app/get_resource.h"
#include "platform/files.h"
#include "platform/quit_signals.h"

namespace {

// Delayed write errors (a full disk over NFS, for one) show only at close.
bool write_and_close(int fd, const unsigned char* data, uint32_t size) {
  // The write result is held so that close runs even after a failed write and the descriptor does
  // not leak.
  const bool written = platform::write_all(fd, data, size);
  return close(fd) == 0 && written;
}

std::string path_in_executable_folder(const std::string& file_name) {
  const std::string folder = platform::executable_folder();
  // An empty string means the folder is unknown; both callers test for it before opening a file.
  return folder.empty() ? "" : platform::path_in_folder(folder, file_name);
}

struct PendingS {
  std::string temporary, final_path;
};

void remove_temporaries(const std::vector<PendingS>& pending) {
  for (const PendingS& p : pending) unlink(p.temporary.c_str());
}

// The temporary file beside final_path, created new (never an existing file
// or a link), written and closed. False on any failure, nothing left behind.
bool write_temporary(const std::string& final_path, const unsigned char* data, uint32_t size,
                     std::string* temporary) {
  // For "/opt/q/demo.dmo" and process 42 this gives "/opt/q/.demo.dmo.42.part". Sharing the folder
  // keeps the later rename within one directory. Without a slash, npos + 1 wraps to 0, leaving the
  // folder part empty.
  const size_t slash = final_path.rfind('/');
  *temporary = final_path.substr(0, slash + 1) + "." + final_path.substr(slash + 1) + "." +
               std::to_string(getpid()) + ".part";
  const int fd = platform::create_new_file(temporary->c_str(), 0644);
  if (fd < 0) return false;
  if (write_and_close(fd, data, size)) return true;
  unlink(temporary->c_str());
  return false;
}

[[noreturn]] void end_by_quit_signal() {
  const int signal_number = platform::quit_signal_number();
  platform::release_quit_signals();
  raise(signal_number);
  // Reached only if raise returns without ending the process; signal 2 then gives status 130.
  _exit(128 + signal_number);
}

}  // namespace

bool write_whole_file(const std::string& path, const unsigned char* data, uint32_t size) {
  const int fd = platform::create_or_truncate_file(path.c_str(), 0644);
  if (fd < 0) return false;
  return write_and_close(fd, data, size);
}

bool export_resource(const char* type, const char* name, const char* file_name) {
  uint32_t size = 0;
  const unsigned char* data = get_resource(type, name, &size);
  if (!data) return false;
  const std::string path = path_in_executable_folder(file_name);
  return !path.empty() && write_whole_file(path, data, size);
}

void export_resources(std::initializer_list<ExportS> files) {
  platform::catch_quit_signals();
  std::vector<PendingS> pending;
  auto fail = [&](const char* name, size_t renamed) {
    // Entries before renamed are already in place and stay. If the third of four renames fails,
    // renamed is 2 and only temporaries 2 and 3 are removed.
    remove_temporaries(std::vector<PendingS>(pending.begin() + long(renamed), pending.end()));
    char text[512];
    std::snprintf(text, sizeof text, "%s failed to be exported.", name);
    fatal_error(text, 1);
  };
  for (const ExportS& file : files) {
    uint32_t size = 0;
    const unsigned char* data = get_resource(file.type, file.name, &size);
    PendingS p{"", path_in_executable_folder(file.file_name)};
    if (!data || p.final_path.empty() || !write_temporary(p.final_path, data, size, &p.temporary))
      fail(file.name, 0);
    pending.push_back(p);
    // Checked after the push, so the file just written is removed as well.
    if (platform::quit_signal_received()) {
      remove_temporaries(pending);
      end_by_quit_signal();
    }
  }
  // A signal from here on waits until every file is in place.
  size_t renamed = 0;
  for (const ExportS& file : files) {
    if (rename(pending[renamed].temporary.c_str(), pending[renamed].final_path.c_str()) != 0)
      fail(file.name, renamed);
    ++renamed;
  }
  platform::release_quit_signals();
}
