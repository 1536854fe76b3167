#include "scenegraph/scene/texture.h"

#include <iterator>

#include "engine/model/scene_param_set.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(Texture)

namespace {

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

// The stored value when it lies in its list of count values, else the default.
int32_t InList(int32_t value, int32_t count, int32_t fallback) { return value >= 0 && value < count ? value : fallback; }

// One of three source or operand slots; a slot outside 0 to 2 gives the default.
int32_t InList(const int32_t (&values)[3], int32_t i, int32_t count) {
  return i >= 0 && i < 3 ? InList(values[i], count, 0) : 0;
}

// "label NAME", or no line at all for a value outside the list.
template <size_t N>
char* NamedLine(const char* label, const char* const (&names)[N], int32_t value) {
  return value >= 0 && value < static_cast<int32_t>(N) ? FormatKeyword(label, names, value) : nullptr;
}

}  // namespace

Texture::Texture() {
  AddParameter(1674, &correction, ParamKind::Int32);
  AddParameter(1675, &apply, ParamKind::Int32);
  AddParameter(1676, &blendColor.r, ParamKind::Float3);
  AddParameter(1677, &uvMode, ParamKind::Int32);
  AddParameter(1678, &filter, ParamKind::Int32);
  AddParameter(1679, &mipmap, ParamKind::Int32);
  AddParameter(1680, &envmap, ParamKind::Int32);
  AddParameter(1681, &borderColor.r, ParamKind::Float3);
  AddParameter(1682, &combineFuncRGB, ParamKind::Int32);
  AddParameter(1683, &combineFuncAlpha, ParamKind::Int32);
  for (int32_t i = 0; i < 3; ++i) {
    AddParameter(1684 + i, &combineSrcRGB[i], ParamKind::Int32);
    AddParameter(1687 + i, &combineSrcAlpha[i], ParamKind::Int32);
    AddParameter(1690 + i, &combineOpRGB[i], ParamKind::Int32);
    AddParameter(1693 + i, &combineOpAlpha[i], ParamKind::Int32);
  }
  AddParameter(1696, &combineScaleRGB, ParamKind::Int32);
  AddParameter(1697, &combineScaleAlpha, ParamKind::Int32);
}

Texture::~Texture() {
  // No renderer may keep a library texture of a dead texture.
  Renderer::ReleaseTextureOnAllRenderers(this);
}

Image* Texture::GetImage() const { return image_.Get(); }
void Texture::SetImage(Image* new_image) { image_ = new_image; }

int32_t Texture::GetCorrection() const { return InList(correction, kCorrections, PERSPECTIVE); }
int32_t Texture::GetApply() const { return InList(apply, kApplyModes, REPLACE); }
int32_t Texture::GetUvMode() const { return InList(uvMode, kUvModes, CLAMP_S_CLAMP_T); }
int32_t Texture::GetFilter() const { return InList(filter, kFilters, NEAREST); }
int32_t Texture::GetMipmap() const { return InList(mipmap, kMipmaps, MIPMAP_NONE); }
int32_t Texture::GetEnvmap() const { return InList(envmap, kEnvmaps, ENVMAP_NONE); }
int32_t Texture::GetCombineFuncRGB() const { return InList(combineFuncRGB, kCombineFunctions, COMBINE_REPLACE); }
int32_t Texture::GetCombineFuncAlpha() const { return InList(combineFuncAlpha, kCombineFunctions, COMBINE_REPLACE); }
int32_t Texture::GetCombineSrcRGB(int32_t i) const { return InList(combineSrcRGB, i, kCombineSources); }
int32_t Texture::GetCombineSrcAlpha(int32_t i) const { return InList(combineSrcAlpha, i, kCombineSources); }
int32_t Texture::GetCombineOpRGB(int32_t i) const { return InList(combineOpRGB, i, kCombineOperands); }
int32_t Texture::GetCombineOpAlpha(int32_t i) const { return InList(combineOpAlpha, i, kCombineOperands); }
int32_t Texture::GetCombineScaleRGB() const { return InList(combineScaleRGB, kCombineScales, SCALE_ONE); }
int32_t Texture::GetCombineScaleAlpha() const { return InList(combineScaleAlpha, kCombineScales, SCALE_ONE); }

void Texture::RunControllers(float time) {
  UpdateControllerChain(FirstController(), time);
  if (Image* image = image_.Get()) image->RunControllers(time);
}

int32_t Texture::ExportParameters(PlayerContext* context) {
  Image* image = image_.Get();
  if (image == nullptr || context == nullptr || context->parameterSet == nullptr) return 0;
  // Each texture publishes its image in a group of its own, so two textures
  // that share an image each carry the parameter.
  const char* name = GetName();
  const int32_t group = context->parameterSet->find_or_add_track(name ? name : "?");
  if (group >= 0) image->ExportFileParameter(context, group);
  return 0;
}

Object* Texture::FindByName(const char* name) { return FindByNameAlong(name, {image_.Get()}); }

void Texture::FindAllByName(const char* name, std::vector<Object*>& found) {
  FindAllByNameAlong(name, found, {image_.Get()});
}

// --- stream ---

void Texture::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  stream.ReadInt32(correction);
  stream.ReadInt32(apply);
  stream.ReadColorRGB(blendColor);
  stream.ReadInt32(uvMode);
  stream.ReadInt32(filter);
  stream.ReadInt32(mipmap);
  stream.ReadFloat(priority);
  // Older streams end the record here and keep the defaults below.
  if (stream.GetVersion().Number() >= 103) {
    stream.ReadInt32(envmap);
    stream.ReadColorRGB(borderColor);
    stream.ReadInt32(combineFuncRGB);
    stream.ReadInt32(combineFuncAlpha);
    stream.ReadInt32s(combineSrcRGB, 3);
    stream.ReadInt32s(combineSrcAlpha, 3);
    stream.ReadInt32s(combineOpRGB, 3);
    stream.ReadInt32s(combineOpAlpha, 3);
    stream.ReadInt32(combineScaleRGB);
    stream.ReadInt32(combineScaleAlpha);
  }
  stream.QueueLink(record);
}

void Texture::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  // An ID no record carries, or an object that is not an image, gives none.
  stream.ResolveLink(record, image_);
}

bool Texture::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  if (Image* image = image_.Get()) image->CollectLinks(stream);
  return true;
}

void Texture::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteInt32(correction);
  stream.WriteInt32(apply);
  stream.WriteColorRGB(blendColor);
  stream.WriteInt32(uvMode);
  stream.WriteInt32(filter);
  stream.WriteInt32(mipmap);
  stream.WriteFloat(priority);
  // Always the full layout, whatever version the texture was read from.
  stream.WriteInt32(envmap);
  stream.WriteColorRGB(borderColor);
  stream.WriteInt32(combineFuncRGB);
  stream.WriteInt32(combineFuncAlpha);
  stream.WriteInt32s(combineSrcRGB, 3);
  stream.WriteInt32s(combineSrcAlpha, 3);
  stream.WriteInt32s(combineOpRGB, 3);
  stream.WriteInt32s(combineOpAlpha, 3);
  stream.WriteInt32(combineScaleRGB);
  stream.WriteInt32(combineScaleAlpha);
  stream.WriteLink(image_.Get());
}

int32_t Texture::StreamBytes() const { return Object::StreamBytes() + kStreamBytes; }
int32_t Texture::MemoryBytes() const { return ObjectMemoryBytes<Texture>(*this); }

// --- dump ---

DumpTree* Texture::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Texture>, TYPE);
  DumpTree* node = NewDumpNode(26, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, NamedLine("correction =", kCorrectionNames, correction));
  node->SetLine(2, NamedLine("apply =", kApplyNames, apply));
  node->SetLine(3, NamedLine("CombFuncRGB =", kCombineFunctionNames, combineFuncRGB));
  node->SetLine(4, NamedLine("CombineFuncAlpha =", kCombineFunctionNames, combineFuncAlpha));
  static constexpr const char* kSourceRGB[] = {"CombineSrc0RGB =", "CombineSrc1RGB =", "CombineSrc2RGB ="};
  static constexpr const char* kSourceAlpha[] = {"CombineSrc0Alpha =", "CombineSrc1Alpha =", "CombineSrc2Alpha ="};
  static constexpr const char* kOperandRGB[] = {"CombineOp0RGB =", "CombineOp1RGB =", "CombineOp2RGB ="};
  static constexpr const char* kOperandAlpha[] = {"CombineOp0Alpha =", "CombineOp1Alpha =", "CombineOp2Alpha ="};
  for (int32_t i = 0; i < 3; ++i) {
    node->SetLine(5 + i, NamedLine(kSourceRGB[i], kSourceNames, combineSrcRGB[i]));
    node->SetLine(8 + i, NamedLine(kSourceAlpha[i], kSourceNames, combineSrcAlpha[i]));
    node->SetLine(11 + i, NamedLine(kOperandRGB[i], kOperandNames, combineOpRGB[i]));
    node->SetLine(14 + i, NamedLine(kOperandAlpha[i], kOperandNames, combineOpAlpha[i]));
  }
  node->SetLine(17, NamedLine("CombineScaleRGB =", kScaleNames, combineScaleRGB));
  node->SetLine(18, NamedLine("CombineScaleAlpha =", kScaleNames, combineScaleAlpha));
  node->SetLine(19, NamedLine("uv mode =", kUvModeNames, uvMode));
  node->SetLine(20, NamedLine("filter =", kFilterNames, filter));
  node->SetLine(21, NamedLine("mipmap =", kMipmapNames, mipmap));
  node->SetLine(22, NamedLine("envmap =", kEnvmapNames, envmap));
  node->SetLine(23, FormatColorRGB("blend color =", blendColor));
  node->SetLine(24, FormatFloat("priority =", priority));
  node->SetLine(25, FormatColorRGB("border color =", borderColor));
  if (Image* image = image_.Get()) node->PutChild(1, image->BuildDumpTree(false));
  return node;
}
