/*
 * Checks how controllers, time segments, parameter gizmos and effects are read from and written to
 * chunked byte streams. Input is mostly built by hand as Record bytes, framed by wrapped_chunks
 * and read through the loader of a WrappedReader, while saved() gives the bytes of the opposite
 * direction. File references travel as indices: a load reports them as patches, and a test stores
 * a handle through the patch address before it uses the file or saves again. Load results are
 * compared as plain numbers, and 5 goes with records that are cut short or hold a count or name
 * that is too large.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/file_handle.h"
#include "engine/model/time_segment.h"
#include "tests/engine/composition_support.h"

namespace {

using namespace test_support;

// An id has a meaning only within its own kind of object: time segments use 0x1000 and 0x2000 for
// records of another layout, and a parameter's value sits in a 0x3000 chunk.
constexpr uint32_t kHeader = 0x1000;
constexpr uint32_t kFloatKey = 0x2000;
constexpr uint32_t kFileKey = 0x3000;

// The defaults of 1 for both modes match what a fresh float controller saves; KeyRecordsAsWritten
// depends on that when it compares whole documents.
Bytes header(uint8_t channels, uint8_t type, uint8_t before = 1, uint8_t after = 1) {
  return Record().u8(channels).u8(type).u8(before).u8(after).bytes;
}

// The values come before the time and the flags, so the place of those two moves with the count.
// The version here is the first byte of the record and is separate from the version in the chunk's
// frame; the tests vary the two independently.
Bytes float_record(int time, const std::vector<float>& values, uint8_t flags = kKeySmooth,
                   uint8_t version = 2) {
  Record r;
  r.u8(version).u8(uint8_t(values.size()));
  for (float v : values) r.f32(v);
  r.i32(time).u8(flags).f32(0).f32(0).f32(0).f32(0).f32(0);
  return r.bytes;
}

// The arguments are not in byte order: offset and scale are written ahead of index. An index of -1
// stands for a key without a file.
Bytes file_record(int time, int index, int offset = 0, float scale = 1.0f) {
  return Record().u8(2).i32(time).u8(kKeyFile).i32(offset).f32(scale).i32(index).bytes;
}

// Holds only the number of patches, because the loader that knows their addresses is gone once
// load_controller returns. A test that has to fill patches in keeps a reader of its own.
struct Loaded {
  int result;
  Released<ControllerC> controller;
  int patches;
};

// The type given is only a starting point: a header chunk replaces it, so a float controller can
// come back with type 5 or 6. Without a usable header it keeps type 2 and one channel.
Loaded load_controller(const std::vector<ChunkS>& chunks, int type = CONTROLLER_FLOAT) {
  WrappedReader reader(wrapped_chunks(chunks));
  Released<ControllerC> c(new_controller(type));
  int result = c->load(&reader.loader);
  return {result, std::move(c), reader.loader.get_patch_count()};
}

// Two outcomes are kept apart. A record that is cut short or has too many channels ends the load
// with 5, while a chunk that merely does not fit the track is passed over and the load still
// answers 0. Four channels are accepted and five are not.
TEST(ControllerLoad, HostileTable) {
  std::vector<float> many(200, 1.0f);
  // The numbers are the load result, then the state of the controller afterwards. That state is
  // checked for failed loads too: a header asking for 5 channels must leave the one channel and
  // type 2 the controller started with.
  struct Case {
    const char* what;
    std::vector<ChunkS> chunks;
    int result;
    int keys;
    int channels;
    int type;
  } cases[] = {
      {"count 0", {{kHeader, 1, header(0, 2)}, {kFloatKey, 1, float_record(0, {})}}, 0, 1, 0, 2},
      {"count 4", {{kHeader, 1, header(4, 5)}, {kFloatKey, 1, float_record(0, {1, 2, 3, 4})}},
       0, 1, 4, 5},
      {"count 5", {{kHeader, 1, header(5, 5)}}, 5, 0, 1, 2},
      {"count 255", {{kHeader, 1, header(255, 2)}}, 5, 0, 1, 2},
      {"200-channel key in a one-channel track",
       {{kHeader, 1, header(1, 2)}, {kFloatKey, 1, float_record(0, many)}}, 5, 0, 1, 2},
      {"file key in a float track",
       {{kHeader, 1, header(1, 2)}, {kFileKey, 1, file_record(0, 4)}}, 0, 0, 1, 2},
      {"float key in a file track",
       {{kHeader, 1, header(0, 6)}, {kFloatKey, 1, float_record(0, {1})}}, 0, 0, 0, 6},
      {"header after keys is skipped",
       {{kHeader, 1, header(1, 2)}, {kFloatKey, 1, float_record(0, {1})},
        {kHeader, 1, header(3, 6)}}, 0, 1, 1, 2},
      {"three channels whatever the type",
       {{kHeader, 1, header(3, 2)}, {kFloatKey, 1, float_record(0, {1, 2, 3})}}, 0, 1, 3, 2},
      {"key record cut short",
       {{kHeader, 1, header(1, 2)}, {kFloatKey, 1, Record().u8(2).u8(1).f32(1).i32(0).bytes}},
       5, 0, 1, 2},
      {"key chunk of another version", {{kFloatKey, 2, float_record(0, {1})}}, 0, 0, 1, 2},
      {"key record of an unknown version keeps defaults",
       {{kFloatKey, 1, float_record(77, {1}, kKeySmooth, 3)}}, 0, 1, 1, 2},
      {"header cut short", {{kHeader, 1, Record().u8(1).u8(2).bytes}}, 5, 0, 1, 2},
  };
  for (const Case& c : cases) {
    // Also followed by a chunk that is skipped: a key chunk that does not
    // end the document may be read in one step, which must answer the same.
    std::vector<ChunkS> followed = c.chunks;
    followed.push_back({0x7777, 1, Record().u32(0).bytes});
    for (const auto& chunks : {c.chunks, followed}) {
      Loaded loaded = load_controller(chunks);
      EXPECT_EQ(loaded.result, c.result) << c.what;
      EXPECT_EQ(loaded.controller->get_key_count(), c.keys) << c.what;
      EXPECT_EQ(loaded.controller->get_channel_count(), c.channels) << c.what;
      EXPECT_EQ(loaded.controller->get_type(), c.type) << c.what;
      // This matters for the file key in a float track: no key is made from it, so its index 4
      // must not be reported as a patch either.
      EXPECT_EQ(loaded.patches, 0) << c.what;
    }
  }
}

// The keys arrive in falling time order, 100 before 0, so finding time 0 at position 0 shows that
// the load sorted them. Time 50 is halfway, and so is the expected 5 between the values 0 and 10.
TEST(ControllerLoad, KeysAreSortedAndTangentsRecomputed) {
  Loaded loaded = load_controller({{kHeader, 1, header(1, 2)},
                                   {kFloatKey, 1, float_record(100, {10})},
                                   {kFloatKey, 1, float_record(0, {0})}});
  ASSERT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.controller->get_key(0)->get_time(), 0);
  float v = 0;
  loaded.controller->evaluate_float(&v, 50);
  EXPECT_FLOAT_EQ(v, 5.0f);
}

TEST(ControllerLoad, ShortKeyRecordFillsItsChannelsOnly) {
  Loaded loaded = load_controller({{kHeader, 1, header(3, 4)},
                                   {kFloatKey, 1, float_record(0, {7})}});
  ASSERT_EQ(loaded.result, 0);
  // Starting from -1 tells a written 0 from a slot that was left alone. The record brings one
  // value for a track of three channels, and evaluate still writes all four slots, with 0 where
  // the key has no value.
  float v[4] = {-1, -1, -1, -1};
  loaded.controller->evaluate(v, 0);
  EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{7, 0, 0, 0}));
}

TEST(ControllerLoad, FileKeyIndexBecomesAPatchOfItsFileField) {
  WrappedReader reader(wrapped_chunks({{kHeader, 1, header(0, 6)},
                                       {kFileKey, 1, file_record(50, 3, 10, 2.0f)},
                                       {kFileKey, 1, file_record(80, -1)}}));
  Released<ControllerC> c(new_controller(CONTROLLER_FILE));
  ASSERT_EQ(c->load(&reader.loader), 0);
  // Two file keys give one patch, since the key with index -1 needs no file and keeps a null one.
  ASSERT_EQ(reader.loader.get_patch_count(), 1);
  EXPECT_EQ(reader.loader.get_patch_index(0), 3);
  Released<FileHandleC> handle(new FileHandleC);
  *reader.loader.get_patch_address(0) = handle.get();
  // The patch address points into the key itself, so the handle stored through it shows up in
  // get_file without another call on the controller.
  FileKeyC* key = static_cast<FileKeyC*>(c->get_key(0));
  EXPECT_EQ(key->get_file(), handle.get());
  EXPECT_EQ(static_cast<FileKeyC*>(c->get_key(1))->get_file(), nullptr);
  FileHandleC* file = nullptr;
  int local = 0;
  // Time 70 lies between the keys at 50 and 80, so the key at 50 applies. Its offset is added
  // before scaling: (70 - 50 + 10) * 2 = 60, where scaling first would give 50.
  c->evaluate_file(&file, &local, 70);
  EXPECT_EQ(file, handle.get());
  EXPECT_EQ(local, 60);
}

// save, load, save: the second save gives the same bytes as the first. The
// object is loaded into a blank one; by default what create makes.
template <class Make>
void expect_stable_round_trip(const char* what, Make make, EditableC* blank = nullptr) {
  Released<EditableC> original(make());
  // Starts at a value the check below rejects, so a result that was not filled in does not pass as
  // success.
  int result = -1;
  Bytes first = saved(original.get(), &result);
  EXPECT_EQ(result, 0) << what;
  WrappedReader reader(first);
  // A blank passed in goes into a Released holder just like a created object, so the caller hands
  // over a new object and does not keep it.
  Released<EditableC> loaded(blank ? blank : static_cast<EditableC*>(original->create()));
  result = loaded->load(&reader.loader);
  // Both answers count as loaded: a complete load gives 0 for a controller or time segment and 1
  // for a parameter gizmo.
  EXPECT_TRUE(result == 0 || result == 1) << what << " " << result;
  // File indices come back as patches; resolve them as the document reader would.
  std::vector<Released<FileHandleC>> handles;
  for (int i = 0; i < reader.loader.get_patch_count(); ++i) {
    // The handle gets the index its patch was read with, because the second save has to write that
    // same index again: the 3 of the file track comes in here and goes out once more. The vector
    // keeps the handles alive until that save is done.
    handles.emplace_back(new FileHandleC);
    handles.back()->set_save_index(reader.loader.get_patch_index(i));
    *reader.loader.get_patch_address(i) = handles.back().get();
  }
  EXPECT_EQ(saved(loaded.get()), first) << what;
}

TEST(TrackFiles, SaveLoadSaveIsStable) {
  Released<FileHandleC> file(new FileHandleC);
  file->set_save_index(3);
  // Types 0 to 5 all take FloatKeyC keys. The file track is built separately below because its
  // keys are FileKeyC, and the cast has to fit the type of the track.
  for (int type = 0; type <= 5; ++type) {
    expect_stable_round_trip("float track", [type] {
      ControllerC* c = new_controller(type);
      c->set_before_mode(2);
      c->set_after_mode(3);
      for (int t : {0, 40, 100}) {
        FloatKeyC* key = static_cast<FloatKeyC*>(c->add_key(t));
        // Four values are enough for the widest track that loads, so one array serves every type
        // in the loop.
        const float v[4] = {float(t), 1.5f, -2.0f, 0.25f};
        key->set_values(v);
        key->set_ease_in(0.25f);
        key->set_tension(-0.5f);
        key->set_bias(0.125f);
      }
      return c;
    });
  }
  expect_stable_round_trip("file track", [&file] {
    ControllerC* c = new_controller(CONTROLLER_FILE);
    // The first key has no file and the second has one, so both a missing file and a real index go
    // through the round trip.
    static_cast<FileKeyC*>(c->add_key(0))->set_time_offset(12);
    FileKeyC* key = static_cast<FileKeyC*>(c->add_key(90));
    key->set_file(file.get());
    key->set_time_scale(0.5f);
    return c;
  });
  expect_stable_round_trip("time segment", [] {
    TimeSegmentC* s = new TimeSegmentC;
    // Key times are stored relative to the offset, so with -25 the keys at 10, 20 and 40 are
    // written as 35, 45 and 65.
    s->set_offset(-25);
    for (int t : {10, 20, 40}) s->add_key(t);
    return s;
  });
  // A gizmo loads into the parameters its plug-in made.
  auto gizmo = [](float amount, float offset) {
    ParamGizmoC* g = new_param_gizmo(nullptr, "", 4);
    g->add_param(new TestParam(g, "Amount", 1, amount));
    g->add_param(new TestParam(g, "Offset", 9, offset, 4));
    return g;
  };
  // The blank has parameters with the same ids, 1 and 9, but zero values and an empty name. The
  // second save can therefore match the first only if the load filled them in.
  expect_stable_round_trip(
      "parameter gizmo",
      [&] {
        ParamGizmoC* g = gizmo(0.75f, -3.0f);
        g->set_name("Blur");
        g->add_flags(0x1000);
        return g;
      },
      gizmo(0, 0));
}

TEST(TrackFiles, KeyRecordsAsWritten) {
  Released<ControllerC> c(new_controller(CONTROLLER_FLOAT));
  FloatKeyC* key = static_cast<FloatKeyC*>(c->add_key(7));
  // The bit of value 1 is set on the key but is absent from the expected record, so it must not
  // reach the file. The same holds for the time segment key below, which keeps only kKeyHold.
  key->set_flags(kKeySmooth | 1);
  const float v = 2.5f;
  key->set_values(&v);
  Bytes expected = wrapped_chunks({{kHeader, 1, header(1, 2)},
                                   {kFloatKey, 1, float_record(7, {2.5f}, kKeySmooth)}});
  EXPECT_EQ(saved(c.get()), expected);

  Released<TimeSegmentC> s(new TimeSegmentC);
  s->set_offset(5);
  s->add_key(9)->add_flags(1 | kKeyHold);
  // The key at time 9 is stored as 4, its distance from the offset 5.
  EXPECT_EQ(saved(s.get()),
            wrapped_chunks({{0x1000, 2, Record().i32(5).bytes},
                            {0x2000, 2, Record().u8(2).i32(4).u8(kKeyHold).bytes}}));
}

// Version 1 records carry extra fields, after the offset in one and ahead of the time in the
// other, and both must still be read. The key chunk of version 3 is passed over, whereas a known
// chunk whose record has an unknown version still makes a key with default values.
TEST(TrackFiles, TimeSegmentReadsOlderRecords) {
  WrappedReader reader(wrapped_chunks({
      {0x1000, 1, Record().i32(100).u32(0xDEAD).bytes},
      {0x2000, 1, Record().u8(1).u8(2).u32(1).u32(2).i32(20).u8(0).bytes},
      {0x2000, 2, Record().u8(2).i32(10).u8(0).bytes},
      {0x2000, 3, Record().u8(2).i32(99).u8(0).bytes},
      {0x2000, 2, Record().u8(9).bytes},
  }));
  Released<TimeSegmentC> s(new TimeSegmentC);
  ASSERT_EQ(s->load(&reader.loader), 0);
  EXPECT_EQ(s->get_offset(), 100);
  // Four key chunks give three keys. Their stored times 20, 10 and the default 0 are sorted and
  // moved by the offset 100, which gives 100, 110 and 120.
  ASSERT_EQ(s->get_key_count(), 3);
  EXPECT_EQ(s->get_key_time(0), 100);  // the unknown record stays at time 0
  EXPECT_EQ(s->get_key_time(1), 110);
  EXPECT_EQ(s->get_key_time(2), 120);
}

TEST(TrackFiles, ParamGizmoLoadMatchesByIdAndKind) {
  Released<ParamGizmoC> g(new_param_gizmo(nullptr, "", 0));
  TestParam* amount = new TestParam(g.get(), "Amount", 1, 1.0f);
  TestParam* offset = new TestParam(g.get(), "Offset", 2, 2.0f);
  g->add_param(amount);
  g->add_param(offset);
  // Built as a whole document so that the helper writes the chunk's frame; the front is cut off
  // below to leave bytes that can be put inside another chunk.
  Bytes value = wrapped_chunks({{0x3000, 1, Record().f32(9.0f).bytes}});
  // The parameter's own chunks, as nested in a 0x2000 + id chunk after its type.
  Bytes nested(value.begin() + kMagicLength + 12, value.end());
  // The type in front must agree with the parameter that has the id. Chunk 0x2001 finds id 1 with
  // a matching type and sets Amount to 9, while 0x2002 finds id 2 with another type and Offset
  // keeps its 2.
  auto param_chunk = [&](uint32_t type) {
    Bytes data = Record().u32(type).bytes;
    data.insert(data.end(), nested.begin(), nested.end());
    return data;
  };
  WrappedReader reader(wrapped_chunks({
      {0x1000, 1, Record().string("Glow").u32(0x41).bytes},
      {0x2001, 1, param_chunk(2)},
      {0x2002, 1, param_chunk(4)},  // another kind: skipped
      {0x2005, 1, param_chunk(2)},  // no such parameter
      {0x1000, 2, Record().string("Other").u32(0).bytes},
  }));
  EXPECT_EQ(g->load(&reader.loader), 1);
  // The second 0x1000 chunk has version 2 and is passed over, so neither "Other" nor its zero
  // flags replace what the first one set.
  EXPECT_STREQ(g->get_name(), "Glow");
  EXPECT_EQ(g->get_flags(), 0x41u);
  EXPECT_EQ(amount->value(), 9.0f);
  EXPECT_EQ(offset->value(), 2.0f);
}

// A name of 255 characters is the longest a load accepts; one character more ends it with 5.
TEST(TrackFiles, LongNamesEndTheLoad) {
  const std::string long_name(256, 'n');
  const std::string longest(255, 'n');
  struct Case {
    std::string name;
    int result;
  } cases[] = {{long_name, 5}, {longest, 1}};
  for (const Case& c : cases) {
    WrappedReader reader(wrapped_chunks({{0x1000, 1, Record().string(c.name).u32(0).bytes}}));
    Released<ParamGizmoC> g(new_param_gizmo(nullptr, "Before", 0));
    EXPECT_EQ(g->load(&reader.loader), c.result) << c.name.size();
    // A refused name must leave the old one in place rather than a cut copy of the new one.
    EXPECT_EQ(std::string(g->get_name()), c.result == 5 ? "Before" : longest);
  }
  // The same limit holds for an effect, whose name and flags are written here by hand, without an
  // effect's own save.
  WrappedReader reader(wrapped([&](FileSaverC& saver) {
    saver.write_string(long_name.c_str());
    uint32_t flags = 0;
    saver.write(&flags, 4);
  }));
  Released<TestEffect> effect(new TestEffect);
  EXPECT_EQ(effect->load(&reader.loader), 5);
}

// Saving cuts a name of 300 characters to the 255 that a load accepts, so an object with a long
// name can still be read back.
TEST(TrackFiles, NamesAreWrittenCutTo255) {
  Released<ParamGizmoC> g(new_param_gizmo(nullptr, std::string(300, 'x').c_str(), 0));
  Bytes bytes = saved(g.get());
  WrappedReader reader(bytes);
  Released<ParamGizmoC> loaded(new_param_gizmo(nullptr, "", 0));
  EXPECT_EQ(loaded->load(&reader.loader), 1);
  EXPECT_EQ(std::string(loaded->get_name()), std::string(255, 'x'));
}

TEST(TrackFiles, EffectRoundTripKeepsNameFlagsAndSegment) {
  Released<TestEffect> effect(new TestEffect);
  effect->set_name("Intro");
  effect->set_flags(0x31);
  effect->get_time_segment()->add_key(10);
  effect->get_time_segment()->add_key(20);
  Bytes bytes = saved(effect.get());
  WrappedReader reader(bytes);
  Released<TestEffect> loaded(new TestEffect);
  EXPECT_EQ(loaded->load(&reader.loader), 0);
  EXPECT_STREQ(loaded->get_name(), "Intro");
  EXPECT_EQ(loaded->get_flags(), 0x31u);
  // Time 15 lies between the keys at 10 and 20.
  EXPECT_TRUE(loaded->get_time_segment()->is_active(15));
  EXPECT_EQ(saved(loaded.get()), bytes);
}

// A writer that fails from its n-th write on, to see which code a save answers.
class FailingSaver : public MemorySaverC {
 public:
  explicit FailingSaver(int fail_at, int code) : fail_at_(fail_at), code_(code) {}
  int write(const void* data, uint32_t size) override {
    // Both kinds of write share one counter that starts at 1. A failing write is not passed on to
    // memory, and the ones after it fail as well.
    return ++writes_ >= fail_at_ ? code_ : MemorySaverC::write(data, size);
  }
  int write_string(const char* text) override {
    return ++writes_ >= fail_at_ ? code_ : MemorySaverC::write_string(text);
  }

 private:
  int fail_at_, code_, writes_ = 0;
};

TEST(TrackFiles, ParamGizmoSaveAnswersTheFirstFailure) {
  Released<ParamGizmoC> g(new_param_gizmo(nullptr, "G", 0));
  g->add_param(new TestParam(g.get(), "A", 1, 1.0f));
  for (int fail_at = 1; fail_at <= 4; ++fail_at) {
    FailingSaver saver(fail_at, 5);
    // Opening has to succeed even when fail_at is 1, so that the failure is met inside save.
    ASSERT_EQ(saver.open_memory(kMagic, kMagicLength), 0);
    EXPECT_EQ(g->save(&saver), 5) << fail_at;
  }
  // The limit of 100 lies beyond the writes this small gizmo makes, so the same saver also shows a
  // save that succeeds.
  FailingSaver fine(100, 5);
  ASSERT_EQ(fine.open_memory(kMagic, kMagicLength), 0);
  EXPECT_EQ(g->save(&fine), 0);
}

}  // namespace
