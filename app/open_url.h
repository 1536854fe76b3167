// Opening a web page in the desktop's browser.
#pragma once

// Starts xdg-open with the URL as its one argument (never through a shell).
// Answers a value above 32 when the program started, 2 otherwise; a URL that
// is empty or starts with '-' (it would read as an option) is refused.
// show_command has no meaning here.
int open_url(const char* url, int show_command);

// There is no registry: every key answers "not found" (2), out untouched.
int read_registry_default(const char* root_key, const char* sub_key, char* out);
