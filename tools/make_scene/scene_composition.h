// A scene brought into a composition the way an editor brings it: imported
// into the file list, then shown by a scene-player layer whose "Scene" is
// set, so the player's export fills the stored parameter set. The make_scene
// tool, the demo writer and the tests share this path.
#pragma once
#include "engine/model/importable.h"
#include "tools/make_scene/scene_builders.h"

class EffectC;
class FileListC;

namespace make_scene {

// What an importer sees of the composition's files: a handle of the list by
// name, refused when its importable is of another kind than the filters ask
// (a zero filter takes any).
class FileListFilesC final : public FileInterfaceC {
 public:
  explicit FileListFilesC(FileListC* files) : files_(files) {}
  FileHandleC* find_file(const char* name, SuperClassIdC super_class_filter, ClassIdC class_filter) override;
  void announce_importable(ImportableC*, int) override {}

 private:
  FileListC* files_;
};

// The scene file imported into the list, with the list as its file
// interface (so that its pictures bind). The importer keeps the path as
// given for its name. Null, with the reason on standard error, on failure.
FileHandleC* ImportScene(FileListC* files, const char* path);

// The scene-player effect shows the scene: "Scene" set (its cameras labelled
// and its parameters exported), "Position" the layout's centre, "Size" the
// layout's size and "Camera" 0. False for an effect that is no scene player
// or a file its "Scene" refuses.
bool ShowScene(EffectC* player, FileHandleC* scene, int layout_width, int layout_height);

// The picture file imported into the list by the PNG importer (which keeps
// its bytes in the composition). Null, with the reason on standard error,
// on failure.
FileHandleC* ImportPicture(FileListC* files, const char* path);

// The texels (kTexels unless given) as an RGB or RGBA PNG file; false, with the
// reason on standard error, when it cannot be written.
bool WriteTexelsPicture(const char* path, const PictureTexelsS& texels = kTexelsPicture);

// A composition of the layout's size and kSceneSeconds unless given: the
// picture file (when given) imported first, so that the scene's images bind to it, then
// the scene file, and one scene-player layer showing the scene for the
// whole length, with the OpenGL device entry. The document writer's code;
// 5 when a file cannot be imported or the scene shown.
inline constexpr int kSceneSeconds = 4;
int WriteSceneComposition(const char* path, const char* scene_path, int layout_width, int layout_height,
                          const char* picture_path = nullptr, int seconds = kSceneSeconds);

}  // namespace make_scene
