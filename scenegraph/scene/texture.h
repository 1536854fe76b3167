// How one texture unit samples and combines an image: a counted link to the
// Image (the player's picture, bound at draw time) and the unit's
// environment settings. A texture owns no pixels; the renderer may keep a
// library texture name in it, which every live renderer releases when the
// texture dies.
//
// Enumerations are int32 fields that streams and key tracks may fill with
// any value. The stored value is kept, streamed back and dumped (an
// unknown one leaves its dump line null); the renderer reads each through
// its getter, which answers the field's default for a value outside its
// list, so no table is ever indexed by a stored value.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/object.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/scene/image.h"

class Texture : public Object {
  QB_OBJECT_LINKED(Texture)

  // correction
  static constexpr int32_t AFFINE = 0, PERSPECTIVE = 1;
  // apply
  static constexpr int32_t REPLACE = 0, DECAL = 1, MODULATE = 2, BLEND = 3, ADD = 4, COMBINE = 5;
  // uv mode
  static constexpr int32_t CLAMP_S_CLAMP_T = 0, CLAMP_S_WRAP_T = 1, WRAP_S_CLAMP_T = 2, WRAP_S_WRAP_T = 3,
                           CLAMP_BORDER_S_CLAMP_BORDER_T = 4;
  // filter
  static constexpr int32_t NEAREST = 0, LINEAR = 1;
  // mipmap (stored and dumped; drawing does not read it)
  static constexpr int32_t MIPMAP_NONE = 0, MIPMAP_NEAREST = 1, MIPMAP_LINEAR = 2, NEAREST_NEAREST = 3,
                           NEAREST_LINEAR = 4, LINEAR_NEAREST = 5, LINEAR_LINEAR = 6;
  // envmap
  static constexpr int32_t ENVMAP_NONE = 0, ENVMAP_IGNORE = 1, ENVMAP_SPHERE = 2;
  // combine functions, RGB and alpha
  static constexpr int32_t COMBINE_REPLACE = 0, COMBINE_MODULATE = 1, COMBINE_ADD = 2, COMBINE_ADD_SIGNED = 3,
                           COMBINE_SUBTRACT = 4, COMBINE_INTERPOLATE = 5, COMBINE_DOT3_RGB = 6,
                           COMBINE_DOT3_RGBA = 7;
  // combine sources
  static constexpr int32_t SOURCE_TEXTURE = 0, SOURCE_PRIMARY_COLOR = 1, SOURCE_CONSTANT = 2, SOURCE_PREVIOUS = 3;
  // combine operands
  static constexpr int32_t SRC_COLOR = 0, ONE_MINUS_SRC_COLOR = 1, SRC_ALPHA = 2, ONE_MINUS_SRC_ALPHA = 3;
  // combine scales
  static constexpr int32_t SCALE_ONE = 0, SCALE_TWO = 1, SCALE_FOUR = 2;

  // Counts of each list, for the getters and the renderer's tables.
  static constexpr int32_t kCorrections = 2, kApplyModes = 6, kUvModes = 5, kFilters = 2, kMipmaps = 7,
                           kEnvmaps = 3, kCombineFunctions = 8, kCombineSources = 4, kCombineOperands = 4,
                           kCombineScales = 3;

  // Perspective correction, replace, priority 1, every other value 0, no image.
  Texture();

  // Asks the image to publish its file as a parameter in the track group
  // named after this texture ("?" without a name). Nothing without an image
  // or a parameter set. Always 0.
  int32_t ExportParameters(PlayerContext* context) override;
  // The texture's own test, then the image's.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  // The texture's chain, head first, whatever the mode; then the image's.
  virtual void RunControllers(float time);

  // Inline, as the getters below: the renderer reads them for every texture
  // it applies.
  Image* GetImage() const { return image_.Get(); }
  // Holds the new image (null for none) and releases the old one.
  void SetImage(Image* new_image);

  // The values the renderer applies: each stored value, or the field's
  // default when it lies outside its list. Index i of the three sources and
  // operands is 0 to 2; any other answers the default.
  int32_t GetCorrection() const { return InList(correction, kCorrections, PERSPECTIVE); }
  int32_t GetApply() const { return InList(apply, kApplyModes, REPLACE); }
  int32_t GetUvMode() const { return InList(uvMode, kUvModes, CLAMP_S_CLAMP_T); }
  int32_t GetFilter() const { return InList(filter, kFilters, NEAREST); }
  int32_t GetMipmap() const { return InList(mipmap, kMipmaps, MIPMAP_NONE); }
  int32_t GetEnvmap() const { return InList(envmap, kEnvmaps, ENVMAP_NONE); }
  int32_t GetCombineFuncRGB() const { return InList(combineFuncRGB, kCombineFunctions, COMBINE_REPLACE); }
  int32_t GetCombineFuncAlpha() const { return InList(combineFuncAlpha, kCombineFunctions, COMBINE_REPLACE); }
  int32_t GetCombineSrcRGB(int32_t i) const { return InList(combineSrcRGB, i, kCombineSources); }
  int32_t GetCombineSrcAlpha(int32_t i) const { return InList(combineSrcAlpha, i, kCombineSources); }
  int32_t GetCombineOpRGB(int32_t i) const { return InList(combineOpRGB, i, kCombineOperands); }
  int32_t GetCombineOpAlpha(int32_t i) const { return InList(combineOpAlpha, i, kCombineOperands); }
  int32_t GetCombineScaleRGB() const { return InList(combineScaleRGB, kCombineScales, SCALE_ONE); }
  int32_t GetCombineScaleAlpha() const { return InList(combineScaleAlpha, kCombineScales, SCALE_ONE); }

 private:
  // Beside the values below: a renderer reads it with them for every
  // texture it applies, and then finds them in the cache lines it brought.
  CountedRef<Image> image_;

 public:
  // Stored values, in declaration order; each parameter ID addresses one
  // (1676 and 1681 the first float of their colour).
  int32_t correction = PERSPECTIVE;                // 1674
  int32_t apply = REPLACE;                         // 1675
  ColorRGB blendColor{0.0f, 0.0f, 0.0f};           // 1676
  int32_t uvMode = CLAMP_S_CLAMP_T;                // 1677
  int32_t filter = NEAREST;                        // 1678
  int32_t mipmap = MIPMAP_NONE;                    // 1679
  int32_t envmap = ENVMAP_NONE;                    // 1680
  float priority = 1.0f;
  // The library's texture name a renderer keeps here; 0 for none. Not
  // streamed; the renderer's ReleaseTexture deletes it and resets it.
  uint32_t rendererTextureName = 0;
  ColorRGB borderColor{0.0f, 0.0f, 0.0f};          // 1681
  int32_t combineFuncRGB = COMBINE_REPLACE;        // 1682
  int32_t combineFuncAlpha = COMBINE_REPLACE;      // 1683
  int32_t combineSrcRGB[3] = {};                   // 1684 to 1686
  int32_t combineSrcAlpha[3] = {};                 // 1687 to 1689
  int32_t combineOpRGB[3] = {};                    // 1690 to 1692
  int32_t combineOpAlpha[3] = {};                  // 1693 to 1695
  int32_t combineScaleRGB = SCALE_ONE;             // 1696
  int32_t combineScaleAlpha = SCALE_ONE;           // 1697

 protected:
  // Every live renderer releases its library texture first.
  ~Texture() override;

 private:
  // The image link, after the combine fields.
  static constexpr auto ImageLink();
  // The stored value when it lies in its list of count values, else the default.
  static int32_t InList(int32_t value, int32_t count, int32_t fallback) {
    return value >= 0 && value < count ? value : fallback;
  }
  // One of three source or operand slots; a slot outside 0 to 2 gives the default.
  static int32_t InList(const int32_t (&values)[3], int32_t i, int32_t count) {
    return i >= 0 && i < 3 ? InList(values[i], count, 0) : 0;
  }
};
