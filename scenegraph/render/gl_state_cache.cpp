#include "scenegraph/render/gl_state_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>
#include <cstring>

#include "scenegraph/render/gl_state_names.h"

namespace {

GLStateCache* tracking = nullptr;

using namespace gl_state_names;

// The group of each global capability, in the order of kGlobalCapabilities.
using Group = GLStateCache::Group;
constexpr Group kGlobalGroups[] = {
    GLStateCache::kAlphaGroup,         GLStateCache::kBlendingGroup,      GLStateCache::kDitherGroup,
    GLStateCache::kCullGroup,          GLStateCache::kFogGroup,           GLStateCache::kLightGroup,
    GLStateCache::kLightGroup,         GLStateCache::kLightGroup,         GLStateCache::kLightGroup,
    GLStateCache::kLightGroup,         GLStateCache::kLightGroup,         GLStateCache::kLightGroup,
    GLStateCache::kLightGroup,         GLStateCache::kLightGroup,         GLStateCache::kPolygonOffsetGroup,
    GLStateCache::kPolygonOffsetGroup, GLStateCache::kPolygonOffsetGroup, GLStateCache::kVertexColorGroup,
    GLStateCache::kZBufferGroup,       GLStateCache::kOtherGroup,         GLStateCache::kOtherGroup,
    GLStateCache::kOtherGroup,         GLStateCache::kOtherGroup,         GLStateCache::kOtherGroup,
    GLStateCache::kOtherGroup,         GLStateCache::kOtherGroup};
static_assert(std::size(kGlobalGroups) == std::size(kGlobalCapabilities));

// The position of each name in its list, found by halving a sorted copy:
// the lists are searched on every call the cache sees.
template <size_t N>
struct Positions {
  std::array<std::pair<GLenum, int32_t>, N> sorted{};
  constexpr explicit Positions(const GLenum (&names)[N]) {
    for (size_t i = 0; i < N; ++i) sorted[i] = {names[i], static_cast<int32_t>(i)};
    std::sort(sorted.begin(), sorted.end());
  }
  constexpr int32_t operator()(GLenum name) const {
    const auto* at = std::lower_bound(sorted.begin(), sorted.end(), name,
                                      [](const std::pair<GLenum, int32_t>& entry, GLenum n) { return entry.first < n; });
    return at != sorted.end() && at->first == name ? at->second : -1;
  }
};

constexpr Positions kGlobalPositions(kGlobalCapabilities);
constexpr Positions kUnitPositions(kUnitCapabilities);
// Three arrays, asked for several times by every mesh drawn.
constexpr int32_t ClientPosition(GLenum array) {
  return array == kClientArrays[0] ? 0 : array == kClientArrays[1] ? 1 : array == kClientArrays[2] ? 2 : -1;
}
constexpr Positions kLightPositions(kLightNames);
constexpr Positions kEnvPositions(kEnvNames);
constexpr Positions kTexturePositions(kTextureNames);


// Up to four words of one value, as its slot keeps them.
template <class... T>
struct Packed {
  std::array<uint32_t, 4> bits{};
  explicit Packed(T... values) {
    size_t at = 0;
    ((std::memcpy(reinterpret_cast<char*>(bits.data()) + at, &values, sizeof(uint32_t)), at += sizeof(uint32_t)),
     ...);
  }
};

bool IsUnitCapability(GLenum capability) { return kUnitPositions(capability) >= 0; }

void Issue(GLenum capability, bool on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

void IssueClient(GLenum array, bool on) {
  if (on) {
    glEnableClientState(array);
  } else {
    glDisableClientState(array);
  }
}

}  // namespace

static_assert(sizeof(kGlobalCapabilities) / sizeof(GLenum) <= 32);

namespace {

constexpr size_t kColorMaterialAt = static_cast<size_t>(kGlobalPositions(GL_COLOR_MATERIAL));
// The front material colours, in the order of their single values.
constexpr GLenum kMaterialColors[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
constexpr uint32_t kAllColors = 0xF;

// The front colours a tracking face and mode name, one bit each.
uint32_t ColorsTrackedBy(uint32_t face, uint32_t mode) {
  if (face == GL_BACK) return 0;
  switch (mode) {
    case GL_EMISSION:
      return 1u << 0;
    case GL_AMBIENT:
      return 1u << 1;
    case GL_DIFFUSE:
      return 1u << 2;
    case GL_SPECULAR:
      return 1u << 3;
    case GL_AMBIENT_AND_DIFFUSE:
      return (1u << 1) | (1u << 2);
    default:
      return kAllColors;
  }
}

}  // namespace

// --- opening and forgetting ---

void GLStateCache::Open(bool selectable_units, bool selectable_client_units) {
  if (depth_++ == 0) {
    tracked_before_ = tracking;
    tracking = this;
    selectable_units_ = selectable_units;
    selectable_client_units_ = selectable_client_units;
    wanted_unit_ = kNoUnit;
    wanted_client_unit_ = kNoUnit;
    pushed_masks_.clear();
  }
  Forget();
}

void GLStateCache::Close() {
  if (depth_ == 0) return;
  Settle();
  if (CheckRequested()) CheckAgainstLibrary();
  Forget();
  if (--depth_ == 0) {
    tracking = tracked_before_;
    tracked_before_ = nullptr;
    // Closed, units are selected at once: a selection kept from the frame
    // would pull the next per-unit call back to its unit.
    wanted_unit_ = kNoUnit;
    wanted_client_unit_ = kNoUnit;
    pushed_masks_.clear();
  }
}

GLStateCache* GLStateCache::Tracking() { return tracking; }

void GLStateCache::TouchAll() {
  for (uint64_t& generation : generations_) ++generation;
  ++activity_;
}

void GLStateCache::Forget() {
  TouchAll();
  capabilities_.fill(kUnknown);
  for (auto& unit : unit_capabilities_) unit.fill(kUnknown);
  singles_.fill(Slot{});
  for (auto& light : lights_) light.fill(Slot{});
  for (auto& unit : env_) unit.fill(Slot{});
  owed_colors_ = 0;
  seen_tracking_ = kUnknown;
  seen_tracking_mode_ = Slot{};
  textures_.clear();
  bound_.fill(0);
  images_.fill(nullptr);
  // A selection still pending is what the renderer asked for; the library's
  // own units are no longer known.
  unit_ = kNoUnit;
  matrix_mode_ = 0;
  modelview_ = FreshMatrix();
  saved_modelviews_.clear();
  ForgetClient();
}

void GLStateCache::ForgetClient() {
  Touch(kOtherGroup);
  client_arrays_.fill(kUnknown);
  texcoord_arrays_.fill(kUnknown);
  client_unit_ = kNoUnit;
  singles_[kArrayBuffer] = Slot{};
}

void GLStateCache::ForgetMaterial() {
  Touch(kMaterialGroup);
  for (Single s : {kEmission, kAmbient, kDiffuse, kSpecular, kShininess}) singles_[s] = Slot{};
}

uint32_t GLStateCache::ColorsOfMode() const {
  const Slot& mode = singles_[kColorMaterial].known ? singles_[kColorMaterial] : seen_tracking_mode_;
  return mode.known ? ColorsTrackedBy(mode.bits[0], mode.bits[1]) : kAllColors;
}

uint32_t GLStateCache::TrackedColors() {
  Tri tracking = capabilities_[kColorMaterialAt];
  if (tracking == kUnknown) {
    if (seen_tracking_ == kUnknown) seen_tracking_ = glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE ? kOn : kOff;
    tracking = seen_tracking_;
  }
  if (tracking == kOff) return 0;
  if (!singles_[kColorMaterial].known && !seen_tracking_mode_.known) {
    GLint face = 0, mode = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &mode);
    seen_tracking_mode_ = Slot{true, 0, Packed(static_cast<uint32_t>(face), static_cast<uint32_t>(mode)).bits};
  }
  return ColorsOfMode();
}

void GLStateCache::ForgetTracked() {
  Touch(kMaterialGroup);
  const uint32_t tracked = ColorsOfMode();
  for (int32_t c = 0; c < 4; ++c) {
    if (tracked & (1u << c)) singles_[static_cast<size_t>(kEmission + c)] = Slot{};
  }
}

void GLStateCache::RepayMaterial() {
  if (depth_ == 0 || owed_colors_ == 0) return;
  const uint32_t due = owed_colors_ & ~TrackedColors();
  for (int32_t c = 0; c < 4; ++c) {
    const uint32_t bit = 1u << c;
    if (!(due & bit)) continue;
    const float* rgba = owed_values_[static_cast<size_t>(c)].data();
    glMaterialfv(GL_FRONT, kMaterialColors[c], rgba);
    Slot& slot = singles_[static_cast<size_t>(kEmission + c)];
    slot = Slot{true, 0, {}};
    std::memcpy(slot.bits.data(), rgba, sizeof(slot.bits));
    owed_colors_ &= ~bit;
    Touch(kMaterialGroup);
  }
}

void GLStateCache::ForgetTexture(uint32_t name) {
  ForgetParameters(name);
  bound_.fill(0);
  images_.fill(nullptr);
}

void GLStateCache::ForgetParameters(uint32_t name) {
  Touch(kTextureGroup);
  std::erase_if(textures_, [name](const TextureSlots& t) { return t.name == name; });
}

void GLStateCache::ForgetEnvironment() {
  Touch(kTextureGroup);
  const int32_t unit = TargetUnit();
  if (unit >= 0 && unit < kUnits) {
    env_[static_cast<size_t>(unit)].fill(Slot{});
  } else {
    for (auto& each : env_) each.fill(Slot{});
  }
}

void GLStateCache::Settle() {
  if (depth_ == 0) return;
  if (wanted_unit_ != kNoUnit) RealizeUnit();
  if (wanted_client_unit_ != kNoUnit) RealizeClientUnit();
}

GLStateCache::Group GLStateCache::SingleGroup(Single which) {
  switch (which) {
    case kFrontFace:
    case kCullFace:
      return kCullGroup;
    case kShadeModel:
      return kShadeGroup;
    case kPolygonMode:
      return kWireframeGroup;
    case kDepthFunc:
    case kDepthMask:
      return kZBufferGroup;
    case kAlphaFunc:
      return kAlphaGroup;
    case kBlendFunc:
    case kBlendEquation:
    case kBlendColor:
      return kBlendingGroup;
    case kColorMaterial:
      return kVertexColorGroup;
    case kPolygonOffset:
      return kPolygonOffsetGroup;
    case kFogHint:
    case kFogStart:
    case kFogEnd:
    case kFogDensity:
    case kFogColor:
    case kFogMode:
      return kFogGroup;
    case kPerspectiveHint:
      return kTextureGroup;
    case kModelAmbient:
    case kColorControl:
      return kLightGroup;
    case kEmission:
    case kAmbient:
    case kDiffuse:
    case kSpecular:
    case kShininess:
      return kMaterialGroup;
    default:
      return kOtherGroup;
  }
}

GLStateCache::Group GLStateCache::CapabilityGroup(uint32_t capability) {
  if (IsUnitCapability(capability)) return kTextureGroup;
  const int32_t i = kGlobalPositions(capability);
  return i >= 0 ? kGlobalGroups[i] : kOtherGroup;
}

bool GLStateCache::ChangesSingle(Single which, const void* values, size_t bytes) {
  if (depth_ == 0) return true;
  return Changes(SingleGroup(which), singles_[which], values, bytes);
}

bool GLStateCache::Changes(Group group, Slot& slot, const void* values, size_t bytes, uint64_t matrix) {
  if (depth_ == 0) return true;
  // Sized copies and a plain compare: this runs for every value of every
  // state a mesh applies, too often for the library's general copy and compare.
  std::array<uint32_t, 4> bits{};
  if (bytes >= sizeof(bits)) {
    std::memcpy(bits.data(), values, sizeof(bits));
  } else if (bytes == sizeof(uint32_t)) {
    std::memcpy(bits.data(), values, sizeof(uint32_t));
  } else {
    std::memcpy(bits.data(), values, bytes);
  }
  const bool same = ((slot.bits[0] ^ bits[0]) | (slot.bits[1] ^ bits[1]) | (slot.bits[2] ^ bits[2]) |
                     (slot.bits[3] ^ bits[3])) == 0;
  if (slot.known && slot.matrix == matrix && same) return false;
  Touch(group);
  slot.known = true;
  slot.matrix = matrix;
  slot.bits = bits;
  return true;
}

// --- units ---

int32_t GLStateCache::TargetUnit() const {
  if (!selectable_units_) return 0;
  return wanted_unit_ != kNoUnit ? wanted_unit_ : unit_;
}

void GLStateCache::RealizeUnit() {
  if (!selectable_units_ || wanted_unit_ == kNoUnit || unit_ == wanted_unit_) return;
  glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(wanted_unit_));
  unit_ = wanted_unit_;
  Touch(kTextureGroup);
}

int32_t GLStateCache::TargetClientUnit() const {
  if (!selectable_client_units_) return 0;
  return wanted_client_unit_ != kNoUnit ? wanted_client_unit_ : client_unit_;
}

void GLStateCache::RealizeClientUnit() {
  if (!selectable_client_units_ || wanted_client_unit_ == kNoUnit || client_unit_ == wanted_client_unit_) return;
  glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(wanted_client_unit_));
  client_unit_ = wanted_client_unit_;
  Touch(kOtherGroup);
}

void GLStateCache::SelectUnit(int32_t unit) {
  if (depth_ == 0) {
    glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    return;
  }
  wanted_unit_ = unit;
}

void GLStateCache::SelectUnitNow(int32_t unit) {
  SelectUnit(unit);
  if (depth_ > 0) RealizeUnit();
}

void GLStateCache::SelectClientUnit(int32_t unit) {
  if (depth_ == 0) {
    glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    return;
  }
  wanted_client_unit_ = unit;
}

// --- capabilities and arrays ---

GLStateCache::Tri* GLStateCache::Capability(uint32_t capability, int32_t unit) {
  if (const int32_t i = kUnitPositions(capability); i >= 0) {
    if (unit < 0 || unit >= kUnits) return nullptr;
    return &unit_capabilities_[static_cast<size_t>(unit)][static_cast<size_t>(i)];
  }
  const int32_t i = kGlobalPositions(capability);
  return i >= 0 ? &capabilities_[static_cast<size_t>(i)] : nullptr;
}

void GLStateCache::SetEnabled(uint32_t capability, bool on) {
  if (depth_ == 0) {
    Issue(capability, on);
    return;
  }
  const bool per_unit = IsUnitCapability(capability);
  Tri* entry = Capability(capability, per_unit ? TargetUnit() : 0);
  const Tri wanted = on ? kOn : kOff;
  if (entry && *entry == wanted) return;
  if (per_unit) RealizeUnit();
  Issue(capability, on);
  Touch(per_unit ? kTextureGroup : CapabilityGroup(capability));
  if (entry) *entry = wanted;
  if (capability == GL_COLOR_MATERIAL) {
    // Switched on, tracking copies the current colour into the material at
    // once; switched off, it leaves the material what the library kept.
    if (on) {
      ForgetTracked();
    } else {
      RepayMaterial();
    }
  }
}

void GLStateCache::SetClientArray(uint32_t array, bool on) {
  if (depth_ == 0) {
    IssueClient(array, on);
    return;
  }
  const Tri wanted = on ? kOn : kOff;
  Tri* entry = nullptr;
  if (array == GL_TEXTURE_COORD_ARRAY) {
    const int32_t unit = TargetClientUnit();
    if (unit >= 0 && unit < kUnits) entry = &texcoord_arrays_[static_cast<size_t>(unit)];
  } else if (const int32_t i = ClientPosition(array); i >= 0) {
    entry = &client_arrays_[static_cast<size_t>(i)];
  }
  if (entry && *entry == wanted) return;
  if (array == GL_TEXTURE_COORD_ARRAY) RealizeClientUnit();
  IssueClient(array, on);
  Touch(kOtherGroup);
  if (entry) *entry = wanted;
}

// --- matrices ---

void GLStateCache::Pushed() {
  if (matrix_mode_ == GL_MODELVIEW) {
    saved_modelviews_.push_back(modelview_);
  } else if (matrix_mode_ == 0) {
    modelview_ = FreshMatrix();
    saved_modelviews_.clear();
  }
}

void GLStateCache::Popped() {
  if (matrix_mode_ == GL_MODELVIEW && !saved_modelviews_.empty()) {
    modelview_ = saved_modelviews_.back();
    saved_modelviews_.pop_back();
  } else if (matrix_mode_ == GL_MODELVIEW || matrix_mode_ == 0) {
    modelview_ = FreshMatrix();
    saved_modelviews_.clear();
  }
}

void GLStateCache::Changed() {
  if (matrix_mode_ == GL_MODELVIEW || matrix_mode_ == 0) modelview_ = FreshMatrix();
}

void GLStateCache::MatrixMode(uint32_t mode) {
  if (depth_ > 0 && matrix_mode_ == mode) return;
  glMatrixMode(mode);
  Touch(kOtherGroup);
  if (depth_ > 0) matrix_mode_ = mode;
}

void GLStateCache::PushMatrix() {
  glPushMatrix();
  Touch(kOtherGroup);
  if (depth_ > 0) Pushed();
}

void GLStateCache::PopMatrix() {
  glPopMatrix();
  Touch(kOtherGroup);
  if (depth_ > 0) Popped();
}

void GLStateCache::MultMatrix(const float* m) {
  glMultMatrixf(m);
  Touch(kOtherGroup);
  if (depth_ > 0) Changed();
}

void GLStateCache::LoadIdentity() {
  glLoadIdentity();
  Touch(kOtherGroup);
  if (depth_ > 0) Changed();
}

// --- single values ---

#define QB_SINGLE(which, call, ...)                                   \
  do {                                                                \
    const Packed packed(__VA_ARGS__);                                 \
    if (ChangesSingle(which, packed.bits.data(), sizeof(packed.bits))) call; \
  } while (false)

void GLStateCache::FrontFace(uint32_t mode) { QB_SINGLE(kFrontFace, glFrontFace(mode), mode); }
void GLStateCache::CullFace(uint32_t face) { QB_SINGLE(kCullFace, glCullFace(face), face); }
void GLStateCache::ShadeModel(uint32_t mode) { QB_SINGLE(kShadeModel, glShadeModel(mode), mode); }
void GLStateCache::PolygonMode(uint32_t mode) {
  QB_SINGLE(kPolygonMode, glPolygonMode(GL_FRONT_AND_BACK, mode), mode);
}
void GLStateCache::DepthFunc(uint32_t func) { QB_SINGLE(kDepthFunc, glDepthFunc(func), func); }
void GLStateCache::DepthMask(bool write) {
  const uint32_t flag = write ? 1u : 0u;
  QB_SINGLE(kDepthMask, glDepthMask(write ? GL_TRUE : GL_FALSE), flag);
}
void GLStateCache::AlphaFunc(uint32_t func, float reference) {
  QB_SINGLE(kAlphaFunc, glAlphaFunc(func, reference), func, reference);
}
void GLStateCache::BlendFunc(uint32_t source, uint32_t destination) {
  QB_SINGLE(kBlendFunc, glBlendFunc(source, destination), source, destination);
}
void GLStateCache::BlendEquation(uint32_t equation) {
  QB_SINGLE(kBlendEquation, glBlendEquation(equation), equation);
}
void GLStateCache::BlendColor(float r, float g, float b, float a) {
  QB_SINGLE(kBlendColor, glBlendColor(r, g, b, a), r, g, b, a);
}
void GLStateCache::ColorMaterial(uint32_t face, uint32_t mode) {
  const Packed packed(face, mode);
  if (!ChangesSingle(kColorMaterial, packed.bits.data(), sizeof(packed.bits))) return;
  glColorMaterial(face, mode);
  if (capabilities_[kColorMaterialAt] != kOff) {
    // The newly tracked colours take the current colour; those no longer
    // tracked may be owed.
    ForgetTracked();
    RepayMaterial();
  }
}
void GLStateCache::PolygonOffset(float scale, float bias) {
  QB_SINGLE(kPolygonOffset, glPolygonOffset(scale, bias), scale, bias);
}
void GLStateCache::Hint(uint32_t target, uint32_t mode) {
  if (target == GL_FOG_HINT) {
    QB_SINGLE(kFogHint, glHint(target, mode), mode);
  } else if (target == GL_PERSPECTIVE_CORRECTION_HINT) {
    QB_SINGLE(kPerspectiveHint, glHint(target, mode), mode);
  } else {
    glHint(target, mode);
    Touch(kOtherGroup);
  }
}

void GLStateCache::Material(uint32_t name, const float* rgba) {
  if (depth_ == 0) {
    glMaterialfv(GL_FRONT, name, rgba);
    return;
  }
  const auto* at = std::find(std::begin(kMaterialColors), std::end(kMaterialColors), name);
  if (at == std::end(kMaterialColors)) {
    glMaterialfv(GL_FRONT, name, rgba);
    Touch(kMaterialGroup);
    return;
  }
  const auto color = static_cast<int32_t>(at - std::begin(kMaterialColors));
  const auto which = static_cast<Single>(kEmission + color);
  const uint32_t bit = 1u << color;
  if (TrackedColors() & bit) {
    // The library would drop the value: it follows the current colour.
    std::memcpy(owed_values_[static_cast<size_t>(color)].data(), rgba, sizeof(owed_values_[0]));
    owed_colors_ |= bit;
    singles_[which] = Slot{};
    Touch(kMaterialGroup);
    return;
  }
  owed_colors_ &= ~bit;
  if (ChangesSingle(which, rgba, 4 * sizeof(float))) glMaterialfv(GL_FRONT, name, rgba);
}

void GLStateCache::Shininess(float value) { QB_SINGLE(kShininess, glMaterialf(GL_FRONT, GL_SHININESS, value), value); }

void GLStateCache::LightModelAmbient(const float* rgba) {
  if (ChangesSingle(kModelAmbient, rgba, 4 * sizeof(float))) glLightModelfv(GL_LIGHT_MODEL_AMBIENT, rgba);
}

void GLStateCache::LightModelColorControl(int32_t control) {
  QB_SINGLE(kColorControl, glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, control), control);
}

void GLStateCache::LightVector(int32_t light, uint32_t name, const float* xyzw) {
  const GLenum gl_light = GL_LIGHT0 + static_cast<GLenum>(light);
  // Closed, nothing is looked up: every call goes out.
  if (depth_ == 0) {
    glLightfv(gl_light, name, xyzw);
    return;
  }
  const int32_t i = kLightPositions(name);
  if (light < 0 || light >= 8 || i < 0) {
    glLightfv(gl_light, name, xyzw);
    Touch(kLightGroup);
    return;
  }
  const bool transformed = name == GL_POSITION || name == GL_SPOT_DIRECTION;
  Slot& slot = lights_[static_cast<size_t>(light)][static_cast<size_t>(i)];
  if (Changes(kLightGroup, slot, xyzw, 4 * sizeof(float), transformed ? modelview_ : 0)) glLightfv(gl_light, name, xyzw);
}

void GLStateCache::LightScalar(int32_t light, uint32_t name, float value) {
  const GLenum gl_light = GL_LIGHT0 + static_cast<GLenum>(light);
  if (depth_ == 0) {
    glLightf(gl_light, name, value);
    return;
  }
  const int32_t i = kLightPositions(name);
  if (light < 0 || light >= 8 || i < 0) {
    glLightf(gl_light, name, value);
    Touch(kLightGroup);
    return;
  }
  if (Changes(kLightGroup, lights_[static_cast<size_t>(light)][static_cast<size_t>(i)], &value, sizeof(value))) {
    glLightf(gl_light, name, value);
  }
}

void GLStateCache::Fog(uint32_t name, float value) {
  switch (name) {
    case GL_FOG_START:
      QB_SINGLE(kFogStart, glFogf(name, value), value);
      return;
    case GL_FOG_END:
      QB_SINGLE(kFogEnd, glFogf(name, value), value);
      return;
    case GL_FOG_DENSITY:
      QB_SINGLE(kFogDensity, glFogf(name, value), value);
      return;
    default:
      glFogf(name, value);
      Touch(kFogGroup);
  }
}

void GLStateCache::FogColor(const float* rgba) {
  if (ChangesSingle(kFogColor, rgba, 4 * sizeof(float))) glFogfv(GL_FOG_COLOR, rgba);
}

void GLStateCache::FogMode(int32_t mode) { QB_SINGLE(kFogMode, glFogi(GL_FOG_MODE, mode), mode); }

// --- texture environment and parameters ---

GLStateCache::Slot* GLStateCache::EnvSlot(uint32_t name) {
  if (depth_ == 0) return nullptr;
  const int32_t unit = TargetUnit();
  const int32_t i = kEnvPositions(name);
  if (depth_ == 0 || unit < 0 || unit >= kUnits || i < 0) return nullptr;
  return &env_[static_cast<size_t>(unit)][static_cast<size_t>(i)];
}

// A per-unit value: issued on the selected unit unless the slot holds it.
template <class Call>
void GLStateCache::OnUnit(Slot* slot, const void* values, size_t bytes, Call&& call) {
  if (slot && !Changes(kTextureGroup, *slot, values, bytes)) return;
  RealizeUnit();
  call();
  if (!slot) Touch(kTextureGroup);
}

void GLStateCache::TexEnv(uint32_t name, int32_t value) {
  OnUnit(EnvSlot(name), &value, sizeof(value), [&] { glTexEnvi(GL_TEXTURE_ENV, name, value); });
}

void GLStateCache::TexEnv(uint32_t name, float value) {
  OnUnit(EnvSlot(name), &value, sizeof(value), [&] { glTexEnvf(GL_TEXTURE_ENV, name, value); });
}

void GLStateCache::TexEnvColor(const float* rgba) {
  OnUnit(EnvSlot(GL_TEXTURE_ENV_COLOR), rgba, 4 * sizeof(float),
         [&] { glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, rgba); });
}

void GLStateCache::TextureBound(uint32_t name) {
  if (depth_ == 0) return;
  RealizeUnit();
  const int32_t unit = TargetUnit();
  if (unit < 0 || unit >= kUnits) return;
  Touch(kTextureGroup);
  bound_[static_cast<size_t>(unit)] = name;
  images_[static_cast<size_t>(unit)] = nullptr;
}

void GLStateCache::BindTexture(uint32_t name) {
  if (depth_ > 0) RealizeUnit();
  glBindTexture(GL_TEXTURE_2D, name);
  Touch(kTextureGroup);
  TextureBound(name);
}

void GLStateCache::TexGenMode(uint32_t coordinate, int32_t mode) {
  if (depth_ > 0) RealizeUnit();
  glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, mode);
  Touch(kTextureGroup);
}

bool GLStateCache::IsImageBound(const void* image) const {
  const int32_t unit = TargetUnit();
  return depth_ > 0 && image != nullptr && unit >= 0 && unit < kUnits && images_[static_cast<size_t>(unit)] == image;
}

void GLStateCache::ImageBound(const void* image) {
  const int32_t unit = TargetUnit();
  if (depth_ > 0 && unit >= 0 && unit < kUnits) {
    Touch(kTextureGroup);
    images_[static_cast<size_t>(unit)] = image;
  }
}

GLStateCache::Slot* GLStateCache::TextureSlot(uint32_t name) {
  if (depth_ == 0) return nullptr;
  const int32_t i = kTexturePositions(name);
  // The parameters belong to the texture the active unit binds.
  const int32_t unit = TargetUnit();
  if (depth_ == 0 || i < 0 || unit < 0 || unit >= kUnits) return nullptr;
  const uint32_t bound = bound_[static_cast<size_t>(unit)];
  if (bound == 0) return nullptr;
  auto at = std::find_if(textures_.begin(), textures_.end(), [bound](const TextureSlots& t) { return t.name == bound; });
  if (at == textures_.end()) {
    textures_.push_back(TextureSlots{bound, {}});
    at = textures_.end() - 1;
  }
  return &at->slots[static_cast<size_t>(i)];
}

void GLStateCache::TexParameter(uint32_t name, int32_t value) {
  OnUnit(TextureSlot(name), &value, sizeof(value), [&] { glTexParameteri(GL_TEXTURE_2D, name, value); });
}

void GLStateCache::TexParameter(uint32_t name, float value) {
  OnUnit(TextureSlot(name), &value, sizeof(value), [&] { glTexParameterf(GL_TEXTURE_2D, name, value); });
}

void GLStateCache::TexParameterColor(const float* rgba) {
  OnUnit(TextureSlot(GL_TEXTURE_BORDER_COLOR), rgba, 4 * sizeof(float),
         [&] { glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, rgba); });
}

void GLStateCache::ArrayBuffer(uint32_t name) {
  QB_SINGLE(kArrayBuffer, glBindBufferARB(GL_ARRAY_BUFFER_ARB, name), name);
}

#undef QB_SINGLE

// --- what the seam reports ---

void GLStateCache::NoteEnabled(uint32_t capability, bool on) {
  const bool per_unit = IsUnitCapability(capability);
  // The seam selects units itself, so a texturing switch lands on the
  // library's active unit; while that is not known, on any unit.
  Touch(per_unit ? kTextureGroup : CapabilityGroup(capability));
  if (per_unit && selectable_units_ && (unit_ == kNoUnit || unit_ != TargetUnit())) {
    for (auto& unit : unit_capabilities_) unit[static_cast<size_t>(kUnitPositions(capability))] = kUnknown;
    return;
  }
  if (capability == GL_COLOR_MATERIAL && on) ForgetTracked();
  if (Tri* entry = Capability(capability, per_unit ? TargetUnit() : 0)) *entry = on ? kOn : kOff;
}

void GLStateCache::NoteClientArray(uint32_t array, bool on) {
  Touch(kOtherGroup);
  if (array == GL_TEXTURE_COORD_ARRAY) {
    if (selectable_client_units_ && (client_unit_ == kNoUnit || client_unit_ != TargetClientUnit())) {
      texcoord_arrays_.fill(kUnknown);
      return;
    }
    const int32_t unit = TargetClientUnit();
    if (unit >= 0 && unit < kUnits) texcoord_arrays_[static_cast<size_t>(unit)] = on ? kOn : kOff;
    return;
  }
  if (const int32_t i = ClientPosition(array); i >= 0) client_arrays_[static_cast<size_t>(i)] = on ? kOn : kOff;
}

void GLStateCache::NoteUnit(int32_t unit) {
  Touch(kTextureGroup);
  unit_ = unit;
  wanted_unit_ = unit;
}

void GLStateCache::NoteClientUnit(int32_t unit) {
  Touch(kOtherGroup);
  client_unit_ = unit;
  wanted_client_unit_ = unit;
}

void GLStateCache::NoteMatrixMode(uint32_t mode) {
  Touch(kOtherGroup);
  matrix_mode_ = mode;
}
void GLStateCache::NotePushMatrix() {
  Touch(kOtherGroup);
  Pushed();
}
void GLStateCache::NotePopMatrix() {
  Touch(kOtherGroup);
  Popped();
}
void GLStateCache::NoteMatrixChanged() {
  Touch(kOtherGroup);
  Changed();
}

void GLStateCache::NoteColorMaterial(uint32_t face, uint32_t mode) {
  Touch(kVertexColorGroup);
  singles_[kColorMaterial] = Slot{true, 0, Packed(face, mode).bits};
  ForgetMaterial();
}

void GLStateCache::NoteBlendFunc(uint32_t source, uint32_t destination) {
  Touch(kBlendingGroup);
  singles_[kBlendFunc] = Slot{true, 0, Packed(source, destination).bits};
}

void GLStateCache::NoteBuffer(uint32_t target, uint32_t name) {
  Touch(kOtherGroup);
  if (target == GL_ARRAY_BUFFER_ARB) singles_[kArrayBuffer] = Slot{true, 0, Packed(name).bits};
}

void GLStateCache::NoteDrawn() {
  if (capabilities_[kColorMaterialAt] != kOff) ForgetTracked();
}

void GLStateCache::NotePushedAttributes(uint32_t mask) { pushed_masks_.push_back(mask); }

void GLStateCache::NoteServerPopped() {
  uint32_t mask = GL_ALL_ATTRIB_BITS;
  if (!pushed_masks_.empty()) {
    mask = pushed_masks_.back();
    pushed_masks_.pop_back();
  }
  if ((mask & ~(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT)) == 0) {
    ForgetPopped(mask);
    return;
  }
  // Groups not told apart here: anything server-side; the client side stays.
  const auto client = client_arrays_;
  const auto texcoords = texcoord_arrays_;
  const int32_t client_unit = client_unit_;
  const Slot buffer = singles_[kArrayBuffer];
  Forget();
  client_arrays_ = client;
  texcoord_arrays_ = texcoords;
  client_unit_ = client_unit;
  singles_[kArrayBuffer] = buffer;
}

void GLStateCache::NoteClientPopped() { ForgetClient(); }

void GLStateCache::ForgetPopped(uint32_t mask) {
  TouchAll();
  const auto forget = [this](GLenum capability) { capabilities_[static_cast<size_t>(kGlobalPositions(capability))] = kUnknown; };
  if (mask & GL_ENABLE_BIT) {
    capabilities_.fill(kUnknown);
    for (auto& unit : unit_capabilities_) unit.fill(kUnknown);
  }
  if (mask & GL_LINE_BIT) forget(GL_LINE_STIPPLE);
  if (mask & GL_LIGHTING_BIT) {
    for (auto& light : lights_) light.fill(Slot{});
    ForgetMaterial();
    for (Single s : {kModelAmbient, kColorControl, kColorMaterial, kShadeModel}) singles_[s] = Slot{};
    forget(GL_LIGHTING);
    for (GLenum k = 0; k < 8; ++k) forget(GL_LIGHT0 + k);
    forget(GL_COLOR_MATERIAL);
    owed_colors_ = 0;
    seen_tracking_mode_ = Slot{};
  }
  if (mask & (GL_ENABLE_BIT | GL_LIGHTING_BIT)) seen_tracking_ = kUnknown;
  // The current colour, or tracking switched back on: what tracking follows
  // is the restored current colour.
  if (capabilities_[kColorMaterialAt] != kOff) ForgetTracked();
}
