// File-system queries: directory scans and the process's own locations,
// opening files by descriptor, the user's private state folder, and whole
// reads and writes on an open descriptor. Answers owned strings; nothing is
// cached. Every descriptor opened here is close-on-exec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Reads exactly size bytes, again after EINTR and short reads. False when a
// read fails or the data ends first.
bool read_all(int fd, void* data, size_t size);
// Writes all size bytes, again after EINTR and short writes. False when a
// write fails or writes nothing.
bool write_all(int fd, const void* data, size_t size);

// A regular file opened for reading, its size in *size (when given); -1 for
// anything else (missing, a directory, a FIFO, a device).
int open_regular_for_reading(const char* path, uint64_t* size);
// A new file for writing with the given mode: never an existing file or a
// link. -1 on failure.
int create_new_file(const char* path, unsigned mode);
// A file for writing, made with the given mode or emptied. -1 on failure.
int create_or_truncate_file(const char* path, unsigned mode);
// Closes a descriptor opened here; a negative one is ignored.
void close_file(int fd);

// The folder of the user's own state files: $XDG_STATE_HOME when absolute,
// else ~/.local/state ($HOME when absolute, else the password entry's),
// without a trailing slash; empty when there is no home.
std::string user_state_folder();
// Makes the folder and any missing parent (mode 0700), and accepts it only as
// a real directory of the user's own, not a link another user could have
// planted. One made wider by hand is narrowed to 0700.
bool make_private_folder(const std::string& path);
// A private file of such a folder: never through a link (a hard one, a file
// of several names, included), never blocking on a FIFO, only a regular file,
// narrowed to 0600. For reading, for appending (made when missing), or for
// emptying in place (Rewrite, never made). Its size in *size (when given); -1
// otherwise.
enum class PrivateOpen { Read, Append, Rewrite };
int open_private_file(const std::string& path, PrivateOpen how, uint64_t* size);
// Cuts a file opened for writing to nothing; false when it cannot.
bool empty_file(int fd);

// Names (not paths) of the regular files in folder whose names match the glob
// pattern ("*.dll", "?", "[a-c]") without regard to case, sorted without regard
// to case. Replaces *names. False when the folder cannot be opened or read.
bool scan_directory(const char* folder, const char* pattern, std::vector<std::string>* names);

// Full path of the running executable (/proc/self/exe), empty on failure.
std::string executable_path();
// Its folder, without a trailing slash ("/" for the root), empty on failure.
std::string executable_folder();
// The current working directory, empty on failure.
std::string working_directory();
// name in folder ("/" for the root); name alone when folder is empty.
std::string path_in_folder(const std::string& folder, const std::string& name);

}  // namespace platform
