// The embedded demo read by the player and written back through the
// document writer gives the very bytes that make_demo wrote: the reader and
// the writer agree on every chunk of every class the demo shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/player/document.h"
#include "engine/player/player.h"
#include "tools/common/shell_classes.h"

namespace {

std::vector<uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DemoRoundTrip, WritesTheBytesItRead) {
  std::vector<uint8_t> demo = read_bytes(QB_DEMO);
  ASSERT_GT(demo.size(), 14u);
  PlayerC player;
  ASSERT_TRUE(register_shell_classes(player, QB_PLASMA_MODULE));
  ASSERT_EQ(player.load_from_memory(demo.data(), int(demo.size())), 0);

  std::vector<uint8_t> written;
  ASSERT_EQ(save_document(&written, {player.get_scene(), player.get_file_list(), player.get_music_file_name(),
                                     player.get_device_context()}),
            0);
  ASSERT_EQ(written.size(), demo.size());
  EXPECT_TRUE(written == demo);
}

}  // namespace
