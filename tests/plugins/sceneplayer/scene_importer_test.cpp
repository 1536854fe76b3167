/*
 * Drives the scene importer from outside: importing scene files, reporting durations, copying
 * itself, and storing its scene as chunks that another importer reads back. Tests build a small
 * scene, write it to a scratch folder, import it, then compare root, camera names, stream sizes or
 * saved bytes. The store tests patch or cut a saved entry at offsets worked out from the chunk
 * layout and expect a result code and an empty root. One test takes the entry through a whole
 * document with a class registry. Several tests also require that no player context stays
 * published once a call has returned.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "engine/devices/device_context.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/scene.h"
#include "engine/model/time_context.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/timing_warning.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/switch_node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/plugins/sceneplayer/scene_importer_support.h"
#include "tests/support/process_status.h"

namespace {

using namespace importer_test;

// Stream sizes of a scene as the importer counts them.
struct SizesS {
  int32_t disk;
  int32_t memory;
  // Lets EXPECT_EQ compare both sizes in one step when a reloaded scene is held against its
  // source.
  friend bool operator==(const SizesS&, const SizesS&) = default;
};
// Measures through a fresh ObjectStream, so that the expected sizes are worked out apart from the
// importer's own info text. Root goes in as the one top-level object, and its own record counts
// towards both sizes.
SizesS sizes_of(Node* root) {
  ObjectStream stream;
  stream.Insert(root);
  return {stream.StreamBytes(), stream.MemoryBytes()};
}

// Lists the names in get_camera order, so one vector comparison checks count and order together.
// The names are copied into strings, which lets a test keep the list after it has given the
// importer away.
std::vector<std::string> camera_names(KVOSceneImporterC* importer) {
  std::vector<std::string> names;
  for (int i = 0; i < importer->get_camera_count(); ++i) names.push_back(importer->get_camera(i)->GetName());
  return names;
}

// The descriptor and an instance made by it must give the same class id, super class id and name,
// so the literals are checked on both sides.
TEST(SceneImporterDesc, AnswersItsRow) {
  PluginClass::ClassDescC* desc = kvo_scene_desc();
  EXPECT_EQ(desc->class_type(), PluginClass::CLASS_TYPE_FILE_IMPORTER);
  EXPECT_EQ(desc->class_id(), ClassIdC(0x66600009, 0x10));
  EXPECT_EQ(desc->super_class_id(), SuperClassIdC(0x2000000));
  EXPECT_STREQ(desc->name(), "ZRK KVO Scene");
  EXPECT_STREQ(desc->description(), "ZRK KVO Scene Importer");
  EXPECT_EQ(desc->extension_count(), 1);
  EXPECT_STREQ(desc->extension(0), "kvo");
  // An index one past the last extension answers null.
  EXPECT_EQ(desc->extension(1), nullptr);
  EXPECT_EQ(desc->required_device_count(), 1);
  EXPECT_EQ(*desc->required_device(0), ClassIdC(0, 10000));
  // Past the last required device the answer is a pointer to a zero id, not a null pointer: the
  // result is dereferenced here.
  EXPECT_EQ(*desc->required_device(1), ClassIdC(0, 0));

  Released<KVOSceneImporterC> importer = new_importer();
  EXPECT_EQ(importer->get_class_id(), ClassIdC(0x66600009, 0x10));
  EXPECT_EQ(importer->get_super_class_id(), SuperClassIdC(0x2000000));
  EXPECT_STREQ(importer->get_class_name(), "ZRK KVO Scene");
  EXPECT_EQ(importer->get_default_effect_class(), ClassIdC(0x6660000a, 0x10));
  EXPECT_TRUE(importer->is_animated());
  EXPECT_FALSE(importer->get_root());
  // With no cameras, index 0 is already out of range; it and a negative index both answer null.
  EXPECT_EQ(importer->get_camera(0), nullptr);
  EXPECT_EQ(importer->get_camera(-1), nullptr);
  EXPECT_STREQ(importer->info_text(), "0 nodes | disk 0.00KB | mem 0.00KB");
}

using SceneImport = SceneFiles;

// The importer's load of a stream larger than the memory left, in a child
// whose address space may grow by only 32 MiB: the import fails as that of
// a broken file does, and the child goes on to exit normally. (The address
// sanitizer ends the process on any failed allocation, so there is nothing
// to see under it.)
#ifndef __SANITIZE_ADDRESS__
TEST_F(SceneImport, AStreamLargerThanTheMemoryLeftFailsTheImport) {
  // 2^22 vertices: 48 MiB of points in the file, and as much again loaded.
  constexpr int32_t kVertices = 1 << 22;
  CountedRef<SmartVector3fDataContainer> points(new SmartVector3fDataContainer(kVertices));
  for (int32_t i = 0; i < kVertices; ++i) (*points)[i] = Vector3f(float(i), 0, 0);
  // A single triangle keeps the index list tiny, so the points alone make the file large.
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3));
  (*indices)[0] = 0, (*indices)[1] = 1, (*indices)[2] = 2;
  CountedRef<TriMesh> mesh(new TriMesh(kVertices, points.Get(), nullptr, nullptr, nullptr, 1, indices.Get()));
  CountedRef<Node> root = make_scene::Group("Root", {mesh.Get()});
  const std::string path = scene_file("large.kvo", {root.Get()});
  // The references held here go before the fork. If the scene were freed after the child had
  // measured its address space, the room it gave back would add to the 32 MiB and the load might
  // fit after all.
  root = nullptr;
  mesh = nullptr, points = nullptr, indices = nullptr;
  const pid_t pid = fork();
  if (pid == 0) {
    // The limit is the address space in use now plus 32 << 20 = 33,554,432 bytes. The points need
    // 4,194,304 * 12 = 50,331,648 bytes, so even one copy of them cannot fit.
    const rlimit limit = {test_support::status_field("VmSize") + (uint64_t(32) << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    const bool imported = new_importer()->import_file(path.c_str(), nullptr);
    // Exit code 0 stands for the expected refusal. _exit skips the exit handlers and stream
    // flushing inherited from the parent, so the child does not repeat the test program's own
    // output or cleanup.
    _exit(imported ? 1 : 0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // An allocation failure that nobody catches would abort the child, which shows up here as a
  // signal and not as an exit code.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "imported within the limit";
  // Without the limit the same file imports.
  EXPECT_TRUE(new_importer()->import_file(path.c_str(), nullptr));
}
#endif

// Two nodes are written at the top level, and only the first may become the root.
TEST_F(SceneImport, KeepsTheFirstTopLevelNodeAsRoot) {
  CountedRef<Node> first = make_scene::Group("First", {make_scene::ColoredQuad("Quad", 1, ColorRGB(1, 0, 0)).Get()});
  CountedRef<Node> second = make_scene::Group("Second", {});
  const std::string path = scene_file("two.kvo", {first.Get(), second.Get()});
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(path.c_str(), nullptr));
  EXPECT_EQ(importer->get_file_name(), path);
  ASSERT_TRUE(importer->get_root());
  EXPECT_STREQ(importer->get_root()->GetName(), "First");
  // A count of one means that the importer holds the only reference: nothing used during the load
  // still keeps the root alive.
  EXPECT_EQ(importer->get_root()->GetUsed(), 1);
  // The child must come back as its own class, not merely as some object below the root.
  EXPECT_NE(ObjectCast<TriMesh>(importer->get_root()->ChildAt(0).Get()), nullptr);
  EXPECT_EQ(PlayerContext::Current(), nullptr);
}

TEST_F(SceneImport, ListsCamerasParentsFirstInChildOrder) {
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(named_scene_file("cameras").c_str(), nullptr));
  EXPECT_EQ(camera_names(importer.get()), (std::vector<std::string>{"Front", "Outer", "Inner", "Side camera"}));
  // Four cameras have the indices 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(importer->get_camera(4), nullptr);
  // The root is not looked at, even when it is a camera node itself.
  CountedRef<CameraNode> rig = make_scene::CameraRig("Root rig", Vector3f(0, 0, 1), 45);
  // The rig is itself a camera node and has a second one below it; only the lower one may be
  // listed.
  rig->PutChild(0, make_scene::CameraRig("Below", Vector3f(0, 0, 1), 45).Get());
  // The same importer is used again, so a list of just "Below" also shows that the four earlier
  // cameras were replaced.
  ASSERT_TRUE(importer->import_file(scene_file("rig.kvo", {rig.Get()}).c_str(), nullptr));
  EXPECT_EQ(camera_names(importer.get()), (std::vector<std::string>{"Below"}));
}

// The nodes counted are A, A1, A2, B and the mesh C, which makes five; the root is left out of the
// count.
TEST_F(SceneImport, InfoTextCountsEveryNodeBelowTheRoot) {
  CountedRef<Node> root = make_scene::Group(
      "Root", {make_scene::Group("A", {make_scene::Group("A1", {}).Get(), make_scene::Group("A2", {}).Get()}).Get(),
               make_scene::Group("B", {}).Get(), make_scene::ColoredQuad("C", 1, ColorRGB(0, 1, 0)).Get()});
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(scene_file("five.kvo", {root.Get()}).c_str(), nullptr));
  // The sizes are taken from the scene that was loaded, not from the one built above, and unlike
  // the node count they include the root.
  const SizesS sizes = sizes_of(importer->get_root().Get());
  char expected[256];
  std::snprintf(expected, sizeof expected, "5 nodes | disk %.2fKB | mem %.2fKB", sizes.disk / 1024.0,
                sizes.memory / 1024.0);
  EXPECT_STREQ(importer->info_text(), expected);
  // Without this, two zero sizes would let the text comparison pass while proving nothing about
  // the numbers.
  EXPECT_GT(sizes.disk, 0);
}

// Each path stands for another kind of refusal: a file that is absent, one with no valid header,
// one with a header and no object, one whose first object is not a node, and a folder in place of
// a file.
TEST_F(SceneImport, RefusesWhatIsNoSceneWithANullRoot) {
  const std::string garbage = folder_.file("garbage.kvo");
  write_bytes(garbage, Bytes(64, 'x'));
  const std::string header_only = folder_.file("header.kvo");
  write_bytes(header_only, Bytes(kStreamHeader, kStreamHeader + kStreamHeaderBytes));
  CountedRef<TriMesh> mesh = make_scene::ColoredQuad("Mesh", 1, ColorRGB(1, 1, 1));
  // A proper node follows the mesh. The import must still fail, because the first top-level object
  // decides and no later one is searched for.
  const std::string mesh_first = scene_file("mesh.kvo", {mesh.Get(), make_scene::Group("Later", {}).Get()});
  const std::string folder = folder_.path();
  for (const std::string& path : {folder_.file("missing.kvo"), garbage, header_only, mesh_first, folder}) {
    SCOPED_TRACE(path);
    // A new importer for each path, which first imports a good scene, so that the null root and
    // the zero camera count below are the work of the refused import and not just the starting
    // state.
    Released<KVOSceneImporterC> importer = new_importer();
    // A scene imported before is gone after a refused import.
    ASSERT_TRUE(importer->import_file(named_scene_file("cameras").c_str(), nullptr));
    EXPECT_FALSE(importer->import_file(path.c_str(), nullptr));
    EXPECT_FALSE(importer->get_root());
    EXPECT_EQ(importer->get_camera_count(), 0);
    EXPECT_EQ(PlayerContext::Current(), nullptr);
  }
  Released<KVOSceneImporterC> importer = new_importer();
  EXPECT_FALSE(importer->import_file(nullptr, nullptr));
}

// Covers each length from 0 to one byte short of the whole file, so cuts fall inside the header,
// at record borders and inside records.
TEST_F(SceneImport, AFileCutAtAnyByteIsRefused) {
  const Bytes whole = read_bytes(named_scene_file("cameras"));
  // Makes sure there are bytes beyond the header; otherwise the loop would exercise header cuts
  // alone.
  ASSERT_GT(whole.size(), size_t(kStreamHeaderBytes));
  const std::string cut = folder_.file("cut.kvo");
  Released<KVOSceneImporterC> importer = new_importer();
  for (size_t length = 0; length < whole.size(); ++length) {
    write_bytes(cut, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
    EXPECT_FALSE(importer->import_file(cut.c_str(), nullptr)) << length;
    EXPECT_FALSE(importer->get_root()) << length;
  }
  // The importer that has just refused every shortened file must still accept the whole one, so a
  // refusal leaves no state behind that blocks a later import.
  write_bytes(cut, whole);
  EXPECT_TRUE(importer->import_file(cut.c_str(), nullptr));
}

TEST_F(SceneImport, ClearsTheTimingWarningAsInitialisationDoes) {
  Released<KVOSceneImporterC> importer = new_importer();
  TimingWarning::SetShown();
  ASSERT_TRUE(importer->import_file(named_scene_file("quad").c_str(), nullptr));
  EXPECT_FALSE(TimingWarning::Shown());
  // The import above has cleared the flag, so it is set again to see initialize clear it on its
  // own.
  TimingWarning::SetShown();
  EXPECT_EQ(importer->initialize(0, nullptr, nullptr), 0);
  EXPECT_FALSE(TimingWarning::Shown());
}

// Duration is (end - start) at the rate, in ticks of the given tempo.
TEST(SceneImporterTime, DurationStartAndEnd) {
  // A new importer has rate 0, which must give duration 0 and not a division by zero.
  Released<KVOSceneImporterC> importer = new_importer();
  // At 60 beats a minute there is one beat a second, so one beat is 1024 ticks here.
  TimeContextC slow(60, 4, 2);  // 1024 ticks a second
  EXPECT_EQ(importer->get_duration(&slow), 0);
  struct CaseS {
    // The rate is in frames a second, and start and end are frame numbers. For 30, 0, 60 that is
    // 60 / 30 = 2 seconds, or 2 * 1024 = 2048 ticks; for 30, 30, 0 it is -1 second, or -1024, so a
    // reversed range stays negative. In the last case the range spans 4,294,967,295 frames at rate
    // 1, far beyond an int32_t once in ticks, and the result stops at INT32_MAX.
    int32_t rate, start, end;
    int expected;
  } cases[] = {
      {0, 0, 60, 0},          // a new importer's rate: no length, not an infinite one
      {-30, 0, 60, 0},        //
      {30, 0, 60, 2048},      // two seconds
      {30, 30, 0, -1024},     //
      {1, INT32_MIN, INT32_MAX, INT32_MAX},  // no conversion past the range
  };
  for (const CaseS& c : cases) {
    // The second value is 7 in all the cases and has no part in any expected result.
    importer->set_values(c.rate, 7, c.start, c.end);
    EXPECT_EQ(importer->get_duration(&slow), c.expected) << c.rate << " " << c.start << " " << c.end;
    // Start and end come back as plain frame numbers, neither divided by the rate nor turned into
    // ticks. Both sides convert to float in the same way, so the rounding of INT32_MAX does not
    // matter.
    EXPECT_EQ(importer->get_start_time(&slow), float(c.start));
    EXPECT_EQ(importer->get_end_time(&slow), float(c.end));
  }
  // Each call took the given tempo over; later calls without one keep it.
  importer->set_values(30, 0, 0, 60);
  // No tempo is given, so the 60 beats a minute of the last call in the loop still apply: 60 / 30
  // * 1024 = 2048.
  EXPECT_EQ(importer->get_duration(nullptr), 2048);
  TimeContextC usual(120, 4, 2);
  // Twice the tempo gives twice the ticks for the same two seconds: 2 * 2048 = 4096.
  EXPECT_EQ(importer->get_duration(&usual), 4096);
}

// Tells the two ways of copying apart: clone carries the file name and part of the values, while
// duplicate brings over not even the name.
TEST(SceneImporterCopies, RestoreTakesTheNameReferencesAndLastThreeValues) {
  Released<KVOSceneImporterC> source = new_importer();
  source->set_values(25, 6, 7, 8);
  source->set_root(make_scene::Group("Root", {}).Get(), "scene.kvo");
  Released<KVOSceneImporterC> snapshot(static_cast<KVOSceneImporterC*>(source->clone()));
  EXPECT_STREQ(snapshot->get_file_name(), "scene.kvo");
  int32_t values[4];
  snapshot->get_values(&values[0], &values[1], &values[2], &values[3]);
  // The rate of 25 is not carried over and reads 0 in the snapshot; 6, 7 and 8 are.
  EXPECT_EQ(std::vector<int32_t>(values, values + 4), (std::vector<int32_t>{0, 6, 7, 8}));
  // The scene stays with the source, so a snapshot has a name and no root.
  EXPECT_FALSE(snapshot->get_root());
  // A deep copy leaves an importer as it was.
  Released<KVOSceneImporterC> copy(static_cast<KVOSceneImporterC*>(source->duplicate()));
  EXPECT_STREQ(copy->get_file_name(), "");
}

using SceneStore = SceneFiles;

TEST_F(SceneStore, SaveThenLoadKeepsNameValuesSceneAndCameras) {
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(named_scene_file("cameras").c_str(), nullptr));
  const std::string long_name(300, 'n');
  // Sets the same root again just to change the name. The 300 characters are more than an entry
  // keeps, which is checked after the load.
  importer->set_root(importer->get_root().Get(), long_name.c_str());
  // The negative second value shows that the values keep their sign through the stored words.
  importer->set_values(30, -2, 10, 70);
  int saved = -1;
  const Bytes entry = saved_entry(importer.get(), &saved);
  EXPECT_EQ(saved, 0);

  Released<KVOSceneImporterC> loaded = new_importer();
  EXPECT_EQ(load_entry(loaded.get(), entry), 0);
  EXPECT_EQ(PlayerContext::Current(), nullptr);
  // The loaded name holds the first 255 of the 300 characters.
  EXPECT_EQ(loaded->get_file_name(), long_name.substr(0, 255));
  int32_t values[4];
  loaded->get_values(&values[0], &values[1], &values[2], &values[3]);
  EXPECT_EQ(std::vector<int32_t>(values, values + 4), (std::vector<int32_t>{30, -2, 10, 70}));
  ASSERT_TRUE(loaded->get_root());
  EXPECT_EQ(sizes_of(loaded->get_root().Get()), sizes_of(importer->get_root().Get()));
  EXPECT_EQ(camera_names(loaded.get()), camera_names(importer.get()));
  // The loaded scene saves to the same bytes.
  EXPECT_EQ(saved_entry(loaded.get()), saved_entry(importer.get()));
  // An empty importer stores an empty scene and loads back empty.
  Released<KVOSceneImporterC> empty = new_importer();
  // Loads into the importer that already holds the cameras scene, so an empty entry has to clear
  // the old root and cameras and not just leave them alone. It is a valid entry, hence the result
  // 0.
  EXPECT_EQ(load_entry(loaded.get(), saved_entry(empty.get())), 0);
  EXPECT_FALSE(loaded->get_root());
  EXPECT_EQ(loaded->get_camera_count(), 0);
}

// The save publishes a save context while the stream is written.
class KindRecordingNode : public Node {
 public:
  // Static, because StreamOut is const and the test reads the result without a pointer to the
  // node. It stays -1 when the node was not written or no context was published.
  static inline int32_t seen = -1;
  void StreamOut(ObjectStream& stream) const override {
    Node::StreamOut(stream);
    seen = PlayerContext::Current() ? PlayerContext::Current()->kind : -1;
  }
};

// A class whose size disagrees with what it writes: the stream writer refuses it.
class MisSizedNode : public Node {
 public:
  // Claims four bytes more than the inherited StreamOut writes.
  int32_t StreamBytes() const override { return Node::StreamBytes() + 4; }
};

TEST_F(SceneStore, ASaveWhoseStreamFailsWritesNothing) {
  Released<KVOSceneImporterC> importer = new_importer();
  importer->set_root(new KindRecordingNode, "recorded.kvo");
  int saved = -1;
  saved_entry(importer.get(), &saved);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(KindRecordingNode::seen, PlayerContext::SAVE);
  EXPECT_EQ(PlayerContext::Current(), nullptr);

  // The faulty node is a child of a sound root, so the failure arises partway through the stream
  // and must still reach save's result.
  importer->set_root(make_scene::Group("Root", {new MisSizedNode}).Get(), "bad.kvo");
  // A saver of its own in place of saved_entry, because the size has to be read just before and
  // just after the save.
  MemorySaverC saver;
  saver.open_memory(kCompositionMagic, kCompositionMagicLength);
  saver.begin_chunk(0x1000, 2);
  const uint64_t before = saver.get_size();
  EXPECT_EQ(importer->save(&saver), 4);
  // Not even the values chunk may have gone out. The stream therefore has to succeed before the
  // first chunk is begun, or the document would be left with half an entry.
  EXPECT_EQ(saver.get_size(), before);
  EXPECT_EQ(PlayerContext::Current(), nullptr);
}

TEST_F(SceneStore, ABadStreamChunkFailsTheLoad) {
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(named_scene_file("quad").c_str(), nullptr));
  importer->set_root(importer->get_root().Get(), "quad scene.kvo");
  const Bytes entry = saved_entry(importer.get());
  // The stream chunk starts with a 12-byte header whose last word is the chunk's size. The byte
  // count of the stream follows at + 12 and the stream itself at + 16.
  const size_t chunk = stream_chunk_at(entry);
  // Confirms the computed offset before anything is patched; with a wrong one the cases below
  // would damage other bytes and could fail for another reason.
  ASSERT_EQ(word_at(entry, chunk), KVOSceneImporterC::kStreamChunk);
  const uint32_t count = word_at(entry, chunk + 12);

  // A count beyond the chunk: refused before anything is allocated.
  for (uint32_t forged : {count + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    // The forged counts are one byte too many, the largest positive int32_t, and a word that reads
    // as -1 when taken as signed. Each patch starts from a fresh copy of the good entry.
    Bytes bad = entry;
    put_word(bad, chunk + 12, forged);
    Released<KVOSceneImporterC> loaded = new_importer();
    EXPECT_EQ(load_entry(loaded.get(), bad), 5) << forged;
    EXPECT_FALSE(loaded->get_root());
  }
  // A count lowered to the end of the root's record: the records of its
  // children lie past it, so its links would load as null.
  {
    Bytes partial = entry;
    // The length of the top-level marker plus the root's own record, without its children: the
    // stream then ends exactly at a record border and looks whole up to there.
    const int32_t root_bytes = ObjectStream::StringBytes(kTopLevelMarker) + importer->get_root()->StreamBytes();
    // The shortened count must really leave something out, or the entry would simply load.
    ASSERT_LT(uint32_t(root_bytes), count);
    put_word(partial, chunk + 12, uint32_t(root_bytes));
    Released<KVOSceneImporterC> loaded = new_importer();
    std::vector<std::string> messages;
    EXPECT_EQ(load_entry(loaded.get(), partial, &messages), 5);
    EXPECT_FALSE(loaded->get_root());
    EXPECT_EQ(messages.size(), 1u);
  }
  // Bytes the stream refuses (an unknown type name): 5 and a message naming the file.
  Bytes unknown = entry;
  // Past the chunk header and count (16 bytes) and the marker string comes the type name of the
  // first object, whose characters start four bytes further on.
  const size_t type_name = chunk + 16 + size_t(ObjectStream::StringBytes(kTopLevelMarker)) + 4;
  // Guards the offset arithmetic: the byte about to be changed must be the first letter of the
  // type name.
  ASSERT_EQ(unknown[type_name], 'O');
  unknown[type_name] = 'X';
  Released<KVOSceneImporterC> loaded = new_importer();
  std::vector<std::string> messages;
  EXPECT_EQ(load_entry(loaded.get(), unknown, &messages), 5);
  EXPECT_FALSE(loaded->get_root());
  ASSERT_EQ(messages.size(), 1u);
  // The importer was new and had no file name, so the name in the message can only have come from
  // the entry being loaded.
  EXPECT_NE(messages[0].find("'quad scene.kvo'"), std::string::npos) << messages[0];
  EXPECT_EQ(PlayerContext::Current(), nullptr);
}

TEST_F(SceneStore, AStoredSceneThatIsNoNodeLoadsEmpty) {
  Released<KVOSceneImporterC> importer = new_importer();
  importer->set_root(make_scene::Group("Root", {}).Get(), "mesh.kvo");
  Bytes entry = saved_entry(importer.get());
  // The stored stream replaced by one whose first object is a mesh.
  Bytes mesh_stream;
  CountedRef<TriMesh> mesh = make_scene::ColoredQuad("Mesh", 1, ColorRGB(1, 1, 1));
  ASSERT_TRUE(make_scene::StreamBytes({mesh.Get()}, mesh_stream));
  const size_t chunk = stream_chunk_at(entry);
  // Keeps the stream chunk's 12-byte header and 4-byte count and drops the old stream, ready for
  // the new one to be appended.
  entry.resize(chunk + 16);
  entry.insert(entry.end(), mesh_stream.begin(), mesh_stream.end());
  // Three lengths have to agree again after the swap: the chunk's size, which includes its header
  // and count (16 + stream), the stream's own count, and below them the size of the enclosing
  // chunk, measured from the end of the magic to the end of the entry.
  put_word(entry, chunk + 8, uint32_t(16 + mesh_stream.size()));
  put_word(entry, chunk + 12, uint32_t(mesh_stream.size()));
  put_word(entry, size_t(kCompositionMagicLength) + 8, uint32_t(entry.size() - size_t(kCompositionMagicLength)));
  Released<KVOSceneImporterC> loaded = new_importer();
  // Unlike import_file, which refuses a file that begins with a mesh, load reports success here
  // and leaves the root empty, so the entry keeps its name.
  EXPECT_EQ(load_entry(loaded.get(), entry), 0);
  EXPECT_FALSE(loaded->get_root());
  EXPECT_STREQ(loaded->get_file_name(), "mesh.kvo");
}

// The memory reader lends the stored stream, the file reader copies what its
// window does not hold: a small and a large scene load alike either way.
TEST_F(SceneStore, LoadsAlikeFromMemoryAndFromAFile) {
  CountedRef<Node> large = make_scene::Group("Cubes", {});
  // Two hundred cubes make the stream many times larger than that of the cameras scene.
  for (int i = 0; i < 200; ++i) large->InsertChild(make_scene::ColoredCube("Cube", 1.0f).Get());
  Released<KVOSceneImporterC> small = new_importer();
  ASSERT_TRUE(small->import_file(named_scene_file("cameras").c_str(), nullptr));
  Released<KVOSceneImporterC> big = new_importer();
  big->set_root(large.Get(), "cubes.kvo");
  for (KVOSceneImporterC* importer : {small.get(), big.get()}) {
    const Bytes entry = saved_entry(importer);
    // Names the failing round by the size of its entry.
    SCOPED_TRACE(entry.size());
    Released<KVOSceneImporterC> from_memory = new_importer();
    Released<KVOSceneImporterC> from_file = new_importer();
    ASSERT_EQ(load_entry(from_memory.get(), entry), 0);
    ASSERT_EQ(load_entry_from_file(from_file.get(), entry, folder_.file("entry.bin")), 0);
    // Equal bytes cover the name, values and scene at once, so each loaded importer is checked by
    // saving it again.
    EXPECT_EQ(saved_entry(from_memory.get()), entry);
    EXPECT_EQ(saved_entry(from_file.get()), entry);
    EXPECT_EQ(camera_names(from_file.get()), camera_names(importer));
  }
}

// The enclosing chunk's header still states the full size, so every cut entry ends before its own
// chunk does.
TEST_F(SceneStore, AnEntryCutAtAnyByteFailsCleanly) {
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(named_scene_file("switch").c_str(), nullptr));
  const Bytes entry = saved_entry(importer.get());
  Released<KVOSceneImporterC> loaded = new_importer();
  // Starts right after the magic, since a shorter entry would be turned away by open_memory before
  // the importer is reached.
  for (size_t length = size_t(kCompositionMagicLength); length < entry.size(); ++length) {
    const Bytes cut(entry.begin(), entry.begin() + std::ptrdiff_t(length));
    EXPECT_NE(load_entry(loaded.get(), cut), 0) << length;
    EXPECT_FALSE(loaded->get_root()) << length;
  }
  // The importer that failed on every cut still takes the whole entry afterwards.
  EXPECT_EQ(load_entry(loaded.get(), entry), 0);
  EXPECT_TRUE(loaded->get_root());
}

// The composition road: the entry written by the document writer and read
// by the player's document reader.
TEST_F(SceneStore, ACompositionKeepsTheSceneEntry) {
  Released<SceneC> scene(new SceneC);
  Released<FileListC> files(new FileListC);
  DeviceContextC devices;
  devices.add(static_cast<DeviceInterfaceC*>(opengl_device_desc()->create()));
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(named_scene_file("cameras").c_str(), nullptr));
  importer->set_values(25, 0, 0, 100);
  // Sizes and cameras are noted now because release hands the importer to the file list below,
  // after which it is no longer reachable through this variable.
  const SizesS sizes = sizes_of(importer->get_root().Get());
  const std::vector<std::string> cameras = camera_names(importer.get());
  files->add_file(importer.release(), 0);
  Bytes document;
  ASSERT_EQ(save_document(&document, {scene.get(), files.get(), nullptr, &devices}), 0);

  // The reader has to create the device and the importer from the class ids in the document, so
  // both must be registered first. The other store tests pass a null registry, as they create the
  // importer themselves.
  ClassRegistryC registry;
  registry.register_class(opengl_device_desc());
  registry.register_class(kvo_scene_desc());
  MemoryLoaderC reader(&registry);
  ASSERT_EQ(reader.open_memory(document.data(), int64_t(document.size()), kCompositionMagic, kCompositionMagicLength), 0);
  Released<SceneC> read_scene(new SceneC);
  Released<FileListC> read_files(new FileListC);
  DeviceContextC read_devices;
  EXPECT_EQ(read_document(&reader, {read_scene.get(), read_files.get(), &read_devices, nullptr, nullptr}), 0);
  ASSERT_EQ(read_files->get_count(), 1);
  // The cast relies on the entry being of this class; the null check and the class id below
  // confirm it before the scene is looked at.
  auto* read = static_cast<KVOSceneImporterC*>(read_files->get_handle(0)->get_importable());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->get_class_id(), CLASS_KVO_SCENE_IMPORT);
  ASSERT_TRUE(read->get_root());
  EXPECT_EQ(sizes_of(read->get_root().Get()), sizes);
  EXPECT_EQ(camera_names(read), cameras);
  int32_t rate = 0;
  // Null is accepted for values that the caller does not want.
  read->get_values(&rate, nullptr, nullptr, nullptr);
  EXPECT_EQ(rate, 25);
}

// Each call lacks something else: first the root, then the OpenGL device in an otherwise valid
// context, and last the context itself.
TEST_F(SceneStore, PropertiesNeedARootAndTheOpenGLDevice) {
  Released<KVOSceneImporterC> importer = new_importer();
  DeviceContextC devices;
  devices.add(static_cast<DeviceInterfaceC*>(opengl_device_desc()->create()));
  EXPECT_FALSE(importer->show_properties(&devices, nullptr, nullptr));
  ASSERT_TRUE(importer->import_file(named_scene_file("quad").c_str(), nullptr));
  DeviceContextC none;
  EXPECT_FALSE(importer->show_properties(&none, nullptr, nullptr));
  EXPECT_FALSE(importer->show_properties(nullptr, nullptr, nullptr));
}

}  // namespace
