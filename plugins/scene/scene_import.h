// "Scene": an importable whose content is a whole nested composition, stored
// inside the outer composition's file list and played by the Scene Effect
// and "Scene to Image". The nested composition uses the outer player's file
// list, devices and time context. The order of the virtual operations is the
// binary interface with plug-in modules; add nothing in between.
#pragma once
#include "engine/model/scene_file.h"

class FileHandleC;
class SceneC;

class SceneImportC : public SceneFileC {
 public:
  // With an empty composition.
  SceneImportC();
  // A snapshot: a clone of the source's composition.
  explicit SceneImportC(EditableC* source);

  SceneImportC* create() override;
  SceneImportC* create_from(EditableC* source) override;
  // The composition's copy / restore from the other's composition.
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  // Chunk 0x1000 holding the composition's own chunks.
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  // The composition's name.
  const char* get_file_name() override;
  bool import_file(const char* path, FileInterfaceC* files) override;
  // Names the composition "Scene".
  bool create_new(void* argument) override;
  bool show_properties(DeviceContextC* devices, TimeContextC* time_context, void* host) override;
  bool is_animated() override;
  // The composition's effects.
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  // The files the composition's file parameters name: every key's file of an
  // animated parameter, else its file at time 0; layers, effects, gizmos and
  // parameters in order.
  int get_file_reference_count() override;
  FileHandleC* get_file_reference(int index) override;
  SuperClassIdC get_super_class_id() override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  // "<width> x <height>, <layers> layers" in a process-wide buffer.
  const char* info_text() override;
  void prepare_frame(int time, DeviceContextC* devices, TimeContextC* time_context) override;
  // The composition's length in ticks.
  int get_duration(TimeContextC* time_context) override;
  float get_start_time(TimeContextC* time_context) override;
  // length x tempo c / 256, truncated.
  float get_end_time(TimeContextC* time_context) override;
  // The Scene Effect.
  ClassIdC get_default_effect_class() override;
  bool equals(const ImportableC* other) override;

  SceneC* get_scene() override;

 protected:
  ~SceneImportC() override;

 private:
  SceneC* scene_;
};

// trunc(length x c / 256) of a composition, the end time in seconds.
float scene_end_time(SceneC* scene);
