/*
 * Checks the file parameter against small file tables built in memory. The setters write static
 * fields or, once the animated flag is set and the track holds file keys, the key at the given
 * time; the getters then work out file, local time and duration from whichever of the two is in
 * effect. Files that the class filters reject are read as none, even if patching stored them.
 * Loading takes two steps: load() records which handles are wanted, and patching the loader
 * against the table fills them in, so tests patch before they look at files.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/param_file.h"
#include "platform/debug.h"
#include "tests/engine/param_support.h"

namespace {

using namespace test_support;

constexpr ClassIdC kSceneClass(0, 11);
constexpr ClassIdC kImageClass(0x66600003, 0x10);

// With the defaults, super class 0 and an empty class ID, neither filter restricts anything. The 4
// is the parameter ID that comes back in the change messages sent to a parent.
Released<ParamFileC> file_param(SuperClassIdC super = 0, ClassIdC cls = ClassIdC(),
                             GizmoC* parent = nullptr) {
  return Released<ParamFileC>(new_param_file(parent, "Image", super, cls, 4, 0, true));
}

TEST(ParamFile, FactoryDefaults) {
  Released<ParamFileC> p = file_param(0x2000001, kImageClass);
  EXPECT_EQ(p->get_flags(), 0xA80u);
  EXPECT_EQ(p->get_super_class_filter(), SuperClassIdC(0x2000001));
  EXPECT_EQ(p->get_class_filter(), kImageClass);
  EXPECT_EQ(p->get_time_offset(0), 0);
  EXPECT_EQ(p->get_time_scale(0), 1.0f);
  EXPECT_EQ(p->get_file(0), nullptr);
  EXPECT_EQ(p->get_controller()->get_type(), CONTROLLER_FILE);
  // create() makes a blank object without the factory's arguments, so its flags lack the 0x200
  // that the factory's result has: 0x880 against 0xA80.
  Released<ParamFileC> blank(p->create());
  EXPECT_EQ(blank->get_flags(), 0x880u);
  // create_from() leaves the controller out, unlike clone(), whose result shares the source's
  // controller.
  Released<ParamFileC> snapshot(p->create_from(p.get()));
  EXPECT_EQ(snapshot->get_flags() & kParamFile, kParamFile);
  EXPECT_EQ(snapshot->get_controller(), nullptr);
}

// Local time is (time + offset) x scale, truncated toward zero and held within the int range: (300
// + 100) x 0.5 gives 200. A product that is NaN gives 0, and infinities end at INT_MAX or INT_MIN.
TEST(ParamFile, LocalTimeOfTheStaticFile) {
  FileTable table;
  FileHandleC* scene = table.add(new TestImportable(kSceneClass, "s", 1000));
  struct Case {
    int offset;
    float scale;
    int time, local;
  } cases[] = {
      {100, 0.5f, 300, 200},
      {-50, 1.5f, 21, -43},  // -43.5 truncated toward zero
      {0, 1.0f, 77, 77},
      {INT_MAX, 1.0f, INT_MAX, INT_MAX},  // the sum in 64 bits, then saturated
      {INT_MIN, 2.0f, INT_MIN, INT_MIN},
      {0, 0.0f, 500, 0},
      {0, std::numeric_limits<float>::quiet_NaN(), 500, 0},
      {0, std::numeric_limits<float>::infinity(), 500, INT_MAX},
      {0, -std::numeric_limits<float>::infinity(), 500, INT_MIN},
      {0, std::numeric_limits<float>::infinity(), 0, 0},  // 0 x inf is NaN
      {0, 0.7f, 10, 7},     // the float product is 7; in double 6.9999999
      {10, 0.7f, 990, 700},
  };
  Released<ParamFileC> p = file_param();
  p->set_file(0, scene);
  for (const Case& c : cases) {
    p->set_time_offset(0, c.offset);
    p->set_time_scale(0, c.scale);
    FileHandleC* file = nullptr;
    // A start value that no case expects, so a call that leaves the output unwritten shows up as a
    // mismatch.
    int local = 12345;
    p->get_file_time(c.time, &file, &local);
    EXPECT_EQ(file, scene);
    EXPECT_EQ(local, c.local) << c.offset << " " << c.scale << " " << c.time;
  }
  p->get_file_time(0, nullptr, nullptr);  // either pointer may be null
}

// The file parameter's times as written: (time + offset) x scale and
// duration / scale as float products and quotients, truncated toward zero.
int float_product(int64_t ticks, float scale) {
  // The product has to be rounded to float before the cast. 10 x 0.7f is slightly below 7 in
  // double and would be cut to 6, while as a float it is exactly 7.
  const float product = static_cast<float>(ticks) * scale;
  // Casting a float outside the int range is undefined, so this helper has no saturation and suits
  // only small inputs such as the 25 to 1025 ticks used below.
  return static_cast<int>(product);
}
int float_quotient(int ticks, float scale) {
  // Rounding to float decides the result here too: 3 / 0.1f is just under 30 in double and would
  // be cut to 29, but the nearest float is 30.
  const float quotient = static_cast<float>(ticks) / scale;
  return static_cast<int>(quotient);
}

TEST(ParamFile, LocalTimeAndDurationInSinglePrecision) {
  // A 3-tick file at scale 0.3 lasts 10 ticks (3 / 0.3 in double is 9.99...).
  FileTable table;
  FileHandleC* three = table.add(new TestImportable(kSceneClass, "three", 3));
  Released<ParamFileC> p = file_param();
  p->set_file(0, three);
  p->set_time_scale(0, 0.3f);
  EXPECT_EQ(p->get_file_duration(0, nullptr), 10);
  p->set_time_scale(0, 1.0f / 3);
  // 1.0f / 3 is slightly more than a third, so the exact quotient lies just below 9; it rounds up
  // to 9 as a float before it is truncated.
  EXPECT_EQ(p->get_file_duration(0, nullptr), 9);
  p->set_time_scale(0, 0.1f);
  EXPECT_EQ(p->get_file_duration(0, nullptr), 30);

  // Compares 1001 consecutive times per scale with the plain float formula. Mismatches are
  // counted, so a wrong rounding rule gives one failure per scale and not hundreds.
  for (float scale : {0.7f, 0.3f, 1.0f / 3, 0.1f}) {
    p->set_time_offset(0, 25);
    p->set_time_scale(0, scale);
    int local_mismatches = 0;
    for (int time = 0; time <= 1000; ++time) {
      int local = -1;
      p->get_file_time(time, nullptr, &local);
      if (local != float_product(time + 25, scale)) ++local_mismatches;
    }
    EXPECT_EQ(local_mismatches, 0) << scale;
  }
  for (float scale : {0.7f, 0.3f, 1.0f / 3, 0.1f}) {
    int duration_mismatches = 0;
    for (int duration = 1; duration <= 300; ++duration) {
      // Each duration needs a file of its own, because the importable fixes its length when it is
      // made; a fresh parameter keeps the cases apart.
      Released<ParamFileC> q = file_param();
      q->set_file(0, table.add(new TestImportable(kSceneClass, "d", duration)));
      q->set_time_scale(0, scale);
      if (q->get_file_duration(0, nullptr) != float_quotient(duration, scale))
        ++duration_mismatches;
    }
    EXPECT_EQ(duration_mismatches, 0) << scale;
  }
}

TEST(ParamFile, KeysHoldTheirValuesUntilTheNext) {
  FileTable table;
  FileHandleC* a = table.add(new TestImportable(kSceneClass, "a", 1000));
  FileHandleC* b = table.add(new TestImportable(kSceneClass, "b", 300));
  Released<ParamFileC> p = file_param();
  // The flag must be set before the files: from here on set_file() adds a key at its time, which
  // is what gives the track its three keys.
  p->add_flags(kParamAnimated);
  p->set_file(0, a);
  p->set_file(100, b);
  p->set_file(200, a);
  const int offsets[] = {1, 2, 3};
  const float scales[] = {0.5f, 2, 0};
  for (int i = 0; i < 3; ++i) {
    // The keys at 0, 100 and 200 already exist, so offset and scale change them in place and the
    // key count stays 3.
    p->set_time_offset(i * 100, offsets[i]);
    p->set_time_scale(i * 100, scales[i]);
  }
  ASSERT_EQ(p->get_controller()->get_key_count(), 3);
  struct Case {
    int time, offset;
    float scale;
    int duration;
  } cases[] = {
      {-10, 1, 0.5f, 2000}, {0, 1, 0.5f, 2000}, {150, 2, 2, 150}, {200, 3, 0, -1}, {500, 3, 0, -1},
  };
  // A time takes the last key at or before it, and a time before the first key takes the first. So
  // 150 uses the key at 100: file b, 300 ticks at scale 2, lasting 150. From 200 on the scale is
  // 0, which gives -1.
  for (const Case& c : cases) {
    EXPECT_EQ(p->get_time_offset(c.time), c.offset) << c.time;
    EXPECT_EQ(p->get_time_scale(c.time), c.scale) << c.time;
    EXPECT_EQ(p->get_file_duration(c.time, nullptr), c.duration) << c.time;
  }
  // The static fields were left alone on the animated road.
  p->remove_flags(kParamAnimated);
  EXPECT_EQ(p->get_time_offset(150), 0);
  // The static file reads a although files were set only while the parameter was animated, so
  // set_file() reaches the static file as well. The offset and scale setters did not: the static
  // offset is still 0.
  EXPECT_EQ(p->get_file(150), a);
}

// Duration is the file's length / scale, held within the int range: 2000000000 / 0.25 is
// 8000000000 and becomes INT_MAX. No file, a folder, scale 0 and a NaN scale give -1. A still's
// length of -1 is divided like any other, hence -2 at scale 0.5. With 1e-30 the float quotient
// overflows to infinity, which also ends at INT_MAX.
TEST(ParamFile, DurationTable) {
  FileTable table;
  FileHandleC* still = table.add(new TestImage(kImageClass, "still", -1));
  FileHandleC* long_one = table.add(new TestImportable(kSceneClass, "long", 2000000000));
  FileHandleC* folder = table.add_folder("pictures");
  struct Case {
    FileHandleC* file;
    float scale;
    int duration;
  } cases[] = {
      {long_one, 1, 2000000000}, {long_one, 0.25f, INT_MAX}, {long_one, -0.25f, INT_MIN},
      {long_one, 0, -1},         {still, 0.5f, -2},          {nullptr, 1, -1},
      {folder, 1, -1},
      {long_one, std::numeric_limits<float>::quiet_NaN(), -1},
      {long_one, std::numeric_limits<float>::infinity(), 0},
      {long_one, 1e-30f, INT_MAX},
  };
  for (const Case& c : cases) {
    Released<ParamFileC> p = file_param();
    p->set_file(0, c.file);
    p->set_time_scale(0, c.scale);
    EXPECT_EQ(p->get_file_duration(0, nullptr), c.duration) << c.scale;
  }
}

// Both filters must match exactly, and an empty filter matches anything. The test image has super
// class 0x2000001 and is refused by a filter for 0x2000000, the test importable's. Handles without
// an importable, folders and null are refused even without filters.
TEST(ParamFile, FiltersDecideWhatIsAccepted) {
  FileTable table;
  FileHandleC* image = table.add(new TestImage(kImageClass, "i.png", -1));
  FileHandleC* scene = table.add(new TestImportable(kSceneClass, "s", 10));
  FileHandleC* empty = table.add(nullptr);
  FileHandleC* folder = table.add_folder("dir");
  struct Case {
    SuperClassIdC super;
    ClassIdC cls;
    FileHandleC* file;
    bool accepted;
  } cases[] = {
      {0, ClassIdC(), image, true},
      {0x2000000, ClassIdC(), image, false},
      {0x2000001, ClassIdC(), image, true},
      {0x2000000, ClassIdC(), scene, true},
      {0, kSceneClass, scene, true},
      {0, kSceneClass, image, false},
      {0x2000001, kSceneClass, scene, false},
      {0, ClassIdC(), empty, false},
      {0, ClassIdC(), folder, false},
      {0, ClassIdC(), nullptr, false},
  };
  for (const Case& c : cases) {
    Released<ParamFileC> p = file_param(c.super, c.cls);
    // Where the filters let the scene in, the field is filled first, so a null afterwards shows
    // that a refused file clears the old one and does not leave it in place.
    p->set_file(0, scene);
    p->set_file(0, c.file);
    EXPECT_EQ(p->get_file(0), c.accepted ? c.file : nullptr)
        << c.super.get_id() << " " << c.cls.second();
    // On the animated road the key gets the accepted file or none too.
    p->add_flags(kParamAnimated);
    p->set_file(30, c.file);
    auto* key = static_cast<FileKeyC*>(p->get_controller()->find_key(30));
    // The key is created even when the file is refused; it just holds none.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->get_file(), c.accepted ? c.file : nullptr);
  }
}

// A change message carries the parameter's ID, 4, and a time: 0 for the static file, the key's
// time for a keyed one.
TEST(ParamFile, ChangesAndReferences) {
  Released<TestEffect> effect(new TestEffect);
  FileTable table;
  FileHandleC* a = table.add(new TestImportable(kSceneClass, "a", 1));
  FileHandleC* b = table.add(new TestImportable(kSceneClass, "b", 1));
  FileHandleC* c = table.add(new TestImportable(kSceneClass, "c", 1));
  Released<ParamFileC> p = file_param(0, ClassIdC(), effect->gizmo());
  p->set_file(0, a);
  // Setting the file may have sent a message of its own, so the list is emptied to count only what
  // file_changed() sends.
  effect->changes.clear();
  EXPECT_EQ(p->file_changed(a), 0);
  EXPECT_EQ(p->file_changed(b), 0);
  EXPECT_EQ(p->file_changed(nullptr), 0);
  ASSERT_EQ(effect->changes.size(), 1u);
  EXPECT_EQ(effect->changes[0], (ChangeS{3, 4, 0}));
  p->add_file_references();
  EXPECT_EQ(a->get_reference_count(), 1);

  p->add_flags(kParamAnimated);
  p->set_file(40, b);
  p->set_file(80, b);
  p->set_file(120, nullptr);
  effect->changes.clear();
  p->file_changed(b);
  p->file_changed(a);  // the static file no longer counts
  p->file_changed(nullptr);  // a key without file is no file
  ASSERT_EQ(effect->changes.size(), 1u);
  // File b sits in the keys at 40 and 80, yet one message is sent, with the time of the first of
  // them.
  EXPECT_EQ(effect->changes[0], (ChangeS{3, 4, 40}));
  // The static pass above left a with a count of 1; without a reset it would hide that the
  // animated pass skips a.
  for (FileHandleC* h : table.handles) h->reset_references();
  p->add_file_references();
  EXPECT_EQ(a->get_reference_count(), 0);
  // References are counted per key, not per file: the keys at 40 and 80 each add one for b.
  EXPECT_EQ(b->get_reference_count(), 2);
  EXPECT_EQ(c->get_reference_count(), 0);
}

// Without a file both ends are 0. With one, the numbers come from the test importable, as nothing
// in the parameter was set to 2.5 or 7.5.
TEST(ParamFile, StartAndEndOfTheFileInEffect) {
  FileTable table;
  FileHandleC* scene = table.add(new TestImportable(kSceneClass, "s", 1));
  Released<ParamFileC> p = file_param();
  EXPECT_EQ(p->get_file_start(0, nullptr), 0.0f);
  EXPECT_EQ(p->get_file_end(0, nullptr), 0.0f);
  p->set_file(0, scene);
  EXPECT_EQ(p->get_file_start(0, nullptr), 2.5f);
  EXPECT_EQ(p->get_file_end(0, nullptr), 7.5f);
}

// Loads a parameter whose static file and one key name handle 0 of the
// table; the handle there may not suit the filters.
void load_patched(ParamFileC* p, const FileTable& table) {
  // In chunk 0x8000 the first number is the handle's index, followed by the super class filter
  // 0x2000000 and the class filter (0, 11). Chunk 0x8002 holds a file controller with a single
  // key, and 0x8001 the static offset 0 and scale 1.
  std::vector<TreeS> trees = {
      {0x1000, Record().u32(0x980).i32(60).bytes},
      {0x8002, {},
       {{0x1000, Record().u8(0).u8(6).u8(1).u8(1).bytes},
        {0x3000, Record().u8(2).i32(10).u8(kKeyFile).i32(0).f32(1).i32(0).bytes}}},
      {0x8000, Record().u32(0).u32(0x2000000).u32(0).u32(11).bytes},
      {0x8001, Record().i32(0).f32(1).bytes},
  };
  WrappedReader reader(wrapped_trees(trees));
  ASSERT_EQ(p->load(&reader.loader), 0);
  // One patch is for the static file and one for the key. The indices become handles only when the
  // table patches them on the next line.
  ASSERT_EQ(reader.loader.get_patch_count(), 2);
  ASSERT_EQ(table.patch(&reader.loader), 0);
}

TEST(ParamFile, PatchedFilesThatTheFiltersRejectCountAsNone) {
  struct Case {
    const char* what;
    bool folder;
    ImportableC* importable;
  } cases[] = {
      {"image of another class", false, new TestImage(kImageClass, "i", 5)},
      {"scene of another class", false, new TestImportable(ClassIdC(0, 12), "s", 5)},
      {"folder", true, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileTable table;
    FileHandleC* wrong = c.folder ? table.add_folder("d") : table.add(c.importable);
    Released<TestEffect> effect(new TestEffect);
    Released<ParamFileC> p = file_param(0, ClassIdC(), effect->gizmo());
    load_patched(p.get(), table);
    EXPECT_EQ(p->get_class_filter(), kSceneClass);
    auto* key = static_cast<FileKeyC*>(p->get_controller()->get_key(0));
    // Patching stores the handle without asking the filters, so the key really holds the wrong
    // file. The getters below have to filter on each read.
    ASSERT_EQ(key->get_file(), wrong);
    // The first pass reads through the key, the second through the static field. The flag is
    // therefore off when the loop ends, and drop_rejected_files() must still clear the key.
    for (bool animated : {true, false}) {
      if (animated) p->add_flags(kParamAnimated);
      else p->remove_flags(kParamAnimated);
      // Starting from the wrong handle shows that get_file_time() writes null to the output and
      // does not merely skip it.
      FileHandleC* file = wrong;
      int local = 0;
      p->get_file_time(10, &file, &local);
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(p->get_file(10), nullptr);
      EXPECT_EQ(p->get_file_duration(10, nullptr), -1);
      EXPECT_EQ(p->get_file_start(10, nullptr), 0.0f);
      EXPECT_EQ(p->get_file_end(10, nullptr), 0.0f);
      EXPECT_EQ(p->file_changed(wrong), 0);
      p->add_file_references();
      EXPECT_EQ(wrong->get_reference_count(), 0);
    }
    EXPECT_TRUE(effect->changes.empty());
    // The capture must exist before the drop, whose message has to name the parameter.
    platform::DebugCapture capture;
    p->drop_rejected_files();
    EXPECT_EQ(key->get_file(), nullptr);
    p->remove_flags(kParamAnimated);
    // With the class filter gone, a scene of class (0, 12) still in the static field would pass
    // and be returned, so null here means the field itself was emptied.
    p->set_class_filter(ClassIdC());
    EXPECT_EQ(p->get_file(0), nullptr);  // the static field was cleared too
    EXPECT_NE(capture.text().find("Image"), std::string::npos) << capture.text();
  }
}

TEST(ParamFile, DropKeepsFilesThatPass) {
  FileTable table;
  FileHandleC* scene = table.add(new TestImportable(kSceneClass, "s", 5));
  Released<ParamFileC> p = file_param();
  load_patched(p.get(), table);
  platform::DebugCapture capture;
  p->drop_rejected_files();
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(p->get_file(0), scene);
  EXPECT_EQ(static_cast<FileKeyC*>(p->get_controller()->get_key(0))->get_file(), scene);
}

// The table has one handle, so 0 is the only valid index. 1 is just past the end, and the other
// two would be negative as signed numbers. load() still succeeds, since the index is not looked up
// until patching, which then returns 1.
TEST(ParamFile, IndexThatNamesNoHandleLeavesTheFieldNull) {
  for (uint32_t index : {0xFFFFFFFFu, 1u, 0x80000000u}) {
    FileTable table;
    table.add(new TestImportable(kSceneClass, "s", 5));
    Released<ParamFileC> p = file_param();
    WrappedReader reader(
        wrapped_trees({{0x8000, Record().u32(index).u32(0).u32(0).u32(0).bytes}}));
    ASSERT_EQ(p->load(&reader.loader), 0);
    EXPECT_EQ(table.patch(&reader.loader), 1) << index;
    EXPECT_EQ(p->get_file(0), nullptr);
  }
}

// A file parameter without a static file or keys saves only its header chunk, so the offset of 30
// is lost and the loading object keeps its own offset, scale and controller.
TEST(ParamFile, WithoutStaticFileLoadKeepsTheConstructorsValues) {
  Released<ParamFileC> original = file_param();
  original->set_time_offset(0, 30);  // not saved without a file
  WrappedReader reader(saved(original.get()));
  Released<ParamFileC> p = file_param();
  ControllerC* track = p->get_controller();
  ASSERT_EQ(p->load(&reader.loader), 0);
  EXPECT_EQ(p->get_time_offset(0), 0);
  EXPECT_EQ(p->get_time_scale(0), 1.0f);
  EXPECT_EQ(p->get_controller(), track);
  EXPECT_EQ(track->get_key_count(), 0);
}

// The stored controller is a float track with one key, and load() puts it in place of the file
// track. File, offset and scale edits cannot go into float keys, so they land in the static fields
// and the key count stays 1.
TEST(ParamFile, TrackOfAnotherTypeLeavesEditsOnTheStaticFields) {
  FileTable table;
  FileHandleC* scene = table.add(new TestImportable(kSceneClass, "s", 5));
  Released<ParamFileC> p = file_param();
  WrappedReader reader(wrapped_trees(
      {{0x1000, Record().u32(0x980).i32(60).bytes},
       {0x8002, {},
        {{0x1000, Record().u8(1).u8(2).u8(1).u8(1).bytes},
         {0x2000, Record().u8(2).u8(1).f32(7).i32(0).u8(kKeySmooth).f32(0).f32(0).f32(0)
                      .f32(0).f32(0).bytes}}}}));
  ASSERT_EQ(p->load(&reader.loader), 0);
  ControllerC* track = p->get_controller();
  ASSERT_EQ(track->get_type(), CONTROLLER_FLOAT);
  ASSERT_EQ(track->get_key_count(), 1);
  p->set_file(50, scene);
  p->set_time_offset(50, 8);
  p->set_time_scale(50, 3);
  EXPECT_EQ(track->get_key_count(), 1);
  EXPECT_EQ(p->get_file(50), scene);
  EXPECT_EQ(p->get_time_offset(50), 8);
  EXPECT_EQ(p->get_time_scale(50), 3.0f);
  int local = 0;
  p->get_file_time(10, nullptr, &local);
  // (10 + 8) x 3 = 54, from the static offset and scale.
  EXPECT_EQ(local, 54);
  p->drop_rejected_files();  // float keys hold no files
  EXPECT_EQ(track->get_key_count(), 1);
}

TEST(ParamFile, DuplicateKeepsTheKeys) {
  FileTable table;
  FileHandleC* scene = table.add(new TestImportable(kSceneClass, "s", 5));
  Released<ParamFileC> p = file_param(0x2000000, kSceneClass);
  p->add_flags(kParamAnimated);
  p->set_file(10, scene);
  p->set_file(20, scene);
  // duplicate() gives the copy a controller of its own with the same keys, so editing one leaves
  // the other alone; clone() further down shares the controller.
  Released<ParamFileC> copy(static_cast<ParamFileC*>(p->duplicate()));
  ASSERT_EQ(copy->get_controller()->get_key_count(), 2);
  EXPECT_NE(copy->get_controller(), p->get_controller());
  EXPECT_EQ(copy->get_file(15), scene);
  EXPECT_EQ(copy->get_class_filter(), kSceneClass);
  Released<ParamFileC> snapshot(static_cast<ParamFileC*>(p->clone()));
  EXPECT_EQ(snapshot->get_controller(), p->get_controller());
  EXPECT_EQ(snapshot->get_file(0), scene);
}

TEST(Importables, BaseAnswers) {
  Released<TestImportable> scene(new TestImportable(kSceneClass, "dir/Logo.png", 5));
  EXPECT_FALSE(scene->import_file("x", nullptr));
  EXPECT_FALSE(scene->create_new(nullptr));
  EXPECT_TRUE(scene->show_properties(nullptr, nullptr, nullptr));
  EXPECT_FALSE(scene->is_animated());
  EXPECT_EQ(scene->get_file_reference_count(), 0);
  EXPECT_EQ(scene->get_file_reference(0), nullptr);
  Released<TestImage> image(new TestImage(kImageClass, "a", -1));
  EXPECT_EQ(image->get_super_class_id(), SuperClassIdC(0x2000001));

  // Equality needs the same class ID and the same full name, including directory and letter case.
  // Length does not matter: the first case lasts 1 tick against 5 and is still equal.
  struct Case {
    ImportableC* other;
    bool equal;
  } cases[] = {
      {new TestImportable(kSceneClass, "dir/Logo.png", 1), true},
      {new TestImportable(kSceneClass, "dir/logo.png", 5), false},
      {new TestImportable(kSceneClass, "other/Logo.png", 5), false},
      {new TestImportable(ClassIdC(0, 12), "dir/Logo.png", 5), false},
  };
  for (Case& c : cases) {
    EXPECT_EQ(scene->equals(c.other), c.equal) << c.other->get_file_name();
    // The table holds plain pointers, so each object is released by hand once its name can no
    // longer be printed.
    c.other->release();
  }
  EXPECT_FALSE(scene->equals(nullptr));
}

}  // namespace
