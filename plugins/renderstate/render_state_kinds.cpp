/*
 * Describes the parameters of each render state kind in constant tables and turns a set of values
 * into the matching OpenGL calls. A row's position is at once the parameter's position in the
 * gizmo and the index into the value array of apply_state, so rows and switch cases must change
 * together. Choices travel as positions in a label table, and pick translates them into GL
 * constants just before the call. Functions beyond the basic GL ones are called through
 * StateEntryPointsS, filled from GLEW or from an installed override.
 */
#include "plugins/renderstate/render_state_kinds.h"

#include <GL/glew.h>

#include <iterator>
#include <type_traits>

#include "devices/opengl/gl_start.h"

namespace renderstate {
namespace {

// These checks tie the declared types to those of GLEW, so a mismatch stops the build instead of
// causing a call through a wrong signature.
static_assert(std::is_same_v<GLenum, uint32_t>);
static_assert(std::is_same_v<decltype(StateEntryPointsS::blend_equation), PFNGLBLENDEQUATIONPROC>);
static_assert(std::is_same_v<decltype(StateEntryPointsS::blend_color), PFNGLBLENDCOLORPROC>);
static_assert(std::is_same_v<decltype(StateEntryPointsS::point_parameter_f), PFNGLPOINTPARAMETERFPROC>);
static_assert(std::is_same_v<decltype(StateEntryPointsS::point_parameter_fv), PFNGLPOINTPARAMETERFVPROC>);

// Takes the count from the array itself, so the two cannot drift apart.
template <int N>
constexpr LabelTableS table(const LabelS (&labels)[N]) {
  return LabelTableS{labels, N};
}

constexpr LabelS kFalseTrue[] = {{"False", 0}, {"True", 1}};
constexpr LabelS kDisabledEnabled[] = {{"Disabled", 0}, {"Enabled", 1}};
// The position in a label table is what a parameter stores, so inserting or reordering entries
// changes the meaning of existing values and of the numeric defaults below, such as 7 for ALWAYS.
constexpr LabelS kFunctions[] = {
    {"NEVER", GL_NEVER},     {"LESS", GL_LESS},         {"EQUAL", GL_EQUAL},
    {"LEQUAL", GL_LEQUAL},   {"GREATER", GL_GREATER},   {"NOTEQUAL", GL_NOTEQUAL},
    {"GEQUAL", GL_GEQUAL},   {"ALWAYS", GL_ALWAYS},
};
constexpr LabelS kEquations[] = {
    {"FUNC_ADD", GL_FUNC_ADD}, {"FUNC_SUBTRACT", GL_FUNC_SUBTRACT},
    {"FUNC_REVERSE_SUBTRACT", GL_FUNC_REVERSE_SUBTRACT}, {"MIN", GL_MIN}, {"MAX", GL_MAX},
};
// SRC_ALPHA_SATURATE has to stay last: the destination table uses the same array but takes just
// the first 14 of its 15 entries.
constexpr LabelS kFactors[] = {
    {"ZERO", GL_ZERO},
    {"ONE", GL_ONE},
    {"SRC_COLOR", GL_SRC_COLOR},
    {"ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
    {"DST_COLOR", GL_DST_COLOR},
    {"ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
    {"SRC_ALPHA", GL_SRC_ALPHA},
    {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
    {"DST_ALPHA", GL_DST_ALPHA},
    {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA},
    {"CONSTANT_COLOR", GL_CONSTANT_COLOR},
    {"ONE_MINUS_CONSTANT_COLOR", GL_ONE_MINUS_CONSTANT_COLOR},
    {"CONSTANT_ALPHA", GL_CONSTANT_ALPHA},
    {"ONE_MINUS_CONSTANT_ALPHA", GL_ONE_MINUS_CONSTANT_ALPHA},
    {"SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
};
constexpr LabelS kFrontFaces[] = {{"CCW", GL_CCW}, {"CW", GL_CW}};
constexpr LabelS kCullFaces[] = {{"FRONT", GL_FRONT}, {"BACK", GL_BACK}};
// GL offers no direct choice between fog per vertex and per pixel, only a quality hint, so the
// driver may treat both alike.
constexpr LabelS kFogHints[] = {{"PER_VERTEX", GL_FASTEST}, {"PER_PIXEL", GL_NICEST}};
constexpr LabelS kFogModes[] = {{"LINEAR", GL_LINEAR}, {"EXP", GL_EXP}, {"EXPSQR", GL_EXP2}};
constexpr LabelS kStencilOps[] = {
    {"ZERO", GL_ZERO}, {"KEEP", GL_KEEP},     {"REPLACE", GL_REPLACE},     {"INCR", GL_INCR},
    {"DECR", GL_DECR}, {"INVERT", GL_INVERT}, {"INCR_WRAP", GL_INCR_WRAP}, {"DECR_WRAP", GL_DECR_WRAP},
};
constexpr LabelS kLogicOps[] = {
    {"CLEAR", GL_CLEAR},   {"AND", GL_AND},
    {"AND_REVERSE", GL_AND_REVERSE}, {"COPY", GL_COPY},
    {"AND_INVERTED", GL_AND_INVERTED}, {"NOOP", GL_NOOP},
    {"XOR", GL_XOR},       {"OR", GL_OR},
    {"NOR", GL_NOR},       {"EQUIV", GL_EQUIV},
    {"INVERT", GL_INVERT}, {"OR_REVERSE", GL_OR_REVERSE},
    {"COPY_INVERTED", GL_COPY_INVERTED}, {"OR_INVERTED", GL_OR_INVERTED},
    {"NAND", GL_NAND},     {"SET", GL_SET},
};
constexpr LabelS kRenderModes[] = {{"FILL", GL_FILL}, {"LINE", GL_LINE}, {"POINT", GL_POINT}};

// Catches an entry added or lost by accident, which would shift the positions that the defaults
// and the shortened destination table count on.
static_assert(std::size(kFunctions) == 8 && std::size(kFactors) == 15 && std::size(kStencilOps) == 8 &&
              std::size(kLogicOps) == 16);

constexpr LabelTableS kFT = table(kFalseTrue);
constexpr LabelTableS kDE = table(kDisabledEnabled);
constexpr LabelTableS kFunc = table(kFunctions);
constexpr LabelTableS kEquation = table(kEquations);
constexpr LabelTableS kSource = table(kFactors);
// The destination takes every factor but SRC_ALPHA_SATURATE.
constexpr LabelTableS kDest{kFactors, 14};
constexpr LabelTableS kFront = table(kFrontFaces);
constexpr LabelTableS kCullFace = table(kCullFaces);
constexpr LabelTableS kFogHint = table(kFogHints);
constexpr LabelTableS kFogMode = table(kFogModes);
constexpr LabelTableS kStencilOp = table(kStencilOps);
constexpr LabelTableS kLogicOpLabels = table(kLogicOps);
constexpr LabelTableS kRenderMode = table(kRenderModes);

// min and max stay 0 here and in the helpers below except number(), because new_state_param reads
// them for kNumber alone.
constexpr StateParamS ft(const char* name, int value = 0) {
  return {name, ShapeE::kSwitchFT, {float(value)}, &kFT, 0, 0};
}
constexpr StateParamS de(const char* name) { return {name, ShapeE::kSwitchDE, {0}, &kDE, 0, 0}; }
// value is a position in labels, not a GL constant.
constexpr StateParamS choice(const char* name, const LabelTableS& labels, int value) {
  return {name, ShapeE::kChoice, {float(value)}, &labels, 0, 0};
}
constexpr StateParamS value(const char* name, float v) { return {name, ShapeE::kValue, {v}, nullptr, 0, 0}; }
constexpr StateParamS unit(const char* name, float v) { return {name, ShapeE::kUnit, {v}, nullptr, 0, 0}; }
constexpr StateParamS color(const char* name, float r, float g, float b, float a) {
  return {name, ShapeE::kColor, {r, g, b, a}, nullptr, 0, 0};
}
constexpr StateParamS number(const char* name, int v, int min, int max) {
  return {name, ShapeE::kNumber, {float(v)}, nullptr, min, max};
}

constexpr StateParamS kAlphaParams[] = {
    ft("Alpha Test"), choice("Test Function", kFunc, 7), unit("Reference", 0)};
// The defaults are FUNC_ADD, ONE and ZERO, so blending that has just been enabled writes the
// source colour unchanged.
constexpr StateParamS kBlendingParams[] = {
    ft("Enabled"),           choice("Equation", kEquation, 0), choice("Source", kSource, 1),
    choice("Dest", kDest, 0), color("Color", 0, 0, 0, 0),       unit("Alpha", 0)};
constexpr StateParamS kCullParams[] = {
    ft("Enabled"), choice("Front Face", kFront, 0), choice("Cull Face", kCullFace, 1)};
constexpr StateParamS kFogParams[] = {
    ft("Enabled"),         value("Start", 1.0f),
    value("End", 1000.0f), value("Density", 1.0f),
    color("Color", 0, 0, 0, 0), choice("Apply Function", kFogHint, 0),
    choice("Density Function", kFogMode, 0)};
// Negative defaults lower the depth value, which under the usual depth comparison pulls the
// polygons towards the viewer.
constexpr StateParamS kPolygonOffsetParams[] = {
    de("Fill"), de("Line"), de("Point"), value("Scale", -1.0f), value("Bias", -2.0f)};
// With both switches off by default, a newly added state disables the depth test and depth writes
// until they are turned on.
constexpr StateParamS kZBufferParams[] = {de("Enabled"), ft("Writeable"), choice("Compare", kFunc, 7)};
// All four channels start as Disabled, so a newly added state blocks colour writes until a channel
// is enabled.
constexpr StateParamS kColorMaskParams[] = {
    de("Red Mask"), de("Green Mask"), de("Blue Mask"), de("Alpha Mask")};
// The mask default of -1 has all bits set once it is converted to GLuint, so the stencil
// comparison uses the full value. Position 1 in the operations is KEEP.
constexpr StateParamS kStencilParams[] = {
    ft("Enabled"),
    choice("Function", kFunc, 7),
    number("Reference", 0, 0, 0),
    number("Mask", -1, 0, 0),
    choice("Stencil Fail", kStencilOp, 1),
    choice("Depth Fail", kStencilOp, 1),
    choice("Depth Pass", kStencilOp, 1)};
constexpr StateParamS kLogicOpParams[] = {ft("Enabled"), choice("Operation", kLogicOpLabels, 3)};
constexpr StateParamS kSmoothParams[] = {de("Multisample"), de("Polygon"), de("Line"), de("Point")};
// The defaults give an unbroken line: a repeat factor of 1 and a pattern with all sixteen bits
// set.
constexpr StateParamS kLineParams[] = {
    value("Width", 1.0f), de("Line Stipple"), number("LS Pattern", 1, 1, 255),
    number("LS Factor", 0xFFFF, 0, 0xFFFF)};
// GL scales the size by sqrt(1 / (a + b*d + c*d*d)) at distance d. The defaults 1, 0 and 0 make
// that factor 1, so distance has no effect.
constexpr StateParamS kPointParams[] = {
    value("Size", 1.0f),
    value("Min Size", 1.0f),
    value("Max Size", 1.0f),
    value("Distance Attenuation a", 1.0f),
    value("Distance Attenuation b", 0),
    value("Distance Attenuation c", 0),
    value("Fade Threshold Size", 1.0f)};
constexpr StateParamS kLightingParams[] = {
    ft("Enabled"), color("Ambient Color", 0.2f, 0.2f, 0.2f, 0), color("Color", 1, 1, 1, 0),
    ft("Flat Model")};
constexpr StateParamS kMiscParams[] = {ft("Normalize"), choice("Render Mode", kRenderMode, 0)};
constexpr StateParamS kMaterialParams[] = {
    color("Emissive", 0, 0, 0, 0), color("Ambient", 0.2f, 0.2f, 0.2f, 0),
    color("Diffuse", 0.8f, 0.8f, 0.8f, 0), color("Specular", 0, 0, 0, 0), unit("Shininess", 0)};

// The length is checked because apply_states provides kMaxStateParams slots and read_state_values
// fills one per row without a check of its own.
template <int N>
constexpr StateKindS kind(const char* name, const StateParamS (&params)[N]) {
  static_assert(N <= kMaxStateParams);
  return StateKindS{name, params, N};
}

// The position is the kind number. It is written to files, gives the switch its id (kind + 1) and
// must match the constants in apply_state's switch, so reordering or inserting a kind would make
// stored states load as another kind.
constexpr StateKindS kKinds[] = {
    kind("Alpha State", kAlphaParams),
    kind("Blending State", kBlendingParams),
    kind("Cull State", kCullParams),
    kind("Fog State", kFogParams),
    kind("Polygon Offset State", kPolygonOffsetParams),
    kind("ZBuffer State", kZBufferParams),
    kind("Color Mask State", kColorMaskParams),
    kind("Stencil State", kStencilParams),
    kind("Logical Operation State", kLogicOpParams),
    kind("Smooth State", kSmoothParams),
    kind("Line State", kLineParams),
    kind("Point State", kPointParams),
    kind("Lighting State", kLightingParams),
    kind("Misc State", kMiscParams),
    kind("Material State", kMaterialParams),
};
static_assert(std::size(kKinds) == kKindCount);

const StateEntryPointsS* entry_override = nullptr;

// The GL constant of a choice; false outside its labels.
bool pick(const StateParamS& param, int value, GLenum* out) {
  // Tests against the table's own count, not the array's: position 14 is valid for a blending
  // source but refused for a destination. On refusal *out is unchanged and the callers skip the GL
  // call, leaving the previous setting in force.
  if (value < 0 || value >= param.labels->count) return false;
  *out = param.labels->labels[value].gl;
  return true;
}

void enable(GLenum capability, bool on) {
  if (on) glEnable(capability);
  else glDisable(capability);
}

GLboolean flag(int32_t value) { return value != 0 ? GL_TRUE : GL_FALSE; }

}  // namespace

const StateKindS* state_kind(int kind) {
  return kind >= 0 && kind < kKindCount ? &kKinds[kind] : nullptr;
}

// The numbers are those that get_type answers for float (2), colour (5) and int (1) parameters.
// Switches, choices and numbers all share 1, so a fit check cannot tell them apart.
int param_type_of(ShapeE shape) {
  switch (shape) {
    case ShapeE::kValue:
    case ShapeE::kUnit:
      return 2;
    case ShapeE::kColor:
      return 5;
    default:
      return 1;
  }
}

StateEntryPointsS loaded_entry_points() {
  StateEntryPointsS entry{};
  // GLEW's pointers are read at each call and are null until GLEW has loaded them, so GL must have
  // been started first. They also stay null for functions the driver lacks, hence the tests in
  // apply_state.
  entry.blend_equation = glBlendEquation;
  entry.blend_color = glBlendColor;
  // The ARB entry points have the core signatures.
  entry.point_parameter_f = glPointParameterf ? glPointParameterf : glPointParameterfARB;
  entry.point_parameter_fv = glPointParameterfv ? glPointParameterfv : glPointParameterfvARB;
  return entry;
}

// Stores the pointer, not a copy, so the struct must live until the override is replaced or
// removed by passing null.
void override_entry_points(const StateEntryPointsS* entry_points) { entry_override = entry_points; }

StateEntryPointsS current_entry_points() {
  return entry_override ? *entry_override : loaded_entry_points();
}

// v must hold a value for each row of the kind, in the member that fits the row's type. Several
// kinds, when their first switch is off, just disable the capability and leave their other GL
// settings as they were.
void apply_state(int kind, const StateValueS* v, const StateEntryPointsS& entry) {
  const StateKindS* table = state_kind(kind);
  if (!table) return;
  const StateParamS* p = table->params;
  GLenum a = 0, b = 0, c = 0;
  switch (kind) {
    case kAlpha:
      enable(GL_ALPHA_TEST, v[0].i != 0);
      if (v[0].i != 0 && pick(p[1], v[1].i, &a)) glAlphaFunc(a, v[2].f);
      break;
    case kBlending:
      if (v[0].i == 0) {
        glDisable(GL_BLEND);
        break;
      }
      glEnable(GL_BLEND);
      // Both factors have to be valid, as one GL call sets the pair; otherwise the previous pair
      // stays.
      if (pick(p[2], v[2].i, &a) && pick(p[3], v[3].i, &b)) glBlendFunc(a, b);
      if (entry.blend_equation && pick(p[1], v[1].i, &c)) entry.blend_equation(c);
      // The alpha comes from the separate "Alpha" parameter in slot 5; the colour's own fourth
      // component is not used.
      if (entry.blend_color) entry.blend_color(v[4].c[0], v[4].c[1], v[4].c[2], v[5].f);
      break;
    case kCull:
      enable(GL_CULL_FACE, v[0].i != 0);
      // Set even when culling is off, because the winding also decides which side is the front for
      // two-sided lighting.
      if (pick(p[1], v[1].i, &a)) glFrontFace(a);
      if (pick(p[2], v[2].i, &b)) glCullFace(b);
      break;
    case kFog: {
      if (v[0].i == 0) {
        glDisable(GL_FOG);
        break;
      }
      glEnable(GL_FOG);
      glFogf(GL_FOG_START, v[1].f);
      glFogf(GL_FOG_END, v[2].f);
      // Fog does not affect a fragment's alpha in GL, so the fourth component is a constant and
      // the parameter's alpha is ignored.
      const GLfloat colour[4] = {v[4].c[0], v[4].c[1], v[4].c[2], 1.0f};
      glFogfv(GL_FOG_COLOR, colour);
      glFogf(GL_FOG_DENSITY, v[3].f);
      if (pick(p[6], v[6].i, &a)) glFogi(GL_FOG_MODE, static_cast<GLint>(a));
      if (pick(p[5], v[5].i, &b)) glHint(GL_FOG_HINT, b);
      break;
    }
    case kPolygonOffset:
      enable(GL_POLYGON_OFFSET_FILL, v[0].i != 0);
      enable(GL_POLYGON_OFFSET_LINE, v[1].i != 0);
      enable(GL_POLYGON_OFFSET_POINT, v[2].i != 0);
      // GL keeps a single scale and bias for all three polygon modes, so one call serves whichever
      // switches are on.
      if (v[0].i != 0 || v[1].i != 0 || v[2].i != 0) glPolygonOffset(v[3].f, v[4].f);
      break;
    case kZBuffer: {
      // Turns false just when the test is enabled with a position outside the labels; the previous
      // depth function then remains.
      bool have = true;
      if (v[0].i != 0) {
        glEnable(GL_DEPTH_TEST);
        have = pick(p[2], v[2].i, &a);
      } else {
        glDisable(GL_DEPTH_TEST);
        a = GL_ALWAYS;
      }
      if (have) glDepthFunc(a);
      // Applied whether or not the test is enabled. While it is disabled GL writes no depth,
      // whatever the mask says.
      glDepthMask(flag(v[1].i));
      break;
    }
    case kColorMask:
      glColorMask(flag(v[0].i), flag(v[1].i), flag(v[2].i), flag(v[3].i));
      break;
    case kStencil:
      if (v[0].i == 0) {
        glDisable(GL_STENCIL_TEST);
        break;
      }
      glEnable(GL_STENCIL_TEST);
      if (pick(p[1], v[1].i, &a)) glStencilFunc(a, v[2].i, static_cast<GLuint>(v[3].i));
      // GL takes the three operations together, so one invalid position leaves all of them
      // unchanged. a can be reused because glStencilFunc has already been called with it.
      if (pick(p[4], v[4].i, &a) && pick(p[5], v[5].i, &b) && pick(p[6], v[6].i, &c))
        glStencilOp(a, b, c);
      break;
    case kLogicOp:
      if (v[0].i == 0) {
        glDisable(GL_COLOR_LOGIC_OP);
        break;
      }
      glEnable(GL_COLOR_LOGIC_OP);
      if (pick(p[1], v[1].i, &a)) glLogicOp(a);
      break;
    case kSmooth:
      enable(GL_MULTISAMPLE, v[0].i != 0);
      enable(GL_POLYGON_SMOOTH, v[1].i != 0);
      enable(GL_LINE_SMOOTH, v[2].i != 0);
      enable(GL_POINT_SMOOTH, v[3].i != 0);
      break;
    case kLine:
      glLineWidth(opengl::drawn_line_width(v[0].f));
      if (v[1].i == 0) {
        glDisable(GL_LINE_STIPPLE);
        break;
      }
      // For example, a repeat factor of 2 with the pattern 0x00FF draws 16 fragments and then
      // skips 16, since each bit counts twice, starting from the lowest.
      glEnable(GL_LINE_STIPPLE);
      // "LS Pattern" is the repeat factor and "LS Factor" the bit pattern.
      glLineStipple(v[2].i, static_cast<GLushort>(v[3].i));
      break;
    case kPoint: {
      glPointSize(opengl::drawn_point_size(v[0].f));
      if (entry.point_parameter_f) {
        entry.point_parameter_f(GL_POINT_SIZE_MIN, v[1].f);
        entry.point_parameter_f(GL_POINT_SIZE_MAX, v[2].f);
      }
      // The order is constant, linear and quadratic term, as GL expects them.
      const GLfloat attenuation[3] = {v[3].f, v[4].f, v[5].f};
      if (entry.point_parameter_fv) entry.point_parameter_fv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
      if (entry.point_parameter_f) entry.point_parameter_f(GL_POINT_FADE_THRESHOLD_SIZE, v[6].f);
      break;
    }
    case kLighting:
      enable(GL_LIGHTING, v[0].i != 0);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, v[1].c);
      glShadeModel(v[3].i != 0 ? GL_FLAT : GL_SMOOTH);
      // Sets the current colour, which unlit geometry takes when it supplies none of its own. It
      // is set even with lighting off.
      glColor4f(v[2].c[0], v[2].c[1], v[2].c[2], v[2].c[3]);
      break;
    case kMisc:
      enable(GL_NORMALIZE, v[0].i != 0);
      // Compares positions directly instead of using pick, so a value outside the labels falls
      // back to GL_FILL rather than keeping the previous mode.
      glPolygonMode(GL_FRONT_AND_BACK, v[1].i == 1 ? GL_LINE : v[1].i == 2 ? GL_POINT : GL_FILL);
      break;
    case kMaterial:
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, v[0].c);
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v[1].c);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, v[2].c);
      glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v[3].c);
      // Scales the 0 to 1 parameter to GL's shininess range of 0 to 128; 0.25 becomes 32.
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, v[4].f * 128.0f);
      break;
  }
}

}  // namespace renderstate
