// Skinning: the vertices of a geometry rebuilt every frame, in world space,
// as the weighted sum of its bones' world matrices applied to offsets given
// in each bone's own space. Vertices no bone names follow the geometry's own
// world matrix with offset from the rest shape taken when the controller was
// prepared. The geometry is then marked as holding world-space vertices and
// rebuilds its normals and bound.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/math/vector3f.h"
#include "scenegraph/scene/data_container.h"

class Geometry;
class Spatial;

// One bone's pull on one vertex: 20 stored bytes. Weights are not
// normalised: a vertex whose weights sum below 1 is drawn toward the origin.
struct SkinInfluence {
  int32_t vertex = 0;
  float weight = 0.0f;
  Vector3f offset;
};
static_assert(sizeof(SkinInfluence) == 20);

class SkinController : public Controller {
  QB_OBJECT_LINKED(SkinController)

  // Runs after every world matrix of the frame is known.
  SkinController();

  // The bones (plain links; null ones are skipped) and each bone's records.
  // The counts of the two lists must agree; a shorter record list gives the
  // remaining bones none.
  void SetBones(std::vector<Spatial*> bones, std::vector<std::vector<SkinInfluence>> influences);

  // Takes the rest positions of the geometry's vertices and the set of
  // vertices some record names; records naming no vertex of it are left out
  // of every update.
  void Prepare(Geometry& geometry);
  using Object::Prepare;
  // The time is not used; always true.
  bool Update(float time) override;

  int32_t BoneCount() const { return static_cast<int32_t>(bones_.size()); }
  // Null outside the list.
  Spatial* GetBone(int32_t i) const;
  const std::vector<SkinInfluence>& GetInfluences(int32_t i) const;
  // The records of every bone.
  int64_t InfluenceTotal() const;
  bool IsPrepared() const { return prepared_; }
  // The vertex count the rest positions were taken for.
  int32_t PreparedVertexCount() const { return static_cast<int32_t>(restPositions_.size()); }

 protected:
  ~SkinController() override = default;

 private:
  // Prepare ran for the geometry's present vertex container and count.
  bool PreparedFor(const Geometry& geometry) const;
  // The bone links after the bone count.
  static constexpr auto BoneLinks();

  std::vector<Spatial*> bones_;
  std::vector<std::vector<SkinInfluence>> influences_;
  bool prepared_ = false;
  std::vector<bool> influenced_;
  std::vector<Vector3f> restPositions_;
  // The vertices whose bit is clear, in order.
  std::vector<int32_t> uninfluenced_;
  // What Prepare saw: the container and the vertices it could read.
  CountedRef<SmartVector3fDataContainer> preparedVertices_;
  // Per bone, its records that name a vertex of the geometry.
  std::vector<std::vector<SkinInfluence>> applied_;
};
