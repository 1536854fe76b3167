// Polylines, point sets, particles and screen polygons through the OpenGL
// renderer: a loaded scene holding them draws without a single primitive
// and without a library error, and leaves the frame as it was cleared.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/polyline.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/screen_polygon.h"
#include "tests/scenegraph/render/renderer_window.h"

namespace {

// Four corners of a square of side 2 around the origin in z = 0.
CountedRef<SmartVector3fDataContainer> Square() {
  // The corners run counter-clockwise seen from +z. Each call builds a new container, and the
  // temporary a test takes the pointer from dies at the end of that statement, so the leaf has to
  // hold a reference of its own.
  CountedRef<SmartVector3fDataContainer> points(new SmartVector3fDataContainer(4));
  (*points)[0] = Vector3f(-1, -1, 0);
  (*points)[1] = Vector3f(1, -1, 0);
  (*points)[2] = Vector3f(1, 1, 0);
  (*points)[3] = Vector3f(-1, 1, 0);
  return points;
}

CountedRef<SmartColorRGBDataContainer> Red(int32_t n) {
  CountedRef<SmartColorRGBDataContainer> colours(new SmartColorRGBDataContainer(n));
  for (int32_t i = 0; i < n; ++i) (*colours)[i] = ColorRGB(1, 0, 0);
  return colours;
}

class PointLeavesDrawTest : public RendererWindowTest {
 protected:
  // The fixture's SetUp comes first because it makes the context and the renderer used below. The
  // view spans 4 units over 64 pixels, 16 pixels a unit, so the square of side 2 would cover
  // pixels 16 to 47 if it were drawn.
  void SetUp() override {
    RendererWindowTest::SetUp();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 2.0, -2.0, 2.0, -2.0, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    renderer_->ApplyDefaultStates();
    renderer_->SetClearColor(ColorRGB(0, 0, 1));
    renderer_->ClearAll();
    camera_ = new Camera;
    renderer_->SetCamera(camera_.Get());
  }
  // The renderer lets go of the camera before the test drops its reference, and the fixture's
  // error check runs last so that it covers this step too.
  void TearDown() override {
    renderer_->SetCamera(nullptr);
    camera_ = nullptr;
    RendererWindowTest::TearDown();
  }

  // The primitives the library generated while draw ran.
  template <class Draw>
  static GLuint PrimitivesDuring(Draw&& draw) {
    // Counts whatever is drawn between begin and end, so draw has to issue its calls before it
    // returns. Asking for the result waits until the library has finished, which makes the number
    // final.
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    return primitives;
  }

  bool FrameIsClear() const {
    // Samples 8 × 8 points at 4, 12, up to 60, allowing 2 per channel around the blue clear
    // colour. A thin line can pass between the points; the primitive count covers that case.
    for (int y = 4; y < kSize; y += 8) {
      for (int x = 4; x < kSize; x += 8) {
        const std::array<uint8_t, 3> rgb = PixelAt(x, y);
        if (rgb[0] > 2 || rgb[1] > 2 || rgb[2] < 253) return false;
      }
    }
    return true;
  }

  CountedRef<Camera> camera_;
};

TEST_F(PointLeavesDrawTest, ALoadedSceneOfPointLeavesDrawsNoPrimitiveAndRaisesNoError) {
  // Query objects came with OpenGL 1.5, and this query target with 3.0 or the transform feedback
  // extension; without them the count would mean nothing.
  ASSERT_TRUE(GLEW_VERSION_1_5 && (GLEW_VERSION_3_0 || GLEW_EXT_transform_feedback)) << "primitive queries";
  CountedRef<Node> scene(new Node);
  // The order of insertion fixes the child positions: the particles are child 2, where they are
  // looked up after the draw.
  scene->InsertChild(new Polyline(4, Square().Get(), nullptr, Red(4).Get(), nullptr, true));
  scene->InsertChild(new Polypoint(4, Square().Get(), nullptr, Red(4).Get(), nullptr));
  // Quads large enough to cover the frame if anything drew them.
  scene->InsertChild(new Particles(4, Square().Get(), nullptr, Red(4).Get(), {3, 3, 3, 3}, true, false, false,
                                   false, false));
  CountedRef<ScreenPolygon> polygon(
      new ScreenPolygon(4, Square().Get(), nullptr, Red(4).Get(), nullptr, nullptr, nullptr, nullptr, nullptr));

  // What gets drawn are the copies read back from memory, not the objects built above. Top-level
  // objects keep their order of insertion, so the node is 0 and the screen polygon 1.
  ObjectStream saved;
  saved.Insert(scene.Get());
  saved.Insert(polygon.Get());
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  ASSERT_TRUE(saved.SaveToMemory(bytes, size));
  ObjectStream loaded;
  ASSERT_TRUE(loaded.LoadFromMemory(0, size, bytes.get()));
  auto* root = ObjectCast<Node>(loaded.TopLevelAt(0));
  auto* screen = ObjectCast<ScreenPolygon>(loaded.TopLevelAt(1));
  ASSERT_TRUE(root && screen && screen->GetGeometry());
  ASSERT_EQ(root->GetUsed(), 3);
  // States have to be gathered and world transforms refreshed before a draw. The screen polygon's
  // mesh is not a child of the node, so its states are gathered on their own.
  Spatial::GatherRenderStates(nullptr, root);
  Spatial::GatherRenderStates(nullptr, screen->GetGeometry().Get());
  root->RefreshWorldTransform(0.0f);

  // The context is published before the draw and stays so until the test ends, when the scope goes
  // first and the context after it.
  PlayerContext context;
  PlayerContextScope published(&context);
  const GLuint primitives = PrimitivesDuring([&] {
    renderer_->DrawSubtree(root);
    renderer_->DrawScreenPolygon(screen);
  });
  EXPECT_EQ(primitives, 0u);
  EXPECT_TRUE(FrameIsClear());
  // The first particle sits at (-1, -1, 0) with size 3, and its first corner is expected at -1 - 3
  // = -4 on both axes: the size counts from the centre to each side.
  auto* particles = ObjectCast<Particles>(root->ChildAt(2).Get());
  ASSERT_NE(particles, nullptr);
  // The quads were placed all the same, for the renderer's camera.
  EXPECT_EQ((*particles->GetMesh()->vertices)[0], Vector3f(-4, -4, 0));
  // Four particles with four corners each: every corner has a colour of its own, 4 × 4 = 16.
  EXPECT_EQ(particles->GetMesh()->colors->GetCount(), 16);
}

TEST_F(PointLeavesDrawTest, TheQueryCountsWhatAMeshWithAModelEffectDraws) {
  // The screen polygon's own mesh, drawn as a mesh: its two triangles show.
  CountedRef<ScreenPolygon> polygon(
      new ScreenPolygon(4, Square().Get(), nullptr, Red(4).Get(), nullptr, nullptr, nullptr, nullptr, nullptr));
  CountedRef<TriMesh> mesh = polygon->GetGeometry();
  CountedRef<EffectModel> model(new EffectModel);
  // With the model effect attached the mesh does draw. This is the counterpart of the test above:
  // it shows that a count of 0 there comes from the leaves and not from a query that counts
  // nothing.
  ASSERT_TRUE(mesh->AddEffect(model.Get()));
  mesh->RefreshWorldTransform(0.0f);
  PlayerContext context;
  PlayerContextScope published(&context);
  EXPECT_EQ(PrimitivesDuring([&] { renderer_->DrawTriMesh(mesh.Get()); }), 2u);
  EXPECT_FALSE(FrameIsClear());
}

}  // namespace
