#include "platform/gl_driver_preload.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <string>

#include "platform/thread.h"

namespace platform {
namespace {

ThreadHandle loader;
bool started = false;

// The folder of a loaded library, from the loader's own record of its path.
std::string folder_of(void* library) {
  link_map* map = nullptr;
  if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  const std::string path = map->l_name;
  const size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The handles stay open for the process: the driver, once the window asks
// for it, finds them loaded and only counts one more user.
uint32_t preload(void*) {
  // The GLX vendor library that the dispatch library picks at the first context.
  void* vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL);
  // The DRI driver, loaded as the vendor library loads it. Every gallium
  // driver name is one file, so the software renderer's name serves all.
  const char* override_folders = std::getenv("LIBGL_DRIVERS_PATH");
  std::string folder;
  if (override_folders && *override_folders) {
    folder = override_folders;
    folder = folder.substr(0, folder.find(':'));
  } else if (!(folder = folder_of(vendor)).empty()) {
    folder += "/dri";
  }
  if (!folder.empty()) dlopen((folder + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  return 0;
}

}  // namespace

void start_gl_driver_preload() {
  if (started) return;
  started = true;
  loader = start_thread(preload, nullptr);
}

void finish_gl_driver_preload() {
  if (loader.id != 0) join_thread(&loader, nullptr);
  loader = ThreadHandle{};
}

}  // namespace platform
