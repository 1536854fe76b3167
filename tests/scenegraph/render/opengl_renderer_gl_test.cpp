// The OpenGL renderer against a real context: the capability probe (also
// over made-up library answers), the state each render-state kind leaves in
// the library, the clears and the image copy, all read back.
#include "scenegraph/render/opengl_renderer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scenegraph/render/opengl_tables.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture_state.h"
#include "tests/scenegraph/render/gl_read_back.h"
#include "tests/scenegraph/render/renderer_window.h"
#include "tests/support/vtable_slot.h"

namespace {

// Library answers made up for the probe.
class FakeInformation : public GLInformation {
 public:
  // Only the pointers are kept, so the strings must outlive the object; the tests pass literals or
  // null. Stencil bits default to 0, so a case that gives three values describes a library without
  // a stencil buffer.
  FakeInformation(const char* version, const char* extensions, int32_t units, int32_t stencil = 0)
      : version_(version), extensions_(extensions), units_(units), stencil_(stencil) {}
  // Only the version and the extension list are answered; any other name gives null, so a probe
  // that came to depend on another string would meet null here.
  const char* GetString(uint32_t name) const override {
    if (name == GL_VERSION) return version_;
    if (name == GL_EXTENSIONS) return extensions_;
    return nullptr;
  }
  // A limit that is not modelled reads as 0, the same answer as a library that has none of it.
  int32_t GetInteger(uint32_t name) const override {
    if (name == GL_MAX_TEXTURE_UNITS_ARB) return units_;
    if (name == GL_STENCIL_BITS) return stencil_;
    return 0;
  }

 private:
  const char* version_;
  const char* extensions_;
  int32_t units_, stencil_;
};

using OpenGLRendererTest = RendererWindowTest;

// --- the probe ---

// The OpenGL renderer's own five follow the renderer's 86; the player's
// renderer fills only the frame-presenting slot.
TEST(OpenGLRendererSlotsTest, ItsFiveOperationsFollowTheRenderersInOrder) {
  // Each row pairs an operation with the position it must hold in the virtual table.
  // GetShaderConstant at 86 is the last inherited one and InitializeCapabilities at 87 the first
  // new one, so a virtual added to or removed from the base class shifts the five behind it and
  // fails here. PresentFrame and DrawTriMesh show that an override keeps its inherited position.
  const SlotRow rows[] = {
      SLOT(OpenGLRenderer, InitializeCapabilities, 87),   SLOT(OpenGLRenderer, EnableVertexArrays, 88),
      SLOT(OpenGLRenderer, SetFragmentProgramLocals, 89), SLOT(OpenGLRenderer, SetVertexProgramLocals, 90),
      SLOT(OpenGLRenderer, CreateProgram, 91),            SLOT(VindOGLRenderer, PresentFrame, 40),
      SLOT(OpenGLRenderer, DrawTriMesh, 51),              SLOT(OpenGLRenderer, GetShaderConstant, 86),
  };
  expect_slots(rows);
}

TEST(GLVersionTest, ParsesTwoOrThreeFieldsAndRefusesLess) {
  struct Case {
    const char* version;
    int32_t major, minor, release;
    bool expected;
  };
  // Fields compare as numbers from the left, not as text: 1.10.0 meets 1.9.0 because 10 > 9, and
  // 2.0 meets 1.3.0 on the major field alone although its minor is smaller. A major number too
  // large for 32 bits is refused rather than wrapped.
  const Case cases[] = {
      {"1.2.0", 1, 2, 0, true},
      {"1.2.0", 1, 2, 1, false},
      {"1.2.1", 1, 2, 1, true},
      {"1.10.0", 1, 9, 0, true},
      {"2.0", 1, 3, 0, true},
      // The release field is missing: it counts as 0, not as whatever was there.
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 0, true},
      {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 1, false},
      {"1.3 Mesa 4.0.4", 1, 3, 0, true},
      {"1.3 Mesa 4.0.4", 1, 3, 1, false},
      {"1.1.0", 1, 2, 0, false},
      // Fewer than two fields: too old.
      {"4", 1, 0, 0, false},
      {"OpenGL ES 3.2", 1, 0, 0, false},
      {"", 1, 0, 0, false},
      {nullptr, 1, 0, 0, false},
      {"99999999999999.0", 1, 0, 0, false},
      // As scanf reads numbers: blanks and a sign before each.
      {" 1. 3", 1, 3, 0, true},
      {"+2.\t0", 1, 3, 0, true},
      {"-1.5", 1, 0, 0, false},
      {"1.-3", 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The version and the level asked for go into the message because all cases fail on this same
    // line.
    EXPECT_EQ(IsGLVersionAtLeast(c.version, c.major, c.minor, c.release), c.expected)
        << (c.version ? c.version : "(null)") << " against " << c.major << "." << c.minor << "." << c.release;
  }
}

TEST_F(OpenGLRendererTest, ProbeOverMadeUpLibraryAnswers) {
  struct Expected {
    const char* label;
    FakeInformation source;
    int32_t units;
    bool multitexture, separate_specular, border_clamp, env_add, env_combine, env_dot3, dot3_bump;
    bool stencil, stencil_reflections, buffers;
    int32_t fragment_level, vertex_level;
  };
  // Units are capped at 4 (8 becomes 4, 2 stays 2) and fall to 1 without multitexture, even when
  // the library reports 4. Version 1.3 brings the texture features with an empty extension list,
  // while 1.2 brings only separate specular and needs the extension for env combine. The program
  // levels are 10 for fragment and 9 for vertex programs when their extensions are listed, else 0.
  // The stencil flag comes from the bit count, so it is set even when both strings are null.
  const Expected cases[] = {
      {"1.1.0 with multitexture", {"1.1.0", "GL_ARB_multitexture", 8}, 4, true, false, false, false, false, false,
       false, false, false, false, 0, 0},
      {"Mesa's two fields", {"4.5 (Compatibility Profile) Mesa 22.3.6", "", 8, 8}, 4, true, true, true, true,
       true, true, true, true, false, false, 0, 0},
      {"1.3 with a vendor text", {"1.3 Mesa 4.0.4", "GL_EXT_blend_color", 2, 1}, 2, true, true, true, true,
       true, true, true, true, true, false, 0, 0},
      {"1.2 with extensions",
       {"1.2", "GL_ARB_texture_env_combine GL_ARB_vertex_buffer_object GL_ARB_fragment_program GL_ARB_vertex_program",
        0},
       1, false, true, false, false, true, false, false, false, false, true, 10, 9},
      // Names that only begin or end like an extension are not that extension.
      {"prefix-first names",
       {"1.1", "GL_ARB_multitexture_x GL_ARB_vertex_buffer_objectX xGL_ARB_fragment_program GL_EXT_separate_specular_color",
        4},
       1, false, true, false, false, false, false, false, false, false, false, 0, 0},
      {"no strings at all", {nullptr, nullptr, 4, 8}, 1, false, false, false, false, false, false, false, true,
       false, false, 0, 0},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.label);
    // A fresh renderer for each case, so that no flag set by an earlier probe can carry over into
    // the next one.
    CountedRef<VindOGLRenderer> probed(new VindOGLRenderer(16, 16));
    // The source has to be in place before the probe, which takes its answers from it. Only the
    // address is handed over; the entry lives in the table of cases, which outlasts this renderer.
    probed->SetInformationSource(&e.source);
    probed->InitializeCapabilities();
    EXPECT_EQ(probed->textureUnitCount, e.units);
    EXPECT_EQ(probed->multitexture, e.multitexture);
    EXPECT_EQ(probed->separateSpecular, e.separate_specular);
    EXPECT_EQ(probed->borderClamp, e.border_clamp);
    EXPECT_EQ(probed->envAdd, e.env_add);
    EXPECT_EQ(probed->envCombine, e.env_combine);
    EXPECT_EQ(probed->envDot3, e.env_dot3);
    EXPECT_EQ(probed->dot3BumpMapping, e.dot3_bump);
    EXPECT_EQ(probed->stencilBuffer, e.stencil);
    EXPECT_EQ(probed->stencilReflections, e.stencil_reflections);
    EXPECT_EQ(probed->bufferObjects, e.buffers);
    EXPECT_EQ(probed->fragmentProgramLevel, e.fragment_level);
    EXPECT_EQ(probed->vertexProgramLevel, e.vertex_level);
  }
}

TEST_F(OpenGLRendererTest, ProbeOfTheSoftwareRenderer) {
  // Mesa's software renderer is far past 1.3 and has every extension asked for.
  EXPECT_TRUE(IsGLVersionAtLeast(1, 3, 0)) << GetGLVersionString();
  // strlen needs a real string, so both checks rely on the context the fixture made current.
  EXPECT_NE(std::strlen(GetGLRendererString()), 0u);
  EXPECT_NE(std::strlen(GetGLVendorString()), 0u);
  EXPECT_TRUE(renderer_->multitexture);
  // The cap of the made-up probe again: 4 is the highest count reported there, even for a library
  // with 8 units.
  EXPECT_EQ(renderer_->textureUnitCount, 4);
  EXPECT_TRUE(renderer_->separateSpecular);
  EXPECT_TRUE(renderer_->borderClamp && renderer_->envAdd && renderer_->envCombine && renderer_->envDot3);
  EXPECT_TRUE(renderer_->dot3BumpMapping);
  EXPECT_TRUE(renderer_->stencilBuffer);
  EXPECT_TRUE(renderer_->bufferObjects);
  EXPECT_TRUE(renderer_->IsExtensionSupported("GL_ARB_multitexture"));
}

// --- states ---

TEST_F(OpenGLRendererTest, StatesReadBackDefaultAndOtherwise) {
  // The states are applied directly, without a scene or a mesh. Each block applies a default
  // state, reads the library back, changes the fields and applies the same object again, so an
  // application must send the current fields and not skip an object it has seen before.
  CountedRef<AlphaState> alpha(new AlphaState);
  renderer_->ApplyAlphaState(alpha.Get());
  EXPECT_FALSE(On(GL_ALPHA_TEST));
  alpha->enabled = true;
  alpha->testFunc = CompareFunction::GEQUAL;
  alpha->testRef = 0.25f;
  renderer_->ApplyAlphaState(alpha.Get());
  EXPECT_TRUE(On(GL_ALPHA_TEST));
  EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
  EXPECT_FLOAT_EQ(Float(GL_ALPHA_TEST_REF), 0.25f);

  // Unlike the alpha, dither and depth states, a cull state is enabled by default.
  CountedRef<CullState> cull(new CullState);
  renderer_->ApplyCullState(cull.Get());
  EXPECT_TRUE(On(GL_CULL_FACE));
  EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
  // Switching culling off does not stop the winding and the face from being sent; both are read
  // back changed below.
  cull->enabled = false;
  cull->frontFace = CullState::CW;
  cull->cullFace = CullState::FRONT;
  renderer_->ApplyCullState(cull.Get());
  EXPECT_FALSE(On(GL_CULL_FACE));
  EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
  // In a mirror the other face is culled.
  renderer_->reversedCulling = true;
  // The swap works on the face, whatever the state asks for: FRONT arrives as GL_BACK here, and
  // BACK arrives as GL_FRONT below. It also applies while the state itself is disabled, as it
  // still is here.
  renderer_->ApplyCullState(cull.Get());
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
  cull->cullFace = CullState::BACK;
  renderer_->ApplyCullState(cull.Get());
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
  // The flag belongs to the renderer and not to the cull state, so it would turn round every later
  // cull state if it stayed set.
  renderer_->reversedCulling = false;

  CountedRef<DitherState> dither(new DitherState);
  // OpenGL starts with dithering on, so reading it off shows that the default state was really
  // sent.
  renderer_->ApplyDitherState(dither.Get());
  EXPECT_FALSE(On(GL_DITHER));
  dither->enabled = true;
  renderer_->ApplyDitherState(dither.Get());
  EXPECT_TRUE(On(GL_DITHER));

  CountedRef<PolygonOffsetState> offset(new PolygonOffsetState);
  // Marker values that the default state does not hold: if the factors were sent with all three
  // modes off, the 7 would be overwritten.
  glPolygonOffset(7.0f, 9.0f);
  renderer_->ApplyPolygonOffsetState(offset.Get());
  EXPECT_FALSE(On(GL_POLYGON_OFFSET_FILL) || On(GL_POLYGON_OFFSET_LINE) || On(GL_POLYGON_OFFSET_POINT));
  // All off: the factors are not sent.
  EXPECT_FLOAT_EQ(Float(GL_POLYGON_OFFSET_FACTOR), 7.0f);
  // One enabled mode out of three is enough for the scale and the bias to be sent, and the other
  // two modes must stay off.
  offset->lineEnabled = true;
  offset->scale = 1.5f;
  offset->bias = 3.0f;
  renderer_->ApplyPolygonOffsetState(offset.Get());
  EXPECT_TRUE(On(GL_POLYGON_OFFSET_LINE));
  EXPECT_FALSE(On(GL_POLYGON_OFFSET_FILL) || On(GL_POLYGON_OFFSET_POINT));
  EXPECT_FLOAT_EQ(Float(GL_POLYGON_OFFSET_FACTOR), 1.5f);
  EXPECT_FLOAT_EQ(Float(GL_POLYGON_OFFSET_UNITS), 3.0f);

  CountedRef<ShadeState> shade(new ShadeState);
  renderer_->ApplyShadeState(shade.Get());
  EXPECT_EQ(Integer(GL_SHADE_MODEL), GL_SMOOTH);
  shade->mode = ShadeState::FLAT;
  renderer_->ApplyShadeState(shade.Get());
  EXPECT_EQ(Integer(GL_SHADE_MODEL), GL_FLAT);

  CountedRef<VertexColorState> colors(new VertexColorState);
  // OpenGL starts with colour material off, so it is switched on by hand first; otherwise the
  // check on the default state would pass even if the call did nothing.
  glEnable(GL_COLOR_MATERIAL);
  renderer_->ApplyVertexColorState(colors.Get());
  EXPECT_FALSE(On(GL_COLOR_MATERIAL));
  colors->enabled = true;
  // Emission and the back face both differ from the library's starting values, ambient and diffuse
  // on both faces, so they can only come from this state.
  colors->mode = VertexColorState::EMISSION;
  colors->face = VertexColorState::BACK;
  renderer_->ApplyVertexColorState(colors.Get());
  EXPECT_TRUE(On(GL_COLOR_MATERIAL));
  EXPECT_EQ(Integer(GL_COLOR_MATERIAL_PARAMETER), GL_EMISSION);
  EXPECT_EQ(Integer(GL_COLOR_MATERIAL_FACE), GL_BACK);

  CountedRef<WireframeState> wireframe(new WireframeState);
  // The library answers a polygon mode query with two values, front and back, so the destination
  // needs room for both.
  GLint modes[2] = {};
  renderer_->ApplyWireframeState(wireframe.Get());
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  wireframe->enabled = true;
  renderer_->ApplyWireframeState(wireframe.Get());
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE);
  EXPECT_EQ(modes[1], GL_LINE);

  CountedRef<ZBufferState> depth(new ZBufferState);
  // The compare function and the write mask are sent even though the test is off: a disabled state
  // still leaves GL_ALWAYS and no depth writes behind.
  renderer_->ApplyZBufferState(depth.Get());
  EXPECT_FALSE(On(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_ALWAYS);
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);
  depth->enabled = true;
  depth->write = true;
  depth->compare = CompareFunction::LESS;
  renderer_->ApplyZBufferState(depth.Get());
  EXPECT_TRUE(On(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LESS);
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);

  // The default states switch all three off.
  glEnable(GL_BLEND);
  glEnable(GL_FOG);
  glEnable(GL_LIGHTING);
  // The default states are indexed by kind and the cast is unchecked, so the index and the type it
  // is cast to have to name the same kind.
  renderer_->ApplyBlendingState(static_cast<BlendingState*>(RenderState::DefaultStates()[RenderState::BLENDING]));
  renderer_->ApplyFogState(static_cast<FogState*>(RenderState::DefaultStates()[RenderState::FOG]));
  renderer_->ApplyLightState(static_cast<LightState*>(RenderState::DefaultStates()[RenderState::LIGHT]));
  EXPECT_FALSE(On(GL_BLEND) || On(GL_FOG) || On(GL_LIGHTING));
}

TEST_F(OpenGLRendererTest, ValuesOutsideTheTablesTakeTheDefaultEntry) {
  CountedRef<AlphaState> alpha(new AlphaState);
  alpha->enabled = true;
  // No compare function has the number 9, so the lookup falls back to the entry for GL_ALWAYS.
  alpha->testFunc = 9;
  renderer_->ApplyAlphaState(alpha.Get());
  EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_ALWAYS);

  // Both values are first set to the opposite of the fallback, so reading GL_CCW and GL_BACK shows
  // that the fallback was sent and not merely left alone.
  glFrontFace(GL_CW);
  glCullFace(GL_FRONT);
  CountedRef<CullState> cull(new CullState);
  // One value past the end and one before the start: a bounds check that looks at one side only
  // would miss the other.
  cull->frontFace = 2;
  cull->cullFace = -1;
  renderer_->ApplyCullState(cull.Get());
  EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);

  glShadeModel(GL_FLAT);
  CountedRef<ShadeState> shade(new ShadeState);
  shade->mode = 5;
  renderer_->ApplyShadeState(shade.Get());
  EXPECT_EQ(Integer(GL_SHADE_MODEL), GL_SMOOTH);

  // Again a pair that differs from the fallback, so that both the parameter and the face have to
  // be rewritten.
  glColorMaterial(GL_BACK, GL_SPECULAR);
  CountedRef<VertexColorState> colors(new VertexColorState);
  colors->enabled = true;
  colors->mode = 7;
  colors->face = 3;
  renderer_->ApplyVertexColorState(colors.Get());
  EXPECT_EQ(Integer(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
  EXPECT_EQ(Integer(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);

  CountedRef<ZBufferState> depth(new ZBufferState);
  depth->enabled = true;
  // The most negative index there is. A lookup that only compared with the table's size as a
  // signed number would read far in front of the table.
  depth->compare = INT32_MIN;
  glDepthFunc(GL_LESS);
  renderer_->ApplyZBufferState(depth.Get());
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_ALWAYS);

  // The tables the texture application reads fall back alike.
  using namespace gl_tables;
  // Each table has its own fallback, and it need not be the first thing one would guess:
  // perspective correction falls back to GL_NICEST. The lookups take an index from either side of
  // the range, such as 8 or -1.
  EXPECT_EQ(kTextureFilter[2], GLenum(GL_NEAREST));
  EXPECT_EQ(kPerspectiveCorrection[-3], GLenum(GL_NICEST));
  EXPECT_EQ(kTextureApplyMode[6], GLenum(GL_REPLACE));
  EXPECT_EQ(kCombineFunction[8], GLenum(GL_REPLACE));
  EXPECT_EQ(kCombineSource[4], GLenum(GL_TEXTURE));
  EXPECT_EQ(kCombineOperand[-1], GLenum(GL_SRC_COLOR));
  // Index 2 still has an entry of its own, the factor 4; index 3 does not continue to 8 but falls
  // back to 1.
  EXPECT_EQ(kCombineScale[2], 4.0f);
  EXPECT_EQ(kCombineScale[3], 1.0f);
}

TEST_F(OpenGLRendererTest, CgFXStateIsCurrentOnlyWithAnEffect) {
  CountedRef<CgFXState> cgfx(new CgFXState);
  // Set by hand beforehand, so that the null read afterwards shows the call cleared the field and
  // did not just leave it untouched.
  renderer_->cgfxState = cgfx.Get();
  renderer_->ApplyCgFXState(cgfx.Get());
  // No effect is loaded: nothing runs the mesh's passes through it.
  EXPECT_EQ(renderer_->cgfxState, nullptr);
  // A null state is accepted too and leaves no current effect state.
  renderer_->ApplyCgFXState(nullptr);
  EXPECT_EQ(renderer_->cgfxState, nullptr);
}

TEST_F(OpenGLRendererTest, DefaultStatesAndTheRenderersExtras) {
  // Everything the call is expected to change is first put into the other condition, so that a
  // step left out of ApplyDefaultStates shows as a failed check.
  glDisable(GL_NORMALIZE);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_BLEND);
  glEnable(GL_FOG);
  glEnable(GL_LIGHTING);
  const GLfloat bright[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, bright);
  // All four units are switched on, so the call has to visit each one and not only the active
  // unit.
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glEnable(GL_TEXTURE_2D);
  }
  // Unit 2 is left active so that the return to unit 0 can be seen afterwards.
  glActiveTextureARB(GL_TEXTURE0_ARB + 2);
  // Unit 1 is allocated before the defaults are applied. The sweep passes over allocated units: 0,
  // 2 and 3 end up off, while 1 keeps its texturing on.
  ASSERT_EQ(renderer_->AllocateTextureUnit(1), 1);

  renderer_->ApplyDefaultStates();
  EXPECT_TRUE(On(GL_NORMALIZE));
  EXPECT_FALSE(On(GL_LINE_STIPPLE) || On(GL_BLEND) || On(GL_FOG) || On(GL_LIGHTING));
  GLfloat ambient[4] = {};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // Black with alpha 1. This is not the library's own starting ambient, which is 0.2 grey, so it
  // has to be sent explicitly.
  EXPECT_EQ(std::vector<float>(ambient, ambient + 4), (std::vector<float>{0, 0, 0, 1}));
  // The default states themselves: back faces culled, no depth test.
  EXPECT_TRUE(On(GL_CULL_FACE));
  EXPECT_FALSE(On(GL_DEPTH_TEST));
  // Read before the loop below, which changes the active unit itself.
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    EXPECT_EQ(On(GL_TEXTURE_2D), unit == 1) << "unit " << unit;
  }
  // The loop leaves unit 3 active; later texture calls expect unit 0.
  glActiveTextureARB(GL_TEXTURE0_ARB);

  // Locked states apply none of the kinds; the extras are the renderer's own.
  glEnable(GL_BLEND);
  // While the lock is on, the default blending state is held back, so blending stays on although
  // the same call switched it off a moment ago.
  renderer_->LockStates(true);
  renderer_->ApplyDefaultStates();
  EXPECT_TRUE(On(GL_BLEND));
  renderer_->LockStates(false);
}

TEST_F(OpenGLRendererTest, NullShadersSwitchTheBoundProgramsOff) {
  // Neither shader is given a program, so the renderer cannot bind them. The bound pointers and
  // the enables are planted by hand to imitate shaders in use.
  CountedRef<VertexShader> vertex(new VertexShader);
  CountedRef<PixelShader> pixel(new PixelShader);
  glEnable(GL_VERTEX_PROGRAM_ARB);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  renderer_->boundVertexShader = vertex.Get();
  renderer_->boundPixelShader = pixel.Get();
  // A shader the renderer cannot use changes nothing.
  EXPECT_FALSE(renderer_->BindVertexShader(vertex.Get()));
  // After a refusal both the enable and the bound pointer are as before, so the earlier shader
  // goes on running.
  EXPECT_TRUE(On(GL_VERTEX_PROGRAM_ARB));
  EXPECT_EQ(renderer_->boundVertexShader, vertex.Get());

  // Null also returns false, though it did its work: the result tells whether a shader is now
  // bound, not whether the call succeeded.
  EXPECT_FALSE(renderer_->BindVertexShader(nullptr));
  EXPECT_FALSE(On(GL_VERTEX_PROGRAM_ARB));
  EXPECT_EQ(renderer_->boundVertexShader, nullptr);
  // The two kinds are independent; taking the vertex shader off leaves the fragment program
  // running until UnbindShaders.
  EXPECT_TRUE(On(GL_FRAGMENT_PROGRAM_ARB));
  renderer_->UnbindShaders();
  EXPECT_FALSE(On(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(renderer_->boundPixelShader, nullptr);
}

TEST_F(OpenGLRendererTest, MatrixConstantsUnderEachOption) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // An off-centre frustum puts unequal terms off the diagonal, so a transposed or wrongly ordered
  // product cannot match by accident.
  glFrustum(-1.0, 2.0, -1.5, 1.0, 1.0, 10.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Translation and uneven scale are mixed into the rotation on purpose. For a pure rotation the
  // inverse equals the transpose, and options 0 and 3 would give the same numbers.
  glTranslatef(1.0f, 2.0f, -3.0f);
  glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
  glScalef(2.0f, 1.0f, 0.5f);
  Matrix4f projection_t, model_view_t;
  // The library writes its matrices column by column, so read into row-major storage they arrive
  // transposed, which is what the _t names mark.
  glGetFloatv(GL_PROJECTION_MATRIX, projection_t.m);
  glGetFloatv(GL_MODELVIEW_MATRIX, model_view_t.m);
  // The engine's row-major matrices.
  const Matrix4f projection = projection_t.Transpose(), model_view = model_view_t.Transpose();
  const Matrix4f world = MakeTranslationMatrix({4.0f, 0.0f, 1.0f}) * Matrix4f::FromScale({1.0f, 3.0f, 1.0f});
  // The renderer keeps its world matrix in the library's column order, so the row-major matrix is
  // transposed on its way in.
  std::memcpy(renderer_->worldMatrix, world.Transpose().m, sizeof(renderer_->worldMatrix));

  // Each type's matrix in OpenGL's column order.
  const std::map<int32_t, Matrix4f> column_order = {
      {4, (projection * model_view).Transpose()}, {5, model_view_t}, {6, world.Transpose()}, {7, projection_t}};
  for (const auto& [type, gl] : column_order) {
    // The option works like two bits: the low one keeps column order instead of transposing to
    // rows, the high one takes the inverse first. Option 2 is therefore the inverse in row order,
    // and option 3 the inverse in column order.
    const Matrix4f by_option[4] = {gl.Transpose(), gl, gl.Inverse().Transpose(), gl.Inverse()};
    for (int32_t option = 0; option < 4; ++option) {
      float out[16] = {};
      // The second argument can be null here because these four types are built from the matrices
      // alone.
      renderer_->GetShaderConstant(out, nullptr, type, option);
      for (int i = 0; i < 16; ++i) {
        // The inverses are reached by different float arithmetic on the two sides, so they are
        // compared with a tolerance and not bit for bit.
        EXPECT_NEAR(out[i], by_option[option].m[i], 1e-4f) << "type " << type << " option " << option << " " << i;
      }
    }
  }

  // A singular matrix has no inverse: zeros.
  const Matrix4f flat = Matrix4f::FromScale({1.0f, 0.0f, 1.0f});
  // The scale of 0 in y makes the determinant 0. No transpose is needed this time, as a diagonal
  // matrix equals its own.
  std::memcpy(renderer_->worldMatrix, flat.m, sizeof(renderer_->worldMatrix));
  float out[16];
  // Filled with 5 so that the zeros must have been written by the call; an early return would
  // leave the fives.
  std::fill(out, out + 16, 5.0f);
  // Type 6 is the world matrix, and option 3 asks for its inverse.
  renderer_->GetShaderConstant(out, nullptr, 6, 3);
  EXPECT_EQ(std::vector<float>(out, out + 16), std::vector<float>(16, 0.0f));
}

// --- clears and the image copy ---

TEST_F(OpenGLRendererTest, ClearsTouchOnlyTheirBoxAndTheirBuffers) {
  renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 1.0f));
  renderer_->ClearAll();
  EXPECT_EQ(PixelAt(10, 10), (std::array<uint8_t, 3>{0, 0, 255}));
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  // The colour given has no alpha, so the renderer supplies 1.
  EXPECT_EQ(clear[3], 1.0f);
  // Were the scissor test still on, every later draw would be clipped to the last cleared box.
  EXPECT_FALSE(On(GL_SCISSOR_TEST));
  EXPECT_TRUE(On(GL_DITHER));

  renderer_->SetClearColor(ColorRGB(1.0f, 0.0f, 0.0f));
  // Position 8 and size 4 cover pixels 8 to 11 on each axis. Pixel 12 is the first one past the
  // box and 7 the last one before it, so an error of one pixel at either edge is caught.
  renderer_->ClearColorRect(8, 8, 4, 4);
  EXPECT_EQ(PixelAt(9, 9), (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(PixelAt(12, 12), (std::array<uint8_t, 3>{0, 0, 255}));
  EXPECT_EQ(PixelAt(7, 9), (std::array<uint8_t, 3>{0, 0, 255}));

  // A depth clear turns the depth test and writes on and leaves colour alone.
  glDisable(GL_DEPTH_TEST);
  // The library's clear obeys the depth mask: with writes off it would change nothing, so
  // ClearDepth has to switch them on itself.
  glDepthMask(GL_FALSE);
  // A value other than the usual 1, which shows that the clear uses the depth value already set
  // and does not choose its own.
  glClearDepth(0.25);
  renderer_->ClearDepth();
  EXPECT_TRUE(On(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
  float depth = 0.0f;
  // The buffer stores depth in a limited number of bits, so the value read back is compared with a
  // small tolerance.
  glReadPixels(20, 20, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.25f, 1e-3f);
  EXPECT_EQ(PixelAt(9, 9), (std::array<uint8_t, 3>{255, 0, 0}));

  // As with depth, a zero stencil mask would make the clear do nothing.
  glStencilMask(0);
  glClearStencil(3);
  renderer_->ClearStencil();
  // The library may report more mask bits than the buffer has, so only the low eight are compared.
  EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK) & 0xFF, 0xFF);
  GLubyte stencil = 0;
  glReadPixels(20, 20, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  EXPECT_EQ(stencil, 3);
  // Back to the library's starting clear values, so that 0.25 and 3 do not reach a later clear.
  glClearDepth(1.0);
  glClearStencil(0);
}

TEST_F(OpenGLRendererTest, DrawPixelsPutsAnOddWidthImageDownExactly) {
  // Three pixels of three bytes: 9 bytes a row, not a multiple of 4.
  CountedRef<VindOGLRenderer> small(new VindOGLRenderer(3, 2));
  // DrawPixels takes no size: the image is read as 3 × 2 because that is this renderer's size. It
  // draws into the fixture's window, whose context is the current one.
  small->InitializeCapabilities();
  renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 0.0f));
  renderer_->ClearAll();
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
  // Noted so that the matrices pushed for the copy can be shown to be popped again; a leak on each
  // frame would soon overflow the stack.
  const GLint depth_before = Integer(GL_MODELVIEW_STACK_DEPTH);
  // Top-down BGR rows.
  const uint8_t image[2][3][3] = {{{0, 0, 255}, {0, 255, 0}, {255, 0, 0}},
                                  {{255, 255, 255}, {0, 128, 255}, {64, 32, 16}}};
  small->DrawPixels(image);
  // With an alignment of 4 the library would step 12 bytes a row instead of 9 and start the second
  // row one pixel late. The copy therefore needs a tighter alignment while it runs, and has to put
  // 4 back for other uploads.
  EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
  EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), depth_before);
  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Bytes are stored blue first and read back red first, so the order is turned round: {0,
      // 128, 255} in the image is expected as 255, 128, 0 in the window.
      const uint8_t* bgr = image[row][column];
      // The first row is the top one: window row 1.
      EXPECT_EQ(PixelAt(column, 1 - row), (std::array<uint8_t, 3>{bgr[2], bgr[1], bgr[0]}))
          << "row " << row << " column " << column;
    }
  }
  // Nothing past the image.
  EXPECT_EQ(PixelAt(3, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  // The pixel just above the two rows; the check before it takes the one just right of the three
  // columns.
  EXPECT_EQ(PixelAt(0, 2), (std::array<uint8_t, 3>{0, 0, 0}));
  // A null image must be accepted; a library error it caused would show up in the fixture's
  // TearDown.
  small->DrawPixels(nullptr);
}

}  // namespace
