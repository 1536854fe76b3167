// The scene player's parameter set: track groups and their display order,
// the (object ID, parameter ID) index, hidden flags, copies under the
// snapshot rule, and its chunks through the writer and reader, whole, cut
// and corrupted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "plugins/sceneplayer/param_set.h"
#include "tests/engine/composition_support.h"
#include "tests/support/released.h"

namespace {

using test_support::Bytes;
using test_support::ChunkS;
using test_support::kMagic;
using test_support::kMagicLength;
using test_support::Record;
using test_support::Released;
using test_support::TestEffect;
using test_support::wrapped_chunks;

using SetPtr = Released<KVOParamSetC>;

SetPtr new_set(EffectC* owner = nullptr) { return SetPtr(new_kvo_param_set(owner)); }

ParamFloatC* float_param(const char* name, float value) {
  return new_param_float(nullptr, name, value, 0, 0, true, 0, 0, 0.01f);
}

float float_value(ParamC* param) {
  float value = -1;
  if (param && param->get_type() == 2) static_cast<ParamFloatC*>(param)->get_value(0, &value);
  return value;
}

std::vector<std::string> display_names(KVOParamSetC* set) {
  std::vector<std::string> names;
  for (int i = 0; i < set->get_gizmo_count(); ++i) {
    KVOParamGizmoC* group = set->get_gizmo(i);
    names.push_back(group ? group->get_name() : "<null>");
  }
  return names;
}

// A scene's export: controllers (object IDs 10, 11, 12) on two tracks and a
// texture image (object 20) in a group of its own.
struct ExportedScene {
  ExportedScene() {
    const int box = set->find_or_add_track("Box");
    const int cone = set->find_or_add_track("Cone");
    set->add_parameter(10, 3, box, float_param("Position", 1.5f), true);
    set->add_parameter(11, 4, box, float_param("Rotation", 2.5f), false);
    set->add_parameter(12, 3, cone, float_param("Scale", 3.5f), true);
    const int image = set->find_or_add_track("Wood");
    set->add_parameter(20, 0, image, new_param_file(nullptr, "Image", NULL_SUPERCLASS_ID, NULL_CLASSID, 0, 0, false),
                       true);
    set->update_hidden_flags();
  }
  Released<TestEffect> owner{new TestEffect};
  SetPtr set = new_set(owner.get());
};

TEST(ParamSetTracks, OneGroupPerTrackNameWithRunningParameterIds) {
  Released<TestEffect> owner(new TestEffect);
  SetPtr set = new_set(owner.get());
  const int box = set->find_or_add_track("Box");
  EXPECT_EQ(box, kFirstTrackKey);
  EXPECT_EQ(set->find_or_add_track("Box"), box);
  EXPECT_EQ(set->find_or_add_track("box"), kFirstTrackKey + 1) << "names compare exactly";
  EXPECT_EQ(set->get_counter(), 2);

  ParamC* first = float_param("Position", 1);
  ParamC* second = float_param("Rotation", 2);
  first->set_id(7);
  EXPECT_EQ(set->add_parameter(10, 3, box, first, true), 0);
  EXPECT_EQ(set->add_parameter(11, 3, box, second, true), 1);
  KVOParamGizmoC* group = set->find_gizmo(box);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->get_param_count(), 2);
  EXPECT_EQ(first->get_id(), 0);
  EXPECT_EQ(first->get_parent(), group);
  EXPECT_EQ(group->get_parent(), owner.get());
  EXPECT_EQ(group->get_id(), box);

  EXPECT_EQ(set->find_parameter(10, 3), first);
  EXPECT_EQ(set->find_parameter(11, 3), second);
  EXPECT_EQ(set->find_parameter(3, 10), nullptr);
  EXPECT_EQ(set->find_parameter(10, 4), nullptr);
  EXPECT_EQ(set->find_parameter_at(box, 1), second);
  EXPECT_EQ(set->find_parameter_at(box, -1), nullptr);
  EXPECT_EQ(set->find_parameter_at(box, 2), nullptr);
  EXPECT_EQ(set->find_parameter_at(999, 0), nullptr);

  // No group under the key, or nothing to add: -1, and the parameter stays the caller's.
  ParamC* orphan = float_param("Orphan", 0);
  EXPECT_EQ(set->add_parameter(12, 0, 4242, orphan, true), -1);
  EXPECT_EQ(set->add_parameter(12, 0, box, nullptr, true), -1);
  EXPECT_EQ(set->find_parameter(12, 0), nullptr);
  orphan->release();

  set->clear();
  EXPECT_EQ(set->get_gizmo_count(), 0);
  EXPECT_EQ(set->get_gizmo(0), nullptr);
  EXPECT_EQ(set->find_parameter(10, 3), nullptr);
  EXPECT_EQ(set->find_or_add_track("Again"), kFirstTrackKey);
}

// The index holds many pairs whose sums collide, and a pair recorded again
// points at its newest parameter.
TEST(ParamSetTracks, IndexFindsEveryPairAmongCollisions) {
  SetPtr set = new_set();
  const int key = set->find_or_add_track("All");
  std::vector<ParamC*> params;
  for (int object = 0; object < 300; ++object)
    for (int id = 0; id < 4; ++id) {
      params.push_back(float_param("p", float(object * 4 + id)));
      ASSERT_EQ(set->add_parameter(object, id, key, params.back(), true), object * 4 + id);
    }
  for (int object = 0; object < 300; ++object)
    for (int id = 0; id < 4; ++id) EXPECT_EQ(set->find_parameter(object, id), params[object * 4 + id]);
  EXPECT_EQ(set->find_parameter(-1, 1), nullptr);
  EXPECT_EQ(set->find_parameter(300, 0), nullptr);

  ParamC* newer = float_param("newer", 9);
  EXPECT_EQ(set->add_parameter(5, 2, key, newer, true), 1200);
  EXPECT_EQ(set->find_parameter(5, 2), newer);
}

// A pair finds the parameter that its group holds at its index now: after a
// removal closed the list up, after an append reached the index, after a
// copy replaced the list.
TEST(ParamSetTracks, IndexFollowsTheGroupsListAsItChanges) {
  SetPtr set = new_set();
  const int key = set->find_or_add_track("T");
  // The pairs (1, 0), (1, 1) and (1, 2) name indices 0, 1 and 2.
  ParamC* params[3];
  for (int i = 0; i < 3; ++i) {
    params[i] = float_param("p", float(i));
    set->add_parameter(1, i, key, params[i], true);
  }
  KVOParamGizmoC* group = set->find_gizmo(key);
  EXPECT_EQ(set->find_parameter(1, 1), params[1]);
  group->remove_param(0);
  params[0]->release();
  EXPECT_EQ(set->find_parameter(1, 0), params[1]);
  EXPECT_EQ(set->find_parameter(1, 1), params[2]);
  EXPECT_EQ(set->find_parameter(1, 2), nullptr);
  ParamC* appended = float_param("appended", 4);
  group->add_param(appended);
  EXPECT_EQ(set->find_parameter(1, 2), appended);

  SetPtr other = new_set();
  const int other_key = other->find_or_add_track("Other");
  for (const char* name : {"a", "b", "c"}) other->add_parameter(2, 0, other_key, float_param(name, 0), true);
  group->copy(other->find_gizmo(other_key));
  ASSERT_EQ(group->get_param_count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(set->find_parameter(1, i), group->get_param(i)) << i;
  EXPECT_STREQ(set->find_parameter(1, 0)->get_name(), "a");
}

TEST(ParamSetOrder, GroupsListByNameWithQuestionMarkForNone) {
  struct Case {
    std::vector<std::string> names;  // in creation order; "" is a group without a name
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"b", "A", ""}, {"", "A", "b"}},  // "?" sorts before capitals
      {{"b", "a", "B"}, {"B", "a", "b"}},  // byte order, capitals first
      {{"Zed", "@", "?"}, {"", "?", "@", "Zed"}},  // equal names by key: 7 before 1002
  };
  for (const Case& c : cases) {
    SetPtr set = new_set();
    for (const std::string& name : c.names) set->find_or_add_track(name.c_str());
    if (c.names.back() == "?") set->find_or_add_gizmo(7, nullptr);  // an unnamed group below the tracks
    SCOPED_TRACE(testing::PrintToString(c.names));
    EXPECT_EQ(display_names(set.get()), c.listed);
    EXPECT_EQ(set->get_gizmo(-1), nullptr);
    EXPECT_EQ(set->get_gizmo(set->get_gizmo_count()), nullptr);
  }
}

// A group entered under a key of its own also takes its place in the
// list, so every position below the count names a group.
TEST(ParamSetOrder, KeyedGroupsAreListedAndNeverReplaced) {
  SetPtr set = new_set();
  KVOParamGizmoC* keyed = set->find_or_add_gizmo(kFirstTrackKey, "Keyed");
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(set->find_or_add_gizmo(kFirstTrackKey, "Other"), keyed);
  EXPECT_STREQ(keyed->get_name(), "Keyed");
  ASSERT_EQ(set->get_gizmo_count(), 1);
  EXPECT_EQ(set->get_gizmo(0), keyed);
  // The counter still stands at 0, whose key is taken: the track moves on.
  EXPECT_EQ(set->find_or_add_track("Track"), kFirstTrackKey + 1);
  EXPECT_EQ(set->find_gizmo(kFirstTrackKey), keyed);
  EXPECT_EQ(set->find_or_add_track("Keyed"), kFirstTrackKey) << "a keyed group at 1000 up is a track group";
  EXPECT_EQ(display_names(set.get()), (std::vector<std::string>{"Keyed", "Track"}));
}

TEST(ParamSetHidden, GroupIsHiddenExactlyWhenAllItsParametersAre) {
  struct Case {
    std::vector<bool> exposed;
    bool hidden;
  };
  const Case cases[] = {
      {{false}, true}, {{false, false}, true}, {{false, true}, false}, {{true}, false}, {{}, true},
  };
  for (const Case& c : cases) {
    SetPtr set = new_set();
    const int key = set->find_or_add_track("T");
    for (size_t i = 0; i < c.exposed.size(); ++i) set->add_parameter(int(i), 0, key, float_param("p", 0), c.exposed[i]);
    set->update_hidden_flags();
    KVOParamGizmoC* group = set->find_gizmo(key);
    SCOPED_TRACE(testing::PrintToString(c.exposed));
    EXPECT_EQ((group->get_flags() & kParamHidden) != 0, c.hidden);
    for (size_t i = 0; i < c.exposed.size(); ++i)
      EXPECT_EQ((group->get_param(int(i))->get_flags() & kParamHidden) == 0, c.exposed[i]);
  }
  // One exposed parameter joining a hidden group shows it after the update.
  SetPtr set = new_set();
  const int key = set->find_or_add_track("T");
  set->add_parameter(1, 0, key, float_param("p", 0), false);
  set->update_hidden_flags();
  ASSERT_NE(set->find_gizmo(key)->get_flags() & kParamHidden, 0u);
  set->add_parameter(2, 0, key, float_param("q", 0), true);
  set->update_hidden_flags();
  EXPECT_EQ(set->find_gizmo(key)->get_flags() & kParamHidden, 0u);
  EXPECT_NE(set->find_gizmo(key)->get_flags() & kGizmoDefaultFlags, 0u) << "other flags stay";
}

TEST(ParamSetGizmo, ListGrowsAndClosesUp) {
  Released<KVOParamGizmoC> group(new KVOParamGizmoC(nullptr, "G", 1000));
  ParamC* a = float_param("a", 1);
  ParamC* b = float_param("b", 2);
  group->add_param(a);
  group->add_param(nullptr);
  group->add_param(b);
  EXPECT_EQ(group->get_param_count(), 2);
  group->remove_param(5);
  group->remove_param(-1);
  group->remove_param(0);
  ASSERT_EQ(group->get_param_count(), 1);
  EXPECT_EQ(group->get_param(0), b);
  EXPECT_EQ(group->get_param(1), nullptr);
  EXPECT_EQ(group->notify_changed(0, 10), 0);
  a->release();
}

// A deep copy owns fresh groups and parameters and finds its own through
// the index; a snapshot shares the source's groups and releases none of
// them (the sanitizer sees a double release or a leak).
TEST(ParamSetCopies, DeepCopyIsIndependentAndSnapshotShares) {
  ExportedScene scene;
  KVOParamSetC* source = scene.set.get();
  SetPtr copy(source->create());
  copy->copy(source);
  EXPECT_EQ(copy->get_owner(), scene.owner.get());
  EXPECT_EQ(copy->get_counter(), source->get_counter());
  EXPECT_EQ(display_names(copy.get()), display_names(source));
  ParamC* copied = copy->find_parameter(11, 4);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, source->find_parameter(11, 4));
  EXPECT_EQ(copied->get_parent(), copy->find_gizmo(kFirstTrackKey));
  EXPECT_NE(copy->find_gizmo(kFirstTrackKey), source->find_gizmo(kFirstTrackKey));
  EXPECT_EQ(float_value(copied), 2.5f);
  EXPECT_NE(copied->get_flags() & kParamHidden, 0u);
  const float changed = 9;
  static_cast<ParamFloatC*>(copied)->set_value(0, &changed);
  EXPECT_EQ(float_value(source->find_parameter(11, 4)), 2.5f);
  // New tracks in the copy continue its own counter.
  EXPECT_EQ(copy->find_or_add_track("Fresh"), kFirstTrackKey + 3);
  EXPECT_EQ(source->find_gizmo(kFirstTrackKey + 3), nullptr);

  {
    SetPtr snapshot(static_cast<KVOParamSetC*>(source->clone()));
    EXPECT_EQ(snapshot->find_gizmo(kFirstTrackKey), source->find_gizmo(kFirstTrackKey));
    EXPECT_EQ(snapshot->find_parameter(12, 3), source->find_parameter(12, 3));
    // A group the snapshot makes itself is its own to release.
    EXPECT_NE(snapshot->find_or_add_track("Own"), -1);
  }
  EXPECT_EQ(float_value(source->find_parameter(12, 3)), 3.5f);

  // A live set restored from another takes copies, never the other's groups.
  SetPtr live = new_set();
  live->find_or_add_track("Old");
  live->restore(source);
  EXPECT_EQ(display_names(live.get()), display_names(source));
  EXPECT_NE(live->find_gizmo(kFirstTrackKey), source->find_gizmo(kFirstTrackKey));
  EXPECT_EQ(float_value(live->find_parameter(10, 3)), 1.5f);
  live->copy(live.get());
  EXPECT_EQ(live->get_gizmo_count(), 3);
}

// --- Chunks ----------------------------------------------------------------

int load_bytes(KVOParamSetC* set, const Bytes& bytes) {
  test_support::WrappedReader reader(bytes);
  return set->load(&reader.loader);
}

// The set saved inside the wrapper chunk through the file writer, read back.
Bytes saved_through_file(KVOParamSetC* set) {
  char path[] = "/tmp/param_set_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  FileSaverC saver;
  EXPECT_EQ(saver.open(path, kMagic, kMagicLength), 0);
  EXPECT_EQ(saver.begin_chunk(test_support::kWrapper, 1), 0);
  EXPECT_EQ(set->save(&saver), 0);
  EXPECT_EQ(saver.end_chunk(), 0);
  EXPECT_EQ(saver.close(), 0);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  return bytes;
}

// The index chunk lists its entries bucket by bucket, (i + j) modulo a bucket
// count that doubles from 16 as entries come, and by i, then j, inside a
// bucket, whatever the order in which they were made.
TEST(ParamSetFiles, IndexEntriesAreStoredInBucketOrder) {
  using Pair = std::pair<int32_t, int32_t>;
  auto stored_pairs = [](const std::vector<Pair>& made) {
    SetPtr set = new_set();
    const int key = set->find_or_add_track("All");
    for (const auto& [object, id] : made) set->add_parameter(object, id, key, float_param("p", 0), true);
    const Bytes bytes = saved_through_file(set.get());
    // The index chunk ends the data: 16 bytes per entry, object ID and parameter ID first.
    std::vector<Pair> pairs;
    const size_t first = bytes.size() - made.size() * 16;
    auto word = [&](size_t at) {
      return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                     uint32_t(bytes[at + 3]) << 24);
    };
    for (size_t at = first; at < bytes.size(); at += 16) pairs.emplace_back(word(at), word(at + 4));
    return pairs;
  };
  EXPECT_EQ(stored_pairs({{3, 0}, {1, 1}, {0, 2}, {17, 0}, {0, 0}, {-1, 1}}),
            (std::vector<Pair>{{-1, 1}, {0, 0}, {17, 0}, {0, 2}, {1, 1}, {3, 0}}));
  // 40 entries: 64 buckets.
  std::vector<Pair> made;
  for (int32_t n = 0; n < 40; ++n) made.emplace_back((n * 37) % 101 - 20, n % 3);
  std::vector<Pair> expected = made;
  std::sort(expected.begin(), expected.end(), [](const Pair& a, const Pair& b) {
    return std::tuple(uint32_t(a.first + a.second) & 63u, a.first, a.second) <
           std::tuple(uint32_t(b.first + b.second) & 63u, b.first, b.second);
  });
  EXPECT_EQ(stored_pairs(made), expected);
}

TEST(ParamSetFiles, RoundTripKeepsGroupsKindsValuesAndIndex) {
  ExportedScene scene;
  KVOParamSetC* source = scene.set.get();
  // One parameter of every kind in a group of its own, with its name and style.
  const int kinds = source->find_or_add_track("Kinds");
  const Vector2C v2(1, 2);
  const Vector3C v3(3, 4, 5);
  const ColorC colour(0.25f, 0.5f, 0.75f, 1);
  source->add_parameter(30, 1, kinds, new_param_int(nullptr, "Int", 42, 0, 3, true, 0, 0, 1), true);
  source->add_parameter(30, 2, kinds, new_param_vector2(nullptr, "V2", &v2, 0, 4, true, nullptr, nullptr, 0.1f), true);
  source->add_parameter(30, 3, kinds, new_param_vector3(nullptr, "V3", &v3, 0, 5, true, nullptr, nullptr, 0.1f), true);
  source->add_parameter(30, 4, kinds, new_param_color(nullptr, "Colour", &colour, 0, 6, true), true);
  source->add_parameter(30, 5, kinds, new_param_text(nullptr, "Text", "hello", 0, 7), true);
  source->update_hidden_flags();

  const Bytes bytes = saved_through_file(source);
  Released<TestEffect> owner(new TestEffect);
  SetPtr loaded = new_set(owner.get());
  ASSERT_EQ(load_bytes(loaded.get(), bytes), 0);
  EXPECT_EQ(saved_through_file(loaded.get()), bytes) << "saving the loaded set gives the same bytes";

  EXPECT_EQ(display_names(loaded.get()), (std::vector<std::string>{"Box", "Cone", "Kinds", "Wood"}));
  EXPECT_EQ(loaded->get_counter(), 4);
  EXPECT_EQ(loaded->find_or_add_track("Next"), kFirstTrackKey + 4);
  EXPECT_EQ(loaded->find_or_add_track("Cone"), kFirstTrackKey + 1);
  for (int i = 0; i < source->get_gizmo_count(); ++i) {
    KVOParamGizmoC* was = source->get_gizmo(i);
    KVOParamGizmoC* is = loaded->find_gizmo(was->get_id());
    ASSERT_NE(is, nullptr) << was->get_name();
    EXPECT_EQ(is->get_flags(), was->get_flags()) << was->get_name();
    EXPECT_EQ(is->get_parent(), owner.get());
    ASSERT_EQ(is->get_param_count(), was->get_param_count());
    for (int p = 0; p < was->get_param_count(); ++p) {
      ParamC* a = was->get_param(p);
      ParamC* b = is->get_param(p);
      SCOPED_TRACE(a->get_name());
      EXPECT_EQ(b->get_type(), a->get_type());
      EXPECT_STREQ(b->get_name(), a->get_name());
      EXPECT_EQ(b->get_id(), a->get_id());
      EXPECT_EQ(b->get_style(), a->get_style());
      EXPECT_EQ(b->get_flags(), a->get_flags());
      EXPECT_EQ(b->get_parent(), is);
    }
  }
  EXPECT_EQ(float_value(loaded->find_parameter(10, 3)), 1.5f);
  EXPECT_EQ(float_value(loaded->find_parameter(11, 4)), 2.5f);
  EXPECT_EQ(float_value(loaded->find_parameter(12, 3)), 3.5f);
  ASSERT_NE(loaded->find_parameter(20, 0), nullptr);
  EXPECT_EQ(loaded->find_parameter(20, 0)->get_type(), 7);
  int int_value = 0;
  static_cast<ParamIntC*>(loaded->find_parameter(30, 1))->get_value(0, &int_value);
  EXPECT_EQ(int_value, 42);
  Vector2C v2_out;
  static_cast<ParamVector2C*>(loaded->find_parameter(30, 2))->get_value(0, &v2_out);
  EXPECT_EQ(v2_out.x, 1);
  EXPECT_EQ(v2_out.y, 2);
  Vector3C v3_out(0, 0, 0);
  static_cast<ParamVector3C*>(loaded->find_parameter(30, 3))->get_value(0, &v3_out);
  EXPECT_EQ(v3_out.z, 5);
  ColorC colour_out(0, 0, 0, 0);
  static_cast<ParamColorC*>(loaded->find_parameter(30, 4))->get_value(0, &colour_out);
  EXPECT_EQ(colour_out.b, 0.75f);
  char text[16];
  static_cast<ParamTextC*>(loaded->find_parameter(30, 5))->get_value(0, text, sizeof text);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(loaded->find_parameter(31, 1), nullptr);
}

// Hand-made chunks of a set: counter, groups, index.
Bytes u16(uint16_t v) { return Record().u8(uint8_t(v)).u8(uint8_t(v >> 8)).bytes; }

Bytes join(std::vector<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A chunk header and its data, as bytes inside another chunk's data.
Bytes chunk(uint32_t id, const Bytes& data, uint32_t version = 1) {
  return join({Record().u32(id).u32(version).u32(uint32_t(12 + data.size())).bytes, data});
}

// A group "name" holding the given parameter chunks.
Bytes group_data(const std::string& name, uint32_t count, const Bytes& params) {
  return join({chunk(0x1000, Record().string(name).u32(0x40).u32(0x40).bytes),
               chunk(0x1500, join({Record().u32(count).bytes, params}))});
}

// A stored float parameter: kind, name, style and its own (empty) chunks.
Bytes float_param_chunk(int id, const std::string& name, uint32_t kind = 2) {
  return chunk(0x2000 + uint32_t(id), Record().u32(kind).string(name).u32(0).bytes);
}

Bytes groups_chunk_data(std::vector<std::pair<int32_t, Bytes>> groups, int extra_count = 0) {
  Bytes data = u16(uint16_t(groups.size() + size_t(extra_count)));
  for (auto& [key, group] : groups) data = join({data, Record().i32(key).bytes, chunk(0x1500, group)});
  return data;
}

Bytes index_data(std::vector<std::vector<int32_t>> entries, int extra_count = 0) {
  Bytes data = u16(uint16_t(entries.size() + size_t(extra_count)));
  for (auto& e : entries)
    for (int32_t v : e) data = join({data, Record().i32(v).bytes});
  return data;
}

const Bytes kOneGroup = group_data("Box", 2, join({float_param_chunk(0, "a"), float_param_chunk(1, "b")}));

TEST(ParamSetFiles, BadChunksFailAndLeaveTheSetAsItWas) {
  struct Case {
    const char* what;
    std::vector<ChunkS> chunks;
    int result;
  };
  const Bytes groups = groups_chunk_data({{1000, kOneGroup}});
  const Bytes index = index_data({{10, 3, 1000, 1}});
  const Case cases[] = {
      {"whole", {{0x500, 1, u16(1)}, {0x1000, 1, groups}, {0x2000, 1, index}}, 0},
      {"swapped", {{0x1000, 1, groups}, {0x500, 1, u16(1)}, {0x2000, 1, index}}, 5},
      {"index before groups", {{0x500, 1, u16(1)}, {0x2000, 1, index}, {0x1000, 1, groups}}, 5},
      {"foreign first", {{0x7777, 1, u16(1)}, {0x1000, 1, groups}, {0x2000, 1, index}}, 5},
      {"other version", {{0x500, 2, u16(1)}, {0x1000, 1, groups}, {0x2000, 1, index}}, 5},
      {"index missing", {{0x500, 1, u16(1)}, {0x1000, 1, groups}}, 5},
      {"nothing", {}, 5},
      {"group count beyond", {{0x500, 1, u16(1)}, {0x1000, 1, groups_chunk_data({{1000, kOneGroup}}, 1)},
                              {0x2000, 1, index}}, 5},
      {"key given twice", {{0x500, 1, u16(2)},
                           {0x1000, 1, groups_chunk_data({{1000, kOneGroup}, {1000, kOneGroup}})},
                           {0x2000, 1, index}}, 5},
      {"group in a foreign chunk", {{0x500, 1, u16(1)},
                                    {0x1000, 1, join({u16(1), Record().i32(1000).bytes, chunk(0x1501, kOneGroup)})},
                                    {0x2000, 1, index}}, 5},
      {"parameter count beyond", {{0x500, 1, u16(1)},
                                  {0x1000, 1, groups_chunk_data({{1000, group_data("Box", 3, float_param_chunk(0, "a"))}})},
                                  {0x2000, 1, index}}, 5},
      {"name of 256 bytes", {{0x500, 1, u16(1)},
                             {0x1000, 1, groups_chunk_data({{1000, group_data(std::string(256, 'n'), 0, {})}})},
                             {0x2000, 1, index}}, 5},
      {"parameter name of 256 bytes", {{0x500, 1, u16(1)},
                                       {0x1000, 1, groups_chunk_data({{1000, group_data("Box", 1,
                                                                  float_param_chunk(0, std::string(256, 'p')))}})},
                                       {0x2000, 1, index}}, 5},
      {"entry count beyond", {{0x500, 1, u16(1)}, {0x1000, 1, groups}, {0x2000, 1, index_data({{10, 3, 1000, 1}}, 1)}}, 5},
      {"huge entry count", {{0x500, 1, u16(1)}, {0x1000, 1, groups}, {0x2000, 1, u16(0xFFFF)}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetPtr set = new_set();
    const int old = set->find_or_add_track("Before");
    ParamC* kept = float_param("kept", 4);
    set->add_parameter(1, 1, old, kept, true);
    EXPECT_EQ(load_bytes(set.get(), wrapped_chunks(c.chunks)), c.result);
    if (c.result == 0) {
      EXPECT_EQ(display_names(set.get()), std::vector<std::string>{"Box"});
      EXPECT_EQ(set->find_parameter(1, 1), nullptr);
      ASSERT_NE(set->find_parameter(10, 3), nullptr);
      EXPECT_STREQ(set->find_parameter(10, 3)->get_name(), "b");
    } else {
      EXPECT_EQ(display_names(set.get()), std::vector<std::string>{"Before"});
      EXPECT_EQ(set->find_parameter(1, 1), kept);
    }
  }
}

// A stored file parameter naming file 0, its own chunks followed by tail.
Bytes file_param_chunk(int id, const Bytes& tail = {}) {
  return chunk(0x2000 + uint32_t(id), join({Record().u32(7).string("file").u32(0).bytes,
                                            chunk(0x8000, Record().u32(0).u32(0).u32(0).u32(0).bytes), tail}));
}

// The scene reads on after a layer whose set failed, and the document is
// patched at its end: a failed load leaves no patch into the parameters it
// freed, a whole one keeps the patch of its file parameter.
TEST(ParamSetFiles, AFailedLoadLeavesNoPatchIntoWhatItFreed) {
  const Bytes groups = groups_chunk_data({{1000, group_data("Box", 1, file_param_chunk(0))}});
  const Bytes cut_param = groups_chunk_data({{1000, group_data("Box", 1, file_param_chunk(0, chunk(0x8001, u16(1))))}});
  const Bytes index = index_data({{10, 3, 1000, 0}});
  const struct {
    const char* what;
    std::vector<ChunkS> chunks;
    int result;
    int patches;
  } cases[] = {
      {"whole", {{0x500, 1, u16(1)}, {0x1000, 1, groups}, {0x2000, 1, index}}, 0, 1},
      {"index missing", {{0x500, 1, u16(1)}, {0x1000, 1, groups}}, 5, 0},
      {"file parameter cut after its file", {{0x500, 1, u16(1)}, {0x1000, 1, cut_param}, {0x2000, 1, index}}, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetPtr set = new_set();
    test_support::WrappedReader reader(wrapped_chunks(c.chunks));
    EXPECT_EQ(set->load(&reader.loader), c.result);
    EXPECT_EQ(reader.loader.get_patch_count(), c.patches);
  }
}

// Kinds outside 1 to 7 are skipped with their chunk; index entries naming a
// missing group or a missing parameter find nothing, and one naming a group
// that arrives later finds it.
TEST(ParamSetFiles, UnknownKindsSkippedAndDanglingEntriesFindNull) {
  const Bytes params = join({float_param_chunk(0, "a"), float_param_chunk(1, "odd", 9), float_param_chunk(2, "zero", 0),
                             float_param_chunk(3, "b")});
  const Bytes bytes = wrapped_chunks({{0x500, 1, u16(1)},
                                      {0x1000, 1, groups_chunk_data({{1000, group_data("Box", 4, params)}})},
                                      {0x2000, 1, index_data({{1, 0, 1000, 0}, {2, 0, 1000, 1}, {3, 0, 1000, 5},
                                                              {4, 0, 1000, -1}, {5, 0, 4000, 0}})}});
  SetPtr set = new_set();
  ASSERT_EQ(load_bytes(set.get(), bytes), 0);
  KVOParamGizmoC* group = set->find_gizmo(1000);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->get_param_count(), 2);
  EXPECT_STREQ(group->get_param(1)->get_name(), "b");
  EXPECT_STREQ(set->find_parameter(1, 0)->get_name(), "a");
  EXPECT_STREQ(set->find_parameter(2, 0)->get_name(), "b");
  EXPECT_EQ(set->find_parameter(3, 0), nullptr);
  EXPECT_EQ(set->find_parameter(4, 0), nullptr);
  EXPECT_EQ(set->find_parameter(5, 0), nullptr);
  KVOParamGizmoC* later = set->find_or_add_gizmo(4000, "Later");
  later->add_param(float_param("late", 0));
  EXPECT_STREQ(set->find_parameter(5, 0)->get_name(), "late");
}

// Every cut of a stored set fails cleanly, also when the wrapper is made to
// fit the cut; every flipped byte ends in a result code. The sanitizer sees
// any read past the block.
TEST(ParamSetFiles, TruncatedAndCorruptedBytesFailCleanly) {
  ExportedScene scene;
  const Bytes bytes = test_support::saved(scene.set.get());
  {
    SetPtr whole = new_set();
    ASSERT_EQ(load_bytes(whole.get(), bytes), 0);
  }
  constexpr size_t kWrapperSize = kMagicLength + 8;
  for (size_t cut = kMagicLength; cut < bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    SetPtr set = new_set();
    const int result = [&] {
      if (cut < kMagicLength + 12) {
        MemoryLoaderC loader(nullptr);
        if (loader.open_memory(part.data(), int64_t(part.size()), kMagic, kMagicLength) != 0) return 6;
        return loader.open_chunk() == 0 ? set->load(&loader) : 5;
      }
      const uint32_t fitted = uint32_t(cut - kMagicLength);
      std::memcpy(&part[kWrapperSize], &fitted, 4);
      return load_bytes(set.get(), part);
    }();
    EXPECT_NE(result, 0) << cut;
    EXPECT_EQ(set->get_gizmo_count(), 0) << cut;
  }
  for (size_t i = kMagicLength + 12; i < bytes.size(); ++i) {
    Bytes bad = bytes;
    bad[i] ^= 0xFF;
    SetPtr set = new_set();
    const int result = load_bytes(set.get(), bad);
    EXPECT_TRUE(result == 0 || result == 2 || result == 5) << i << ": " << result;
    for (int g = 0; g < set->get_gizmo_count(); ++g) EXPECT_NE(set->get_gizmo(g), nullptr) << i;
  }
}

TEST(ParamSetFiles, TooManyEntriesForTheFormatWriteNothing) {
  SetPtr set = new_set();
  const int key = set->find_or_add_track("Many");
  for (int i = 0; i <= 0xFFFF; ++i) set->add_parameter(i, 0, key, float_param("p", 0), true);
  MemorySaverC saver;
  ASSERT_EQ(saver.open_memory(kMagic, kMagicLength), 0);
  const uint64_t before = saver.get_size();
  EXPECT_EQ(set->save(&saver), 5);
  EXPECT_EQ(saver.get_size(), before);
}

}  // namespace
