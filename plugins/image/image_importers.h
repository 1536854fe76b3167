// "ZRK PNG Image" and "ZRK JPG Image": the two image importers and their
// descriptors. The PNG importer stores the file without its 8-byte signature
// and refuses files that lack it; the JPG importer stores the whole file
// (JPEG, JP2 or a raw JPEG-2000 code stream).
#pragma once
#include "engine/classes/descriptor_base.h"
#include "plugins/image/texture_importer.h"

class PNGImageImporterC : public ImageFileImporterC {
 public:
  PNGImageImporterC();
  explicit PNGImageImporterC(EditableC* source);
  PNGImageImporterC* create() override;
  PNGImageImporterC* create_from(EditableC* source) override;

 protected:
  ~PNGImageImporterC() override {}
};

class JPGImageImporterC : public ImageFileImporterC {
 public:
  JPGImageImporterC();
  explicit JPGImageImporterC(EditableC* source);
  JPGImageImporterC* create() override;
  JPGImageImporterC* create_from(EditableC* source) override;

 protected:
  ~JPGImageImporterC() override {}
};

class PNGImageDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr PNGImageDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

class JPGImageDescC : public PluginClass::StaticClassDescC {
 public:
  static const PluginClass::ClassInfoS info;
  constexpr JPGImageDescC() : StaticClassDescC(info) {}
  DataBlockC* create() override;
};

PluginClass::ClassDescC* png_image_desc();
PluginClass::ClassDescC* jpg_image_desc();
