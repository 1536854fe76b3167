// The image importers' shared base: an importer keeps a byte-for-byte copy
// of an image file inside the composition, decodes it to 8-bit pixels at
// power-of-two sizes when imported or loaded, and uploads them as one 2D
// texture that the image effects bind. The order of the virtual operations
// is the binary interface with plug-in modules; add nothing in between.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/importable.h"
#include "plugins/image/image_decode.h"

// What tells the two importers apart.
struct ImageFormatS {
  ClassIdC class_id;
  const char* class_name;
  ImageFileKindC kind;
  // Leading bytes of the file that must match and are not stored: the PNG
  // signature; none for JPEG.
  const uint8_t* signature;
  uint32_t signature_length;
  // Decodes the stored bytes (see image_decode.h).
  bool (*decode)(const uint8_t* bytes, uint32_t size, DecodedImageC* out);
};

// Everything both importers do, given their format. Snapshots made by clone
// share the stored bytes, the pixels and the texture of their source; only an
// importer that is no snapshot deletes the texture.
class ImageFileImporterC : public TextureImporterC {
 public:
  explicit ImageFileImporterC(const ImageFormatS& format);
  ImageFileImporterC(const ImageFormatS& format, EditableC* source);

  // Does nothing: an importer's copy stays empty.
  void copy(const EditableC* other) override;
  // Every field, the blocks and the texture name shared.
  void restore(const EditableC* other) override;
  // Chunks 0x1000 (file name), 0x2000 (loaded) and, when loaded, 0x3000
  // (file size and the stored bytes).
  int save(FileSaverC* saver) override;
  // 5 for a 0x3000 that claims more bytes than it holds, before anything is
  // allocated; 6 when the stored bytes do not decode (none stored included).
  int load(FileLoaderC* loader) override;
  const char* get_file_name() override;
  // Stores and decodes the file; false, not loaded, when it cannot be read
  // whole, lacks the format's signature or does not decode.
  bool import_file(const char* path, FileInterfaceC* files) override;
  // With the OpenGL device in the context: uploads the texture, in place of
  // any it holds (deleted first).
  int initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) override;
  ClassIdC get_class_id() override;
  const char* get_class_name() override;
  const char* info_text() override;
  void prepare_frame(int time, DeviceContextC* devices, TimeContextC* time_context) override;
  int get_duration(TimeContextC* time_context) override;
  float get_start_time(TimeContextC* time_context) override;
  float get_end_time(TimeContextC* time_context) override;
  ClassIdC get_default_effect_class() override;
  float get_width() override;
  float get_height() override;
  int get_data_width() override;
  int get_data_height() override;
  int get_pitch() override;
  int get_bits_per_pixel() override;
  void* get_data() override;
  // Filters linear with kTextureLinear, else nearest; clamped with
  // kTextureClamp, else repeating. An importer without a texture (not
  // loaded) binds texture 0 and sets nothing, so no other texture changes.
  void bind_texture_with_flags(DeviceInterfaceC* device, uint32_t flags) override;
  uint32_t bind_texture(DeviceInterfaceC* device, int* created) override;
  void delete_texture(int unused) override;

  // Inspection.
  bool is_loaded() const { return loaded_ != 0; }
  uint32_t get_file_size() const { return file_size_; }
  const uint8_t* get_file_bytes() const { return bytes_.get(); }
  uint32_t get_texture() const { return texture_; }
  const DecodedImageC& decoded() const { return image_; }

 protected:
  ~ImageFileImporterC() override;

 private:
  // Decodes the stored bytes into fresh pixels; the old ones go first.
  bool decode_stored();
  // Creates, binds and fills the texture; nothing unless loaded.
  void upload();
  void forget_stored();

  const ImageFormatS* format_;
  std::shared_ptr<uint8_t> bytes_;
  uint32_t file_size_ = 0;
  DecodedImageC image_;  // its pixels are owned by pixels_
  std::shared_ptr<uint8_t> pixels_;
  std::string file_name_;
  uint32_t texture_ = 0;
  uint8_t loaded_ = 0;
  char info_[256] = {};
};

// The next mip level of a power-of-two image of that many bytes per pixel
// into to (half of each side above one, tightly packed rows): the filter the
// importers' uploads build every level with.
void next_mip_level(const uint8_t* from, int width, int height, int bytes_per_pixel, uint8_t* to);
