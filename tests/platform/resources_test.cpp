/*
 * Checks a built-in resource table against the fixture files it should mirror: the order and
 * spelling of its entries, lookup by type and name, and what a miss answers. One helper reads a
 * fixture from disk and another copies a resource out through the lookup, so that the two can be
 * compared byte for byte as strings.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string fixture(const char* name) {
  // Without QB_SOURCE_DIR the path is relative, so the tests must then run from the source root.
  const char* root = std::getenv("QB_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/tests/platform/fixtures/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string bytes(const char* type, const char* name) {
  // Starts at a wrong length, so a lookup that found the bytes but left the size unset would fail
  // the comparison.
  uint32_t size = 123;
  const unsigned char* p = platform::find_resource(type, name, &size);
  // An empty resource must still answer a non-null pointer; the string returned is empty for a
  // miss too, so this check tells them apart.
  EXPECT_NE(p, nullptr) << type << "/" << name;
  return p ? std::string(reinterpret_cast<const char*>(p), size) : std::string();
}

TEST(Resources, TableHoldsCapitalisedNamesInOrder) {
  uint32_t count = 0;
  const platform::ResourceEntry* table = platform::resource_table(&count);
  ASSERT_EQ(count, 4u);
  const char* expected[][2] = {{"TEXT", "HELLO"}, {"RCDATA", "ODD.BIN"}, {"RCDATA", "EMPTY"}, {"BITMAP", "HELLO"}};
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_STREQ(table[i].type, expected[i][0]);
    EXPECT_STREQ(table[i].name, expected[i][1]);
    // Each entry's bytes must start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table[i].begin) % 16, 0u) << i;
  }
}

TEST(Resources, LookupIgnoresCaseAndAnswersTheFileBytes) {
  struct Case { const char* type; const char* name; const char* file; };
  const Case cases[] = {
      {"TEXT", "HELLO", "hello.txt"},  {"text", "hello", "hello.txt"}, {"TeXt", "hElLo", "hello.txt"},
      {"RCDATA", "odd.bin", "odd.bin"}, {"rcdata", "ODD.BIN", "odd.bin"}, {"bitmap", "Hello", "odd.bin"},
      {"RCDATA", "empty", "empty.bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes(c.type, c.name), fixture(c.file)) << c.type << "/" << c.name;
}

TEST(Resources, MissesAnswerNullAndZero) {
  struct Case { const char* type; const char* name; };
  const Case cases[] = {
      {"TEXT", "ODD.BIN"},   // a name under another type
      {"RCDATA", "HELLO"},
      {"TEXT", "HELL"},      // prefixes and extensions of a name
      {"TEXT", "HELLO2"},
      {"TEX", "HELLO"},
      {"", ""},
      {"TEXT", "HELLO\xc3\xa9"},
      {nullptr, "HELLO"},
      {"TEXT", nullptr},
  };
  for (const Case& c : cases) {
    // Non-zero beforehand, so the zero below must have been written by the failed lookup.
    uint32_t size = 77;
    EXPECT_EQ(platform::find_resource(c.type, c.name, &size), nullptr);
    EXPECT_EQ(size, 0u);
  }
  EXPECT_EQ(platform::find_resource("TEXT", "NONE", nullptr), nullptr);
}

TEST(Resources, BytesAreReadOnlyAndStable) {
  uint32_t a = 0, b = 0;
  const unsigned char* first = platform::find_resource("TEXT", "hello", &a);
  const unsigned char* second = platform::find_resource("text", "HELLO", &b);
  EXPECT_EQ(first, second);
  EXPECT_EQ(a, b);
  // The size pointer may be null on a hit as well as on a miss. One name under two types leads to
  // separate data.
  EXPECT_NE(platform::find_resource("BITMAP", "HELLO", nullptr), first);
}

}  // namespace
