// Long chains of links, written record by record by the test: a chain of
// timeline controllers each controlling the next (plain links, which no
// depth limit bounds) and a BSP hierarchy far deeper than the owning depth
// that recursive walks bear. Each loads through the importer's load and
// inspect's, and the importer's scene plays a frame, within the stack a
// test has.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/surfaces/bsp_node.h"
#include "scenegraph/surfaces/convex_region.h"
#include "scenegraph/surfaces/portal.h"
#include "tests/plugins/sceneplayer/playing_scene.h"
#include "tools/inspect/scene_stream.h"

namespace {

using importer_test::Bytes;
using importer_test::new_importer;
using importer_test::write_bytes;
using test_support::Released;

void put(Bytes& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// One object's record as a pattern: its bytes (no top-level marker), where
// its own link ID lies, and where each link field that named one of the
// given objects lies.
struct RecordPattern {
  Bytes bytes;
  size_t own_id = 0;
  std::map<const Object*, size_t> links;
};

RecordPattern pattern_of(Object* object, const std::vector<Object*>& also) {
  ObjectStream stream;
  stream.Insert(object);
  for (Object* other : also) stream.Insert(other);
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  std::vector<WrittenLink> links;
  EXPECT_TRUE(stream.SaveToMemory(buffer, size, &links));
  const size_t marker = size_t(ObjectStream::StringBytes(kTopLevelMarker));
  RecordPattern pattern;
  pattern.bytes.assign(buffer.get() + marker, buffer.get() + marker + size_t(object->StreamBytes()));
  pattern.own_id = 4 + std::strlen(object->TypeRecordOf()->name);
  for (const WrittenLink& link : links) {
    if (link.from == object && link.to) pattern.links[link.to] = size_t(link.offset) - marker;
  }
  return pattern;
}

// The pattern with its own ID and the given links set, appended.
void append(Bytes& out, const RecordPattern& pattern, uint32_t id, const std::map<const Object*, uint32_t>& links,
            bool top_level = false) {
  if (top_level) {
    const uint32_t length = uint32_t(std::strlen(kTopLevelMarker));
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    out.insert(out.end(), kTopLevelMarker, kTopLevelMarker + length);
  }
  const size_t at = out.size();
  out.insert(out.end(), pattern.bytes.begin(), pattern.bytes.end());
  put(out, at + pattern.own_id, id);
  for (const auto& [target, offset] : pattern.links) {
    auto it = links.find(target);
    put(out, at + offset, it == links.end() ? 0 : it->second);
  }
}

// The root's record (ID 1, top-level) naming record 2 through its link to
// first, then count records of the pattern, record k naming record k + 1
// through its link to next, the last naming none.
Bytes chain(const RecordPattern& root, const Object* first, const RecordPattern& pattern, const Object* next,
            uint32_t count) {
  Bytes records;
  append(records, root, 1, {{first, 2}}, true);
  for (uint32_t k = 2; k < count + 2; ++k) append(records, pattern, k, {{next, k + 1 < count + 2 ? k + 1 : 0}});
  return records;
}

// The sanitizer build runs half of each chain (its objects are larger and
// slower to make), still more than its recursive walks bore.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kShare = 2;
#else
constexpr uint32_t kShare = 1;
#endif

// Runs the body in a process of its own (the test binary started again for
// this one test), so that the memory a long chain took, which the allocator
// keeps, stays out of the tests after it.
template <class Body>
void in_own_process(Body&& body) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

class DeepChains : public importer_test::PlayingScene {
 protected:
  // The records as a file, loaded in inspect (header lines only: a full
  // dump of a deep chain indents each level further) and imported.
  Released<KVOSceneImporterC> expect_loads(const Bytes& records) {
    Bytes file(kStreamHeader, kStreamHeader + kStreamHeaderBytes);
    file.insert(file.end(), records.begin(), records.end());
    const std::string path = folder_.file("deep.kvo");
    write_bytes(path, file);
    std::FILE* sink = std::fopen("/dev/null", "w");
    EXPECT_NE(sink, nullptr);
    StreamDumpOptions headers;
    headers.expand = false;
    if (sink) {
      EXPECT_EQ(dump_scene_stream(path.c_str(), headers, sink, sink), 0);
      std::fclose(sink);
    }
    Released<KVOSceneImporterC> importer = new_importer();
    EXPECT_TRUE(importer->import_file(path.c_str(), nullptr));
    return importer;
  }

  // As expect_loads, and the imported scene updates and draws one frame.
  void expect_loads_and_plays(const Bytes& records) {
    Released<KVOSceneImporterC> importer = expect_loads(records);
    ASSERT_TRUE(importer->get_root());
    play(importer->get_root().Get(), 0.5f);
  }
};

TEST_F(DeepChains, TwoHundredThousandControllersEachControllingTheNext) {
  in_own_process([&] {
    CountedRef<Node> root = make_scene::Group("Root", {});
    CountedRef<FloatVindController> first(new FloatVindController), second(new FloatVindController);
    first->SetPlayerLink(1);
    root->AttachController(first.Get());
    const RecordPattern root_record = pattern_of(root.Get(), {});
    first->SetObject(second.Get());
    const RecordPattern controller = pattern_of(first.Get(), {second.Get()});
    first->SetObject(root.Get());
    ASSERT_EQ(controller.links.size(), 1u);
    // The root holds the first controller; each controller controls the next.
    const Bytes records = chain(root_record, first.Get(), controller, second.Get(), 200000 / kShare);
    root->DetachController(first.Get());
    expect_loads_and_plays(records);
  });
}

TEST_F(DeepChains, ABspHierarchyFarDeeperThanTheOwningDepthLimit) {
  in_own_process([&] {
    CountedRef<BspNode> level(new BspNode), below(new BspNode);
    level->modelPlane = {{0, 0, 1}, 0};
    level->PutNegativeSide(below.Get());
    CountedRef<Node> root = make_scene::Group("Root", {level.Get()});
    // The root holds the first level; each level has the next on its negative side.
    const Bytes records = chain(pattern_of(root.Get(), {}), level.Get(), pattern_of(level.Get(), {}), below.Get(),
                                200000 / kShare);
    {
      ObjectStream stream;
      ASSERT_TRUE(stream.LoadFromMemory(0, int32_t(records.size()), records.data()));
      EXPECT_EQ(stream.UnresolvedLinks(), 0);
    }
    expect_loads_and_plays(records);
  });
}

// Rooms chained by portals: a node holds every room, each room's one portal
// leads to the next room (a plain link). The registration walks of the load
// and the import's bind follow the chain from room to room; the scene
// loads and updates. (Drawing walks through the portals on a path of its
// own.)
TEST_F(DeepChains, AHundredThousandRoomsChainedByPortalsLoad) {
  in_own_process([&] {
    const uint32_t rooms = 100000 / kShare;
    CountedRef<ConvexRegion> second(new ConvexRegion);
    CountedRef<Portal> portal(new Portal({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, second.Get(), true));
    CountedRef<ConvexRegion> first(new ConvexRegion({portal}, nullptr));
    CountedRef<Node> root = make_scene::Group("Rooms", {first.Get()});
    const RecordPattern root_record = pattern_of(root.Get(), {second.Get()});
    const RecordPattern room = pattern_of(first.Get(), {second.Get()});
    const RecordPattern door = pattern_of(portal.Get(), {second.Get()});
    ASSERT_EQ(root_record.links.size(), 1u);
    ASSERT_EQ(room.links.size(), 1u);
    // The root's Node part ends with its child count and its one child link:
    // it gets one slot per room. Room k is record 2k, its portal 2k + 1.
    Bytes records;
    append(records, root_record, 1, {{first.Get(), 2}}, true);
    records.resize(records.size() - 4);
    put(records, records.size() - 4, rooms);
    for (uint32_t k = 1; k <= rooms; ++k) {
      const uint32_t id = 2 * k;
      records.insert(records.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
    }
    for (uint32_t k = 1; k <= rooms; ++k) {
      append(records, room, 2 * k, {{portal.Get(), 2 * k + 1}});
      append(records, door, 2 * k + 1, {{second.Get(), k < rooms ? 2 * k + 2 : 0}});
    }
    Released<KVOSceneImporterC> importer = expect_loads(records);
    ASSERT_TRUE(importer->get_root());
    EXPECT_EQ(importer->get_root()->GetUsed(), int32_t(rooms));
    PlayerContext context;
    context.InitForRender(nullptr, &tempo_, nullptr);
    PlayerContextScope published(&context);
    UpdateScene(importer->get_root().Get(), 0.5f);
  });
}

}  // namespace
