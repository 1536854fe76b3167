/*
 * Defines the PNG and JPEG importers as thin variants of ImageFileImporterC that differ in the
 * format record they hand to its constructor. Each has a static descriptor, reached through
 * png_image_desc or jpg_image_desc, whose create makes an empty-handed importer with no source.
 * The importers' own create and create_from make further objects of the same class.
 */
#include "plugins/image/image_importers.h"

#include <new>

#include "engine/classes/class_ids.h"

namespace {

// The PNG decoder tells libpng that these 8 bytes are already consumed, so stored data must start
// right after them.
constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr const char* kPngExtensions[] = {"png"};
constexpr const char* kJpgExtensions[] = {"jpg", "jp2", "jpc", "j2k", "j2c", "jpx"};

// The base class keeps to this record for everything specific to PNG, so its signature length must
// stay equal to what the decoder skips.
const ImageFormatS kPngFormat{CLASS_PNG_IMPORT, "ZRK PNG Image", ImageFileKindC::png, kPngSignature,
                              sizeof kPngSignature, decode_png_image};
// No signature to match: the decoder detects JPEG, JP2 or a raw code stream from the bytes
// themselves.
const ImageFormatS kJpgFormat{CLASS_JPG_IMPORT, "ZRK JPG Image", ImageFileKindC::jpg, nullptr, 0,
                              decode_jpg_image};

}  // namespace

constexpr PluginClass::ClassInfoS PNGImageDescC::info{
    PluginClass::CLASS_TYPE_FILE_IMPORTER,
    plugin_class_id(3),
    SuperClassIdC(class_ids::kSuperImageImportable),
    "ZRK PNG Image",
    "ZRK PNG Image Importer",
    "res://PNGImageHelp.html",
    kPngExtensions,
    1,
    &PluginClass::kOpenGLDeviceClassId,
};

// The 6 is the length of kJpgExtensions and must change with it, as the 1 above must with
// kPngExtensions.
constexpr PluginClass::ClassInfoS JPGImageDescC::info{
    PluginClass::CLASS_TYPE_FILE_IMPORTER,
    plugin_class_id(4),
    SuperClassIdC(class_ids::kSuperImageImportable),
    "ZRK JPG Image",
    "ZRK JPG/JPEG-2000 Importer",
    "res://JPGImageHelp.html",
    kJpgExtensions,
    6,
    &PluginClass::kOpenGLDeviceClassId,
};

namespace {

// constinit makes both descriptors ready before any dynamic initialiser runs, so their use does
// not depend on initialisation order between source files.
constinit PNGImageDescC png_descriptor;
constinit JPGImageDescC jpg_descriptor;

}  // namespace

PNGImageImporterC::PNGImageImporterC() : ImageFileImporterC(kPngFormat) {}
PNGImageImporterC::PNGImageImporterC(EditableC* source) : ImageFileImporterC(kPngFormat, source) {}
// Allocation failure gives null rather than an exception, here and in the other factories, so
// callers must check the result.
PNGImageImporterC* PNGImageImporterC::create() { return new (std::nothrow) PNGImageImporterC; }
PNGImageImporterC* PNGImageImporterC::create_from(EditableC* source) {
  return new (std::nothrow) PNGImageImporterC(source);
}

JPGImageImporterC::JPGImageImporterC() : ImageFileImporterC(kJpgFormat) {}
JPGImageImporterC::JPGImageImporterC(EditableC* source) : ImageFileImporterC(kJpgFormat, source) {}
JPGImageImporterC* JPGImageImporterC::create() { return new (std::nothrow) JPGImageImporterC; }
JPGImageImporterC* JPGImageImporterC::create_from(EditableC* source) {
  return new (std::nothrow) JPGImageImporterC(source);
}

DataBlockC* PNGImageDescC::create() { return new (std::nothrow) PNGImageImporterC; }
DataBlockC* JPGImageDescC::create() { return new (std::nothrow) JPGImageImporterC; }
// Points to a static object, the same one on each call, which callers must not delete.
PluginClass::ClassDescC* png_image_desc() { return &png_descriptor; }
PluginClass::ClassDescC* jpg_image_desc() { return &jpg_descriptor; }
