// A modal window that shows a read-only, scrollable text with OK and Cancel.
// Without a display nothing is shown and the answer is false.
#pragma once

namespace platform {

// True when the window is left with OK. Line breaks may be "\r\n" or "\n".
bool show_text_dialog(const char* title, const char* text);

}  // namespace platform
