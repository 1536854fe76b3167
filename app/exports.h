// Writing the embedded files next to the executable (the export switches).
// The folder is that of /proc/self/exe, whatever the working directory or
// the way the program was started. An existing file is overwritten.
#pragma once
#include <cstdint>
#include <string>

// Creates or truncates path and writes all size bytes. False when it cannot
// be opened or a write or the close fails (a cut file may remain).
bool write_whole_file(const std::string& path, const unsigned char* data, uint32_t size);

// Writes the resource (type, name) to file_name in the executable's folder.
// False for a missing resource, an unknown folder or a failed write.
bool export_resource(const char* type, const char* name, const char* file_name);

// Each writes its resource or ends the process through fatal_error with
// "<name> failed to be exported." and 1.
void export_music(const char* name);  // "MP3" name to music.mp3
void export_demo(const char* name);   // "DMO" name to demo.dmo
void export_dll(const char* name);    // "DLL" name to a file of that name
