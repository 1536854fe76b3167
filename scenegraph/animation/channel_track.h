// The player-side key track of a morph timeline controller. Its keys either
// name one morph target (IntChannelKeyC, kind 2) or weigh every target
// (FloatsChannelKeyC, kind 4); between keys the track blends with cubic
// Hermite weights whose tangents combine neighbouring keys by factors each
// key carries. Evaluate writes the blend into a geometry's vertices. Stored
// as player data in the composition's chunks; not a scene-graph object.
// The order of the virtual operations is fixed.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/animation/key_track.h"

#include "scenegraph/core/counted_ref.h"

class FileLoaderC;
class FileSaverC;
class Geometry;
class SmartVector3fDataContainer;

using MorphTargets = std::vector<CountedRef<SmartVector3fDataContainer>>;

class ChannelKeyC {
 public:
  // The stored fields every key has: the time and seven floats.
  static constexpr uint32_t kBaseRecordBytes = 32;

  ChannelKeyC() = default;
  ChannelKeyC(const ChannelKeyC&) = delete;
  ChannelKeyC& operator=(const ChannelKeyC&) = delete;
  virtual ~ChannelKeyC() = default;

  virtual int32_t GetTime() const { return time_; }
  virtual void SetTime(int32_t time) { time_ = time; }
  virtual float GetTension() const { return tension_; }
  virtual void SetTension(float v) { tension_ = v; }
  virtual float GetContinuity() const { return continuity_; }
  virtual void SetContinuity(float v) { continuity_ = v; }
  virtual float GetBias() const { return bias_; }
  virtual void SetBias(float v) { bias_ = v; }
  virtual float GetInA() const { return inA_; }
  virtual void SetInA(float v) { inA_ = v; }
  virtual float GetInB() const { return inB_; }
  virtual void SetInB(float v) { inB_ = v; }
  virtual float GetOutA() const { return outA_; }
  virtual void SetOutA(float v) { outA_ = v; }
  virtual float GetOutB() const { return outB_; }
  virtual void SetOutB(float v) { outB_ = v; }
  // The time and the seven floats in field order; value_count is for the
  // kinds with a value.
  virtual int Save(FileSaverC* saver, int32_t value_count);
  virtual int Load(FileLoaderC* loader, int32_t value_count);

 private:
  float tension_ = 0.0f;
  float continuity_ = 0.0f;
  float bias_ = 0.0f;
  float inA_ = 0.0f;
  float inB_ = 0.0f;
  float outA_ = 0.0f;
  float outB_ = 0.0f;
  int32_t time_ = 0;
};

// A key naming one morph target.
class IntChannelKeyC : public ChannelKeyC {
 public:
  int Save(FileSaverC* saver, int32_t value_count) override;
  int Load(FileLoaderC* loader, int32_t value_count) override;
  virtual int32_t GetValue() const { return value_; }
  virtual void SetValue(int32_t value) { value_ = value; }

 private:
  int32_t value_ = 0;
};

// A key weighing every morph target, in target order.
class FloatsChannelKeyC : public ChannelKeyC {
 public:
  // value_count weights; 0 for each one the key lacks.
  int Save(FileSaverC* saver, int32_t value_count) override;
  // Clears the weights, then appends value_count of them.
  int Load(FileLoaderC* loader, int32_t value_count) override;
  virtual int32_t ValueCount() const { return static_cast<int32_t>(values_.size()); }
  // 0 outside the array.
  virtual float GetValue(int32_t index) const;
  // Nothing outside the array.
  virtual void SetValue(int32_t index, float value);
  virtual void AppendValue(float value) { values_.push_back(value); }
  virtual std::vector<float>& Values() { return values_; }

 private:
  std::vector<float> values_;
};

class ChannelTrackC : public KeyTrack<ChannelKeyC> {
 public:
  static constexpr int32_t kTargetKind = 2;
  static constexpr int32_t kWeightKind = 4;

  // One key and its weight in the blend at some ticks; key kTargetZero
  // stands for morph target 0 itself.
  static constexpr int32_t kTargetZero = -1;
  struct Contributor {
    int32_t key;
    float weight;
  };

  explicit ChannelTrackC(int32_t kind) : KeyTrack(kind) {}

  ChannelKeyC* AddKey() override;
  // Nothing: every tangent factor comes with the keys.
  void Prepare() override {}
  // Blends the targets into the geometry's vertices at the ticks (already
  // mapped by the out-of-range types). Writes stay within the geometry's
  // vertex quantity, its vertex container and every target used.
  virtual void Evaluate(const MorphTargets* targets, Geometry* geometry, int32_t ticks) const;
  virtual void SetKind(int32_t kind) { kind_ = kind; }
  virtual int32_t GetKind() const { return kind_; }
  // The settings and keys chunks; each key gets value_count.
  virtual int Save(FileSaverC* saver, int32_t value_count);
  // The sub-chunks of the enclosing chunk, keys of the kind then in force;
  // at its end the keys are sorted. 5 for a key count beyond the chunk's
  // bytes; the reader's code when a chunk cannot be read.
  virtual int Load(FileLoaderC* loader, int32_t value_count);
  virtual void Release() { delete this; }

  // The keys that make the blend at the ticks, with their weights; the
  // count used of out. A single key, or ticks before the first, give target
  // 0 (kind 2) or key 0 (otherwise) alone; none without keys.
  int32_t Contributors(int32_t ticks, Contributor (&out)[4]) const;
};
