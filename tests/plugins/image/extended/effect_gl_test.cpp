// The Extended Image effect drawn on Mesa under X: border and culling,
// corner shifts, the border's width under scale, the state its Render gizmo
// leaves, and frames without copies.
#include <cmath>

#include "tests/plugins/image/extended/extended_support.h"

using namespace xi_test;

namespace {

constexpr Rgb kYellow{255, 255, 0};
const ColorC kYellowColour(1, 1, 0, 1);

GizmoC* render_of(ExtendedImageEffectC* e) { return e->get_gizmo(ExtendedImageEffectC::RENDER); }
GizmoC* border_of(ExtendedImageEffectC* e) { return e->get_gizmo(ExtendedImageEffectC::BORDER); }
GizmoC* blur_of(ExtendedImageEffectC* e) { return e->get_gizmo(ExtendedImageEffectC::BLUR); }

// Yellow is none of the image's four colours nor the grey background, so a yellow pixel can only
// come from the border.
void border_on(ExtendedImageEffectC* e) {
  set_int(border_of(e), BorderGizmoC::BORDER, 1);
  set_colour(border_of(e), BorderGizmoC::COLOR, kYellowColour);
}

// Only for states with a single value: GL writes as many integers as the state has, and there is
// room for one here.
GLint get_int(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

GLboolean depth_writes() {
  GLboolean value = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &value);
  return value;
}

using ExtendedImageDraw = DrawTest;

TEST_F(ExtendedImageDraw, DefaultsShowOnlyTheBorder) {
  ExtendedImageEffectC* e = effect();
  border_on(e);
  frame({e});
  // The image (counter-clockwise) is culled as a front face; the filled
  // border quad behind it was drawn before culling came on.
  for (int x : {47, 50, 56, 72, 78, 81})
    for (int y : {47, 56, 72, 81}) EXPECT_TRUE(near_rgb(pixel(x, y), kYellow)) << x << " " << y << " " << text(pixel(x, y));
  // The image covers 48 to 80 and the border adds 2 on each side, so 44 and 83 lie just outside
  // the frame.
  EXPECT_TRUE(near_rgb(pixel(44, 60), kGrey));
  EXPECT_TRUE(near_rgb(pixel(60, 83), kGrey));
}

TEST_F(ExtendedImageDraw, CullingZeroShowsTheImageInsideTheBorder) {
  ExtendedImageEffectC* e = effect();
  border_on(e);
  set_int(render_of(e), RenderGizmoC::CULLING, 0);
  // Twice: the culling the first frame leaves must not hide the next frame's border.
  for (int i = 0; i < 2; ++i) {
    frame({e});
    // One pixel from each quarter of the image, with y growing upwards: red and green below, white
    // and blue above. A flipped or mirrored texture would swap them.
    EXPECT_TRUE(near_rgb(pixel(56, 56), kRed)) << text(pixel(56, 56));
    EXPECT_TRUE(near_rgb(pixel(72, 56), kGreen)) << text(pixel(72, 56));
    EXPECT_TRUE(near_rgb(pixel(72, 72), kBlue)) << text(pixel(72, 72));
    EXPECT_TRUE(near_rgb(pixel(56, 72), kWhite)) << text(pixel(56, 72));
    EXPECT_TRUE(near_rgb(pixel(47, 60), kYellow)) << text(pixel(47, 60));
    EXPECT_TRUE(near_rgb(pixel(60, 81), kYellow)) << text(pixel(60, 81));
  }
}

TEST_F(ExtendedImageDraw, BorderWidthFollowsTheScale) {
  struct Case {
    float scale;
    int border_start;  // the image starts at 64 - 16 x scale
    int width;
  };
  // At scale 2 the image starts at 64 - 32 = 32 and the border doubles to 4, so the frame starts
  // at 28.
  for (const Case& c : {Case{1, 46, 2}, Case{2, 28, 4}}) {
    ExtendedImageEffectC* e = effect();
    border_on(e);
    set_int(render_of(e), RenderGizmoC::CULLING, 0);
    set_vector(e->get_gizmo(0), IMAGE_SCALE, Vector2C(c.scale, c.scale));
    frame({e});
    // One pixel before the frame and one a little inside the image fix both ends of the run, so a
    // border that is shifted but has the right width fails too.
    EXPECT_TRUE(near_rgb(pixel(c.border_start - 1, 60), kGrey)) << c.scale;
    EXPECT_EQ(run_of(kYellow, c.border_start, 60), c.width) << c.scale;
    EXPECT_TRUE(near_rgb(pixel(c.border_start + c.width + 1, 60), kRed)) << c.scale;
    // Vertically too: the bottom edge of the frame.
    int rows = 0;
    while (near_rgb(pixel(60, c.border_start + rows), kYellow)) ++rows;
    EXPECT_EQ(rows, c.width) << c.scale;
  }
}

TEST_F(ExtendedImageDraw, UpperLeftShiftMakesATrapezoid) {
  ExtendedImageEffectC* e = effect();
  set_int(render_of(e), RenderGizmoC::CULLING, 0);
  set_vector(e->get_gizmo(0), IMAGE_UL_SHIFT, Vector2C(-20, 0));
  frame({e});
  // The upper-left corner moved from (48, 80) to (28, 80); the bottom and right edges stay.
  EXPECT_FALSE(near_rgb(pixel(32, 78), kGrey)) << text(pixel(32, 78));
  // The left edge now runs from (48, 48) to (28, 80). At y = 50 it is still near x = 47, leaving
  // 32 outside; at y = 78 it has reached about 29, so 32 is inside.
  EXPECT_TRUE(near_rgb(pixel(32, 50), kGrey));
  EXPECT_FALSE(near_rgb(pixel(49, 49), kGrey));
  EXPECT_TRUE(near_rgb(pixel(45, 49), kGrey));
  EXPECT_FALSE(near_rgb(pixel(79, 78), kGrey));
  EXPECT_TRUE(near_rgb(pixel(81, 78), kGrey));
  const ImageQuadC& copy = e->copies().at(0);
  // Corner 0 is the lower left and corner 3 the upper left; only the latter takes the shift of
  // -20, and the bounding box below has to follow it.
  EXPECT_EQ(copy.corners[3].x, 28);
  EXPECT_EQ(copy.corners[0].x, 48);
  EXPECT_EQ(e->get_bbox().min.x, 28);
}

TEST_F(ExtendedImageDraw, DefaultApplyLeavesItsState) {
  // Each of these is set against what the gizmo's defaults should leave, so the checks below
  // cannot pass on state that was simply there before.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_COLOR_LOGIC_OP);
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_FALSE);
  glLineWidth(3);
  auto effect_ = Released<ExtendedImageEffectC>(static_cast<ExtendedImageEffectC*>(extended_image_desc()->create()));
  auto* render = static_cast<RenderGizmoC*>(render_of(effect_.get()));
  // update has to come before apply: it turns the parameters into the cached GL values that apply
  // then sends.
  render->update(0);
  render->apply();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  // Front faces are culled by default, which is why the counter-clockwise image stays hidden in
  // DefaultsShowOnlyTheBorder.
  EXPECT_EQ(get_int(GL_CULL_FACE_MODE), GL_FRONT);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(depth_writes(), GL_TRUE);
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  for (GLenum off : {GL_LIGHTING, GL_BLEND, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP, GL_SCISSOR_TEST})
    EXPECT_FALSE(glIsEnabled(off)) << std::hex << off;
  EXPECT_EQ(get_int(GL_SHADE_MODEL), GL_SMOOTH);
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(get_int(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  GLfloat value[4] = {};
  glGetFloatv(GL_LINE_WIDTH, value);
  EXPECT_EQ(value[0], 1.0f);
  glGetFloatv(GL_POINT_SIZE, value);
  EXPECT_EQ(value[0], 1.0f);
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, value);
  EXPECT_EQ(value[0], 1.0f);
  EXPECT_EQ(get_int(GL_LINE_STIPPLE_REPEAT), 1);
  EXPECT_EQ(get_int(GL_LINE_STIPPLE_PATTERN), 0);
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, value);
  EXPECT_NEAR(value[0], 0.2f, 1e-6);
  EXPECT_EQ(value[3], 1.0f);

  // The default clear is the depth buffer's, to 1.
  glClearDepth(0.25);
  render->clear_buffers();
  GLfloat depth = 0;
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
  EXPECT_EQ(depth, 1.0f);
}

TEST_F(ExtendedImageDraw, EverythingNotApplicableTouchesOnlyTheAlwaysCalls) {
  auto effect_ = Released<ExtendedImageEffectC>(static_cast<ExtendedImageEffectC*>(extended_image_desc()->create()));
  auto* render = static_cast<RenderGizmoC*>(render_of(effect_.get()));
  for (int id = 0; id < RenderGizmoC::kParamCount; ++id) {
    ParamC* p = render->get_param(id);
    // A minimum of -1 marks an integer parameter that has a "not applicable" choice, so the loop
    // finds them without a list of ids.
    if (p->get_type() == 1 && static_cast<ParamIntC*>(p)->get_min() == -1) set_int(render, id, -1);
  }
  for (int id : {RenderGizmoC::CLEAR_COLOR, RenderGizmoC::CLEAR_DEPTH, RenderGizmoC::CLEAR_STENCIL})
    set_int(render, id, 0);
  // Differs from GL's default width of 1, so reading 2 back proves that the width is sent even
  // with every switch at N/A.
  set_float(render, RenderGizmoC::LINE_WIDTH, 2.0f);

  // A state unlike both GL's defaults and the gizmo's.
  const GLenum on[] = {GL_LIGHTING, GL_BLEND, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP,
                       GL_POLYGON_SMOOTH, GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_LINE_STIPPLE, GL_SCISSOR_TEST};
  const GLenum off[] = {GL_DEPTH_TEST, GL_NORMALIZE, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL};
  for (GLenum cap : on) glEnable(cap);
  for (GLenum cap : off) glDisable(cap);
  glShadeModel(GL_FLAT);
  glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
  glDepthFunc(GL_GREATER);
  glDepthMask(GL_FALSE);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glCullFace(GL_FRONT_AND_BACK);
  glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
  glLogicOp(GL_XOR);
  glAlphaFunc(GL_EQUAL, 0.5f);
  // With the clear switches at 0, clear_buffers must not set a clear colour either, so this red of
  // 0.5 has to survive.
  glClearColor(0.5f, 0, 0, 1);

  render->update(0);
  render->clear_buffers();
  render->apply();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (GLenum cap : on) EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
  for (GLenum cap : off) EXPECT_FALSE(glIsEnabled(cap)) << std::hex << cap;
  EXPECT_EQ(get_int(GL_SHADE_MODEL), GL_FLAT);
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_DST_COLOR);
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_GREATER);
  EXPECT_EQ(depth_writes(), GL_FALSE);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[1], GL_FALSE);
  EXPECT_EQ(get_int(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
  EXPECT_EQ(get_int(GL_STENCIL_FAIL), GL_INCR);
  EXPECT_EQ(get_int(GL_LOGIC_OP_MODE), GL_XOR);
  EXPECT_EQ(get_int(GL_ALPHA_TEST_FUNC), GL_EQUAL);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.5f);
  // The calls made whatever the switches say.
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 2.0f);
  GLfloat ambient[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_NEAR(ambient[0], 0.2f, 1e-6);
}

TEST_F(ExtendedImageDraw, BlendFactorsWithoutDestinationAlpha) {
  auto effect_ = Released<ExtendedImageEffectC>(static_cast<ExtendedImageEffectC*>(extended_image_desc()->create()));
  auto* render = static_cast<RenderGizmoC*>(render_of(effect_.get()));
  set_int(render, RenderGizmoC::SRC_BLEND, 7);  // "GL_DST_ALPHA"
  set_int(render, RenderGizmoC::DST_BLEND, 0);  // "GL_ZERO"
  render->update(0);
  render->apply();
  // A framebuffer without alpha bits reads destination alpha as 1, so GL_ONE blends the same as
  // GL_DST_ALPHA would. The cached value holds the replacement, not the factor that was chosen.
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(get_int(GL_BLEND_DST), GL_ZERO);
  EXPECT_EQ(render->cached().src_blend, GL_ONE);

  // One colour mask at N/A leaves the whole mask.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // The four masks go to GL in one call, so a single N/A holds back the whole call and red stays
  // off from the line above.
  set_int(render, RenderGizmoC::GREEN_MASK, -1);
  render->update(0);
  render->apply();
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_FALSE);

  // An enumerant outside its labels (a stored value, past the range) goes to GL as it is.
  auto* depth = param_of<ParamIntC>(render, RenderGizmoC::DEPTH_FUNCTION, 1);
  // With the clamp flag still on, set_int would pull 99 back into the parameter's range and the
  // test would never reach GL with it.
  depth->remove_flags(kParamClamp);
  set_int(render, RenderGizmoC::DEPTH_FUNCTION, 99);
  render->update(0);
  EXPECT_EQ(render->cached().depth_function, 99);
  render->apply();
  // GL ignores a call with a bad enumerant, so the depth function stays at GL_LEQUAL from the
  // apply before. Reading the error also clears it.
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
}

TEST_F(ExtendedImageDraw, DepthWritesStayOffOnlyWithDepthMaskNotApplicable) {
  struct Case {
    int border;
    int depth_mask;
    GLboolean after;
  };
  // Drawing the border turns depth writes off, and the Render gizmo turns them on again only if
  // its depth mask is applicable. Without a border nothing turns them off, so N/A leaves them on.
  for (const Case& c : {Case{1, 0, GL_TRUE}, Case{1, -1, GL_FALSE}, Case{0, -1, GL_TRUE}}) {
    ExtendedImageEffectC* e = effect();
    set_int(border_of(e), BorderGizmoC::BORDER, c.border);
    set_int(render_of(e), RenderGizmoC::DEPTH_MASK, c.depth_mask);
    // The second case ends with depth writes off; setting them here keeps that from reaching the
    // third.
    glDepthMask(GL_TRUE);
    e->render(0, &devices_, nullptr);
    EXPECT_EQ(depth_writes(), c.after) << c.border << " " << c.depth_mask;
  }
}

TEST_F(ExtendedImageDraw, NoCopiesStillClearsAndApplies) {
  ExtendedImageEffectC* e = effect();
  set_int(blur_of(e), BlurGizmoC::ENABLED, 1);
  set_int(blur_of(e), BlurGizmoC::group_id(BlurGizmoC::MOVE_Y), 1);
  // A group that is on with 0 frames makes the pass count 0, which is what leaves the effect
  // without copies.
  set_int(blur_of(e), BlurGizmoC::group_id(BlurGizmoC::MOVE_Y) + 1, 0);
  set_int(render_of(e), RenderGizmoC::CLEAR_COLOR, 1);
  set_colour(render_of(e), RenderGizmoC::COLOR_VALUE, ColorC(0, 0, 1, 1));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Culling starts off so that finding it on afterwards proves apply ran, and the scissor test is
  // off so that the clear reaches the whole window, including the pixel at (2, 2).
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  e->render(0, &devices_, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(e->copies().empty());
  EXPECT_FALSE(e->hit_test(Vector2C(64, 64)));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  // No projection of the inverted empty box: it stays as it was.
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, so this checks for the identity
  // loaded above.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(projection[i], i % 5 == 0 ? 1.0 : 0.0) << i;
  EXPECT_TRUE(near_rgb(pixel(64, 64), kBlue));
  EXPECT_TRUE(near_rgb(pixel(2, 2), kBlue));
}

TEST_F(ExtendedImageDraw, CopiesInDrawingOrderAndTheirBox) {
  ExtendedImageEffectC* e = effect();
  set_int(render_of(e), RenderGizmoC::CULLING, 0);
  set_int(blur_of(e), BlurGizmoC::ENABLED, 1);
  const int move_x = BlurGizmoC::group_id(BlurGizmoC::MOVE_X);
  // Frames and range keep their defaults, 2 and -50 to 50. Pass 0 is moved by -50 and pass 1 by
  // -50 + 100/2 = 0.
  set_int(blur_of(e), move_x, 1);
  set_int(blur_of(e), move_x + 4, BlurGizmoC::LINEAR);
  set_float(blur_of(e), move_x + 5, 0.5f);  // pass 1 half transparent
  set_int(blur_of(e), move_x + 6, BlurGizmoC::LINEAR);
  frame({e});
  ASSERT_EQ(e->copies().size(), 2u);
  // Pass 1 (moved by -50 + 50) first, pass 0 (moved by -50) on top.
  EXPECT_EQ(e->copies()[0].corners[0].x, 48);
  EXPECT_EQ(e->copies()[1].corners[0].x, -2);
  EXPECT_EQ(e->copies()[0].color.a, 0.5f);
  EXPECT_EQ(e->copies()[1].color.a, 1.0f);
  EXPECT_EQ(e->get_bbox().min.x, -2);
  // The box joins both copies, -2 to 30 and 48 to 80, and so also covers the gap between them.
  EXPECT_EQ(e->get_bbox().max.x, 80);
  EXPECT_TRUE(near_rgb(pixel(20, 56), kGreen)) << text(pixel(20, 56));  // pass 0's right half
  // Pass 1's red over grey at half alpha, without blending: the default leaves blending off.
  EXPECT_TRUE(near_rgb(pixel(56, 56), kRed)) << text(pixel(56, 56));
  // Hit tests use the first copy.
  EXPECT_TRUE(e->hit_test(Vector2C(60, 60)));
  // (10, 60) lies inside pass 0, which is drawn on top but stored second, so it does not count as
  // a hit.
  EXPECT_FALSE(e->hit_test(Vector2C(10, 60)));
}

TEST_F(ExtendedImageDraw, NegativeCornersAndNoDevice) {
  ExtendedImageEffectC* e = effect(false);
  set_vector(e->get_gizmo(0), IMAGE_POSITION, Vector2C(-100, -200));
  DeviceContextC none;
  // With an empty device context render still returns 0 and builds the copies and their box, so
  // hit tests work without a window.
  EXPECT_EQ(e->render(0, &none, nullptr), 0);
  ASSERT_EQ(e->copies().size(), 1u);
  // Without an image the quad is 50 x 50.
  EXPECT_EQ(e->get_bbox().min.x, -125);
  EXPECT_EQ(e->get_bbox().max.x, -75);
  EXPECT_EQ(e->get_bbox().min.y, -225);
  EXPECT_EQ(e->get_bbox().max.y, -175);
  EXPECT_TRUE(e->hit_test(Vector2C(-100, -200)));
  // The border widens the outline the hit test uses.
  border_on(e);
  set_int(border_of(e), BorderGizmoC::SIZE, 10);
  // Rendering again brings the outline up to date with the border: the left edge goes from -125 to
  // -135, so -130 now hits.
  e->render(0, &none, nullptr);
  EXPECT_TRUE(e->hit_test(Vector2C(-130, -200)));
  EXPECT_EQ(e->get_bbox().min.x, -135);
}

}  // namespace
