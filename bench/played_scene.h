// A scene-graph tree shown by the scene player over the whole 640 x 480
// window, as a composition shows an imported scene: the importer holds the
// tree, a file handle names it, and the player effect, given that file, runs
// its export pass (the tree's tracks published) and draws the tree through
// its OpenGL renderer.
#pragma once
#include "bench/gl_window.h"
#include "engine/model/file_handle.h"
#include "engine/model/param_kinds.h"
#include "engine/model/time_context.h"
#include "plugins/sceneplayer/player_effect.h"
#include "plugins/sceneplayer/player_gizmos.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/scene/node.h"

namespace bench {

struct PlayedScene {
  KVOSceneImporterC* importer = nullptr;
  FileHandleC* handle = nullptr;
  KVOPlayerEffectC* effect = nullptr;

  PlayedScene(Node* root, const char* file_name, GLWindow& window, TimeContextC* tempo) {
    importer = new KVOSceneImporterC;
    importer->set_root(root, file_name);
    importer->rebuild_camera_list();
    handle = new FileHandleC;
    handle->set_name(file_name);
    handle->set_importable(importer);
    effect = static_cast<KVOPlayerEffectC*>(kvo_player_desc()->create());
    effect->initialize(1, &window.devices, tempo);
    effect->set_default_file(0, handle);
    const Vector2C centre(320, 240), size(640, 480);
    static_cast<ParamVector2C*>(effect->transform_gizmo()->get_param(KVO_POSITION))->set_value(0, &centre);
    static_cast<ParamVector2C*>(effect->attributes_gizmo()->get_param(KVO_SIZE))->set_value(0, &size);
  }
  ~PlayedScene() {
    if (effect) effect->release();
    if (importer) importer->release();
    if (handle) handle->release();
  }
  PlayedScene(const PlayedScene&) = delete;
  PlayedScene& operator=(const PlayedScene&) = delete;
};

}  // namespace bench
