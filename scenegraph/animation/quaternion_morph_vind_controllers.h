// The timeline controllers that keep a player-side track of their own
// instead of publishing a parameter: a rotation member driven through a
// QuatTrackC, and a geometry's vertices blended from morph targets through
// a ChannelTrackC. Each builds its track from its raw keys when the scene's
// player resources are bound, or on its first update when nothing built or
// loaded one (a composition loaded from its own chunks binds nothing), and
// keeps the raw keys so that a saved scene still holds them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "scenegraph/animation/channel_track.h"
#include "scenegraph/animation/quat_track.h"
#include "scenegraph/animation/scalar_vind_controllers.h"

// Raw-key record of the rotation track, the same for every key type.
struct QuatRawKey {
  float time;
  float w, x, y, z;
  int32_t spins;
  float easeIn, easeOut, tension, continuity, bias;
};
static_assert(sizeof(QuatRawKey) == 44);
inline constexpr RawKeySizes kQuatKeySizes = {44, 44, 44, 44};

// The raw keys of the morph track: per key its time, the seven tangent
// floats and one weight per morph target.
struct MorphRawKey {
  float time = 0.0f;
  float tension = 0.0f, continuity = 0.0f, bias = 0.0f;
  float inA = 0.0f, inB = 0.0f, outA = 0.0f, outB = 0.0f;
  std::vector<float> weights;
};
using MorphRawKeys = std::vector<MorphRawKey>;

class QuaternionVindController : public KeyedVindController {
  QB_OBJECT_STREAMED(QuaternionVindController)

  QuaternionVindController() = default;

  virtual QuatTrackC* GetTrack() const { return track_.get(); }
  // Takes the track; null drops it.
  virtual void SetTrack(std::unique_ptr<QuatTrackC> track) { track_ = std::move(track); }

  // Builds the own track; there is no parameter to hand out, so always null.
  ParamC* BuildPlayerParameter() override;
  // Nothing is published.
  int32_t ExportParameters(PlayerContext*) override { return 0; }
  // With the player link and raw keys: builds the track; 1 when nothing
  // was built, else 0. The raw keys stay.
  int32_t BindPlayerResources(PlayerContext* context) override;
  // Chunk 0 holding, with the player link and a track, the track's chunks.
  int32_t SavePlayerData(FileSaverC& saver) override;
  int32_t LoadPlayerData(FileLoaderC& loader) override;
  bool Update(float time) override;

 protected:
  ~QuaternionVindController() override = default;

 private:
  // The track from the raw keys (empty when the timing check fails); false
  // when nothing was built.
  bool BuildTrack();

  std::unique_ptr<QuatTrackC> track_;
};

class MorphVindController : public VindController {
  QB_OBJECT_LINKED(MorphVindController)

  MorphVindController() = default;

  virtual MorphRawKeys* GetRawKeys() const { return rawKeys_.get(); }
  // Takes the keys; null drops them.
  virtual void SetRawKeys(std::unique_ptr<MorphRawKeys> keys) { rawKeys_ = std::move(keys); }
  virtual ChannelTrackC* GetTrack() const { return track_.get(); }
  virtual void SetTrack(std::unique_ptr<ChannelTrackC> track) { track_ = std::move(track); }
  // The vertex sets to blend, in target order. Counted: a target the scene
  // stream also holds dies once, with its last holder.
  virtual MorphTargets& Targets() { return targets_; }

  void ComputeTimeRange() override;
  ParamC* BuildPlayerParameter() override;
  bool ReservedQuery() override { return false; }
  int32_t ExportParameters(PlayerContext*) override { return 0; }
  int32_t BindPlayerResources(PlayerContext* context) override;
  int32_t SavePlayerData(FileSaverC& saver) override;
  int32_t LoadPlayerData(FileLoaderC& loader) override;
  bool Update(float time) override;

 protected:
  ~MorphVindController() override = default;

 private:
  bool BuildTrack();
  int32_t TargetCount() const { return static_cast<int32_t>(targets_.size()); }
  // The counted target links after the keys.
  static constexpr auto TargetLinks();

  std::unique_ptr<MorphRawKeys> rawKeys_;
  std::unique_ptr<ChannelTrackC> track_;
  MorphTargets targets_;
};
