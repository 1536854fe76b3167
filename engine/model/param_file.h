// The file parameter: a reference to an imported file of the composition
// through its file handle, restricted to a family and a class of
// importables, with a time offset and scale that map the effect's time into
// the file's. File keys switch files, offsets and scales over time. A file
// counts only while it passes the filters: one patched in from a file that
// names a handle of another kind, or a folder, is treated as none. The order
// of the virtual operations is the binary interface with plug-in modules;
// add nothing in between.
#pragma once
#include <cstdint>

#include "engine/classes/class_id.h"
#include "engine/model/param.h"

class FileHandleC;
class FileKeyC;
class TimeContextC;

class ParamFileC : public ParamC {
 public:
  ParamFileC();
  explicit ParamFileC(EditableC* source);
  ParamFileC(GizmoC* parent, const char* name, SuperClassIdC super_class_filter,
             ClassIdC class_filter, int id, int style, bool animatable);

  ParamFileC* create() override;
  ParamFileC* create_from(EditableC* source) override;
  // Base fields, file, filters, offset and scale, and duplicates of the
  // other's keys.
  void copy(const EditableC* other) override;
  // The same with the other's controller shared.
  void restore(const EditableC* other) override;
  // The controller only when it has keys; file, filters, offset and scale
  // only with a static file.
  int save(FileSaverC* saver) override;
  // A stored file index becomes a patch of the file field, resolved once the
  // whole composition is read; drop_rejected_files then checks it.
  int load(FileLoaderC* loader) override;
  int get_type() override;
  // Ignored.
  void set_increment(float increment) override;
  float get_increment() override;
  // Writes nothing; false.
  bool get_range(float* min, float* max) override;

  // The file if it passes the filters, else none, becomes the static file
  // and, when animated, the file of the key at that time (added when
  // missing); then the change is reported.
  virtual int set_file(int time, FileHandleC* file);
  // The file in effect and its local time, (time + offset) x scale truncated
  // toward zero; either pointer may be null.
  virtual void get_file_time(int time, FileHandleC** file, int* local_time);
  virtual FileHandleC* get_file(int time);
  virtual SuperClassIdC get_super_class_filter();
  virtual ClassIdC get_class_filter();
  // 0 accepts every family.
  virtual void set_super_class_filter(SuperClassIdC filter);
  // (0, 0) accepts every class.
  virtual void set_class_filter(ClassIdC filter);
  // Animated: the key at that time (added when missing); otherwise the
  // static value. Then the change is reported.
  virtual int set_time_offset(int time, int offset);
  virtual int set_time_scale(int time, float scale);
  // Keys hold from their time to the next; the first also before it.
  virtual int get_time_offset(int time);
  virtual float get_time_scale(int time);
  // The file's duration divided by the scale in effect, truncated toward
  // zero and saturated; -1 without a file or with a scale of 0.
  virtual int get_file_duration(int time, TimeContextC* time_context);
  // 0 without a file.
  virtual float get_file_start(int time, TimeContextC* time_context);
  virtual float get_file_end(int time, TimeContextC* time_context);
  // Reports a change of that file at the first key that holds it (at 0 for
  // the static file); 0 when this parameter does not use it.
  virtual int file_changed(FileHandleC* file);
  // One reference on every file this parameter uses.
  virtual void add_file_references();

  // After the document reader patched file fields: files that the filters
  // reject, in the static field and in every key, become none, each with a
  // line on the debugger output.
  void drop_rejected_files();

 protected:
  ~ParamFileC() override;

 private:
  bool accepts(FileHandleC* file);
  // No call for no file, the usual answer of a parameter left empty.
  FileHandleC* accepted(FileHandleC* file) { return file && accepts(file) ? file : nullptr; }
  // The key track while animated with keys, or null.
  ControllerC* keys();
  // The key whose values hold at that time; keys needed.
  FileKeyC* step_key(ControllerC* track, int time);
  void assign(const ParamFileC& other, bool deep);

  FileHandleC* file_ = nullptr;
  SuperClassIdC super_class_filter_;
  ClassIdC class_filter_;
  int32_t time_offset_ = 0;
  float time_scale_ = 1.0f;
};

// Answers the new parameter, or null when allocation fails. The parameter is
// not added to the gizmo.
ParamFileC* new_param_file(GizmoC* parent, const char* name, SuperClassIdC super_class_filter,
                           ClassIdC class_filter, int id, int style, bool animatable);
