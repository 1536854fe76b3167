// What the OpenGL renderer has set in the library, one record per state
// kind, so that a call that would change nothing is left out. Each kind's
// application writes its wanted values into the kind's record in the order
// a full application issues them; a value that differs from the applied one
// goes to the library. The records are trusted only while open (the
// renderer opens them around a tree's draw) and start each opening knowing
// nothing; closed, every call goes straight to the library, in the order it
// comes. Code that changes the library behind them either reports what it
// did (the drawing seam does, kind by kind) or marks the kinds it touched
// unknown.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

class GLStateCache {
 public:
  GLStateCache() = default;
  // The active unit's record is kept as a pointer into this one's.
  GLStateCache(const GLStateCache&) = delete;
  GLStateCache& operator=(const GLStateCache&) = delete;

  static constexpr int32_t kUnits = 4;
  // Four floats in a register. A value built so is compared whole with its
  // slot: its words never pass through memory on the way, so the compare
  // does not wait on stores of them a word at a time.
  using Quad = float __attribute__((vector_size(16)));
  // Four words in a register, the same way.
  using Words4 = uint32_t __attribute__((vector_size(16)));

  // The values of the global records, grouped by state kind in the order
  // each kind's full application issues them; the rest (scissor, stencil,
  // programs, buffers) last. Lights, texture units and textures have
  // records of their own.
  enum Field : uint8_t {
    kAlphaTest, kAlphaFunc,
    kBlend, kBlendEquation, kBlendFunc, kBlendColor,
    kCullTest, kFrontFace, kCullFace,
    kDitherOn,
    kFogOn, kFogStart, kFogEnd, kFogColor, kFogDensity, kFogMode, kFogHint,
    kLighting, kModelAmbient, kColorControl,
    kEmission, kAmbient, kDiffuse, kSpecular, kShininess,
    kOffsetFill, kOffsetLine, kOffsetPoint, kPolygonOffset,
    kShadeModel,
    kPolygonMode,
    kColorMaterialMode, kColorTracking,
    kDepthTest, kDepthFunc, kDepthMask,
    kScissorTest, kStencilTest, kNormalize, kLineStipple, kClipPlane0, kVertexProgram, kFragmentProgram,
    kPerspectiveHint, kArrayBuffer,
    kFields
  };
  // The kinds a mark names, one bit each: the fourteen render states by
  // their kind number, then what is not a render state's.
  enum Kinds : uint32_t {
    kAlphaKind = 1u << 0, kBlendingKind = 1u << 1, kDitherKind = 1u << 2, kCullKind = 1u << 3,
    kFogKind = 1u << 4, kLightKind = 1u << 5, kMaterialKind = 1u << 6, kPolygonOffsetKind = 1u << 7,
    kShadeKind = 1u << 8, kTextureKind = 1u << 9, kVertexColorKind = 1u << 10, kWireframeKind = 1u << 11,
    kZBufferKind = 1u << 12, kCgFXKind = 1u << 13,
    kOtherKind = 1u << 14, kClientKind = 1u << 15, kMatrixKind = 1u << 16, kUnitKind = 1u << 17,
    kAllKinds = (1u << 18) - 1
  };

  // Opening nests; the outermost opening arms the records, with whether
  // the library selects units of the server and of the client arrays. Each
  // opening and closing forgets everything; closing first issues any
  // pending unit.
  void Open(bool selectable_units, bool selectable_client_units);
  void Close();

  // What outside code changed: the kinds' records are no longer known.
  void MarkUnknown(uint32_t kinds);
  // A texture deleted: its parameters, and every unit's binding (a deleted
  // texture leaves its units bound to none).
  void ForgetTexture(uint32_t name);

  // One value of a global record, issued when it differs from the applied
  // one; switches are the capabilities (those of texturing are the active
  // unit's, through SetEnabled).
  // The compares are inline: a frame makes them for every value of every
  // state a mesh applies, and most find the value held.
  void Switch(Field field, bool on) {
    if (depth_ > 0 && fields_[field].known && fields_[field].bits[0] == (on ? 1u : 0u)) return;
    IssueSwitch(field, on);
  }
  void SwitchLight(int32_t light, bool on) {
    if (depth_ > 0 && light >= 0 && light < 8 && light_on_[static_cast<size_t>(light)] == (on ? kOn : kOff)) return;
    IssueLightSwitch(light, on);
  }
  // The library's lights from first (0 to 8) to the last switched off, in
  // order; held, as mostly, they are found so by one compare of the
  // switches packed in a word.
  void SwitchLightsOffFrom(int32_t first) {
    static_assert(sizeof(light_on_) == sizeof(uint64_t));
    if (depth_ > 0 && first >= 0 && first <= 8) {
      if (first == 8) return;
      uint64_t held;
      std::memcpy(&held, light_on_.data(), sizeof held);
      const int shift = 8 * first;
      if ((held >> shift) == (kOff * 0x0101010101010101u) >> shift) return;
    }
    for (int32_t k = first; k < 8; ++k) SwitchLight(k, false);
  }
  // The active unit's switches, in the order of kUnitCapabilities.
  enum UnitSwitchIndex : uint8_t { kTexturing, kGenerateS, kGenerateT, kGenerateR, kGenerateQ };
  void SwitchUnit(UnitSwitchIndex index, bool on) {
    if (HoldsUnitSwitch(index, on)) return;
    IssueUnitSwitch(index, on);
  }
  // The active unit's four coordinate generations switched off, S to Q;
  // held, as mostly, they are found so by one compare.
  void SwitchGenerationOff() {
    static_assert(kGenerateQ == kGenerateS + 3);
    if (active_ != nullptr) {
      uint32_t held;
      std::memcpy(&held, &active_->switches[kGenerateS], sizeof held);
      if (held == kOff * 0x01010101u) return;
    }
    for (auto index : {kGenerateS, kGenerateT, kGenerateR, kGenerateQ}) SwitchUnit(index, false);
  }
  // Whether the active unit's record holds the switch so: switching it
  // would change nothing.
  bool HoldsUnitSwitch(UnitSwitchIndex index, bool on) {
    const UnitRecord* unit = ActiveUnit();
    return unit && unit->switches[index] == (on ? kOn : kOff);
  }
  // Whether the unit's record holds the switch so: a call to switch it would
  // issue nothing. Only the active unit's record is written, and only while
  // open, so the others know nothing unless the units are selected here.
  bool HoldsSwitchOnUnit(int32_t unit, UnitSwitchIndex index, bool on) const {
    return unit >= 0 && unit < kUnits && units_[static_cast<size_t>(unit)].switches[index] == (on ? kOn : kOff);
  }
  void SetEnabled(uint32_t capability, bool on);
  // Inline: every mesh drawn asks for each of its arrays, most held.
  void SetClientArray(uint32_t array, bool on) {
    if (depth_ > 0) {
      const Tri* entry = ClientEntry(array);
      if (entry && *entry == (on ? kOn : kOff)) return;
    }
    IssueClientArray(array, on);
  }
  // Whether the records hold the coordinate array off on each of the first
  // units but those of the mask, while the client units are selected here:
  // switching them off unit by unit would issue nothing.
  // The four records are compared in one word, a byte a unit.
  bool HoldsTexCoordArraysOff(int32_t units, uint32_t left_alone) const {
    static_assert(kUnits == 4 && sizeof(Tri) == 1);
    if (depth_ == 0 || !selectable_client_units_ || units < 0 || units > kUnits) return false;
    const uint32_t first = units == kUnits ? ~0u : (1u << (8 * units)) - 1u;
    // A byte of ones for each unit of the mask: the product moves bit u to bit 8u, with no carries.
    const uint32_t alone = ((left_alone & 0xFu) * 0x00204081u & 0x01010101u) * 0xFFu;
    const uint32_t compared = first & ~alone;
    uint32_t held;
    std::memcpy(&held, texcoord_arrays_.data(), sizeof held);
    return ((held ^ kOff * 0x01010101u) & compared) == 0;
  }
  // A later call on the unit selects it (the one wanted already, nothing
  // changes); Now selects at once.
  void SelectUnit(int32_t unit) {
    if (depth_ == 0) {
      SelectUnitClosed(unit);
      return;
    }
    if (unit == wanted_unit_) return;
    wanted_unit_ = unit;
    // Unselectable, every call lands on unit 0 whatever is wanted.
    if (!selectable_units_) return;
    if (unit >= 0 && unit < kUnits) {
      active_ = &units_[static_cast<size_t>(unit)];
      unit_due_ = unit != unit_;
    } else {
      Retarget();
    }
  }
  void SelectUnitNow(int32_t unit);
  // Inline: every mesh drawn selects each of its units' arrays in turn.
  void SelectClientUnit(int32_t unit) {
    if (depth_ == 0) {
      SelectClientUnitClosed(unit);
      return;
    }
    wanted_client_unit_ = unit;
  }

  // Inline: every mesh drawn asks for the model-view matrix twice.
  void MatrixMode(uint32_t mode) {
    if (depth_ > 0 && matrix_mode_ == mode) return;
    IssueMatrixMode(mode);
  }
  void PushMatrix();
  void PopMatrix();
  void MultMatrix(const float* m);
  void LoadIdentity();

  void FrontFace(uint32_t mode) { Set(kFrontFace, mode); }
  void CullFace(uint32_t face) { Set(kCullFace, face); }
  void ShadeModel(uint32_t mode) { Set(kShadeModel, mode); }
  void PolygonMode(uint32_t mode) { Set(kPolygonMode, mode); }
  void DepthFunc(uint32_t func) { Set(kDepthFunc, func); }
  void DepthMask(bool write) { Set(kDepthMask, write ? 1u : 0u); }
  void AlphaFunc(uint32_t func, float reference) { Set(kAlphaFunc, std::array<uint32_t, 2>{func, Word(reference)}); }
  void BlendFunc(uint32_t source, uint32_t destination) {
    Set(kBlendFunc, std::array<uint32_t, 2>{source, destination});
  }
  void BlendEquation(uint32_t equation) { Set(kBlendEquation, equation); }
  void BlendColor(float r, float g, float b, float a) { SetQuad(kBlendColor, Quad{r, g, b, a}); }
  void ColorMaterial(uint32_t face, uint32_t mode);
  void PolygonOffset(float scale, float bias) { Set(kPolygonOffset, std::array<uint32_t, 2>{Word(scale), Word(bias)}); }
  void Hint(uint32_t target, uint32_t mode) {
    if (target == kFogHintName) {
      Set(kFogHint, mode);
    } else if (target == kPerspectiveHintName) {
      Set(kPerspectiveHint, mode);
    } else {
      IssueHint(target, mode);
    }
  }
  void Shininess(float value) { Set(kShininess, Word(value)); }
  // The whole front material: the four colours from emission, then the
  // shininess (its first float, the rest 0). While tracking is off (as the
  // records know it or the library answered) and nothing is owed, one pass
  // over its record finds the slots to issue.
  using MaterialValues = std::array<std::array<float, 4>, 5>;
  void ApplyMaterial(const MaterialValues& values);
  void LightModelAmbient(Quad rgba) { SetQuad(kModelAmbient, rgba); }
  void LightModelColorControl(int32_t control) { Set(kColorControl, static_cast<uint32_t>(control)); }
  // The lights' records. A position or direction is kept with the
  // model-view matrix it went through: under another matrix the library
  // holds another value. A light's record keeps its values in slots of four
  // floats (see LightSlot); the wanted ones are compared with all of them at
  // once, a lane each, without a branch a value.
  static constexpr int32_t kLightSlots = 7;
  using LightValues = std::array<std::array<float, 4>, kLightSlots>;
  // A slot of the material built whole and stored at once: the
  // records compare slots whole, and a wide read of a slot stored a float
  // at a time waits for those stores to retire instead of taking their
  // values.
  static void Put(std::array<float, 4>& slot, Quad value) { std::memcpy(slot.data(), &value, sizeof value); }
  // A light's wanted values by slot, each built whole in a register (a
  // slot built in memory a part at a time makes its compare wait on those
  // stores): the colours, position and direction a slot each; the constant,
  // linear and quadratic attenuations in one, the cut-off and exponent in
  // another, each from its first lane (the lanes left over 0).
  enum LightSlot : uint8_t {
    kLightAmbient, kLightDiffuse, kLightSpecular, kLightAttenuation, kLightPosition, kLightCone, kLightDirection
  };
  using LightWanted = std::array<Quad, kLightSlots>;
  // Inline, so that the wanted values are compared where they were built.
  void ApplyLight(int32_t light, const LightWanted& wanted) {
    if (depth_ == 0 || light < 0 || light >= 8) {
      IssueLight(light, wanted, ~0u);
      return;
    }
    const uint32_t due = LightDue(lights_[static_cast<size_t>(light)], wanted);
    if (due != 0) IssueLight(light, wanted, due);
  }
  // A fog value of one float by its field: the start, the end or the density.
  void Fog(Field field, float value) { Set(field, Word(value)); }
  void FogColor(Quad rgba) { SetQuad(kFogColor, rgba); }
  void FogMode(int32_t mode) { Set(kFogMode, static_cast<uint32_t>(mode)); }
  // The active unit's environment. The mode and the colour, which every
  // texture applied sets, are compared inline, the colour whole from the
  // register it was built in; a value held is not stored again.
  void TexEnv(uint32_t name, int32_t value) {
    if (active_ == nullptr || name != kEnvModeName) {
      TexEnvOtherwise(name, value);
      return;
    }
    // The mode's slot has 0 past its word, as every store of it leaves it;
    // recorded first, so that nothing is read back after the calls.
    const auto word = static_cast<uint32_t>(value);
    if (active_->env[0].known && active_->env[0].bits[0] == word) return;
    active_->env[0].known = true;
    active_->env[0].bits[0] = word;
    RealizeUnit();
    IssueTexEnv(name, value);
  }
  void TexEnv(uint32_t name, float value);
  void TexEnvColor(Quad rgba) {
    Slot* slot = active_ != nullptr ? &active_->env[1] : nullptr;
    if (slot && slot->known && !SlotsDiffer(slot->bits.data(), &rgba)) return;
    RealizeUnit();
    float values[4];
    std::memcpy(values, &rgba, sizeof values);
    if (slot) {
      slot->known = true;
      std::memcpy(slot->bits.data(), &rgba, sizeof rgba);
    }
    IssueTexEnvColor(values);
  }
  // A bind made here, and the active unit's coordinate generation.
  void BindTexture(uint32_t name);
  void TexGenMode(uint32_t coordinate, int32_t mode);
  void TexGenPlane(uint32_t coordinate, const float* plane);
  // The bound texture's parameters; its wrap (s, t) and filters
  // (magnification, minification) and then its border colour together, as
  // a texture's application issues them.
  // Inline up to the compare: every texture applied makes it, and a texture
  // met again mostly has the parameters it had.
  void TexParameters(Words4 wraps_and_filters, Quad border) {
    TextureRecord* record = BoundTextureRecord();
    if (record && ParametersHeld(*record, wraps_and_filters, border)) return;
    IssueParameters(record, wraps_and_filters, border);
  }
  void TexParameter(uint32_t name, float value);
  void ArrayBuffer(uint32_t name) { Set(kArrayBuffer, name); }
  void TexCoordPointer(const float* at);

  // The active unit's record holds the image's bind: binding it again
  // would change nothing.
  // Inline, as ImageBound's common case: every texture applied asks.
  bool HoldsImage(const void* image) {
    RealizeUnit();
    return image != nullptr && active_ != nullptr && active_->image == image;
  }
  // An image's bind just made on the active unit: the unit's binding (the
  // name the bind told, or null to ask the library), and whether the bind
  // set the texture's parameters or the unit's environment besides.
  void ImageBound(const void* image, const uint32_t* texture, bool parameters, bool environment) {
    if (texture && !parameters && !environment) [[likely]] {
      BoundOnUnit(*texture, image);
    } else if (depth_ > 0) {
      ImageBoundOtherwise(image, texture, parameters, environment);
    }
  }

  // What the drawing seam did on its own, while these records track it.
  static GLStateCache* Tracking();
  void NoteEnabled(uint32_t capability, bool on);
  void NoteClientArray(uint32_t array, bool on);
  void NoteUnit(int32_t unit);
  void NoteClientUnit(int32_t unit);
  void NoteMatrixMode(uint32_t mode);
  void NotePushMatrix();
  void NotePopMatrix();
  void NoteMatrixChanged();
  void NoteColorMaterial(uint32_t face, uint32_t mode);
  void NoteBlendFunc(uint32_t source, uint32_t destination);
  void NoteBuffer(uint32_t target, uint32_t name);
  // A primitive or a colour: under colour tracking it rewrites the material.
  void NoteDrawn();
  // Popped attribute groups hold what was pushed, which nothing here knows:
  // those of the mask pushed last are forgotten.
  void NotePushedAttributes(uint32_t mask);
  void NoteServerPopped();
  void NoteClientPopped();
  // Outside code is about to run: a unit selection put off is issued, so
  // that it finds the units the renderer asked for.
  // Inline: every image bind asks, and mostly nothing is pending.
  void BeforeOutsideCode() {
    if (depth_ == 0) return;
    RealizeUnit();
    if (wanted_client_unit_ != kNoUnit) RealizeClientUnit();
  }

 private:
  using Words = std::array<uint32_t, 4>;
  // The library's names these calls tell apart, checked against its header
  // where the calls are issued.
  static constexpr uint32_t kFogHintName = 0x0C54, kPerspectiveHintName = 0x0C50;
  static constexpr uint32_t kVertexArrayName = 0x8074, kTexCoordArrayName = 0x8078;
  static constexpr uint32_t kEnvModeName = 0x2200;
  static uint32_t Word(float value) { return std::bit_cast<uint32_t>(value); }
  // One value of a global record: kept and issued unless the record holds
  // it; closed, issued. Only the value's own words are compared (the rest
  // of its slot stays 0), one at a time from where the caller has them: a
  // wide load of words just stored one by one would wait on the stores.
  template <size_t N>
  void Set(Field field, const std::array<uint32_t, N>& words) {
    static_assert(N >= 1 && N <= 4);
    if (depth_ > 0) {
      Slot& slot = fields_[field];
      uint32_t differ = 0;
      for (size_t i = 0; i < N; ++i) differ |= slot.bits[i] ^ words[i];
      if (slot.known && differ == 0) return;
      slot.known = true;
      for (size_t i = 0; i < N; ++i) slot.bits[i] = words[i];
    }
    Words full{};
    for (size_t i = 0; i < N; ++i) full[i] = words[i];
    IssueField(field, full);
  }
  void Set(Field field, uint32_t word) { Set(field, std::array<uint32_t, 1>{word}); }
  void SetQuad(Field field, Quad value) {
    Slot& slot = fields_[field];
    if (depth_ > 0 && slot.known && !SlotsDiffer(slot.bits.data(), &value)) return;
    Words words;
    std::memcpy(words.data(), &value, sizeof words);
    if (depth_ > 0) slot = Slot{true, words};
    IssueField(field, words);
  }
  // The library call of each field set through Set, with its value.
  static void IssueField(Field field, const Words& words);
  static void IssueHint(uint32_t target, uint32_t mode);
  static void IssueTexEnv(uint32_t name, int32_t value);
  static void IssueTexEnvColor(const float* rgba);
  // TexEnv of a value other than the mode, or while no unit's record is kept.
  void TexEnvOtherwise(uint32_t name, int32_t value);
  static void SelectUnitClosed(int32_t unit);
  static void SelectClientUnitClosed(int32_t unit);
  void IssueMatrixMode(uint32_t mode);
  void IssueSwitch(Field field, bool on);
  void IssueLightSwitch(int32_t light, bool on);
  void IssueUnitSwitch(UnitSwitchIndex index, bool on);
  // Whether every lane of a vector compare's result is set.
  static bool AllOnes(Words4 v) {
#ifdef __SSE2__
    return _mm_movemask_epi8(reinterpret_cast<__m128i>(v)) == 0xFFFF;
#else
    uint64_t low, high;
    std::memcpy(&low, &v, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
    return (low & high) == ~uint64_t{0};
#endif
  }
  // A slot of four words read whole (see Put), and whether two differ.
  static Words4 Load(const void* slot) {
    Words4 words;
    std::memcpy(&words, slot, sizeof words);
    return words;
  }
  static bool SlotsDiffer(const void* a, const void* b) { return !AllOnes(Words4(Load(a) == Load(b))); }
  // One bit a slot, from the first, for each of N slots of four words whose
  // held words (at held(i)) all equal the wanted ones (at wanted(i)): four
  // slots' compares are narrowed to a byte a word and tested at once. With
  // Lanes, one bit a word instead, four a slot, for each word held.
  template <size_t N, bool Lanes = false, class Held, class Wanted>
  static uint32_t SameSlots(const Held& held, const Wanted& wanted) {
    uint32_t same = 0;
#ifdef __SSE2__
    const auto compare = [&held, &wanted](size_t at) {
      const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
      return at < N ? _mm_cmpeq_epi32(load(held(at % N)), load(wanted(at % N))) : _mm_setzero_si128();
    };
#pragma GCC unroll 3
    for (size_t at = 0; at < N; at += 4) {
      const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(compare(at), compare(at + 1)),
                                            _mm_packs_epi32(compare(at + 2), compare(at + 3)));
      const __m128i all_same = _mm_cmpeq_epi32(bytes, _mm_set1_epi32(-1));
      same |= Lanes ? static_cast<uint32_t>(_mm_movemask_epi8(bytes)) << 4 * at
                    : static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(all_same))) << at;
    }
#else
    for (size_t at = 0; at < N; ++at) {
      const Words4 eq = reinterpret_cast<Words4>(Load(held(at)) == Load(wanted(at))) & 1u;
      same |= Lanes ? (eq[0] | eq[1] << 1 | eq[2] << 2 | eq[3] << 3) << 4 * at : (eq[0] & eq[1] & eq[2] & eq[3]) << at;
    }
#endif
    return same;
  }
  // A value's words on a 16-byte boundary: a whole-slot load or store of
  // them never splits across cache lines.
  struct Slot {
    bool known = false;
    alignas(16) std::array<uint32_t, 4> bits{};
  };
  enum Tri : uint8_t { kUnknown, kOff, kOn };
  static constexpr int32_t kNoUnit = -1;
  static constexpr int32_t kEnvSlots = 18;
  // One library light: its values and whether they are known (an issue
  // records them all), and the model-view matrix its position and direction
  // went out under (each issue of the light sends both again under another;
  // its switch is in light_on_).
  struct LightRecord {
    bool known = false;
    uint64_t matrix = 0;
    LightValues values{};
  };
  // One front material colour (from emission) under the colours tracking
  // follows: owed while tracked, else issued unless its record holds it.
  void MaterialColor(int32_t color, const float* rgba, uint32_t tracked);
  // One bit for each lane of a light's record to issue, four a slot from
  // the first: not known, moved under another model-view (the position's
  // and the direction's), or another value.
  uint32_t LightDue(const LightRecord& record, const LightWanted& wanted) const {
    const auto held = [&record](size_t at) { return record.values[at].data(); };
    uint32_t due = record.known ? ~SameSlots<kLightSlots, true>(held, [&wanted](size_t at) { return &wanted[at]; })
                                : ~0u;
    due |= record.matrix != modelview_ ? 0xFu << 4 * kLightPosition | 0xFu << 4 * kLightDirection : 0u;
    return due & ((1u << 4 * kLightSlots) - 1);
  }
  // Issues each value with a lane of the bits, in the order of kLightNames
  // (ApplyLight gives all while closed), and records them when open; a
  // lane that holds no value is passed over.
  void IssueLight(int32_t light, const LightWanted& wanted, uint32_t lanes);
  // One texture unit: its switches, its binding (0 while not known) with
  // the image whose bind made it current, and its environment.
  struct UnitRecord {
    std::array<Tri, 5> switches{};
    uint32_t bound = 0;
    // Where the bound texture's record was last found in textures_.
    size_t parameters_at = 0;
    const void* image = nullptr;
    std::array<Slot, kEnvSlots> env{};
  };
  // One texture's parameters, by their place in the order of
  // kTextureNames: the wraps and filters in one vector and the border colour
  // in another, each compared whole, then the priority; a bit each for those
  // known.
  struct TextureRecord {
    alignas(16) Words wraps_and_filters{};
    alignas(16) Words border{};
    uint32_t priority = 0;
    uint32_t known = 0;
    uint32_t name = 0;
  };
  // The words of the parameter at i, and how many of them it has.
  static uint32_t* ParameterWords(TextureRecord& record, size_t i) {
    return i < 4 ? &record.wraps_and_filters[i] : i == 4 ? record.border.data() : &record.priority;
  }
  static const uint32_t* ParameterWords(const TextureRecord& record, size_t i) {
    return ParameterWords(const_cast<TextureRecord&>(record), i);
  }
  static size_t ParameterWordCount(size_t i) { return i == 4 ? 4 : 1; }

  // Whether test runs asked for the readback check, and the check itself:
  // each value known compared with the library's answer; a mismatch names
  // the state and aborts.
  static bool CheckRequested();
  void CheckAgainstLibrary();
  // Whether the call must go to the library; records the values when the
  // records are open. Inline: this runs for every value of every state a
  // mesh applies.
  bool Changes(Slot& slot, const void* values, size_t bytes) {
    if (depth_ == 0) return true;
    // Word by word from where the values are: a short copy into a wide
    // buffer read back whole would stall on the store.
    const size_t words = bytes < 16 ? bytes / 4 : 4;
    uint32_t differ = slot.known ? 0u : 1u;
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
      uint32_t word = 0;
      if (i < words) std::memcpy(&word, static_cast<const char*>(values) + 4 * i, 4);
      differ |= word ^ slot.bits[i];
      slot.bits[i] = word;
    }
    slot.known = true;
    return differ != 0;
  }
  // The record of the texture the active unit binds; null while not known.
  TextureRecord* BoundTextureRecord() {
    UnitRecord* unit = ActiveUnit();
    if (unit == nullptr || unit->bound == 0) return nullptr;
    // Where the name was last found, by its hint first (units mostly change
    // textures), without a call.
    TextureRecord* hint = record_hints_[unit->bound % kRecordHints];
    return hint && hint->name == unit->bound ? hint : FindBoundTextureRecord(*unit);
  }
  // Whether the record holds the wraps, the filters and the border colour:
  // two vector compares and one of the bits known.
  static bool ParametersHeld(const TextureRecord& record, Words4 wraps_and_filters, Quad border) {
    constexpr uint32_t kCompared = (1u << 5) - 1;
    Words4 held_wraps, held_border, wanted_border;
    std::memcpy(&held_wraps, record.wraps_and_filters.data(), sizeof held_wraps);
    std::memcpy(&held_border, record.border.data(), sizeof held_border);
    std::memcpy(&wanted_border, &border, sizeof wanted_border);
    const Words4 same = reinterpret_cast<Words4>(held_wraps == wraps_and_filters) &
                        reinterpret_cast<Words4>(held_border == wanted_border);
    return (record.known & kCompared) == kCompared && AllOnes(same);
  }
  // Issues each parameter the record does not hold (every one without a
  // record), in kTextureNames' order.
  void IssueParameters(TextureRecord* record, Words4 wraps_and_filters, Quad border);
  // The same, the record searched for (and made when missing).
  TextureRecord* FindBoundTextureRecord(UnitRecord& unit);
  template <class Call>
  void OnUnit(Slot* slot, const void* values, size_t bytes, Call&& call);
  Slot* EnvSlot(uint32_t name);
  // The unit a per-unit call lands on, selecting it first; kNoUnit when the
  // unit is past those kept. Inline: every per-unit call asks.
  int32_t TargetUnit() const {
    if (!selectable_units_) return 0;
    return wanted_unit_ != kNoUnit ? wanted_unit_ : unit_;
  }
  // Kept in active_: every per-unit call asks, several times for each
  // texture applied.
  UnitRecord* ActiveUnit() const { return active_; }
  // Finds the active unit's record again; called wherever the opening, the
  // units' selectability, the selection wanted or the library's unit change.
  void Retarget() {
    const int32_t unit = TargetUnit();
    active_ = depth_ > 0 && unit >= 0 && unit < kUnits ? &units_[static_cast<size_t>(unit)] : nullptr;
    unit_due_ = selectable_units_ && wanted_unit_ != kNoUnit && unit_ != wanted_unit_;
  }
  // Issues the unit selection put off, unless the library has that unit;
  // none is while closed. Inline: every per-unit call that issues asks.
  void RealizeUnit() {
    if (unit_due_) IssueUnitSelection();
  }
  void IssueUnitSelection();
  int32_t TargetClientUnit() const {
    if (!selectable_client_units_) return 0;
    return wanted_client_unit_ != kNoUnit ? wanted_client_unit_ : client_unit_;
  }
  // The array's record (the coordinates' that of the unit the call lands
  // on); null for an array or unit not kept.
  Tri* ClientEntry(uint32_t array) {
    if (array == kTexCoordArrayName) {
      const int32_t unit = TargetClientUnit();
      return unit >= 0 && unit < kUnits ? &texcoord_arrays_[static_cast<size_t>(unit)] : nullptr;
    }
    const uint32_t i = array - kVertexArrayName;
    return i < client_arrays_.size() ? &client_arrays_[i] : nullptr;
  }
  // Issues the array's switch, recording it when open.
  void IssueClientArray(uint32_t array, bool on);
  void RealizeClientUnit();
  // The active unit's switch; null for a unit not kept.
  Tri* UnitSwitch(int32_t index);
  void Recorded(Field field, bool on);
  void NoteSwitch(Field field, bool on);
  // The front material colours tracking follows now, one bit each from
  // emission; what the records do not know they ask the library.
  uint32_t TrackedColors();
  // Those the tracking mode names, whether tracking is on or not; all four
  // while the mode is not known.
  uint32_t ColorsOfMode() const;
  // The tracked colours' values are the current colour's, not known here.
  void ForgetTracked();
  // Issues the owed colours tracking no longer follows.
  void RepayMaterial();
  void ForgetFields(Field first, Field end);
  void ForgetClient();
  void ForgetPopped(uint32_t mask);
  uint64_t FreshMatrix() { return ++matrices_; }
  void BoundOnUnit(uint32_t name, const void* image) {
    if (UnitRecord* unit = ActiveUnit()) {
      unit->bound = name;
      unit->image = image;
    }
  }
  void ForgetParameters(uint32_t name);
  void ForgetEnvironment();
  // ImageBound, the library asked for the name or records forgotten.
  void ImageBoundOtherwise(const void* image, const uint32_t* texture, bool parameters, bool environment);

  int32_t depth_ = 0;
  GLStateCache* tracked_before_ = nullptr;
  bool selectable_units_ = false, selectable_client_units_ = false;
  std::array<Slot, kFields> fields_{};
  std::array<LightRecord, 8> lights_{};
  // The lights' switches, packed: a mesh's lights past its own are checked
  // off all at once.
  alignas(8) std::array<Tri, 8> light_on_{};
  std::array<UnitRecord, kUnits> units_{};
  std::vector<TextureRecord> textures_;
  // Each record's texture name, in the records' order: searched densely,
  // as a mesh's bind leaves the texture's record to be found.
  std::vector<uint32_t> texture_names_;
  // By a name's low bits, the record last found for it: a hint, checked
  // against the record's name before use, and dropped whenever records move.
  static constexpr uint32_t kRecordHints = 64;
  std::array<TextureRecord*, kRecordHints> record_hints_{};
  std::array<Tri, 3> client_arrays_{};
  std::array<Tri, kUnits> texcoord_arrays_{};
  int32_t unit_ = kNoUnit, wanted_unit_ = kNoUnit, client_unit_ = kNoUnit, wanted_client_unit_ = kNoUnit;
  // The record of the unit a per-unit call lands on; null while closed or
  // for a unit not kept (see Retarget).
  UnitRecord* active_ = nullptr;
  // Whether a unit selection is put off: the library's unit is not the one
  // wanted (see Retarget).
  bool unit_due_ = false;
  uint32_t matrix_mode_ = 0;
  uint64_t modelview_ = 0, matrices_ = 0;
  std::vector<uint64_t> saved_modelviews_;
  // The masks of the attribute pushes the seam reported, innermost last.
  std::vector<uint32_t> pushed_masks_;
  // Material colours asked for while tracking followed them, one bit each
  // from emission, with the values asked for.
  uint32_t owed_colors_ = 0;
  std::array<std::array<float, 4>, 4> owed_values_{};
  // What the library answered about tracking while the records did not
  // know it; kept apart from them, so that the answer leaves no call out.
  Tri seen_tracking_ = kUnknown;
  Slot seen_tracking_mode_;
};
