/*
 * Turns a table of 48 animatable parameters into OpenGL fixed-function state. The constexpr tables
 * pair label indices with GL values and describe each parameter's id, chunk, default and range,
 * and the constructors hand that description to TableGizmoC. At run time update evaluates the
 * parameters at one time into cache_, and clear_buffers and apply then issue GL calls from that
 * cache alone. So update has to run first: a new cache is all zeros, which apply reads as real
 * settings, such as a switch to turn off, and not as N/A.
 */
#include "plugins/image/render_gizmo.h"

#include <iterator>
#include <new>

#include "devices/opengl/gl_start.h"

using extended_image::LabelSetS;
using extended_image::ParamSpecS;
using extended_image::SpecKindE;

namespace {

using R = RenderGizmoC;

// An enumerant's labels (-1 "N/A", then the names) and the GL values of the names.
struct EnumS {
  // The count in labels includes the N/A entry, so values holds one element fewer than
  // labels.count.
  LabelSetS labels;
  const GLenum* values;
};

// Entry 0 belongs to the value -1, so the value 0 is "Disabled" and 1 is "Enabled". That matches
// set_enabled, which takes zero as off and other values except the untouched byte as on.
constexpr const char* kTriNames[] = {"N/A", "Disabled", "Enabled"};
constexpr LabelSetS kTri{-1, kTriNames, 3};
constexpr const char* kOffOnNames[] = {"Off", "On"};
constexpr LabelSetS kOffOn{0, kOffOnNames, 2};
// GL_TRUE comes first here, so label value 0 means GL_TRUE although that constant is 1. mask_value
// does this swap, and a change of order here needs the same change there.
constexpr const char* kMaskNames[] = {"N/A", "GL_TRUE", "GL_FALSE"};
constexpr LabelSetS kMask{-1, kMaskNames, 3};
// There is no GL value array beside these names. The label value itself reaches the cache, and
// apply picks the face from it.
constexpr const char* kCullingNames[] = {"N/A", "GL_FRONT", "GL_BACK"};
constexpr LabelSetS kCulling{-1, kCullingNames, 3};

constexpr const char* kSrcBlendNames[] = {"N/A",
                                          "GL_ZERO",
                                          "GL_ONE",
                                          "GL_DST_COLOR",
                                          "GL_ONE_MINUS_DST_COLOR",
                                          "GL_SRC_ALPHA_SATURATE",
                                          "GL_SRC_ALPHA",
                                          "GL_ONE_MINUS_SRC_ALPHA",
                                          "GL_DST_ALPHA",
                                          "GL_ONE_MINUS_DST_ALPHA"};
// Element i belongs to name i + 1 of kSrcBlendNames. The default of 5 in the parameter table is
// therefore GL_SRC_ALPHA. Parameters hold the index and not the GL constant, so moving an entry
// changes what an existing value selects.
constexpr GLenum kSrcBlendValues[] = {GL_ZERO,         GL_ONE,          GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
constexpr const char* kDstBlendNames[] = {"N/A",          "GL_ZERO",
                                          "GL_ONE",       "GL_SRC_COLOR",
                                          "GL_ONE_MINUS_SRC_COLOR", "GL_SRC_ALPHA",
                                          "GL_ONE_MINUS_SRC_ALPHA", "GL_DST_ALPHA",
                                          "GL_ONE_MINUS_DST_ALPHA"};
// This list differs from the source one, so the same index can mean another factor: 5 is
// GL_ONE_MINUS_SRC_ALPHA here. Together with the source default of 5 this gives ordinary alpha
// blending.
constexpr GLenum kDstBlendValues[] = {GL_ZERO,         GL_ONE,          GL_SRC_COLOR,
                                      GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,    GL_ONE_MINUS_DST_ALPHA};
constexpr const char* kFunctionNames[] = {"N/A",        "GL_NEVER",    "GL_LESS",   "GL_EQUAL", "GL_LEQUAL",
                                          "GL_GREATER", "GL_NOTEQUAL", "GL_GEQUAL", "GL_ALWAYS"};
// Shared by the alpha, depth and stencil comparisons. The default depth function 3 is GL_LEQUAL,
// and the default stencil function 7 is GL_ALWAYS.
constexpr GLenum kFunctionValues[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr const char* kStencilOpNames[] = {"N/A",     "GL_ZERO", "GL_KEEP",  "GL_REPLACE",
                                           "GL_INCR", "GL_DECR", "GL_INVERT"};
// Used for all three stencil outcomes, so a new entry here becomes selectable for sfail, dpfail
// and dppass alike.
constexpr GLenum kStencilOpValues[] = {GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT};
constexpr const char* kLogicOpNames[] = {"N/A",        "GL_CLEAR",         "GL_AND",         "GL_AND_REVERSE",
                                         "GL_COPY",    "GL_AND_INVERTED",  "GL_NOOP",        "GL_XOR",
                                         "GL_OR",      "GL_NOR",           "GL_EQUIV",       "GL_INVERT",
                                         "GL_OR_REVERSE", "GL_COPY_INVERTED", "GL_OR_INVERTED", "GL_NAND",
                                         "GL_SET"};
// Sixteen operations stand against seventeen names. Their order is that of the names and not of
// the GL constants' numbers, so an index cannot be turned into a constant by adding an offset.
constexpr GLenum kLogicOpValues[] = {GL_CLEAR,   GL_AND,        GL_AND_REVERSE,   GL_COPY,
                                     GL_AND_INVERTED, GL_NOOP,  GL_XOR,           GL_OR,
                                     GL_NOR,     GL_EQUIV,      GL_INVERT,        GL_OR_REVERSE,
                                     GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND,   GL_SET};

template <size_t kNames, size_t kValues>
constexpr EnumS enum_of(const char* const (&names)[kNames], const GLenum (&values)[kValues]) {
  // Both lengths are deduced from the arrays, so a name added without its value stops the build.
  // Only the lengths are compared: two swapped entries still compile and would select the wrong GL
  // constant.
  static_assert(kNames == kValues + 1, "N/A and one name per GL value");
  // The labels start at -1 to make room for N/A, which leaves index 0 for the first real name and
  // for values[0].
  return {{-1, names, int(kNames)}, values};
}
constexpr EnumS kSrcBlend = enum_of(kSrcBlendNames, kSrcBlendValues);
constexpr EnumS kDstBlend = enum_of(kDstBlendNames, kDstBlendValues);
constexpr EnumS kFunction = enum_of(kFunctionNames, kFunctionValues);
constexpr EnumS kStencilOp = enum_of(kStencilOpNames, kStencilOpValues);
constexpr EnumS kLogicOp = enum_of(kLogicOpNames, kLogicOpValues);

// The range runs from -1 to 1 in steps of 1, so the three labels of kTri cover each whole value in
// it.
constexpr ParamSpecS tri(int id, uint32_t chunk, const char* name, int value) {
  return {id, chunk, SpecKindE::kInt, name, {float(value)}, -1, 1, 1, 2, &kTri};
}
// The range follows from the labels. kSrcBlend has first -1 and count 10, which gives -1 to 8,
// while kOffOn gives 0 to 1 and so has no N/A. The address of labels is kept in the result, so
// they must have static storage, as the tables above do.
constexpr ParamSpecS choice(int id, uint32_t chunk, const char* name, int value, const LabelSetS& labels) {
  return {id, chunk, SpecKindE::kInt, name, {float(value)}, float(labels.first),
          float(labels.first + labels.count - 1), 1, 2, &labels};
}
// The value, range and step go in as given, and there are no labels to attach.
constexpr ParamSpecS number(int id, uint32_t chunk, const char* name, float value, float min, float max,
                            float increment) {
  return {id, chunk, SpecKindE::kFloat, name, {value}, min, max, increment, 1, nullptr};
}
// Defaults and limits are stored as floats. Whole numbers up to 2^24 are exact in a float, so a
// limit like 0xFFFF survives the conversion.
constexpr ParamSpecS integer(int id, uint32_t chunk, const char* name, int value, int min, int max, int style) {
  return {id, chunk, SpecKindE::kInt, name, {float(value)}, float(min), float(max), 1, style, nullptr};
}
// All four components of the default are used here, whereas the other helpers fill just the first
// and leave the rest zero.
constexpr ParamSpecS colour(int id, uint32_t chunk, const char* name, float r, float g, float b, float a) {
  return {id, chunk, SpecKindE::kColor, name, {r, g, b, a}, 0, 0, 0, 0x10, nullptr};
}

// In save order: "Culling" (0x9043) is stored between 0x9018 and 0x9019.
constexpr ParamSpecS kRenderParams[] = {
    colour(R::AMBIENT_COLOR, 0x3000, "Ambient Color", 0.2f, 0.2f, 0.2f, 1),
    tri(R::LIGHTING, 0x5000, "Lighting", 0),
    tri(R::FLAT_MODEL, 0x7000, "Flat Model", 0),
    tri(R::POLYGON_SMOOTH, 0x8000, "Polygon Smooth", -1),
    tri(R::BLENDING, 0x9000, "Blending", 0),
    choice(R::SRC_BLEND, 0x9001, "Src Blend Factor", 5, kSrcBlend.labels),
    choice(R::DST_BLEND, 0x9002, "Dst Blend Factor", 5, kDstBlend.labels),
    tri(R::ALPHA_TEST, 0x9003, "Alpha Test", -1),
    choice(R::ALPHA_FUNCTION, 0x9004, "Alpha Function", -1, kFunction.labels),
    number(R::ALPHA_COEF, 0x9005, "Alpha Coef", 0, 0, 1.0f, 0.01f),
    tri(R::DEPTH_TEST, 0x9006, "Depth Test", 1),
    choice(R::DEPTH_FUNCTION, 0x9007, "Depth Function", 3, kFunction.labels),
    tri(R::SCISSOR_TEST, 0x9008, "Scissor Test", 0),
    tri(R::STENCIL_TEST, 0x9009, "Stencil Test", 0),
    choice(R::STENCIL_FUNCTION, 0x9010, "Stencil Function", 7, kFunction.labels),
    integer(R::STENCIL_REF, 0x9011, "Stencil Ref", 0, 0, 0, 1),
    integer(R::STENCIL_MASK, 0x9012, "Stencil Mask", -1, 0, 0, 1),
    choice(R::STENCIL_SFAIL, 0x9013, "Stencil sfail", -1, kStencilOp.labels),
    choice(R::STENCIL_DPFAIL, 0x9014, "Stencil dpfail", -1, kStencilOp.labels),
    choice(R::STENCIL_DPPASS, 0x9015, "Stencil dppass", -1, kStencilOp.labels),
    tri(R::LOGIC_OP, 0x9016, "LogicOp", 0),
    choice(R::LOGIC_OP_MODE, 0x9017, "LogicOpMode", -1, kLogicOp.labels),
    tri(R::CULL_FACE, 0x9018, "CullFace", 1),
    choice(R::CULLING, 0x9043, "Culling", 1, kCulling),
    number(R::LINE_WIDTH, 0x9019, "Line Width", 1.0f, 0, 0, 0.01f),
    tri(R::POLYGON_OFFSET_FILL, 0x9020, "Polygon Offset Fill", -1),
    number(R::POLYGON_OFFSET_FACTOR, 0x9021, "Polygon Offset Factor", 1.0f, 0, 0, 0.01f),
    number(R::POLYGON_OFFSET_UNITS, 0x9022, "Polygon Offset Units", 1.0f, 0, 0, 0.01f),
    tri(R::NORMALIZE, 0x9023, "Normalize", 1),
    choice(R::CLEAR_COLOR, 0x9024, "Clear Color Buffer", 0, kOffOn),
    colour(R::COLOR_VALUE, 0x9025, "Color Value", 0, 0, 0, 1),
    choice(R::RED_MASK, 0x9026, "Red Color Mask", 0, kMask),
    choice(R::GREEN_MASK, 0x9027, "Green Color Mask", 0, kMask),
    choice(R::BLUE_MASK, 0x9028, "Blue Color Mask", 0, kMask),
    choice(R::ALPHA_MASK, 0x9029, "Alpha Color Mask", 0, kMask),
    choice(R::CLEAR_DEPTH, 0x9030, "Clear Depth Buffer", 1, kOffOn),
    number(R::DEPTH_VALUE, 0x9031, "Depth Value", 1.0f, 0, 1.0f, 0.01f),
    choice(R::DEPTH_MASK, 0x9032, "Depth Mask", 0, kMask),
    choice(R::CLEAR_STENCIL, 0x9033, "Clear Stencil Buffer", 0, kOffOn),
    integer(R::STENCIL_VALUE, 0x9034, "Stencil Value", 0, 0, 0, 2),
    tri(R::POLYGON_OFFSET_LINE, 0x9035, "Polygon Offset Line", -1),
    tri(R::POLYGON_OFFSET_POINT, 0x9036, "Polygon Offset Point", -1),
    tri(R::LINE_SMOOTH, 0x9037, "Line Smooth", -1),
    tri(R::POINT_SMOOTH, 0x9038, "Point Smooth", -1),
    tri(R::LINE_STIPPLE, 0x9039, "Line Stipple", -1),
    number(R::POINT_SIZE, 0x9040, "Point Size", 1.0f, 0, 0, 0.01f),
    integer(R::LS_FACTOR, 0x9041, "LS Factor", 1, 1, 255, 1),
    // Given as -1; the range makes it 0.
    integer(R::LS_PATTERN, 0x9042, "LS Pattern", -1, 0, 0xFFFF, 1),
};
// The constructors pass kParamCount as the length of this table, so a row added or dropped without
// changing the constant must not compile.
static_assert(std::size(kRenderParams) == RenderGizmoC::kParamCount);
// The rows are in save order while update asks for parameters by id. Ids 0 to 47 must therefore
// each occur exactly once; a duplicate would leave another id without a row.
static_assert(extended_image::ids_form_a_permutation(kRenderParams, RenderGizmoC::kParamCount));

// A label's GL value; anything outside the labels, N/A included, unchanged.
int gl_value(int value, const EnumS& set) {
  // The upper bound is count - 1 because N/A has no GL value. With kSrcBlend, count is 10: 0 to 8
  // index the array, 5 gives GL_SRC_ALPHA, and -1 stays -1 for set to recognise.
  return value >= 0 && value < set.labels.count - 1 ? static_cast<int>(set.values[value]) : value;
}

// The masks' labels run GL_TRUE, GL_FALSE; other values pass unchanged.
int mask_value(int value) {
  // GL_FALSE is 0, so zero cannot stand for "leave alone" in the cache. That is why -1 passes
  // through as the N/A mark.
  if (value == 0) return GL_TRUE;
  if (value == 1) return GL_FALSE;
  return value;
}

// Destination alpha is replaced: the device's buffers may hold none.
int without_dst_alpha(int factor) {
  // With no stored alpha the destination counts as 1, and GL_ONE is then the value of
  // GL_DST_ALPHA. The result is not itself a destination alpha factor, so a second pass over it
  // changes nothing.
  return factor == GL_DST_ALPHA || factor == GL_ONE_MINUS_DST_ALPHA ? GL_ONE : factor;
}

// The value is a cached switch byte with three meanings: 0xFF returns before any GL call, zero
// disables, and the rest enable. The untouched test has to come first, since 0xFF would otherwise
// count as on.
void set_enabled(GLenum cap, uint8_t value) {
  if (value == RenderGizmoC::kUntouched) return;
  if (value) glEnable(cap);
  else glDisable(cap);
}

// Compares with -1 and not with zero, because GL_ZERO and GL_FALSE are both 0 and are real
// settings.
bool set(int enumerant) { return enumerant != -1; }

}  // namespace

// The cast picks the constructor taking a parent effect. A bare nullptr would fit the EditableC*
// overload equally well and not compile.
RenderGizmoC::RenderGizmoC() : RenderGizmoC(static_cast<EffectC*>(nullptr)) {}
RenderGizmoC::RenderGizmoC(EditableC* source) : TableGizmoC(source, kRenderParams, kParamCount) {}
RenderGizmoC::RenderGizmoC(EffectC* parent) : TableGizmoC(parent, "Render", kRenderParams, kParamCount) {}
RenderGizmoC::~RenderGizmoC() {}

// Gives null when the allocation fails, so the caller must check the result.
RenderGizmoC* RenderGizmoC::create() { return new (std::nothrow) RenderGizmoC; }
RenderGizmoC* RenderGizmoC::create_from(EditableC* source) { return new (std::nothrow) RenderGizmoC(source); }

// Overwrites the whole cache from the parameters at t and makes no GL call, so it needs no current
// context. Values that apply has changed in the cache are replaced again here.
void RenderGizmoC::update(int t) {
  CacheS& c = cache_;
  // Keeps the low byte of the value: -1 becomes 0xFF, which equals kUntouched, while 0 and 1 stay
  // as they are.
  auto byte = [&](int id) { return static_cast<uint8_t>(int_at(id, t)); };
  const ColorC ambient = color_at(AMBIENT_COLOR, t);
  c.ambient[0] = ambient.r;
  c.ambient[1] = ambient.g;
  c.ambient[2] = ambient.b;
  c.ambient[3] = ambient.a;
  c.lighting = byte(LIGHTING);
  c.flat_model = byte(FLAT_MODEL);
  c.polygon_smooth = byte(POLYGON_SMOOTH);
  c.blending = byte(BLENDING);
  c.alpha_test = byte(ALPHA_TEST);
  c.depth_test = byte(DEPTH_TEST);
  c.scissor_test = byte(SCISSOR_TEST);
  c.stencil_test = byte(STENCIL_TEST);
  c.logic_op = byte(LOGIC_OP);
  c.cull_face = byte(CULL_FACE);
  // Keeps the label value itself, without gl_value, so 0xFF, 0 and 1 are the cases apply has to
  // tell apart.
  c.culling_face = byte(CULLING);
  c.polygon_offset_fill = byte(POLYGON_OFFSET_FILL);
  c.normalize = byte(NORMALIZE);
  c.clear_color = byte(CLEAR_COLOR);
  c.clear_depth = byte(CLEAR_DEPTH);
  c.clear_stencil = byte(CLEAR_STENCIL);
  c.polygon_offset_line = byte(POLYGON_OFFSET_LINE);
  c.polygon_offset_point = byte(POLYGON_OFFSET_POINT);
  c.line_smooth = byte(LINE_SMOOTH);
  c.point_smooth = byte(POINT_SMOOTH);
  c.line_stipple = byte(LINE_STIPPLE);
  // From here on the enumerants become GL constants. They are kept as int because -1 must stay
  // distinct from each constant.
  c.src_blend = gl_value(int_at(SRC_BLEND, t), kSrcBlend);
  c.dst_blend = gl_value(int_at(DST_BLEND, t), kDstBlend);
  c.alpha_function = gl_value(int_at(ALPHA_FUNCTION, t), kFunction);
  c.depth_function = gl_value(int_at(DEPTH_FUNCTION, t), kFunction);
  c.stencil_function = gl_value(int_at(STENCIL_FUNCTION, t), kFunction);
  c.stencil_sfail = gl_value(int_at(STENCIL_SFAIL, t), kStencilOp);
  c.stencil_dpfail = gl_value(int_at(STENCIL_DPFAIL, t), kStencilOp);
  c.stencil_dppass = gl_value(int_at(STENCIL_DPPASS, t), kStencilOp);
  c.logic_op_mode = gl_value(int_at(LOGIC_OP_MODE, t), kLogicOp);
  // Relies on the ids RED_MASK to ALPHA_MASK being consecutive, 8 to 11, in the order red, green,
  // blue, alpha that glColorMask takes.
  for (int k = 0; k < 4; ++k) c.color_mask[k] = mask_value(int_at(RED_MASK + k, t));
  c.depth_mask = mask_value(int_at(DEPTH_MASK, t));
  c.alpha_ref = float_at(ALPHA_COEF, t);
  c.line_width = float_at(LINE_WIDTH, t);
  c.polygon_offset_factor = float_at(POLYGON_OFFSET_FACTOR, t);
  c.polygon_offset_units = float_at(POLYGON_OFFSET_UNITS, t);
  const ColorC clear = color_at(COLOR_VALUE, t);
  c.clear_color_value[0] = clear.r;
  c.clear_color_value[1] = clear.g;
  c.clear_color_value[2] = clear.b;
  c.clear_color_value[3] = clear.a;
  c.clear_depth_value = float_at(DEPTH_VALUE, t);
  c.point_size = float_at(POINT_SIZE, t);
  c.stencil_ref = int_at(STENCIL_REF, t);
  c.stencil_mask = int_at(STENCIL_MASK, t);
  c.stencil_clear_value = int_at(STENCIL_VALUE, t);
  c.line_stipple_factor = int_at(LS_FACTOR, t);
  // The pattern is sixteen bits, one per step along the line, so higher bits are cut off before
  // the value is narrowed.
  c.line_stipple_pattern = static_cast<uint16_t>(int_at(LS_PATTERN, t) & 0xFFFF);
}

// Collects the wanted buffers in one mask, so that a single glClear handles them together. The
// clear values come from the last update. glClear obeys the scissor test and write masks in force,
// so calling this before or after apply can change which pixels are cleared.
void RenderGizmoC::clear_buffers() {
  const CacheS& c = cache_;
  GLbitfield mask = 0;
  // The clear switches are plain on or off. When one is off, the context's clear value for that
  // buffer is left alone too.
  if (c.clear_color) {
    glClearColor(c.clear_color_value[0], c.clear_color_value[1], c.clear_color_value[2], c.clear_color_value[3]);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (c.clear_depth) {
    glClearDepth(c.clear_depth_value);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (c.clear_stencil) {
    glClearStencil(c.stencil_clear_value);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(mask);
}

// Sends the cache to the current context group by group. Where one GL call takes several
// enumerants, it is made only if none of them is N/A. Numbers without an N/A value, such as the
// line width, polygon offset, point size, stipple and ambient colour, are sent on each call.
void RenderGizmoC::apply() {
  CacheS& c = cache_;
  // glColorMask sets the four channels at once, so a single channel at N/A leaves the whole colour
  // mask as it was.
  if (set(c.color_mask[0]) && set(c.color_mask[1]) && set(c.color_mask[2]) && set(c.color_mask[3]))
    glColorMask(static_cast<GLboolean>(c.color_mask[0]), static_cast<GLboolean>(c.color_mask[1]),
                static_cast<GLboolean>(c.color_mask[2]), static_cast<GLboolean>(c.color_mask[3]));
  set_enabled(GL_SCISSOR_TEST, c.scissor_test);
  // A three-way choice: 0xFF keeps the shade model, 0 selects smooth and other values flat.
  if (c.flat_model != kUntouched) glShadeModel(c.flat_model ? GL_FLAT : GL_SMOOTH);
  set_enabled(GL_BLEND, c.blending);
  // Both factors go through one call, so an N/A on either side keeps the present blend function.
  if (set(c.src_blend) && set(c.dst_blend)) {
    // The replacement is written back, so cached() shows the factors really used after apply. With
    // GL_DST_ALPHA as the source factor the cache then holds GL_ONE until the next update.
    c.src_blend = without_dst_alpha(c.src_blend);
    c.dst_blend = without_dst_alpha(c.dst_blend);
    glBlendFunc(static_cast<GLenum>(c.src_blend), static_cast<GLenum>(c.dst_blend));
  }
  set_enabled(GL_ALPHA_TEST, c.alpha_test);
  // The reference value has no call of its own in GL, so it takes effect only when a function is
  // chosen.
  if (set(c.alpha_function)) glAlphaFunc(static_cast<GLenum>(c.alpha_function), c.alpha_ref);
  set_enabled(GL_DEPTH_TEST, c.depth_test);
  if (set(c.depth_function)) glDepthFunc(static_cast<GLenum>(c.depth_function));
  // The depth write mask is separate from the depth test, but GL writes no depth while
  // GL_DEPTH_TEST is disabled, whatever the mask says.
  if (set(c.depth_mask)) glDepthMask(static_cast<GLboolean>(c.depth_mask));
  set_enabled(GL_STENCIL_TEST, c.stencil_test);
  if (set(c.stencil_function))
    glStencilFunc(static_cast<GLenum>(c.stencil_function), c.stencil_ref, static_cast<GLuint>(c.stencil_mask));
  // The three outcomes share one call, so one of them at N/A leaves all three unchanged.
  if (set(c.stencil_sfail) && set(c.stencil_dpfail) && set(c.stencil_dppass))
    glStencilOp(static_cast<GLenum>(c.stencil_sfail), static_cast<GLenum>(c.stencil_dpfail),
                static_cast<GLenum>(c.stencil_dppass));
  set_enabled(GL_COLOR_LOGIC_OP, c.logic_op);
  if (set(c.logic_op_mode)) glLogicOp(static_cast<GLenum>(c.logic_op_mode));
  // Value 1 (labelled "GL_BACK") culls front faces; compositions rely on it.
  if (c.culling_face != kUntouched) glCullFace(c.culling_face ? GL_FRONT : GL_BACK);
  set_enabled(GL_CULL_FACE, c.cull_face);
  set_enabled(GL_POLYGON_SMOOTH, c.polygon_smooth);
  set_enabled(GL_POLYGON_OFFSET_FILL, c.polygon_offset_fill);
  set_enabled(GL_POLYGON_OFFSET_LINE, c.polygon_offset_line);
  set_enabled(GL_POLYGON_OFFSET_POINT, c.polygon_offset_point);
  // One factor and one units value serve fill, line and point offsets alike. They have an effect
  // only where one of the three switches above is enabled.
  glPolygonOffset(c.polygon_offset_factor, c.polygon_offset_units);
  set_enabled(GL_LINE_SMOOTH, c.line_smooth);
  glLineWidth(opengl::drawn_line_width(c.line_width));
  set_enabled(GL_POINT_SMOOTH, c.point_smooth);
  glPointSize(opengl::drawn_point_size(c.point_size));
  set_enabled(GL_LINE_STIPPLE, c.line_stipple);
  glLineStipple(c.line_stipple_factor, c.line_stipple_pattern);
  set_enabled(GL_NORMALIZE, c.normalize);
  // The ambient colour is the global one of the light model, not that of a single light, and it
  // counts only while lighting is enabled.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c.ambient);
  set_enabled(GL_LIGHTING, c.lighting);
}
