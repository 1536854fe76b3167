/*
 * Implements the chain check and then tests the check itself. CheckBefore draws three frames, the
 * mesh with the model effect (or a given next one), with the row's effect alone, and with both in
 * a chain, and compares their pixels. In the chained frame DrawChain sets recording effects around
 * each watched effect, which capture the library state before and after its draw, once per pass.
 * DrawMesh does the drawing and reads the pixels back. At the end, a small square that leaves
 * chosen state behind shows that each kind of fault is reported.
 */
#include "tests/scenegraph/effects/chain_harness.h"

#include <GL/glew.h>

#include <array>
#include <cstdlib>
#include <sstream>

#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/node.h"
#include "tests/scenegraph/effects/effect_meshes.h"
#include "tests/support/recording_effect_state.h"

namespace {

// The library state an effect must hand on unchanged.
struct GlState {
  // Compares where an array points and how it is laid out, not the data behind it.
  struct Array {
    GLboolean on;
    const void* pointer;
    GLint size, type, stride;
    bool operator==(const Array&) const = default;
  };
  Array vertex, normal, color, texcoord;
  GLint clientUnit, activeUnit, arrayBuffer, elementBuffer;
  GLint matrixMode, modelviewDepth, projectionDepth, attribDepth, clientAttribDepth;
  std::array<GLfloat, 16> modelview;
  std::array<GLfloat, 4> color4;
  // Held in the order of kSwitches, which gives each entry its meaning.
  std::array<GLboolean, 9> switches;
  GLfloat lineWidth;
  GLint blendSource, blendDestination, colorMaterialFace, colorMaterialMode;
  // Differences compares the fields group by group, so a new field has to be filled in Capture and
  // noted there as well before a change in it is reported.
  bool operator==(const GlState&) const = default;
};

// The count of 9 is repeated in GlState::switches and in the loops of Capture and Differences; a
// new switch has to raise all of them together.
constexpr GLenum kSwitches[9] = {GL_LIGHTING, GL_COLOR_MATERIAL, GL_TEXTURE_2D, GL_BLEND,     GL_DEPTH_TEST,
                                 GL_CULL_FACE, GL_ALPHA_TEST,    GL_NORMALIZE,  GL_LINE_SMOOTH};

// Only for names that answer a single value, since GL writes as many integers as the name has. A
// name it rejects leaves the 0.
GLint IntegerOf(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// A size of 0 means that there is no size to ask for: normals have three components by definition,
// and GL offers no query for them.
GlState::Array ArrayOf(GLenum array, GLenum pointer, GLenum size, GLenum type, GLenum stride) {
  void* at = nullptr;
  glGetPointerv(pointer, &at);
  return {glIsEnabled(array), at, size ? IntegerOf(size) : 0, IntegerOf(type), IntegerOf(stride)};
}

GlState Capture() {
  GlState s{};
  s.vertex = ArrayOf(GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE,
                     GL_VERTEX_ARRAY_STRIDE);
  s.normal = ArrayOf(GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, 0, GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE);
  s.color = ArrayOf(GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE,
                    GL_COLOR_ARRAY_STRIDE);
  // These values belong to the client's active texture unit, so an effect that leaves another unit
  // selected may be reported for its texcoord array as well as for its unit.
  s.texcoord = ArrayOf(GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE,
                       GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE);
  s.clientUnit = IntegerOf(GL_CLIENT_ACTIVE_TEXTURE);
  s.activeUnit = IntegerOf(GL_ACTIVE_TEXTURE);
  s.arrayBuffer = IntegerOf(GL_ARRAY_BUFFER_BINDING);
  s.elementBuffer = IntegerOf(GL_ELEMENT_ARRAY_BUFFER_BINDING);
  s.matrixMode = IntegerOf(GL_MATRIX_MODE);
  s.modelviewDepth = IntegerOf(GL_MODELVIEW_STACK_DEPTH);
  s.projectionDepth = IntegerOf(GL_PROJECTION_STACK_DEPTH);
  s.attribDepth = IntegerOf(GL_ATTRIB_STACK_DEPTH);
  s.clientAttribDepth = IntegerOf(GL_CLIENT_ATTRIB_STACK_DEPTH);
  // Only the top of the stack is read. A matrix pushed and left there is an equal copy, so it
  // shows in the depth and not here.
  glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
  glGetFloatv(GL_CURRENT_COLOR, s.color4.data());
  for (int i = 0; i < 9; ++i) s.switches[static_cast<size_t>(i)] = glIsEnabled(kSwitches[i]);
  glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
  s.blendSource = IntegerOf(GL_BLEND_SRC);
  s.blendDestination = IntegerOf(GL_BLEND_DST);
  s.colorMaterialFace = IntegerOf(GL_COLOR_MATERIAL_FACE);
  s.colorMaterialMode = IntegerOf(GL_COLOR_MATERIAL_PARAMETER);
  return s;
}

// The parts of the state that differ, by name.
std::string Differences(const GlState& before, const GlState& after) {
  // Each name gets a leading space, so the caller can append the result straight after its colon;
  // an empty result means nothing changed.
  std::ostringstream out;
  const auto note = [&](bool same, const char* what) {
    if (!same) out << " " << what;
  };
  note(before.vertex == after.vertex, "vertex-array");
  note(before.normal == after.normal, "normal-array");
  note(before.color == after.color, "colour-array");
  note(before.texcoord == after.texcoord, "texcoord-array");
  note(before.clientUnit == after.clientUnit && before.activeUnit == after.activeUnit, "texture-unit");
  note(before.arrayBuffer == after.arrayBuffer && before.elementBuffer == after.elementBuffer, "buffers");
  note(before.matrixMode == after.matrixMode, "matrix-mode");
  note(before.modelview == after.modelview, "modelview-matrix");
  note(before.modelviewDepth == after.modelviewDepth && before.projectionDepth == after.projectionDepth,
       "matrix-stacks");
  note(before.attribDepth == after.attribDepth && before.clientAttribDepth == after.clientAttribDepth,
       "attribute-stacks");
  note(before.color4 == after.color4, "current-colour");
  for (int i = 0; i < 9; ++i) {
    // Hex is printed without leading zeros, so GL_LIGHTING, 0x0B50, reads "switch-0xb50", the text
    // the fault test looks for.
    if (before.switches[static_cast<size_t>(i)] != after.switches[static_cast<size_t>(i)])
      out << " switch-0x" << std::hex << kSwitches[i] << std::dec;
  }
  note(before.lineWidth == after.lineWidth, "line-width");
  note(before.blendSource == after.blendSource && before.blendDestination == after.blendDestination,
       "blend-function");
  note(before.colorMaterialFace == after.colorMaterialFace && before.colorMaterialMode == after.colorMaterialMode,
       "colour-material");
  return out.str();
}

// Each channel is judged by itself, unlike in FootprintOf, which takes the sum: (5, 0, 0) counts
// as drawn here and as background there.
bool Background(const uint8_t* rgb) { return rgb[0] <= 2 && rgb[1] <= 2 && rgb[2] <= 2; }
// Allows for rounding in each channel: 10 and 12 are the same, 10 and 13 are not.
bool Same(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 2) return false;
  return true;
}

}  // namespace

void EffectChainTest::SetUp() {
  RendererWindowTest::SetUp();
  UseFourUnitView();
  renderer_->ApplyDefaultStates();
  camera_ = new Camera;
  renderer_->SetCamera(camera_.Get());
  // Background measures against black, so the clear colour has to stay black.
  renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 0.0f));
  // DrawMesh gives its CgFXState the same name, which is how binding finds this effect among the
  // files.
  importable_ = new test_support::StandInEffectImportable("chain.fx");
  // CheckBefore works out from kPasses how often the probes should run, so the effect must have
  // exactly that many passes.
  importable_->effect.passes = kPasses;
  files_.Add(importable_);
}

EffectChainTest::Frame EffectChainTest::DrawChain(const std::vector<EffectState*>& chain, float time, bool probe) {
  Frame frame;
  CountedRef<TriMesh> mesh = effect_meshes::FlatIcosahedron(1.6f);
  // Keeps a reference to every effect, the caller's new ones included, until the frame has been
  // drawn.
  std::vector<CountedRef<EffectState>> held;
  GlState before{};
  // Shared by all pairs of probes, which works because one pair finishes before the next one
  // starts.
  bool watching = false;
  for (EffectState* effect : chain) {
    const bool watched = probe && effect != nullptr;
    if (watched) {
      auto* start = new RecordingEffectState;
      // These closures refer to locals of DrawChain. That holds because they run inside DrawMesh,
      // before this function returns.
      start->on_draw = [&before, &watching] {
        before = Capture();
        watching = true;
      };
      held.emplace_back(start);
      mesh->AddEffect(start);
    }
    // A null entry becomes a model effect and gets no probes; an EffectModel passed in by a row is
    // watched like any other effect.
    held.emplace_back(effect ? effect : new EffectModel);
    mesh->AddEffect(held.back().Get());
    if (watched) {
      auto* finish = new RecordingEffectState;
      TriMesh* seen = mesh.Get();
      finish->on_draw = [&before, &watching, &frame, seen] {
        // Without a start in this pass there is no earlier state to compare with. Clearing the
        // flag below makes each pass begin anew, and the count lets CheckBefore notice a probe
        // that did not run.
        if (!watching) return;
        watching = false;
        ++frame.probedPasses;
        const std::string changed = Differences(before, Capture());
        if (!changed.empty()) frame.problems.push_back("state changed by the draw:" + changed);
        // The mesh draw pointed the arrays at the mesh's own data.
        void* vertices = nullptr;
        // Before and after can be equal and both be wrong, if the arrays were already off the mesh
        // when the effect began; this test catches that.
        glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertices);
        if (vertices != seen->vertices->GetArray()) frame.problems.push_back("vertex array left off the mesh");
      };
      held.emplace_back(finish);
      mesh->AddEffect(finish);
    }
  }
  frame.rgb = DrawMesh(mesh.Get(), time, frame.problems);
  void* vertices = nullptr;
  // DrawMesh has switched the arrays off by now, but that leaves their pointers as they were, so
  // the last one set can still be read.
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &vertices);
  if (vertices != mesh->vertices->GetArray()) frame.problems.push_back("vertex array off the mesh after the draw");
  return frame;
}

std::vector<uint8_t> EffectChainTest::DrawMesh(TriMesh* mesh, float time, std::vector<std::string>& problems) {
  CountedRef<Node> node(new Node);
  node->localTranslate = Vector3f(2.0f, 0.0f, 0.0f);
  node->InsertChild(mesh);
  CountedRef<CgFXState> state(new CgFXState);
  state->SetName("chain.fx");
  state->SetPlayerLink(1);
  node->AttachState(state.Get());
  PlayerContext bind;
  bind.InitForExport(&files_, nullptr);
  // A failed bind is noted and the frame is drawn anyway, so the caller gets pixels of the full
  // size in either case.
  if (state->BindPlayerResources(&bind) != 0) problems.push_back("the stand-in effect did not bind");
  node->RefreshWorldTransform(time);
  Spatial::GatherRenderStates(nullptr, node.Get());
  renderer_->ClearAll();
  // Values no effect sets by chance, so that one left behind by the last
  // frame cannot hide one this frame leaves.
  glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
  glLineWidth(1.5f);
  {
    PlayerContext context;
    PlayerContextScope published(&context);
    renderer_->DrawSubtree(node.Get());
  }
  std::vector<uint8_t> rgb(3 * kSize * kSize);
  // Rows are packed without padding, as PixelOf expects when it finds a pixel at 3 * (y * kSize +
  // x).
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  // Nothing the frame drew may stay current for the next one.
  glDisableClientState(GL_VERTEX_ARRAY);
  // The mesh goes away when DrawChain returns, and an array still enabled would then point at its
  // freed data.
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  return rgb;
}

std::vector<std::string> EffectChainTest::CheckBefore(const ChainRow& row,
                                                      const std::function<EffectState*()>& next) {
  // Each frame needs effects of its own, since DrawChain takes a new one and drops its reference
  // at the end; hence the repeated calls of next and make.
  const Frame model = DrawChain({next()}, row.time, false);
  const Frame alone = DrawChain({row.make()}, row.time, false);
  EffectState* then = next();
  // Every effect but a model one is watched.
  const int32_t watched = kPasses * (then ? 2 : 1);
  const Frame chained = DrawChain({row.make(), then}, row.time, true);
  std::vector<std::string> problems = chained.problems;
  if (chained.probedPasses != watched) {
    problems.push_back("the effects were watched in " + std::to_string(chained.probedPasses) + " passes, not " +
                       std::to_string(watched));
  }
  int32_t drawn = 0, wrong = 0, first_wrong = -1;
  for (int32_t p = 0; p < kSize * kSize; ++p) {
    const uint8_t* x = &alone.rgb[3 * static_cast<size_t>(p)];
    // Where the effect draws by itself it may cover the mesh or blend with it, so those pixels are
    // counted but not compared.
    if (!Background(x)) {
      ++drawn;
      continue;
    }
    if (!Same(&chained.rgb[3 * static_cast<size_t>(p)], &model.rgb[3 * static_cast<size_t>(p)])) {
      if (wrong++ == 0) first_wrong = p;
    }
  }
  if (drawn == 0) problems.push_back("the effect alone drew nothing");
  if (wrong > 0) {
    // Turns the index back into a position, rows counted from the bottom: in a window 64 pixels
    // wide, index 130 is (2, 2).
    problems.push_back(std::to_string(wrong) + " pixels of the mesh differ beside the effect, the first at (" +
                       std::to_string(first_wrong % kSize) + ", " + std::to_string(first_wrong / kSize) + ")");
  }
  return problems;
}

// Runs once for each QB_CHAIN_ROW.
TEST_P(EffectChainTest, LeavesTheMeshAsItDrawsAlone) {
  const std::vector<std::string> problems = Check(GetParam());
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

namespace {

// A stand-in effect that draws a small square in the window's lower left
// corner through its own arrays and then runs `after` (what it fails to put
// back).
EffectState* CornerSquare(std::function<void(DrawingSeam&)> after, bool restore_arrays) {
  auto* effect = new RecordingEffectState;
  effect->on_draw = [after, restore_arrays] {
    DrawingSeam* seam = DrawingSeam::Current();
    // Sixty vertices, so that the mesh's indices stay inside it when it is
    // left current; the mesh's model space has the window's centre at 0.
    static float square[60 * 8];
    // The square is half a unit wide, 8 pixels at 16 a unit. Its corner nearest the centre is
    // about 2.1 units away, outside the icosahedron's radius of 1.6, so it does not hide the mesh.
    const float corners[4][2] = {{-2.0f, -2.0f}, {-1.5f, -2.0f}, {-1.5f, -1.5f}, {-2.0f, -1.5f}};
    for (int v = 0; v < 60; ++v) {
      // Eight floats a vertex, in the order of the format used below: two texture coordinates, a
      // normal along z and the position. The four corners repeat through all sixty entries, though
      // only the first four are drawn. The array is static because the mesh's draw may read it
      // after this closure has returned.
      float* at = &square[8 * v];
      at[0] = at[1] = 0.0f;
      at[2] = at[3] = 0.0f;
      at[4] = 1.0f;
      at[5] = corners[v % 4][0];
      at[6] = corners[v % 4][1];
      at[7] = 0.0f;
    }
    // Has to come before InterleavedArrays, which changes both the pointers and which arrays are
    // enabled; the pop then restores them together.
    if (restore_arrays) seam->PushClientAttributes(DrawingSeam::kClientVertexArrayBit);
    seam->InterleavedArrays(DrawingSeam::kT2F_N3F_V3F, 0, square);
    seam->DrawArrays(DrawingSeam::kQuads, 0, 4);
    if (restore_arrays) seam->PopClientAttributes();
    // Runs after the pop, so that whatever it changes is still there when the closing probe looks.
    if (after) after(*seam);
  };
  return effect;
}

// The check must catch the faults it is there for.
TEST_F(EffectChainTest, CatchesAnEffectThatLeavesItsStateBehind) {
  struct Case {
    const char* label;
    std::function<EffectState*()> make;
    // Texts that must all occur among the problems; further problems do not fail the case.
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"arrays left on its buffer", [] { return CornerSquare(nullptr, false); },
       {"vertex-array", "pixels of the mesh differ", "vertex array left off the mesh"}},
      {"a colour left current",
       [] { return CornerSquare([](DrawingSeam& s) { s.Color(1.0f, 0.0f, 0.0f, 1.0f); }, true); },
       {"current-colour"}},
      {"lighting switched on", [] { return CornerSquare([](DrawingSeam& s) { s.Enable(DrawingSeam::kLighting); }, true); },
       {"switch-0xb50"}},
      {"a matrix left pushed", [] { return CornerSquare([](DrawingSeam& s) { s.PushMatrix(); }, true); },
       {"matrix-stacks"}},
      {"a thicker line", [] { return CornerSquare([](DrawingSeam& s) { s.LineWidth(3.0f); }, true); },
       {"line-width"}},
      {"draws nothing", [] { return static_cast<EffectState*>(new RecordingEffectState); },
       {"the effect alone drew nothing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> problems = Check({c.label, c.make});
    const std::string all = ::testing::PrintToString(problems);
    for (const std::string& mention : c.mentions) EXPECT_NE(all.find(mention), std::string::npos) << all;
    // Whatever the effect left behind must not reach the next case.
    glLoadIdentity();
    glLineWidth(1.0f);
    glDisable(GL_LIGHTING);
    // DrawMesh sets colour and line width for each frame but neither lighting nor the matrix
    // stack, so those two would carry over. A case can leave several matrices, one for each pass
    // and frame, hence the loop that follows.
    glColor4f(1, 1, 1, 1);
    while (IntegerOf(GL_MODELVIEW_STACK_DEPTH) > 1) glPopMatrix();
  }
}

// The mesh's own effect twice is the baseline row.
QB_CHAIN_ROW(Model, [] { return static_cast<EffectState*>(new EffectModel); });

TEST_F(EffectChainTest, AWellBehavedEffectPasses) {
  // The same square as in the first fault case, but with its arrays put back: the problems found
  // there come from the missing restore and not from drawing the square.
  const std::vector<std::string> problems = Check({"square", [] { return CornerSquare(nullptr, true); }});
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
