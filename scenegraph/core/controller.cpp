/*
 * Brings application time into a controller's range, runs and dumps controller chains, and gives
 * key-track controllers their tick arithmetic, out-of-range folding and timing check. MapAppTime
 * passes float times to MapRepeatedTime when the range wraps or cycles, while MapTicksByORT folds
 * ticks against the same minTime and maxTime. The current PlayerContext is looked up again in each
 * call that needs it. CheckTimingSync joins these parts: it turns raw key times into ticks and, on
 * failure, asks GetTrackName whom to name in the warning.
 */
#include "scenegraph/core/controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/core/timing_warning.h"
#include "engine/model/controller.h"
#include "engine/model/time_context.h"

QB_OBJECT_ENROLL_ABSTRACT(Controller)
QB_OBJECT_ENROLL_ABSTRACT(VindController)

namespace {

// The three modes, then the three repeat types.
constexpr const char* kKeywords[6] = {"PREPROCESS", "TRANSFORM", "POSTPROCESS", "CLAMP", "WRAP", "CYCLE"};

// "label KEYWORD" for values 0 to 2, "label N" for any other stored value.
char* FormatKeywordOrNumber(const char* label, int32_t value, int32_t first) {
  // FormatKeyword gives an empty text for a value outside its list, so such values are sorted out
  // first. The offset picks the half of the table: value 1 with first 3 gives WRAP.
  if (value < 0 || value > 2) return FormatInt(label, value);
  return FormatKeyword(label, kKeywords + first, 3, value);
}

}  // namespace

void UpdateControllerChain(Controller* first, float time) {
  // The next link is read after Update returns, so the controller must still exist then, and a
  // link changed during the update is followed.
  for (Controller* controller = first; controller; controller = controller->GetNext()) controller->Update(time);
}

float Controller::MapRepeatedTime(float t) const {
  const float range = maxTime - minTime;
  // Negated so that a NaN range ends here too, along with an empty or reversed one, before the
  // division.
  if (!(range > 0.0f)) return minTime;
  const float q = (t - minTime) / range;
  // Rounding down, not toward zero, keeps the fraction from going negative below minTime. In the
  // range 2 to 6, t = 9 gives q = 1.75, k = 1 and f = 0.75; t = 1 gives q = -0.25, k = -1 and the
  // same f.
  const float k = std::floor(q);
  const float f = q - k;
  if (repeat == WRAP) return minTime + f * range;
  // The parity comes from the float: k may be far beyond any integer type.
  const bool odd = std::fmod(k, 2.0f) != 0.0f;
  // Odd repeats run backwards, so neighbours meet at the same end: in the range 2 to 6 an f of
  // 0.75 gives 3 when odd and 5 when even. Unknown repeat values are cycled too.
  return odd ? maxTime - f * range : minTime + f * range;
}

constexpr auto Controller::Fields() {
  return StreamFields(&Controller::repeat, &Controller::minTime, &Controller::maxTime, &Controller::phase,
                      &Controller::frequency, &Controller::mode, Link(&Controller::object_), Link(&Controller::next_));
}

QB_STREAM_FIELDS_ONLY(Controller, Object, Fields())
QB_STREAM_LINKS_ONLY(Controller, Object, Fields())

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

// --- VindController ---

namespace {

constexpr char kNamedWarning[] =
    "Animation track: %.*s: %.*s has invalid vindrake timing synchronization.\n"
    "You must export the scene from MAX with the same settings as you have in demo properties in vindrake.";
constexpr char kUnknownWarning[] =
    "Unknown animation track has invalid vindrake timing synchronization.\n"
    "You must export the scene from MAX with the same settings as you have in demo properties in vindrake.";
constexpr int32_t kWarningBytes = 1024;

int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The warning for a named track in a buffer of kWarningBytes: the two names
// are cut so that the whole fixed text still fits.
void FormatNamedWarning(char (&buffer)[kWarningBytes], const char* track, const char* name) {
  // The format's own characters, less its two "%.*s" pairs.
  constexpr int32_t kFixed = static_cast<int32_t>(sizeof kNamedWarning) - 1 - 8;
  const int32_t room = kWarningBytes - 1 - kFixed;
  const size_t track_length = std::strlen(track), name_length = std::strlen(name);
  // The track may take half the room, or more when the name needs less than its half. With a room
  // of 800, lengths of 700 and 300 are cut to 500 and 300, and two of 1000 to 400 each.
  const int32_t track_take =
      static_cast<int32_t>(std::min<size_t>(track_length, std::max<size_t>(room / 2, room - std::min<size_t>(name_length, room))));
  const int32_t name_take = static_cast<int32_t>(std::min<size_t>(name_length, room - track_take));
  std::snprintf(buffer, sizeof buffer, kNamedWarning, track_take, track, name_take, name);
}

}  // namespace

float RawKeyTimes::TimeAt(int32_t i) const {
  float time;
  // Copied bytewise because a record of any stride need not be aligned for a float. The index is
  // not checked: i must lie in 0 to count - 1.
  std::memcpy(&time, first + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof time);
  return time;
}

void VindController::SetORT(int16_t side, int32_t type) {
  if (side == BEFORE || side == AFTER) ort_[side] = type;
}

int32_t VindController::GetORT(int16_t side) const { return side == BEFORE || side == AFTER ? ort_[side] : 0; }

int32_t VindController::ToTicks(float seconds) const {
  const PlayerContext* context = PlayerContext::Current();
  return context ? context->SecondsToTicks(seconds) : 0;
}

int32_t VindController::MapTicksByORT(int32_t ticks) const {
  const auto keeps = [](int32_t type) { return type == 0 || type == 1; };
  const auto repeats = [](int32_t type) { return type == 2 || type == 3; };
  if (keeps(ort_[BEFORE]) && keeps(ort_[AFTER])) return ticks;
  if (PlayerContext::Current() == nullptr) return 0;
  // Widened to 64 bits because the difference of two 32-bit ticks may not fit in 32.
  const int64_t lo = ToTicks(minTime), hi = ToTicks(maxTime), t = ticks;
  // An empty key range has nothing to fold into.
  if (hi == lo) return ticks;
  // The remainder is zero or negative, so it counts back from hi: with lo 100 and hi 300, tick 50
  // leaves -50 and becomes 250, while tick -100 becomes 300, the end itself.
  if (t < lo) return repeats(ort_[BEFORE]) ? SaturateToInt32(hi + (t - lo) % (hi - lo)) : ticks;
  // Here the remainder counts up from lo, and hi already belongs to the next repeat: in the same
  // range 300 becomes 100 and 350 becomes 150.
  if (t >= hi) return repeats(ort_[AFTER]) ? SaturateToInt32(lo + (t - lo) % (hi - lo)) : ticks;
  return ticks;
}

bool VindController::CheckTimingSync(const RawKeyTimes& keys) {
  const PlayerContext* context = PlayerContext::Current();
  if (context == nullptr || context->timeContext == nullptr) return false;
  TimeContextC& time = *context->timeContext;
  const int64_t product = static_cast<int64_t>(time.get_b()) * time.get_c();
  // Without a quantum there is nothing to be off.
  if (product == 0) return true;
  int64_t quantum = 512 / product;
  // A product above 512 divides to 0, which would make the remainder below a division by zero. A
  // product of 128 gives a quantum of 4, so ticks 8 and 12 fit and 10 does not.
  if (quantum == 0) quantum = 1;
  std::vector<int64_t> slots;
  slots.reserve(static_cast<size_t>(std::max(keys.count, 0)));
  bool passed = true;
  for (int32_t i = 0; i < keys.count && passed; ++i) {
    const int64_t ticks = ToTicks(keys.TimeAt(i));
    if (ticks % quantum != 0) passed = false;
    slots.push_back(ticks);
  }
  if (passed) {
    // Sorting puts equal ticks side by side whatever the key order. Different float times can
    // still collide, since ToTicks truncates them.
    std::sort(slots.begin(), slots.end());
    passed = std::adjacent_find(slots.begin(), slots.end()) == slots.end();
  }
  if (passed) return true;
  if (!TimingWarning::Shown()) {
    const char* track = GetTrackName();
    const char* name = GetName();
    char text[kWarningBytes];
    if (track && name) {
      FormatNamedWarning(text, track, name);
    } else {
      std::snprintf(text, sizeof text, "%s", kUnknownWarning);
    }
    TimingWarning::Warn(text);
  }
  return false;
}

void VindController::CopyORTTo(ControllerC* track) const {
  if (track == nullptr) return;
  if (ort_[BEFORE] >= 0 && ort_[BEFORE] <= 3) track->set_before_mode(ort_[BEFORE]);
  if (ort_[AFTER] >= 0 && ort_[AFTER] <= 3) track->set_after_mode(ort_[AFTER]);
}

uint32_t VindController::PlayerKeyFlags() const {
  if (keyType_ == HOLD) return kKeyHold;
  if (keyType_ == TCB) return kKeySmooth;
  return kKeyLinear;
}

const char* VindController::GetTrackName() const {
  // Controllers that control each other would loop: meeting one twice ends
  // the walk without a name.
  std::vector<const Object*> met{this};
  for (const Object* current = GetObject(); current; current = static_cast<const Controller*>(current)->GetObject()) {
    // Only a VindController gets past this test, which is what makes the cast to Controller in the
    // loop header valid.
    if (!current->HasBaseType(VindController::TYPE)) return current->GetName();
    if (std::find(met.begin(), met.end(), current) != met.end()) return nullptr;
    met.push_back(current);
  }
  return nullptr;
}

VindController* VindController::GetSubTrack(int32_t i) const {
  return i >= 0 && i < SubTrackCount() ? subTracks_[static_cast<size_t>(i)] : nullptr;
}

constexpr auto VindController::Fields() {
  return StreamFields(&VindController::keyType_, &VindController::ort_, &VindController::exposed_,
                      &VindController::paramID_, Link(&VindController::subTracks_));
}

QB_STREAM_FIELDS_ONLY(VindController, Controller, Fields())
QB_STREAM_LINKS_ONLY(VindController, Controller, Fields())

int32_t VindController::MemoryBytes() const { return ObjectMemoryBytes<VindController>(*this); }

DumpTree* VindController::BuildDumpTree(bool expand) {
  return DumpPart<VindController, Controller>(
      this, expand,
      [this] {
        return DumpLines{FormatInt("type =", keyType_), FormatInt("ORT before =", ort_[BEFORE]),
                         FormatInt("ORT after =", ort_[AFTER]), FormatBool("exposed =", exposed_ != 0),
                         FormatUnsigned("param ID =", static_cast<uint32_t>(paramID_))};
      },
      [this](DumpTree* node) { Fields().PutLinkDumps(node, *this); });
}
