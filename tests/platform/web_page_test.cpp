#include "platform/web_page.h"

#include <gtest/gtest.h>

namespace {

// What would not reach the opener as one plain page argument starts nothing.
TEST(WebPage, AnEmptyPageOrOneReadAsAnOptionIsRefused) {
  for (const char* url : {static_cast<const char*>(nullptr), "", "-", "--help", "-n http://x"}) {
    SCOPED_TRACE(url ? url : "null");
    EXPECT_FALSE(platform::open_web_page(url));
  }
}

}  // namespace
