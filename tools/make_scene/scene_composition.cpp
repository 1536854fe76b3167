/*
 * Turns a scene file, and optionally a picture it uses, into a saved composition.
 * WriteSceneComposition drives the work: it sets up the scene, one layer and a scene-player
 * effect, has ImportPicture and ImportScene add their files to one list, lets ShowScene hand the
 * scene to the player, and then saves. Importers look up other files by name in that same list
 * through FileListFilesC, so a picture has to be in the list before the scene that names it.
 */
#include "tools/make_scene/scene_composition.h"

#include <png.h>

#include <cstdio>

#include "app/register_builtin_classes.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/layer.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene.h"
#include "engine/model/time_segment.h"
#include "engine/player/document.h"
#include "plugins/image/image_importers.h"
#include "plugins/sceneplayer/player_effect.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/scene_graph_classes.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {
namespace {

// The demo's tempo: 120 beats a minute, 2048 ticks a second.
constexpr int kTicksPerSecond = 2048;

// The cast to P is unchecked, so P must be the class of the parameter with this id and V the type
// its set_value reads through the pointer. False when the gizmo or the parameter is missing, which
// ShowScene passes on as its own failure.
template <class P, class V>
bool SetStatic(GizmoC* gizmo, int id, const V& value) {
  auto* param = gizmo ? static_cast<P*>(gizmo->get_param(id)) : nullptr;
  if (!param) return false;
  param->set_value(0, &value);
  return true;
}

// Active over [0, end) of its owner's time.
void SetSpan(TimeSegmentC* segment, int end) {
  // With the default four seconds the two keys stand at 0 and 4 x 2048 = 8192 ticks.
  segment->set_offset(0);
  segment->add_key(0);
  segment->add_key(end);
}

}  // namespace

FileHandleC* FileListFilesC::find_file(const char* name, SuperClassIdC super_class_filter, ClassIdC class_filter) {
  // A null list or a null name finds nothing, just as an unknown name does.
  FileHandleC* handle = files_ && name ? files_->find_by_name(name) : nullptr;
  ImportableC* importable = handle ? handle->get_importable() : nullptr;
  if (!importable) return nullptr;
  // A file of the right name but the wrong kind counts as not found, so an importer may cast what
  // it gets to the class it asked for.
  if (super_class_filter != SuperClassIdC() && importable->get_super_class_id() != super_class_filter) return nullptr;
  if (class_filter != ClassIdC(0, 0) && importable->get_class_id() != class_filter) return nullptr;
  return handle;
}

namespace {

// The file imported by a fresh importer of the descriptor into the list,
// with the list as its file interface.
FileHandleC* ImportInto(FileListC* files, PluginClass::ClassDescC* desc, const char* path, const char* what) {
  // The reference from create() is this function's until add_file takes the importer; each failing
  // path after a successful create() releases it.
  auto* importer = static_cast<ImportableC*>(desc->create());
  // Lives on the stack for this call alone: the importer can look files up through it during
  // import_file but must not keep it.
  FileListFilesC interface(files);
  if (!importer || !files || !importer->import_file(path, &interface)) {
    std::fprintf(stderr, "%s: not %s that can be imported\n", path, what);
    if (importer) importer->release();
    return nullptr;
  }
  FileHandleC* handle = files->add_file(importer, 0);
  if (!handle) importer->release();
  return handle;
}

}  // namespace

FileHandleC* ImportScene(FileListC* files, const char* path) {
  // Done on each scene import, ahead of the importer, so that callers need no set-up of their own.
  register_scene_graph_classes();
  return ImportInto(files, kvo_scene_desc(), path, "a scene");
}

FileHandleC* ImportPicture(FileListC* files, const char* path) {
  return ImportInto(files, png_image_desc(), path, "a picture");
}

bool WriteTexelsPicture(const char* path, const PictureTexelsS& texels) {
  // libpng wants the structure zeroed and its version set before the other fields are used.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(texels.width);
  image.height = static_cast<png_uint_32>(texels.height);
  image.format = texels.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  // The zeros mean no conversion to 8 bits, as the texels are bytes already, and tightly packed
  // rows: width x channels bytes each, so 6 for the 2 x 2 RGB picture.
  if (png_image_write_to_file(&image, path, 0, texels.texels, 0, nullptr)) return true;
  std::fprintf(stderr, "%s: cannot write the picture: %s\n", path, image.message);
  return false;
}

bool ShowScene(EffectC* player, FileHandleC* scene, int layout_width, int layout_height) {
  // The class id is what makes the cast below valid, so it is checked first.
  if (!player || !scene || player->get_class_id() != CLASS_KVO_PLAYER_EFFECT) return false;
  auto* effect = static_cast<KVOPlayerEffectC*>(player);
  effect->set_default_file(0, scene);
  // As the editor's parameter change reaches the gizmo: the scene is taken.
  effect->attributes_gizmo()->notify_changed(KVO_SCENE, 0);
  const Vector2C centre{float(layout_width) * 0.5f, float(layout_height) * 0.5f};
  const Vector2C size{float(layout_width), float(layout_height)};
  // Comparing the player's current scene with the file's importable tells whether the file was
  // taken. The chain stops at the first failure, so a refused scene leaves position, size and
  // camera untouched. A 640 x 480 layout gives the centre (320, 240).
  return effect->current_scene() == scene->get_importable() &&
         SetStatic<ParamVector2C>(effect->transform_gizmo(), KVO_POSITION, centre) &&
         SetStatic<ParamVector2C>(effect->attributes_gizmo(), KVO_SIZE, size) &&
         SetStatic<ParamIntC>(effect->attributes_gizmo(), KVO_CAMERA, 0);
}

int WriteSceneComposition(const char* path, const char* scene_path, int layout_width, int layout_height,
                          const char* picture_path, int seconds) {
  // The registry is filled before the device entry is created from it by class id.
  ClassRegistryC registry;
  register_builtin_classes(&registry);
  SceneC* scene = new SceneC;
  FileListC* files = new FileListC;
  DeviceContextC devices;
  const int length = seconds * kTicksPerSecond;
  scene->set_name("Scene");
  scene->set_tempo(120, 4, 2, 4);
  scene->set_length(length);
  scene->set_layout_size(layout_width, layout_height);
  scene->set_layout_color(ColorC(0.2f, 0.4f, 0.6f, 1.0f));
  devices.add(static_cast<DeviceInterfaceC*>(registry.create_instance(CLASS_OPENGL_DEVICEDRIVER)));
  LayerC* layer = new LayerC(scene);
  layer->set_name("Scene");
  SetSpan(layer->get_time_segment(), length);
  scene->add_layer(layer);
  EffectC* player = static_cast<EffectC*>(kvo_player_desc()->create());
  SetSpan(player->get_time_segment(), length);
  layer->add_effect(player);
  // Without a picture path this step counts as done. When the picture fails to import, the scene
  // is not tried, file stays null and the result is 5.
  const bool pictured = !picture_path || ImportPicture(files, picture_path);
  FileHandleC* file = pictured ? ImportScene(files, scene_path) : nullptr;
  int result = file && ShowScene(player, file, layout_width, layout_height) ? 0 : 5;
  // From here on the result is whatever save_document returns.
  if (result == 0) result = save_document(path, {scene, files, nullptr, &devices});
  // Reached on success and failure alike. The layer and the player were handed to the scene and
  // the layer, so just the two objects held here are released.
  scene->release();
  files->release();
  return result;
}

}  // namespace make_scene
