// Embedded resources: files linked into the executable by the CMake function
// embed_resources, found by type and name without regard to ASCII case.
// The bytes are read-only and live as long as the process; nobody frees them.
#pragma once
#include <cstdint>

namespace platform {

struct ResourceEntry {
  const char* type;  // stored in capitals
  const char* name;  // stored in capitals
  const unsigned char* begin;
  const unsigned char* end;
};

// The bytes of the resource, or null with *size 0 when there is none.
// size may be null.
const unsigned char* find_resource(const char* type, const char* name, uint32_t* size);

// The table of the running executable (empty when it embeds nothing).
const ResourceEntry* resource_table(uint32_t* count);

}  // namespace platform
