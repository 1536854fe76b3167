#include "platform/cursor.h"

#include <SDL.h>

#include <atomic>

namespace platform {
namespace {
std::atomic<int> display_count{0};
}

int show_cursor(bool show) {
  const int count = show ? ++display_count : --display_count;
  // SDL keeps a plain shown flag; it is safe to set before video starts.
  SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return count;
}

}  // namespace platform
