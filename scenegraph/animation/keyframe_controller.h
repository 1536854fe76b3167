// The keyframe controller: the local transform of a Spatial from three key
// arrays (translations, rotations, uniform scales), each with its own key
// times or all three on one shared time array. Every update finds the pair of
// keys around the mapped time, starting from the pair found last time, and
// interpolates linearly (translation, scale) or spherically (rotation).
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector3f.h"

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
};
