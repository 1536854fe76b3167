// A picture the scene names but the player holds: an image keeps no pixels,
// only the player's file handle found by its name when a scene loads. Its
// size, data and format are asked from that file's importable on demand, and
// at draw time it binds the texture of whatever file its exported "Image"
// parameter holds at the current time, so the composition may switch files
// with file keys. Its stream record is a bare Object record.
//
// A process-wide catalog maps the names of images made with a name to those
// images (not counted). Images read from a stream are not entered.
#pragma once
#include <cstdint>

#include "scenegraph/core/object.h"

class ImageImportableC;
class ImportableC;

class Image : public Object {
  QB_OBJECT_STREAMED(Image)

  // Answers of BindTexture.
  static constexpr int32_t BOUND = 0, NOT_LINKED = 1, NOTHING_TO_BIND = 2;
  // Answers of GetFormat.
  enum Format : int32_t { NONE = 0, RGBA4444, RGB888, RGBA5551, RGBA8888 };

  // Player-linked, ticks 0, no file; not in the catalog.
  Image();
  // The same, named, and entered in the catalog under the name.
  explicit Image(const char* name);

  // The file handle by the image's name, among image importables of any
  // class; a missing file leaves it null. Nothing while the player link is
  // clear. Answers 0.
  int32_t BindPlayerResources(PlayerContext* context) override;

  // What a bind changed besides the active unit's binding, one bit each:
  // anything at all (an importable that may draw a frame of its own, or
  // tells nothing of what it did; the 1 that once meant "made"), a texture
  // made and filled, the bound texture's parameters, the active unit's
  // texture environment. None: a plain bind of an existing texture.
  static constexpr uint8_t BIND_ANYTHING = 1, BIND_MADE = 2, BIND_PARAMETERS = 4, BIND_ENVIRONMENT = 8;

  // Makes the texture of the file the "Image" parameter holds at the current
  // ticks current on the active texture unit, and sets *changed to what the
  // bind changed. BOUND, NOT_LINKED (player link clear, changed untouched)
  // or NOTHING_TO_BIND (no context, file or importable, or an importable
  // that supplies no texture).
  virtual int32_t BindTexture(uint8_t* changed);
  // A bind's word on the texture it made current, when it gives none.
  static constexpr uint32_t kUnknownTexture = 0xFFFFFFFFu;
  // BindTexture, with *texture set to the name of the texture the bind made
  // current on the active unit (0: none) when the bind tells it, else
  // kUnknownTexture.
  // Inline: the renderer binds every texture it applies through it.
  int32_t BindTextureTelling(uint8_t* changed, uint32_t* texture) {
    toldTexture_ = kUnknownTexture;
    const int32_t bound = BindTexture(changed);
    if (texture) *texture = toldTexture_;
    return bound;
  }
  // Publishes the bound file as the animatable file parameter "Image" under
  // (the image's ID, 0) in the group gizmo_id of the context's parameter
  // set; false when nothing was published.
  virtual bool ExportFileParameter(PlayerContext* context, int32_t gizmo_id);
  // Runs the controller chain, then records the time in ticks of the
  // published context's time context (0 without one); without a published
  // context the ticks stay.
  virtual void RunControllers(float time);

  // The queries answer 0 (null) while the player link is clear. Linked, they
  // ask the importable of the file the parameter holds at the current ticks,
  // and answer format RGB888, 1 x 1, 1 byte per pixel, no data when there is
  // no such file (no context, no parameter set, no parameter, no importable).
  int32_t GetFormat() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetBytesPerPixel() const;
  void* GetData() const;

  // Renames the image and moves its catalog entry; the same text pointer
  // changes nothing, null clears the name.
  void SetName(const char* name);
  // The image entered under that name, or null.
  static Image* FindInCatalog(const char* name);

  int32_t GetCurrentTicks() const { return currentTicks_; }
  FileHandleC* GetFileHandle() const { return fileHandle_; }

 protected:
  // Takes the image's catalog entry out, when it is this image's.
  ~Image() override;
  // What a bind tells of the texture it made current, after the library
  // call (see BindTextureTelling); a bind that tells nothing leaves it
  // unknown.
  void TellBoundTexture(uint32_t name) { toldTexture_ = name; }

 private:
  // The file and its local time that the exported parameter gives at the
  // current ticks, through the published context.
  FileHandleC* FileNow(int32_t* local_time) const;
  // The image importable of the file in effect, or null.
  ImageImportableC* ImageNow() const;

  int32_t currentTicks_ = 0;
  uint32_t toldTexture_ = kUnknownTexture;
  // The player's; neither owned nor counted.
  FileHandleC* fileHandle_ = nullptr;
};
