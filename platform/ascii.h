// ASCII case helpers shared by the platform layers (locale-independent).
#pragma once

namespace platform {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// <0, 0, >0 like strcmp, ignoring ASCII case.
int ascii_casecmp(const char* a, const char* b);

}  // namespace platform
