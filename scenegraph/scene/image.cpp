#include "scenegraph/scene/image.h"

#include <map>
#include <string>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_interface.h"
#include "engine/devices/texture_bind_marks.h"
#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "engine/model/param_file.h"
#include "engine/model/scene_param_set.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/player_file.h"
#include "scenegraph/scene/drawing_seam.h"

QB_OBJECT_ENROLL(Image)

namespace {

// The pair (image ID, kParameterId) names the exported file parameter.
constexpr int32_t kParameterId = 0;
constexpr int kFileParamType = 7;
constexpr int kFileParamStyle = 8;

using CatalogMap = std::map<std::string, Image*, std::less<>>;

// Made on first use and never freed: an image destroyed late at exit, after
// every static destructor ran, still finds it.
CatalogMap& Catalog() {
  static CatalogMap* catalog = new CatalogMap;
  return *catalog;
}

// The first image entered under a name keeps the entry.
void Enter(const char* name, Image* image) {
  if (name) Catalog().emplace(name, image);
}

// Only the image's own entry goes: another image of the same name keeps its.
void Withdraw(const char* name, const Image* image) {
  if (!name) return;
  CatalogMap& catalog = Catalog();
  auto entry = catalog.find(std::string_view(name));
  if (entry != catalog.end() && entry->second == image) catalog.erase(entry);
}

}  // namespace

Image::Image() { SetPlayerLink(1); }

Image::Image(const char* name) {
  SetPlayerLink(1);
  Object::SetName(name);
  Enter(GetName(), this);
}

Image::~Image() { Withdraw(GetName(), this); }

void Image::SetName(const char* name) {
  if (name == GetName()) return;
  Withdraw(GetName(), this);
  Object::SetName(name);
  Enter(GetName(), this);
}

Image* Image::FindInCatalog(const char* name) {
  if (!name) return nullptr;
  const CatalogMap& catalog = Catalog();
  auto entry = catalog.find(std::string_view(name));
  return entry == catalog.end() ? nullptr : entry->second;
}

void Image::StreamIn(ObjectStream& stream, LinkRecord& record) { Object::StreamIn(stream, record); }

void Image::StreamOut(ObjectStream& stream) const { Object::StreamOut(stream); }

int32_t Image::StreamBytes() const { return Object::StreamBytes(); }

int32_t Image::MemoryBytes() const { return ObjectMemoryBytes<Image>(*this); }

int32_t Image::BindPlayerResources(PlayerContext* context) {
  if (!PlayerLink()) return 0;
  fileHandle_ = find_player_file(context, GetName(), IMAGE_IMPORTABLE_SUPERCLASS_ID, NULL_CLASSID);
  return 0;
}

FileHandleC* Image::FileNow(int32_t* local_time) const {
  int32_t local = 0;
  FileHandleC* file = nullptr;
  PlayerContext* context = PlayerContext::Current();
  ParamC* param = context && context->parameterSet ? context->parameterSet->find_parameter(GetId(), kParameterId)
                                                   : nullptr;
  // A composition may store another kind of parameter under the pair.
  if (param && param->get_type() == kFileParamType)
    static_cast<ParamFileC*>(param)->get_file_time(currentTicks_, &file, &local);
  if (local_time) *local_time = local;
  return file;
}

namespace {

// The importable behind the file when it is an image importable; a file key
// may name a handle of any family.
ImageImportableC* ImageImportableOf(FileHandleC* file) {
  ImportableC* importable = file ? file->get_importable() : nullptr;
  if (!importable || importable->get_super_class_id() != IMAGE_IMPORTABLE_SUPERCLASS_ID) return nullptr;
  return static_cast<ImageImportableC*>(importable);
}

bool SuppliesItsOwnTexture(ImportableC* importable) {
  const ClassIdC id = importable->get_class_id();
  return id == CLASS_TEXTURE_IMAGE_SOURCE_A || id == CLASS_TEXTURE_IMAGE_SOURCE_B;
}

// What the importable marked, as BindTexture reports it; unmarked when it
// marked nothing.
uint8_t ChangesMarked(uint32_t marks, uint8_t unmarked) {
  if (marks == 0) return unmarked;
  uint8_t changed = 0;
  if (marks & texture_bind_marks::kMade) changed |= Image::BIND_MADE;
  if (marks & texture_bind_marks::kParameters) changed |= Image::BIND_PARAMETERS;
  if (marks & texture_bind_marks::kEnvironment) changed |= Image::BIND_ENVIRONMENT;
  return changed;
}

// Keeps the matrix mode and both matrix stacks as found around an
// importable that may draw a frame of its own; nothing without a seam.
class SavedMatrices {
 public:
  SavedMatrices() : seam_(DrawingSeam::Current()) {
    if (!seam_) return;
    mode_ = static_cast<uint32_t>(seam_->GetInteger(DrawingSeam::kMatrixMode));
    seam_->MatrixMode(DrawingSeam::kModelview);
    seam_->PushMatrix();
    seam_->MatrixMode(DrawingSeam::kProjection);
    seam_->PushMatrix();
  }
  ~SavedMatrices() {
    if (!seam_) return;
    seam_->MatrixMode(DrawingSeam::kProjection);
    seam_->PopMatrix();
    seam_->MatrixMode(DrawingSeam::kModelview);
    seam_->PopMatrix();
    seam_->MatrixMode(mode_);
  }
  SavedMatrices(const SavedMatrices&) = delete;
  SavedMatrices& operator=(const SavedMatrices&) = delete;

 private:
  // The importable may open a scope of its own; the pops go where the pushes went.
  DrawingSeam* seam_;
  uint32_t mode_ = DrawingSeam::kModelview;
};

}  // namespace

ImageImportableC* Image::ImageNow() const { return ImageImportableOf(FileNow(nullptr)); }

int32_t Image::BindTexture(uint8_t* changed) {
  if (!PlayerLink()) return NOT_LINKED;
  int32_t local_time = 0;
  FileHandleC* file = FileNow(&local_time);
  PlayerContext* context = PlayerContext::Current();
  ImageImportableC* image = ImageImportableOf(file);
  if (!context || !image) return NOTHING_TO_BIND;
  // Marks left by binds outside a renderer's are not this bind's. Only the
  // bind's own marks are believed, and only after a preparation that marked
  // nothing: one that did drew something of its own.
  texture_bind_marks::Take();
  uint8_t unmarked = BIND_ANYTHING;
  uint32_t prepared = 0;
  if (SuppliesItsOwnTexture(image)) {
    image->prepare_frame(local_time, context->deviceContext, context->timeContext);
    prepared = texture_bind_marks::Take();
    int made = 0;
    static_cast<TextureImporterC*>(image)->bind_texture(context->device, &made);
    unmarked = made ? BIND_ANYTHING : 0;
  } else {
    SavedMatrices saved;
    image->prepare_frame(local_time, context->deviceContext, context->timeContext);
    prepared = texture_bind_marks::Take();
    image->bind_texture_with_flags(context->device, kTextureLinear | kTextureClamp);
  }
  const uint32_t marks = texture_bind_marks::Take();
  if (changed) *changed = prepared != 0 ? BIND_ANYTHING : ChangesMarked(marks, unmarked);
  if (marks & texture_bind_marks::kNamed) TellBoundTexture(texture_bind_marks::BoundName());
  return BOUND;
}

bool Image::ExportFileParameter(PlayerContext* context, int32_t gizmo_id) {
  if (!context || !context->parameterSet || !fileHandle_ || !PlayerLink()) return false;
  ParamFileC* param = new_param_file(nullptr, "Image", IMAGE_IMPORTABLE_SUPERCLASS_ID, NULL_CLASSID, 0,
                                     kFileParamStyle, true);
  if (!param) return false;
  param->set_file(0, fileHandle_);
  if (context->parameterSet->add_parameter(GetId(), kParameterId, gizmo_id, param, true) < 0) {
    // No group under the key: the parameter stays ours.
    param->release();
    return false;
  }
  return true;
}

void Image::RunControllers(float time) {
  UpdateControllerChain(FirstController(), time);
  PlayerContext* context = PlayerContext::Current();
  if (context) currentTicks_ = context->SecondsToTicks(time);
}

int32_t Image::GetFormat() const { return PlayerLink() ? RGB888 : NONE; }

int32_t Image::GetWidth() const {
  if (!PlayerLink()) return 0;
  ImageImportableC* image = ImageNow();
  return image ? image->get_data_width() : 1;
}

int32_t Image::GetHeight() const {
  if (!PlayerLink()) return 0;
  ImageImportableC* image = ImageNow();
  return image ? image->get_data_height() : 1;
}

int32_t Image::GetBytesPerPixel() const {
  if (!PlayerLink()) return 0;
  ImageImportableC* image = ImageNow();
  return image ? image->get_bits_per_pixel() >> 3 : 1;
}

void* Image::GetData() const {
  if (!PlayerLink()) return nullptr;
  ImageImportableC* image = ImageNow();
  return image ? image->get_data() : nullptr;
}

DumpTree* Image::BuildDumpTree(bool expand) {
  return DumpPart<Image, Object>(this, expand, [this] {
    static const char* const kFormatLines[] = {nullptr, "type = RGBA4444", "type = RGB888", "type = RGBA5551",
                                               "type = RGBA8888"};
    const int32_t format = GetFormat();
    DumpLines lines;
    // Without a format line 1 stays empty: width and height keep their places.
    lines.push_back(format > NONE && format <= RGBA8888 ? DuplicateText(kFormatLines[format]) : nullptr);
    lines.push_back(FormatInt("width =", GetWidth()));
    lines.push_back(FormatInt("height =", GetHeight()));
    return lines;
  });
}
