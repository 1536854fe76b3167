// The bases of importer plug-ins: an importable holds one imported data file
// of the composition (its name, bytes and decoded data are the importer's
// own); an image importable can also supply a texture. Importables sit
// behind file handles; effects reach them only through those. The order of
// the virtual operations is the binary interface with plug-in modules; add
// nothing in between.
#pragma once
#include <cstdint>

#include "engine/classes/class_id.h"
#include "engine/model/editable.h"

class DeviceContextC;
class DeviceInterfaceC;
class FileHandleC;
class ImportableC;
class TimeContextC;

// Supplied by an editing host and only passed on by the system; nothing in
// the system implements it.
class FileInterfaceC {
 public:
  // Holds its place in the table; never called.
  virtual void unused_0() {}
  // A file handle of the composition by name and filters, or null.
  virtual FileHandleC* find_file(const char* name, SuperClassIdC super_class_filter,
                                 ClassIdC class_filter) = 0;
  // A new importable came into being (code 1: reloaded or replaced).
  virtual void announce_importable(ImportableC* importable, int code) = 0;

 protected:
  ~FileInterfaceC() = default;
};

class ImportableC : public EditableC {
 public:
  ImportableC();
  explicit ImportableC(EditableC* source);

  // The name of the file that was imported.
  virtual const char* get_file_name() = 0;
  // Reads the file from disk and keeps its bytes; false here.
  virtual bool import_file(const char* path, FileInterfaceC* files);
  // Starts a new, empty file of its kind without reading one; false here.
  virtual bool create_new(void* argument);
  // May show a dialog; true here.
  virtual bool show_properties(DeviceContextC* devices, TimeContextC* time_context, void* host);
  // True for importers whose content changes with time; false here.
  virtual bool is_animated();
  // Reasons as for effects.
  virtual int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) = 0;
  // Holds its place in the table; does nothing and no importer overrides it.
  virtual void unused_1(void* a, void* b, void* c, void* d);
  // Further files this importable refers to; none here.
  virtual int get_file_reference_count();
  // Null here, and for an index out of range.
  virtual FileHandleC* get_file_reference(int index);
  // IMPORTABLE_SUPERCLASS_ID for plain importers.
  virtual SuperClassIdC get_super_class_id() = 0;
  virtual ClassIdC get_class_id() = 0;
  // The plug-in's display name.
  virtual const char* get_class_name() = 0;
  // One line describing the loaded data.
  virtual const char* info_text() = 0;
  // Called before a frame, with the file-local time, for content made per frame.
  virtual void prepare_frame(int time, DeviceContextC* devices, TimeContextC* time_context) = 0;
  // Length in ticks; -1 for still images.
  virtual int get_duration(TimeContextC* time_context) = 0;
  virtual float get_start_time(TimeContextC* time_context) = 0;
  virtual float get_end_time(TimeContextC* time_context) = 0;
  // The effect class that shows this kind of file.
  virtual ClassIdC get_default_effect_class() = 0;
  // Same class, and file names equal byte by byte (case and directory count).
  virtual bool equals(const ImportableC* other);

 protected:
  ~ImportableC() override;
};

// Texture flags of bind_texture_with_flags.
inline constexpr uint32_t kTextureClamp = 0x10;   // otherwise coordinates repeat
inline constexpr uint32_t kTextureLinear = 0x20;  // otherwise nearest

class ImageImportableC : public ImportableC {
 public:
  ImageImportableC();
  explicit ImageImportableC(EditableC* source);

  // IMAGE_IMPORTABLE_SUPERCLASS_ID.
  SuperClassIdC get_super_class_id() override;

  // The image's size as imported.
  virtual float get_width() = 0;
  virtual float get_height() = 0;
  // The size of the pixel data, the texture.
  virtual int get_data_width() = 0;
  virtual int get_data_height() = 0;
  // Row length of the pixel data, in pixels.
  virtual int get_pitch() = 0;
  virtual int get_bits_per_pixel() = 0;
  virtual void* get_data() = 0;
  // Makes the image the graphics device's current texture, created on first use.
  virtual void bind_texture_with_flags(DeviceInterfaceC* device, uint32_t flags) = 0;

 protected:
  ~ImageImportableC() override;
};

// An image importable that can also report whether binding created its
// texture; the scene graph's images bind the importables of two known class
// IDs through it. Appends its two operations after ImageImportableC's.
class TextureImporterC : public ImageImportableC {
 public:
  TextureImporterC() {}
  explicit TextureImporterC(EditableC* source) : ImageImportableC(source) {}

  // Binds the texture, uploading it first when there is none (*created 1,
  // else 0). The texture name; 0 when the image is not loaded.
  virtual uint32_t bind_texture(DeviceInterfaceC* device, int* created) = 0;
  // Deletes the texture, when there is one, and forgets it; the argument is
  // not used (the importers pass 0).
  virtual void delete_texture(int unused) = 0;

 protected:
  ~TextureImporterC() override {}
};
