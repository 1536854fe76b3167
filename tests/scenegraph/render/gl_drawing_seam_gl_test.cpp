// The renderer's drawing seam on a real context: what it draws, the stacks
// and switches it leaves, its reads, and that calls handed null or empty
// arrays draw nothing and leave the state as it was.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scenegraph/render/gl_drawing_seam.h"
#include "tests/scenegraph/render/gl_read_back.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};

class GLDrawingSeamTest : public RendererWindowTest {
 protected:
  // The base set-up comes first because the GL calls below need its context.
  void SetUp() override {
    RendererWindowTest::SetUp();
    UseFourUnitView();
    // The tests clear colour but not depth between draws, so under the library's usual less-than
    // depth test a second square at the same depth would be rejected. With lighting off, the
    // current colour reaches the pixels unchanged.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  DrawingSeam& seam = GLDrawingSeam::Shared();
};

// The square from (1, -1) to (3, 1): window pixels 16 to 48 both ways.
constexpr float kSquare[] = {1, -1, 0, 3, -1, 0, 3, 1, 0, 1, 1, 0};
// Two triangles that share the diagonal from corner 0 to corner 2, both wound the same way.
constexpr uint32_t kSquareIndices[] = {0, 1, 2, 0, 2, 3};

TEST_F(GLDrawingSeamTest, TheRendererHandsOutTheSharedSeam) {
  // Compares addresses: the renderer must return this very object, not an equal one.
  EXPECT_EQ(renderer_->GetDrawingSeam(), &seam);
  EXPECT_TRUE(seam.HasBuffers());
  EXPECT_NE(std::string(seam.GetExtensions()).find("GL_ARB_vertex_buffer_object"), std::string::npos);
}

TEST_F(GLDrawingSeamTest, ImmediateAndArrayDrawsFillTheSquare) {
  seam.Color(1, 0, 0, 1);
  seam.Begin(DrawingSeam::kQuads);
  // Three floats make a corner, so corner v starts at 3 * v; corner 2 reads elements 6 to 8, which
  // are (3, 1, 0).
  for (int v = 0; v < 4; ++v) seam.Vertex(kSquare[3 * v], kSquare[3 * v + 1], kSquare[3 * v + 2]);
  seam.End();
  EXPECT_EQ(PixelAt(32, 32), kRed);
  // At 16 pixels to the unit, column 8 is x = 0.5, left of the square's edge at x = 1.
  EXPECT_EQ(PixelAt(8, 32), kBlack);

  glClear(GL_COLOR_BUFFER_BIT);
  // Saves the client array state, so that the matching pop undoes both the enabled array and its
  // pointer.
  seam.PushClientAttributes(DrawingSeam::kClientVertexArrayBit);
  seam.EnableArray(DrawingSeam::kVertexArray);
  seam.VertexPointer(3, 0, kSquare);
  // With no buffer bound the library keeps the caller's address itself, so the read must give back
  // kSquare.
  EXPECT_EQ(seam.GetPointer(DrawingSeam::kVertexArrayPointer), kSquare);
  seam.Color(0, 1, 0, 1);
  seam.DrawIndexed(DrawingSeam::kTriangles, 6, kSquareIndices);
  EXPECT_EQ(PixelAt(32, 32), (Rgb{0, 255, 0}));
  seam.PopClientAttributes();
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

TEST_F(GLDrawingSeamTest, NullOrEmptyArraysDrawNothingAndKeepTheState) {
  // A valid array, an identity matrix and a red colour are set directly in GL first, so that any
  // null call below that gets through would change something the reads can see.
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, kSquare);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(1, 0, 0, 1);
  seam.VertexPointer(3, 0, nullptr);
  seam.NormalPointer(0, nullptr);
  seam.ColorPointer(3, 0, nullptr);
  seam.TexCoordPointer(2, 0, nullptr);
  seam.InterleavedArrays(DrawingSeam::kV3F, 0, nullptr);
  seam.DrawIndexed(DrawingSeam::kTriangles, 6, nullptr);
  seam.DrawIndexed(DrawingSeam::kTriangles, 0, kSquareIndices);
  // Handed straight to the library, a negative count would record an invalid-value error, which
  // the error check below would catch.
  seam.DrawIndexed(DrawingSeam::kTriangles, -3, kSquareIndices);
  seam.DrawBoundIndexed(DrawingSeam::kTriangles, 0, 0);
  seam.DrawArrays(DrawingSeam::kQuads, 0, 0);
  seam.LoadMatrix(nullptr);
  seam.MultiplyMatrix(nullptr);
  seam.LoadTextureMatrix(nullptr);
  // No buffer is bound here, so an upload passed on to the library would record an
  // invalid-operation error.
  seam.UploadBuffer(DrawingSeam::kArrayBuffer, 64, nullptr, DrawingSeam::kStaticDraw);
  seam.DeleteBuffer(0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(PixelAt(32, 32), kBlack);
  void* pointer = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, kSquare);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_EQ(Integer(GL_ARRAY_BUFFER_BINDING_ARB), 0);
  std::array<float, 16> modelview{};
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
  EXPECT_EQ(modelview, (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // The same array, whole, draws.
  seam.DrawIndexed(DrawingSeam::kTriangles, 6, kSquareIndices);
  // Red here shows that the pointer, the colour and the matrix all survived the null calls.
  EXPECT_EQ(PixelAt(32, 32), kRed);
  glDisableClientState(GL_VERTEX_ARRAY);
}

TEST_F(GLDrawingSeamTest, StacksAndSwitchesComeBackAsTheyWere) {
  const GLint depth = Integer(GL_MODELVIEW_STACK_DEPTH);
  // Matrices are stored column by column, so elements 12 to 14 are the translation: here two units
  // to the left.
  constexpr float kShift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1};
  // Push, multiply and pop act on the stack of the current mode, so the mode has to be chosen
  // first.
  seam.MatrixMode(DrawingSeam::kModelview);
  seam.PushMatrix();
  seam.MultiplyMatrix(kShift);
  EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), depth + 1);
  std::array<float, 16> read{};
  seam.GetFloats(DrawingSeam::kModelviewMatrix, read.data());
  std::array<float, 16> expected{};
  glGetFloatv(GL_MODELVIEW_MATRIX, expected.data());
  EXPECT_EQ(read, expected);
  EXPECT_EQ(read[12], -2.0f);
  seam.LineWidth(3.0f);
  EXPECT_EQ(Float(GL_LINE_WIDTH), 3.0f);
  // Line width is not in the attribute groups pushed next, so it is put back by hand.
  seam.LineWidth(1.0f);
  // The enable group holds the blend switch and the colour buffer group holds the blend factors;
  // both are needed for the checks after the pop.
  seam.PushAttributes(DrawingSeam::kEnableBit | DrawingSeam::kColorBufferBit);
  seam.Enable(DrawingSeam::kBlend);
  seam.BlendFunction(DrawingSeam::kSrcAlpha, DrawingSeam::kOneMinusSrcAlpha);
  EXPECT_TRUE(On(GL_BLEND));
  EXPECT_TRUE(seam.IsEnabled(DrawingSeam::kBlend));
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  // One unit right, then the matrix's two left: x from 0 to 2, red over
  // black at half strength.
  seam.Color(1, 0, 0, 0.5f);
  seam.Begin(DrawingSeam::kQuads);
  // Corner x runs from 1 + 1 - 2 = 0 to 3 + 1 - 2 = 2, which is window columns 0 to 32.
  for (int v = 0; v < 4; ++v) seam.Vertex(kSquare[3 * v] + 1, kSquare[3 * v + 1], 0);
  seam.End();
  const Rgb blended = PixelAt(24, 32);
  EXPECT_NEAR(blended[0], 128, 2);
  // Column 40 is x = 2.5. Without the matrix the square would span 2 to 4 and cover it.
  EXPECT_EQ(PixelAt(40, 32), kBlack);
  seam.PopAttributes();
  EXPECT_FALSE(On(GL_BLEND));
  EXPECT_FALSE(seam.IsEnabled(DrawingSeam::kBlend));
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ZERO);
  seam.PopMatrix();
  EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), depth);

  // The texture matrix is loaded without leaving the mode behind.
  seam.MatrixMode(DrawingSeam::kProjection);
  seam.LoadTextureMatrix(kShift);
  EXPECT_EQ(seam.GetInteger(DrawingSeam::kMatrixMode), GL_PROJECTION);
  std::array<float, 16> texture{};
  glGetFloatv(GL_TEXTURE_MATRIX, texture.data());
  EXPECT_EQ(texture[12], -2.0f);
  // The texture matrix was not pushed, so it is reset here, and the mode ends on modelview.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  // Texturing is a switch of the active unit, read there.
  seam.ActiveTextureUnit(1);
  seam.Enable(DrawingSeam::kTexture2D);
  EXPECT_EQ(seam.GetInteger(DrawingSeam::kActiveTexture), GL_TEXTURE1_ARB);
  EXPECT_TRUE(seam.IsEnabled(DrawingSeam::kTexture2D));
  seam.ActiveTextureUnit(0);
  EXPECT_FALSE(seam.IsEnabled(DrawingSeam::kTexture2D));
  EXPECT_GE(seam.GetInteger(DrawingSeam::kMaxTextureUnits), 2);
  // The switch belongs to the active unit, so unit 1 must be active again to turn it off.
  seam.ActiveTextureUnit(1);
  seam.Disable(DrawingSeam::kTexture2D);
  seam.ActiveTextureUnit(0);
  EXPECT_EQ(seam.TakeError(), DrawingSeam::kNoError);
}

TEST_F(GLDrawingSeamTest, BuffersHoldWhatWasUploadedAndDrawFromTheirStart) {
  const uint32_t vertices = seam.CreateBuffer();
  const uint32_t indices = seam.CreateBuffer();
  // Name 0 stands for no buffer, and the null vertex pointer below would then be an address
  // instead of an offset.
  ASSERT_NE(vertices, 0u);
  ASSERT_NE(indices, 0u);
  seam.BindBuffer(DrawingSeam::kArrayBuffer, vertices);
  seam.UploadBuffer(DrawingSeam::kArrayBuffer, sizeof kSquare, kSquare, DrawingSeam::kStaticDraw);
  std::vector<float> back(12);
  glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, sizeof kSquare, back.data());
  EXPECT_EQ(back, std::vector<float>(std::begin(kSquare), std::end(kSquare)));
  glEnableClientState(GL_VERTEX_ARRAY);
  // While a buffer is bound, the pointer is a byte offset into it, so null means its first byte.
  // The library notes the bound buffer at this call, so the bind must come before it.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  seam.BindBuffer(DrawingSeam::kElementArrayBuffer, indices);
  seam.UploadBuffer(DrawingSeam::kElementArrayBuffer, sizeof kSquareIndices, kSquareIndices,
                    DrawingSeam::kStaticDraw);
  glColor3f(1, 0, 0);
  seam.DrawBoundIndexed(DrawingSeam::kTriangles, 6, 0);
  EXPECT_EQ(PixelAt(32, 32), kRed);
  // Both targets are unbound and the array is disabled before the deletes, so that no later draw
  // refers to a deleted buffer.
  seam.BindBuffer(DrawingSeam::kElementArrayBuffer, 0);
  seam.BindBuffer(DrawingSeam::kArrayBuffer, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  seam.DeleteBuffer(vertices);
  seam.DeleteBuffer(indices);
  EXPECT_FALSE(glIsBufferARB(vertices));
  EXPECT_FALSE(glIsBufferARB(indices));
}

}  // namespace
