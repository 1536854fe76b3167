// The Border, Render and Blur gizmos: their parameter tables, the order and
// contents of their chunks, and round trips of every value.
#include <vector>

#include "tests/plugins/image/extended/extended_support.h"

using namespace xi_test;

namespace {

// One expected parameter. The type numbers are those the support helpers use: 1 for int, 2 for
// float, 3 for a two-part vector and 5 for a colour.
struct SpecRow {
  int id;
  const char* name;
  int type;
};

// A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on with
// its own checks. The helper must return void for ASSERT to compile.
void expect_params(GizmoC* gizmo, const std::vector<SpecRow>& rows) {
  ASSERT_EQ(gizmo->get_param_count(), int(rows.size()));
  for (const SpecRow& row : rows) {
    ParamC* param = gizmo->get_param(row.id);
    ASSERT_NE(param, nullptr) << row.name;
    EXPECT_EQ(param->get_id(), row.id) << row.name;
    EXPECT_STREQ(param->get_name(), row.name);
    EXPECT_EQ(param->get_type(), row.type) << row.name;
    EXPECT_TRUE(param->get_flags() & kParamAnimatable) << row.name;
    EXPECT_EQ(param->get_parent(), gizmo) << row.name;
  }
  // The position just past the table and a negative one both have to give null, so loops and
  // lookups may probe the ends.
  EXPECT_EQ(gizmo->get_param(int(rows.size())), nullptr);
  EXPECT_EQ(gizmo->get_param(-1), nullptr);
}

TEST(BorderGizmo, ParametersAndDefaults) {
  auto effect = new_effect();
  auto* border = static_cast<BorderGizmoC*>(effect->get_gizmo(3));
  EXPECT_STREQ(border->get_name(), "Border");
  expect_params(border, {{0, "Border", 1}, {1, "Color", 5}, {2, "Size", 1}, {3, "UL Shift", 3},
                         {4, "UR Shift", 3}, {5, "BR Shift", 3}, {6, "BL Shift", 3}});
  auto* size = param_of<ParamIntC>(border, BorderGizmoC::SIZE, 1);
  EXPECT_EQ(get_int(border, BorderGizmoC::SIZE), 2);
  EXPECT_EQ(size->get_max(), 10000);
  auto* on = param_of<ParamIntC>(border, BorderGizmoC::BORDER, 1);
  ASSERT_EQ(on->get_label_count(), 2);
  EXPECT_STREQ(on->get_label_name(1), "Enabled");
  // The enabled state is read from what update stored for the given time, not from the parameter,
  // so update has to come first.
  border->update(0);
  EXPECT_FALSE(border->enabled());
}

// The gizmo holds two sets of values: the parameters, and the working values that update takes
// from them for drawing. The accessors read the second set.
TEST(BorderGizmo, UpdateKeepsItsValuesWhileOff) {
  auto effect = new_effect();
  auto* border = static_cast<BorderGizmoC*>(effect->get_gizmo(3));
  set_int(border, BorderGizmoC::BORDER, 1);
  set_int(border, BorderGizmoC::SIZE, 7);
  set_vector(border, BorderGizmoC::BL_SHIFT, Vector2C(1, 2));
  set_vector(border, BorderGizmoC::UL_SHIFT, Vector2C(3, 4));
  border->update(0);
  EXPECT_TRUE(border->enabled());
  EXPECT_EQ(border->size(), 7);
  // Working shifts are numbered differently from the parameters: BL Shift is parameter 6 but
  // working shift 0, and UL Shift is parameter 3 but working shift 3.
  EXPECT_EQ(border->shift(0).x, 1);  // lower-left first
  EXPECT_EQ(border->shift(3).y, 4);  // upper-left last
  set_int(border, BorderGizmoC::BORDER, 0);
  set_int(border, BorderGizmoC::SIZE, 9);
  // With the border off, update refreshes the switch and leaves the rest alone: the size parameter
  // is now 9, yet size() still gives the 7 taken while it was on.
  border->update(0);
  EXPECT_FALSE(border->enabled());
  EXPECT_EQ(border->size(), 7);
}

TEST(BorderGizmo, StoresBLBeforeBRAndRoundTripsFourShifts) {
  auto effect = new_effect();
  GizmoC* border = effect->get_gizmo(3);
  // Eight different numbers, so that a swapped corner or a swapped x and y shows up after loading.
  const Vector2C shifts[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};  // UL, UR, BR, BL (ids 3 to 6)
  for (int k = 0; k < 4; ++k) set_vector(border, 3 + k, shifts[k]);
  set_int(border, BorderGizmoC::BORDER, 1);
  set_colour(border, BorderGizmoC::COLOR, ColorC(0.25f, 0.5f, 0.75f, 1));
  set_int(border, BorderGizmoC::SIZE, 12);
  border->set_name("Frame");

  const Bytes bytes = save_bytes(border);
  const std::vector<ChunkS> chunks = children(bytes);
  EXPECT_EQ(ids_of(chunks), (std::vector<uint32_t>{0x1000, 0x5000, 0x3000, 0x7000, 0x8000, 0x8001, 0x8002, 0x8003}));
  for (const ChunkS& c : chunks) EXPECT_EQ(c.version, 2u) << std::hex << c.id;
  // Stored order differs from parameter order for the last two corners. BL Shift is parameter 6
  // and holds (7, 8), but its chunk comes before that of BR Shift, parameter 5 with (5, 6). A
  // round trip alone would still pass if save and load both changed the order, so the raw bytes
  // are searched.
  EXPECT_TRUE(holds_floats(bytes, chunks[6], {7, 8}));  // 0x8002: "BL Shift"
  EXPECT_TRUE(holds_floats(bytes, chunks[7], {5, 6}));  // 0x8003: "BR Shift"

  auto other = new_effect();
  GizmoC* loaded = other->get_gizmo(3);
  EXPECT_EQ(load_bytes(loaded, bytes), 1);
  EXPECT_STREQ(loaded->get_name(), "Frame");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(get_vector(loaded, 3 + k).x, shifts[k].x) << k;
    EXPECT_EQ(get_vector(loaded, 3 + k).y, shifts[k].y) << k;
  }
  EXPECT_EQ(get_int(loaded, BorderGizmoC::SIZE), 12);
  EXPECT_EQ(get_colour(loaded, BorderGizmoC::COLOR).g, 0.5f);
}

TEST(TableGizmos, LoadSkipsOtherVersionsAndUnknownChunks) {
  auto effect = new_effect();
  GizmoC* border = effect->get_gizmo(3);
  set_int(border, BorderGizmoC::SIZE, 99);
  Bytes bytes = save_bytes(border);
  std::vector<ChunkS> chunks = children(bytes);
  // "Size" (0x7000) as version 1, "Border" (0x5000) renamed to 0x5001.
  bytes[chunks[3].offset + 4] = 1;
  // Ids are stored with the low byte first, so changing the first byte from 0x00 to 0x01 turns
  // 0x5000 into 0x5001. The sizes stay as they were, which lets the loader step over the chunk.
  bytes[chunks[1].offset] = 0x01;
  set_int(border, BorderGizmoC::BORDER, 1);
  auto other = new_effect();
  GizmoC* loaded = other->get_gizmo(3);
  // A skipped chunk is not an error: the load ends with the same code as an undamaged one, and the
  // parameter keeps its default. Size therefore stays 2 although the bytes hold 99.
  EXPECT_EQ(load_bytes(loaded, bytes), 1);
  EXPECT_EQ(get_int(loaded, BorderGizmoC::SIZE), 2);
  EXPECT_EQ(get_int(loaded, BorderGizmoC::BORDER), 0);
}

TEST(RenderGizmo, ChunksInTableOrderWithCullingAfterCullFace) {
  auto effect = new_effect();
  GizmoC* render = effect->get_gizmo(2);
  EXPECT_STREQ(render->get_name(), "Render");
  EXPECT_EQ(render->get_param_count(), 48);
  const Bytes bytes = save_bytes(render);
  std::vector<uint32_t> expected = {0x1000, 0x3000, 0x5000, 0x7000, 0x8000};
  // The ids count in decimal digits written as hex: 0x9009 is followed by 0x9010, not 0x900A, and
  // the last group stops at 0x9042. The one exception is 0x9043, stored directly after 0x9018.
  // That makes 44 ids here and 49 with the five above, one more than the 48 parameters.
  for (uint32_t decade = 0x9000; decade <= 0x9040; decade += 0x10)
    for (uint32_t digit = 0; digit < 10 && decade + digit <= 0x9042; ++digit) {
      expected.push_back(decade + digit);
      if (decade + digit == 0x9018) expected.push_back(0x9043);
    }
  EXPECT_EQ(ids_of(children(bytes)), expected);
  EXPECT_STREQ(render->get_param(RenderGizmoC::CULLING)->get_name(), "Culling");
  EXPECT_STREQ(render->get_param(RenderGizmoC::NORMALIZE)->get_name(), "Normalize");
  EXPECT_STREQ(render->get_param(RenderGizmoC::LS_PATTERN)->get_name(), "LS Pattern");
  EXPECT_EQ(get_int(render, RenderGizmoC::LS_PATTERN), 0);  // given as -1, clamped
  // In contrast to LS Pattern, -1 survives here; as a mask it has all bits set.
  EXPECT_EQ(get_int(render, RenderGizmoC::STENCIL_MASK), -1);
  auto* culling = param_of<ParamIntC>(render, RenderGizmoC::CULLING, 1);
  ASSERT_EQ(culling->get_label_count(), 3);
  EXPECT_STREQ(culling->get_label_name(2), "GL_BACK");
  auto* logic = param_of<ParamIntC>(render, RenderGizmoC::LOGIC_OP_MODE, 1);
  EXPECT_EQ(logic->get_max(), 15);
  EXPECT_STREQ(logic->get_label_name(16), "GL_SET");
  auto* mask = param_of<ParamIntC>(render, RenderGizmoC::RED_MASK, 1);
  EXPECT_STREQ(mask->get_label_name(1), "GL_TRUE");
}

// A value other than the default, inside the parameter's range.
void change_every_param(GizmoC* gizmo, int salt) {
  // Values depend on the id, so that two parameters exchanged by save or load are noticed. The
  // salt shifts the unbounded numbers from one gizmo to the next.
  for (int id = 0; id < gizmo->get_param_count(); ++id) {
    ParamC* param = gizmo->get_param(id);
    float min = 0, max = 0;
    switch (param->get_type()) {
      case 1: {
        auto* p = static_cast<ParamIntC*>(param);
        int value = 0;
        p->get_value(0, &value);
        // Equal limits are taken to mean no limits. Otherwise the value goes up by one, or back to
        // the minimum when it is already at the maximum: a size of 2 with a maximum of 10000
        // becomes 3, and a 0 to 1 switch that is on becomes 0.
        int changed = p->get_min() == p->get_max() ? value + 3 + id + salt : (value == p->get_max() ? p->get_min() : value + 1);
        p->set_value(0, &changed);
        break;
      }
      case 2: {
        auto* p = static_cast<ParamFloatC*>(param);
        const bool ranged = p->get_range(&min, &max);
        // A ranged float gets a small value, 0.125 for id 0 and 0.134 for id 9, which relies on
        // the range including such fractions. Without a range, id 9 with salt 4 gives 10.5 + 9 + 4
        // = 23.5.
        float changed = ranged ? 0.125f + 0.001f * id : 10.5f + id + salt;
        p->set_value(0, &changed);
        break;
      }
      case 3: {
        const Vector2C changed(id + 0.5f, -id - 0.25f);
        static_cast<ParamVector2C*>(param)->set_value(0, &changed);
        break;
      }
      case 5: {
        // Only green varies with the id, and green is the channel that expect_same_values
        // compares.
        const ColorC changed(0.125f, 0.25f + 0.001f * id, 0.5f, 0.75f);
        static_cast<ParamColorC*>(param)->set_value(0, &changed);
        break;
      }
    }
  }
}

// Floats are compared exactly, without a tolerance, because saving and copying must not alter a
// single bit of the value. The getters also check that the second gizmo has the same parameter
// type under each id.
void expect_same_values(GizmoC* a, GizmoC* b) {
  ASSERT_EQ(a->get_param_count(), b->get_param_count());
  for (int id = 0; id < a->get_param_count(); ++id) {
    switch (a->get_param(id)->get_type()) {
      case 1: EXPECT_EQ(get_int(a, id), get_int(b, id)) << "id " << id; break;
      case 2: EXPECT_EQ(get_float(a, id), get_float(b, id)) << "id " << id; break;
      case 3:
        EXPECT_EQ(get_vector(a, id).x, get_vector(b, id).x) << "id " << id;
        EXPECT_EQ(get_vector(a, id).y, get_vector(b, id).y) << "id " << id;
        break;
      case 5: EXPECT_EQ(get_colour(a, id).g, get_colour(b, id).g) << "id " << id; break;
    }
  }
}

TEST(TableGizmos, EveryValueRoundTripsAndCopies) {
  // Positions of Render, Border and Blur in the effect; each also serves as the salt.
  for (int index : {2, 3, 4}) {
    SCOPED_TRACE(index);
    auto effect = new_effect();
    GizmoC* gizmo = effect->get_gizmo(index);
    // An untouched second effect supplies the defaults. It is kept in a variable because the gizmo
    // pointer taken from it does not keep the effect alive.
    auto fresh = new_effect();
    GizmoC* before = fresh->get_gizmo(index);
    change_every_param(gizmo, index);
    // Every parameter really differs from its default.
    for (int id = 0; id < gizmo->get_param_count(); ++id) {
      ParamC* p = gizmo->get_param(id);
      if (p->get_type() == 1) {
        EXPECT_NE(get_int(gizmo, id), get_int(before, id)) << id;
      } else if (p->get_type() == 2) {
        EXPECT_NE(get_float(gizmo, id), get_float(before, id)) << id;
      }
    }
    auto loaded = new_effect();
    EXPECT_EQ(load_bytes(loaded->get_gizmo(index), save_bytes(gizmo)), 1);
    expect_same_values(gizmo, loaded->get_gizmo(index));

    // A deep copy keeps the values after the source goes; a clone shares the parameters.
    Released<EditableC> copy(gizmo->duplicate());
    Released<EditableC> snapshot(gizmo->clone());
    auto* copied = static_cast<GizmoC*>(copy.get());
    auto* shared = static_cast<GizmoC*>(snapshot.get());
    // Parameter 5 stands for the others, as it exists in all three gizmos. In a deep copy it is a
    // new object whose parent is the copy, while the clone holds the very same pointer as the
    // source.
    EXPECT_NE(copied->get_param(5), gizmo->get_param(5));
    EXPECT_EQ(copied->get_param(5)->get_parent(), copied);
    EXPECT_EQ(shared->get_param(5), gizmo->get_param(5));
    expect_same_values(gizmo, copied);
  }
}

TEST(BlurGizmo, ParametersAndDefaults) {
  auto effect = new_effect();
  GizmoC* blur = effect->get_gizmo(4);
  EXPECT_STREQ(blur->get_name(), "Blur");
  ASSERT_EQ(blur->get_param_count(), 42);
  // The first seven names are given here; the other 35 start as null and are filled in by the loop
  // below.
  const char* names[42] = {"Enabled",         "Time",          "  Frames",      "  Step",
                           "  Step Type",     "  Alpha Step",  "  AlphaStep Type"};
  const char* group[] = {"  Frames", "", "", "  Step Type", "  Alpha Step", "  AlphaStep Type"};
  const char* switches[] = {"Rotation", "Move X", "Move Y", "Scale X", "Scale Y"};
  const char* ranges[][2] = {{"  Start Angle", "  End Angle"}, {"  Start Range", "  End Range"},
                             {"  Start Range", "  End Range"}, {"  Start Scale", "  End Scale"},
                             {"  Start Scale", "  End Scale"}};
  // Five groups of seven follow the first seven parameters: a switch at 7 + 7g, then six members.
  // The two empty names in the group table are overwritten by the start and end names that differ
  // between groups. For g = 1, Move X is 14, its range is 16 and 17, and the group ends at 20; the
  // last group ends at 41.
  for (int g = 0; g < 5; ++g) {
    names[7 + 7 * g] = switches[g];
    for (int m = 0; m < 6; ++m) names[8 + 7 * g + m] = group[m];
    names[9 + 7 * g] = ranges[g][0];
    names[10 + 7 * g] = ranges[g][1];
  }
  for (int id = 0; id < 42; ++id) EXPECT_STREQ(blur->get_param(id)->get_name(), names[id]) << id;
  EXPECT_EQ(get_int(blur, 3), 160);
  // By the layout above, 9 is the start angle of Rotation, 17 the end range of Move X and 38 the
  // end scale of Scale Y.
  EXPECT_EQ(get_float(blur, 9), -30.0f);
  EXPECT_EQ(get_float(blur, 17), 50.0f);
  EXPECT_EQ(get_float(blur, 38), 1.2f);
  EXPECT_EQ(blur->get_param(31)->get_increment(), 0.01f);
  EXPECT_EQ(blur->get_param(38)->get_increment(), 5.0f);
  EXPECT_EQ(param_of<ParamIntC>(blur, 6, 1)->get_max(), 2);
  EXPECT_EQ(param_of<ParamIntC>(blur, 6, 1)->get_label_count(), 5);
  EXPECT_EQ(param_of<ParamIntC>(blur, 13, 1)->get_max(), 4);
  EXPECT_STREQ(param_of<ParamIntC>(blur, 0, 1)->get_label_name(1), "True");
  const Bytes bytes = save_bytes(blur);
  std::vector<uint32_t> expected = {0x1000};
  // These ids count in plain hex, unlike those of Render: parameter 10 is stored as 0x200A and the
  // last, 41, as 0x2029.
  for (uint32_t id = 0; id < 42; ++id) expected.push_back(0x2000 + id);
  EXPECT_EQ(ids_of(children(bytes)), expected);
}

}  // namespace
