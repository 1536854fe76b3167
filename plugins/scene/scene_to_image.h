// "Scene to Image": an image importable that renders a "Scene" file's
// composition into an off-screen buffer whenever it is asked for a frame and
// hands the picture to image effects as a texture. All instances share one
// process-wide table of buffers, one per power-of-two size, rebuilt when the
// set of instances or their flags change. The order of the virtual
// operations is the binary interface with plug-in modules; add nothing in
// between.
#pragma once
#include <cstdint>
#include <string>

#include "engine/model/importable.h"

class BufferInterfaceC;
class FileHandleC;
class SceneC;

class SceneToImageImportC : public ImageImportableC {
 public:
  // Joins the instance list.
  SceneToImageImportC();
  // A snapshot; not listed.
  explicit SceneToImageImportC(EditableC* source);

  SceneToImageImportC* create() override;
  SceneToImageImportC* create_from(EditableC* source) override;
  // A flag change asks for a rebuild of the shared buffers.
  int set_flag(int flag) override;
  // Both: the linked file, the name and the buffer index.
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  // Chunk 0x1000: the name and the linked file's save index (-1 for none),
  // which the loader patches back into the link.
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  const char* get_file_name() override;
  bool import_file(const char* path, FileInterfaceC* files) override;
  // Names it "Scene to Image".
  bool create_new(void* argument) override;
  bool show_properties(DeviceContextC* devices, TimeContextC* time_context, void* host) override;
  bool is_animated() override;
  // Reason 1 rebuilds the shared buffers.
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  // The linked file.
  int get_file_reference_count() override;
  FileHandleC* get_file_reference(int index) override;
  SuperClassIdC get_super_class_id() override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  // "<width> x <height>" of the linked composition in a process-wide buffer;
  // without one the buffer as it is.
  const char* info_text() override;
  // Renders the linked composition at that time into the instance's buffer.
  // Nothing without a composition, a buffer or a graphics device, for a
  // composition already being played, or for a buffer an enclosing
  // prepare_frame is drawing into.
  void prepare_frame(int time, DeviceContextC* devices, TimeContextC* time_context) override;
  int get_duration(TimeContextC* time_context) override;
  float get_start_time(TimeContextC* time_context) override;
  float get_end_time(TimeContextC* time_context) override;
  // (0, 100), which no class of this system has.
  ClassIdC get_default_effect_class() override;
  bool equals(const ImportableC* other) override;
  // The linked composition's layout size; 0 without one.
  float get_width() override;
  float get_height() override;
  // No pixel data is ever exposed: all 0.
  int get_data_width() override;
  int get_data_height() override;
  int get_pitch() override;
  int get_bits_per_pixel() override;
  void* get_data() override;
  // The shared buffer's texture; nothing without one.
  void bind_texture_with_flags(DeviceInterfaceC* device, uint32_t flags) override;

  // -1 without a buffer entry.
  int get_buffer_index() const { return buffer_index_; }
  // The composition behind the link, or null.
  SceneC* linked_scene() const;

 protected:
  ~SceneToImageImportC() override;

 private:
  friend struct SceneToImageTableS;
  BufferInterfaceC* buffer() const;

  FileHandleC* linked_ = nullptr;
  std::string name_;
  int32_t buffer_index_ = -1;
  bool listed_ = false;
};

// The shared table as the tests inspect it.
namespace scene_to_image {

int buffer_count();
// Null for an index out of range.
BufferInterfaceC* buffer_at(int index);
// The entry's size; false for an index out of range.
bool buffer_size(int index, int* width, int* height);
int instance_count();

}  // namespace scene_to_image
