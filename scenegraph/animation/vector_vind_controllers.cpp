/*
 * Drives a two- or three-float member from vector keys, with one template body for both sizes and
 * VectorKind supplying the player types, record sizes and conversions. BuildPlayerParameter turns
 * the raw keys into a parameter with a key track. Update finds the published parameter and first
 * tries the Bezier curves, whose handles come from the raw keys; when that does not apply it asks
 * the parameter for the value. Either way the result goes into the member.
 */
#include "scenegraph/animation/vector_vind_controllers.h"

#include "engine/model/controller.h"
#include "engine/model/param_kinds.h"
#include "engine/model/value_types.h"
#include "scenegraph/animation/keyed_templates.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"

QB_OBJECT_ENROLL(Vector2VindController)
QB_OBJECT_ENROLL(Vector3VindController)

namespace {

// The player side of an N-component track.
template <int N>
struct VectorKind;

template <>
struct VectorKind<2> {
  using Value = Vector2C;
  using Param = ParamVector2C;
  static constexpr int32_t kTrack = CONTROLLER_VECTOR2;
  static constexpr ParamKind kMember = ParamKind::Float2;
  static constexpr const RawKeySizes& kSizes = kVector2KeySizes;
  static Value Make(const float* v) { return Value(v[0], v[1]); }
  static void Split(const Value& value, float* out) {
    out[0] = value.x;
    out[1] = value.y;
  }
  static Param* New(const char* name) {
    const Value zero(0.0f, 0.0f);
    return new_param_vector2(nullptr, name, &zero, 0, 1, true, &zero, &zero, 0.1f);
  }
};

template <>
struct VectorKind<3> {
  using Value = Vector3C;
  using Param = ParamVector3C;
  static constexpr int32_t kTrack = CONTROLLER_VECTOR3;
  static constexpr ParamKind kMember = ParamKind::Float3;
  static constexpr const RawKeySizes& kSizes = kVector3KeySizes;
  static Value Make(const float* v) { return Value(v[0], v[1], v[2]); }
  static void Split(const Value& value, float* out) {
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
  }
  static Param* New(const char* name) {
    const Value zero(0.0f, 0.0f, 0.0f);
    return new_param_vector3(nullptr, name, &zero, 0, 1, true, &zero, &zero, 0.1f);
  }
};

// Keys set in code with records of another kind are not read as vectors.
template <int N>
bool RecordsFit(const RawKeys& keys) {
  // Each key type has its own expected size: a 36-byte scalar Bezier record is refused for N = 2,
  // where 68 is expected.
  return keys.RecordBytes() == VectorKind<N>::kSizes[static_cast<size_t>(keys.KeyType())];
}

}  // namespace

template <int N>
ParamC* VectorVindController<N>::BuildPlayerParameter() {
  using Kind = VectorKind<N>;
  if (rawKeys_ && !RecordsFit<N>(*rawKeys_)) return nullptr;
  const RawKeys* keys = rawKeys_.get();
  ControllerC* track = this->BuildTrack(Kind::kTrack, [keys](int32_t i, FloatKeyC& key) {
    if (keys->KeyType() == TCB) SetTcb(key, keys->Get<VectorTcbKey<N>>(i));
    // TCB and Bezier records are read through the plain key type too, which works because all
    // three layouts begin with time, reserved and value.
    key.set_values(keys->Get<VectorKey<N>>(i).value);
  });
  if (track == nullptr) return nullptr;
  typename Kind::Param* param = Kind::New(GetName() ? GetName() : "?");
  if (param == nullptr) {
    // Nothing has taken over the track yet, so it must be released here.
    track->release();
    return nullptr;
  }
  // The parameter starts with the member's current value; without the member it keeps the zero
  // from New.
  if (const auto* member = static_cast<const float*>(FindMember(Kind::kMember))) {
    const typename Kind::Value value = Kind::Make(member);
    param->set_value(0, &value);
  }
  AttachOrRelease(param, track);
  return param;
}

template <int N>
bool VectorVindController<N>::EvaluateVectorBezier(ParamC* param, int32_t ticks, float* out) const {
  // Both the raw keys and the controller must say Bezier, and the records must have the vector
  // size, before they are read as VectorBezierKey. On false, Update falls back to the parameter.
  if (!rawKeys_ || rawKeys_->KeyType() != BEZIER || GetKeyType() != BEZIER || !RecordsFit<N>(*rawKeys_)) return false;
  const RawKeys& keys = *rawKeys_;
  return EvaluateBezierTrack(
      param->get_controller(), keys.Count(),
      [&keys](int32_t i) {
        const VectorBezierKey<N> record = keys.Get<VectorBezierKey<N>>(i);
        BezierKeyHandles handles;
        handles.flags = record.flags;
        for (int32_t c = 0; c < N; ++c) {
          handles.in[c] = record.in[c];
          handles.out[c] = record.out[c];
        }
        return handles;
      },
      MapTicksByORT(ticks), N, out);
}

template <int N>
bool VectorVindController<N>::Update(float time) {
  using Kind = VectorKind<N>;
  if (!active || !PlayerLink()) return false;
  ParamC* param = PublishedParameter();
  // The type test is what makes the cast to Kind::Param below valid.
  if (param == nullptr || param->get_type() != Kind::kTrack) return false;
  auto* member = static_cast<float*>(FindMember(Kind::kMember));
  if (member == nullptr) return false;
  const int32_t ticks = ToTicks(time);
  if (EvaluateVectorBezier(param, ticks, member)) return false;
  // Starts from the member's contents, so a component that get_value leaves alone is written back
  // unchanged.
  typename Kind::Value value = Kind::Make(member);
  static_cast<typename Kind::Param*>(param)->get_value(ticks, &value);
  Kind::Split(value, member);
  return false;
}

template <int N>
void VectorVindController<N>::StreamVectorIn(ObjectStream& stream, LinkRecord& record) {
  VindController::StreamIn(stream, record);
  rawKeys_.reset();
  // GetKeyType() is asked only after the base part has been read, and it decides which record size
  // applies.
  RawKeys::Read(stream, GetKeyType(), VectorKind<N>::kSizes, rawKeys_);
}

template <int N>
void VectorVindController<N>::StreamVectorOut(ObjectStream& stream) const {
  VindController::StreamOut(stream);
  RawKeys::Write(stream, rawKeys_.get());
}

template <int N>
int32_t VectorVindController<N>::VectorStreamBytes() const {
  return VindController::StreamBytes() + RawKeys::StreamBytes(rawKeys_.get());
}

// The bodies are defined in this file, so each size used elsewhere must be instantiated here;
// another N also needs its own VectorKind.
template class VectorVindController<2>;
template class VectorVindController<3>;

// The stream, size and dump entries of the two classes.
#define QB_VECTOR_VIND_ENTRIES(Class)                                                                  \
  void Class::StreamIn(ObjectStream& stream, LinkRecord& record) { StreamVectorIn(stream, record); } \
  void Class::StreamOut(ObjectStream& stream) const { StreamVectorOut(stream); }                     \
  int32_t Class::StreamBytes() const { return VectorStreamBytes(); }                                 \
  int32_t Class::MemoryBytes() const { return ObjectMemoryBytes<Class>(*this) + KeyBytes(); }        \
  DumpTree* Class::BuildDumpTree(bool expand) { return DumpKeyed(this, expand); }

// Each class needs its own overrides because ObjectMemoryBytes and DumpKeyed take the concrete
// type; the stream entries only forward to the shared template.
QB_VECTOR_VIND_ENTRIES(Vector2VindController)
QB_VECTOR_VIND_ENTRIES(Vector3VindController)
#undef QB_VECTOR_VIND_ENTRIES
