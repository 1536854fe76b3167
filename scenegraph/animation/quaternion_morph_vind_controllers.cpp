/*
 * Animates a rotation member or a morphing geometry through a player track built from stored raw
 * keys. The raw keys go through the object stream, while the track comes from BuildTrack or from
 * the player data chunks. BuildTrack runs from the player calls, or from the first Update that
 * finds no track and a context able to convert times. Update then converts the time to ticks and
 * evaluates the track. The shared templates at the top hold the build, save, load and dump steps
 * that both controllers use.
 */
#include "scenegraph/animation/quaternion_morph_vind_controllers.h"

#include <algorithm>
#include <cfloat>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/model/key.h"
#include "engine/model/time_context.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/core/timing_warning.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/geometry.h"

QB_OBJECT_ENROLL(QuaternionVindController)
QB_OBJECT_ENROLL(MorphVindController)

namespace {

// Player data: chunk 0 wraps chunk 4096, which holds the track's own chunks.
constexpr uint32_t kPlayerDataChunk = 0;
// SaveOwnTrack and LoadOwnTrack have to agree on this nesting.
constexpr uint32_t kTrackChunk = 4096;
// A loaded track starts smooth with both ends held, until its chunks say.
constexpr int32_t kLoadedKind = 4;
constexpr int32_t kHeldEnds = 1;

// The published context when it can convert times, else null.
PlayerContext* TimedContext() {
  // Conversion to ticks needs the time context, so a context without one counts as none. Callers
  // test for null before they use KeyTicks.
  PlayerContext* context = PlayerContext::Current();
  return context && context->timeContext ? context : nullptr;
}

int32_t KeyTicks(PlayerContext& context, float seconds) {
  // The seconds are scaled by the same 65536 that goes in as the second argument, so 1.5 s is
  // passed as 98304. The result is truncated, not rounded.
  return truncate_to_int(context.timeContext->to_ticks(static_cast<double>(seconds) * 65536.0, 65536.0));
}

template <class Track>
void CopyEnds(const VindController& controller, Track& track) {
  // A value outside 0 to 3 is not copied, and the track keeps the setting it was constructed with.
  const int32_t before = controller.GetORT(VindController::BEFORE), after = controller.GetORT(VindController::AFTER);
  if (before >= 0 && before <= 3) track.SetORTBefore(before);
  if (after >= 0 && after <= 3) track.SetORTAfter(after);
}

// A track built while playing: a failed timing check says so on one line
// of debugger output, for a box would hold the first frame while the music
// goes on.
class QuietTimingWarning {
 public:
  // The hook in place is remembered and put back by the destructor, so the box is off only for the
  // lifetime of this object. Copying is deleted because a second destructor would set the hook
  // again.
  QuietTimingWarning() : hook_(TimingWarning::GetBoxHook()) { TimingWarning::SetBoxHook(nullptr); }
  ~QuietTimingWarning() { TimingWarning::SetBoxHook(hook_); }
  QuietTimingWarning(const QuietTimingWarning&) = delete;
  QuietTimingWarning& operator=(const QuietTimingWarning&) = delete;

 private:
  TimingWarning::BoxHook hook_;
};

// Builds the controller's track on its first update when neither a bind
// pass nor player data gave it one.
template <class C, class Track>
void BuildOnFirstUpdate(C& controller, const std::unique_ptr<Track>& track, bool (C::*build)()) {
  // Without a time context the build is put off, and the next update tries again. An existing
  // track, even one without keys, is left alone, so a track that was loaded or bound is not
  // replaced here.
  if (track || TimedContext() == nullptr) return;
  // Has to live until the build below has returned, since the timing check runs inside it.
  QuietTimingWarning quiet;
  (controller.*build)();
}

template <class Track, class SaveTrack>
int32_t SaveOwnTrack(FileSaverC& saver, bool linked, Track* track, SaveTrack&& save) {
  // The outer chunk is written even with no track to save. On loading, such an empty chunk clears
  // the track, so the absence of a track survives the round trip.
  saver.begin_chunk(kPlayerDataChunk, 1);
  int32_t result = 0;
  if (linked && track) {
    saver.begin_chunk(kTrackChunk, 1);
    result = save(*track);
    saver.end_chunk();
  }
  saver.end_chunk();
  return result;
}

// Every chunk 0 of version 1 replaces the track by the one its chunk 4096
// holds (none without one); other chunks are skipped.
template <class Track, class LoadTrack>
int32_t LoadOwnTrack(FileLoaderC& loader, bool linked, std::unique_ptr<Track>& track, LoadTrack&& load) {
  // Without a player link nothing is read from the loader, and a track already present stays.
  if (!linked) return 0;
  return for_each_version1_chunk(&loader, [&](uint32_t id) -> int {
    if (id != kPlayerDataChunk) return 0;
    track.reset();
    return for_each_version1_chunk(&loader, [&](uint32_t inner) -> int {
      if (inner != kTrackChunk) return 0;
      auto loaded = std::make_unique<Track>(kLoadedKind);
      loaded->SetORTBefore(kHeldEnds);
      loaded->SetORTAfter(kHeldEnds);
      const int code = load(*loaded);
      // The track is kept even when its load reported an error, with the keys it got; the code
      // still goes back to the caller.
      track = std::move(loaded);
      return code;
    });
  });
}

template <class C>
DumpTree* DumpOwnTrack(C* object, bool expand, int32_t raw_keys, int32_t track_keys) {
  // The two counts are passed by value and captured as such, so the lines do not depend on the
  // keys or the track when they are made.
  return DumpPart<C, VindController>(object, expand, [raw_keys, track_keys] {
    return DumpLines{FormatInt("raw key count =", raw_keys), FormatInt("vind key count =", track_keys)};
  });
}

// The stored tangent floats and time of a morph raw key, in stream order.
constexpr auto kMorphKeyFields =
    StreamFields(&MorphRawKey::tension, &MorphRawKey::continuity, &MorphRawKey::bias, &MorphRawKey::inA,
                 &MorphRawKey::inB, &MorphRawKey::outA, &MorphRawKey::outB, &MorphRawKey::time);
// Pins the stored size of eight 4-byte fields. The list drives reading, writing, the byte total
// and the smallest size a key may have in StreamIn, so adding a field changes the stream format.
static_assert(decltype(kMorphKeyFields)::kBytes == 32);

}  // namespace

// --- QuaternionVindController ---

bool QuaternionVindController::BuildTrack() {
  // The old track goes first, so a build that fails leaves none rather than one made from earlier
  // keys.
  track_.reset();
  PlayerContext* context = TimedContext();
  if (!rawKeys_ || rawKeys_->Count() == 0 || context == nullptr) return false;
  auto track = std::make_unique<QuatTrackC>(static_cast<int32_t>(PlayerKeyFlags()));
  CopyEnds(*this, *track);
  // When the check fails the track stays empty but is still stored, and the build counts as done.
  // Update therefore does not repeat the check on later frames; an empty track evaluates to the
  // identity.
  if (CheckTimingSync(rawKeys_->Times())) {
    for (int32_t i = 0; i < rawKeys_->Count(); ++i) {
      const QuatRawKey raw = rawKeys_->Get<QuatRawKey>(i);
      QuatKeyC* key = track->AddKey();
      key->SetTime(KeyTicks(*context, raw.time));
      // For the other key types these five values stay 0, which means no easing and evenly
      // weighted tangents.
      if (GetKeyType() == TCB) {
        key->SetEaseIn(raw.easeIn);
        key->SetEaseOut(raw.easeOut);
        key->SetTension(raw.tension);
        key->SetContinuity(raw.continuity);
        key->SetBias(raw.bias);
      }
      key->SetValue(Quaternion(raw.w, raw.x, raw.y, raw.z));
      key->SetSpins(raw.spins);
    }
    // Prepare takes neighbours by position, so the keys have to be in time order first.
    track->SortKeys();
    track->Prepare();
  }
  track_ = std::move(track);
  return true;
}

// Called for its side effect: the track is rebuilt, and the null result says there is no parameter
// object to hand over.
ParamC* QuaternionVindController::BuildPlayerParameter() {
  BuildTrack();
  return nullptr;
}

int32_t QuaternionVindController::BindPlayerResources(PlayerContext*) {
  // Nothing to bind is a success. With a link and raw keys, 1 means that the key list was empty or
  // no context could convert times.
  if (!PlayerLink() || !rawKeys_) return 0;
  return BuildTrack() ? 0 : 1;
}

int32_t QuaternionVindController::SavePlayerData(FileSaverC& saver) {
  return SaveOwnTrack(saver, PlayerLink() != 0, track_.get(), [&saver](QuatTrackC& track) { return track.Save(&saver); });
}

int32_t QuaternionVindController::LoadPlayerData(FileLoaderC& loader) {
  return LoadOwnTrack(loader, PlayerLink() != 0, track_, [&loader](QuatTrackC& track) { return track.Load(&loader); });
}

bool QuaternionVindController::Update(float time) {
  if (!active || !PlayerLink()) return false;
  BuildOnFirstUpdate(*this, track_, &QuaternionVindController::BuildTrack);
  if (!track_) return false;
  const int32_t ticks = ToTicks(time);
  // The pointer comes back untyped, so the kind asked for has to match the type it is cast to. The
  // track gets the unmapped ticks, because its Evaluate handles times outside the keys itself.
  if (auto* member = static_cast<Quaternion*>(FindMember(ParamKind::Quaternion))) *member = track_->Evaluate(ticks);
  return false;
}

void QuaternionVindController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  VindController::StreamIn(stream, record);
  rawKeys_.reset();
  // Every key type stores the same record.
  const int32_t type = GetKeyType();
  // The type only has to be one that the key size table covers, so a value out of range is read as
  // LINEAR.
  RawKeys::Read(stream, type >= HOLD && type <= BEZIER ? type : LINEAR, kQuatKeySizes, rawKeys_);
}

void QuaternionVindController::StreamOut(ObjectStream& stream) const {
  VindController::StreamOut(stream);
  RawKeys::Write(stream, rawKeys_.get());
}

int32_t QuaternionVindController::StreamBytes() const {
  return VindController::StreamBytes() + RawKeys::StreamBytes(rawKeys_.get());
}

int32_t QuaternionVindController::MemoryBytes() const {
  return ObjectMemoryBytes<QuaternionVindController>(*this) + (rawKeys_ ? rawKeys_->TotalBytes() : 0);
}

DumpTree* QuaternionVindController::BuildDumpTree(bool expand) {
  // The two counts differ when the timing check failed, which leaves raw keys but an empty track.
  return DumpOwnTrack(this, expand, rawKeys_ ? rawKeys_->Count() : 0, track_ ? track_->KeyCount() : 0);
}

// --- MorphVindController ---

void MorphVindController::ComputeTimeRange() {
  // An empty key list gives the range 0 to 0; without this exit the start values, with the minimum
  // above the maximum, would be stored.
  if (!rawKeys_ || rawKeys_->empty()) {
    minTime = maxTime = 0.0f;
    return;
  }
  // The keys are not assumed to be sorted, so the whole list is scanned: times 2, 0.5 and 3 give
  // 0.5 to 3. The upper bound starts at -FLT_MAX because FLT_MIN is a small positive number and
  // would hide negative times.
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (const MorphRawKey& key : *rawKeys_) {
    lo = std::min(lo, key.time);
    hi = std::max(hi, key.time);
  }
  minTime = lo;
  maxTime = hi;
}

bool MorphVindController::BuildTrack() {
  track_.reset();
  PlayerContext* context = TimedContext();
  if (!rawKeys_ || rawKeys_->empty() || context == nullptr) return false;
  auto track = std::make_unique<ChannelTrackC>(static_cast<int32_t>(PlayerKeyFlags()));
  CopyEnds(*this, *track);
  // The timing check takes a byte pointer, a count and a step, so the times are copied into one
  // tight float array. The check only points into it, so the array has to outlive the call.
  std::vector<float> times;
  times.reserve(rawKeys_->size());
  for (const MorphRawKey& raw : *rawKeys_) times.push_back(raw.time);
  const RawKeyTimes check{reinterpret_cast<const uint8_t*>(times.data()), static_cast<int32_t>(times.size()),
                          static_cast<int32_t>(sizeof(float))};
  // As with rotations, a failed check leaves a stored track without keys and still returns true.
  if (CheckTimingSync(check)) {
    for (const MorphRawKey& raw : *rawKeys_) {
      // A hold track has no key class: it stays without keys.
      ChannelKeyC* key = track->AddKey();
      if (key == nullptr) continue;
      key->SetTime(KeyTicks(*context, raw.time));
      key->SetTension(raw.tension);
      key->SetContinuity(raw.continuity);
      key->SetBias(raw.bias);
      key->SetInA(raw.inA);
      key->SetInB(raw.inB);
      key->SetOutA(raw.outA);
      key->SetOutB(raw.outB);
      // The track's kind decides which key class AddKey makes, and the class decides how the
      // weights are used: an integer key takes the first weight as a target number, so 2.7 names
      // target 2, while a float key takes the whole list.
      if (auto* target = dynamic_cast<IntChannelKeyC*>(key)) {
        // A key without weights names target 0.
        target->SetValue(raw.weights.empty() ? 0 : truncate_to_int(raw.weights.front()));
      } else if (auto* weights = dynamic_cast<FloatsChannelKeyC*>(key)) {
        weights->Values() = raw.weights;
      }
    }
    track->SortKeys();
    track->Prepare();
  }
  track_ = std::move(track);
  return true;
}

ParamC* MorphVindController::BuildPlayerParameter() {
  BuildTrack();
  return nullptr;
}

// Returns 0 when there is nothing to bind and 1 when the keys could not be turned into a track.
int32_t MorphVindController::BindPlayerResources(PlayerContext*) {
  if (!PlayerLink() || !rawKeys_) return 0;
  return BuildTrack() ? 0 : 1;
}

int32_t MorphVindController::SavePlayerData(FileSaverC& saver) {
  // The track does not know its targets, so the count is taken here and handed to Save, as
  // LoadPlayerData does for Load. Both use the count as it stands at the call.
  const int32_t targets = TargetCount();
  return SaveOwnTrack(saver, PlayerLink() != 0, track_.get(),
                      [&saver, targets](ChannelTrackC& track) { return track.Save(&saver, targets); });
}

int32_t MorphVindController::LoadPlayerData(FileLoaderC& loader) {
  const int32_t targets = TargetCount();
  return LoadOwnTrack(loader, PlayerLink() != 0, track_,
                      [&loader, targets](ChannelTrackC& track) { return track.Load(&loader, targets); });
}

bool MorphVindController::Update(float time) {
  if (!active || !PlayerLink()) return false;
  BuildOnFirstUpdate(*this, track_, &MorphVindController::BuildTrack);
  if (!track_) return false;
  const int32_t ticks = ToTicks(time);
  // The track is built before this test, so an object of another class leaves a finished track but
  // no morphing.
  auto* geometry = ObjectCast<Geometry>(GetObject());
  if (geometry == nullptr) return false;
  // The ticks are mapped by the controller's end behaviour before the call, where the rotation
  // controller passes them on unmapped.
  track_->Evaluate(&targets_, geometry, MapTicksByORT(ticks));
  // Has to follow the evaluation, which is what changes the geometry the normals belong to.
  geometry->UpdateModelNormals();
  return false;
}

// Defined ahead of the functions that call it, because its return type is deduced from this body.
constexpr auto MorphVindController::TargetLinks() { return StreamFields(Link(&MorphVindController::targets_)); }

void MorphVindController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  VindController::StreamIn(stream, record);
  // Cleared first and set again only once the whole list has been read. The early returns below
  // therefore leave no raw keys instead of a partly filled list, and they also skip the target
  // links.
  rawKeys_.reset();
  uint8_t has = 0;
  if (!stream.ReadByte(has)) return;
  if (has != 0) {
    int32_t count = 0;
    // A key takes at least its fixed fields and its weight count.
    if (!stream.ReadCount(count, decltype(kMorphKeyFields)::kBytes + 4)) return;
    auto keys = std::make_unique<MorphRawKeys>(static_cast<size_t>(count));
    for (MorphRawKey& key : *keys) {
      int32_t weights = 0;
      // The second argument is the 4 bytes a weight takes, so the count is checked against that
      // size before the resize.
      if (!kMorphKeyFields.Read(stream, key) || !stream.ReadCount(weights, 4)) return;
      key.weights.resize(static_cast<size_t>(weights));
      if (weights > 0 && !stream.ReadFloats(key.weights.data(), weights)) return;
    }
    rawKeys_ = std::move(keys);
  }
  TargetLinks().Read(stream, record, *this);
}

QB_STREAM_LINKS_ONLY(MorphVindController, VindController, TargetLinks())

void MorphVindController::StreamOut(ObjectStream& stream) const {
  VindController::StreamOut(stream);
  // The flag keeps a missing key list apart from an empty one, which is written as 1 followed by a
  // count of 0.
  stream.WriteByte(rawKeys_ ? 1 : 0);
  if (rawKeys_) {
    stream.WriteInt32(static_cast<int32_t>(rawKeys_->size()));
    for (const MorphRawKey& key : *rawKeys_) {
      kMorphKeyFields.Write(stream, key);
      stream.WriteInt32(static_cast<int32_t>(key.weights.size()));
      stream.WriteFloats(key.weights.data(), static_cast<int32_t>(key.weights.size()));
    }
  }
  TargetLinks().Write(stream, *this);
}

int32_t MorphVindController::StreamBytes() const {
  // Has to follow StreamOut field by field. The flag is 1 byte, the key count 4, and a key takes
  // 32 + 4 + 4 per weight, so two keys of three weights add 1 + 4 + 2 * 48 = 101 bytes to the base
  // part and the links.
  int32_t bytes = VindController::StreamBytes() + 1;
  if (rawKeys_) {
    bytes += 4;
    for (const MorphRawKey& key : *rawKeys_) bytes += decltype(kMorphKeyFields)::kBytes + 4 + 4 * static_cast<int32_t>(key.weights.size());
  }
  return bytes + TargetLinks().Bytes(*this);
}

int32_t MorphVindController::MemoryBytes() const {
  int32_t bytes = ObjectMemoryBytes<MorphVindController>(*this);
  if (rawKeys_) {
    // Adds the weights separately because sizeof covers only the vector object inside the key, not
    // its elements.
    for (const MorphRawKey& key : *rawKeys_) bytes += static_cast<int32_t>(sizeof(MorphRawKey) + 4 * key.weights.size());
  }
  return bytes;
}

DumpTree* MorphVindController::BuildDumpTree(bool expand) {
  return DumpOwnTrack(this, expand, rawKeys_ ? static_cast<int32_t>(rawKeys_->size()) : 0,
                      track_ ? track_->KeyCount() : 0);
}
