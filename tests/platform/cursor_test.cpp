/*
 * Runs platform::show_cursor through shows and hides that each move a display count by one, with
 * SDL's cursor enabled while the count is zero or more.
 */
#include "platform/cursor.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(Cursor, DisplayCountSequenceDrivesSdlCursor) {
  struct Step { bool show; int count; };
  const Step steps[] = {{false, -1}, {false, -2}, {true, -1}, {true, 0}, {true, 1}, {false, 0}, {false, -1}, {true, 0}};
  for (const Step& s : steps) {
    EXPECT_EQ(platform::show_cursor(s.show), s.count);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), s.count >= 0 ? SDL_ENABLE : SDL_DISABLE) << s.count;
  }
}

}  // namespace
