// The "Render" gizmo of the Extended Image effect: fixed-function OpenGL
// state set just before the image copies are drawn, and optional clears.
// Tri-state switches at -1 ("N/A") and enumerants at -1 leave their state
// untouched; nothing is restored afterwards. The order of the virtual
// operations is the binary interface with plug-in modules; add nothing in
// between.
#pragma once
#include <cstdint>

#include "plugins/image/extended_image_gizmo.h"

class RenderGizmoC : public TableGizmoC {
 public:
  static constexpr int kParamCount = 48;
  enum ParamIdE : int {
    AMBIENT_COLOR = 0, LIGHTING = 1, FLAT_MODEL = 2, BLENDING = 3, SRC_BLEND = 4, DST_BLEND = 5,
    CLEAR_COLOR = 6, COLOR_VALUE = 7, RED_MASK = 8, GREEN_MASK = 9, BLUE_MASK = 10, ALPHA_MASK = 11,
    CLEAR_DEPTH = 12, DEPTH_VALUE = 13, DEPTH_MASK = 14, DEPTH_TEST = 15, DEPTH_FUNCTION = 16,
    CLEAR_STENCIL = 17, STENCIL_VALUE = 18, STENCIL_TEST = 19, STENCIL_FUNCTION = 20, STENCIL_REF = 21,
    STENCIL_MASK = 22, STENCIL_SFAIL = 23, STENCIL_DPFAIL = 24, STENCIL_DPPASS = 25, ALPHA_TEST = 26,
    ALPHA_FUNCTION = 27, ALPHA_COEF = 28, LOGIC_OP = 29, LOGIC_OP_MODE = 30, SCISSOR_TEST = 31,
    POLYGON_SMOOTH = 32, POLYGON_OFFSET_FILL = 33, POLYGON_OFFSET_LINE = 34, POLYGON_OFFSET_POINT = 35,
    POLYGON_OFFSET_FACTOR = 36, POLYGON_OFFSET_UNITS = 37, LINE_SMOOTH = 38, LINE_WIDTH = 39,
    LINE_STIPPLE = 40, LS_FACTOR = 41, LS_PATTERN = 42, POINT_SMOOTH = 43, POINT_SIZE = 44, CULL_FACE = 45,
    CULLING = 46, NORMALIZE = 47,
  };
  // A cached switch byte that leaves its state untouched.
  static constexpr uint8_t kUntouched = 0xFF;

  // The values of the last update. Switches are the value's low byte;
  // enumerants and masks are OpenGL values, -1 for N/A.
  struct CacheS {
    float ambient[4];
    uint8_t lighting, flat_model, polygon_smooth, blending, alpha_test, depth_test, scissor_test, stencil_test,
        logic_op, cull_face, culling_face, polygon_offset_fill, normalize, clear_color, clear_depth, clear_stencil,
        polygon_offset_line, polygon_offset_point, line_smooth, point_smooth, line_stipple;
    int src_blend, dst_blend, alpha_function, depth_function, stencil_function, stencil_sfail, stencil_dpfail,
        stencil_dppass, logic_op_mode;
    int color_mask[4], depth_mask;
    float alpha_ref, line_width, polygon_offset_factor, polygon_offset_units, clear_color_value[4], clear_depth_value,
        point_size;
    int stencil_ref, stencil_mask, stencil_clear_value, line_stipple_factor;
    uint16_t line_stipple_pattern;
  };

  RenderGizmoC();
  explicit RenderGizmoC(EditableC* source);
  explicit RenderGizmoC(EffectC* parent);

  RenderGizmoC* create() override;
  RenderGizmoC* create_from(EditableC* source) override;

  // Evaluates all 48 parameters at t into the cached values.
  virtual void update(int t);
  // Clears the buffers switched on (glClear also with an empty mask).
  virtual void clear_buffers();
  // Sets every piece of state whose cached value is not N/A. The GL context
  // must be current.
  virtual void apply();

  const CacheS& cached() const { return cache_; }

 protected:
  ~RenderGizmoC() override;

 private:
  CacheS cache_ = {};
};
