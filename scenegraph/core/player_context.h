// The bridge from scene-graph code to the player: whoever works on a scene
// (the scene player drawing or exporting, the importer loading, binding or
// saving) fills a PlayerContext of its own and publishes it for the length
// of that call through a PlayerContextScope. Controllers, images and the
// renderer read the published one; outside such a call there is none.
#pragma once
#include <cstdint>
#include <cstring>

#include "scenegraph/math/matrix4f.h"

class DeviceContextC;
class FileInterfaceC;
class GraphicsDeviceC;
class SceneParamSetC;
class TimeContextC;

class PlayerContext {
 public:
  // What the publisher is doing.
  static constexpr int32_t NONE = 0, EXPORT = 1, LOAD = 2, RENDER = 3, SAVE = 4;

  // The five matrices of a frame and the four forms each is kept in.
  enum Matrix : int32_t { WORLD = 0, VIEW, PROJECTION, WORLD_VIEW, WORLD_VIEW_PROJECTION, kMatrixCount };
  enum Form : int32_t { PLAIN = 0, TRANSPOSED, INVERSE, INVERSE_TRANSPOSED, kFormCount };

  PlayerContext() = default;
  PlayerContext(const PlayerContext&) = delete;
  PlayerContext& operator=(const PlayerContext&) = delete;

  // Export or bind (an import, a scene change).
  void InitForExport(FileInterfaceC* files, TimeContextC* time_context);
  void InitForRender(GraphicsDeviceC* graphics_device, TimeContextC* time_context, DeviceContextC* devices);
  void InitForLoad();
  void InitForSave();

  // Stores the ticks and, with a time context, the time in seconds they give.
  void SetTicks(int32_t new_ticks);
  // Seconds as ticks of the time context, truncated; 0 without one.
  int32_t SecondsToTicks(float seconds) const;

  // Stores m (row-major) with its transpose, inverse (zeros when singular)
  // and the inverse's transpose. The three are worked out when first asked
  // for: a mesh's draw sets its world matrix, and few readers want them.
  void SetMatrix(Matrix which, const Matrix4f& m);
  // The same from the transposed form, as OpenGL hands a matrix out.
  void SetMatrixFromTransposed(Matrix which, const Matrix4f& transposed);
  // Both forms at once, from a caller that made the transpose anyway (a
  // mesh's draw hands it to the library): only the inverses stay to work out.
  // Inline: every mesh drawn calls it.
  void SetMatrixWithTransposed(Matrix which, const Matrix4f& m, const float (&transposed)[16]) {
    if (which < 0 || which >= kMatrixCount) return;
    matrices_[PLAIN][which] = m;
    std::memcpy(matrices_[TRANSPOSED][which].m, transposed, sizeof transposed);
    stale_[which] = (1u << INVERSE) | (1u << INVERSE_TRANSPOSED);
  }
  const Matrix4f& Get(Matrix which, Form form = PLAIN) const {
    if (stale_[which] & (1u << form)) Derive(which, form);
    return matrices_[form][which];
  }

  // The published context, null while nobody works on a scene.
  static PlayerContext* Current() { return current_; }

  int32_t kind = NONE;
  // Seconds; 0 unless rendering.
  float time = 0.0f;
  int32_t ticks = 0;
  FileInterfaceC* fileInterface = nullptr;
  GraphicsDeviceC* device = nullptr;
  TimeContextC* timeContext = nullptr;
  DeviceContextC* deviceContext = nullptr;
  SceneParamSetC* parameterSet = nullptr;

  // The camera's location, w = 1.
  float eyePosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};

 private:
  friend class PlayerContextScope;
  void Derive(Matrix which, Form form) const;
  // By form, then by matrix: World, View, Projection, WorldView and
  // WorldViewProjection, then their transposes, inverses and inverse
  // transposes; a set bit of a matrix's entry marks a form not yet derived.
  mutable Matrix4f matrices_[kFormCount][kMatrixCount];
  mutable uint8_t stale_[kMatrixCount] = {};
  void Reset(int32_t new_kind);
  static PlayerContext* current_;
};

// Publishes a context for its own lifetime and then puts back the one that
// was published before, so that a nested publisher (a composition drawn
// into an image in the middle of a frame) leaves the outer one in place.
class PlayerContextScope {
 public:
  explicit PlayerContextScope(PlayerContext* context) : previous_(PlayerContext::current_) {
    PlayerContext::current_ = context;
  }
  ~PlayerContextScope() { PlayerContext::current_ = previous_; }
  PlayerContextScope(const PlayerContextScope&) = delete;
  PlayerContextScope& operator=(const PlayerContextScope&) = delete;

 private:
  PlayerContext* previous_;
};
