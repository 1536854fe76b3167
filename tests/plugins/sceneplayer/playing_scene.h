// Scene files that are imported and then played: a scene-player renderer of
// a small window with a camera on the z axis looking down it, and a frame as
// the player runs one (the scene updated under a render context of the
// plug-in's tempo, then drawn).
#pragma once
#include "engine/model/time_context.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/scene_update.h"
#include "tests/plugins/sceneplayer/scene_importer_support.h"

namespace importer_test {

class PlayingScene : public SceneFiles {
 protected:
  void SetUp() override {
    SceneFiles::SetUp();
    renderer_ = new VindOGLRenderer(64, 64);
    renderer_->InitializeCapabilities();
    CountedRef<Camera> camera(new Camera);
    camera->SetFrame(Vector3f(0, 0, 8), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    camera->SetPerspective(60.0f, 1.0f, 0.5f, 100.0f);
    renderer_->SetCamera(camera.Get());
  }

  void play(Node* root, float seconds) {
    PlayerContext context;
    context.InitForRender(nullptr, &tempo_, nullptr);
    PlayerContextScope published(&context);
    UpdateScene(root, seconds);
    renderer_->DrawSubtree(root);
  }

  CountedRef<VindOGLRenderer> renderer_;
  TimeContextC tempo_{120, 4, 2};
};

}  // namespace importer_test
