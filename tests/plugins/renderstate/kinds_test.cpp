/*
 * Tests the state kinds in two stages. Plain tests check the table of kinds and the gizmos built
 * from it: names, counts, ranges, labels and defaults. The GL tests then take a kind's defaults as
 * values by position, change a few, pass them to apply_state with a table of entry points, and
 * read the result back with glGet. Positions in those value arrays are the parameter positions of
 * the kind, so a reordered table breaks both stages.
 */
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugins/renderstate/render_state_support.h"

using namespace rs_test;
using namespace renderstate;

namespace {

struct KindRow {
  const char* name;
  int count;
};

// The row index is the kind number. A missing row would be zero-filled, leaving a null name and a
// count of 0, and the name comparison for that kind would then fail.
const KindRow kKindRows[kKindCount] = {
    {"Alpha State", 3},          {"Blending State", 6}, {"Cull State", 3},   {"Fog State", 7},
    {"Polygon Offset State", 5}, {"ZBuffer State", 3},  {"Color Mask State", 4},
    {"Stencil State", 7},        {"Logical Operation State", 2},             {"Smooth State", 4},
    {"Line State", 4},           {"Point State", 7},    {"Lighting State", 4}, {"Misc State", 2},
    {"Material State", 5},
};

TEST(StateKinds, NamesCountsAndFreshGizmos) {
  // The valid kinds are 0 to kKindCount - 1, and the first number beyond either end gives null.
  EXPECT_EQ(state_kind(-1), nullptr);
  EXPECT_EQ(state_kind(kKindCount), nullptr);
  for (int kind = 0; kind < kKindCount; ++kind) {
    SCOPED_TRACE(kind);
    const StateKindS* table = state_kind(kind);
    // Fatal, because the table is dereferenced straight after.
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->name, kKindRows[kind].name);
    EXPECT_EQ(table->count, kKindRows[kind].count);
    Released<RenderStateGizmoC> gizmo(build_state_gizmo(nullptr, kind));
    ASSERT_NE(gizmo.get(), nullptr);
    EXPECT_STREQ(gizmo->get_name(), table->name);
    EXPECT_EQ(gizmo->get_id(), kind);
    EXPECT_TRUE(state_gizmo_fits(kind, gizmo.get()));
    for (int i = 0; i < table->count; ++i) {
      ParamC* param = gizmo->get_param(i);
      // A parameter's id equals its position, so a lookup by id and one by index reach the same
      // parameter.
      EXPECT_EQ(param->get_id(), i);
      EXPECT_STREQ(param->get_name(), table->params[i].name);
      EXPECT_TRUE(param->get_flags() & kParamAnimatable);
    }
  }
}

// Spot checks of shapes: ranges, steps, styles, labels and defaults.
TEST(StateKinds, ParameterShapes) {
  Released<RenderStateGizmoC> alpha(build_state_gizmo(nullptr, kAlpha));
  ParamIntC* function = int_param(alpha.get(), 1);
  // int_param gives null for a parameter of another type, so this also checks that the second
  // parameter is an int.
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->get_style(), 2);
  EXPECT_EQ(function->get_min(), 0);
  EXPECT_EQ(function->get_max(), 7);
  // The range 0 to 7 needs eight labels. The check is fatal because label 7 is read below.
  ASSERT_EQ(function->get_label_count(), 8);
  EXPECT_STREQ(function->get_label_name(0), "NEVER");
  EXPECT_STREQ(function->get_label_name(7), "ALWAYS");
  // Starts outside 0 to 7, so a get_value that wrote nothing could not pass for the default.
  int value = -1;
  function->get_value(0, &value);
  EXPECT_EQ(value, 7);
  float min = 0, max = 0;
  EXPECT_TRUE(alpha->get_param(2)->get_range(&min, &max));  // unit: 0 .. 1
  EXPECT_EQ(max, 1.0f);
  EXPECT_EQ(alpha->get_param(2)->get_style(), 1);

  Released<RenderStateGizmoC> blending(build_state_gizmo(nullptr, kBlending));
  // The source list has one label more than the destination list, so index 14 is valid for
  // position 2 but not for position 3, whose labels end at 13.
  EXPECT_EQ(int_param(blending.get(), 2)->get_label_count(), 15);
  EXPECT_EQ(int_param(blending.get(), 3)->get_label_count(), 14);
  EXPECT_EQ(blending->get_param(4)->get_style(), 0x10);

  Released<RenderStateGizmoC> fog(build_state_gizmo(nullptr, kFog));
  EXPECT_FALSE(fog->get_param(2)->get_range(&min, &max));  // value: no range
  EXPECT_FLOAT_EQ(fog->get_param(2)->get_increment(), 0.01f);
  float end = 0;
  static_cast<ParamFloatC*>(fog->get_param(2))->get_value(0, &end);
  EXPECT_EQ(end, 1000.0f);

  Released<RenderStateGizmoC> stencil(build_state_gizmo(nullptr, kStencil));
  int mask = 0;
  int_param(stencil.get(), 3)->get_value(0, &mask);
  // As a bit mask -1 has every bit set, so a fresh stencil state compares all stencil bits.
  EXPECT_EQ(mask, -1);
  EXPECT_EQ(stencil->get_param(3)->get_style(), 1);
  EXPECT_STREQ(int_param(stencil.get(), 4)->get_label_name(6), "INCR_WRAP");

  Released<RenderStateGizmoC> line(build_state_gizmo(nullptr, kLine));
  // Position 2 ends up as the stipple repeat factor, for which GL has no use below 1.
  EXPECT_EQ(int_param(line.get(), 2)->get_min(), 1);
  EXPECT_EQ(int_param(line.get(), 2)->get_max(), 255);
  int pattern = 0;
  int_param(line.get(), 3)->get_value(0, &pattern);
  // All sixteen stipple bits set means an unbroken line even with stippling on.
  EXPECT_EQ(pattern, 0xFFFF);
  EXPECT_STREQ(int_param(line.get(), 1)->get_label_name(1), "Enabled");

  Released<RenderStateGizmoC> material(build_state_gizmo(nullptr, kMaterial));
  ColorC diffuse(0, 0, 0, 0);
  static_cast<ParamColorC*>(material->get_param(2))->get_value(0, &diffuse);
  EXPECT_FLOAT_EQ(diffuse.r, 0.8f);
  EXPECT_FLOAT_EQ(diffuse.a, 0.0f);
}

// A gizmo fits a kind when its leading parameters match the kind's in number and type. Names are
// not what decides it, and surplus parameters at the end are accepted.
TEST(StateKinds, FitRequiresCountAndKindsAtPositions) {
  Released<RenderStateGizmoC> fog(build_state_gizmo(nullptr, kFog));
  EXPECT_FALSE(state_gizmo_fits(kAlpha, fog.get()));  // Alpha's second is a choice, Fog's a float
  EXPECT_FALSE(state_gizmo_fits(kKindCount, fog.get()));
  EXPECT_FALSE(state_gizmo_fits(kFog, nullptr));
  // Extra parameters after the kind's own do no harm.
  fog->add_param(new_param_text(fog.get(), "Note", "x", 7, 0));
  EXPECT_TRUE(state_gizmo_fits(kFog, fog.get()));
  // Leaves positions 0 to 5, which is one short of Fog's seven, and also removes the added note at
  // position 7.
  fog->drop_params_from(6);
  EXPECT_FALSE(state_gizmo_fits(kFog, fog.get()));
}

// The defaults of a kind, as values by position.
std::vector<StateValueS> defaults_of(int kind) {
  // The kind must be valid, since the table is used without a null check.
  const StateKindS* table = state_kind(kind);
  // The array has kMaxStateParams entries whatever the kind, and those beyond the kind's count
  // stay zero.
  std::vector<StateValueS> values(kMaxStateParams, StateValueS{});
  for (int i = 0; i < table->count; ++i) {
    const StateParamS& p = table->params[i];
    // The table keeps defaults as floats, so each one is written in every form a parameter may be
    // read in. The stencil mask's -1.0 becomes -1 in i and -1.0 in f, and c takes the leading
    // floats as a colour.
    values[i].i = static_cast<int32_t>(p.value[0]);
    values[i].f = p.value[0];
    std::memcpy(values[i].c, p.value, sizeof values[i].c);
  }
  return values;
}

GLint get_int(GLenum name) {
  // GL writes nothing when it rejects the name, so this unlikely number survives and the caller's
  // comparison fails instead of matching by chance.
  GLint value = -12345;
  glGetIntegerv(name, &value);
  return value;
}

GLfloat get_float(GLenum name) {
  GLfloat value = -12345;
  glGetFloatv(name, &value);
  return value;
}

using StateKindsGl = GlTest;

TEST_F(StateKindsGl, ZBufferOffComparesAlways) {
  auto v = defaults_of(kZBuffer);
  v[0].i = 0;
  // Any choice but ALWAYS works here: the ALWAYS read back below can then come only from the test
  // being off, not from the stored function.
  v[2].i = 1;  // LESS
  apply_state(kZBuffer, v.data(), loaded_entry_points());
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_ALWAYS);
  EXPECT_EQ(get_int(GL_DEPTH_WRITEMASK), GL_FALSE);
  // With the switch on, the same stored choice 1 takes effect as GL_LESS.
  v[0].i = 1;
  v[1].i = 1;
  apply_state(kZBuffer, v.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_EQ(get_int(GL_DEPTH_WRITEMASK), GL_TRUE);
}

TEST_F(StateKindsGl, FogModesHintAndOpaqueColour) {
  auto v = defaults_of(kFog);
  v[0].i = 1;
  v[1].f = 2.0f;
  v[2].f = 50.0f;
  v[3].f = 0.25f;
  v[4].c[0] = 0.5f;
  // Stored as 0 but read back below as 1: the fog colour is made opaque whatever alpha the state
  // holds.
  v[4].c[3] = 0.0f;
  v[5].i = 1;  // PER_PIXEL
  v[6].i = 2;  // EXPSQR
  apply_state(kFog, v.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_EQ(get_int(GL_FOG_MODE), GL_EXP2);
  EXPECT_EQ(get_int(GL_FOG_HINT), GL_NICEST);
  EXPECT_EQ(get_float(GL_FOG_START), 2.0f);
  EXPECT_EQ(get_float(GL_FOG_END), 50.0f);
  EXPECT_EQ(get_float(GL_FOG_DENSITY), 0.25f);
  GLfloat colour[4] = {};
  glGetFloatv(GL_FOG_COLOR, colour);
  // The colour channel gets a small tolerance, while the forced alpha must be exactly 1.
  EXPECT_NEAR(colour[0], 0.5f, 1e-6);
  EXPECT_EQ(colour[3], 1.0f);
  v[0].i = 0;
  apply_state(kFog, v.data(), loaded_entry_points());
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(StateKindsGl, MaterialShininessScaled) {
  auto v = defaults_of(kMaterial);
  v[4].f = 0.5f;
  v[0].c[1] = 0.25f;
  apply_state(kMaterial, v.data(), loaded_entry_points());
  GLfloat shininess = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  // The stored value is a fraction of GL's largest shininess, 128, so 0.5 becomes 64.
  EXPECT_EQ(shininess, 64.0f);
  GLfloat emission[4] = {};
  // Shininess is read from the front face and emission from the back, so setting just one face
  // would fail the test.
  glGetMaterialfv(GL_BACK, GL_EMISSION, emission);
  EXPECT_EQ(emission[1], 0.25f);
  GLfloat diffuse[4] = {};
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
}

TEST_F(StateKindsGl, StippleNamesAreSwapped) {
  auto v = defaults_of(kLine);
  v[0].f = 3.0f;
  v[1].i = 1;
  // The two values are chosen so that a mix-up shows. GL limits the repeat factor to 256, so with
  // the positions exchanged the repeat would read 256 and the pattern 7.
  v[2].i = 7;       // "LS Pattern": the repeat factor
  v[3].i = 0xA5A5;  // "LS Factor": the bit pattern
  apply_state(kLine, v.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE));
  EXPECT_EQ(get_int(GL_LINE_STIPPLE_REPEAT), 7);
  EXPECT_EQ(get_int(GL_LINE_STIPPLE_PATTERN), 0xA5A5);
  EXPECT_EQ(get_float(GL_LINE_WIDTH), 3.0f);
}

// A stored width or size the library would refuse draws at 1, one above its
// largest at that largest, and no error is left behind.
TEST_F(StateKindsGl, StoredLineWidthsAndPointSizesTheLibraryRefusesDrawAtOne) {
  // The upper limits differ between GL implementations, so the expected values for an oversized
  // input come from the context itself.
  GLfloat widths[2] = {}, sizes[2] = {};
  glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, widths);
  glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, sizes);
  // Each case gives the stored value, then the line width and the point size expected from it.
  // Infinity and 1e30 part ways here: the infinite value falls back to 1, while the finite one is
  // cut to the largest supported. The 2.5 case needs a context whose ranges both reach that far.
  struct Case {
    float stored, line, point;
  } cases[] = {
      {0.0f, 1.0f, 1.0f},
      {-2.0f, 1.0f, 1.0f},
      {std::nanf(""), 1.0f, 1.0f},
      {INFINITY, 1.0f, 1.0f},
      {1e30f, widths[1], sizes[1]},
      {2.5f, 2.5f, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    auto line = defaults_of(kLine);
    line[0].f = c.stored;
    apply_state(kLine, line.data(), loaded_entry_points());
    EXPECT_EQ(get_float(GL_LINE_WIDTH), c.line);
    auto point = defaults_of(kPoint);
    point[0].f = c.stored;
    apply_state(kPoint, point.data(), loaded_entry_points());
    EXPECT_EQ(get_float(GL_POINT_SIZE), c.point);
    // GL raises an error for a width or size of 0 or below, so a clean flag shows that the value
    // was replaced before the call.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(StateKindsGl, MiscRenderModesAndNormalize) {
  struct Case {
    int mode;
    GLint expected;
  } cases[] = {{1, GL_LINE}, {2, GL_POINT}, {0, GL_FILL}, {7, GL_FILL}};
  for (const Case& c : cases) {
    auto v = defaults_of(kMisc);
    v[0].i = 1;
    v[1].i = c.mode;
    apply_state(kMisc, v.data(), loaded_entry_points());
    GLint modes[2] = {};
    // GL returns two values here, the front mode and the back mode.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], c.expected) << c.mode;
    EXPECT_EQ(modes[1], c.expected) << c.mode;
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  }
}

TEST_F(StateKindsGl, FreshColorMaskMasksEveryChannel) {
  auto v = defaults_of(kColorMask);
  apply_state(kColorMask, v.data(), loaded_entry_points());
  // Starts as all true, which is also GL's initial mask, so each false must come from the applied
  // defaults.
  GLboolean mask[4] = {1, 1, 1, 1};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean m : mask) EXPECT_EQ(m, GL_FALSE);
}

TEST_F(StateKindsGl, PolygonOffsetOffKeepsFactors) {
  // Values unlike both GL's initial 0 and the kind's defaults, so a call made while every switch
  // is off would be noticed.
  glPolygonOffset(5.0f, 6.0f);
  auto v = defaults_of(kPolygonOffset);
  apply_state(kPolygonOffset, v.data(), loaded_entry_points());
  EXPECT_EQ(get_float(GL_POLYGON_OFFSET_FACTOR), 5.0f);
  EXPECT_EQ(get_float(GL_POLYGON_OFFSET_UNITS), 6.0f);
  // Position 1 is the switch for lines. The -1 and -2 read below are the kind's defaults, which
  // reach GL once a switch is on.
  v[1].i = 1;
  apply_state(kPolygonOffset, v.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_EQ(get_float(GL_POLYGON_OFFSET_FACTOR), -1.0f);
  EXPECT_EQ(get_float(GL_POLYGON_OFFSET_UNITS), -2.0f);
}

TEST_F(StateKindsGl, BlendingWithAndWithoutNewerEntryPoints) {
  auto v = defaults_of(kBlending);
  v[0].i = 1;
  v[1].i = 4;  // MAX
  v[2].i = 6;  // SRC_ALPHA
  v[3].i = 7;  // ONE_MINUS_SRC_ALPHA
  v[4].c[0] = 0.5f;
  v[5].f = 0.25f;
  // Every entry point is null. Enabling and the blend function still work, while the equation and
  // the colour, which go through the table, keep GL's initial values. This has to run before the
  // loaded table is used, as that changes both for good.
  const StateEntryPointsS none{};
  apply_state(kBlending, v.data(), none);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(get_int(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(get_int(GL_BLEND_EQUATION), GL_FUNC_ADD);
  GLfloat colour[4] = {1, 1, 1, 1};
  glGetFloatv(GL_BLEND_COLOR, colour);
  EXPECT_EQ(colour[0], 0.0f);

  apply_state(kBlending, v.data(), loaded_entry_points());
  EXPECT_EQ(get_int(GL_BLEND_EQUATION), GL_MAX);
  glGetFloatv(GL_BLEND_COLOR, colour);
  EXPECT_EQ(colour[0], 0.5f);
  // The alpha comes from position 5, separate from the colour at position 4.
  EXPECT_EQ(colour[3], 0.25f);
  v[0].i = 0;
  apply_state(kBlending, v.data(), loaded_entry_points());
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// Six kinds are applied one after another in the same context. Each touches its own GL state, so
// nothing is reset in between.
TEST_F(StateKindsGl, StencilAlphaLogicCullLightingSmooth) {
  auto stencil = defaults_of(kStencil);
  stencil[0].i = 1;
  stencil[1].i = 2;  // EQUAL
  stencil[2].i = 3;
  stencil[3].i = 0x0F;
  // Positions 4 to 6 are the actions for stencil fail, depth fail and pass, in that order. Three
  // different choices reveal any exchange.
  stencil[4].i = 2;  // REPLACE
  stencil[5].i = 6;  // INCR_WRAP
  stencil[6].i = 7;  // DECR_WRAP
  apply_state(kStencil, stencil.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_EQ(get_int(GL_STENCIL_FUNC), GL_EQUAL);
  EXPECT_EQ(get_int(GL_STENCIL_REF), 3);
  EXPECT_EQ(get_int(GL_STENCIL_VALUE_MASK), 0x0F);
  EXPECT_EQ(get_int(GL_STENCIL_FAIL), GL_REPLACE);
  EXPECT_EQ(get_int(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR_WRAP);
  EXPECT_EQ(get_int(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR_WRAP);

  auto alpha = defaults_of(kAlpha);
  alpha[0].i = 1;
  alpha[1].i = 4;  // GREATER
  alpha[2].f = 0.5f;
  apply_state(kAlpha, alpha.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(get_int(GL_ALPHA_TEST_FUNC), GL_GREATER);
  EXPECT_EQ(get_float(GL_ALPHA_TEST_REF), 0.5f);

  auto logic = defaults_of(kLogicOp);
  logic[0].i = 1;
  logic[1].i = 6;  // XOR
  apply_state(kLogicOp, logic.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
  EXPECT_EQ(get_int(GL_LOGIC_OP_MODE), GL_XOR);

  auto cull = defaults_of(kCull);
  cull[0].i = 1;
  cull[1].i = 1;  // CW
  apply_state(kCull, cull.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(get_int(GL_FRONT_FACE), GL_CW);
  // The culled face is not set by the test, so back is what the remaining default gives.
  EXPECT_EQ(get_int(GL_CULL_FACE_MODE), GL_BACK);

  auto lighting = defaults_of(kLighting);
  lighting[0].i = 1;
  lighting[3].i = 1;
  apply_state(kLighting, lighting.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(get_int(GL_SHADE_MODEL), GL_FLAT);
  GLfloat ambient[4] = {};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_FLOAT_EQ(ambient[0], 0.2f);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 1.0f);
  // GL starts with a current colour whose alpha is 1, so the 0 shows that applying the lighting
  // state set it.
  EXPECT_EQ(colour[3], 0.0f);

  auto smooth = defaults_of(kSmooth);
  smooth[2].i = 1;
  apply_state(kSmooth, smooth.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
  // GL keeps an error until it is read, so this one check covers all the kinds above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A choice outside its labels leaves out only the call that uses it.
TEST_F(StateKindsGl, ChoiceOutsideLabelsSkipsItsCall) {
  // A marker that must survive: choice 8 is past the last label, so glDepthFunc is not called.
  glDepthFunc(GL_GEQUAL);
  auto z = defaults_of(kZBuffer);
  z[0].i = 1;
  z[1].i = 1;
  z[2].i = 8;
  // Set opposite to the stored switch, so the true read below proves that the write mask call
  // still ran.
  glDepthMask(GL_FALSE);
  apply_state(kZBuffer, z.data(), loaded_entry_points());
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_GEQUAL);
  EXPECT_EQ(get_int(GL_DEPTH_WRITEMASK), GL_TRUE);

  glHint(GL_FOG_HINT, GL_FASTEST);
  auto fog = defaults_of(kFog);
  fog[0].i = 1;
  fog[5].i = -1;
  fog[6].i = 1;  // EXP
  apply_state(kFog, fog.data(), loaded_entry_points());
  EXPECT_EQ(get_int(GL_FOG_HINT), GL_FASTEST);
  EXPECT_EQ(get_int(GL_FOG_MODE), GL_EXP);

  auto blending = defaults_of(kBlending);
  blending[0].i = 1;
  blending[3].i = 14;  // SRC_ALPHA_SATURATE is no destination label
  glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
  apply_state(kBlending, blending.data(), loaded_entry_points());
  // Source and destination share one GL call, so a bad destination also leaves the source
  // unchanged.
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_DST_COLOR);
  EXPECT_EQ(get_int(GL_BLEND_DST), GL_SRC_COLOR);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct PointCall {
  GLenum name;
  float values[3];
};
// Entry points are plain function pointers that cannot carry a target, so the recorders write to
// this shared list. It must be cleared before each run that is checked.
std::vector<PointCall> point_calls;
// A single value is padded with zeros so that both recorders store the same shape.
void record_point_f(GLenum name, GLfloat value) { point_calls.push_back({name, {value, 0, 0}}); }
void record_point_fv(GLenum name, const GLfloat* v) { point_calls.push_back({name, {v[0], v[1], v[2]}}); }

TEST_F(StateKindsGl, PointParametersThroughCoreOrStandIns) {
  auto v = defaults_of(kPoint);
  v[0].f = 4.0f;
  v[1].f = 2.0f;
  v[2].f = 9.0f;
  // Position 4 is the middle one of the three attenuation factors, read back below as
  // attenuation[1].
  v[4].f = 0.5f;
  v[6].f = 3.0f;
  apply_state(kPoint, v.data(), loaded_entry_points());
  EXPECT_EQ(get_float(GL_POINT_SIZE), 4.0f);
  EXPECT_EQ(get_float(GL_POINT_SIZE_MIN), 2.0f);
  EXPECT_EQ(get_float(GL_POINT_SIZE_MAX), 9.0f);
  EXPECT_EQ(get_float(GL_POINT_FADE_THRESHOLD_SIZE), 3.0f);
  GLfloat attenuation[3] = {};
  glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
  EXPECT_EQ(attenuation[1], 0.5f);

  // Whatever the table holds is what gets called, in order; missing ones are skipped.
  point_calls.clear();
  StateEntryPointsS standin{};
  standin.point_parameter_f = record_point_f;
  standin.point_parameter_fv = record_point_fv;
  apply_state(kPoint, v.data(), standin);
  // Fatal, because the entries are then read by index. The calls are smallest size, largest size,
  // attenuation and fade threshold, with only attenuation going through the vector form.
  ASSERT_EQ(point_calls.size(), 4u);
  EXPECT_EQ(point_calls[0].name, static_cast<GLenum>(GL_POINT_SIZE_MIN));
  EXPECT_EQ(point_calls[1].name, static_cast<GLenum>(GL_POINT_SIZE_MAX));
  EXPECT_EQ(point_calls[2].name, static_cast<GLenum>(GL_POINT_DISTANCE_ATTENUATION));
  EXPECT_EQ(point_calls[2].values[0], 1.0f);
  EXPECT_EQ(point_calls[3].name, static_cast<GLenum>(GL_POINT_FADE_THRESHOLD_SIZE));
  point_calls.clear();
  apply_state(kPoint, v.data(), StateEntryPointsS{});
  EXPECT_TRUE(point_calls.empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(StateKindsGl, LoadedEntryPointsPreferCore) {
  const StateEntryPointsS entry = loaded_entry_points();
  EXPECT_EQ(entry.blend_equation, glBlendEquation);
  EXPECT_EQ(entry.blend_color, glBlendColor);
  // The core function is null when the context does not offer it, and the ARB version is then
  // expected in its place.
  if (glPointParameterf) EXPECT_EQ(entry.point_parameter_f, glPointParameterf);
  else EXPECT_EQ(entry.point_parameter_f, glPointParameterfARB);
}

}  // namespace
