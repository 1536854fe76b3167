// What the OpenGL renderer has set in the library, so that a call that would
// change nothing is left out. It is trusted only while open (the renderer
// opens it around a tree's draw) and starts each opening knowing nothing;
// closed, every call goes straight to the library, in the order it comes.
// Code that changes the library behind it either reports what it did (the
// drawing seam does, through Track) or makes the cache forget.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class GLStateCache {
 public:
  static constexpr int32_t kUnits = 4;

  // The values each state kind's application reads and sets, one group per
  // kind; the rest (scissor, stencil, programs, arrays, buffers, matrices)
  // in kOtherGroup.
  enum Group : uint8_t {
    kAlphaGroup, kBlendingGroup, kDitherGroup, kCullGroup, kFogGroup, kLightGroup, kMaterialGroup,
    kPolygonOffsetGroup, kShadeGroup, kTextureGroup, kVertexColorGroup, kWireframeGroup, kZBufferGroup,
    kOtherGroup, kGroups
  };
  // Raised whenever a value of the group is issued, reported by the seam
  // or forgotten: while it stays the same, the library holds what the cache
  // knew of the group when it was read.
  uint64_t Generation(Group group) const { return generations_[group]; }
  // Raised by every call the cache sends to the library and every change
  // to what it knows, of any group.
  uint64_t Activity() const { return activity_; }
  // A call the renderer sent itself, or outside code it ran.
  void Untracked() { ++activity_; }
  // Which model-view matrix the library holds, as far as the cache knows:
  // the same number while it is the same matrix.
  uint64_t ModelviewId() const { return modelview_; }

  // Opening nests; the outermost opening arms the cache, with whether the
  // library selects units of the server and of the client arrays. Each
  // opening and closing forgets everything; closing first issues any
  // pending unit.
  void Open(bool selectable_units, bool selectable_client_units);
  void Close();
  bool IsOpen() const { return depth_ > 0; }

  void Forget();
  // A texture deleted: its parameters, and every unit's binding (a deleted
  // texture leaves its units bound to none).
  void ForgetTexture(uint32_t name);
  // What a bind set behind the cache: the parameters of one texture, the
  // active unit's environment.
  void ForgetParameters(uint32_t name);
  void ForgetEnvironment();
  // Issues a unit selection that was put off, so that outside code finds
  // the units the renderer asked for.
  void Settle();

  // Capabilities; those of texturing are the active unit's.
  void SetEnabled(uint32_t capability, bool on);
  void SetClientArray(uint32_t array, bool on);
  // A later call on the unit selects it; Now selects at once.
  void SelectUnit(int32_t unit);
  void SelectUnitNow(int32_t unit);
  void SelectClientUnit(int32_t unit);

  void MatrixMode(uint32_t mode);
  void PushMatrix();
  void PopMatrix();
  void MultMatrix(const float* m);
  void LoadIdentity();

  void FrontFace(uint32_t mode);
  void CullFace(uint32_t face);
  void ShadeModel(uint32_t mode);
  void PolygonMode(uint32_t mode);
  void DepthFunc(uint32_t func);
  void DepthMask(bool write);
  void AlphaFunc(uint32_t func, float reference);
  void BlendFunc(uint32_t source, uint32_t destination);
  void BlendEquation(uint32_t equation);
  void BlendColor(float r, float g, float b, float a);
  void ColorMaterial(uint32_t face, uint32_t mode);
  void PolygonOffset(float scale, float bias);
  void Hint(uint32_t target, uint32_t mode);
  // A front material colour. While colour tracking follows it the library
  // ignores it; it is kept and issued once tracking no longer follows it
  // (tracking switched off, or another colour tracked), so a mesh drawn
  // without tracking after one with it gets its own material.
  void Material(uint32_t name, const float* rgba);
  void Shininess(float value);
  void LightModelAmbient(const float* rgba);
  void LightModelColorControl(int32_t control);
  // A position or direction is kept with the model-view matrix it went
  // through: under another matrix the library holds another value.
  void LightVector(int32_t light, uint32_t name, const float* xyzw);
  void LightScalar(int32_t light, uint32_t name, float value);
  void Fog(uint32_t name, float value);
  void FogColor(const float* rgba);
  void FogMode(int32_t mode);
  // The active unit's environment.
  void TexEnv(uint32_t name, int32_t value);
  void TexEnv(uint32_t name, float value);
  void TexEnvColor(const float* rgba);
  // The bound texture's parameters; TextureBound says which one that is.
  void TextureBound(uint32_t name);
  // A bind made here, and the active unit's coordinate generation mode.
  void BindTexture(uint32_t name);
  void TexGenMode(uint32_t coordinate, int32_t mode);
  // Within one opening an image binds the same texture each time: a second
  // bind of it on the same unit, with nothing bound there since, is left
  // out. ImageBound records the image of the bind just made (null for none).
  bool IsImageBound(const void* image) const;
  void ImageBound(const void* image);
  void TexParameter(uint32_t name, int32_t value);
  void TexParameter(uint32_t name, float value);
  void TexParameterColor(const float* rgba);
  void ArrayBuffer(uint32_t name);

  // What the drawing seam did on its own, while this cache tracks it.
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

 private:
  struct Slot {
    bool known = false;
    uint64_t matrix = 0;
    std::array<uint32_t, 4> bits{};
  };
  enum Tri : uint8_t { kUnknown, kOff, kOn };
  static constexpr int32_t kNoUnit = -1;
  static constexpr int32_t kLightSlots = 10;
  static constexpr int32_t kEnvSlots = 18;
  static constexpr int32_t kTextureSlotCount = 6;
  enum Single : int32_t {
    kFrontFace, kCullFace, kShadeModel, kPolygonMode, kDepthFunc, kDepthMask, kAlphaFunc, kBlendFunc,
    kBlendEquation, kBlendColor, kColorMaterial, kPolygonOffset, kFogHint, kPerspectiveHint, kModelAmbient,
    kColorControl, kFogStart, kFogEnd, kFogDensity, kFogColor, kFogMode, kEmission, kAmbient, kDiffuse,
    kSpecular, kShininess, kArrayBuffer, kSingles
  };
  struct TextureSlots {
    uint32_t name = 0;
    std::array<Slot, kTextureSlotCount> slots{};
  };

  // Whether test runs asked for the readback check, and the check itself:
  // each value known compared with the library's answer; a mismatch names
  // the state and aborts.
  static bool CheckRequested();
  void CheckAgainstLibrary();
  // Whether the call must go to the library; records the values when the
  // cache is open.
  bool Changes(Group group, Slot& slot, const void* values, size_t bytes, uint64_t matrix = 0);
  bool ChangesSingle(Single which, const void* values, size_t bytes);
  static Group SingleGroup(Single which);
  // The group of a capability; that of texturing for the per-unit ones.
  static Group CapabilityGroup(uint32_t capability);
  void Touch(Group group) {
    ++generations_[group];
    ++activity_;
  }
  void TouchAll();
  Slot* TextureSlot(uint32_t name);
  template <class Call>
  void OnUnit(Slot* slot, const void* values, size_t bytes, Call&& call);
  Slot* EnvSlot(uint32_t name);
  // The unit a per-unit call lands on, selecting it first; kNoUnit when the
  // unit is past those kept.
  int32_t TargetUnit() const;
  void RealizeUnit();
  int32_t TargetClientUnit() const;
  void RealizeClientUnit();
  // The entry of a capability on a unit; null for one not kept.
  Tri* Capability(uint32_t capability, int32_t unit);
  void ForgetMaterial();
  // The front material colours tracking follows now, one bit each from
  // emission; what the cache does not know it asks the library.
  uint32_t TrackedColors();
  // Those the tracking mode names, whether tracking is on or not; all four
  // while the mode is not known.
  uint32_t ColorsOfMode() const;
  // The tracked colours' values are the current colour's, not known here.
  void ForgetTracked();
  // Issues the owed colours tracking no longer follows.
  void RepayMaterial();
  void ForgetClient();
  void ForgetPopped(uint32_t mask);
  uint64_t FreshMatrix() { return ++matrices_; }
  // The model-view matrix's identity under the stack operations.
  void Pushed();
  void Popped();
  void Changed();

  int32_t depth_ = 0;
  GLStateCache* tracked_before_ = nullptr;
  bool selectable_units_ = false, selectable_client_units_ = false;
  std::array<Tri, 32> capabilities_{};
  std::array<std::array<Tri, 5>, kUnits> unit_capabilities_{};
  std::array<Tri, 3> client_arrays_{};
  std::array<Tri, kUnits> texcoord_arrays_{};
  int32_t unit_ = kNoUnit, wanted_unit_ = kNoUnit, client_unit_ = kNoUnit, wanted_client_unit_ = kNoUnit;
  uint32_t matrix_mode_ = 0;
  uint64_t modelview_ = 0, matrices_ = 0;
  std::vector<uint64_t> saved_modelviews_;
  // The masks of the attribute pushes the seam reported, innermost last.
  std::vector<uint32_t> pushed_masks_;
  std::array<Slot, kSingles> singles_{};
  // Material colours asked for while tracking followed them, one bit each
  // from emission, with the values asked for.
  uint32_t owed_colors_ = 0;
  std::array<std::array<float, 4>, 4> owed_values_{};
  // What the library answered about tracking while the cache did not know
  // it; kept apart from what the cache knows, so that the answer leaves no
  // call out.
  Tri seen_tracking_ = kUnknown;
  Slot seen_tracking_mode_;
  std::array<std::array<Slot, kLightSlots>, 8> lights_{};
  std::array<std::array<Slot, kEnvSlots>, kUnits> env_{};
  // Per unit: the texture bound (0 while not known) and the image whose
  // bind made it current.
  std::array<uint32_t, kUnits> bound_{};
  std::array<const void*, kUnits> images_{};
  std::vector<TextureSlots> textures_;
  std::array<uint64_t, kGroups> generations_{};
  uint64_t activity_ = 0;
};
