// Opening a web page in the desktop's browser.
#pragma once

namespace platform {

// Starts the desktop's opener (xdg-open) with the URL as its one argument,
// never through a shell, and does not wait for it. False when it could not
// start, and for a URL that is empty or starts with '-' (it would read as an
// option).
bool open_web_page(const char* url);

}  // namespace platform
