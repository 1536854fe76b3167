/*
 * Lookup is a linear scan over a table bound at link time, comparing type and name with ASCII case
 * folded; the first matching entry wins.
 */
#include "platform/resources.h"

#include "platform/ascii.h"

// Defined by the table embed_resources generates; weak so that a target
// embedding nothing still links and sees an empty table.
extern "C" {
extern const platform::ResourceEntry qb_resource_table[] __attribute__((weak));
extern const unsigned qb_resource_count __attribute__((weak));
}

namespace platform {

int ascii_casecmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = ascii_upper(*a), cb = ascii_upper(*b);
    // Stops at the first difference or the common terminator: "AB" against "abc" gives 0 - 67 =
    // -67.
    if (ca != cb || ca == 0) return int(ca) - int(cb);
  }
}

const ResourceEntry* resource_table(uint32_t* count) {
  // An undefined weak symbol has a null address, so both addresses are tested before the count is
  // read.
  const bool present = &qb_resource_count != nullptr && qb_resource_table != nullptr;
  if (count) *count = present ? qb_resource_count : 0;
  return present ? qb_resource_table : nullptr;
}

const unsigned char* find_resource(const char* type, const char* name, uint32_t* size) {
  // Set before any return, so every failure leaves 0.
  if (size) *size = 0;
  if (!type || !name) return nullptr;
  uint32_t count = 0;
  const ResourceEntry* table = resource_table(&count);
  for (uint32_t i = 0; i < count; ++i) {
    const ResourceEntry& e = table[i];
    if (ascii_casecmp(e.type, type) == 0 && ascii_casecmp(e.name, name) == 0) {
      if (size) *size = uint32_t(e.end - e.begin);
      return e.begin;
    }
  }
  return nullptr;
}

}  // namespace platform
