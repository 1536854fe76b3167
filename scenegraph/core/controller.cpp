#include "scenegraph/core/controller.h"

#include <cmath>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"

QB_OBJECT_ENROLL_ABSTRACT(Controller)
QB_OBJECT_ENROLL_ABSTRACT(VindController)

namespace {

// The three modes, then the three repeat types.
constexpr const char* kKeywords[6] = {"PREPROCESS", "TRANSFORM", "POSTPROCESS", "CLAMP", "WRAP", "CYCLE"};

// "label KEYWORD" for values 0 to 2, "label N" for any other stored value.
char* FormatKeywordOrNumber(const char* label, int32_t value, int32_t first) {
  if (value < 0 || value > 2) return FormatInt(label, value);
  return FormatKeyword(label, kKeywords + first, 3, value);
}

}  // namespace

float Controller::MapAppTime(float time) const {
  const float t = time * frequency + phase;
  if (repeat == CLAMP) {
    if (t < minTime) return minTime;
    return t <= maxTime ? t : maxTime;
  }
  const float range = maxTime - minTime;
  if (!(range > 0.0f)) return minTime;
  const float q = (t - minTime) / range;
  const float k = std::floor(q);
  const float f = q - k;
  if (repeat == WRAP) return minTime + f * range;
  // The parity comes from the float: k may be far beyond any integer type.
  const bool odd = std::fmod(k, 2.0f) != 0.0f;
  return odd ? maxTime - f * range : minTime + f * range;
}

void Controller::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  stream.ReadInt32(repeat);
  stream.ReadFloat(minTime);
  stream.ReadFloat(maxTime);
  stream.ReadFloat(phase);
  stream.ReadFloat(frequency);
  stream.ReadInt32(mode);
  stream.QueueLink(record);  // object
  stream.QueueLink(record);  // next
}

void Controller::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  stream.ResolvePlainLink(record, object_);
  stream.ResolveLink(record, next_);
}

bool Controller::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  if (object_) object_->CollectLinks(stream);
  if (next_) next_->CollectLinks(stream);
  return true;
}

void Controller::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteInt32(repeat);
  stream.WriteFloat(minTime);
  stream.WriteFloat(maxTime);
  stream.WriteFloat(phase);
  stream.WriteFloat(frequency);
  stream.WriteInt32(mode);
  stream.WriteLink(object_);
  stream.WriteLink(next_.Get());
}

int32_t Controller::StreamBytes() const { return Object::StreamBytes() + 32; }

int32_t Controller::MemoryBytes() const { return ObjectMemoryBytes<Controller>(*this); }

DumpTree* Controller::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Controller>, TYPE);
  DumpTree* node = new DumpTree(7, 0, 1, 0);
  node->SetLine(0, FormatTypeLabel(TYPE, GetName()));
  node->SetLine(1, FormatFloat("min time =", minTime));
  node->SetLine(2, FormatFloat("max time =", maxTime));
  node->SetLine(3, FormatFloat("phase =", phase));
  node->SetLine(4, FormatFloat("frequency =", frequency));
  node->SetLine(5, FormatKeywordOrNumber("mode =", mode, 0));
  node->SetLine(6, FormatKeywordOrNumber("repeat =", repeat, 3));
  node->PutChild(0, Object::BuildDumpTree(false));
  return node;
}

Object* Controller::FindByName(const char* name) { return FindByNameAlong(name, {object_, next_.Get()}); }

void Controller::FindAllByName(const char* name, std::vector<Object*>& found) {
  FindAllByNameAlong(name, found, {object_, next_.Get()});
}
