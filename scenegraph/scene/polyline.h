// The line-strip leaf: its vertices taken in order form a chain of
// segments, closed back to the first vertex when asked. Its index list is
// always 0 .. V - 1 and is rebuilt, never streamed. It can turn its normals
// into the outward bisectors of its bends. Renderers draw no polylines.
#pragma once
#include <cstdint>

#include "scenegraph/scene/geometry.h"

class Polyline : public Geometry {
  QB_OBJECT_STREAMED(Polyline)
  // Geometry's links, then the index list for the checked vertex quantity.
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override;

  // No index list, open, nothing active.
  Polyline();
  // For a stream factory: no containers, the record's links bring them.
  explicit Polyline(FromStream from) : Geometry(from) {}
  // Shares the given containers; the other coordinate sets start empty.
  Polyline(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
           SmartColorRGBDataContainer* newColors, SmartVector2fDataContainer* texture0, bool is_closed);

  // Geometry's shaders and states, then the renderer's DrawPolyline.
  void Draw(Renderer* renderer) override;
  // Each normal points away from the inside of the bend at its vertex,
  // along the bisector of its two segments; (0, 0, 0) on a straight run.
  // The open ends copy their neighbours. Writes into the held normals.
  void UpdateModelNormals() override;

  // New data; the active quantity stays as it was.
  void SetData(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
               SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
               SmartVector2fDataContainer* texture0, bool is_closed);
  // Segment i: P[i] to P[i + 1], or to P[0] for the last vertex of a
  // closed line. False (outputs untouched) where the positions end.
  bool GetSegment(int32_t i, Vector3f& start, Vector3f& end) const;

  bool closed = false;
  // 0 .. V - 1; null until data is given or read.
  CountedRef<SmartIntDataContainer> indices;
  // Kept as stored: nothing reads it.
  int32_t activeQuantity = 0;

 protected:
  ~Polyline() override;

 private:
  void BuildIndices();
};
