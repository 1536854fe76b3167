/*
 * Checks the parameter kinds against tables of expected results: virtual table positions, factory
 * defaults, clamping, labels, text, animation, undo and copying. A value goes in through set_value
 * and comes out through get_value; between them it lives as a static value and, for kinds with a
 * controller, as keys on that track, with the animated flag choosing which one answers. Where
 * set_value would alter what a test needs, keys are written straight onto the controller, or the
 * controller is replaced by a derived one. Released holds the parameters and gives them up at the
 * end of scope. Several tables match one_of_each by position, so its order and theirs must change
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "tests/engine/param_support.h"
#include "tests/support/vtable_slot.h"

namespace {

using namespace test_support;

// Pins virtual table positions, so inserting or reordering a virtual method shows up here. A
// derived class continues where its base stops: ParamC ends at 37 with get_parent, so the first
// new method of each parameter kind sits at 38, and ImageImportableC starts its own at 36 after
// equals at 35. An override keeps the position of its base, as get_super_class_id stays at 26 in
// both importable classes.
TEST(ParamSlots, EveryOperationAtItsPlace) {
  const SlotRow slots[] = {
      SLOT(ParamC, set_flags, 17), SLOT(ParamC, add_flags, 18), SLOT(ParamC, remove_flags, 19),
      SLOT(ParamC, toggle_flags, 20), SLOT(ParamC, get_flags, 21),
      SLOT(ParamC, set_int_property, 22), SLOT(ParamC, get_int_property, 23),
      SLOT(ParamC, get_type, 24), SLOT(ParamC, set_name, 25), SLOT(ParamC, get_name, 26),
      SLOT(ParamC, set_controller, 27), SLOT(ParamC, get_controller, 28),
      SLOT(ParamC, set_increment, 29), SLOT(ParamC, get_increment, 30),
      SLOT(ParamC, get_range, 31), SLOT(ParamC, set_id, 32), SLOT(ParamC, get_id, 33),
      SLOT(ParamC, set_style, 34), SLOT(ParamC, get_style, 35), SLOT(ParamC, set_parent, 36),
      SLOT(ParamC, get_parent, 37),
      SLOT(ParamIntC, create, 0), SLOT(ParamIntC, create_from, 6), SLOT(ParamIntC, load, 16),
      SLOT(ParamIntC, set_min_max, 38), SLOT(ParamIntC, get_min, 39), SLOT(ParamIntC, get_max, 40),
      SLOT(ParamIntC, clear_labels, 41), SLOT(ParamIntC, set_label, 42),
      SLOT(ParamIntC, add_label, 43), SLOT(ParamIntC, get_label_count, 44),
      SLOT(ParamIntC, get_label_name, 45), SLOT(ParamIntC, get_label_value, 46),
      SLOT(ParamIntC, remove_label, 47), SLOT(ParamIntC, set_value, 48),
      SLOT(ParamIntC, get_value, 49),
      SLOT(ParamFloatC, set_range, 38), SLOT(ParamFloatC, get_min, 39),
      SLOT(ParamFloatC, get_max, 40), SLOT(ParamFloatC, set_value, 41),
      SLOT(ParamFloatC, get_value, 42),
      SLOT(ParamVector2C, create, 0), SLOT(ParamVector2C, set_range, 38),
      SLOT(ParamVector2C, get_min, 39), SLOT(ParamVector2C, get_max, 40),
      SLOT(ParamVector2C, set_value, 41), SLOT(ParamVector2C, get_value, 42),
      SLOT(ParamVector3C, create_from, 6), SLOT(ParamVector3C, set_range, 38),
      SLOT(ParamVector3C, get_min, 39), SLOT(ParamVector3C, get_max, 40),
      SLOT(ParamVector3C, set_value, 41), SLOT(ParamVector3C, get_value, 42),
      SLOT(ParamColorC, set_value, 38), SLOT(ParamColorC, get_value, 39),
      SLOT(ParamTextC, set_value, 38), SLOT(ParamTextC, get_value, 39),
      SLOT(ParamFileC, create, 0), SLOT(ParamFileC, set_file, 38),
      SLOT(ParamFileC, get_file_time, 39), SLOT(ParamFileC, get_file, 40),
      SLOT(ParamFileC, get_super_class_filter, 41), SLOT(ParamFileC, get_class_filter, 42),
      SLOT(ParamFileC, set_super_class_filter, 43), SLOT(ParamFileC, set_class_filter, 44),
      SLOT(ParamFileC, set_time_offset, 45), SLOT(ParamFileC, set_time_scale, 46),
      SLOT(ParamFileC, get_time_offset, 47), SLOT(ParamFileC, get_time_scale, 48),
      SLOT(ParamFileC, get_file_duration, 49), SLOT(ParamFileC, get_file_start, 50),
      SLOT(ParamFileC, get_file_end, 51), SLOT(ParamFileC, file_changed, 52),
      SLOT(ParamFileC, add_file_references, 53), SLOT(ParamFileC, drop_rejected_files, -1),
      SLOT(ImportableC, get_file_name, 17), SLOT(ImportableC, import_file, 18),
      SLOT(ImportableC, create_new, 19), SLOT(ImportableC, show_properties, 20),
      SLOT(ImportableC, is_animated, 21), SLOT(ImportableC, initialize, 22),
      SLOT(ImportableC, unused_1, 23), SLOT(ImportableC, get_file_reference_count, 24),
      SLOT(ImportableC, get_file_reference, 25), SLOT(ImportableC, get_super_class_id, 26),
      SLOT(ImportableC, get_class_id, 27), SLOT(ImportableC, get_class_name, 28),
      SLOT(ImportableC, info_text, 29), SLOT(ImportableC, prepare_frame, 30),
      SLOT(ImportableC, get_duration, 31), SLOT(ImportableC, get_start_time, 32),
      SLOT(ImportableC, get_end_time, 33), SLOT(ImportableC, get_default_effect_class, 34),
      SLOT(ImportableC, equals, 35),
      SLOT(ImageImportableC, get_super_class_id, 26), SLOT(ImageImportableC, get_width, 36),
      SLOT(ImageImportableC, get_height, 37), SLOT(ImageImportableC, get_data_width, 38),
      SLOT(ImageImportableC, get_data_height, 39), SLOT(ImageImportableC, get_pitch, 40),
      SLOT(ImageImportableC, get_bits_per_pixel, 41), SLOT(ImageImportableC, get_data, 42),
      SLOT(ImageImportableC, bind_texture_with_flags, 43),
      SLOT(FileHandleC, set_importable, 18), SLOT(FileHandleC, set_save_index, 20),
      SLOT(FileHandleC, add_reference, 21), SLOT(FileHandleC, reset_references, 22),
      SLOT(FileHandleC, get_reference_count, 23), SLOT(FileHandleC, get_parent_value, 24),
      SLOT(FileHandleC, set_parent_value, 25), SLOT(FileHandleC, set_id, 27),
      SLOT(FileHandleC, get_name, 28), SLOT(FileHandleC, set_name, 29),
      SLOT(FileHandleC, set_flags, 30), SLOT(FileHandleC, add_flags, 31),
      SLOT(FileHandleC, remove_flags, 32), SLOT(FileHandleC, toggle_flags, 33),
  };
  expect_slots(slots);
}

// Every kind, made by its factory, for the tables below.
std::vector<Released<ParamC>> one_of_each() {
  // The ids run 1 to 7 and the styles 11 to 17 in the order of the type numbers, which lets
  // callers compute the expected values from the index as i + 1 and i + 11. A new kind has to keep
  // that pattern, and the seven-entry tables and loops below have to grow with it.
  const Vector2C v2(1, 2);
  const Vector3C v3(1, 2, 3);
  const ColorC c(0.25f, 0.5f, 0.75f, 1);
  std::vector<Released<ParamC>> all;
  all.emplace_back(new_param_int(nullptr, "I", 4, 1, 11, true, 0, 10, 2));
  all.emplace_back(new_param_float(nullptr, "F", 0.5f, 2, 12, true, 0, 1, 0.1f));
  all.emplace_back(new_param_vector2(nullptr, "V2", &v2, 3, 13, true, nullptr, nullptr, 0.5f));
  // The only kind with a controller that is made with false for its animation argument. It still
  // gets a controller; what changes is its flags, as the table in the next test shows.
  all.emplace_back(new_param_vector3(nullptr, "V3", &v3, 4, 14, false, nullptr, nullptr, 0.5f));
  all.emplace_back(new_param_color(nullptr, "C", &c, 5, 15, true));
  all.emplace_back(new_param_text(nullptr, "T", "hello", 6, 16));
  all.emplace_back(new_param_file(nullptr, "P", SuperClassIdC(0), ClassIdC(), 7, 17, true));
  return all;
}

TEST(ParamKinds, FactoriesSetTheCommonFields) {
  std::vector<Released<ParamC>> all = one_of_each();
  // Controller types are not the parameter types: text has no controller, marked here by -1, so
  // the file parameter has type 7 but controller type 6.
  const int controller_types[] = {1, 2, 3, 4, 5, -1, 6};
  // Bit 0x200 appears just in the five kinds made with true, and 0x400 just in the integer and the
  // float, which were given unequal bounds. The integer's 0x680 is thus 0x400 + 0x200 + 0x80,
  // while the three-vector, made with false and no bounds, is left with 0x80.
  const uint32_t flags[] = {0x680, 0x680, 0x280, 0x80, 0x280, 0x80, 0xA80};
  for (int i = 0; i < 7; ++i) {
    ParamC* p = all[i].get();
    SCOPED_TRACE(p->get_name());
    EXPECT_EQ(p->get_type(), i + 1);
    EXPECT_EQ(p->get_id(), i + 1);
    EXPECT_EQ(p->get_style(), i + 11);
    EXPECT_EQ(p->get_flags(), flags[i]);
    // No factory argument supplies this number, so it is a default shared by all seven kinds.
    EXPECT_EQ(p->get_int_property(), 60);
    if (controller_types[i] < 0) {
      EXPECT_EQ(p->get_controller(), nullptr);
    } else {
      ASSERT_NE(p->get_controller(), nullptr);
      EXPECT_EQ(p->get_controller()->get_type(), controller_types[i]);
      // The track exists from the start but is empty; keys come later, from set_value or add_key.
      EXPECT_EQ(p->get_controller()->get_key_count(), 0);
    }
  }
}

TEST(ParamKinds, IncrementAndRangeTable) {
  std::vector<Released<ParamC>> all = one_of_each();
  struct Case {
    float set_to, increment;
    bool clamps;
    std::vector<float> min, max;
  } cases[] = {
      {3.9f, 3, true, {0}, {10}},               // integer: truncated
      {0.25f, 0.25f, true, {0}, {1}},           // float
      {0.25f, 0.25f, false, {0, 0}, {0, 0}},    // vectors without a range
      {0.25f, 0.25f, false, {0, 0, 0}, {0, 0, 0}},
      {5, 0.00390625f, true, {0, 0, 0, 0}, {1, 1, 1, 1}},  // colour: fixed
      {5, 1, false, {}, {}},                    // text
      {5, 1, false, {}, {}},                    // file
  };
  for (int i = 0; i < 7; ++i) {
    ParamC* p = all[i].get();
    SCOPED_TRACE(p->get_name());
    p->set_increment(cases[i].set_to);
    EXPECT_EQ(p->get_increment(), cases[i].increment);
    // The -7 is a marker no kind answers, so an element that get_range did not write can be told
    // from a real bound of 0.
    std::vector<float> min(4, -7), max(4, -7);
    EXPECT_EQ(p->get_range(min.data(), max.data()), cases[i].clamps);
    // The length of the expected list is the number of components: 1 for a number, 4 for a colour,
    // 0 for text and file. The vectors without a range still write zeros for their components
    // although get_range returns false.
    size_t n = cases[i].min.size();
    EXPECT_EQ(std::vector<float>(min.begin(), min.begin() + n), cases[i].min);
    EXPECT_EQ(std::vector<float>(max.begin(), max.begin() + n), cases[i].max);
    // Nothing written past the range.
    for (size_t c = n; c < 4; ++c) EXPECT_EQ(min[c], -7);
  }
}

TEST(ParamKinds, FlagsAndIntProperty) {
  Released<ParamFloatC> p(new_param_float(nullptr, "F", 0, 1, 0, false, 0, 0, 0.01f));
  // set_flags replaces the whole field, dropping what the factory stored. From there 0x1 becomes
  // 0x7 by adding 0x6, 0x5 by removing 0x2, and 0xC by toggling 0x9, which clears bit 0x1 and sets
  // 0x8.
  p->set_flags(0x1);
  p->add_flags(0x6);
  p->remove_flags(0x2);
  p->toggle_flags(0x9);
  EXPECT_EQ(p->get_flags(), 0xCu);
  // The property has a floor of 1: both 0 and -5 are stored as 1, while 1 and 77 pass unchanged.
  for (int value : {0, -5, 1, 77}) {
    p->set_int_property(value);
    EXPECT_EQ(p->get_int_property(), value < 1 ? 1 : value);
  }
}

// A plug-in class may override get_flags; every kind must then answer from
// what the override says, not from the stored field.
template <class Kind>
class ForcedFlags : public Kind {
 public:
  using Kind::Kind;
  // Until forcing is set this answers the stored flags, so the setup steps behave as on an
  // ordinary parameter.
  uint32_t get_flags() override { return forcing ? forced : Kind::get_flags(); }
  bool forcing = false;
  uint32_t forced = 0;

 protected:
  // Being protected, it keeps test code from placing such an object on the stack or deleting it
  // directly; the tests hold it in Released instead.
  ~ForcedFlags() override {}
};

// Gives the parameter a key holding `keyed` and a static value `plain`
// (animated flag stored clear), then checks get_value under forced flags:
// animated answers the key, not animated the static value, whatever is
// stored.
template <class Kind, class Set, class Get>
void check_forced_flags(const char* kind, ForcedFlags<Kind>* p, Set set, Get get) {
  // The keyed value has to be set first. Setting an animated parameter also updates its static
  // value, so in the reverse order the key's value would overwrite the plain one and both answers
  // would look the same.
  p->add_flags(kParamAnimated);
  set(p, true);
  // With the flag stored clear, the second set leaves the key alone and changes only the static
  // value.
  p->remove_flags(kParamAnimated);
  set(p, false);
  p->forcing = true;
  // The qualified call reads the stored field past the override; an ordinary call would return
  // forced itself now that forcing is on. The stored bit is still clear here, so only a get_value
  // that asks the virtual get_flags finds the key.
  p->forced = p->ParamC::get_flags() | kParamAnimated;
  EXPECT_TRUE(get(p, true)) << kind << ": an override saying animated";
  // Now the opposite disagreement: the bit is stored set while the override reports it clear, and
  // the static value must answer.
  p->add_flags(kParamAnimated);
  p->forced = p->ParamC::get_flags() & ~kParamAnimated;
  EXPECT_TRUE(get(p, false)) << kind << ": an override saying not animated";
}

TEST(ParamFlags, EveryKindAsksGetFlags) {
  {
    // Equal bounds of 0 and 0 mean no clamping, so 7 and 3 come back as given. Both differ from
    // the initial 0, so a set that did nothing would be noticed.
    Released<ForcedFlags<ParamIntC>> p(
        new ForcedFlags<ParamIntC>(nullptr, "i", 0, 1, 0, true, 0, 0, 1));
    check_forced_flags(
        "int", p.get(),
        [](ParamIntC* q, bool keyed) {
          const int v = keyed ? 7 : 3;
          q->set_value(0, &v);
        },
        [](ParamIntC* q, bool keyed) {
          int v = 0;
          // The only key is at time 0, so time 10 lies past it and the track answers that key's
          // value.
          q->get_value(10, &v);
          return v == (keyed ? 7 : 3);
        });
  }
  {
    Released<ForcedFlags<ParamFloatC>> p(
        new ForcedFlags<ParamFloatC>(nullptr, "f", 0, 1, 0, true, 0, 0, 0.1f));
    check_forced_flags(
        "float", p.get(),
        [](ParamFloatC* q, bool keyed) {
          const float v = keyed ? 7.5f : 3.5f;
          q->set_value(0, &v);
        },
        [](ParamFloatC* q, bool keyed) {
          float v = 0;
          q->get_value(10, &v);
          return v == (keyed ? 7.5f : 3.5f);
        });
  }
  {
    Released<ForcedFlags<ParamVector2C>> p(new ForcedFlags<ParamVector2C>(
        nullptr, "v2", Vector2C(0, 0), 1, 0, true, Vector2C(0, 0), Vector2C(0, 0), 0.1f));
    check_forced_flags(
        "vector2", p.get(),
        [](ParamVector2C* q, bool keyed) {
          const Vector2C v = keyed ? Vector2C(7, 8) : Vector2C(3, 4);
          q->set_value(0, &v);
        },
        [](ParamVector2C* q, bool keyed) {
          Vector2C v(0, 0);
          q->get_value(10, &v);
          return v.x == (keyed ? 7 : 3) && v.y == (keyed ? 8 : 4);
        });
  }
  {
    const Vector3C zero(0, 0, 0);
    Released<ForcedFlags<ParamVector3C>> p(
        new ForcedFlags<ParamVector3C>(nullptr, "v3", zero, 1, 0, true, zero, zero, 0.1f));
    check_forced_flags(
        "vector3", p.get(),
        [](ParamVector3C* q, bool keyed) {
          const Vector3C v = keyed ? Vector3C(7, 8, 9) : Vector3C(3, 4, 5);
          q->set_value(0, &v);
        },
        [](ParamVector3C* q, bool keyed) {
          Vector3C v(0, 0, 0);
          q->get_value(10, &v);
          // One component is enough to tell the two values apart, since z is 9 in the key and 5 in
          // the static value.
          return v.z == (keyed ? 9 : 5);
        });
  }
  {
    Released<ForcedFlags<ParamColorC>> p(
        new ForcedFlags<ParamColorC>(nullptr, "c", ColorC(0, 0, 0, 1), 1, 0, true));
    check_forced_flags(
        "colour", p.get(),
        [](ParamColorC* q, bool keyed) {
          // Colours are clamped to 0..1 when set, so pairs such as 7 and 3 would both end up as 1.
          // Red for the key and blue for the static value stay distinct within that range.
          const ColorC v = keyed ? ColorC(1, 0, 0, 1) : ColorC(0, 0, 1, 1);
          q->set_value(0, &v);
        },
        [](ParamColorC* q, bool keyed) {
          ColorC v(0, 0, 0, 0);
          q->get_value(10, &v);
          return v.r == (keyed ? 1 : 0) && v.b == (keyed ? 0 : 1);
        });
  }
  {
    // Text has no track: it answers its text under any flags.
    Released<ForcedFlags<ParamTextC>> p(new ForcedFlags<ParamTextC>(nullptr, "t", "old", 1, 0));
    check_forced_flags(
        "text", p.get(),
        [](ParamTextC* q, bool keyed) {
          // The keyed round sets nothing, so the text changes from "old" to "plain" only in the
          // second set, and the getter expects "plain" both times.
          if (!keyed) q->set_value(0, "plain");
        },
        [](ParamTextC* q, bool) { return std::string(q->get_value(10, nullptr, 0)) == "plain"; });
  }
  {
    // Declared before the parameter and therefore destroyed after it, so the handles and
    // importables outlive the parameter that refers to them.
    FileTable table;
    FileHandleC* keyed_file = table.add(new TestImportable(ClassIdC(0, 11), "k", 10));
    FileHandleC* plain_file = table.add(new TestImportable(ClassIdC(0, 11), "p", 10));
    // A super class filter of 0 and a default ClassIdC let both test importables through; a filter
    // that refused them would make set_file fail here for reasons unrelated to the flags.
    Released<ForcedFlags<ParamFileC>> p(
        new ForcedFlags<ParamFileC>(nullptr, "file", 0, ClassIdC(), 1, 0, true));
    check_forced_flags(
        "file", p.get(),
        [&](ParamFileC* q, bool keyed) { q->set_file(0, keyed ? keyed_file : plain_file); },
        [&](ParamFileC* q, bool keyed) {
          return q->get_file(10) == (keyed ? keyed_file : plain_file);
        });
  }
}

TEST(ParamValues, FactoryClampTable) {
  struct Case {
    int value, min, max, stored;
    bool clamps;
  } cases[] = {
      {7, 0, 0, 7, false}, {15, 0, 10, 10, true}, {-3, 0, 10, 0, true}, {-3, 5, 5, -3, false},
      // min above max: first raised to min, then lowered to max.
      {3, 10, 0, 0, true},
  };
  for (const Case& c : cases) {
    Released<ParamIntC> p(new_param_int(nullptr, "I", c.value, 1, 0, false, c.min, c.max, 1));
    // Starts at 99, which is no expected result, so a get_value that writes nothing fails in each
    // row.
    int v = 99;
    p->get_value(0, &v);
    EXPECT_EQ(v, c.stored) << c.value << " in " << c.min << ".." << c.max;
    // Equal bounds, whatever their value, mean no range: -3 with 5..5 stays -3 and the clamp flag
    // is clear. Unequal bounds set the flag even when they are reversed.
    EXPECT_EQ((p->get_flags() & kParamClamp) != 0, c.clamps);
  }
  const Vector2C v2(-1, 5), lo2(0, 0), hi2(2, 2);
  Released<ParamVector2C> p2(new_param_vector2(nullptr, "V", &v2, 1, 0, false, &lo2, &hi2, 0.1f));
  Vector2C out2;
  p2->get_value(0, &out2);
  // Each component is held to its own bounds: x rises from -1 to 0 and y drops from 5 to 2.
  EXPECT_EQ(out2, Vector2C(0, 2));
  // Equal vectors switch clamping off; the value is then kept as set.
  p2->set_range(&hi2, &hi2);
  EXPECT_EQ(p2->get_flags() & kParamClamp, 0u);
  // The same vector that the factory changed to (0, 2) now comes back as (-1, 5), because the flag
  // was cleared by the equal bounds.
  p2->set_value(0, &v2);
  p2->get_value(0, &out2);
  EXPECT_EQ(out2, v2);
}

TEST(ParamValues, ColourIsAlwaysClampedWhenSetButStoredAsGivenByTheFactory) {
  const ColorC wild(1.2f, -0.5f, 0.5f, 2);
  Released<ParamColorC> p(new_param_color(nullptr, "C", &wild, 1, 0, false));
  ColorC out(0, 0, 0, 0);
  p->get_value(0, &out);
  // The factory's value passes through unchanged, and get_value does not clamp a static colour
  // either, or 1.2 would read as 1.
  EXPECT_EQ(std::vector<float>({out.r, out.g, out.b, out.a}),
            std::vector<float>({1.2f, -0.5f, 0.5f, 2}));
  p->set_flags(0);  // whatever the flags
  // Here the limits apply: 1.2 becomes 1, -0.5 becomes 0, 0.5 stays and the alpha of 2 becomes 1.
  p->set_value(0, &wild);
  p->get_value(0, &out);
  EXPECT_EQ(std::vector<float>({out.r, out.g, out.b, out.a}),
            std::vector<float>({1, 0, 0.5f, 1}));
}

// Each component of an animated three-vector clamped by its own bounds:
// below the minimum it becomes the minimum, then above the maximum the
// maximum (so a reversed range gives the maximum); NaN and a zero of either
// sign pass as they are.
TEST(ParamValues, AnimatedThreeVectorIsClampedPerComponent) {
  // NaN compares false with both bounds, so a clamp written as two comparisons leaves it alone.
  // Replacing them with library minimum and maximum calls could turn it into a bound, which the
  // third row would catch.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vector3C min, max, key, expected;
  } cases[] = {
      {{-1, 0, -2}, {1, 2, 3}, {-5, 1, 7}, {-1, 1, 3}},
      {{-1, 0, -2}, {1, 2, 3}, {5, -3, -2}, {1, 0, -2}},
      {{-1, 0, -2}, {1, 2, 3}, {nan, 2.5f, nan}, {nan, 2, nan}},
      {{0, 0, 0}, {0, 1, 0}, {-0.0f, 0.0f, 0.5f}, {-0.0f, 0.0f, 0}},
      {{3, -1, 4}, {1, 1, 5}, {2, 0.5f, 4.5f}, {1, 0.5f, 4.5f}},
  };
  // Plain equality is not enough for these rows: NaN differs from itself, and 0 equals -0, so the
  // signs are compared as well.
  auto same = [](float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
  };
  for (const Case& c : cases) {
    const Vector3C zero(0, 0, 0);
    Released<ParamVector3C> p(new_param_vector3(nullptr, "P", &zero, 1, 0, true, &c.min, &c.max, 0.01f));
    // The clamp flag belongs to the whole vector. In the fourth row x and z have equal bounds but
    // y runs 0..1, so clamping is on, and z is cut from 0.5 to 0.
    ASSERT_NE(p->get_flags() & kParamClamp, 0u);
    p->add_flags(kParamAnimated);
    const float values[4] = {c.key.x, c.key.y, c.key.z, 0};
    // The key is written directly because set_value clamps before it stores; this way the
    // out-of-range value reaches the track and get_value has to clamp it.
    static_cast<FloatKeyC*>(p->get_controller()->add_key(0))->set_values(values);
    Vector3C out(9, 9, 9);
    p->get_value(0, &out);
    EXPECT_TRUE(same(out.x, c.expected.x) && same(out.y, c.expected.y) && same(out.z, c.expected.z))
        << "key " << c.key.x << " " << c.key.y << " " << c.key.z << ": " << out.x << " " << out.y << " " << out.z;
  }
}

TEST(ParamValues, AnimatedValuesAreClampedOnlyWithTheFlag) {
  Released<ParamFloatC> p(new_param_float(nullptr, "F", 0.5f, 1, 0, true, 0, 1, 0.01f));
  p->add_flags(kParamAnimated);
  // A key whose value lies outside the range, put there directly.
  FloatKeyC* key = static_cast<FloatKeyC*>(p->get_controller()->add_key(10));
  const float wild = 1.5f;
  key->set_values(&wild);
  float v = 0;
  p->get_value(10, &v);
  EXPECT_EQ(v, 1.0f);
  p->remove_flags(kParamClamp);
  p->get_value(10, &v);
  EXPECT_EQ(v, 1.5f);
  // Not animated: the static value.
  p->remove_flags(kParamAnimated);
  p->get_value(10, &v);
  // Writing to the key directly did not touch the static value, which is still the 0.5 given to
  // the factory.
  EXPECT_EQ(v, 0.5f);

  Released<ParamColorC> c(new_param_color(nullptr, "C", nullptr, 1, 0, true));
  // set_flags leaves just the animated bit, so no clamp flag is stored, yet the colour read from
  // the track is still limited: 2 becomes 1 and -1 becomes 0.
  c->set_flags(kParamAnimated);
  const float over[4] = {2, -1, 0.25f, 1};
  static_cast<FloatKeyC*>(c->get_controller()->add_key(0))->set_values(over);
  ColorC out(0, 0, 0, 0);
  c->get_value(0, &out);
  EXPECT_EQ(std::vector<float>({out.r, out.g, out.b, out.a}),
            std::vector<float>({1, 0, 0.25f, 1}));
}

// The animated flag alone does not select the track. With no keys there is nothing to sample, so
// get_value falls back to the static value instead of leaving the output at zero or clearing it.
TEST(ParamValues, AnimatedWithoutKeysAnswersTheStaticValue) {
  const Vector3C v(1, 2, 3);
  Released<ParamVector3C> p(new_param_vector3(nullptr, "V", &v, 1, 0, true, nullptr, nullptr, 1));
  p->add_flags(kParamAnimated);
  Vector3C out(0, 0, 0);
  p->get_value(5, &out);
  EXPECT_EQ(out, v);
}

// A track of a class derived from ControllerC keeps its own evaluation of
// each kind; only the plain track is sampled in the parameter's own frame.
class FixedTrack : public ControllerC {
 public:
  // The key is needed although its value is never used: an animated parameter whose track has no
  // keys answers its static value, and the overrides below would not be asked.
  explicit FixedTrack(int type) : ControllerC(type) { add_key(0); }
  void evaluate_int(int* out, int) override { *out = -3; }
  void evaluate_float(float* out, int) override { *out = 0.25f; }
  void evaluate_vector2(Vector2C* out, int) override { *out = Vector2C(0.5f, -0.5f); }
  void evaluate_vector3(Vector3C* out, int) override { *out = Vector3C(0.5f, 0.25f, -0.25f); }
  void evaluate_color(ColorC* out, int) override { *out = ColorC(0.1f, 0.2f, 0.3f, 0.4f); }
};

TEST(ParamValues, TracksOfDerivedClassesAnswerThroughTheirOwnEvaluation) {
  // The bounds here and on the float enclose the fixed answers, -3 and 0.25, so clamping cannot
  // hide where a value came from.
  Released<ParamIntC> i(new_param_int(nullptr, "I", 0, 1, 0, true, -10, 10, 1));
  Released<ParamFloatC> f(new_param_float(nullptr, "F", 0, 1, 0, true, -1, 1, 0.01f));
  Released<ParamVector2C> v2(new_param_vector2(nullptr, "V2", nullptr, 1, 0, true, nullptr, nullptr, 1));
  Released<ParamVector3C> v3(new_param_vector3(nullptr, "V3", nullptr, 1, 0, true, nullptr, nullptr, 1));
  Released<ParamColorC> c(new_param_color(nullptr, "C", nullptr, 1, 0, true));
  ParamC* params[] = {i.get(), f.get(), v2.get(), v3.get(), c.get()};
  const int types[] = {CONTROLLER_INT, CONTROLLER_FLOAT, CONTROLLER_VECTOR2, CONTROLLER_VECTOR3, CONTROLLER_COLOR};
  for (int k = 0; k < 5; ++k) {
    // The old track must be released before the swap, while get_controller still returns it;
    // afterwards the call would reach the new one. The new track is handed over to the parameter,
    // and the test does not release it.
    params[k]->get_controller()->release();
    params[k]->set_controller(new FixedTrack(types[k]));
    params[k]->add_flags(kParamAnimated);
  }
  int iv = 0;
  float fv = 0;
  Vector2C v2v(0, 0);
  Vector3C v3v(0, 0, 0);
  ColorC cv(0, 0, 0, 0);
  i->get_value(5, &iv);
  f->get_value(5, &fv);
  v2->get_value(5, &v2v);
  v3->get_value(5, &v3v);
  c->get_value(5, &cv);
  EXPECT_EQ(iv, -3);
  EXPECT_EQ(fv, 0.25f);
  EXPECT_EQ(v2v, Vector2C(0.5f, -0.5f));
  EXPECT_EQ(v3v, Vector3C(0.5f, 0.25f, -0.25f));
  EXPECT_EQ(std::vector<float>({cv.r, cv.g, cv.b, cv.a}), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(ParamLabels, SortedUniqueAndBounded) {
  Released<ParamIntC> p(new_param_int(nullptr, "I", 0, 1, 0, false, 0, 0, 1));
  // Added as 5, 1, 3 so that the ascending order checked below cannot come from the order of
  // insertion.
  p->add_label(5, "five");
  p->add_label(1, "one");
  p->add_label(3, "three");
  // Naming an existing value replaces its text without adding a label, and a null name is stored
  // as an empty string. Five calls therefore leave four labels.
  p->set_label(3, std::string("drei"));
  p->add_label(7, nullptr);
  ASSERT_EQ(p->get_label_count(), 4);
  const int values[] = {1, 3, 5, 7};
  const char* names[] = {"one", "drei", "five", ""};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->get_label_value(i), values[i]);
    EXPECT_STREQ(p->get_label_name(i), names[i]);
  }
  // An index out of range answers null for the name and 0 for the value. The first index past the
  // end is 4, equal to the count. Since 0 could also be a real label value, the null name is the
  // clearer sign.
  for (int bad : {-1, 4, 1 << 30}) {
    EXPECT_EQ(p->get_label_name(bad), nullptr);
    EXPECT_EQ(p->get_label_value(bad), 0);
  }
  p->remove_label(4);  // no such label
  // The argument is a label's value, not its index. Removing 3 from 1, 3, 5, 7 leaves 1, 5, 7, so
  // index 1 now holds 5; removing by index would have dropped 7 and left 3 there.
  p->remove_label(3);
  EXPECT_EQ(p->get_label_count(), 3);
  EXPECT_EQ(p->get_label_value(1), 5);
  p->clear_labels();
  EXPECT_EQ(p->get_label_count(), 0);
}

TEST(ParamText, BoundedCopyAlwaysTerminates) {
  Released<ParamTextC> p(new_param_text(nullptr, "T", "abcdef", 1, 0));
  struct Case {
    int size;
    // The size includes the terminator: 4 leaves room for "abc", 7 fits all six letters exactly,
    // and 1 holds nothing but the terminator.
    const char* copied;
  } cases[] = {{4, "abc"}, {7, "abcdef"}, {100, "abcdef"}, {1, ""}};
  for (const Case& c : cases) {
    // One byte longer than the size passed on, so the last element shows a write past the end. The
    // returned pointer gives the full text however short the copy is.
    std::vector<char> buffer(c.size + 1, 'x');
    EXPECT_STREQ(p->get_value(0, buffer.data(), c.size), "abcdef");
    EXPECT_STREQ(buffer.data(), c.copied) << c.size;
    EXPECT_EQ(buffer[c.size], 'x') << "written past the size " << c.size;
  }
  // With no room even for a terminator, the buffer is left untouched and the text is still
  // returned.
  for (int size : {0, -3}) {
    char untouched[2] = {'x', 'x'};
    EXPECT_STREQ(p->get_value(0, untouched, size), "abcdef");
    EXPECT_EQ(untouched[0], 'x');
  }
  EXPECT_STREQ(p->get_value(0, nullptr, 10), "abcdef");
  // A null text is stored as an empty one, so readers get a valid string rather than null.
  p->set_value(0, nullptr);
  EXPECT_STREQ(p->get_value(0, nullptr, 0), "");
}

// An effect that records the changes its gizmo passes on, with one gizmo
// holding the parameter under test.
struct Reporting {
  // Keep this declared before the parameter in a test: the parameter is then released first, while
  // the effect that owns its gizmo still exists.
  Released<TestEffect> effect{new TestEffect};
  ParamGizmoC* gizmo() { return effect->gizmo(); }
};

TEST(ParamAnimation, SetValueAddsOrEditsTheKeyAndReportsOnce) {
  Reporting r;
  Released<ParamFloatC> p(new_param_float(r.gizmo(), "F", 0, 9, 0, true, 0, 0, 0.01f));
  p->add_flags(kParamAnimated);
  ControllerC* c = p->get_controller();
  float v = 0;
  p->set_value(0, &v);
  v = 10;
  p->set_value(100, &v);
  ASSERT_EQ(c->get_key_count(), 2);
  EXPECT_EQ(c->get_key(1)->get_flags() & kKeySmooth, kKeySmooth);
  // Adding the two keys may have been reported too; clearing the list makes the count below cover
  // the edit alone.
  r.effect->changes.clear();

  // An existing time changes that key only; tangents follow the new value.
  v = 30;
  EXPECT_EQ(p->set_value(100, &v), 0);
  ASSERT_EQ(c->get_key_count(), 2);
  float first = -1, second = -1;
  static_cast<FloatKeyC*>(c->get_key(0))->get_values(&first);
  static_cast<FloatKeyC*>(c->get_key(1))->get_values(&second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 30);
  ASSERT_EQ(r.effect->changes.size(), 1u);
  // The 9 is the id given to the factory and the 100 is the time of the edit, so one call gives
  // one report that names the parameter and the moment.
  EXPECT_EQ(r.effect->changes[0], (ChangeS{3, 9, 100}));
  // Two smooth keys: tangents (1 - tension) x 30 at both ends; at a quarter
  // of the way the Hermite weights give 0.15625 x 30 + 0.140625 x 30 -
  // 0.046875 x 30 = 7.5 (stale tangents of 10 would give 5.625).
  p->get_value(25, &v);
  EXPECT_FLOAT_EQ(v, 7.5f);
  p->get_value(50, &v);
  // Halfway, the equal tangents cancel: 0.5 x 30 + 0.125 x 30 - 0.125 x 30 = 15.
  EXPECT_FLOAT_EQ(v, 15.0f);
  // The static value follows too.
  p->remove_flags(kParamAnimated);
  p->get_value(25, &v);
  EXPECT_EQ(v, 30);
}

TEST(ParamAnimation, KeyEditsRunInsideTheUndoPairs) {
  Released<ParamIntC> p(new_param_int(nullptr, "I", 0, 1, 0, true, 0, 10, 1));
  p->add_flags(kParamAnimated);
  RecordingUndo undo;
  p->set_undo(&undo);
  int v = 12;
  // The 12 lies above the maximum and is cut to 10 before the key is stored, as the read at the
  // end confirms.
  p->set_value(40, &v);
  ControllerC* c = p->get_controller();
  ASSERT_EQ(c->get_key_count(), 1);
  // The controller's and the key's receivers are back to none afterwards.
  EXPECT_EQ(c->get_undo(), nullptr);
  EXPECT_EQ(c->get_key(0)->get_undo(), nullptr);
  // Snapshots of the controller and the key, and the key's arrival.
  EXPECT_GE(undo.snapshots.size(), 2u);
  ASSERT_EQ(undo.changes.size(), 1u);
  EXPECT_EQ(undo.changes[0], (std::pair<EditableC*, int>(c->get_key(0), kUndoAdded)));
  // The key holds the clamped value, as an integer key holds.
  int out = 0;
  p->get_value(40, &out);
  EXPECT_EQ(out, 10);
  EXPECT_EQ(c->get_key(0)->get_flags() & kKeyHold, kKeyHold);
}

TEST(ParamAnimation, ColourKeysGetAllFourChannels) {
  Released<ParamColorC> c(new_param_color(nullptr, "C", nullptr, 1, 0, true));
  c->add_flags(kParamAnimated);
  // All channels lie within 0..1, so clamping changes none of them, and each is different, so a
  // swapped or dropped alpha shows.
  const ColorC colour(0.1f, 0.2f, 0.3f, 0.4f);
  c->set_value(0, &colour);
  float values[4] = {};
  static_cast<FloatKeyC*>(c->get_controller()->get_key(0))->get_values(values);
  EXPECT_EQ(std::vector<float>(values, values + 4), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));

}

TEST(ParamCopies, CopyDuplicatesTheKeysRestoreSharesThem) {
  std::vector<Released<ParamC>> all = one_of_each();
  for (Released<ParamC>& original : all) {
    ParamC* p = original.get();
    SCOPED_TRACE(p->get_name());
    // One key gives the copy something to duplicate; text has no controller and skips these steps.
    if (ControllerC* c = p->get_controller()) c->add_key(10);
    Released<ParamC> copy(static_cast<ParamC*>(p->duplicate()));
    EXPECT_EQ(copy->get_type(), p->get_type());
    EXPECT_STREQ(copy->get_name(), p->get_name());
    EXPECT_EQ(copy->get_flags(), p->get_flags());
    EXPECT_EQ(copy->get_style(), p->get_style());
    // clone makes a snapshot that shares the controller, while duplicate makes its own controller
    // and its own key objects. An edit to a shared key is therefore seen by the snapshot too, but
    // not by the copy.
    Released<ParamC> snapshot(static_cast<ParamC*>(p->clone()));
    EXPECT_EQ(snapshot->get_controller(), p->get_controller());
    if (p->get_controller()) {
      ASSERT_NE(copy->get_controller(), nullptr);
      EXPECT_NE(copy->get_controller(), p->get_controller());
      EXPECT_EQ(copy->get_controller()->get_key_count(), 1);
      EXPECT_NE(copy->get_controller()->get_key(0), p->get_controller()->get_key(0));
    }
    // A snapshot's deep copy gets its own controller and leaves the shared one alone.
    Released<ParamC> other(static_cast<ParamC*>(p->duplicate()));
    // The second key makes the source differ from the original, 2 keys against 1, so the counts
    // below tell which controller was changed.
    if (ControllerC* c = other->get_controller()) c->add_key(20);
    // The snapshot still shares its controller with the original at this point. The copy has to
    // give it a new one; filling the shared one in place would leave the original with two keys as
    // well.
    snapshot->copy(other.get());
    if (p->get_controller()) {
      EXPECT_EQ(p->get_controller()->get_key_count(), 1);
      EXPECT_NE(snapshot->get_controller(), p->get_controller());
      EXPECT_EQ(snapshot->get_controller()->get_key_count(), 2);
    }
  }
  // Releasing the snapshots and copies before the originals released nothing
  // twice: the sanitizer build checks.
}

TEST(ParamCopies, ValueFieldsAndLabelsTravel) {
  Released<ParamIntC> p(new_param_int(nullptr, "I", 4, 1, 0, false, 0, 10, 2));
  p->add_label(2, "two");
  Released<ParamIntC> copy(static_cast<ParamIntC*>(p->duplicate()));
  int v = 0;
  copy->get_value(0, &v);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(copy->get_min(), 0);
  EXPECT_EQ(copy->get_max(), 10);
  EXPECT_EQ(copy->get_increment(), 2);
  EXPECT_STREQ(copy->get_label_name(0), "two");
  Released<ParamTextC> t(new_param_text(nullptr, "T", "words", 1, 0));
  // A text has no track, so its snapshot must carry the words themselves.
  Released<ParamTextC> t2(static_cast<ParamTextC*>(t->clone()));
  EXPECT_STREQ(t2->get_value(0, nullptr, 0), "words");
}

}  // namespace
