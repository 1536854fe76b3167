// File-system queries: directory scans and the process's own locations,
// and whole reads and writes on an open descriptor. Answers owned strings;
// nothing is cached.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Reads exactly size bytes, again after EINTR and short reads. False when a
// read fails or the data ends first.
bool read_all(int fd, void* data, size_t size);
// Writes all size bytes, again after EINTR and short writes. False when a
// write fails or writes nothing.
bool write_all(int fd, const void* data, size_t size);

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

}  // namespace platform
