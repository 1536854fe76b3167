/*
 * Checks the chunk format that parameters are saved in, from both sides. Saved bytes are opened
 * again to compare chunk IDs and sizes, and are loaded into a new object whose second save must
 * match the first. The loading tests build chunk trees by hand, including sizes and types that a
 * normal save would not write, and check the result code and the state left behind. Where a tree
 * names files, the loader has to be patched with the file table after load() and before the
 * parameter is used or saved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "tests/engine/param_support.h"

namespace {

using namespace test_support;

constexpr uint32_t kHeader = 0x1000;

// save, load into a fresh object of the kind, patch file indices to the
// table's handles, save again: both saves must give the same bytes.
void expect_stable(const char* what, ParamC* original, const FileTable& table) {
  // Starts as a failure, so a save that never reports a result is not taken for success.
  int result = -1;
  Bytes first = saved(original, &result);
  ASSERT_EQ(result, 0) << what;
  WrappedReader reader(first);
  // create() gives a blank object of the same kind, so whatever the second save contains must have
  // come from the chunks.
  Released<ParamC> loaded(static_cast<ParamC*>(original->create()));
  EXPECT_EQ(loaded->load(&reader.loader), 0) << what;
  // File fields get their handles only here. Saving before this step would write a parameter that
  // does not hold its files yet.
  EXPECT_EQ(table.patch(&reader.loader), 0) << what;
  EXPECT_EQ(saved(loaded.get()), first) << what;
}

// The ids and data sizes of the chunks directly inside the wrapper.
std::vector<std::pair<uint32_t, uint32_t>> top_chunks(const Bytes& bytes) {
  WrappedReader reader(bytes);
  std::vector<std::pair<uint32_t, uint32_t>> chunks;
  // open_chunk() returns nonzero when no chunk is left, which ends the loop. Each chunk is closed
  // before the next is opened; otherwise the next open would look inside it.
  while (reader.loader.open_chunk() == 0) {
    chunks.push_back({reader.loader.get_chunk_id(), reader.loader.get_chunk_size()});
    reader.loader.close_chunk();
  }
  return chunks;
}

void animate(ParamC* p, std::initializer_list<int> times) {
  p->add_flags(kParamAnimated);
  // Adds keys straight to the controller, so the parameter must have one; the vector3 below is
  // made without animation and is not passed here.
  for (int t : times) p->get_controller()->add_key(t);
}

// The number kinds store 4-byte values: four for int, float and colour, seven for vector2 (28
// bytes) and ten for vector3 (40). Text stores a 2-byte length and its characters without a
// terminator, so "seven c" takes 2 + 7 = 9.
TEST(ParamSave, ValueChunksHaveTheirSizes) {
  const Vector2C v2(1, 2);
  const Vector3C v3(1, 2, 3);
  struct Case {
    Released<ParamC> param;
    uint32_t chunk, size;
  } cases[] = {
      {Released<ParamC>(new_param_int(nullptr, "I", 1, 1, 0, true, 0, 5, 1)), 0x2000, 16},
      {Released<ParamC>(new_param_float(nullptr, "F", 1, 1, 0, true, 0, 5, 1)), 0x3000, 16},
      {Released<ParamC>(new_param_vector2(nullptr, "V", &v2, 1, 0, true, nullptr, nullptr, 1)),
       0x4000, 28},
      {Released<ParamC>(new_param_vector3(nullptr, "V", &v3, 1, 0, true, nullptr, nullptr, 1)),
       0x5000, 40},
      {Released<ParamC>(new_param_color(nullptr, "C", nullptr, 1, 0, true)), 0x6000, 16},
      {Released<ParamC>(new_param_text(nullptr, "T", "seven c", 1, 0)), 0x7000, 9},
  };
  for (Case& c : cases) {
    auto chunks = top_chunks(saved(c.param.get()));
    // Two chunks at the top level: the header, then the value. The controller of these kinds goes
    // inside the header chunk.
    ASSERT_EQ(chunks.size(), 2u) << c.chunk;
    EXPECT_EQ(chunks[0].first, kHeader);
    EXPECT_EQ(chunks[1], std::make_pair(c.chunk, c.size));
  }
}

TEST(ParamSave, SaveLoadSaveIsStableForEveryKind) {
  FileTable table;
  FileHandleC* image = table.add(new TestImage(ClassIdC(5, 5), "a.png", -1));
  FileHandleC* scene = table.add(new TestImportable(ClassIdC(0, 11), "b.scn", 900));
  const Vector2C v2(1, 2);
  const Vector3C v3(1, 2, 3);
  const ColorC c(0.1f, 0.2f, 0.3f, 0.4f);

  Released<ParamIntC> i(new_param_int(nullptr, "I", 3, 1, 0, true, -5, 5, 1));
  i->add_label(2, "two");
  i->add_label(-1, std::string(300, 'n').c_str());  // cut to 255 when written
  animate(i.get(), {0, 40});
  Released<ParamFloatC> f(new_param_float(nullptr, "F", 0.5f, 1, 0, true, 0, 1, 0.1f));
  animate(f.get(), {0, 10, 20});
  Released<ParamVector2C> p2(new_param_vector2(nullptr, "V", &v2, 1, 0, true, &v2, &v2, 1));
  animate(p2.get(), {5});
  Released<ParamVector3C> p3(new_param_vector3(nullptr, "V", &v3, 1, 0, false, nullptr, &v3, 1));
  Released<ParamColorC> pc(new_param_color(nullptr, "C", &c, 1, 0, true));
  animate(pc.get(), {0, 7});
  // Too long on purpose: the first save cuts it to 1024 characters, and the loaded text, already
  // that short, must save to the same bytes.
  Released<ParamTextC> t(new_param_text(nullptr, "T", std::string(1500, 'x').c_str(), 1, 0));

  auto file_param = [&] {
    return Released<ParamFileC>(new_param_file(nullptr, "P", 0, ClassIdC(), 1, 0, true));
  };
  // The four file parameters cover the combinations of static file and keys, since each part is
  // written only when present.
  Released<ParamFileC> bare = file_param();
  Released<ParamFileC> still = file_param();
  still->set_file(0, scene);
  still->set_time_offset(0, -20);
  still->set_time_scale(0, 2.5f);
  Released<ParamFileC> keyed = file_param();
  keyed->add_flags(kParamAnimated);
  keyed->set_file(0, image);
  keyed->set_file(50, scene);
  // Changes the key that set_file() has just made at 50, so the saved keys differ in offset as
  // well as in file.
  keyed->set_time_offset(50, 9);
  keyed->get_controller()->add_key(90);  // takes the file in effect
  Released<ParamFileC> both = file_param();
  both->set_file(0, image);
  both->add_flags(kParamAnimated);
  both->set_file(10, scene);

  const std::pair<const char*, ParamC*> all[] = {
      {"int", i.get()},           {"float", f.get()},       {"vector2", p2.get()},
      {"vector3", p3.get()},      {"colour", pc.get()},     {"text", t.get()},
      {"file, bare", bare.get()}, {"file, static", still.get()},
      {"file, keys", keyed.get()}, {"file, both", both.get()},
  };
  for (const auto& [what, param] : all) expect_stable(what, param, table);
}

TEST(ParamSave, LongTextIsSavedAsItsFirst1024Characters) {
  Released<ParamTextC> t(new_param_text(nullptr, "T", std::string(1500, 'q').c_str(), 1, 0));
  Bytes bytes = saved(t.get());
  EXPECT_EQ(top_chunks(bytes)[1].second, 2u + 1024u);
  WrappedReader reader(bytes);
  Released<ParamTextC> loaded(new_param_text(nullptr, "T", "", 1, 0));
  ASSERT_EQ(loaded->load(&reader.loader), 0);
  EXPECT_EQ(std::string(loaded->get_value(0, nullptr, 0)), std::string(1024, 'q'));
}

// The filters given to the factory are not written on their own: without a file there is only the
// header. Chunk 0x8000 appears together with the static file, and 0x8001 with its offset and
// scale.
TEST(ParamSave, FileKindWritesOnlyWhatItHolds) {
  FileTable table;
  FileHandleC* file = table.add(new TestImportable(ClassIdC(1, 2), "x", 10));
  Released<ParamFileC> p(new_param_file(nullptr, "P", 0x2000000, ClassIdC(1, 2), 1, 0, true));
  // Saves afresh on each call, so each comparison sees the parameter as it is at that point.
  auto ids = [&] {
    std::vector<uint32_t> out;
    for (auto& c : top_chunks(saved(p.get()))) out.push_back(c.first);
    return out;
  };
  EXPECT_EQ(ids(), std::vector<uint32_t>({0x1000}));
  p->set_file(0, file);
  EXPECT_EQ(ids(), std::vector<uint32_t>({0x1000, 0x8000, 0x8001}));
  // The key is added without setting the animated flag. The controller chunk 0x8002 depends on the
  // track having keys, and it comes before the static file's chunks.
  p->get_controller()->add_key(3);
  EXPECT_EQ(ids(), std::vector<uint32_t>({0x1000, 0x8002, 0x8000, 0x8001}));
  // Header chunk: flags and int property only, no controller inside.
  EXPECT_EQ(top_chunks(saved(p.get()))[0].second, 8u);
}

// A parameter of the kind under test, loaded from hand-made chunks.
struct LoadedS {
  int result;
  int patches;
};
// Runs load() only. File indices stay unpatched, so tests that need handles build their own
// reader.
LoadedS load_into(ParamC* p, const std::vector<TreeS>& trees) {
  WrappedReader reader(wrapped_trees(trees));
  int result = p->load(&reader.loader);
  return {result, reader.loader.get_patch_count()};
}

Bytes flags_and_property(uint32_t flags, int32_t property) {
  return Record().u32(flags).i32(property).bytes;
}
Bytes controller_header(uint8_t channels, uint8_t type) {
  return Record().u8(channels).u8(type).u8(1).u8(1).bytes;
}
// The number of floats is written as one byte ahead of them and should agree with the channel
// count in the controller's header.
Bytes float_key(int time, const std::vector<float>& values) {
  Record r;
  r.u8(2).u8(uint8_t(values.size()));
  for (float v : values) r.f32(v);
  r.i32(time).u8(kKeySmooth).f32(0).f32(0).f32(0).f32(0).f32(0);
  return r.bytes;
}

// Each length limit is tried on both sides: labels of 255 characters load and 300 fail, texts of
// 1024 load and 1025 fail. Short chunks fail as well: a vector3 needs 40 bytes and gets 8, a
// header needs 8 and gets 4. Five controller channels are refused, while a later test loads four.
TEST(ParamLoad, HostileAndOddChunks) {
  struct Case {
    const char* what;
    std::function<ParamC*()> make;
    std::vector<TreeS> trees;
    int result;
  } cases[] = {
      {"label of 300 characters",
       [] { return new_param_int(nullptr, "I", 0, 1, 0, true, 0, 0, 1); },
       {{0x2001, Record().string(std::string(300, 'l')).i32(4).bytes}}, 5},
      {"label of 255 characters",
       [] { return new_param_int(nullptr, "I", 0, 1, 0, true, 0, 0, 1); },
       {{0x2001, Record().string(std::string(255, 'l')).i32(4).bytes}}, 0},
      {"text of 5000 characters", [] { return new_param_text(nullptr, "T", "", 1, 0); },
       {{0x7000, Record().string(std::string(5000, 't')).bytes}}, 5},
      {"text of 1025 characters", [] { return new_param_text(nullptr, "T", "", 1, 0); },
       {{0x7000, Record().string(std::string(1025, 't')).bytes}}, 5},
      {"text of 1024 characters", [] { return new_param_text(nullptr, "T", "", 1, 0); },
       {{0x7000, Record().string(std::string(1024, 't')).bytes}}, 0},
      {"value chunk cut short",
       [] { return new_param_vector3(nullptr, "V", nullptr, 1, 0, true, nullptr, nullptr, 1); },
       {{0x5000, Record().f32(1).f32(2).bytes}}, 5},
      {"header cut short", [] { return new_param_color(nullptr, "C", nullptr, 1, 0, true); },
       {{kHeader, Record().u32(0x180).bytes}}, 5},
      {"controller with five channels",
       [] { return new_param_float(nullptr, "F", 0, 1, 0, true, 0, 0, 1); },
       {{kHeader, flags_and_property(0x180, 60), {{0x1000, controller_header(5, 2)}}}}, 5},
  };
  for (Case& c : cases) {
    // The parameter is made inside the loop from the case's function, so a failed load cannot
    // affect the next case.
    Released<ParamC> p(c.make());
    EXPECT_EQ(load_into(p.get(), c.trees).result, c.result) << c.what;
  }
}

// Stored flags replace the factory's and are not merged with them, and the property changes from
// 60 to -3. The value 5 comes back as it was written.
TEST(ParamLoad, StoredFlagsAndValuesAreTakenAsStored) {
  Released<ParamFloatC> p(new_param_float(nullptr, "F", 0, 1, 0, true, 0, 0, 1));
  ASSERT_EQ(load_into(p.get(), {{kHeader, flags_and_property(0x480, -3)},
                                {0x3000, Record().f32(5).f32(0.5f).f32(0).f32(1).bytes}})
                .result,
            0);
  EXPECT_EQ(p->get_flags(), 0x480u);
  EXPECT_EQ(p->get_int_property(), -3);
  float v = 0;
  p->get_value(0, &v);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(p->get_increment(), 0.5f);
}

TEST(ParamLoad, HeaderOfAnotherVersionIsSkipped) {
  Released<ParamIntC> p(new_param_int(nullptr, "I", 0, 1, 0, true, 0, 0, 1));
  ControllerC* before = p->get_controller();
  TreeS header{kHeader, flags_and_property(0x1FF, 9), {{0x1000, controller_header(1, 6)}}};
  // Only the version differs from a header that would be read. The chunk is passed over whole,
  // nested controller included, and load() still returns 0 with the object's own flags, property
  // and controller untouched.
  header.version = 2;
  ASSERT_EQ(load_into(p.get(), {header}).result, 0);
  EXPECT_EQ(p->get_flags(), 0x280u);
  EXPECT_EQ(p->get_int_property(), 60);
  EXPECT_EQ(p->get_controller(), before);
  EXPECT_EQ(before->get_type(), CONTROLLER_INT);
}

// A file track replaces the float parameter's own controller on load. Reading and writing must
// then go to the static value, because the keys hold no floats.
TEST(ParamLoad, ControllerOfAnotherTypeIsKeptButNeverUsed) {
  FileTable table;
  FileHandleC* file = table.add(new TestImportable(ClassIdC(1, 1), "f", 1));
  Released<ParamFloatC> p(new_param_float(nullptr, "F", 0.25f, 1, 0, true, 0, 0, 1));
  std::vector<TreeS> trees = {
      {kHeader, flags_and_property(0x380, 60),
       {{0x1000, controller_header(0, 6)},
        {0x3000, Record().u8(2).i32(10).u8(kKeyFile).i32(0).f32(1).i32(0).bytes}}},
      {0x3000, Record().f32(0.25f).f32(1).f32(0).f32(0).bytes}};
  WrappedReader reader(wrapped_trees(trees));
  ASSERT_EQ(p->load(&reader.loader), 0);
  // Needed even for a float parameter: the key of the foreign track names a file by index and gets
  // its handle here.
  EXPECT_EQ(table.patch(&reader.loader), 0);
  ControllerC* track = p->get_controller();
  ASSERT_EQ(track->get_type(), CONTROLLER_FILE);
  ASSERT_EQ(track->get_key_count(), 1);
  EXPECT_EQ(static_cast<FileKeyC*>(track->get_key(0))->get_file(), file);

  float v = -1;
  p->get_value(10, &v);
  EXPECT_EQ(v, 0.25f);
  const float next = 0.75f;
  // The edit goes to the static value: the key count stays 1 and time 20 reads back 0.75.
  p->set_value(20, &next);
  EXPECT_EQ(track->get_key_count(), 1);
  p->get_value(20, &v);
  EXPECT_EQ(v, 0.75f);
  // Kept as loaded, with its patched key.
  expect_stable("wrong-type track", p.get(), table);
}

TEST(ParamLoad, FourChannelTrackInAFloatParameter) {
  Released<ParamFloatC> p(new_param_float(nullptr, "F", 0, 1, 0, true, 0, 0, 1));
  ASSERT_EQ(load_into(p.get(), {{kHeader, flags_and_property(0x380, 60),
                                 {{0x1000, controller_header(4, 2)},
                                  {0x2000, float_key(0, {1, 2, 3, 4})}}}})
                .result,
            0);
  ControllerC* track = p->get_controller();
  ASSERT_EQ(track->get_channel_count(), 4);
  // The key copies four floats from what the parameter hands over.
  const float value = 6;
  // The caller supplies one float, but a key on this track copies four. The parameter has to hand
  // over a larger buffer filled up with zeros, or the key would read past the end of value.
  p->set_value(100, &value);
  ASSERT_EQ(track->get_key_count(), 2);
  float values[4] = {-1, -1, -1, -1};
  static_cast<FloatKeyC*>(track->find_key(100))->get_values(values);
  // The first channel has the new value and the rest are 0. The -1 start values show that all four
  // were written.
  EXPECT_EQ(std::vector<float>(values, values + 4), std::vector<float>({6, 0, 0, 0}));
  float v = 0;
  p->get_value(100, &v);
  EXPECT_EQ(v, 6);
}

}  // namespace
