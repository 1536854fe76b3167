// quenbrath-inspect's stream road and the scene importer share one check:
// on seeded mutations of a scene and on a scene cut at a record's end they
// give the same verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scenegraph/core/object_stream.h"
#include "tests/plugins/sceneplayer/scene_importer_support.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tools/inspect/scene_stream.h"

namespace {

using importer_test::new_importer;
using importer_test::write_bytes;
using Stream = std::vector<uint8_t>;

class InspectAgreement : public importer_test::SceneFiles {
 protected:
  // Both verdicts on the file holding bytes.
  std::pair<bool, bool> verdicts(const Stream& bytes) {
    const std::string path = folder_.file("case.kvo");
    write_bytes(path, bytes);
    std::FILE* sink = std::fopen("/dev/null", "w");
    EXPECT_NE(sink, nullptr);
    const bool inspected = dump_scene_stream(path.c_str(), {}, sink, sink) == 0;
    std::fclose(sink);
    const bool imported = new_importer()->import_file(path.c_str(), nullptr);
    return {inspected, imported};
  }

  static Stream with_header(const Stream& records) {
    Stream file(kStreamHeader, kStreamHeader + kStreamHeaderBytes);
    file.insert(file.end(), records.begin(), records.end());
    return file;
  }
};

// A node with two children, cut at each record's end: the records before
// the cut load in both, their links to the records cut off null.
TEST_F(InspectAgreement, SceneCutAtARecordBoundaryLoadsInBoth) {
  CountedRef<Node> root = make_scene::Group(
      "Root", {make_scene::Group("First", {}).Get(), make_scene::Group("Second", {}).Get()});
  const Stream records = SaveBytes({root.Get()});
  const std::set<size_t> boundaries = RecordBoundaries({root.Get()});
  ASSERT_EQ(verdicts(with_header(records)), std::make_pair(true, true));
  int cuts = 0;
  for (size_t cut : boundaries) {
    if (cut == 0 || cut >= records.size()) continue;
    SCOPED_TRACE(cut);
    ++cuts;
    EXPECT_EQ(verdicts(with_header(Stream(records.begin(), records.begin() + long(cut)))),
              std::make_pair(true, true));
    // One byte less leaves the last record short: refused in both.
    EXPECT_EQ(verdicts(with_header(Stream(records.begin(), records.begin() + long(cut) - 1))),
              std::make_pair(false, false));
  }
  EXPECT_GE(cuts, 2);
}

// Seeded changes to a scene of several classes: a bit flipped, a byte
// replaced, or a word set to a count-like value. QB_STREAM_MUTATIONS sets
// the number of copies for longer runs by hand.
TEST_F(InspectAgreement, SeededMutationsGetOneVerdict) {
  CountedRef<Node> root = make_scene::FindScene("switch")->build();
  const Stream good = with_header(SaveBytes({root.Get()}));
  ASSERT_EQ(verdicts(good), std::make_pair(true, true));
  const char* count_text = std::getenv("QB_STREAM_MUTATIONS");
  const uint32_t count = count_text ? uint32_t(std::strtoul(count_text, nullptr, 10)) : 2000;
  int accepted = 0;
  for (uint32_t seed = 1; seed <= count; ++seed) {
    uint32_t state = seed * 2654435761u + 7;
    auto next = [&state] {
      state = state * 214013 + 2531011;
      return (state >> 8) & 0xFFFFFF;
    };
    Stream bytes = good;
    const size_t body = bytes.size() - size_t(kStreamHeaderBytes);
    for (int changes = 1 + int(next() % 3); changes > 0; --changes) {
      const size_t at = size_t(kStreamHeaderBytes) + next() % body;
      const uint32_t kind = next() % 3;
      if (kind == 0) {
        bytes[at] ^= uint8_t(1u << (next() % 8));
      } else if (kind == 1) {
        bytes[at] = uint8_t(next());
      } else if (at + 4 <= bytes.size()) {
        uint32_t old = 0;
        std::memcpy(&old, &bytes[at], 4);
        const uint32_t choices[] = {0, 1, old + 1, old - 1, 0x7FFFFFFF, 0xFFFFFFFF, uint32_t(body), next()};
        std::memcpy(&bytes[at], &choices[next() % 8], 4);
      }
    }
    const auto [inspected, imported] = verdicts(bytes);
    EXPECT_EQ(inspected, imported) << "seed " << seed;
    accepted += imported;
  }
  std::printf("%u mutations: %d accepted by both\n", count, accepted);
}

}  // namespace
