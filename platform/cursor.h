// Mouse cursor visibility with a display count: show adds one, hide takes one
// away, and the cursor is visible while the count is >= 0 (it starts at 0).
// The count is ours; SDL's cursor follows it. Works before SDL video is up.
#pragma once

namespace platform {

// Answers the new display count.
int show_cursor(bool show);

}  // namespace platform
