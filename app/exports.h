// Writing the embedded files next to the executable (the export switches).
// The folder is that of /proc/self/exe, whatever the working directory or
// the way the program was started. An existing file is overwritten.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

// Creates or truncates path and writes all size bytes. False when it cannot
// be opened or a write or the close fails (a cut file may remain).
bool write_whole_file(const std::string& path, const unsigned char* data, uint32_t size);

// Writes the resource (type, name) to file_name in the executable's folder.
// False for a missing resource, an unknown folder or a failed write.
bool export_resource(const char* type, const char* name, const char* file_name);

struct ExportS {
  const char* type;
  const char* name;
  const char* file_name;
};

// The resources of one export switch (/ed, /em, /ea). Each first goes to a
// hidden temporary file beside its final name; only when all are written are
// they renamed into place, so no file is ever left half-written under its
// final name. A failure removes the temporary files and ends the process
// through fatal_error with "<name> failed to be exported." and 1. A caught
// quit signal before the renames removes them too and ends the process by
// that signal; one arriving during the renames takes effect after them.
void export_resources(std::initializer_list<ExportS> files);
