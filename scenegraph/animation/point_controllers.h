// The point and particle controllers: a point set (or particle set) moves
// as a rigid body with one linear and one angular speed, and every point
// moves along its own axis while its normal turns about another; the
// particle controller also grows or shrinks the particles. Both are one
// design, written once in PointMotionController.
//
// Motion follows the controller time: each update advances by the time
// elapsed since the previous update, counted from 0 after SetObject,
// Reallocate or a load, so the pose at a time does not depend on how many
// frames were drawn before it.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/math/vector3f.h"

class Geometry;
class Particles;
class Polypoint;

// Target is the set class the controller moves (Polypoint or Particles).
// Not a stream class of its own.
template <class Target>
class PointMotionController : public Controller {
 public:
  // Stores the object, then reallocates for its vertex quantity (0 for
  // anything but geometry).
  void SetObject(Object* object) override;
  // With an active controller of a Target object: the system and point
  // motion over the controller time elapsed since the previous update.
  bool Update(float time) override;

  // System values back to their defaults; per-point arrays of count entries
  // (none below 1): speeds 0, axes (0, 0, 1). The elapsed time restarts at 0.
  virtual void Reallocate(int32_t count);
  // The set's local translation and rotation advanced by dt.
  virtual void UpdateSystemMotion(float dt);
  // The first moved points' positions and normals advanced by dt.
  virtual void UpdatePointMotion(float dt);

  // The per-point arrays' entry count.
  int32_t PointCount() const { return static_cast<int32_t>(pointLinearSpeeds.size()); }
  // The controller time the motion has reached.
  float ElapsedTime() const { return elapsed_; }

  float systemLinearSpeed = 0.0f;
  float systemAngularSpeed = 0.0f;
  Vector3f systemLinearAxis = Vector3f::UNIT_Z;
  Vector3f systemAngularAxis = Vector3f::UNIT_Z;
  std::vector<float> pointLinearSpeeds;
  std::vector<float> pointAngularSpeeds;
  std::vector<Vector3f> pointLinearAxes;
  std::vector<Vector3f> pointAngularAxes;

 protected:
  PointMotionController() = default;
  ~PointMotionController() override = default;

  // The controlled set when it is a Target, else null.
  Target* MovedSet() const;
  // The points that move: the set's active ones, no more than the arrays,
  // the vertex quantity and the positions hold.
  int32_t MovedCount(const Target& set) const;

  // The shared stream part after the Controller part; per_point is the
  // stored bytes of one point's entries in the whole record.
  void ReadMotionPart(ObjectStream& stream, LinkRecord& record, int32_t per_point);
  void WriteMotionPart(ObjectStream& stream) const;
  int32_t MotionPartBytes() const;

 private:
  float elapsed_ = 0.0f;
};

extern template class PointMotionController<Polypoint>;
extern template class PointMotionController<Particles>;

class PointController : public PointMotionController<Polypoint> {
  QB_OBJECT_STREAMED(PointController)

  PointController() = default;

 protected:
  ~PointController() override = default;
};

class ParticleController : public PointMotionController<Particles> {
  QB_OBJECT_STREAMED(ParticleController)

  ParticleController() = default;

  // Also the size changes: 0 for the set, one 0 per particle.
  void Reallocate(int32_t count) override;
  // Also the set's size adjustment, which stays at 0 or more.
  void UpdateSystemMotion(float dt) override;
  // Also each moved particle's size (no lower limit).
  void UpdatePointMotion(float dt) override;

  float systemSizeChange = 0.0f;
  std::vector<float> pointSizeChanges;

 protected:
  ~ParticleController() override = default;
};
