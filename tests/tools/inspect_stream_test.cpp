// quenbrath-inspect on scene-graph streams: the dump of what loads, one line
// on standard error for what the stream refuses. Streams are written by the
// stream writer with the core tests' classes, which a build of the tool's
// stream road (inspect-test-classes) knows beside the real ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/render_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/test_classes.h"
#include "tests/tools/run_tool.h"
#include "tools/inspect/scene_stream.h"

namespace {

constexpr size_t kHeaderBytes = kStreamHeaderBytes;

Bytes with_header(const Bytes& records, const char* header = kStreamHeader) {
  Bytes file(kHeaderBytes + records.size());
  std::memcpy(file.data(), header, kHeaderBytes);
  if (!records.empty()) std::memcpy(file.data() + kHeaderBytes, records.data(), records.size());
  return file;
}

// The stream's string format: int32 length, then the characters.
void append_string(Bytes& bytes, const std::string& text) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
  bytes.insert(bytes.end(), text.begin(), text.end());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The header of a printed node line ("<depth>:", blanks, header); empty for
// the value lines.
std::string header_of(const std::string& line) {
  size_t at = line.find_first_not_of(' ');
  const size_t digits = line.find_first_not_of("0123456789", at);
  if (at == std::string::npos || digits == at || digits == std::string::npos || line[digits] != ':') return {};
  at = line.find_first_not_of(' ', digits + 1);
  return at == std::string::npos ? std::string() : line.substr(at);
}

// Line by line; an expected line ending in "this = *" takes any address,
// which differs from process to process.
void expect_lines(const std::string& actual, const std::vector<std::string>& expected) {
  const std::vector<std::string> got = lines_of(actual);
  for (size_t i = 0; i < expected.size() && i < got.size(); ++i) {
    const std::string& want = expected[i];
    const size_t star = want.size() >= 8 ? want.size() - 8 : 0;
    if (want.compare(star, std::string::npos, "this = *") == 0) {
      EXPECT_EQ(got[i].compare(0, star + 7, want, 0, star + 7), 0) << "line " << i << ": " << got[i];
      EXPECT_GT(got[i].size(), star + 7) << "line " << i;
    } else {
      EXPECT_EQ(got[i], want) << "line " << i;
    }
  }
  EXPECT_EQ(got.size(), expected.size()) << actual;
}

const std::string kLinksRefused =
    "the links between the objects are refused (a cycle of owners, an object with two sole owners or a chain of "
    "more than 2048 owners)";

// What the tool says about a stream it refuses: its exit code, nothing on
// standard output and exactly one line on standard error (a sanitizer
// report would add more).
void expect_refused(const RunS& run, const std::string& line) {
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, line + "\n");
}

// Two top-level nodes sharing one child; controllers on two of them. IDs are
// fixed so that the dump is known to the letter.
struct Scene {
  CountedRef<TestNode> root{new TestNode}, other{new TestNode}, left{new TestNode}, right{new TestNode};
  Scene() {
    root->SetName("root");
    root->SetId(0x101);
    root->value = 7;
    root->position = {1, 2, 3};
    left->SetName("left");
    left->SetId(0x102);
    left->value = 1;
    right->SetId(0x103);
    right->value = 2;
    other->SetName("other");
    other->SetId(0x104);
    other->value = 3;
    root->children = {left, right};
    other->children = {right};
    left->buddy = right.Get();
    Attach(root.Get(), 0x201, 1.0f);
    Attach(root.Get(), 0x202, 2.5f);
    Attach(left.Get(), 0x203, 1.0f);
  }
  static void Attach(Object* object, int32_t id, float speed) {
    auto* controller = new TestController;
    controller->SetId(id);
    controller->speed = speed;
    object->AttachController(controller);
  }
  std::vector<Object*> Top() { return {root.Get(), other.Get()}; }
};

class InspectStream : public LiveObjectTest {
 protected:
  void SetUp() override {
    // Built on first use and kept for the process, not objects of a test.
    RenderState::DefaultStates();
    LiveObjectTest::SetUp();
    RegisterTestClasses();
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder.file(name);
    module_fixture::write_file(path, bytes);
    return path;
  }
  std::string Save(const std::string& name, const std::vector<Object*>& top_level) {
    return Write(name, with_header(SaveBytes(top_level)));
  }
  RunS Inspect(const std::string& path, bool expand = true) {
    if (expand) return run_tool(folder, {QB_INSPECT_TEST_CLASSES, path});
    return run_tool(folder, {QB_INSPECT_TEST_CLASSES, "--no-expand", path});
  }
  RunS InspectWithTheRealTool(const std::string& path) { return run_tool(folder, {QB_INSPECT, path}); }

  module_fixture::TempFolder folder;
};

TEST_F(InspectStream, DumpsEveryTopLevelObjectExpandedThenNamesThem) {
  Scene scene;
  const std::string path = Save("scene.kvo", scene.Top());
  const RunS run = Inspect(path);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  // The shared child shows in full under its first owner, as its header line
  // under the second.
  expect_lines(run.out, {
                            "0:  " + path,
                            "  1:  OvkTestNode <root>",
                            "      value = 7",
                            "      position = (x: 1.000000, y: 2.000000, z: 3.000000)",
                            "    2:  OvkObject <root>",
                            "        this = *",
                            "        ID   = 0x101",
                            "        refs = 1",
                            "      3:  Controllers",
                            "        4:  OvkTestController",
                            "            speed = 1.000000",
                            "          5:  OvkController",
                            "              min time = 0.000000",
                            "              max time = 0.000000",
                            "              phase = 0.000000",
                            "              frequency = 1.000000",
                            "              mode = TRANSFORM",
                            "              repeat = CLAMP",
                            "            6:  OvkObject",
                            "                this = *",
                            "                ID   = 0x201",
                            "                refs = 1",
                            "        4:  OvkTestController",
                            "            speed = 2.500000",
                            "          5:  OvkController",
                            "              min time = 0.000000",
                            "              max time = 0.000000",
                            "              phase = 0.000000",
                            "              frequency = 1.000000",
                            "              mode = TRANSFORM",
                            "              repeat = CLAMP",
                            "            6:  OvkObject",
                            "                this = *",
                            "                ID   = 0x202",
                            "                refs = 1",
                            "    2:  OvkTestNode <left>",
                            "        value = 1",
                            "        position = (x: 0.000000, y: 0.000000, z: 0.000000)",
                            "      3:  OvkObject <left>",
                            "          this = *",
                            "          ID   = 0x102",
                            "          refs = 1",
                            "        4:  Controllers",
                            "          5:  OvkTestController",
                            "              speed = 1.000000",
                            "            6:  OvkController",
                            "                min time = 0.000000",
                            "                max time = 0.000000",
                            "                phase = 0.000000",
                            "                frequency = 1.000000",
                            "                mode = TRANSFORM",
                            "                repeat = CLAMP",
                            "              7:  OvkObject",
                            "                  this = *",
                            "                  ID   = 0x203",
                            "                  refs = 1",
                            "    2:  OvkTestNode",
                            "        value = 2",
                            "        position = (x: 0.000000, y: 0.000000, z: 0.000000)",
                            "      3:  OvkObject",
                            "          this = *",
                            "          ID   = 0x103",
                            "          refs = 2",
                            "  1:  OvkTestNode <other>",
                            "      value = 3",
                            "      position = (x: 0.000000, y: 0.000000, z: 0.000000)",
                            "    2:  OvkObject <other>",
                            "        this = *",
                            "        ID   = 0x104",
                            "        refs = 1",
                            "    2:  OvkTestNode",
                            "top-level object 0: OvkTestNode \"root\"",
                            "top-level object 1: OvkTestNode \"other\"",
                        });
}

// Each top-level object's header, then one level down its children's: its
// base part and the objects it holds, not what lies below them.
TEST_F(InspectStream, NoExpandPrintsTheTopLevelHeadersAndTheirChildrens) {
  Scene scene;
  const std::string path = Save("scene.kvo", scene.Top());
  const RunS run = Inspect(path, false);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  expect_lines(run.out, {
                            "0:  " + path,
                            "  1:  OvkTestNode <root>",
                            "    2:  OvkObject <root>",
                            "    2:  OvkTestNode <left>",
                            "    2:  OvkTestNode",
                            "  1:  OvkTestNode <other>",
                            "    2:  OvkObject <other>",
                            "    2:  OvkTestNode",
                            "top-level object 0: OvkTestNode \"root\"",
                            "top-level object 1: OvkTestNode \"other\"",
                        });
}

TEST_F(InspectStream, UnnamedAndOddlyNamedObjectsStayOnOneLine) {
  CountedRef<TestNode> plain(new TestNode), odd(new TestNode);
  odd->SetName("two\nlines \"quoted\"");
  const RunS run = Inspect(Save("names.kvo", {plain.Get(), odd.Get()}), false);
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "top-level object 0: OvkTestNode");
  EXPECT_EQ(lines.back(), "top-level object 1: OvkTestNode \"two\\x0alines \\\"quoted\\\"\"");
}

TEST_F(InspectStream, SharedChildrenExpandOnceSoNoGraphBlowsUp) {
  // Each node holds the next one twice: printed in full at every occurrence,
  // the dump would double at every level.
  constexpr int32_t kLevels = 40;
  CountedRef<TestNode> top(new TestNode);
  TestNode* last = top.Get();
  for (int32_t i = 1; i < kLevels; ++i) {
    CountedRef<TestNode> next(new TestNode);
    last->children = {next, next};
    last = next.Get();
  }
  const RunS run = Inspect(Save("doubled.kvo", {top.Get()}));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  int32_t object_parts = 0, node_lines = 0;
  for (const std::string& line : lines_of(run.out)) {
    object_parts += header_of(line) == "OvkObject";
    node_lines += header_of(line) == "OvkTestNode";
  }
  EXPECT_EQ(object_parts, kLevels);
  // Every node in full once, and once more as a header at its second owner.
  EXPECT_EQ(node_lines, 2 * kLevels - 1);
}

// Offsets below are file offsets: the 21 header bytes, then the records.
class InspectRefusedStream : public InspectStream {
 protected:
  void SetUp() override {
    InspectStream::SetUp();
    root = new TestNode;
    child = new TestNode;
    hold = {root, child};
    root->children = {CountedRef<TestNode>(child)};
    root->AttachController(new TestController);
    bytes = SaveBytes({root});
    starts = RecordStarts({root});  // root, controller, child
    ASSERT_EQ(starts.size(), 3u);
  }
  void TearDown() override {
    hold.clear();
    InspectStream::TearDown();
  }
  static int32_t At(size_t memory_offset) { return static_cast<int32_t>(kHeaderBytes + memory_offset); }
  static Bytes Cut(Bytes file, int32_t length) {
    file.resize(static_cast<size_t>(length));
    return file;
  }

  TestNode *root, *child;
  std::vector<CountedRef<TestNode>> hold;
  Bytes bytes;
  std::vector<size_t> starts;
};

TEST_F(InspectRefusedStream, EveryRefusalIsOneLineWithWhatAndWhere) {
  const std::string record = "OvkTestNode record at offset ";
  Bytes cycle = bytes, wild = bytes, unknown = bytes;
  // The child gets a child slot, naming the root.
  Patch32(cycle, starts[2] + kCountAt, 1);
  cycle.insert(cycle.begin() + static_cast<long>(starts[2] + ChildAt(0)), 4, 0);
  Patch32(cycle, starts[2] + ChildAt(0), 1);
  Patch32(wild, starts[0] + kCountAt, 0x7FFFFFFF);
  std::memcpy(unknown.data() + starts[2] + 4, "OvkTestNodX", 11);
  // Two groups that both name one member as theirs alone.
  Bytes two_owners;
  {
    CountedRef<TestGroup> first(new TestGroup), second(new TestGroup), member(new TestGroup);
    first->PutMember(0, member.Get());
    second->PutMember(0, member.Get());
    two_owners = SaveBytes({first.Get(), second.Get()});
  }
  const struct {
    const char* what;
    Bytes file;
    std::string line;
  } cases[] = {
      {"cut inside the root's position", Cut(with_header(bytes), At(starts[0] + 44)),
       "the data ends before the read at offset " + std::to_string(At(starts[0] + 40)) + ", in the " + record +
           std::to_string(At(0))},
      {"cut inside the child's type name",
       Cut(with_header(bytes), At(starts[2] + 6)),
       "a count or length larger than the bytes left at offset " + std::to_string(At(starts[2])) +
           ", in the record at offset " + std::to_string(At(starts[2]))},
      {"cut inside the child's type length",
       Cut(with_header(bytes), At(starts[2] + 2)),
       "the data ends before the read at offset " + std::to_string(At(starts[2])) + ", in the record at offset " +
           std::to_string(At(starts[2]))},
      {"wild child count", with_header(wild),
       "a count or length larger than the bytes left at offset " + std::to_string(At(starts[0] + kCountAt)) +
           ", in the " + record + std::to_string(At(0))},
      {"owning cycle", with_header(cycle), kLinksRefused},
      {"two sole owners", with_header(two_owners), kLinksRefused},
      {"unknown type", with_header(unknown),
       "unknown type \"OvkTestNodX\" in the record at offset " + std::to_string(At(starts[2]))},
      {"a version that does not parse", with_header(bytes, "Orvik3D Version x.06"),
       "the header's version is not valid at offset 16"},
      {"major version 0", with_header(bytes, "Orvik3D Version 0.06"), "the header's version is not valid at offset 16"},
      {"no terminator", Bytes(kStreamHeader, kStreamHeader + 20), "no stream header at offset 0"},
      {"a byte in place of the terminator", [] {
         Bytes file(kStreamHeader, kStreamHeader + kHeaderBytes);
         file[20] = '!';
         return file;
       }(),
       "no stream header at offset 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("refused.kvo", c.file);
    expect_refused(Inspect(path), path + ": " + c.line);
  }
}

TEST_F(InspectRefusedStream, RecordsOfNoClassAreRefused) {
  for (const char* type : {"", "OvkObject", "OvkController", "OvkVindController", "OvkTestVind", "OvkRenderer"}) {
    SCOPED_TRACE(type);
    Bytes file = with_header({});
    append_string(file, "Top Level");
    append_string(file, type);
    file.resize(file.size() + 40, 0);
    const std::string path = Write("typeless.kvo", file);
    const bool abstract = std::string(type).size() > 0 && std::string(type) != "OvkRenderer";
    expect_refused(Inspect(path), path + ": " + (abstract ? "abstract" : "unknown") + " type \"" + type +
                                      "\" in the record at offset 21");
  }
}

TEST_F(InspectRefusedStream, OlderVersionsAndEmptyStreamsLoad) {
  RunS run = Inspect(Write("old.kvo", with_header(bytes, "Orvik3D Version 1.05")));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("top-level object 0: OvkTestNode\n"), std::string::npos) << run.out;

  const std::string empty = Write("empty.kvo", with_header({}));
  run = Inspect(empty);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "0:  " + empty + "\n");
}

TEST_F(InspectRefusedStream, ChainsUpToTheLimitLoadAndOneDeeperIsRefused) {
  for (int32_t depth : {ObjectStream::kMaxOwningDepth, ObjectStream::kMaxOwningDepth + 1}) {
    SCOPED_TRACE(depth);
    std::string path;
    {
      CountedRef<TestNode> top(new TestNode);
      TestNode* last = top.Get();
      for (int32_t i = 1; i < depth; ++i) {
        last->children.emplace_back(new TestNode);
        last = last->children.back().Get();
      }
      path = Save("deep.kvo", {top.Get()});
    }
    // Expanded, the deepest chain prints some 30 MB; the process shows the
    // load, this one the expansion.
    const RunS run = Inspect(path, false);
    if (depth <= ObjectStream::kMaxOwningDepth) {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.err, "");
      std::FILE* sink = std::fopen("/dev/null", "w");
      ASSERT_NE(sink, nullptr);
      EXPECT_EQ(dump_scene_stream(path.c_str(), {}, sink, stderr), 0);
      std::fclose(sink);
    } else {
      expect_refused(run, path + ": " + kLinksRefused);
    }
  }
}

// The core's malformed-stream tables, each case through the tool's stream
// road in this process (a process per case would take minutes): a refused
// load gives 5, one line on standard error and nothing on standard output; a
// load that succeeds gives 0 and a dump; nothing leaks.
class InspectMalformedTables : public InspectStream {
 protected:
  struct Output {
    int code;
    std::string out, err;
  };
  Output Road(const Bytes& records) {
    const std::string path = Write("case.kvo", with_header(records));
    Capture out, err;
    const int code = dump_scene_stream(path.c_str(), {}, out.file, err.file);
    return {code, out.Text(), err.Text()};
  }
  struct Capture {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    ~Capture() {
      if (file) std::fclose(file);
      std::free(data);
    }
    std::string Text() {
      std::fflush(file);
      return std::string(data, size);
    }
  };
  // True when the load succeeded; either way the output has its form.
  bool ExpectWellFormed(const Bytes& records) {
    const Output output = Road(records);
    if (output.code == 0) {
      EXPECT_EQ(output.err, "");
      EXPECT_EQ(output.out.compare(0, 4, "0:  "), 0);
      return true;
    }
    EXPECT_EQ(output.code, 5);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err.find('\n'), output.err.size() - 1) << output.err;
    return false;
  }

  // Beside the scene, groups filled through their own put operation, whose
  // links a failed load takes back. Made before the live count is taken.
  InspectMalformedTables() {
    CountedRef<TestGroup> inner(new TestGroup);
    group->PutMember(0, new TestGroup);
    group->PutMember(1, inner.Get());
    inner->PutMember(0, new TestGroup);
  }
  std::vector<Object*> Sample() { return {scene.root.Get(), group.Get(), scene.other.Get()}; }

  Scene scene;
  CountedRef<TestGroup> group{new TestGroup};
};

TEST_F(InspectMalformedTables, TruncationAtEveryOffset) {
  const Bytes bytes = SaveBytes(Sample());
  const std::set<size_t> boundaries = RecordBoundaries(Sample());
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    const bool loaded = ExpectWellFormed(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    if (!boundaries.count(cut)) {
      EXPECT_FALSE(loaded);
    }
  }
}

TEST_F(InspectMalformedTables, WildValuesAtEveryOffset) {
  const Bytes bytes = SaveBytes(Sample());
  for (uint32_t wild : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u, 0x00010000u}) {
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
      SCOPED_TRACE(testing::Message() << "offset " << at << " value " << wild);
      Bytes bad = bytes;
      Patch32(bad, at, wild);
      ExpectWellFormed(bad);
    }
  }
}

TEST_F(InspectMalformedTables, RandomFlips) {
  const Bytes bytes = SaveBytes(Sample());
  std::mt19937 random(11);
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    Bytes bad = bytes;
    for (int flips = 1 + round % 4; flips > 0; --flips) bad[random() % bad.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    ExpectWellFormed(bad);
  }
}

// The real tool knows only the real classes; what does not need a class of
// the tests behaves the same.
TEST_F(InspectStream, TheRealToolTakesTheSameRoad) {
  const std::string empty = Write("empty.kvo", with_header({}));
  RunS run = InspectWithTheRealTool(empty);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "0:  " + empty + "\n");

  CountedRef<TestNode> node(new TestNode);
  const std::string test_class = Save("test_class.kvo", {node.Get()});
  expect_refused(InspectWithTheRealTool(test_class),
                 test_class + ": unknown type \"OvkTestNode\" in the record at offset 21");

  const std::string short_header = Write("short.kvo", Bytes(kStreamHeader, kStreamHeader + 20));
  expect_refused(InspectWithTheRealTool(short_header), short_header + ": no stream header at offset 0");
}

// A default object of every concrete class the player's list registers, in
// one stream: the real tool loads and dumps them all, in the text form the
// stream itself writes. The stream grows as scene classes join the list.
TEST_F(InspectStream, EveryClassOfThePlayersListDumpsInTheRealTool) {
  register_scene_graph_classes();
  std::vector<CountedRef<Object>> objects;
  std::vector<Object*> top_level;
  std::string names;
  for (int32_t i = 0; i < kTypeRecordCount; ++i) {
    const FactoryEntry* entry = FindFactory(kTypeRecords[i].name);
    if (entry == nullptr || entry->construct == nullptr) continue;
    objects.emplace_back(entry->construct());
    top_level.push_back(objects.back().Get());
    names += "top-level object " + std::to_string(top_level.size() - 1) + ": " + kTypeRecords[i].name + "\n";
  }
  const std::string path = Save("every_class.kvo", top_level);
  std::string text;
  {
    ObjectStream stream;
    ASSERT_TRUE(stream.LoadFromFile(path.c_str()));
    ASSERT_TRUE(stream.SaveText(folder.file("dump.txt").c_str(), 2));
    text = slurp(folder.file("dump.txt"));
  }
  text = "0:  " + path + text.substr(text.find('\n'));
  RunS run = run_tool(folder, {QB_INSPECT, "--no-expand", path});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  // The stream's own text lists the top-level headers; the tool shows each in
  // that order, with its children's headers below it.
  size_t at = 0;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("  1:  ", 0) != 0) continue;
    at = run.out.find("\n" + line + "\n", at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  for (const std::string& line : lines_of(run.out)) {
    const size_t depth = line.find(':');
    ASSERT_NE(depth, std::string::npos) << line;
    if (line.rfind("top-level object", 0) != 0) {
      EXPECT_LE(std::stoi(line.substr(0, depth)), 2) << line;
    }
  }
  EXPECT_EQ(run.out.substr(run.out.size() - names.size()), names);
  run = run_tool(folder, {QB_INSPECT, path});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(run.out.size() - names.size()), names);
}

// A quad of two triangles in smoothing group 1 under a node, its normals
// left for the importer to build; beside it a second top-level node.
struct SmoothedQuad {
  SmoothedQuad() {
    CountedRef<SmartVector3fDataContainer> positions(new SmartVector3fDataContainer(4));
    const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int32_t i = 0; i < 4; ++i) (*positions)[i] = corners[i];
    CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(6));
    const int32_t list[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t i = 0; i < 6; ++i) (*indices)[i] = list[i];
    CountedRef<SmartIntDataContainer> groups(new SmartIntDataContainer(2));
    (*groups)[0] = (*groups)[1] = 1;
    mesh = new TriMesh(4, positions.Get(), nullptr, nullptr, nullptr, 2, indices.Get(), nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, groups.Get());
    mesh->SetName("quad");
    root->SetName("scene");
    root->InsertChild(mesh.Get());
    beside->SetName("beside");
  }
  CountedRef<TriMesh> mesh;
  CountedRef<Node> root{new Node}, beside{new Node};
};

// --import runs the importer's steps that need no display: the dump shows
// the scene it keeps, with the normals built from the smoothing groups. A
// stream the importer refuses is one line.
TEST_F(InspectStream, ImportShowsTheSceneAsThePlayerWillDrawIt) {
  SmoothedQuad scene;
  const std::string path = Save("smoothed.kvo", {scene.root.Get(), scene.beside.Get()});
  const RunS plain = run_tool(folder, {QB_INSPECT, path});
  const RunS imported = run_tool(folder, {QB_INSPECT, "--import", path});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  const std::string normal = "(x: 0.000000, y: 0.000000, z: 1.000000)";
  EXPECT_EQ(plain.out.find(normal), std::string::npos) << plain.out;
  EXPECT_NE(imported.out.find(normal), std::string::npos) << imported.out;
  EXPECT_NE(plain.out.find("top-level object 1: OvkNode \"beside\""), std::string::npos) << plain.out;
  EXPECT_EQ(imported.out.find("beside"), std::string::npos) << imported.out;
  EXPECT_NE(imported.out.find("top-level object 0: OvkNode \"scene\"\n"), std::string::npos) << imported.out;

  const std::string mesh_first = Save("mesh_first.kvo", {scene.mesh.Get(), scene.root.Get()});
  EXPECT_EQ(run_tool(folder, {QB_INSPECT, mesh_first}).exit_code, 0);
  expect_refused(run_tool(folder, {QB_INSPECT, "--import", mesh_first}),
                 mesh_first + ": the first top-level object is not a node; the scene importer refuses the file");
}

// What is not a scene stream is the player's to judge: the real tool
// reports it as the player's document load does.
TEST_F(InspectStream, FilesOfNeitherKindTakeTheCompositionRoad) {
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"the header's first word only", Bytes(kStreamHeader, kStreamHeader + 7)},
      {"a PNG signature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
      {"a stream without its header", SaveBytes({Scene().root.Get()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("neither.bin", c.bytes);
    EXPECT_NE(classify_file(path.c_str()), InspectedFile::kSceneStream);
    for (const char* option : {"--no-expand", "--import"}) {
      for (const RunS& run : {run_tool(folder, {QB_INSPECT, path}), run_tool(folder, {QB_INSPECT, option, path})}) {
        EXPECT_EQ(run.exit_code, 5);
        EXPECT_NE(run.err.find("Load Error: File is in wrong format.\n"), std::string::npos) << run.err;
      }
    }
  }
  EXPECT_EQ(classify_file(folder.file("absent").c_str()), InspectedFile::kUnreadable);
  EXPECT_EQ(classify_file(folder.path().c_str()), InspectedFile::kUnreadable);
  const std::string empty_stream = Write("empty.kvo", with_header({}));
  EXPECT_EQ(classify_file(empty_stream.c_str()), InspectedFile::kSceneStream);
}

}  // namespace
