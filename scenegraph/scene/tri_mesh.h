// The indexed mesh leaf. Besides its index list it may carry one smoothing
// group per triangle, from which it builds its vertex normals after loading:
// each vertex receives the unnormalised face normals of the triangles that
// share its exact position and its group. It picks by ray against its
// triangles and clones itself by sharing its data.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/scene/geometry.h"

// A pick hit on a mesh: the triangle and the barycentric coordinates of the
// hit (b0 weighs the triangle's first corner).
struct TriMeshPickRecord : PickRecord {
  TriMeshPickRecord(Spatial* mesh, float t, int32_t triangle, float b0, float b1, float b2);

  int32_t triangle;
  float bary0;
  float bary1;
  float bary2;
};

class TriMesh : public Geometry {
  QB_OBJECT_LINKED(TriMesh)

  // How the index list is read (the OpenGL primitive codes). Only triangle
  // lists and strips are walked by the triangle operations.
  static constexpr int32_t POINTS = 0, LINES = 1, LINE_LOOP = 2, LINE_STRIP = 3, TRIANGLES = 4,
                           TRIANGLE_STRIP = 5, TRIANGLE_FAN = 6, QUADS = 7, QUAD_STRIP = 8, POLYGON = 9;

  // Empty index and smoothing-group containers, a triangle list.
  TriMesh();
  // For a stream factory: no containers, the record's links bring them.
  explicit TriMesh(FromStream from) : Geometry(from) {}
  // Shares the given containers and shaders (no shader constants).
  TriMesh(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
          SmartColorRGBDataContainer* newColors, SmartVector2fDataContainer* texture0, int32_t triangle_quantity,
          SmartIntDataContainer* newIndices, SmartVector2fDataContainer* texture1 = nullptr,
          SmartVector2fDataContainer* texture2 = nullptr, SmartVector2fDataContainer* texture3 = nullptr,
          SmartVector2fDataContainer* bump = nullptr, VertexShader* newVertexShader = nullptr,
          PixelShader* newPixelShader = nullptr, SmartIntDataContainer* groups = nullptr);

  // A mesh of the same type sharing every container and shader.
  Object* Clone() override;
  // Builds the normals from the smoothing groups when none were loaded.
  void Prepare() override;
  // A record per triangle the ray meets, in triangle order. The ray is
  // taken into model space with the world rotation, translation and scale.
  void DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) override;
  // Geometry's shaders and states, then the renderer's DrawTriMesh, whether
  // or not the states were resolved.
  void Draw(Renderer* renderer) override;
  void UpdateModelNormals() override;
  void ChooseVboTypes() override;

  // For each triangle, the vertices whose normals take its face normal.
  virtual void BuildAdjacency();
  // Frees the vertex lists; their count stays.
  virtual void FreeCaches();

  void SetData(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
               SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
               SmartVector2fDataContainer* texture0, int32_t triangle_quantity, SmartIntDataContainer* newIndices,
               SmartVector2fDataContainer* texture1, SmartVector2fDataContainer* texture2,
               SmartVector2fDataContainer* texture3, SmartVector2fDataContainer* bump,
               SmartIntDataContainer* groups);
  // Fresh containers for V vertices and T triangles (3T indices for a list,
  // T + 2 for a strip, none for other types); with T of 0 or less the old
  // smoothing groups stay.
  void Reallocate(int32_t vertex_quantity, int32_t triangle_quantity);

  // The corners of triangle t of a list or strip; false (outputs untouched)
  // for other types and where the containers do not reach.
  bool GetTriangleIndices(int32_t t, int32_t& i0, int32_t& i1, int32_t& i2) const;
  bool GetTriangle(int32_t t, Vector3f& p0, Vector3f& p1, Vector3f& p2) const;
  // For a draw of the first index_count indices: when some triangle reaches
  // past an array the draw reads, the others as a plain triangle list (strip
  // windings kept) in kept, and true; false when every index is inside.
  bool KeepDrawableTriangles(int32_t index_count, std::vector<int32_t>& kept) const;

  // The triangles a ray meets, from either side. On a hit: the ray
  // parameter and the barycentric coordinates.
  static bool IntersectRayTriangle(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& origin,
                                   const Vector3f& direction, float& t, float& b0, float& b1, float& b2);

  // Vertex list of triangle t: count entries from first; none for a
  // degenerate triangle, after FreeCaches, or before BuildAdjacency.
  int32_t VertexListCount() const { return static_cast<int32_t>(listKinds_.size()); }
  const int32_t* VertexList(int32_t t, int32_t& count) const;

  int32_t primitiveType = TRIANGLES;
  int32_t triangleQuantity = 0;
  CountedRef<SmartIntDataContainer> indices;
  CountedRef<SmartIntDataContainer> smoothingGroups;

 protected:
  ~TriMesh() override;

 private:
  // The leading triangles whose indices the index container holds.
  int32_t ListedTriangles() const;
  // BuildAdjacency; with sums, also adds each listed triangle's face normal
  // to its list's vertices there (the normals UpdateModelNormals makes).
  void BuildLists(Vector3f* sums);
  // The normal container, of at least the vertex quantity, zeroed.
  Vector3f* ZeroedNormals();

  // What a triangle's vertex list is: none (degenerate, or freed), its own
  // three corners (read from the index container), or a list of its own in
  // listVertices_, from listStarts_[t] to listStarts_[t + 1] (the starts
  // exist only once some triangle has a list of its own). Most meshes
  // share positions only along group seams, so most triangles need no list.
  enum ListKind : uint8_t { kNoList, kCorners, kOwnList };
  std::vector<uint8_t> listKinds_;
  std::vector<int32_t> listStarts_;
  std::vector<int32_t> listVertices_;
};
