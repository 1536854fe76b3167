/*
 * Keeps a texture's sampling and combine settings as raw integers beside a counted image link, and
 * carries them through publishing, streaming and dumping. Two field tables drive the constructor,
 * the reader, the writer and the byte count, so one entry serves all four. The combine table
 * stands apart because only streams from version 1.03 on hold it. Controller updates, name
 * searches and parameter export continue from the texture to its image.
 */
#include "scenegraph/scene/texture.h"

#include <iterator>

#include "engine/model/scene_param_set.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(Texture)

namespace {

// The stored value is the index into these lists, so each keeps the order of the matching
// constants in Texture: apply 1 is DECAL in both. Swapping two names would still compile and
// mislabel the dump.
constexpr const char* kCorrectionNames[] = {"AFFINE", "PERSPECTIVE"};
constexpr const char* kApplyNames[] = {"REPLACE", "DECAL", "MODULATE", "BLEND", "ADD", "COMBINE"};
constexpr const char* kCombineFunctionNames[] = {"REPLACE",  "MODULATE",    "ADD",      "ADD_SIGNED",
                                                 "SUBTRACT", "INTERPOLATE", "DOT3_RGB", "DOT3_RGBA"};
constexpr const char* kSourceNames[] = {"TEXTURE", "PRIMARY_COLOR", "CONSTANT", "PREVIOUS"};
constexpr const char* kOperandNames[] = {"SRC_COLOR", "ONE_MINUS_SRC_COLOR", "SRC_ALPHA", "ONE_MINUS_SRC_ALPHA"};
constexpr const char* kScaleNames[] = {"ONE", "TWO", "FOUR"};
constexpr const char* kUvModeNames[] = {"CLAMP_S_CLAMP_T", "CLAMP_S_WRAP_T", "WRAP_S_CLAMP_T", "WRAP_S_WRAP_T",
                                        "CLAMP_BORDER_S_CLAMP_BORDER_T"};
constexpr const char* kFilterNames[] = {"NEAREST", "LINEAR"};
constexpr const char* kMipmapNames[] = {"NONE",           "NEAREST",        "LINEAR",       "NEAREST_NEAREST",
                                        "NEAREST_LINEAR", "LINEAR_NEAREST", "LINEAR_LINEAR"};
constexpr const char* kEnvmapNames[] = {"NONE", "IGNORE", "SPHERE"};

// A mode added to Texture without its name, or the reverse, stops the build here. The lengths are
// compared, not the order.
static_assert(std::size(kCorrectionNames) == Texture::kCorrections);
static_assert(std::size(kApplyNames) == Texture::kApplyModes);
static_assert(std::size(kCombineFunctionNames) == Texture::kCombineFunctions);
static_assert(std::size(kSourceNames) == Texture::kCombineSources);
static_assert(std::size(kOperandNames) == Texture::kCombineOperands);
static_assert(std::size(kScaleNames) == Texture::kCombineScales);
static_assert(std::size(kUvModeNames) == Texture::kUvModes);
static_assert(std::size(kFilterNames) == Texture::kFilters);
static_assert(std::size(kMipmapNames) == Texture::kMipmaps);
static_assert(std::size(kEnvmapNames) == Texture::kEnvmaps);

// "label NAME", or no line at all for a value outside the list.
template <size_t N>
char* NamedLine(const char* label, const char* const (&names)[N], int32_t value) {
  // N comes from the array itself. For kFilterNames it is 2, so 0 and 1 give a line while 2 and -1
  // give null, and the list is not indexed.
  return value >= 0 && value < static_cast<int32_t>(N) ? FormatKeyword(label, names, value) : nullptr;
}

}  // namespace

// The order here is the order in the stream. priority has no Published around it, so it is
// streamed without getting a parameter ID.
constexpr auto kTextureFields =
    StreamFields(Published(1674, &Texture::correction), Published(1675, &Texture::apply),
                 Published(1676, &Texture::blendColor), Published(1677, &Texture::uvMode),
                 Published(1678, &Texture::filter), Published(1679, &Texture::mipmap), &Texture::priority);
// Streams before 1.03 end the record before these.
constexpr auto kTextureCombineFields =
    StreamFields(Published(1680, &Texture::envmap), Published(1681, &Texture::borderColor),
                 Published(1682, &Texture::combineFuncRGB), Published(1683, &Texture::combineFuncAlpha),
                 Published(1684, &Texture::combineSrcRGB), Published(1687, &Texture::combineSrcAlpha),
                 Published(1690, &Texture::combineOpRGB), Published(1693, &Texture::combineOpAlpha),
                 Published(1696, &Texture::combineScaleRGB), Published(1697, &Texture::combineScaleAlpha));

Texture::Texture() {
  kTextureFields.Publish(*this);
  kTextureCombineFields.Publish(*this);
}

// The body runs before the members are destroyed, so image_ is still held while the renderers let
// go.
Texture::~Texture() {
  // No renderer may keep a library texture of a dead texture.
  Renderer::ReleaseTextureOnAllRenderers(this);
}

void Texture::SetImage(Image* new_image) { image_ = new_image; }

void Texture::RunControllers(float time) {
  UpdateControllerChain(FirstController(), time);
  // Nothing records that an image has already run: when two textures share one, updating both runs
  // its controllers twice.
  if (Image* image = image_.Get()) image->RunControllers(time);
}

int32_t Texture::ExportParameters(PlayerContext* context) {
  Image* image = image_.Get();
  if (image == nullptr || context == nullptr || context->parameterSet == nullptr) return 0;
  // Each texture publishes its image in a group of its own, so two textures
  // that share an image each carry the parameter.
  const char* name = GetName();
  // Unnamed textures all ask for the same group, "?".
  const int32_t group = context->parameterSet->find_or_add_track(name ? name : "?");
  // A negative group skips the image. The caller cannot tell, since the result is 0 on every path.
  if (group >= 0) image->ExportFileParameter(context, group);
  return 0;
}

Object* Texture::FindByName(const char* name) { return FindByNameAlong(name, {image_.Get()}); }

void Texture::FindAllByName(const char* name, std::vector<Object*>& found) {
  FindAllByNameAlong(name, found, {image_.Get()});
}

// --- stream ---

constexpr auto Texture::ImageLink() { return StreamFields(Link(&Texture::image_)); }

void Texture::StreamIn(ObjectStream& stream, LinkRecord& record) {
  // The reads mirror StreamOut step by step: base, first table, combine table, link. A change of
  // order on one side alone would shift whatever is read after it.
  Object::StreamIn(stream, record);
  kTextureFields.Read(stream, *this);
  // Older streams end the record here and keep the defaults below.
  if (stream.GetVersion().Number() >= 103) kTextureCombineFields.Read(stream, *this);
  // The link closes both layouts: it follows priority in a stream numbered 102 and
  // combineScaleAlpha in one numbered 103.
  ImageLink().Read(stream, record, *this);
}

// An ID no record carries, or an object that is not an image, gives none.
QB_STREAM_LINKS_ONLY(Texture, Object, ImageLink())

void Texture::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  kTextureFields.Write(stream, *this);
  // Always the full layout, whatever version the texture was read from.
  kTextureCombineFields.Write(stream, *this);
  ImageLink().Write(stream, *this);
}

int32_t Texture::StreamBytes() const {
  // Counts what StreamOut writes, so the combine table is included even for a texture read from an
  // older stream, which therefore grows when saved again. A field added to either table is counted
  // without a change here; a new table is not.
  return Object::StreamBytes() + kTextureFields.kBytes + kTextureCombineFields.kBytes + ImageLink().kBytes;
}
int32_t Texture::MemoryBytes() const { return ObjectMemoryBytes<Texture>(*this); }

// --- dump ---

DumpTree* Texture::BuildDumpTree(bool expand) {
  return DumpPart<Texture, Object>(
      this, expand,
      [this] {
        static constexpr const char* kSourceRGB[] = {"CombineSrc0RGB =", "CombineSrc1RGB =", "CombineSrc2RGB ="};
        static constexpr const char* kSourceAlpha[] = {"CombineSrc0Alpha =", "CombineSrc1Alpha =",
                                                       "CombineSrc2Alpha ="};
        static constexpr const char* kOperandRGB[] = {"CombineOp0RGB =", "CombineOp1RGB =", "CombineOp2RGB ="};
        static constexpr const char* kOperandAlpha[] = {"CombineOp0Alpha =", "CombineOp1Alpha =",
                                                        "CombineOp2Alpha ="};
        // The list has 25 entries whatever the values: 4 here, 12 for the slots and 9 at the end.
        // An unknown value leaves a null in its place instead of moving the later lines up, so
        // combineFuncRGB = 9 makes entry 2 null and CombineFuncAlpha stays entry 3.
        DumpLines lines{
            NamedLine("correction =", kCorrectionNames, correction),
            NamedLine("apply =", kApplyNames, apply),
            NamedLine("CombFuncRGB =", kCombineFunctionNames, combineFuncRGB),
            NamedLine("CombineFuncAlpha =", kCombineFunctionNames, combineFuncAlpha),
        };
        // All three slots are listed, even when apply is not COMBINE, and i picks the label and
        // the value together.
        for (int32_t i = 0; i < 3; ++i) lines.push_back(NamedLine(kSourceRGB[i], kSourceNames, combineSrcRGB[i]));
        for (int32_t i = 0; i < 3; ++i) lines.push_back(NamedLine(kSourceAlpha[i], kSourceNames, combineSrcAlpha[i]));
        for (int32_t i = 0; i < 3; ++i) lines.push_back(NamedLine(kOperandRGB[i], kOperandNames, combineOpRGB[i]));
        for (int32_t i = 0; i < 3; ++i) lines.push_back(NamedLine(kOperandAlpha[i], kOperandNames, combineOpAlpha[i]));
        for (char* line : {NamedLine("CombineScaleRGB =", kScaleNames, combineScaleRGB),
                           NamedLine("CombineScaleAlpha =", kScaleNames, combineScaleAlpha),
                           NamedLine("uv mode =", kUvModeNames, uvMode), NamedLine("filter =", kFilterNames, filter),
                           NamedLine("mipmap =", kMipmapNames, mipmap), NamedLine("envmap =", kEnvmapNames, envmap),
                           FormatColorRGB("blend color =", blendColor), FormatFloat("priority =", priority),
                           FormatColorRGB("border color =", borderColor)}) {
          lines.push_back(line);
        }
        return lines;
      },
      [this](DumpTree* node) { ImageLink().PutLinkDumps(node, *this); });
}
