// The keyframe controller: the local transform of a Spatial from three key
// arrays (translations, rotations, uniform scales), each with its own key
// times or all three on one shared time array. Every update finds the pair of
// keys around the mapped time, starting from the pair found last time, and
// interpolates linearly (translation, scale) or spherically (rotation).
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector3f.h"

class Spatial;

class KeyframeController : public Controller {
  QB_OBJECT_STREAMED(KeyframeController)

  // The two keys around a time and the fraction u of the way from i0 to i1.
  struct KeyPair {
    int32_t i0 = 0;
    int32_t i1 = 0;
    float u = 0.0f;
  };

  KeyframeController() = default;

  // Writes the controlled object's local transform when it is a Spatial;
  // returns false.
  bool Update(float time) override;

  // The pair around t among quantity (>= 1) times, walking from *last, which
  // the lookup moves. A cached index outside the array starts from the
  // nearest end; NaN acts as a time at or before the first key.
  static KeyPair FindKeyPair(const float* times, int32_t quantity, int32_t& last, float t);

  // Builders of the shared layout in code: the shared time array, also copied
  // to the three separate ones, and the quantity of all four, which brings
  // every cached index back into 0 ... n - 1.
  void SetSharedTimes(std::vector<float> times);
  void SetSharedQuantity(int32_t n);

  // A channel uses as many keys as its quantity and both of its arrays allow,
  // and the shared layout as many as all of its arrays allow.
  int32_t TranslateCount() const;
  int32_t RotateCount() const;
  int32_t ScaleCount() const;
  int32_t SharedCount() const;
  bool IsShared() const { return sharedQuantity > 0; }

  int32_t translateQuantity = 0;
  std::vector<float> translateTimes;
  std::vector<Vector3f> translateKeys;
  int32_t translateLastIndex = 0;
  int32_t rotateQuantity = 0;
  std::vector<float> rotateTimes;
  std::vector<Quaternion> rotateKeys;
  int32_t rotateLastIndex = 0;
  int32_t scaleQuantity = 0;
  std::vector<float> scaleTimes;
  std::vector<float> scaleKeys;
  int32_t scaleLastIndex = 0;
  // Greater than 0 when the three channels share sharedTimes.
  int32_t sharedQuantity = 0;
  std::vector<float> sharedTimes;
  int32_t sharedLastIndex = 0;

 protected:
  ~KeyframeController() override = default;

 private:
  // The key counts the stream holds: shared, or else the three channels'.
  struct StoredCounts {
    int32_t shared = 0;
    int32_t translate = 0;
    int32_t rotate = 0;
    int32_t scale = 0;
    int64_t KeyBytes() const;
  };
  StoredCounts Stored() const;
  // The quantity, or the smallest of the sizes when one is smaller.
  template <class... Sizes>
  static int32_t Smallest(int32_t quantity, Sizes... sizes);

  // The channels written from a pair.
  void ApplyTranslate(Spatial& spatial, const KeyPair& pair) const;
  void ApplyRotate(Spatial& spatial, const KeyPair& pair) const;
  void ApplyScale(Spatial& spatial, const KeyPair& pair) const;

  // The controlled object last seen by an update, and it as a Spatial (null
  // for any other class).
  const Object* castFrom_ = nullptr;
  Spatial* spatial_ = nullptr;
};

// Inline, as the counts below: every update runs them. A chain of minima
// rather than a loop over a list, which would go through the stack.
template <class... Sizes>
inline int32_t KeyframeController::Smallest(int32_t quantity, Sizes... sizes) {
  size_t n = static_cast<size_t>(std::max(quantity, 0));
  ((n = std::min(n, sizes)), ...);
  return static_cast<int32_t>(n);
}
inline int32_t KeyframeController::TranslateCount() const {
  return Smallest(translateQuantity, translateTimes.size(), translateKeys.size());
}
inline int32_t KeyframeController::RotateCount() const {
  return Smallest(rotateQuantity, rotateTimes.size(), rotateKeys.size());
}
inline int32_t KeyframeController::ScaleCount() const {
  return Smallest(scaleQuantity, scaleTimes.size(), scaleKeys.size());
}
inline int32_t KeyframeController::SharedCount() const {
  return Smallest(sharedQuantity, sharedTimes.size(), translateKeys.size(), rotateKeys.size(), scaleKeys.size());
}

// Inline: every update runs it once per channel.
inline KeyframeController::KeyPair KeyframeController::FindKeyPair(const float* times, int32_t quantity,
                                                                   int32_t& last, float t) {
  KeyPair pair;
  // Written as "not after" so that NaN takes the first key.
  if (!(t > times[0])) {
    last = 0;
    return pair;
  }
  if (t >= times[quantity - 1]) {
    last = pair.i0 = pair.i1 = quantity - 1;
    return pair;
  }
  int32_t k = std::clamp(last, 0, quantity - 1);
  if (t > times[k]) {
    // times[quantity - 1] > t stops the walk inside the array, sorted or not.
    while (times[k + 1] <= t) ++k;
    pair.i0 = k;
    pair.i1 = k + 1;
  } else if (t == times[k]) {
    last = pair.i0 = pair.i1 = k;
    return pair;
  } else {
    // times[0] < t stops the walk at index 0 at the latest.
    int32_t j = k - 1;
    while (times[j] >= t) k = j--;
    pair.i0 = j;
    pair.i1 = k;
  }
  last = k;
  const float width = times[pair.i1] - times[pair.i0];
  pair.u = width > 0.0f ? (t - times[pair.i0]) / width : 0.0f;
  return pair;
}
