#include "plugins/image/texture_importer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/devices/texture_bind_marks.h"
#include "engine/io/field_io.h"
#include "platform/load_boundary.h"

namespace {

constexpr uint32_t kNameChunk = 0x1000;
constexpr uint32_t kLoadedChunk = 0x2000;
constexpr uint32_t kBytesChunk = 0x3000;

struct Freer {
  void operator()(uint8_t* block) const { std::free(block); }
};

std::shared_ptr<uint8_t> owned_block(uint8_t* block) { return std::shared_ptr<uint8_t>(block, Freer()); }

uint8_t* allocate(uint32_t size) { return static_cast<uint8_t*>(std::malloc(size ? size : 1)); }

// The whole of a regular file, at most 4 GiB - 1; false when it cannot be read.
bool read_file(const char* path, const ImageFormatS& format, std::shared_ptr<uint8_t>* bytes,
               uint32_t* size) {
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return false;
  struct stat info;
  bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
            uint64_t(info.st_size) >= format.signature_length &&
            uint64_t(info.st_size) - format.signature_length <= UINT32_MAX;
  if (ok && format.signature_length) {
    uint8_t head[16];
    ok = std::fread(head, 1, format.signature_length, file) == format.signature_length &&
         std::memcmp(head, format.signature, format.signature_length) == 0;
  }
  uint8_t* block = nullptr;
  uint32_t length = 0;
  if (ok) {
    length = uint32_t(uint64_t(info.st_size) - format.signature_length);
    block = allocate(length);
    ok = block && std::fread(block, 1, length, file) == length;
  }
  std::fclose(file);
  if (!ok) {
    std::free(block);
    return false;
  }
  *bytes = owned_block(block);
  *size = length;
  return true;
}

GLenum texture_format(int bytes_per_pixel) {
  switch (bytes_per_pixel) {
    case 1: return GL_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
  }
  return 0;
}

// Every mip level down to 1x1, built here rather than by the driver's
// generation (GL_GENERATE_MIPMAP): the software renderer compiles its
// generation programs at the first use in a context, 90-96 ms of the start;
// building a 256x256 picture's levels here and uploading them takes under a
// millisecond (for four small pictures in a fresh context, 3.6 million
// instructions against the driver's 774 million). The levels are the
// driver's own, byte for byte, on this renderer.
void upload_levels(const DecodedImageC& image, GLenum format) {
  int width = image.data_width, height = image.data_height;
  const int bytes_per_pixel = image.bytes_per_pixel;
  // Two blocks in turn: the level just made and the one made from it.
  const size_t first = size_t(width > 1 ? width / 2 : 1) * size_t(height > 1 ? height / 2 : 1) *
                       size_t(bytes_per_pixel);
  std::unique_ptr<uint8_t[]> blocks(new (std::nothrow) uint8_t[first + (first + 1) / 2 + 1]);
  // Without the room the driver makes the levels, slower but the same.
  if (!blocks) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, image.pixels);
  if (!blocks) return;
  uint8_t* to = blocks.get();
  uint8_t* spare = to + first;
  const uint8_t* from = image.pixels;
  for (int level = 1; width > 1 || height > 1; ++level) {
    next_mip_level(from, width, height, bytes_per_pixel, to);
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    glTexImage2D(GL_TEXTURE_2D, level, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, to);
    from = to;
    std::swap(to, spare);
  }
}

}  // namespace

// The next mip level of a power-of-two image: each texel the mean of the
// 2x2 block above it, rounded as the driver's own generation rounds (its
// linear filter halfway between texels: each row pair's mean rounded up,
// then the mean of the two). Once a side is down to one texel the block is
// that texel pair taken twice, which gives the pair's own mean.
void next_mip_level(const uint8_t* from, int width, int height, int bytes_per_pixel, uint8_t* to) {
  const int next_width = width > 1 ? width / 2 : 1;
  const int next_height = height > 1 ? height / 2 : 1;
  const size_t row = size_t(width) * size_t(bytes_per_pixel);
  const size_t down = height > 1 ? row : 0;
  const size_t across = width > 1 ? size_t(bytes_per_pixel) : 0;
  const size_t step = width > 1 ? 2 * size_t(bytes_per_pixel) : size_t(bytes_per_pixel);
  const size_t texel_bytes = size_t(next_width) * size_t(bytes_per_pixel);
  for (int y = 0; y < next_height; ++y) {
    const uint8_t* top = from + size_t(height > 1 ? 2 * y : y) * row;
    const uint8_t* bottom = top + down;
    for (size_t x = 0, at = 0; x < texel_bytes; x += size_t(bytes_per_pixel), at += step) {
      for (size_t i = at; i < at + size_t(bytes_per_pixel); ++i) {
        const unsigned upper = (unsigned(top[i]) + top[i + across] + 1) >> 1;
        const unsigned lower = (unsigned(bottom[i]) + bottom[i + across] + 1) >> 1;
        *to++ = uint8_t((upper + lower + 1) >> 1);
      }
    }
  }
}

ImageFileImporterC::ImageFileImporterC(const ImageFormatS& format) : format_(&format) {}

ImageFileImporterC::ImageFileImporterC(const ImageFormatS& format, EditableC* source)
    : TextureImporterC(source), format_(&format) {}

ImageFileImporterC::~ImageFileImporterC() {
  if (!is_snapshot()) delete_texture(0);
}

void ImageFileImporterC::copy(const EditableC*) {}

void ImageFileImporterC::restore(const EditableC* other) {
  const ImageFileImporterC& o = *static_cast<const ImageFileImporterC*>(other);
  if (&o == this) return;
  format_ = o.format_;
  bytes_ = o.bytes_;
  file_size_ = o.file_size_;
  image_ = o.image_;
  pixels_ = o.pixels_;
  file_name_ = o.file_name_;
  texture_ = o.texture_;
  loaded_ = o.loaded_;
}

int ImageFileImporterC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kNameChunk, 1);
  out.put_string(file_name_.c_str());
  out.end();
  out.begin(kLoadedChunk, 1);
  out.put(loaded_);
  out.end();
  if (loaded_) {
    out.begin(kBytesChunk, 1);
    out.put(file_size_);
    if (out.ok()) out.keep(saver->write(bytes_.get(), file_size_));
    out.end();
  }
  return out.result();
}

void ImageFileImporterC::forget_stored() {
  bytes_.reset();
  file_size_ = 0;
  loaded_ = 0;
  delete_texture(0);
}

int ImageFileImporterC::load(FileLoaderC* loader) {
  forget_stored();
  const int code = for_each_chunk(loader, [&] {
    int result = 0;
    if (loader->get_chunk_version() == 1) {
      FieldReaderC in(loader);
      switch (loader->get_chunk_id()) {
        case kNameChunk: {
          char name[kNameCapacity];
          in.get_string(name, sizeof name);
          if (in.ok()) file_name_ = name;
          break;
        }
        case kLoadedChunk:
          // Read, not trusted: only a decode of the stored bytes makes the importer loaded.
          in.get<uint8_t>();
          break;
        case kBytesChunk: {
          const uint32_t size = in.get<uint32_t>();
          if (!in.ok()) break;
          // A forged size is refused before anything is allocated.
          if (size > loader->get_chunk_size() - 4) {
            result = 5;
            break;
          }
          bytes_.reset();
          file_size_ = 0;
          uint8_t* block = allocate(size);
          if (!block) {
            result = 5;
            break;
          }
          std::shared_ptr<uint8_t> stored = owned_block(block);
          result = loader->read(block, size);
          if (result == 0) {
            bytes_ = stored;
            file_size_ = size;
          }
          break;
        }
      }
      if (result == 0) result = in.result();
    }
    return result;
  });
  if (code != 0) return code;
  if (!decode_stored()) return 6;
  loaded_ = 1;
  return 1;  // the end of the enclosing chunk, as the reader answered it
}

bool ImageFileImporterC::decode_stored() {
  pixels_.reset();
  image_ = DecodedImageC();
  DecodedImageC decoded;
  if (!bytes_) return false;
  // A decoder's containers that cannot grow fail the image as a broken one.
  const auto decode = [&] { return format_->decode(bytes_.get(), file_size_, &decoded); };
  if (!platform::within_load_boundary(false, decode)) return false;
  pixels_ = owned_block(decoded.pixels);
  image_ = decoded;
  return true;
}

const char* ImageFileImporterC::get_file_name() { return file_name_.c_str(); }

bool ImageFileImporterC::import_file(const char* path, FileInterfaceC*) {
  file_name_ = path ? path : "";
  forget_stored();
  if (!read_file(path, *format_, &bytes_, &file_size_)) return false;
  if (!decode_stored()) return false;
  loaded_ = 1;
  return true;
}

int ImageFileImporterC::initialize(int, DeviceContextC* devices, TimeContextC*) {
  DeviceInterfaceC* device = devices ? devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER) : nullptr;
  if (!device) return 0;
  // After the device was made anew the old name must go; at any other
  // initialisation a texture already made would otherwise be lost to GL.
  delete_texture(0);
  upload();
  return 0;
}

ClassIdC ImageFileImporterC::get_class_id() { return format_->class_id; }
const char* ImageFileImporterC::get_class_name() { return format_->class_name; }

const char* ImageFileImporterC::info_text() {
  return write_info_text(info_, format_->kind, loaded_ != 0, image_, file_size_);
}

void ImageFileImporterC::prepare_frame(int, DeviceContextC*, TimeContextC*) {}
int ImageFileImporterC::get_duration(TimeContextC*) { return -1; }
float ImageFileImporterC::get_start_time(TimeContextC*) { return 0.0f; }
float ImageFileImporterC::get_end_time(TimeContextC*) { return 0.0f; }
ClassIdC ImageFileImporterC::get_default_effect_class() { return CLASS_IMAGE_DEFAULT_EFFECT; }

float ImageFileImporterC::get_width() { return float(image_.image_width); }
float ImageFileImporterC::get_height() { return float(image_.image_height); }
int ImageFileImporterC::get_data_width() { return image_.data_width; }
int ImageFileImporterC::get_data_height() { return image_.data_height; }
int ImageFileImporterC::get_pitch() { return image_.data_width; }
int ImageFileImporterC::get_bits_per_pixel() { return 8 * image_.bytes_per_pixel; }
void* ImageFileImporterC::get_data() { return image_.pixels; }

void ImageFileImporterC::upload() {
  if (!loaded_) return;
  GLuint name = 0;
  glGenTextures(1, &name);
  texture_ = name;
  glBindTexture(GL_TEXTURE_2D, name);
  texture_bind_marks::Mark(texture_bind_marks::kBinding | texture_bind_marks::kMade |
                           texture_bind_marks::kParameters | texture_bind_marks::kEnvironment);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  const GLenum format = texture_format(image_.bytes_per_pixel);
  if (!format) return;
  // Rows are tightly packed: with the default alignment of 4, RGB or ALPHA
  // rows of other lengths would make GL read past the block.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  upload_levels(image_, format);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void ImageFileImporterC::bind_texture_with_flags(DeviceInterfaceC*, uint32_t flags) {
  texture_bind_marks::Mark(texture_bind_marks::kBinding);
  if (texture_) glBindTexture(GL_TEXTURE_2D, texture_);
  else upload();
  if (!texture_) {
    // Nothing of ours to set: the texture that was bound stays untouched.
    glBindTexture(GL_TEXTURE_2D, 0);
    texture_bind_marks::Bound(0);
    return;
  }
  // An upload binds the texture it makes.
  texture_bind_marks::Bound(texture_);
  texture_bind_marks::Mark(texture_bind_marks::kParameters);
  const GLint filter = (flags & kTextureLinear) ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = (flags & kTextureClamp) ? GL_CLAMP : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

uint32_t ImageFileImporterC::bind_texture(DeviceInterfaceC*, int* created) {
  const bool exists = texture_ != 0;
  if (created) *created = exists ? 0 : 1;
  texture_bind_marks::Mark(texture_bind_marks::kBinding);
  if (exists) glBindTexture(GL_TEXTURE_2D, texture_);
  else upload();
  // Without a texture nothing was bound, so nothing is told.
  if (texture_) texture_bind_marks::Bound(texture_);
  return texture_;
}

void ImageFileImporterC::delete_texture(int) {
  if (!texture_) return;
  GLuint name = texture_;
  glDeleteTextures(1, &name);
  texture_ = 0;
}
