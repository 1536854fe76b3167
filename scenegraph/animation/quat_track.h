// The player-side rotation track of a quaternion timeline controller: keys
// of a rotation, Kochanek-Bartels parameters, ease and extra spins at player
// ticks. Prepare turns them into tangent rotations; Evaluate interpolates by
// slerp (kind 2) or by eased spherical quadrangles (any other kind). Stored
// as player data in the composition's chunks; not a scene-graph object.
// The order of the virtual operations is fixed.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/animation/key_track.h"

#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector3f.h"

class FileLoaderC;
class FileSaverC;

class QuatKeyC {
 public:
  // The stored record of a key.
  static constexpr uint32_t kRecordBytes = 44;

  QuatKeyC() = default;
  QuatKeyC(const QuatKeyC&) = delete;
  QuatKeyC& operator=(const QuatKeyC&) = delete;
  virtual ~QuatKeyC() = default;

  virtual Quaternion Value() const { return value_; }
  virtual void SetValue(const Quaternion& value) { value_ = value; }
  virtual Quaternion InTangent() const { return inTangent_; }
  virtual void SetInTangent(const Quaternion& q) { inTangent_ = q; }
  virtual Quaternion OutTangent() const { return outTangent_; }
  virtual void SetOutTangent(const Quaternion& q) { outTangent_ = q; }
  virtual Vector3f Axis() const { return axis_; }
  virtual void SetAxis(const Vector3f& axis) { axis_ = axis; }
  virtual float GetAngle() const { return angle_; }
  virtual void SetAngle(float angle) { angle_ = angle; }
  virtual int32_t GetSpins() const { return spins_; }
  virtual void SetSpins(int32_t spins) { spins_ = spins; }
  virtual int32_t GetTime() const { return time_; }
  virtual void SetTime(int32_t time) { time_ = time; }
  virtual float GetEaseIn() const { return easeIn_; }
  virtual float GetEaseOut() const { return easeOut_; }
  virtual float GetTension() const { return tension_; }
  virtual float GetContinuity() const { return continuity_; }
  virtual float GetBias() const { return bias_; }
  virtual void SetEaseIn(float v) { easeIn_ = v; }
  virtual void SetEaseOut(float v) { easeOut_ = v; }
  virtual void SetTension(float v) { tension_ = v; }
  virtual void SetContinuity(float v) { continuity_ = v; }
  virtual void SetBias(float v) { bias_ = v; }
  // The 44-byte record: value, time, ease in and out, tension, continuity,
  // bias, spins. Tangents, axis and angle are Prepare's.
  virtual int Save(FileSaverC* saver);
  virtual int Load(FileLoaderC* loader);

 private:
  Quaternion value_;
  Quaternion inTangent_;
  Quaternion outTangent_;
  Vector3f axis_{0.0f, 0.0f, 0.0f};
  float angle_ = 0.0f;
  int32_t spins_ = 0;
  float easeIn_ = 0.0f;
  float easeOut_ = 0.0f;
  float tension_ = 0.0f;
  float continuity_ = 0.0f;
  float bias_ = 0.0f;
  int32_t time_ = 0;
};

class QuatTrackC : public KeyTrack<QuatKeyC> {
 public:
  // The kind that interpolates by slerp; any other uses eased squad.
  static constexpr int32_t kLinearKind = 2;

  explicit QuatTrackC(int32_t kind) : KeyTrack(kind) {}

  QuatKeyC* AddKey() override;
  // Axis, angle and both tangents of every key.
  void Prepare() override;
  // The rotation at the ticks; the identity without keys. Ticks outside the
  // keys repeat on a side of type 2 or 3, else give that end's key.
  virtual Quaternion Evaluate(int32_t ticks) const;
  virtual void SetKind(int32_t kind) { kind_ = kind; }
  virtual int32_t GetKind() const { return kind_; }
  // The two chunks; the result of the last write.
  virtual int Save(FileSaverC* saver);
  // The sub-chunks of the enclosing chunk; at its end the keys are sorted
  // and prepared. 5 for a key count beyond the chunk's bytes or a short
  // record; the reader's code when a chunk cannot be read.
  virtual int Load(FileLoaderC* loader);
  // Destroys the track.
  virtual void Release() { delete this; }

  // The segment parameter u eased by the left key's ease out a and the
  // right key's ease in b.
  static float Ease(float u, float a, float b);

 private:
  // Tangents of key k from its neighbours (null when missing).
  static void PrepareKey(QuatKeyC& key, const QuatKeyC* previous, const QuatKeyC* next);
};
