// The timeline controllers of a two- or three-float member: the float
// controller's plan with a vector parameter and one Bezier curve per
// component. Each keeps its raw keys as stored, publishes a vector parameter
// with a key track built from them and writes the evaluated vector into the
// member every update.
#pragma once
#include <cstdint>

#include "scenegraph/animation/scalar_vind_controllers.h"

// Raw-key records of the vector tracks: the time, 4 bytes carried as found,
// then the components.
template <int N>
struct VectorKey {
  float time;
  uint32_t reserved;
  float value[N];
};
template <int N>
struct VectorTcbKey {
  float time;
  uint32_t reserved;
  float value[N];
  float easeIn, easeOut, tension, continuity, bias;
};
template <int N>
struct VectorBezierKey {
  float time;
  uint32_t reserved;
  float value[N];
  uint32_t flags;
  BezierHandle in[N], out[N];
};
static_assert(sizeof(VectorKey<2>) == 16 && sizeof(VectorTcbKey<2>) == 36 && sizeof(VectorBezierKey<2>) == 68);
static_assert(sizeof(VectorKey<3>) == 20 && sizeof(VectorTcbKey<3>) == 40 && sizeof(VectorBezierKey<3>) == 96);
inline constexpr RawKeySizes kVector2KeySizes = {16, 16, 36, 68};
inline constexpr RawKeySizes kVector3KeySizes = {20, 20, 40, 96};

// What the two share: the parameter build, the update and the stream part,
// for N components. Not a stream class of its own.
template <int N>
class VectorVindController : public KeyedVindController {
 public:
  ParamC* BuildPlayerParameter() override;
  bool Update(float time) override;

 protected:
  VectorVindController() = default;
  ~VectorVindController() override = default;

  // The raw keys' Bezier curves at the scene ticks, or false (as the float
  // controller's evaluation).
  bool EvaluateVectorBezier(ParamC* param, int32_t ticks, float* out) const;
  void StreamVectorIn(ObjectStream& stream, LinkRecord& record);
  void StreamVectorOut(ObjectStream& stream) const;
  int32_t VectorStreamBytes() const;
  int32_t KeyBytes() const { return rawKeys_ ? rawKeys_->TotalBytes() : 0; }
};

class Vector2VindController : public VectorVindController<2> {
  QB_OBJECT_STREAMED(Vector2VindController)

  Vector2VindController() = default;

 protected:
  ~Vector2VindController() override = default;
};

class Vector3VindController : public VectorVindController<3> {
  QB_OBJECT_STREAMED(Vector3VindController)

  Vector3VindController() = default;

 protected:
  ~Vector3VindController() override = default;
};
