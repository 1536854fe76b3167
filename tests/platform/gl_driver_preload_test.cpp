// The GL driver's libraries loaded ahead, with no window: a finish without a
// start returns at once, and after a start and a finish the vendor library
// and the DRI driver are in the process, so that the first context only
// counts them.
#include <link.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/gl_driver_preload.h"

namespace {

// Whether an object whose path ends in /name is loaded.
bool loaded(const std::string& name) {
  struct Search {
    std::string tail;
    bool found = false;
  } search{"/" + name};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.size() >= s->tail.size() && path.compare(path.size() - s->tail.size(), s->tail.size(), s->tail) == 0)
          s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

TEST(GlDriverPreload, LoadsTheVendorLibraryAndTheDriver) {
  platform::finish_gl_driver_preload();  // never started: nothing to wait for
  struct stat st;
  if (stat("/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0", &st) != 0) GTEST_SKIP() << "no Mesa GLX vendor library";
  ASSERT_FALSE(loaded("swrast_dri.so"));  // nothing in this test binary loads it otherwise
  platform::start_gl_driver_preload();
  platform::start_gl_driver_preload();  // once per process
  platform::finish_gl_driver_preload();
  EXPECT_TRUE(loaded("libGLX_mesa.so.0"));
  EXPECT_TRUE(loaded("swrast_dri.so"));
}

}  // namespace
