// The fixture of the effects' GL tests: the renderer's window cleared to
// blue under an orthographic view of the given extent, default states and a
// camera, and an owner mesh whose single triangle has no area, so that only
// its effects put pixels on the screen.
#pragma once
#include <GL/glew.h>

#include <initializer_list>

#include "scenegraph/scene/effect_state.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/render/red_quad.h"
#include "tests/scenegraph/render/renderer_window.h"

class EffectWindowTest : public RendererWindowTest {
 protected:
  void SetUp() override {
    RendererWindowTest::SetUp();
    renderer_->ApplyDefaultStates();
    renderer_->SetClearColor(ColorRGB(0.0f, 0.0f, 1.0f));
    renderer_->ClearAll();
    renderer_->SetCamera(camera_.Get());
  }

  // x and y from -half to half across the window; eye-space z from near_z
  // (nearest) down to far_z. The model-view matrix is the identity.
  static void UseView(double half, double near_z, double far_z) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-half, half, -half, half, -near_z, -far_z);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // A mesh at the origin whose one triangle covers no pixel, carrying the
  // effects in chain order.
  static CountedRef<TriMesh> Owner(std::initializer_list<EffectState*> effects) {
    CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(3));
    CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3));
    CountedRef<TriMesh> mesh(new TriMesh(3, vertices.Get(), nullptr, nullptr, nullptr, 1, indices.Get()));
    for (EffectState* effect : effects) EXPECT_TRUE(mesh->AddEffect(effect));
    return mesh;
  }

  // The child under a node (with the state, when given), drawn as a frame
  // under the context, when given.
  void DrawFrame(Spatial* child, RenderState* state = nullptr, PlayerContext* context = nullptr) {
    CountedRef<Node> node(new Node);
    node->InsertChild(child);
    if (state) node->AttachState(state);
    DrawAsAFrame(node.Get(), context);
  }

  CountedRef<Camera> camera_{new Camera};
};
