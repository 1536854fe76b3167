/*
 * Exercises the object stream with whole graphs, altered bytes, file headers, overlapping
 * registrations, player data chunks and the text dump. The graph tests build TestNode objects,
 * turn them into bytes with SaveBytes or ExpectStreamRoundTrip, load those into a fresh
 * ObjectStream and compare fields or Describe's lines. CountedRef variables keep the source
 * objects alive while streams take and drop their own references. A registration stays open from
 * RegisterAll or Register until ClearRegistry, so tests that look at the registered list copy it
 * or close it before they go on.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

// One line per registered object: type, fields and links as registration
// indices. Equal lists mean isomorphic graphs.
std::vector<std::string> Describe(const std::vector<Object*>& top_level) {
  // The lines follow registration order, which depends on the order of insertion. Two lists can be
  // compared just when both graphs were passed with their top-level objects in the same order.
  ObjectStream stream;
  for (Object* object : top_level) stream.Insert(object);
  stream.RegisterAll();
  std::map<const Object*, int> index;
  // The number is the map's size before the insertion, so the first object gets 0, the second 1.
  for (Object* object : stream.Registered()) index.emplace(object, static_cast<int>(index.size()));
  // Writes "-" for a null link and -2 for an object that was never registered. The count check
  // comes first, so that looking up an unknown object doesn't add it to the map.
  auto at = [&](const Object* o) { return o ? std::to_string(index.count(o) ? index[o] : -2) : std::string("-"); };
  std::vector<std::string> lines;
  for (Object* object : stream.Registered()) {
    std::string line = object->TypeRecordOf()->name;
    line += " name=" + std::string(object->GetName() ? object->GetName() : "") + " id=" + std::to_string(object->GetId()) +
            " flag=" + std::to_string(object->PlayerLink()) + " ctl=" + at(object->FirstController()) +
            " top=" + std::to_string(stream.IsTopLevel(object));
    if (auto* node = ObjectCast<TestNode>(object)) {
      char text[160];
      // Hexadecimal floats print the exact value, so a difference in the last bit can't vanish in
      // rounding.
      std::snprintf(text, sizeof text, " v=%d w=%a p=%a,%a,%a q=%a,%a,%a,%a", node->value, node->weight,
                    node->position.x, node->position.y, node->position.z, node->rotation.w, node->rotation.x,
                    node->rotation.y, node->rotation.z);
      line += text;
      for (auto& child : node->children) line += " c" + at(child.Get());
      line += " b" + at(node->buddy);
    }
    if (auto* controller = ObjectCast<TestController>(object)) {
      line += " obj=" + at(controller->GetObject()) + " next=" + at(controller->GetNext()) +
              " s=" + std::to_string(controller->speed);
    }
    lines.push_back(line);
  }
  stream.ClearRegistry();
  return lines;
}

// A random graph: nodes own later nodes (so owning links form no cycle) and
// may share them, carry controller chains and plain links to owned nodes.
// Every node nobody owns is top-level, and so are a few owned ones.
struct RandomGraph {
  // Holds a reference to each node for as long as the graph lives; the raw pointers in top_level
  // and buddy depend on that.
  std::vector<CountedRef<TestNode>> nodes;
  std::vector<Object*> top_level;

  RandomGraph(std::mt19937& random, int count) {
    for (int i = 0; i < count; ++i) {
      nodes.emplace_back(new TestNode);
      TestNode* node = nodes.back().Get();
      node->value = static_cast<int32_t>(random());
      node->weight = static_cast<float>(random() % 1000) / 7.0f;
      node->position = {1.0f * i, -2.5f, static_cast<float>(random() % 9)};
      node->rotation = {1.0f, 0.0f, 0.5f, -0.25f};
      node->SetPlayerLink(static_cast<uint8_t>(random() % 2));
      if (random() % 3 == 0) node->SetName(("node" + std::to_string(i)).c_str());
    }
    std::vector<bool> owned(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
      TestNode* node = nodes[static_cast<size_t>(i)].Get();
      // The last node gets no children: no later node is left to choose, and the modulo below
      // would divide by zero.
      const int children = i + 1 < count ? static_cast<int>(random() % 4) : 0;
      for (int c = 0; c < children; ++c) {
        // With i = 2 and count = 5 the remainder is 0 or 1, so the target is node 3 or 4. The same
        // target may come up twice, which gives one node two links to the same child.
        const int target = i + 1 + static_cast<int>(random() % static_cast<unsigned>(count - i - 1));
        node->children.push_back(nodes[static_cast<size_t>(target)]);
        owned[static_cast<size_t>(target)] = true;
      }
      // An empty slot is still a link field: it takes four bytes in the record and must load as an
      // empty slot in the same place.
      if (random() % 4 == 0) node->children.emplace_back();  // a null child
      // Attaches zero to two controllers. For two, their speeds are 2 and 1, so a chain loaded in
      // the wrong order shows in the description.
      for (int c = static_cast<int>(random() % 3); c > 0; --c) {
        TestController* controller = new TestController;
        controller->speed = static_cast<float>(c);
        node->AttachController(controller);
      }
    }
    for (int i = 0; i < count; ++i) {
      // A buddy may be any node, an earlier one or the node itself, so these links can form
      // cycles. They take no reference.
      if (random() % 2) nodes[static_cast<size_t>(i)]->buddy = nodes[random() % static_cast<unsigned>(count)].Get();
      // Node 0 is never a target, as targets start at i + 1, so top_level has at least one entry.
      // Putting the unowned nodes in it makes the whole graph reachable.
      if (!owned[static_cast<size_t>(i)] || random() % 5 == 0) top_level.push_back(nodes[static_cast<size_t>(i)].Get());
    }
    // Makes registration order differ from creation order, so a load can't match by following the
    // order of allocation.
    std::shuffle(top_level.begin(), top_level.end(), random);
  }
};

using StreamTest = LiveObjectTest;

TEST_F(StreamTest, RandomGraphsSaveLoadAndSaveAgainIdentically) {
  std::mt19937 random(99);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Sizes run from 1 to 25 and then start again, so rounds 0, 25 and 50 test a single node.
    RandomGraph graph(random, 1 + round % 25);
    const std::vector<std::string> before = Describe(graph.top_level);
    const Bytes bytes = ExpectStreamRoundTrip(graph.top_level);

    ObjectStream loaded;
    ASSERT_TRUE(loaded.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
    // These pointers are borrowed from the loaded stream, which keeps the objects alive through
    // the checks below.
    std::vector<Object*> top;
    for (int32_t i = 0; i < loaded.TopLevelCount(); ++i) top.push_back(loaded.TopLevelAt(i));
    const std::vector<std::string> after = Describe(top);
    // IDs and names survive too, so the descriptions match line for line.
    EXPECT_EQ(after, before);

    // Counts: one per owning link, one for the top-level list.
    loaded.RegisterAll();
    // Expected counts, gathered from the links themselves. A child listed twice by one node counts
    // twice, and buddy is left out because a plain link owns nothing.
    std::map<const Object*, int32_t> owners;
    for (Object* object : loaded.Registered()) {
      if (auto* node = ObjectCast<TestNode>(object)) {
        for (auto& child : node->children) {
          if (child) ++owners[child.Get()];
        }
      }
      if (object->FirstController()) ++owners[object->FirstController()];
      if (auto* controller = ObjectCast<TestController>(object)) {
        if (controller->GetNext()) ++owners[controller->GetNext()];
      }
    }
    for (Object* object : loaded.Registered()) {
      // An object that nobody owns gets 0 from the map lookup and must then be top-level to have
      // its one reference. The check runs with the registration open, so it also fails if
      // registering took a reference.
      EXPECT_EQ(object->ReferenceCount(), owners[object] + (loaded.IsTopLevel(object) ? 1 : 0));
    }
    loaded.ClearRegistry();
  }
}

TEST_F(StreamTest, SharedChildIsWrittenOnceAndLoadsWithTwoOwners) {
  CountedRef<TestNode> a(new TestNode), b(new TestNode), child(new TestNode);
  a->children.push_back(child);
  b->children.push_back(child);
  ObjectStream out;
  out.Insert(a.Get());
  out.Insert(b.Get());
  // The stream's own total leaves out the markers, while the saved bytes below include two of
  // them: 2 * 13 = 26. The child isn't top-level and has none.
  EXPECT_EQ(out.StreamBytes(), a->StreamBytes() + b->StreamBytes() + child->StreamBytes());
  const Bytes bytes = SaveBytes({a.Get(), b.Get()});
  EXPECT_EQ(bytes.size(), 26u + a->StreamBytes() + b->StreamBytes() + child->StreamBytes());

  ObjectStream in;
  ASSERT_TRUE(in.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  ASSERT_EQ(in.TopLevelCount(), 2);
  auto* la = ObjectCast<TestNode>(in.TopLevelAt(0));
  auto* lb = ObjectCast<TestNode>(in.TopLevelAt(1));
  ASSERT_TRUE(la && lb);
  ASSERT_EQ(la->children.size(), 1u);
  // Both parents must point to the same object. Two equal copies would fail here, and each would
  // have a count of 1.
  EXPECT_EQ(la->children[0].Get(), lb->children[0].Get());
  // The two parents make up the whole count: the stream refers to its top-level objects, and the
  // child isn't among them.
  EXPECT_EQ(la->children[0]->ReferenceCount(), 2);
}

TEST_F(StreamTest, SingleObjectRecordStartsWithTheMarker) {
  CountedRef<TestNode> node(new TestNode);
  node->SetName("solo");
  const Bytes bytes = SaveBytes({node.Get()});
  ASSERT_EQ(bytes.size(), 13u + node->StreamBytes());
  // The marker's length comes with its low byte first, so the 9 is in byte 0 and the text starts
  // at byte 4.
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 13), "Top Level");
  // Bytes 13 to 16 hold the length of the type name, so its 11 characters fill bytes 17 to 27.
  EXPECT_EQ(std::string(bytes.begin() + 17, bytes.begin() + 28), "OvkTestNode");
}

TEST_F(StreamTest, TopLevelListHoldsOneReferenceEach) {
  // Starts without an owner, so that the count of 1 below can come from the stream's list alone.
  TestNode* node = new TestNode;
  {
    ObjectStream stream;
    EXPECT_TRUE(stream.Insert(node));
    // A second insertion of the same object and a null one are both refused, and neither changes
    // the count.
    EXPECT_FALSE(stream.Insert(node));
    EXPECT_FALSE(stream.Insert(nullptr));
    EXPECT_EQ(node->ReferenceCount(), 1);
    EXPECT_EQ(stream.TopLevelAt(0), node);
    EXPECT_EQ(stream.TopLevelAt(1), nullptr);
    EXPECT_EQ(stream.TopLevelAt(-1), nullptr);
    // Must come before Remove: the stream holds the single reference until then, and dropping it
    // would delete the node that the next lines still use.
    CountedRef<TestNode> keep(node);
    EXPECT_TRUE(stream.Remove(node));
    EXPECT_FALSE(stream.Remove(node));
    EXPECT_EQ(node->ReferenceCount(), 1);
    // Put back so that the stream is the last owner: keep goes first at the end of the block, and
    // the stream's destructor then releases the node.
    EXPECT_TRUE(stream.Insert(node));
  }
}

TEST_F(StreamTest, SizeMismatchFailsTheSave) {
  // One class claims a byte it doesn't write, the other writes eight bytes it doesn't claim, so
  // the size check is tested in both directions.
  for (Object* liar : {static_cast<Object*>(new Oversized), static_cast<Object*>(new Undersized)}) {
    CountedRef<Object> hold(liar);
    ObjectStream stream;
    stream.Insert(liar);
    std::unique_ptr<uint8_t[]> buffer;
    // Starts at -1 so that the 0 expected below must have been written by the failed save.
    int32_t size = -1;
    EXPECT_FALSE(stream.SaveToMemory(buffer, size)) << liar->TypeRecordOf()->name;
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
  }
  // A good graph beside a liar fails as a whole.
  CountedRef<TestNode> node(new TestNode);
  CountedRef<Oversized> liar(new Oversized);
  ObjectStream stream;
  stream.Insert(node.Get());
  stream.Insert(liar.Get());
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  EXPECT_FALSE(stream.SaveToMemory(buffer, size));
  EXPECT_FALSE(stream.SaveToFile((std::filesystem::temp_directory_path() / "qb_liar.kvo").c_str()));
}

TEST(StreamRenameTest, OldTypeNames) {
  // The table covers the prefix and the container names apart and together:
  // TzlSmartVector3DataContainer needs both changes. The prefix is case-sensitive and needs its
  // three letters, and names already in the current form stay as they are, so a second renaming
  // does no harm.
  const std::pair<const char*, const char*> cases[] = {
      {"TzlNode", "OvkNode"},
      {"Tzl", "Ovk"},
      {"Tz", "Tz"},
      {"tzlNode", "tzlNode"},
      {"OvkNode", "OvkNode"},
      {"TzlSmartVector3DataContainer", "OvkSmartVector3fDataContainer"},
      {"OvkSmartVector3DataContainer", "OvkSmartVector3fDataContainer"},
      {"OvkSmartVector2DataContainer", "OvkSmartVector2fDataContainer"},
      {"OvkSmartVector3fDataContainer", "OvkSmartVector3fDataContainer"},
      {"", ""},
  };
  for (auto [from, to] : cases) {
    std::string name = from;
    ObjectStream::RenameOldType(name);
    EXPECT_EQ(name, to) << from;
  }
}

TEST_F(StreamTest, OldPrefixLoadsAsTheCurrentClass) {
  CountedRef<TestNode> node(new TestNode);
  node->value = 77;
  Bytes bytes = SaveBytes({node.Get()});
  // Byte 17 is the first character of the type name. The two prefixes are equally long, so the
  // stored length and the rest of the record still fit.
  std::memcpy(bytes.data() + 17, "Tzl", 3);
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  auto* loaded = ObjectCast<TestNode>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->value, 77);
}

// A stream name is the characters up to the first terminator, as GetName
// reads it: the object keeps that much, counts it and saves it back so.
TEST_F(StreamTest, NameWithATerminatorInsideLoadsAsItsFirstPart) {
  CountedRef<TestNode> node(new TestNode);
  node->SetName("abcd");
  Bytes bytes = SaveBytes({node.Get()});
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin("abcd"), std::end("abcd") - 1);
  ASSERT_NE(at, bytes.end());
  // Turns the four characters into "ab", a terminator and "d". The stored length stays 4, so the
  // loader still has to step over four bytes to find the next field.
  at[2] = 0;
  ObjectStream stream;
  ASSERT_TRUE(stream.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  Object* loaded = stream.TopLevelAt(0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetName(), "ab");
  // The extra three bytes are "ab" and its terminator, measured against a new node without a name.
  EXPECT_EQ(loaded->MemoryBytes(), CountedRef<TestNode>(new TestNode)->MemoryBytes() + 3);
  // The two characters from the terminator on are gone from the second save.
  EXPECT_EQ(SaveBytes({loaded}).size(), bytes.size() - 2);
  loaded->SetName("a longer name than before");
  EXPECT_STREQ(loaded->GetName(), "a longer name than before");
}

// The records of a load queue their link IDs in one shared array; a record
// that queues again after another one did still hands back only its own, in
// order. A record made without the array queues nothing.
TEST(LinkRecordTest, RecordsSharingOneArrayHandBackTheirOwnIds) {
  std::vector<uint32_t> ids;
  // Both records are handed the same array, as the records of one load are.
  LinkRecord a(nullptr, 0, &ids), b(nullptr, 1, &ids);
  for (uint32_t id : {1u, 2u}) a.AddId(id);
  b.AddId(10);
  // The calls interleave: a queues 1 and 2, b queues 10, then a queues 3. A record that took its
  // IDs for one unbroken run would hand back an ID of the other.
  a.AddId(3);
  b.AddId(11);
  // An ID of 0 stands for an empty link and is queued like the others, which is why a's count is
  // 4.
  a.AddId(0);
  EXPECT_EQ(a.IdCount(), 4);
  EXPECT_EQ(b.IdCount(), 2);
  // The first 0 is the one that was queued, the second is what NextId gives when nothing is left.
  // The caller can't tell them apart by value and needs IdCount for that.
  for (uint32_t id : {1u, 2u, 3u, 0u, 0u}) EXPECT_EQ(a.NextId(), id);
  for (uint32_t id : {10u, 11u, 0u}) EXPECT_EQ(b.NextId(), id);

  LinkRecord alone(nullptr, 0);
  alone.AddId(5);
  EXPECT_EQ(alone.IdCount(), 0);
  EXPECT_EQ(alone.NextId(), 0u);
  // Outside a load no record can enter a link ID.
  ObjectStream stream;
  // The refusal must leave the record untouched, which the next line checks.
  EXPECT_FALSE(stream.EnterLink(5, a));
  EXPECT_FALSE(a.Entered());
}

// Files with headers: the version comes from the last four characters.
class StreamFileTest : public LiveObjectTest {
 protected:
  // The running number keeps the paths of one test apart, and each path is noted for TearDown. The
  // header goes out by its size, so a terminator inside it reaches the file.
  std::string Write(const std::string& header, const Bytes& records) {
    std::string path = (std::filesystem::temp_directory_path() / ("qb_stream_" + std::to_string(++serial_) + ".kvo")).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(header.data(), 1, header.size(), file);
    if (!records.empty()) std::fwrite(records.data(), 1, records.size(), file);
    std::fclose(file);
    paths_.push_back(path);
    return path;
  }
  // The files go first, then the base fixture's own TearDown runs.
  void TearDown() override {
    for (auto& p : paths_) std::remove(p.c_str());
    LiveObjectTest::TearDown();
  }
  int serial_ = 0;
  std::vector<std::string> paths_;
};

TEST_F(StreamFileTest, HeaderTable) {
  CountedRef<TestNode> node(new TestNode);
  const Bytes records = SaveBytes({node.Get()});
  using namespace std::string_literals;
  // ok is the expected result of the load, number the expected version as major * 100 + minor,
  // with 0 for rows that don't check it. The s suffix matters: it keeps the final terminator as a
  // character of the string, so a full header is 20 characters plus one, 21 bytes. The rejected
  // rows with -101 match a version of -1 and -1: -1 * 100 - 1.
  const struct {
    std::string header;
    bool with_records;
    bool ok;
    int32_t number;
  } cases[] = {
      {"Orvik3D Version 1.06\0"s, false, true, 106},
      {"Orvik3D Version 1.06\0"s, true, true, 106},
      {"Orvik3D Version 1.05\0"s, true, true, 105},
      {"Orvik3D Version 9.99\0"s, false, true, 999},
      {"Orvik3D Version 1.06"s, false, false, 0},     // 20 bytes
      {"Orvik3D Version 0.06\0"s, false, false, 6},  // parsed, but major 0
      {"Orvik3D Version x.06\0"s, false, false, -101},
      {"Orvik3D Version 1-06\0"s, false, false, -101},
      {"Orvik3D Version 1.0\0\0"s, false, false, -101},  // text of 19 characters
      {"Orvik3D version 1.06\0"s, false, false, -101},
      {"Orvik3D Version 1.06X"s, false, false, -101},    // no terminator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    ObjectStream stream;
    EXPECT_EQ(stream.LoadFromFile(Write(c.header, c.with_records ? records : Bytes{}).c_str()), c.ok);
    if (c.number != 0) {
      EXPECT_EQ(stream.GetVersion().Number(), c.number);
    }
    // A header without records is a valid file with no objects, and a failed load must leave the
    // stream empty too.
    EXPECT_EQ(stream.TopLevelCount(), c.ok && c.with_records ? 1 : 0);
  }
  ObjectStream stream;
  EXPECT_FALSE(stream.LoadFromFile("/nonexistent/qb.kvo"));
}

TEST_F(StreamFileTest, SaveToFileWritesHeaderAndRecords) {
  CountedRef<TestNode> node(new TestNode);
  node->value = 5;
  ObjectStream out;
  out.Insert(node.Get());
  const std::string path = (std::filesystem::temp_directory_path() / "qb_stream_saved.kvo").string();
  // Noted before the save, so that TearDown removes the file even if an assertion ends the test
  // early.
  paths_.push_back(path);
  ASSERT_TRUE(out.SaveToFile(path.c_str()));
  // 21 bytes of header, 13 of marker, then the node's record.
  EXPECT_EQ(std::filesystem::file_size(path), 21u + 13u + node->StreamBytes());
  ObjectStream in;
  ASSERT_TRUE(in.LoadFromFile(path.c_str()));
  EXPECT_EQ(in.GetVersion().Number(), 106);
  ASSERT_NE(ObjectCast<TestNode>(in.TopLevelAt(0)), nullptr);
  EXPECT_EQ(ObjectCast<TestNode>(in.TopLevelAt(0))->value, 5);
  EXPECT_FALSE(out.SaveToFile("/nonexistent/dir/qb.kvo"));
}

TEST_F(StreamTest, MemoryLoadFromStartZeroCountsAsCurrentVersion) {
  ObjectStream stream;
  stream.SetVersion({1, 2});
  // Gives the empty ranges below a real address, so that these calls don't depend on how null data
  // is treated.
  const uint8_t none = 0;
  // Starting at 0 replaces the version set above with 1.06. The load from 1 further down keeps the
  // 1.03 that was set, so a caller that has read a header itself must set the version before
  // loading.
  EXPECT_TRUE(stream.LoadFromMemory(0, 0, &none));
  EXPECT_EQ(stream.GetVersion().Number(), 106);
  stream.SetVersion({1, 3});
  EXPECT_TRUE(stream.LoadFromMemory(1, 1, &none));
  EXPECT_EQ(stream.GetVersion().Number(), 103);
  EXPECT_FALSE(stream.LoadFromMemory(-1, 0, &none));
  // The start lies past the end, which is refused, while the equal pair 1 and 1 above is an empty
  // range and loads.
  EXPECT_FALSE(stream.LoadFromMemory(2, 1, &none));
  EXPECT_FALSE(stream.LoadFromMemory(0, 8, nullptr));
}

TEST(StreamVersionTest, NumbersAndOrder) {
  EXPECT_EQ((StreamFormatVersion{1, 6}.Number()), 106);
  EXPECT_TRUE((StreamFormatVersion{1, 5} < StreamFormatVersion{1, 6}));
  EXPECT_TRUE((StreamFormatVersion{2, 0} > StreamFormatVersion{1, 99}));
  // Versions compare by their number alone: 1 * 100 + 6 and 0 * 100 + 106 are both 106. The
  // validity checks below keep such pairs apart by limiting the major part to 9 and the minor part
  // to 99.
  EXPECT_TRUE((StreamFormatVersion{1, 6} == StreamFormatVersion{0, 106}));
  EXPECT_FALSE((StreamFormatVersion{-1, -1}.IsValid()));
  EXPECT_FALSE((StreamFormatVersion{10, 0}.IsValid()));
  EXPECT_FALSE((StreamFormatVersion{1, 100}.IsValid()));
  EXPECT_TRUE((StreamFormatVersion{9, 99}.IsValid()));
}

TEST_F(StreamTest, WalksVisitEveryObjectOnce) {
  std::mt19937 random(5);
  RandomGraph graph(random, 12);
  ObjectStream stream;
  for (Object* object : graph.top_level) stream.Insert(object);
  stream.RegisterAll();
  // Copied because the list is emptied before the stream's own totals are asked for.
  const std::vector<Object*> registered = stream.Registered();
  int64_t stream_bytes = 0, memory_bytes = 0;
  for (Object* object : registered) {
    stream_bytes += object->StreamBytes();
    memory_bytes += object->MemoryBytes();
  }
  stream.ClearRegistry();
  EXPECT_TRUE(stream.Registered().empty());
  // The totals equal the sums over a list without duplicates, so each walk counts a shared object
  // once. Each walk also opens and closes a registration of its own, as the empty list afterwards
  // shows.
  EXPECT_EQ(stream.StreamBytes(), stream_bytes);
  EXPECT_EQ(stream.MemoryBytes(), memory_bytes);
  EXPECT_TRUE(stream.Registered().empty());
  std::set<Object*> unique(registered.begin(), registered.end());
  EXPECT_EQ(unique.size(), registered.size());
  EXPECT_EQ(stream.BindPlayerResources(nullptr), 0);
  EXPECT_EQ(stream.ExportParameters(nullptr), 0);
  std::vector<FileHandleC*> files;
  stream.CollectFileReferences(files);
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(stream.Registered().empty());
}

// Registrations of several streams over the same objects, open at once and
// walked in turn, each list every object once, number them in their own
// order and save the bytes a stream alone saves; so do the objects a
// stream registers one by one between its link-ID questions.
TEST_F(StreamTest, OverlappingRegistrationsEachListEveryObjectOnce) {
  std::mt19937 random(17);
  RandomGraph graph(random, 20);
  // The opposite order gives the second and third streams other numbers for the same objects, so a
  // number kept in the object itself would clash.
  std::vector<Object*> reversed(graph.top_level.rbegin(), graph.top_level.rend());
  const std::vector<std::string> described = Describe(graph.top_level);
  std::unique_ptr<uint8_t[]> alone_bytes;
  int32_t alone_size = 0;
  {
    // The reference bytes come from a stream that is gone before the others open their
    // registrations.
    ObjectStream alone;
    for (Object* object : graph.top_level) alone.Insert(object);
    ASSERT_TRUE(alone.SaveToMemory(alone_bytes, alone_size));
  }
  ObjectStream first, second, third;
  for (Object* object : graph.top_level) first.Insert(object);
  for (Object* object : reversed) second.Insert(object);
  for (Object* object : reversed) third.Insert(object);
  // Checks three things: the expected length, no duplicates, and link IDs that are the position in
  // the list plus one.
  auto expect_numbered_once = [](const ObjectStream& stream, size_t count) {
    const std::vector<Object*>& registered = stream.Registered();
    EXPECT_EQ(registered.size(), count);
    EXPECT_EQ(std::set<Object*>(registered.begin(), registered.end()).size(), registered.size());
    for (size_t i = 0; i < registered.size(); ++i) EXPECT_EQ(stream.LinkIdOf(registered[i]), i + 1) << i;
  };
  first.RegisterAll();
  const size_t count = first.Registered().size();
  ASSERT_EQ(count, described.size());
  // The streams take turns, and repeating RegisterAll on an open registration must add nothing,
  // though another stream walked the same objects in between.
  second.RegisterAll();
  first.RegisterAll();
  second.RegisterAll();
  expect_numbered_once(first, count);
  expect_numbered_once(second, count);
  EXPECT_NE(first.Registered(), second.Registered());
  // The first stream ends its registration while the second's stays open;
  // the third opens one then.
  first.ClearRegistry();
  third.RegisterAll();
  second.RegisterAll();
  third.RegisterAll();
  expect_numbered_once(second, count);
  expect_numbered_once(third, count);
  // The same insertion order must give the same list, even though the third stream registered amid
  // the others' work.
  EXPECT_EQ(second.Registered(), third.Registered());
  // A save while the others are open writes what a stream alone writes.
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  ASSERT_TRUE(first.SaveToMemory(bytes, size));
  ASSERT_EQ(size, alone_size);
  EXPECT_EQ(std::memcmp(bytes.get(), alone_bytes.get(), static_cast<size_t>(size)), 0);
  EXPECT_EQ(Describe(graph.top_level), described);
  second.ClearRegistry();
  third.ClearRegistry();
  // One by one, asked for link IDs between the registrations.
  ObjectStream single;
  // Register takes in the given node alone: a node whose owner was registered in an earlier turn
  // still answers 0 here until its own turn comes.
  for (size_t i = 0; i < graph.nodes.size(); ++i) {
    TestNode* node = graph.nodes[i].Get();
    EXPECT_EQ(single.LinkIdOf(node), 0u) << i;
    EXPECT_TRUE(single.Register(node)) << i;
    EXPECT_FALSE(single.Register(node)) << i;
    EXPECT_EQ(single.LinkIdOf(node), i + 1) << i;
    if (i > 0) {
      // The number given in the turn before must not shift when another object is added.
      EXPECT_EQ(single.LinkIdOf(graph.nodes[i - 1].Get()), i) << i;
    }
  }
  single.ClearRegistry();
  // Clearing forgets the numbers and starts the count again, so the same node gets 1 once more.
  EXPECT_EQ(single.LinkIdOf(graph.nodes[0].Get()), 0u);
  EXPECT_TRUE(single.Register(graph.nodes[0].Get()));
  EXPECT_EQ(single.LinkIdOf(graph.nodes[0].Get()), 1u);
}

// The registration's table through several growths: addresses that share
// their low bits (as allocations do) all find their own numbers.
TEST(ObjectIdTableTest, EntersFindsAndForgetsThroughGrowth) {
  constexpr size_t kCount = 5000;
  // Addresses inside one block, never dereferenced.
  std::vector<uint8_t> block(kCount * 64 + 64);
  // The addresses are 64 bytes apart, so their low six bits are equal, and a table that picks its
  // slot by those bits would put them all in one place.
  auto address = [&](size_t i) { return reinterpret_cast<const Object*>(block.data() + i * 64); };
  ObjectIdTable table;
  EXPECT_EQ(table.Find(address(0)), 0u);
  for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(table.Insert(address(i), uint32_t(i + 1))) << i;
  for (size_t i = 0; i < kCount; ++i) {
    // A second entry under the same address is refused and doesn't replace the number: address(0)
    // keeps 1, not 7.
    EXPECT_FALSE(table.Insert(address(i), 7)) << i;
    EXPECT_EQ(table.Find(address(i)), uint32_t(i + 1)) << i;
  }
  EXPECT_EQ(table.Find(address(kCount)), 0u);
  EXPECT_EQ(table.Find(nullptr), 0u);
  table.Clear();
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(table.Find(address(i)), 0u) << i;
  // Making room after Clear must not bring old entries back, so address(0) is looked up again at
  // the end.
  table.Reserve(2 * kCount);
  EXPECT_TRUE(table.Insert(address(kCount), 1));
  EXPECT_EQ(table.Find(address(kCount)), 1u);
  EXPECT_EQ(table.Find(address(0)), 0u);
}

// Player data: one chunk per registered object, inside a chunk of the caller.
TEST_F(StreamTest, PlayerDataWalkThroughChunkWriterAndReader) {
  constexpr char kMagic[] = "QBTEST";
  CountedRef<TestNode> a(new TestNode), b(new TestNode), c(new TestNode);
  a->children.push_back(b);
  // Fixes the registration order as a, b, c, so their chunks carry the indices 0, 1 and 2.
  a->children.push_back(c);
  a->player_value = 11;
  b->player_value = 22;
  c->player_value = 33;
  ObjectStream stream;
  stream.Insert(a.Get());

  MemorySaverC saver;
  ASSERT_EQ(saver.open_memory(kMagic, 6), 0);
  // The outer chunk belongs to the caller: the walk writes its chunks inside it, and the end_chunk
  // before close matches this call.
  ASSERT_EQ(saver.begin_chunk(0x77, 1), 0);
  EXPECT_EQ(stream.SavePlayerData(saver), 0);
  // Chunks the reader must skip: an index past the list, another type name.
  saver.begin_chunk(9, 100);
  saver.write_string("OvkTestNode");
  saver.end_chunk();
  saver.begin_chunk(1, 100);
  saver.write_string("OvkOther");
  saver.write(&c->player_value, 4);
  saver.end_chunk();
  ASSERT_EQ(saver.end_chunk(), 0);
  ASSERT_EQ(saver.close(), 0);
  const Bytes data(saver.get_data(), saver.get_data() + saver.get_size());

  // Cleared so that the values checked below can have come from the loader alone.
  a->player_value = b->player_value = c->player_value = 0;
  MemoryLoaderC loader(nullptr);
  ASSERT_EQ(loader.open_memory(data.data(), static_cast<int64_t>(data.size()), kMagic, 6), 0);
  // Enters the outer chunk, because LoadPlayerData reads the chunks at the level where the loader
  // stands.
  ASSERT_EQ(loader.open_chunk(), 0);
  // 1 is the result of a walk that reached the end of the chunks; the skipped ones don't turn it
  // into a failure.
  EXPECT_EQ(stream.LoadPlayerData(loader), 1);
  EXPECT_EQ(a->player_value, 11);
  EXPECT_EQ(b->player_value, 22);
  EXPECT_EQ(c->player_value, 33);
  EXPECT_TRUE(stream.Registered().empty());
}

TEST_F(StreamTest, PlayerDataNameTooLongEndsTheWalkWithReadFailure) {
  constexpr char kMagic[] = "QBTEST";
  CountedRef<TestNode> a(new TestNode);
  ObjectStream stream;
  stream.Insert(a.Get());
  MemorySaverC saver;
  saver.open_memory(kMagic, 6);
  saver.begin_chunk(0x77, 1);
  saver.begin_chunk(0, 100);
  // The 1024 characters are in a chunk with the valid index 0, so the name itself is what stops
  // the walk.
  const std::string name(1024, 'N');
  saver.write_string(name.c_str());
  saver.end_chunk();
  saver.end_chunk();
  saver.close();
  MemoryLoaderC loader(nullptr);
  ASSERT_EQ(loader.open_memory(saver.get_data(), static_cast<int64_t>(saver.get_size()), kMagic, 6), 0);
  ASSERT_EQ(loader.open_chunk(), 0);
  EXPECT_EQ(stream.LoadPlayerData(loader), 5);
  // The registration must be closed on the failing way out as well, or the next walk would start
  // with a filled list.
  EXPECT_TRUE(stream.Registered().empty());
}

TEST_F(StreamTest, SaveTextPrintsTheTopLevelObjects) {
  CountedRef<TestNode> node(new TestNode);
  node->SetName("root");
  ObjectStream stream;
  stream.Insert(node.Get());
  const std::string path = (std::filesystem::temp_directory_path() / "qb_stream_dump.txt").string();
  ASSERT_TRUE(stream.SaveText(path.c_str(), 2));
  std::FILE* file = std::fopen(path.c_str(), "r");
  // Zero-filled, and read up to one byte less than its size. The comparison uses the length that
  // was read.
  char text[512] = {};
  size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  std::remove(path.c_str());
  // The path stands on level 0 and the node on level 1, indented by two spaces, with its name in
  // angle brackets after the type.
  EXPECT_EQ(std::string(text, length), "0:  " + path + "\n  1:  OvkTestNode <root>\n");
  EXPECT_FALSE(stream.SaveText("/nonexistent/dir/dump.txt", 2));
}

}  // namespace
