/*
 * Turns the raw keys of float, integer and colour timelines into player parameters and writes the
 * animated values back into members of scene objects. StreamIn fills the raw keys,
 * ExportParameters has BuildPlayerParameter make a parameter with its track and adds it to the
 * player's parameter set, and Update finds it there again, evaluates it and stores the result.
 * Update therefore changes nothing until the current player context holds the parameter. The raw
 * keys stay in use after the export, because Bezier curves are evaluated with the handles stored
 * in them.
 */
#include "scenegraph/animation/scalar_vind_controllers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/model/controller.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene_param_set.h"
#include "engine/model/time_context.h"
#include "platform/debug.h"
#include "scenegraph/animation/keyed_templates.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/constants.h"

QB_OBJECT_ENROLL(FloatVindController)
QB_OBJECT_ENROLL(IntVindController)
QB_OBJECT_ENROLL(ColorRGBVindController)

namespace {

// Parameter flags of an animated parameter.
constexpr uint32_t kAnimatedFlags = 0x380;

// Gives a parameter a printable name even when the object's own name is null.
const char* ParamName(const Object& object) { return object.GetName() ? object.GetName() : "?"; }

// A value style the class does not know acts as the plain one.
int32_t KnownStyle(int32_t style) { return style >= 0 && style <= 2 ? style : 0; }

const char* KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Byte: return "byte";
    case ParamKind::Int32: return "int32";
    case ParamKind::Float: return "float";
    case ParamKind::Float2: return "2-float";
    case ParamKind::Float3: return "3-float";
    case ParamKind::Int3: return "3-int32";
    case ParamKind::Quaternion: return "quaternion";
  }
  return "?";
}

// A float or integer player key from raw key i: the TCB values for TCB keys,
// then the stored value.
void SetScalarKey(const RawKeys& keys, int32_t i, FloatKeyC& key) {
  // The key type comes from the container, not from the controller, since only the container's
  // type tells how large the stored records are.
  if (keys.KeyType() == VindController::TCB) SetTcb(key, keys.Get<ScalarTcbKey>(i));
  // Reading the short ScalarKey works for the larger records too, as they begin with the same time
  // and value. Integer tracks also pass through here, so their keys are stored as floats.
  const float value = keys.Get<ScalarKey>(i).value;
  key.set_values(&value);
}

// Clamped to [0, 1]; NaN gives 0.
float Unit(float value) { return value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f); }

}  // namespace

// --- KeyedVindController ---

void KeyedVindController::ComputeTimeRange() {
  // Without keys the range collapses to 0 to 0, so the start values below never reach minTime and
  // maxTime.
  if (!rawKeys_ || rawKeys_->Count() == 0) {
    minTime = maxTime = 0.0f;
    return;
  }
  // The largest float and its negative, so that keys all before 0 s keep
  // their own maximum.
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (int32_t i = 0; i < rawKeys_->Count(); ++i) {
    const float t = rawKeys_->TimeAt(i);
    // The order of the arguments matters for a NaN time: the comparison is false and both calls
    // return their first argument, so that key leaves the range alone. Times 1, 4 and NaN give 1
    // to 4.
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  minTime = lo;
  maxTime = hi;
}

// Returns 1 only when there are raw keys but no parameter could be built from them. Having nothing
// to export counts as success, and so does a missing parameter set or track name.
int32_t KeyedVindController::ExportParameters(PlayerContext* context) {
  if (!PlayerLink() || !rawKeys_) return 0;
  ParamC* param = BuildPlayerParameter();
  if (param == nullptr) return 1;
  SceneParamSetC* set = context ? context->parameterSet : nullptr;
  const char* track = GetTrackName();
  if (set == nullptr || track == nullptr) {
    // Nobody takes the parameter in this case, so the reference from BuildPlayerParameter is given
    // up here.
    param->release();
    return 0;
  }
  const int key = set->find_or_add_track(track);
  // A negative result means the set did not take the parameter, which leaves this method to
  // release it. The two IDs are the key under which PublishedParameter looks it up later, so both
  // places must use the same pair.
  if (set->add_parameter(GetId(), GetParamID(), key, param, IsExposed() != 0) < 0) param->release();
  return 0;
}

// Looks the parameter up on each call instead of keeping a pointer, so a changed player context or
// parameter set is noticed at the next Update. Null when there is no current context, no set or no
// such parameter.
ParamC* KeyedVindController::PublishedParameter() const {
  const PlayerContext* context = PlayerContext::Current();
  if (context == nullptr || context->parameterSet == nullptr) return nullptr;
  return context->parameterSet->find_parameter(GetId(), GetParamID());
}

// Asks the target object for the address of the member to animate, in the kind the caller is going
// to read or write. The caller casts the result on the strength of that kind, so the two must
// agree.
void* KeyedVindController::FindMember(ParamKind kind) {
  Object* object = GetObject();
  if (object == nullptr) return nullptr;
  void* member = object->FindParameter(GetParamID(), kind);
  if (member == nullptr && !missReported_) {
    // Update comes through here each time it runs, so the flag limits the message to one per
    // controller instead of one per frame.
    missReported_ = true;
    char line[256];
    std::snprintf(line, sizeof line, "%s '%.64s': no %s member under parameter ID %d\n", TypeRecordOf()->name,
                  GetName() ? GetName() : "", KindName(kind), GetParamID());
    platform::debug_output(line);
  }
  return member;
}

// Takes over the track on every path: it is either attached to the parameter or released, and the
// caller must not release it again. A null track is accepted and leaves the parameter as it is. A
// track without keys is dropped, so the parameter keeps the constant value it was given.
void KeyedVindController::AttachOrRelease(ParamC* param, ControllerC* track) {
  if (track == nullptr) return;
  if (param == nullptr || track->get_key_count() == 0) {
    track->release();
    return;
  }
  // A new parameter comes with an empty track of its own, which it would
  // not release once replaced.
  if (ControllerC* own = param->get_controller(); own && own != track) own->release();
  param->set_controller(track);
  param->set_flags(kAnimatedFlags);
}

// Evaluates the curve with the raw keys' handles and returns false when the keys are not Bezier,
// upon which the Update methods ask the parameter itself.
bool KeyedVindController::EvaluateBezier(ParamC* param, int32_t ticks, int32_t components, float* out) const {
  // Both types are compared because the controller's key type can change after loading. Records
  // read as linear keys would be too short to be taken as Bezier ones.
  if (!rawKeys_ || rawKeys_->KeyType() != BEZIER || GetKeyType() != BEZIER) return false;
  const RawKeys& keys = *rawKeys_;
  const int32_t mapped = MapTicksByORT(ticks);
  // The container knows its record size but not its value kind, so the size decides between the
  // colour layout with its handle arrays and the scalar layout with one handle on each side.
  if (keys.RecordBytes() == kColorKeySizes[BEZIER]) {
    return EvaluateBezierTrack(
        param->get_controller(), keys.Count(),
        [&keys](int32_t i) {
          const ColorBezierKey record = keys.Get<ColorBezierKey>(i);
          BezierKeyHandles handles;
          handles.flags = record.flags;
          std::copy(std::begin(record.in), std::end(record.in), handles.in);
          std::copy(std::begin(record.out), std::end(record.out), handles.out);
          return handles;
        },
        mapped, components, out);
  }
  return EvaluateBezierTrack(
      param->get_controller(), keys.Count(),
      [&keys](int32_t i) {
        const ScalarBezierKey record = keys.Get<ScalarBezierKey>(i);
        BezierKeyHandles handles;
        handles.flags = record.flags;
        // Only the first component is filled, which fits the scalar callers: they ask for one
        // component.
        handles.in[0] = record.in;
        handles.out[0] = record.out;
        return handles;
      },
      mapped, components, out);
}

// --- FloatVindController ---

void FloatVindController::ConvertRawKeysToDegrees() {
  // Changes the stored keys in place and keeps no mark of having done so, so a second call would
  // scale them again: 1.5708 becomes 90, then about 5157.
  if (!rawKeys_ || valueStyle_ != ANGLE) return;
  RawKeys& keys = *rawKeys_;
  for (int32_t i = 0; i < keys.Count(); ++i) {
    // Every scalar record holds its value right after its time.
    ScalarKey key = keys.Get<ScalarKey>(i);
    key.value *= RAD_TO_DEG;
    keys.Set(i, key);
    // The handles hold values in the key's unit and have to be scaled with it; their other fields
    // stay. The record is fetched after the Set above, so it already carries the converted value.
    // Fetched earlier, it would write the old one back.
    if (keys.KeyType() == BEZIER) {
      ScalarBezierKey bezier = keys.Get<ScalarBezierKey>(i);
      bezier.in.value *= RAD_TO_DEG;
      bezier.out.value *= RAD_TO_DEG;
      keys.Set(i, bezier);
    }
  }
}

// Builds the track first, since without one there is no parameter to make. The parameter then
// starts from the member's present value, and the track is attached last. The caller gets a
// reference that it has to release or pass on.
ParamC* FloatVindController::BuildPlayerParameter() {
  const int32_t style = KnownStyle(valueStyle_);
  const RawKeys* keys = rawKeys_.get();
  ControllerC* track = BuildTrack(CONTROLLER_FLOAT, [keys](int32_t i, FloatKeyC& key) { SetScalarKey(*keys, i, key); });
  if (track == nullptr) return nullptr;
  ParamFloatC* param = new_param_float(nullptr, ParamName(*this), 0.0f, 0, style == PLAIN ? 1 : 65, true, 0.0f, 0.0f, 0.01f);
  if (param == nullptr) {
    track->release();
    return nullptr;
  }
  if (const auto* member = static_cast<const float*>(FindMember(ParamKind::Float))) {
    // With the ANGLE style the member is in radians and the parameter in degrees. A member of
    // 3.14159 gives a parameter value of about 180, and Update turns it back.
    const float value = style == ANGLE ? *member * RAD_TO_DEG : *member;
    param->set_value(0, &value);
  }
  AttachOrRelease(param, track);
  return param;
}

// Writes the value at the given time into the target member. The result is false on every path, so
// it tells the caller nothing about whether something was written.
bool FloatVindController::Update(float time) {
  if (!active || !PlayerLink()) return false;
  ParamC* param = PublishedParameter();
  // The type check protects the cast to ParamFloatC below, because the parameter was found by its
  // IDs alone.
  if (param == nullptr || param->get_type() != CONTROLLER_FLOAT) return false;
  auto* member = static_cast<float*>(FindMember(ParamKind::Float));
  if (member == nullptr) return false;
  const int32_t ticks = ToTicks(time);
  if (!EvaluateBezier(param, ticks, 1, member)) static_cast<ParamFloatC*>(param)->get_value(ticks, member);
  // The member itself serves as the buffer, so for a moment it holds degrees before it is brought
  // back to radians.
  if (KnownStyle(valueStyle_) == ANGLE) *member *= DEG_TO_RAD;
  return false;
}

constexpr auto FloatVindController::Fields() { return StreamFields(&FloatVindController::valueStyle_); }

// Reads in the order StreamOut writes. The raw keys come after the base part because their record
// size depends on GetKeyType().
void FloatVindController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  VindController::StreamIn(stream, record);
  Fields().Read(stream, *this);
  // RawKeys::Read leaves the pointer alone when the stream has no keys or fails, so keys from
  // before have to be dropped first.
  rawKeys_.reset();
  RawKeys::Read(stream, GetKeyType(), kScalarKeySizes, rawKeys_);
}

void FloatVindController::StreamOut(ObjectStream& stream) const {
  VindController::StreamOut(stream);
  Fields().Write(stream, *this);
  RawKeys::Write(stream, rawKeys_.get());
}

// Has to add up to exactly what StreamOut writes, so a field added there must be counted here too.
int32_t FloatVindController::StreamBytes() const {
  return VindController::StreamBytes() + Fields().kBytes + RawKeys::StreamBytes(rawKeys_.get());
}

int32_t FloatVindController::MemoryBytes() const {
  return ObjectMemoryBytes<FloatVindController>(*this) + (rawKeys_ ? rawKeys_->TotalBytes() : 0);
}

DumpTree* FloatVindController::BuildDumpTree(bool expand) { return DumpKeyed(this, expand); }

// --- IntVindController ---

bool IntVindController::AddLabel(int32_t value, const std::string& name) { return labels_.emplace(value, name).second; }

// A null name is stored as an empty one. As with the string overload, a value that already has a
// label keeps its old name and the result is false.
bool IntVindController::AddLabel(int32_t value, const char* name) {
  return AddLabel(value, std::string(name ? name : ""));
}

// The index is a position in ascending order of the values, not a value. With labels for 5 and 2,
// index 0 is the label of 2. An index out of range gives the end iterator, which the callers test
// for.
std::map<int32_t, std::string>::const_iterator IntVindController::LabelAt(int32_t index) const {
  if (index < 0 || index >= LabelCount()) return labels_.end();
  return std::next(labels_.begin(), index);
}

// The pointer leads into the stored label and is good only until that label is removed.
const char* IntVindController::GetLabelName(int32_t index) const {
  const auto it = LabelAt(index);
  return it == labels_.end() ? "" : it->second.c_str();
}

// 0 is returned for an index out of range but may also be a real label value; compare the index
// with LabelCount() to tell them apart.
int32_t IntVindController::GetLabelValue(int32_t index) const {
  const auto it = LabelAt(index);
  return it == labels_.end() ? 0 : it->first;
}

// The labels behind the removed one move down by one index, so a loop that removes several should
// run from the last to the first.
bool IntVindController::RemoveLabel(int32_t index) {
  const auto it = LabelAt(index);
  if (it == labels_.end()) return false;
  labels_.erase(it);
  return true;
}

ParamC* IntVindController::BuildPlayerParameter() {
  const int32_t style = KnownStyle(valueStyle_);
  const RawKeys* keys = rawKeys_.get();
  ControllerC* track = BuildTrack(CONTROLLER_INT, [keys](int32_t i, FloatKeyC& key) { SetScalarKey(*keys, i, key); });
  if (track == nullptr) return nullptr;
  ParamIntC* param = new_param_int(nullptr, ParamName(*this), 0, 0, 1, true, 0, 0, 1);
  if (param == nullptr) {
    track->release();
    return nullptr;
  }
  if (style == PLAIN) {
    param->set_style(1);
  } else {
    // Both remaining styles show labels: NAMED takes those of the controller, BOOLEAN a fixed pair
    // for 0 and 1. Labels the new parameter may already have are cleared first.
    param->set_style(2);
    param->clear_labels();
    if (style == NAMED) {
      for (const auto& [value, name] : labels_) param->add_label(value, name.c_str());
    } else {
      param->add_label(0, "False");
      param->add_label(1, "True");
    }
  }
  if (style == BOOLEAN) {
    // For a BOOLEAN this also tidies the member itself, not just the parameter: a byte of 7
    // becomes 1 in the scene object.
    if (auto* member = static_cast<uint8_t*>(FindMember(ParamKind::Byte))) {
      *member = *member != 0 ? 1 : 0;
      const int value = *member;
      param->set_value(0, &value);
    }
  } else if (const auto* member = static_cast<const int32_t*>(FindMember(ParamKind::Int32))) {
    const int value = *member;
    param->set_value(0, &value);
  }
  // Without a target object the parameter is still returned, but without its track. The pointer
  // must become null after the release, or AttachOrRelease would go on to use a released track.
  if (GetObject() == nullptr) {
    track->release();
    track = nullptr;
  }
  AttachOrRelease(param, track);
  return param;
}

bool IntVindController::Update(float time) {
  if (!active || !PlayerLink()) return false;
  ParamC* param = PublishedParameter();
  if (param == nullptr || param->get_type() != CONTROLLER_INT) return false;
  const bool boolean = KnownStyle(valueStyle_) == BOOLEAN;
  // A BOOLEAN member is one byte wide and the others four, so the kind asked for here must match
  // the width written at the end. An int32 stored into a byte member would overwrite its
  // neighbours.
  void* member = FindMember(boolean ? ParamKind::Byte : ParamKind::Int32);
  if (member == nullptr) return false;
  const int32_t ticks = ToTicks(time);
  int value = 0;
  float curve = 0.0f;
  // The Bezier path delivers a float that still has to be made an integer, while the parameter's
  // own get_value fills the integer directly.
  if (EvaluateBezier(param, ticks, 1, &curve)) {
    value = truncate_to_int(curve);
  } else {
    static_cast<ParamIntC*>(param)->get_value(ticks, &value);
  }
  if (boolean) {
    *static_cast<uint8_t*>(member) = value != 0 ? 1 : 0;
  } else {
    *static_cast<int32_t*>(member) = value;
  }
  return false;
}

constexpr auto IntVindController::Fields() { return StreamFields(&IntVindController::valueStyle_); }

// Here the raw keys come before the value style, the reverse of the float controller's order, and
// the labels follow last. StreamOut keeps the same order.
void IntVindController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  VindController::StreamIn(stream, record);
  rawKeys_.reset();
  RawKeys::Read(stream, GetKeyType(), kScalarKeySizes, rawKeys_);
  Fields().Read(stream, *this);
  int32_t count = 0;
  // A label takes at least its value and its name length.
  if (!stream.ReadCount(count, 8)) return;
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = 0, length = 0;
    // The length is checked against the bytes left before the string is allocated. When a read
    // fails, the labels added so far remain.
    if (!stream.ReadInt32(value) || !stream.ReadCount(length, 1)) return;
    std::string name(static_cast<size_t>(length), '\0');
    if (!stream.ReadBytes(name.data(), length)) return;
    // If the stream holds the same value twice, the first name wins.
    AddLabel(value, name);
  }
}

void IntVindController::StreamOut(ObjectStream& stream) const {
  VindController::StreamOut(stream);
  RawKeys::Write(stream, rawKeys_.get());
  Fields().Write(stream, *this);
  stream.WriteInt32(LabelCount());
  // The map yields its labels in ascending order of value, so equal label sets are written alike
  // whatever order they were added in.
  for (const auto& [value, name] : labels_) {
    stream.WriteInt32(value);
    stream.WriteInt32(static_cast<int32_t>(name.size()));
    stream.WriteBytes(name.data(), static_cast<int32_t>(name.size()));
  }
}

int32_t IntVindController::StreamBytes() const {
  int32_t bytes = VindController::StreamBytes() + RawKeys::StreamBytes(rawKeys_.get()) + Fields().kBytes + 4;
  // Per label, four bytes for the value, four for the name length, then the name without a
  // terminator: "On" takes 10 bytes.
  for (const auto& entry : labels_) bytes += 8 + static_cast<int32_t>(entry.second.size());
  return bytes;
}

int32_t IntVindController::MemoryBytes() const {
  return ObjectMemoryBytes<IntVindController>(*this) + (rawKeys_ ? rawKeys_->TotalBytes() : 0);
}

DumpTree* IntVindController::BuildDumpTree(bool expand) { return DumpKeyed(this, expand); }

// --- ColorRGBVindController ---

ParamC* ColorRGBVindController::BuildPlayerParameter() {
  const RawKeys* keys = rawKeys_.get();
  ControllerC* track = BuildTrack(CONTROLLER_COLOR, [keys](int32_t i, FloatKeyC& key) {
    // The TCB values are read through the larger record and the colour through the short one, as
    // for scalar keys.
    if (keys->KeyType() == VindController::TCB) SetTcb(key, keys->Get<ColorTcbKey>(i));
    // The stored alpha is not used.
    const ColorKey color = keys->Get<ColorKey>(i);
    const float values[4] = {color.color[0], color.color[1], color.color[2], 1.0f};
    key.set_values(values);
  });
  if (track == nullptr) return nullptr;
  const ColorC black(0.0f, 0.0f, 0.0f, 1.0f);
  ParamColorC* param = new_param_color(nullptr, ParamName(*this), &black, 0, 16, true);
  if (param == nullptr) {
    track->release();
    return nullptr;
  }
  // The member has three floats, so alpha is filled in as 1. If the object has no such member, the
  // parameter keeps its initial black.
  if (const auto* member = static_cast<const float*>(FindMember(ParamKind::Float3))) {
    const ColorC value(member[0], member[1], member[2], 1.0f);
    param->set_value(0, &value);
  }
  AttachOrRelease(param, track);
  return param;
}

bool ColorRGBVindController::Update(float time) {
  if (!active || !PlayerLink()) return false;
  ParamC* param = PublishedParameter();
  if (param == nullptr || param->get_type() != CONTROLLER_COLOR) return false;
  auto* member = static_cast<float*>(FindMember(ParamKind::Float3));
  if (member == nullptr) return false;
  const int32_t ticks = ToTicks(time);
  float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The Bezier path computes three components only, so alpha keeps its initial 1 there.
  if (!EvaluateBezier(param, ticks, 3, rgba)) {
    ColorC color(0.0f, 0.0f, 0.0f, 1.0f);
    static_cast<ParamColorC*>(param)->get_value(ticks, &color);
    rgba[0] = color.r;
    rgba[1] = color.g;
    rgba[2] = color.b;
    rgba[3] = color.a;
  }
  // A curve can swing past its keys, so each component is clamped before it is stored: 1.2 becomes
  // 1 and -0.1 becomes 0. Alpha has no place in the member and is dropped.
  for (int32_t c = 0; c < 3; ++c) member[c] = Unit(rgba[c]);
  return false;
}

// This class has no fields of its own, so the raw keys follow the base part directly, read with
// the colour record sizes.
void ColorRGBVindController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  VindController::StreamIn(stream, record);
  rawKeys_.reset();
  RawKeys::Read(stream, GetKeyType(), kColorKeySizes, rawKeys_);
}

void ColorRGBVindController::StreamOut(ObjectStream& stream) const {
  VindController::StreamOut(stream);
  RawKeys::Write(stream, rawKeys_.get());
}

int32_t ColorRGBVindController::StreamBytes() const {
  return VindController::StreamBytes() + RawKeys::StreamBytes(rawKeys_.get());
}

int32_t ColorRGBVindController::MemoryBytes() const {
  return ObjectMemoryBytes<ColorRGBVindController>(*this) + (rawKeys_ ? rawKeys_->TotalBytes() : 0);
}

DumpTree* ColorRGBVindController::BuildDumpTree(bool expand) { return DumpKeyed(this, expand); }
