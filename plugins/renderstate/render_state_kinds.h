// The fifteen kinds of OpenGL state the Render State effect sets: for each
// kind the parameters of a fresh state gizmo (order, shape, default, labels
// with their GL constants) and the GL calls made from their values. Values
// are read by position, so the table order is what stored compositions rely
// on. Main thread only, with a GL context current for apply_state.
#pragma once
#include <cstdint>

namespace renderstate {

inline constexpr int kKindCount = 15;
// The largest parameter count of a kind (Fog, Stencil, Point).
inline constexpr int kMaxStateParams = 7;

enum KindE : int {
  kAlpha, kBlending, kCull, kFog, kPolygonOffset, kZBuffer, kColorMask, kStencil,
  kLogicOp, kSmooth, kLine, kPoint, kLighting, kMisc, kMaterial,
};

enum class ShapeE : uint8_t {
  kSwitchFT,  // int 0..1 "False"/"True", style 2
  kSwitchDE,  // int 0..1 "Disabled"/"Enabled", style 2
  kChoice,    // int 0..labels-1, style 2
  kValue,     // float without range, step 0.01, style 1
  kUnit,      // float 0..1, step 0.01, style 1
  kColor,     // colour, style 0x10
  kNumber,    // int with the given range, style 1
};

struct LabelS {
  const char* name;
  uint32_t gl;  // the GL constant
};

struct LabelTableS {
  const LabelS* labels;
  int count;
};

struct StateParamS {
  const char* name;
  ShapeE shape;
  float value[4];             // the default; ints in value[0]
  const LabelTableS* labels;  // switches and choices
  int32_t min, max;           // numbers
};

struct StateKindS {
  const char* name;
  const StateParamS* params;
  int count;
};

// Kind 0..kKindCount-1; anything else answers null.
const StateKindS* state_kind(int kind);
// The parameter kind number (1 int, 2 float, 5 colour) a shape is stored as.
int param_type_of(ShapeE shape);

// One evaluated parameter; which member counts follows the shape.
struct StateValueS {
  int32_t i;
  float f;
  float c[4];
};

// The entry points some kinds reach beyond OpenGL 1.1; a null one skips its
// call. Their types are GL's own, spelt without the GL headers.
struct StateEntryPointsS {
  void (*blend_equation)(uint32_t mode);
  void (*blend_color)(float red, float green, float blue, float alpha);
  void (*point_parameter_f)(uint32_t name, float value);
  void (*point_parameter_fv)(uint32_t name, const float* values);
};

// The core entry points where GLEW loaded them; for point parameters the
// ARB ones stand in for missing core ones. GLEW must have been started.
StateEntryPointsS loaded_entry_points();
// Tests: a table used instead of GLEW's; null returns to GLEW's.
void override_entry_points(const StateEntryPointsS* entry_points);
StateEntryPointsS current_entry_points();

// The GL calls of one kind; values holds the kind's parameters by position.
// A choice outside its labels leaves out the one call that uses it.
void apply_state(int kind, const StateValueS* values, const StateEntryPointsS& entry);

}  // namespace renderstate
