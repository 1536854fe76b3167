#include "scenegraph/scene/image.h"

#include <cstring>
#include <map>
#include <string>

#include "engine/classes/class_ids.h"
#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/player_file.h"

QB_OBJECT_ENROLL(Image)

namespace {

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
  fileHandle_ = find_player_file(context, GetName(), IMAGE_IMPORTABLE_SUPERCLASS_ID, NULL_CLASSID);
  return 0;
}

FileHandleC* Image::FileNow(int32_t* local_time) const {
  if (local_time) *local_time = 0;
  return nullptr;
}

ImageImportableC* Image::ImageNow() const {
  FileHandleC* file = FileNow(nullptr);
  ImportableC* importable = file ? file->get_importable() : nullptr;
  if (!importable || importable->get_super_class_id() != IMAGE_IMPORTABLE_SUPERCLASS_ID) return nullptr;
  return static_cast<ImageImportableC*>(importable);
}

int32_t Image::BindTexture(uint8_t* created) {
  (void)created;
  if (!PlayerLink()) return NOT_LINKED;
  return NOTHING_TO_BIND;
}

bool Image::ExportFileParameter(PlayerContext* context, int32_t gizmo_id) {
  (void)context;
  (void)gizmo_id;
  return false;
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
  if (!expand) return LazyDumpNode(&DumpPartOf<Image>, TYPE);
  static const char* const kFormatLines[] = {nullptr, "type = RGBA4444", "type = RGB888", "type = RGBA5551",
                                             "type = RGBA8888"};
  const int32_t format = GetFormat();
  const char* format_line = format > NONE && format <= RGBA8888 ? kFormatLines[format] : nullptr;
  DumpTree* node = NewDumpNode(format_line ? 4 : 3, TYPE, Object::BuildDumpTree(false));
  int32_t line = 1;
  if (format_line) node->SetLine(line++, DuplicateText(format_line));
  node->SetLine(line++, FormatInt("width =", GetWidth()));
  node->SetLine(line, FormatInt("height =", GetHeight()));
  return node;
}
