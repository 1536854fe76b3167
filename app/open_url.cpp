/*
 * Reduces a browser launch to 33 or 2, and answers every registry read with 2.
 */
#include "app/open_url.h"

#include "platform/web_page.h"

namespace {
constexpr int kStarted = 33;
constexpr int kNotFound = 2;
}  // namespace

int open_url(const char* url, int) { return platform::open_web_page(url) ? kStarted : kNotFound; }

int read_registry_default(const char*, const char*, char*) { return kNotFound; }
