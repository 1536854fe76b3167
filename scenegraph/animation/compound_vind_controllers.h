// The compound timeline controllers: three ordinary sub-tracks (X, Y, Z)
// write per-axis values into the compound's own fields, under parameter IDs
// 992 to 994, and the compound then writes its member from them: a rotation
// from three Euler angles, or three integers unchanged.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "scenegraph/animation/raw_keys.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/math/quaternion.h"

// What the two share. Not a stream class of its own.
class CompoundVindController : public VindController {
 public:
  // The parameter IDs of the X, Y and Z fields.
  static constexpr int32_t X_PARAMETER = 992;
  static constexpr int32_t Y_PARAMETER = 993;
  static constexpr int32_t Z_PARAMETER = 994;

  // Sub-track axis (0 X, 1 Y, 2 Z), or null when it is missing or is not an
  // ordinary timeline controller: a compound (this one included) never
  // serves as a sub-track, so an update goes one level deep.
  VindController* SubTrack(int32_t axis) const;

  // The widest range of the present sub-tracks' ranges.
  void ComputeTimeRange() override;
  // Builds nothing: each sub-track publishes its own parameter.
  ParamC* BuildPlayerParameter() override { return nullptr; }
  bool ReservedQuery() override { return false; }
  // With the player link: the sub-tracks X, Y, Z in turn, then the member.
  bool Update(float time) override;
  // 992 to 994 answer the X, Y and Z fields; other IDs the ordinary map.
  void* FindParameter(int32_t id, ParamKind kind) override;

  // Writes the controlled object's member from the three fields.
  using WriteMemberFunction = void (*)(CompoundVindController& compound);

 protected:
  // Three empty sub-track entries; the derived class's three fields, their
  // kind and how it writes the controlled object's member from them. Kept
  // as data, not as virtual operations, so that the classes' own operations
  // take the slots right after the timeline controller's.
  CompoundVindController(ParamKind axis_kind, void* x, void* y, void* z, WriteMemberFunction write_member);
  ~CompoundVindController() override = default;

  // The name with " X", " Y" or " Z" for axes 0 to 2, empty for another
  // axis; "? X" for every axis without a name.
  std::string AxisTrackName(int32_t axis) const;

  // The sub-track's raw keys and key type; null, nothing or 0 without it.
  RawKeys* SubTrackRawKeys(int32_t axis) const;
  void SetSubTrackRawKeys(int32_t axis, std::unique_ptr<RawKeys> keys) const;
  void SetSubTrackKeyType(int32_t axis, int32_t type) const;
  int32_t SubTrackKeyType(int32_t axis) const;

 private:
  ParamKind axisKind_;
  void* axisFields_[3];
  WriteMemberFunction writeMember_;
};

// Declares the forwarders of one axis: raw keys and key type of its sub-track.
#define QB_COMPOUND_RAW_KEYS(Axis, index)                                                                     \
  virtual RawKeys* GetRawKeys##Axis() const { return SubTrackRawKeys(index); }                               \
  virtual void SetRawKeys##Axis(std::unique_ptr<RawKeys> keys) const { SetSubTrackRawKeys(index, std::move(keys)); }
#define QB_COMPOUND_KEY_TYPE(Axis, index)                                                     \
  virtual void SetKeyType##Axis(int32_t type) const { SetSubTrackKeyType(index, type); } \
  virtual int32_t GetKeyType##Axis() const { return SubTrackKeyType(index); }

class EulerVindController : public CompoundVindController {
  QB_OBJECT_STREAMED(EulerVindController)

  EulerVindController();

  QB_COMPOUND_RAW_KEYS(X, 0)
  QB_COMPOUND_RAW_KEYS(Y, 1)
  QB_COMPOUND_RAW_KEYS(Z, 2)
  virtual float GetAngleX() const { return angleX; }
  virtual void SetAngleX(float angle) { angleX = angle; }
  virtual float GetAngleY() const { return angleY; }
  virtual void SetAngleY(float angle) { angleY = angle; }
  virtual float GetAngleZ() const { return angleZ; }
  virtual void SetAngleZ(float angle) { angleZ = angle; }
  QB_COMPOUND_KEY_TYPE(X, 0)
  QB_COMPOUND_KEY_TYPE(Y, 1)
  QB_COMPOUND_KEY_TYPE(Z, 2)
  virtual uint8_t& AxisOrder() { return axisOrder; }
  virtual std::string SubTrackName(int32_t axis) const { return AxisTrackName(axis); }

  // The rotation of the three angles about the axes in the order's row of
  // AXIS_ORDER, the first applied first; an order of 6 or more acts as 0.
  static Quaternion Rotation(uint8_t order, float x, float y, float z);

  // Stored as found; rows 0 to 5 of AXIS_ORDER.
  uint8_t axisOrder = 0;
  // Radians.
  float angleX = 0.0f;
  float angleY = 0.0f;
  float angleZ = 0.0f;

 protected:
  ~EulerVindController() override = default;

 private:
  static void WriteMember(CompoundVindController& compound);
  static constexpr auto Fields();
};

class IVector3VindController : public CompoundVindController {
  QB_OBJECT_STREAMED(IVector3VindController)

  IVector3VindController();

  QB_COMPOUND_RAW_KEYS(X, 0)
  QB_COMPOUND_RAW_KEYS(Y, 1)
  QB_COMPOUND_RAW_KEYS(Z, 2)
  virtual int32_t GetX() const { return x; }
  virtual void SetX(int32_t value) { x = value; }
  virtual int32_t GetY() const { return y; }
  virtual void SetY(int32_t value) { y = value; }
  virtual int32_t GetZ() const { return z; }
  virtual void SetZ(int32_t value) { z = value; }
  QB_COMPOUND_KEY_TYPE(X, 0)
  QB_COMPOUND_KEY_TYPE(Y, 1)
  QB_COMPOUND_KEY_TYPE(Z, 2)
  virtual std::string SubTrackName(int32_t axis) const { return AxisTrackName(axis); }

  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

 protected:
  ~IVector3VindController() override = default;

 private:
  static void WriteMember(CompoundVindController& compound);
  static constexpr auto Fields();
};

#undef QB_COMPOUND_RAW_KEYS
#undef QB_COMPOUND_KEY_TYPE
