/*
 * Drives a Spatial's local translation, rotation and scale from keys. An update maps the time
 * once, finds the pair of keys around it and blends them into the local transform. In the shared
 * layout one time list and one pair serve the three channels, whose key arrays then run in
 * parallel; otherwise each channel has its own times, count and last index. Loading, saving, size
 * and dump code follow the same split, and the byte layout must agree between StreamIn, StreamOut
 * and StreamBytes.
 */
#include "scenegraph/animation/keyframe_controller.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/spatial.h"

QB_OBJECT_ENROLL(KeyframeController)

namespace {

// Stored bytes of one key with its time, by channel, and of a shared key.
constexpr int64_t kTranslateKeyBytes = 16;
// A 4-byte time and a 16-byte quaternion.
constexpr int64_t kRotateKeyBytes = 20;
constexpr int64_t kScaleKeyBytes = 8;
// Time, translation, rotation and scale: 36 bytes for one key.
constexpr int64_t kSharedKeyBytes = 4 + 12 + 16 + 4;

// A stored quantity: negative reads as none; one whose keys cannot fit the
// bytes left fails the load before anything is allocated.
bool ReadQuantity(ObjectStream& stream, int64_t key_bytes, int32_t& n) {
  // Cleared first, so a failed read leaves a quantity of zero.
  n = 0;
  int32_t stored = 0;
  if (!stream.ReadInt32(stored)) return false;
  if (stored <= 0) return true;
  // The product is 64-bit, so a huge stored count cannot wrap around and pass. Three shared keys
  // need 108 bytes.
  if (stored * key_bytes > stream.BytesLeft()) {
    stream.Fail();
    return false;
  }
  n = stored;
  return true;
}

bool ReadTimes(ObjectStream& stream, int32_t n, std::vector<float>& times) {
  // n must not be negative, as the cast would make it enormous; ReadQuantity guarantees that for
  // the callers here. Scale keys are plain floats and are read through this as well.
  times.assign(static_cast<size_t>(n), 0.0f);
  return stream.ReadFloats(times.data(), n);
}

template <class T, class ReadOne>
bool ReadKeys(ObjectStream& stream, int32_t n, std::vector<T>& keys, ReadOne read) {
  keys.assign(static_cast<size_t>(n), T{});
  // Stops at the first failed read; the remaining keys keep their default value.
  for (T& key : keys)
    if (!(stream.*read)(key)) return false;
  return true;
}

// n may be smaller than the list but must not exceed it; the same holds for the key writers below.
void WriteTimes(ObjectStream& stream, const std::vector<float>& times, int32_t n) {
  stream.WriteFloats(times.data(), n);
}
void WriteKeys(ObjectStream& stream, const std::vector<Vector3f>& keys, int32_t n) {
  for (int32_t i = 0; i < n; ++i) stream.WriteVector3f(keys[static_cast<size_t>(i)]);
}
void WriteKeys(ObjectStream& stream, const std::vector<Quaternion>& keys, int32_t n) {
  for (int32_t i = 0; i < n; ++i) stream.WriteQuaternion(keys[static_cast<size_t>(i)]);
}
void WriteKeys(ObjectStream& stream, const std::vector<float>& keys, int32_t n) {
  stream.WriteFloats(keys.data(), n);
}

// One overload per key type, so that DumpValues can format any channel.
char* FormatKey(const char* label, float value) { return FormatFloat(label, value); }
char* FormatKey(const char* label, const Vector3f& value) { return FormatVector3(label, value); }
char* FormatKey(const char* label, const Quaternion& value) { return FormatQuaternion(label, value); }

// A titled child: line 0 the title, line i + 1 "i:" with value i.
template <class T>
DumpTree* DumpValues(const char* title, const std::vector<T>& values, int32_t n) {
  DumpTree* node = new DumpTree(1 + n, 0, 0, 0);
  node->SetLine(0, DuplicateText(title));
  for (int32_t i = 0; i < n; ++i) {
    // Large enough for the longest index: ten digits, the colon and the terminator take 12
    // characters.
    char label[16];
    std::snprintf(label, sizeof label, "%d:", i);
    node->SetLine(i + 1, FormatKey(label, values[static_cast<size_t>(i)]));
  }
  return node;
}

template <class T>
T Lerp(const T& a, const T& b, float u) {
  // From 2 to 6 at u = 0.25 this gives 3.
  return a + (b - a) * u;
}

}  // namespace

void KeyframeController::SetSharedTimes(std::vector<float> times) {
  // The channels get copies before the argument is moved from. Quantities are not touched;
  // SetSharedQuantity sets those.
  translateTimes = rotateTimes = scaleTimes = times;
  sharedTimes = std::move(times);
}

void KeyframeController::SetSharedQuantity(int32_t n) {
  sharedQuantity = translateQuantity = rotateQuantity = scaleQuantity = n;
  // Keeps the upper bound at 0 for an empty track, since std::clamp needs an ordered range. When
  // the quantity drops to 4, a last index of 7 becomes 3. The key arrays are not resized.
  const int32_t top = std::max(n - 1, 0);
  for (int32_t* index : {&translateLastIndex, &rotateLastIndex, &scaleLastIndex, &sharedLastIndex})
    *index = std::clamp(*index, 0, top);
}

// Inline: each runs once per channel of every update.
inline void KeyframeController::ApplyTranslate(Spatial& spatial, const KeyPair& p) const {
  spatial.localTranslate = Lerp(translateKeys[size_t(p.i0)], translateKeys[size_t(p.i1)], p.u);
}

inline void KeyframeController::ApplyRotate(Spatial& spatial, const KeyPair& p) const {
  const Quaternion q = Quaternion::Slerp(p.u, rotateKeys[size_t(p.i0)], rotateKeys[size_t(p.i1)]);
  // A quaternion and its negative give the same matrix, so going through it makes the stored
  // rotation independent of the sign the interpolation produced.
  spatial.localRotate = Quaternion::FromMatrix3(q.ToMatrix3());
}

inline void KeyframeController::ApplyScale(Spatial& spatial, const KeyPair& p) const {
  const float s = Lerp(scaleKeys[size_t(p.i0)], scaleKeys[size_t(p.i1)], p.u);
  // A key holds one number, applied equally to the three axes.
  spatial.localScale = Vector3f(s, s, s);
}

bool KeyframeController::Update(float time) {
  if (!active) return false;
  // The type check is kept per object: a live object keeps its class.
  if (Object* object = GetObject(); object != castFrom_) {
    // Remembered even when the cast yields null, so an object of another class is not cast again
    // on every update.
    castFrom_ = object;
    spatial_ = ObjectCast<Spatial>(object);
  }
  Spatial* spatial = spatial_;
  if (spatial == nullptr) return false;
  const float x = MapAppTime(time);
  if (IsShared()) {
    const int32_t n = SharedCount();
    // A shared layout without keys stops here instead of falling through to the separate channels.
    if (n == 0) return false;
    // The rotation last: it alone calls out, and nothing of the pair is
    // needed after it.
    const KeyPair pair = FindKeyPair(sharedTimes.data(), n, sharedLastIndex, x);
    // The pair indexes this channel's keys directly, so key i must belong to shared time i. A
    // channel with a quantity of zero leaves its part of the transform alone.
    if (translateQuantity > 0) ApplyTranslate(*spatial, pair);
    if (scaleQuantity > 0) ApplyScale(*spatial, pair);
    if (rotateQuantity > 0) ApplyRotate(*spatial, pair);
    return false;
  }
  // Each channel searches its own times from here on; one without keys leaves the object's value
  // as it was.
  if (const int32_t n = TranslateCount(); n > 0)
    ApplyTranslate(*spatial, FindKeyPair(translateTimes.data(), n, translateLastIndex, x));
  if (const int32_t n = ScaleCount(); n > 0) ApplyScale(*spatial, FindKeyPair(scaleTimes.data(), n, scaleLastIndex, x));
  if (const int32_t n = RotateCount(); n > 0)
    ApplyRotate(*spatial, FindKeyPair(rotateTimes.data(), n, rotateLastIndex, x));
  return false;
}

void KeyframeController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Controller::StreamIn(stream, record);
  uint8_t shared = 0;
  if (!stream.ReadByte(shared)) return;
  if (shared != 0) {
    int32_t n = 0;
    // An empty shared layout ends the load with the quantities unset.
    if (!ReadQuantity(stream, kSharedKeyBytes, n) || n == 0) return;
    if (!ReadTimes(stream, n, sharedTimes) || !ReadKeys(stream, n, translateKeys, &ObjectStream::ReadVector3f) ||
        !ReadKeys(stream, n, rotateKeys, &ObjectStream::ReadQuaternion) || !ReadTimes(stream, n, scaleKeys))
      return;
    // Set after the four arrays have loaded, so a read that breaks off does not announce keys that
    // are not there.
    sharedQuantity = translateQuantity = rotateQuantity = scaleQuantity = n;
    return;
  }
  // Each quantity is checked against the bytes left at its own place in the stream, after the
  // previous channel has been consumed.
  if (!ReadQuantity(stream, kTranslateKeyBytes, translateQuantity) ||
      !ReadTimes(stream, translateQuantity, translateTimes) ||
      !ReadKeys(stream, translateQuantity, translateKeys, &ObjectStream::ReadVector3f))
    return;
  if (!ReadQuantity(stream, kRotateKeyBytes, rotateQuantity) || !ReadTimes(stream, rotateQuantity, rotateTimes) ||
      !ReadKeys(stream, rotateQuantity, rotateKeys, &ObjectStream::ReadQuaternion))
    return;
  if (!ReadQuantity(stream, kScaleKeyBytes, scaleQuantity) || !ReadTimes(stream, scaleQuantity, scaleTimes)) return;
  // The result can be dropped because nothing is read after it.
  ReadTimes(stream, scaleQuantity, scaleKeys);
}

// The one place that decides which layout is stored and how many keys it has; writing and both
// size methods rely on it to agree.
KeyframeController::StoredCounts KeyframeController::Stored() const {
  StoredCounts counts;
  counts.shared = SharedCount();
  // A shared layout without shared keys drives nothing: it is stored as no
  // keys, so that it loads back as it writes.
  if (counts.shared > 0 || IsShared()) return counts;
  counts.translate = TranslateCount();
  counts.rotate = RotateCount();
  counts.scale = ScaleCount();
  return counts;
}

int64_t KeyframeController::StoredCounts::KeyBytes() const {
  if (shared > 0) return kSharedKeyBytes * shared;
  // Two translation, one rotation and three scale keys make 32 + 20 + 24 = 76 bytes.
  return kTranslateKeyBytes * translate + kRotateKeyBytes * rotate + kScaleKeyBytes * scale;
}

void KeyframeController::StreamOut(ObjectStream& stream) const {
  Controller::StreamOut(stream);
  const StoredCounts counts = Stored();
  if (const int32_t n = counts.shared; n > 0) {
    // The flag byte tells StreamIn which layout follows.
    stream.WriteByte(1);
    stream.WriteInt32(n);
    WriteTimes(stream, sharedTimes, n);
    WriteKeys(stream, translateKeys, n);
    WriteKeys(stream, rotateKeys, n);
    WriteKeys(stream, scaleKeys, n);
    return;
  }
  // The three counts are written even when they are zero, because StreamIn reads each of them.
  stream.WriteByte(0);
  stream.WriteInt32(counts.translate);
  WriteTimes(stream, translateTimes, counts.translate);
  WriteKeys(stream, translateKeys, counts.translate);
  stream.WriteInt32(counts.rotate);
  WriteTimes(stream, rotateTimes, counts.rotate);
  WriteKeys(stream, rotateKeys, counts.rotate);
  stream.WriteInt32(counts.scale);
  WriteTimes(stream, scaleTimes, counts.scale);
  WriteKeys(stream, scaleKeys, counts.scale);
}

int32_t KeyframeController::StreamBytes() const {
  const StoredCounts counts = Stored();
  // One flag byte, then one count or three. The 76 bytes of keys in the example above make 1 + 12
  // + 76 = 89 on top of the base part.
  const int64_t bytes = Controller::StreamBytes() + 1 + (counts.shared > 0 ? 4 : 12) + counts.KeyBytes();
  // Summed in 64 bits and capped, so a very large track reports INT32_MAX instead of a wrapped
  // value.
  return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

int32_t KeyframeController::MemoryBytes() const {
  // Counts the keys that would be stored, not the capacity of the vectors.
  const int64_t bytes = ObjectMemoryBytes<KeyframeController>(*this) + Stored().KeyBytes();
  return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

DumpTree* KeyframeController::BuildDumpTree(bool expand) {
  const bool shared = IsShared();
  return DumpPart<KeyframeController, Controller>(
      this, expand,
      [&] {
        // The lines print the quantity fields as set, while the children below are sized by the
        // count methods.
        if (shared) return DumpLines{FormatInt("quantity =", sharedQuantity)};
        return DumpLines{FormatInt("translate quantity =", translateQuantity),
                         FormatInt("rotate quantity =", rotateQuantity), FormatInt("scale quantity =", scaleQuantity)};
      },
      [&](DumpTree* node) {
        if (shared) {
          const int32_t n = SharedCount();
          // Without shared keys no children are added, whereas the separate layout adds its six
          // nodes regardless, with just a title for an empty channel.
          if (n <= 0) return;
          node->PutChild(1, DumpValues("times", sharedTimes, n));
          node->PutChild(2, DumpValues("translate keys", translateKeys, n));
          node->PutChild(3, DumpValues("rotate keys", rotateKeys, n));
          node->PutChild(4, DumpValues("scale keys", scaleKeys, n));
          return;
        }
        const int32_t nt = TranslateCount(), nr = RotateCount(), ns = ScaleCount();
        node->PutChild(1, DumpValues("translate times", translateTimes, nt));
        node->PutChild(2, DumpValues("translate keys", translateKeys, nt));
        node->PutChild(3, DumpValues("rotate times", rotateTimes, nr));
        node->PutChild(4, DumpValues("rotate keys", rotateKeys, nr));
        node->PutChild(5, DumpValues("scale times", scaleTimes, ns));
        node->PutChild(6, DumpValues("scale keys", scaleKeys, ns));
      });
}
