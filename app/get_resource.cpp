/*
 * Looks up embedded files by forwarding to the platform's resource finder.
 */
#include "app/get_resource.h"

#include "platform/resources.h"

const unsigned char* get_resource(const char* type, const char* name, uint32_t* size) {
  return platform::find_resource(type, name, size);
}
