/*
 * Animates a three-part value by running one sub-track per axis and then combining the results.
 * The sub-tracks leave their values in the compound's own fields, which they reach through
 * FindParameter, and a write function carries the fields into the controlled object's member. The
 * shared base knows the fields only as three untyped pointers with one kind; each derived class
 * supplies these and its write function on construction. Sub-tracks must run before the write, or
 * the member would lag one update behind.
 */
#include "scenegraph/animation/compound_vind_controllers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/axis_order.h"

QB_OBJECT_ENROLL(EulerVindController)
QB_OBJECT_ENROLL(IVector3VindController)

namespace {

// The rotation by angle about axis 0 (X), 1 (Y) or 2 (Z).
Matrix3f AxisRotation(int axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  switch (axis) {
    case 0: return {1, 0, 0, 0, c, -s, 0, s, c};
    case 1: return {c, 0, s, 0, 1, 0, -s, 0, c};
    default: return {c, -s, 0, s, c, 0, 0, 0, 1};
  }
}

// A null track gives null here too, so callers need one test for both a missing and an unkeyed
// sub-track.
KeyedVindController* Keyed(VindController* track) { return dynamic_cast<KeyedVindController*>(track); }

}  // namespace

// --- CompoundVindController ---

CompoundVindController::CompoundVindController(ParamKind axis_kind, void* x, void* y, void* z,
                                               WriteMemberFunction write_member)
    : axisKind_(axis_kind), axisFields_{x, y, z}, writeMember_(write_member) {
  SetSubTracks({nullptr, nullptr, nullptr});
}

VindController* CompoundVindController::SubTrack(int32_t axis) const {
  VindController* track = GetSubTrack(axis);
  if (track == nullptr || track == this || dynamic_cast<const CompoundVindController*>(track)) return nullptr;
  return track;
}

void CompoundVindController::ComputeTimeRange() {
  // Both ends start beyond every time, so that keys all before 0 s keep
  // their own maximum.
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int32_t axis = 0; axis < 3; ++axis) {
    VindController* track = SubTrack(axis);
    if (track == nullptr) continue;
    // The sub-track's own range must be refreshed before it is read. Ranges 0 to 2 and 1 to 5
    // combine to 0 to 5.
    track->ComputeTimeRange();
    lo = std::min(lo, track->minTime);
    hi = std::max(hi, track->maxTime);
  }
  minTime = lo;
  maxTime = hi;
}

bool CompoundVindController::Update(float time) {
  if (!active || !PlayerLink()) return false;
  for (int32_t axis = 0; axis < 3; ++axis) {
    // A missing sub-track leaves its field at the last value set or loaded, and that value still
    // goes into the member.
    if (VindController* track = SubTrack(axis)) track->Update(time);
  }
  if (GetObject() != nullptr) writeMember_(*this);
  return false;
}

void* CompoundVindController::FindParameter(int32_t id, ParamKind kind) {
  // The caller gets an untyped pointer, so the kind must match exactly: 993 asked for as Float
  // answers the Y angle of an Euler compound but null on an integer one.
  if (id >= X_PARAMETER && id <= Z_PARAMETER) return kind == axisKind_ ? axisFields_[id - X_PARAMETER] : nullptr;
  return VindController::FindParameter(id, kind);
}

std::string CompoundVindController::AxisTrackName(int32_t axis) const {
  if (GetName() == nullptr) return "? X";
  static constexpr const char* kSuffix[3] = {" X", " Y", " Z"};
  if (axis < 0 || axis > 2) return std::string();
  return std::string(GetName()) + kSuffix[axis];
}

RawKeys* CompoundVindController::SubTrackRawKeys(int32_t axis) const {
  KeyedVindController* track = Keyed(SubTrack(axis));
  return track ? track->GetRawKeys() : nullptr;
}

void CompoundVindController::SetSubTrackRawKeys(int32_t axis, std::unique_ptr<RawKeys> keys) const {
  // The keys arrive by value, so without a keyed sub-track they are freed on return.
  if (KeyedVindController* track = Keyed(SubTrack(axis))) track->SetRawKeys(std::move(keys));
}

void CompoundVindController::SetSubTrackKeyType(int32_t axis, int32_t type) const {
  if (VindController* track = SubTrack(axis)) track->SetKeyType(type);
}

int32_t CompoundVindController::SubTrackKeyType(int32_t axis) const {
  const VindController* track = SubTrack(axis);
  return track ? track->GetKeyType() : 0;
}

// --- EulerVindController ---

Quaternion EulerVindController::Rotation(uint8_t order, float x, float y, float z) {
  const int row = order < AXIS_ORDER_COUNT ? order : 0;
  const float angles[3] = {x, y, z};
  Matrix3f m = Matrix3f::IDENTITY;
  for (int i = 0; i < 3; ++i) {
    const int axis = AXIS_ORDER[row][i];
    // Multiplying from the left makes the first axis of the row act first: a row X, Y, Z builds Rz
    // * Ry * Rx. The angle is picked by axis, not by position in the row.
    m = AxisRotation(axis, angles[axis]) * m;
  }
  return Quaternion::FromMatrix3(m);
}

EulerVindController::EulerVindController()
    : CompoundVindController(ParamKind::Float, &angleX, &angleY, &angleZ, &EulerVindController::WriteMember) {}

void EulerVindController::WriteMember(CompoundVindController& compound) {
  auto& self = static_cast<EulerVindController&>(compound);
  // Update has already checked that the object exists. An object that does not answer the ID as a
  // quaternion is left unchanged.
  if (auto* member = static_cast<Quaternion*>(self.GetObject()->FindParameter(self.GetParamID(), ParamKind::Quaternion)))
    *member = Rotation(self.axisOrder, self.angleX, self.angleY, self.angleZ);
}

constexpr auto EulerVindController::Fields() {
  // The order here is the order in the stream, so rearranging it changes the stored format. The
  // deduced return type also requires this definition to precede its uses below.
  return StreamFields(Dumped("ordering =", &EulerVindController::axisOrder), &EulerVindController::angleX,
                      &EulerVindController::angleY, &EulerVindController::angleZ);
}

// The stream base is VindController, as the shared compound class has no stream part of its own.
QB_STREAM_FIELDS_ONLY(EulerVindController, VindController, Fields())

int32_t EulerVindController::MemoryBytes() const { return ObjectMemoryBytes<EulerVindController>(*this); }

QB_STREAM_DUMP_ONLY(EulerVindController, VindController, Fields())

// --- IVector3VindController ---

IVector3VindController::IVector3VindController()
    : CompoundVindController(ParamKind::Int32, &x, &y, &z, &IVector3VindController::WriteMember) {}

void IVector3VindController::WriteMember(CompoundVindController& compound) {
  auto& self = static_cast<IVector3VindController&>(compound);
  // An Int3 parameter is written as three consecutive integers, so the pointer must lead to room
  // for all three.
  if (auto* member = static_cast<int32_t*>(self.GetObject()->FindParameter(self.GetParamID(), ParamKind::Int3))) {
    member[0] = self.x;
    member[1] = self.y;
    member[2] = self.z;
  }
}

constexpr auto IVector3VindController::Fields() {
  return StreamFields(&IVector3VindController::x, &IVector3VindController::y, &IVector3VindController::z);
}

QB_STREAM_FIELDS_ONLY(IVector3VindController, VindController, Fields())

int32_t IVector3VindController::MemoryBytes() const { return ObjectMemoryBytes<IVector3VindController>(*this); }

DumpTree* IVector3VindController::BuildDumpTree(bool expand) {
  return DumpPart<IVector3VindController, VindController>(this, expand);
}
