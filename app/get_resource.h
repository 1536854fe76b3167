// The executable's embedded files, by type and name (ASCII case ignored).
#pragma once
#include <cstdint>

// The bytes (read-only, live for the process) and their count; null and 0
// when there is no such resource. size may be null.
const unsigned char* get_resource(const char* type, const char* name, uint32_t* size);
