/*
 * Spares the OpenGL context calls that would set what it already holds. While the cache is open, a
 * wanted value is compared with its record, and issued and recorded when it differs or is not
 * known. Unit selections wait until a per-unit call needs them, and material colours that colour
 * tracking would override are kept as owed until tracking lets go of them. The Note methods take
 * in what the drawing seam has already changed and issue nothing. MarkUnknown and the Forget
 * methods drop records the context may have left behind, so the next value goes through. Openings
 * nest, and each Open needs its Close.
 */
#include "scenegraph/render/gl_state_cache.h"
#include "scenegraph/scene/draw_path.h"

#include <GL/glew.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

#include "scenegraph/render/gl_state_names.h"

namespace {

// The cache opened last and not yet closed, or null. Open keeps the one before it in
// tracked_before_ and Close puts that back, so two caches open at once must close in reverse
// order.
GLStateCache* tracking = nullptr;

using namespace gl_state_names;
using Field = GLStateCache::Field;

// The position of each name in its list, found by halving a sorted copy:
// the lists are searched on every call outside code makes.
template <size_t N>
struct Positions {
  // Pairs of a name and its place in the unsorted list. Names 30, 10, 20 become (10,1), (20,2),
  // (30,0), and looking up 20 gives 2. Pairs sort by name and then by place, so a repeated name
  // answers with its first place.
  std::array<std::pair<GLenum, int32_t>, N> sorted{};
  constexpr explicit Positions(const GLenum (&names)[N]) {
    for (size_t i = 0; i < N; ++i) sorted[i] = {names[i], static_cast<int32_t>(i)};
    std::sort(sorted.begin(), sorted.end());
  }
  constexpr int32_t operator()(GLenum name) const {
    const auto before = [](const std::pair<GLenum, int32_t>& entry, GLenum n) { return entry.first < n; };
    const auto* at = std::lower_bound(sorted.begin(), sorted.end(), name, before);
    // lower_bound stops at the first entry not below the name, which may be the end or a larger
    // name; both mean the name is not listed.
    return at != sorted.end() && at->first == name ? at->second : -1;
  }
};

constexpr Positions kFieldPositions(kFieldCapabilities);
constexpr Positions kUnitPositions(kUnitCapabilities);
// Three arrays, asked for several times by every mesh drawn.
constexpr int32_t ClientPosition(GLenum array) {
  return array == kClientArrays[0] ? 0 : array == kClientArrays[1] ? 1 : array == kClientArrays[2] ? 2 : -1;
}
constexpr Positions kEnvPositions(kEnvNames);
constexpr Positions kTexturePositions(kTextureNames);

// The light a capability switches, or -1.
int32_t LightOf(GLenum capability) {
  // GL_LIGHT0 + 3 gives 3 and GL_LIGHT0 + 8 gives -1, which keeps the result within the eight
  // recorded lights.
  return capability >= GL_LIGHT0 && capability < GL_LIGHT0 + 8 ? static_cast<int32_t>(capability - GL_LIGHT0) : -1;
}

// Up to four words of one value, as its slot keeps them.
template <class... T>
struct Packed {
  // Words no value fills stay 0, so a packed value can be compared over all four words: a face and
  // a mode become {face, mode, 0, 0}.
  std::array<uint32_t, 4> bits{};
  explicit Packed(T... values) {
    // A byte offset, moved on by four after each value. Values are copied as raw bits, so a float
    // keeps its pattern and is not converted.
    size_t at = 0;
    ((std::memcpy(reinterpret_cast<char*>(bits.data()) + at, &values, sizeof(uint32_t)), at += sizeof(uint32_t)),
     ...);
  }
};

void Issue(GLenum capability, bool on) { on ? glEnable(capability) : glDisable(capability); }
void IssueClient(GLenum array, bool on) { on ? glEnableClientState(array) : glDisableClientState(array); }

// The front material colours, in the order of their fields.
constexpr GLenum kMaterialColors[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
// Also the answer when the tracking mode is not known: forgetting a colour too many costs one
// extra call, while forgetting one too few would leave a wrong record.
constexpr uint32_t kAllColors = 0xF;

// The front colours a tracking face and mode name, one bit each.
uint32_t ColorsTrackedBy(uint32_t face, uint32_t mode) {
  // The records hold front colours, so tracking on the back face touches none of them. The bits
  // follow the order of kMaterialColors: ambient and diffuse together give 0b0110.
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

// A place found in kFieldCapabilities is cast straight to a Field, so the table needs exactly one
// entry for each field.
static_assert(std::size(kFieldCapabilities) == GLStateCache::kFields);

// The global fields of each kind a mark names, by its bit: the render
// states by kind number (a CgFX state has none), then the others.
constexpr std::pair<Field, Field> kKindFields[] = {
    {GLStateCache::kAlphaTest, GLStateCache::kBlend},
    {GLStateCache::kBlend, GLStateCache::kCullTest},
    {GLStateCache::kDitherOn, GLStateCache::kFogOn},
    {GLStateCache::kCullTest, GLStateCache::kDitherOn},
    {GLStateCache::kFogOn, GLStateCache::kLighting},
    {GLStateCache::kLighting, GLStateCache::kEmission},
    {GLStateCache::kEmission, GLStateCache::kOffsetFill},
    {GLStateCache::kOffsetFill, GLStateCache::kShadeModel},
    {GLStateCache::kShadeModel, GLStateCache::kPolygonMode},
    {GLStateCache::kPerspectiveHint, GLStateCache::kArrayBuffer},
    {GLStateCache::kColorMaterialMode, GLStateCache::kDepthTest},
    {GLStateCache::kPolygonMode, GLStateCache::kColorMaterialMode},
    {GLStateCache::kDepthTest, GLStateCache::kScissorTest},
    {GLStateCache::kScissorTest, GLStateCache::kScissorTest},
    {GLStateCache::kScissorTest, GLStateCache::kPerspectiveHint}};

}  // namespace

// --- opening and marking ---

void GLStateCache::Open(bool selectable_units, bool selectable_client_units) {
  // The outermost opening alone sets up the tracking and takes the two unit flags; the flags
  // passed to a nested Open are ignored.
  if (depth_++ == 0) {
    tracked_before_ = tracking;
    tracking = this;
    selectable_units_ = selectable_units;
    selectable_client_units_ = selectable_client_units;
    wanted_unit_ = kNoUnit;
    wanted_client_unit_ = kNoUnit;
    pushed_masks_.clear();
  }
  // Nested openings forget everything as well, so no record made before this call is relied on
  // after it.
  MarkUnknown(kAllKinds);
  Retarget();
}

void GLStateCache::Close() {
  if (depth_ == 0) return;
  // This and the check run while the records are still filled and depth_ still counts this
  // opening; both must stay ahead of MarkUnknown and the decrement.
  BeforeOutsideCode();
  if (CheckRequested()) CheckAgainstLibrary();
  MarkUnknown(kAllKinds);
  if (--depth_ == 0) {
    tracking = tracked_before_;
    tracked_before_ = nullptr;
    // Closed, units are selected at once: a selection kept from the frame
    // would pull the next per-unit call back to its unit.
    wanted_unit_ = kNoUnit;
    wanted_client_unit_ = kNoUnit;
    pushed_masks_.clear();
  }
  Retarget();
}

QB_DRAW_PATH GLStateCache* GLStateCache::Tracking() { return tracking; }

// The range is half open: end keeps its record, and equal ends clear nothing.
void GLStateCache::ForgetFields(Field first, Field end) {
  std::fill(fields_.begin() + first, fields_.begin() + end, Slot{});
}

// Bit n of kinds clears the range at place n of kKindFields, so bit 1 clears from kBlend up to but
// not including kCullTest. The named kinds below clear what lives outside fields_ or needs more
// than a range.
void GLStateCache::MarkUnknown(uint32_t kinds) {
  for (size_t kind = 0; kind < std::size(kKindFields); ++kind) {
    if (kinds & (1u << kind)) ForgetFields(kKindFields[kind].first, kKindFields[kind].second);
  }
  if (kinds & kLightKind) {
    lights_.fill(LightRecord{});
    light_on_.fill(kUnknown);
  }
  // Owed colours are dropped, not issued: the material is no longer known, and a late payment
  // could overwrite what was set since.
  if (kinds & kMaterialKind) owed_colors_ = 0;
  if (kinds & kVertexColorKind) {
    seen_tracking_ = kUnknown;
    seen_tracking_mode_ = Slot{};
  }
  if (kinds & kTextureKind) {
    units_.fill(UnitRecord{});
    textures_.clear();
    texture_names_.clear();
    // The hints point into textures_, so whatever adds or removes an element there has to null
    // them all.
    record_hints_.fill(nullptr);
  }
  // A selection still pending is what the renderer asked for; the library's
  // own units are no longer known.
  if (kinds & kUnitKind) {
    unit_ = kNoUnit;
    Retarget();
  }
  if (kinds & kMatrixKind) {
    matrix_mode_ = 0;
    modelview_ = FreshMatrix();
    saved_modelviews_.clear();
  }
  if (kinds & kClientKind) ForgetClient();
}

void GLStateCache::ForgetClient() {
  client_arrays_.fill(kUnknown);
  texcoord_arrays_.fill(kUnknown);
  client_unit_ = kNoUnit;
  // The array buffer binding belongs to the client vertex array state in OpenGL, so it goes with
  // the arrays and is restored by a client pop.
  fields_[kArrayBuffer] = Slot{};
}

// Prefers the mode set or reported through the cache, then the one read from the library. With
// neither, every colour counts as tracked. It does not ask the library, unlike TrackedColors.
uint32_t GLStateCache::ColorsOfMode() const {
  const Slot& mode = fields_[kColorMaterialMode].known ? fields_[kColorMaterialMode] : seen_tracking_mode_;
  return mode.known ? ColorsTrackedBy(mode.bits[0], mode.bits[1]) : kAllColors;
}

// The colours OpenGL now overwrites with the current colour, 0 with tracking off. What the records
// lack is asked of the library and kept in the seen_ members, so the slow queries are not repeated
// until those are forgotten.
uint32_t GLStateCache::TrackedColors() {
  const Slot& on = fields_[kColorTracking];
  Tri tracked = on.known ? (on.bits[0] ? kOn : kOff) : kUnknown;
  if (tracked == kUnknown) {
    if (seen_tracking_ == kUnknown) seen_tracking_ = glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE ? kOn : kOff;
    tracked = seen_tracking_;
  }
  if (tracked == kOff) return 0;
  if (!fields_[kColorMaterialMode].known && !seen_tracking_mode_.known) {
    GLint face = 0, mode = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &mode);
    seen_tracking_mode_ = Slot{true, Packed(static_cast<uint32_t>(face), static_cast<uint32_t>(mode)).bits};
  }
  return ColorsOfMode();
}

// A tracked colour changes with every current colour, unseen by the cache, so its record cannot be
// kept. With the mode unknown all four go.
void GLStateCache::ForgetTracked() {
  const uint32_t tracked = ColorsOfMode();
  for (int32_t c = 0; c < 4; ++c) {
    if (tracked & (1u << c)) fields_[static_cast<size_t>(kEmission + c)] = Slot{};
  }
}

// Issues the owed colours that are no longer tracked. With 0b0110 owed and 0b0100 still tracked,
// 0b0010 is due: ambient is issued and diffuse stays owed. Callers must record the new tracking
// state first, because TrackedColors reads it.
void GLStateCache::RepayMaterial() {
  if (depth_ == 0 || owed_colors_ == 0) return;
  const uint32_t due = owed_colors_ & ~TrackedColors();
  for (int32_t c = 0; c < 4; ++c) {
    const uint32_t bit = 1u << c;
    if (!(due & bit)) continue;
    const float* rgba = owed_values_[static_cast<size_t>(c)].data();
    glMaterialfv(GL_FRONT, kMaterialColors[c], rgba);
    Slot& slot = fields_[static_cast<size_t>(kEmission + c)];
    slot = Slot{true, {}};
    std::memcpy(slot.bits.data(), rgba, sizeof(slot.bits));
    owed_colors_ &= ~bit;
  }
}

// Every unit loses its bound name and image, including units that held another texture.
void GLStateCache::ForgetTexture(uint32_t name) {
  ForgetParameters(name);
  for (UnitRecord& unit : units_) {
    unit.bound = 0;
    unit.image = nullptr;
  }
}

void GLStateCache::ForgetParameters(uint32_t name) {
  // Runs from the end so an erase does not shift entries still to be visited. texture_names_ and
  // textures_ share their indices and must be erased together.
  for (size_t i = texture_names_.size(); i-- > 0;) {
    if (texture_names_[i] != name) continue;
    texture_names_.erase(texture_names_.begin() + static_cast<std::ptrdiff_t>(i));
    textures_.erase(textures_.begin() + static_cast<std::ptrdiff_t>(i));
    record_hints_.fill(nullptr);
  }
}

void GLStateCache::ForgetEnvironment() {
  // With no active unit on record the change may have landed on any of them, so all environments
  // are forgotten.
  if (UnitRecord* unit = ActiveUnit()) {
    unit->env.fill(Slot{});
  } else {
    for (UnitRecord& each : units_) each.env.fill(Slot{});
  }
}

// --- units ---

void GLStateCache::IssueUnitSelection() {
  glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(wanted_unit_));
  unit_ = wanted_unit_;
  Retarget();
}

// The client selection waits until a texture coordinate call needs it. Nothing is sent when units
// cannot be selected, none is wanted or the library is already there, so switching back and forth
// with no such call between costs nothing.
QB_DRAW_PATH void GLStateCache::RealizeClientUnit() {
  if (!selectable_client_units_ || wanted_client_unit_ == kNoUnit || client_unit_ == wanted_client_unit_) return;
  glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(wanted_client_unit_));
  client_unit_ = wanted_client_unit_;
}

void GLStateCache::SelectUnitClosed(int32_t unit) { glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit)); }

void GLStateCache::SelectUnitNow(int32_t unit) {
  SelectUnit(unit);
  // An open cache may leave the selection pending; this sends it before returning.
  if (depth_ > 0) RealizeUnit();
}

void GLStateCache::SelectClientUnitClosed(int32_t unit) {
  glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
}

// --- switches and arrays ---

GLStateCache::Tri* GLStateCache::UnitSwitch(int32_t index) {
  UnitRecord* unit = ActiveUnit();
  return unit ? &unit->switches[static_cast<size_t>(index)] : nullptr;
}

void GLStateCache::Recorded(Field field, bool on) {
  // The slot is written before the calls below because RepayMaterial reads it through
  // TrackedColors. With the old value still there, tracking would look switched on and the owed
  // colours would stay unpaid.
  fields_[field] = Slot{true, {on ? 1u : 0u}};
  if (field == kColorTracking) {
    // Switched on, tracking copies the current colour into the material at
    // once; switched off, it leaves the material what the library kept.
    if (on) {
      ForgetTracked();
    } else {
      RepayMaterial();
    }
  }
}

// The switches' compares are the header's; these issue what differs.
void GLStateCache::IssueSwitch(Field field, bool on) {
  Issue(kFieldCapabilities[field], on);
  if (depth_ > 0) Recorded(field, on);
}

void GLStateCache::IssueLightSwitch(int32_t light, bool on) {
  Issue(GL_LIGHT0 + static_cast<GLenum>(light), on);
  // A light outside 0 to 7 is issued but has no record to update.
  if (depth_ > 0 && light >= 0 && light < 8) light_on_[static_cast<size_t>(light)] = on ? kOn : kOff;
}

void GLStateCache::IssueUnitSwitch(UnitSwitchIndex index, bool on) {
  // A texturing switch acts on the library's active unit, so the pending selection has to go
  // first.
  if (depth_ > 0) RealizeUnit();
  Issue(kUnitCapabilities[index], on);
  if (Tri* entry = UnitSwitch(index)) *entry = on ? kOn : kOff;
}

// Lights are tried first, then global switches, then per-unit ones. A capability on none of the
// lists is issued every time, with no record.
void GLStateCache::SetEnabled(uint32_t capability, bool on) {
  if (const int32_t light = LightOf(capability); light >= 0) {
    SwitchLight(light, on);
  } else if (const int32_t field = kFieldPositions(capability); field >= 0) {
    Switch(static_cast<Field>(field), on);
  } else if (const int32_t i = kUnitPositions(capability); i >= 0) {
    SwitchUnit(static_cast<UnitSwitchIndex>(i), on);
  } else {
    Issue(capability, on);
  }
}

void GLStateCache::IssueClientArray(uint32_t array, bool on) {
  static_assert(kVertexArrayName == kClientArrays[0] && kClientArrays[1] == kVertexArrayName + 1 &&
                kClientArrays[2] == kVertexArrayName + 2 && kTexCoordArrayName == GL_TEXTURE_COORD_ARRAY);
  if (depth_ == 0) {
    IssueClient(array, on);
    return;
  }
  Tri* entry = ClientEntry(array);
  // Texture coordinate arrays are switched per client unit, so the pending selection goes first;
  // the other arrays belong to no unit.
  if (array == GL_TEXTURE_COORD_ARRAY) RealizeClientUnit();
  IssueClient(array, on);
  if (entry) *entry = on ? kOn : kOff;
}

// Takes two tightly packed floats a vertex. The pointer attaches to the client unit active at the
// call, hence the selection first. With an array buffer bound, OpenGL reads the address as an
// offset into it.
void GLStateCache::TexCoordPointer(const float* at) {
  if (depth_ > 0) RealizeClientUnit();
  glTexCoordPointer(2, GL_FLOAT, 0, at);
}

// --- matrices ---

// The model-view matrix's identity under the stack operations.
QB_DRAW_PATH void GLStateCache::NotePushMatrix() {
  if (matrix_mode_ == GL_MODELVIEW) {
    // Saving the identity lets the matching pop bring it back: with A current, push saves A, a
    // multiply makes it B, and pop returns to A, so what was recorded under A fits again.
    saved_modelviews_.push_back(modelview_);
  } else if (matrix_mode_ == 0) {
    // A matrix mode of 0 means not known: the push may have hit the model-view stack, so neither
    // the identity nor the saved ones can be trusted to line up.
    modelview_ = FreshMatrix();
    saved_modelviews_.clear();
  }
}

QB_DRAW_PATH void GLStateCache::NotePopMatrix() {
  if (matrix_mode_ == GL_MODELVIEW && !saved_modelviews_.empty()) {
    modelview_ = saved_modelviews_.back();
    saved_modelviews_.pop_back();
  } else if (matrix_mode_ == GL_MODELVIEW || matrix_mode_ == 0) {
    // The matrix popped to was pushed before the records began, or the mode is not known; a new
    // identity matches nothing recorded earlier.
    modelview_ = FreshMatrix();
    saved_modelviews_.clear();
  }
}

QB_DRAW_PATH void GLStateCache::NoteMatrixChanged() {
  // Saved identities stay, since a load or multiply changes the top of the stack alone.
  if (matrix_mode_ == GL_MODELVIEW || matrix_mode_ == 0) modelview_ = FreshMatrix();
}

void GLStateCache::IssueMatrixMode(uint32_t mode) {
  glMatrixMode(mode);
  if (depth_ > 0) matrix_mode_ = mode;
}

// The texture matrix is the selected unit's.
QB_DRAW_PATH void GLStateCache::PushMatrix() {
  if (depth_ > 0 && matrix_mode_ == GL_TEXTURE) RealizeUnit();
  glPushMatrix();
  if (depth_ > 0) NotePushMatrix();
}

QB_DRAW_PATH void GLStateCache::PopMatrix() {
  if (depth_ > 0 && matrix_mode_ == GL_TEXTURE) RealizeUnit();
  glPopMatrix();
  if (depth_ > 0) NotePopMatrix();
}

QB_DRAW_PATH void GLStateCache::MultMatrix(const float* m) {
  glMultMatrixf(m);
  if (depth_ > 0) NoteMatrixChanged();
}

void GLStateCache::LoadIdentity() {
  glLoadIdentity();
  if (depth_ > 0) NoteMatrixChanged();
}

// --- single values ---

void GLStateCache::IssueField(Field field, const Words& w) {
  static_assert(kFogHintName == GL_FOG_HINT && kPerspectiveHintName == GL_PERSPECTIVE_CORRECTION_HINT);
  // Floats travel as raw bits in the words: 1.0f is held as 0x3F800000 and must be read back by
  // its bits, not converted from an integer.
  const auto f = [&w](size_t i) { return std::bit_cast<float>(w[i]); };
  const auto floats = [&w] { return reinterpret_cast<const GLfloat*>(w.data()); };
  switch (field) {
    case kFrontFace: glFrontFace(w[0]); break;
    case kCullFace: glCullFace(w[0]); break;
    case kShadeModel: glShadeModel(w[0]); break;
    case kPolygonMode: glPolygonMode(GL_FRONT_AND_BACK, w[0]); break;
    case kDepthFunc: glDepthFunc(w[0]); break;
    case kDepthMask: glDepthMask(w[0] != 0 ? GL_TRUE : GL_FALSE); break;
    case kAlphaFunc: glAlphaFunc(w[0], f(1)); break;
    case kBlendFunc: glBlendFunc(w[0], w[1]); break;
    case kBlendEquation: glBlendEquation(w[0]); break;
    case kBlendColor: glBlendColor(f(0), f(1), f(2), f(3)); break;
    case kPolygonOffset: glPolygonOffset(f(0), f(1)); break;
    case kFogHint: glHint(GL_FOG_HINT, w[0]); break;
    case kPerspectiveHint: glHint(GL_PERSPECTIVE_CORRECTION_HINT, w[0]); break;
    case kShininess: glMaterialf(GL_FRONT, GL_SHININESS, f(0)); break;
    case kModelAmbient: glLightModelfv(GL_LIGHT_MODEL_AMBIENT, floats()); break;
    case kColorControl: glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, static_cast<GLint>(w[0])); break;
    case kFogStart: glFogf(GL_FOG_START, f(0)); break;
    case kFogEnd: glFogf(GL_FOG_END, f(0)); break;
    case kFogDensity: glFogf(GL_FOG_DENSITY, f(0)); break;
    case kFogColor: glFogfv(GL_FOG_COLOR, floats()); break;
    case kFogMode: glFogi(GL_FOG_MODE, static_cast<GLint>(w[0])); break;
    case kArrayBuffer: glBindBufferARB(GL_ARRAY_BUFFER_ARB, w[0]); break;
    // Fields with no case, such as the plain switches, are not issued here.
    default: break;
  }
}

void GLStateCache::IssueHint(uint32_t target, uint32_t mode) { glHint(target, mode); }

void GLStateCache::ColorMaterial(uint32_t face, uint32_t mode) {
  const Packed packed(face, mode);
  if (!Changes(fields_[kColorMaterialMode], packed.bits.data(), sizeof(packed.bits))) return;
  glColorMaterial(face, mode);
  const Slot& on = fields_[kColorTracking];
  // Skipped only when tracking is known to be off; not known counts as on.
  if (depth_ > 0 && !(on.known && on.bits[0] == 0)) {
    // The newly tracked colours take the current colour; those no longer
    // tracked may be owed.
    ForgetTracked();
    RepayMaterial();
  }
}

// Sets one front colour, given the mask from TrackedColors. A tracked colour is put aside as owed
// and its record cleared; RepayMaterial issues it once tracking lets go.
void GLStateCache::MaterialColor(int32_t color, const float* rgba, uint32_t tracked) {
  const auto which = static_cast<Field>(kEmission + color);
  const uint32_t bit = 1u << color;
  if (tracked & bit) {
    // The library would drop the value: it follows the current colour.
    std::memcpy(owed_values_[static_cast<size_t>(color)].data(), rgba, sizeof(owed_values_[0]));
    owed_colors_ |= bit;
    fields_[which] = Slot{};
    return;
  }
  // The new value replaces any older debt for this colour, which would otherwise be issued over it
  // later.
  owed_colors_ &= ~bit;
  if (Changes(fields_[which], rgba, 4 * sizeof(float))) glMaterialfv(GL_FRONT, kMaterialColors[color], rgba);
}

// values holds emission, ambient, diffuse and specular, then shininess in the first float of the
// fifth entry.
QB_DRAW_PATH void GLStateCache::ApplyMaterial(const MaterialValues& values) {
  static_assert(kShininess == kEmission + 4);
  // Tracking off as the records know it, or as the library answered.
  const Slot& tracking = fields_[kColorTracking];
  // Until the library has been asked, seen_tracking_ is unknown and this is false. The slower path
  // then asks through TrackedColors, and later calls can take the quick one.
  const bool untracked = tracking.known ? tracking.bits[0] == 0 : seen_tracking_ == kOff;
  if (depth_ > 0 && owed_colors_ == 0 && untracked) {
    // Nothing tracked and nothing owed: each slot is issued when its record
    // does not hold it, one bit each from emission.
    const auto held = [this](size_t i) { return fields_[kEmission + i].bits.data(); };
    // SameSlots gives a bit for each equal slot. If ambient and shininess differ it gives 0b01101,
    // so 0b10010 is due and places 1 and 4 are issued.
    uint32_t due = ~SameSlots<5>(held, [&values](size_t i) { return values[i].data(); }) & 0x1Fu;
#pragma GCC unroll 5
    for (size_t i = 0; i < values.size(); ++i) {
      // The words of a forgotten slot can happen to equal the wanted ones, all zeros for instance,
      // so equality counts only for a known slot.
      if (!fields_[kEmission + i].known) due |= 1u << i;
    }
    for (; due != 0; due &= due - 1) {
      const auto i = static_cast<size_t>(std::countr_zero(due));
      Slot& slot = fields_[kEmission + i];
      slot.known = true;
      // Shininess keeps all four words of its entry too, because the compare above covers whole
      // slots.
      std::memcpy(slot.bits.data(), values[i].data(), sizeof slot.bits);
      if (i < 4) {
        glMaterialfv(GL_FRONT, kMaterialColors[i], values[i].data());
      } else {
        glMaterialf(GL_FRONT, GL_SHININESS, values[i][0]);
      }
    }
    return;
  }
  if (depth_ == 0) {
    for (size_t c = 0; c < 4; ++c) glMaterialfv(GL_FRONT, kMaterialColors[c], values[c].data());
  } else {
    // Tracking does not change while the colours are set: asked once.
    const uint32_t tracked = TrackedColors();
    for (int32_t c = 0; c < 4; ++c) MaterialColor(c, values[static_cast<size_t>(c)].data(), tracked);
  }
  // OpenGL's colour tracking does not cover shininess, so it never becomes owed.
  Shininess(values[4][0]);
}

namespace {

// The lanes of each of a light's values in its record, a bit each, and the
// value each lane holds, by their places in kLightNames.
constexpr auto kLightLanes = [] {
  std::pair<std::array<uint32_t, std::size(kLightPlaces)>, std::array<uint8_t, 4 * GLStateCache::kLightSlots>> lanes{};
  for (size_t v = 0; v < std::size(kLightPlaces); ++v) {
    const LightPlace& place = kLightPlaces[v];
    // One bit for each float the value fills, four lanes to a slot: three floats at lane 0 of slot
    // 2 give 0b111 << 8, or 0x700.
    lanes.first[v] = ((1u << place.floats) - 1) << (4 * place.slot + place.lane);
    // The way back from a lane to its value, so that IssueLight can turn a differing lane into the
    // one call that sets it.
    for (size_t f = 0; f < place.floats; ++f) lanes.second[4u * place.slot + place.lane + f] = static_cast<uint8_t>(v);
  }
  return lanes;
}();
constexpr uint32_t kAllLightLanes =
    std::accumulate(kLightLanes.first.begin(), kLightLanes.first.end(), 0u, std::bit_or{});

}  // namespace

void GLStateCache::IssueLight(int32_t light, const LightWanted& wanted, uint32_t lanes) {
  static_assert(std::size(kLightPlaces) == std::size(kLightNames) && kLightPlaces[5].slot == kLightAttenuation &&
                kLightPlaces[6].slot == kLightPosition && kLightPlaces[9].slot == kLightCone);
  const bool kept = depth_ > 0 && light >= 0 && light < 8;
  // Without a kept light the reference falls on record 0 merely to have a target; every write to
  // it is guarded by kept.
  LightRecord& record = lights_[kept ? static_cast<size_t>(light) : 0];
  const GLenum gl_light = GL_LIGHT0 + static_cast<GLenum>(light);
  // The values of the lanes, each once, then issued in order with their slots.
  uint32_t due = 0;
  // Lanes that belong to no value must be masked off. Their table entry is 0, and clearing value
  // 0's lanes would leave such a bit set, so the loop would not end.
  for (lanes &= kAllLightLanes; lanes != 0;) {
    const uint8_t v = kLightLanes.second[static_cast<size_t>(std::countr_zero(lanes))];
    due |= 1u << v;
    lanes &= ~kLightLanes.first[v];
  }
  for (; due != 0; due &= due - 1) {
    const auto at = static_cast<size_t>(std::countr_zero(due));
    const LightPlace& place = kLightPlaces[at];
    // The whole slot is recorded though one value may be issued, so lanes must name every lane
    // that differs from the record. One left out would be recorded without reaching the library.
    if (kept) Put(record.values[place.slot], wanted[place.slot]);
    const float* value = reinterpret_cast<const float*>(&wanted[place.slot]) + place.lane;
    place.floats == 4 ? glLightfv(gl_light, kLightNames[at], value) : glLightf(gl_light, kLightNames[at], *value);
  }
  if (!kept) return;
  record.known = true;
  // OpenGL transforms a light's position and spot direction by the model-view current at the call,
  // so equal numbers under another matrix are a different light. The record keeps the identity
  // they were given under.
  record.matrix = modelview_;
}

// --- texture units and textures ---

inline GLStateCache::Slot* GLStateCache::EnvSlot(uint32_t name) {
  UnitRecord* unit = ActiveUnit();
  // A null slot, from here or for a name not listed, makes OnUnit issue the value every time.
  if (!unit) return nullptr;
  // The mode and the colour, which every texture sets, without the search.
  const int32_t i = name == kEnvNames[0] ? 0 : name == kEnvNames[1] ? 1 : kEnvPositions(name);
  return i >= 0 ? &unit->env[static_cast<size_t>(i)] : nullptr;
}

// A per-unit value: issued on the selected unit unless the slot holds it.
template <class Call>
void GLStateCache::OnUnit(Slot* slot, const void* values, size_t bytes, Call&& call) {
  // The compare comes before RealizeUnit, so a value already held costs no unit selection either.
  if (slot && !Changes(*slot, values, bytes)) return;
  if (depth_ > 0) RealizeUnit();
  call();
}

QB_DRAW_PATH void GLStateCache::IssueTexEnv(uint32_t name, int32_t value) { glTexEnvi(GL_TEXTURE_ENV, name, value); }

QB_DRAW_PATH void GLStateCache::IssueTexEnvColor(const float* rgba) {
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, rgba);
}

void GLStateCache::TexEnvOtherwise(uint32_t name, int32_t value) {
  static_assert(kEnvModeName == GL_TEXTURE_ENV_MODE && kEnvNames[0] == kEnvModeName &&
                kEnvNames[1] == GL_TEXTURE_ENV_COLOR);
  OnUnit(EnvSlot(name), &value, sizeof(value), [&] { IssueTexEnv(name, value); });
}

void GLStateCache::TexEnv(uint32_t name, float value) {
  // Shares the slot with the integer form and compares raw bits. 1 and 1.0f therefore differ, and
  // changing from one form to the other costs a repeated call, not a missed one.
  OnUnit(EnvSlot(name), &value, sizeof(value), [&] { glTexEnvf(GL_TEXTURE_ENV, name, value); });
}

void GLStateCache::BindTexture(uint32_t name) {
  if (depth_ > 0) RealizeUnit();
  glBindTexture(GL_TEXTURE_2D, name);
  BoundOnUnit(name, nullptr);
}

void GLStateCache::TexGenMode(uint32_t coordinate, int32_t mode) {
  if (depth_ > 0) RealizeUnit();
  glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, mode);
}

void GLStateCache::TexGenPlane(uint32_t coordinate, const float* plane) {
  if (depth_ > 0) RealizeUnit();
  // OpenGL transforms an eye plane by the inverse of the model-view current at the call. The same
  // four numbers can mean a new plane, so they are issued each time without a compare.
  glTexGenfv(coordinate, GL_EYE_PLANE, plane);
}

void GLStateCache::ImageBoundOtherwise(const void* image, const uint32_t* texture, bool parameters,
                                       bool environment) {
  GLint name = 0;
  if (texture) {
    name = static_cast<GLint>(*texture);
  } else {
    // Without a name from the caller the library has to be asked, which is slower than passing
    // texture.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  }
  BoundOnUnit(static_cast<uint32_t>(name), image);
  if (parameters) ForgetParameters(static_cast<uint32_t>(name));
  if (environment) ForgetEnvironment();
}

GLStateCache::TextureRecord* GLStateCache::FindBoundTextureRecord(UnitRecord& unit) {
  const uint32_t bound = unit.bound;
  // parameters_at is a remembered index that an erase may have shifted or left past the end, so
  // both the range and the name are checked before it is used.
  if (unit.parameters_at >= texture_names_.size() || texture_names_[unit.parameters_at] != bound) {
    const auto at = std::find(texture_names_.begin(), texture_names_.end(), bound);
    // When the name is not found this is the old size, exactly where the push_back below puts the
    // new record.
    unit.parameters_at = static_cast<size_t>(at - texture_names_.begin());
    if (at == texture_names_.end()) {
      texture_names_.push_back(bound);
      TextureRecord record;
      record.name = bound;
      textures_.push_back(record);
      // Growing the vector may move its elements, which would leave the old hints dangling.
      record_hints_.fill(nullptr);
    }
  }
  // Textures whose names agree modulo kRecordHints share a hint, and the latest wins. The pointer
  // returned holds until textures_ next gains or loses an element.
  return record_hints_[bound % kRecordHints] = &textures_[unit.parameters_at];
}

namespace {

// Whether the parameter's words differ from the wanted ones or are not
// known; records them as known either way.
bool ParameterChanges(uint32_t& known, uint32_t bit, uint32_t* words, const uint32_t* wanted, size_t count) {
  // Starts at 1 for a parameter not known, so it is reported as changed even when the leftover
  // words match. Words are compared as bits, so 0.0f and -0.0f count as different.
  uint32_t differ = known & bit ? 0u : 1u;
  for (size_t i = 0; i < count; ++i) {
    differ |= words[i] ^ wanted[i];
    words[i] = wanted[i];
  }
  known |= bit;
  return differ != 0;
}

}  // namespace

void GLStateCache::IssueParameters(TextureRecord* record, Words4 wraps_and_filters, Quad border) {
  // The records' places: the wraps and filters, the border colour, the priority.
  static_assert(std::size(kTextureNames) == 6 && kTextureNames[4] == GL_TEXTURE_BORDER_COLOR);
  uint32_t wanted[4];
  std::memcpy(wanted, &wraps_and_filters, sizeof wanted);
  float border_color[4];
  std::memcpy(border_color, &border, sizeof border_color);
  // Each parameter the record does not hold, in order; every one without it.
  const auto due = [&](size_t i, const void* values) {
    if (record == nullptr) return true;
    // The record takes the value during the compare, so a true answer must be followed by the
    // call, or the record would claim what the library never received.
    return ParameterChanges(record->known, 1u << i, ParameterWords(*record, i), static_cast<const uint32_t*>(values),
                            ParameterWordCount(i));
  };
  for (size_t i = 0; i < 4; ++i) {
    if (!due(i, &wanted[i])) continue;
    if (depth_ > 0) RealizeUnit();
    glTexParameteri(GL_TEXTURE_2D, kTextureNames[i], static_cast<GLint>(wanted[i]));
  }
  if (due(4, border_color)) {
    if (depth_ > 0) RealizeUnit();
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border_color);
  }
}

void GLStateCache::TexParameter(uint32_t name, float value) {
  // A closed cache or a name not listed leaves no record, and the value is then issued
  // unconditionally.
  const int32_t i = depth_ > 0 ? kTexturePositions(name) : -1;
  TextureRecord* record = i >= 0 ? BoundTextureRecord() : nullptr;
  if (record != nullptr) {
    // A scalar has 0 past its word, as the border colour's record compares it.
    uint32_t wanted[4] = {Word(value), 0u, 0u, 0u};
    const auto at = static_cast<size_t>(i);
    if (!ParameterChanges(record->known, 1u << at, ParameterWords(*record, at), wanted, ParameterWordCount(at))) return;
  }
  if (depth_ > 0) RealizeUnit();
  glTexParameterf(GL_TEXTURE_2D, name, value);
}

// --- what the seam reports ---

void GLStateCache::NoteSwitch(Field field, bool on) {
  // The seam has made the switch already, and the library has copied the current colour into the
  // tracked ones. Switching off issues nothing here; owed colours stay owed.
  if (field == kColorTracking && on) ForgetTracked();
  fields_[field] = Slot{true, {on ? 1u : 0u}};
}

void GLStateCache::NoteEnabled(uint32_t capability, bool on) {
  const Tri wanted = on ? kOn : kOff;
  if (const int32_t light = LightOf(capability); light >= 0) {
    light_on_[static_cast<size_t>(light)] = wanted;
  } else if (const int32_t field = kFieldPositions(capability); field >= 0) {
    NoteSwitch(static_cast<Field>(field), on);
  } else if (const int32_t i = kUnitPositions(capability); i >= 0) {
    // The seam selects units itself, so a texturing switch lands on the
    // library's active unit; while that is not known, on any unit.
    if (selectable_units_ && (unit_ == kNoUnit || unit_ != TargetUnit())) {
      for (UnitRecord& unit : units_) unit.switches[static_cast<size_t>(i)] = kUnknown;
    } else if (Tri* entry = UnitSwitch(i)) {
      *entry = wanted;
    }
  }
}

void GLStateCache::NoteClientArray(uint32_t array, bool on) {
  if (array == GL_TEXTURE_COORD_ARRAY) {
    // With a client selection still pending, the library's unit is not the one wanted, and the
    // switch landed elsewhere. Every unit's record is dropped instead of crediting the wrong one.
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

// Both the actual and the wanted unit are set, so a selection still pending from before is given
// up and cannot later undo the seam's own.
void GLStateCache::NoteUnit(int32_t unit) {
  unit_ = unit;
  wanted_unit_ = unit;
  Retarget();
}

void GLStateCache::NoteClientUnit(int32_t unit) {
  client_unit_ = unit;
  wanted_client_unit_ = unit;
}

void GLStateCache::NoteMatrixMode(uint32_t mode) { matrix_mode_ = mode; }

void GLStateCache::NoteColorMaterial(uint32_t face, uint32_t mode) {
  fields_[kColorMaterialMode] = Slot{true, Packed(face, mode).bits};
  // Drops the whole material range, not just the colours the new mode names: those the old mode
  // tracked keep whatever current colour last reached them.
  ForgetFields(kEmission, kOffsetFill);
}

void GLStateCache::NoteBlendFunc(uint32_t source, uint32_t destination) {
  fields_[kBlendFunc] = Slot{true, Packed(source, destination).bits};
}

void GLStateCache::NoteBuffer(uint32_t target, uint32_t name) {
  // Only the array buffer binding has a record; other targets pass unnoted.
  if (target == GL_ARRAY_BUFFER_ARB) fields_[kArrayBuffer] = Slot{true, Packed(name).bits};
}

QB_DRAW_PATH void GLStateCache::NoteDrawn() {
  const Slot& on = fields_[kColorTracking];
  // Drawing can change the current colour, and tracked material colours change with it. Tracking
  // not known counts as on.
  if (!(on.known && on.bits[0] == 0)) ForgetTracked();
}

void GLStateCache::NotePushedAttributes(uint32_t mask) { pushed_masks_.push_back(mask); }

void GLStateCache::NoteServerPopped() {
  // A pop with no noted push may restore any group, so the mask starts as all of them.
  uint32_t mask = GL_ALL_ATTRIB_BITS;
  if (!pushed_masks_.empty()) {
    mask = pushed_masks_.back();
    pushed_masks_.pop_back();
  }
  // Tests for groups outside the four ForgetPopped handles. Enable with line leaves 0 and takes
  // the narrow path; adding GL_TEXTURE_BIT leaves a bit, and every server-side record goes.
  if ((mask & ~(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT)) == 0) {
    ForgetPopped(mask);
    return;
  }
  // Groups not told apart here: anything server-side; the client side stays.
  MarkUnknown(kAllKinds & ~kClientKind);
}

void GLStateCache::NoteClientPopped() { ForgetClient(); }

// The values from before the push were not kept, so what the pop restores becomes unknown instead
// of being put back.
void GLStateCache::ForgetPopped(uint32_t mask) {
  const auto forget = [this](Field field) { fields_[field] = Slot{}; };
  if (mask & GL_ENABLE_BIT) {
    for (Field field = kAlphaTest; field < kFields; field = static_cast<Field>(field + 1)) {
      // A capability of 0 marks a field that is a value and not a switch; the enable group does
      // not restore it.
      if (kFieldCapabilities[field] != 0) forget(field);
    }
    light_on_.fill(kUnknown);
    for (UnitRecord& unit : units_) unit.switches.fill(kUnknown);
  }
  if (mask & GL_LINE_BIT) forget(kLineStipple);
  if (mask & GL_LIGHTING_BIT) {
    lights_.fill(LightRecord{});
    light_on_.fill(kUnknown);
    ForgetFields(kLighting, kOffsetFill);
    for (Field field : {kColorMaterialMode, kColorTracking, kShadeModel}) forget(field);
    // The pop has restored the material itself, so a colour owed from before it must not be issued
    // over the result.
    owed_colors_ = 0;
    seen_tracking_mode_ = Slot{};
  }
  // OpenGL saves the colour tracking switch in both groups, so either one makes the library's
  // earlier answer out of date.
  if (mask & (GL_ENABLE_BIT | GL_LIGHTING_BIT)) seen_tracking_ = kUnknown;
  // The current colour, or tracking switched back on: what tracking follows
  // is the restored current colour.
  const Slot& on = fields_[kColorTracking];
  if (!(on.known && on.bits[0] == 0)) ForgetTracked();
}
