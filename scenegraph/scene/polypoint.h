// A point-set leaf: its vertices drawn as points, of which only the first
// active ones count (the point controller moves those). Its point indices
// are always 0 .. V - 1, built when the set is read or made, never streamed.
// Renderers draw no point sets.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/scene/geometry.h"

class Polypoint : public Geometry {
  QB_OBJECT_STREAMED(Polypoint)
  // Geometry's links; then a vertex quantity the positions hold and an
  // active quantity within it, or the load fails; then the point indices.
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override;

  // Nothing active, no indices.
  Polypoint();
  // For a stream factory: no containers, the record's links bring them.
  explicit Polypoint(FromStream from) : Geometry(from) {}
  // Shares the given containers; the other coordinate sets start empty.
  // Every point is active.
  Polypoint(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
            SmartColorRGBDataContainer* newColors, SmartVector2fDataContainer* texture0);

  // Geometry's shaders and states, then the renderer's DrawPolypoint.
  void Draw(Renderer* renderer) override;
  // Points keep the normals they have.
  void UpdateModelNormals() override {}

  const std::vector<int32_t>& PointIndices() const { return pointIndices_; }

  // The points from the first that count; 0 .. vertex quantity.
  int32_t activeQuantity = 0;

 protected:
  ~Polypoint() override;

 private:
  void BuildIndices();

  std::vector<int32_t> pointIndices_;
};
