// A particle set: a leaf whose vertices are particle centres, each with a
// size. Every draw turns the first active particles into quads that face
// the camera, written in place into a triangle mesh of four corners per
// particle, which the renderer is handed. The mesh is never streamed: it is
// rebuilt from the particles' own data once a loaded set's links are
// resolved.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/scene/tri_mesh.h"

class Camera;

class Particles : public Geometry {
  QB_OBJECT_STREAMED(Particles)
  // Geometry's links; then a vertex quantity the positions hold and an
  // active quantity within it, or the load fails. The mesh is built once
  // the whole load has linked, so that it carries the loaded normals and
  // colours.
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override;

  // The coordinate sets a quad mesh can carry: 0 to 3, then the bump set.
  static constexpr int32_t kQuadSets = kTextureSets + 1;

  // Nothing active, no sizes, size adjust 0, no mesh.
  Particles();
  // For a stream factory: no containers, the record's links bring them.
  explicit Particles(FromStream from) : Geometry(from) {}
  // Shares the positions, normals and colours (the coordinate sets start
  // empty), takes the sizes, makes every particle active with size adjust 1,
  // and builds the mesh.
  Particles(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
            SmartColorRGBDataContainer* newColors, std::vector<float> particle_sizes, bool use_texture0,
            bool use_texture1, bool use_texture2, bool use_texture3, bool use_bump);

  // The quads for the renderer's camera, Geometry's shaders and states, then
  // the renderer's DrawParticles.
  void Draw(Renderer* renderer) override;

  // A new quad mesh for the vertex quantity: 4V corners (placed by
  // GenerateQuads), the particles' normals and colours on the corners of
  // their quads, the unit square on every coordinate set whose flag is set,
  // and the triangles (4i, 4i+1, 4i+2), (4i, 4i+2, 4i+3).
  void BuildMesh();
  // Corners of quad i, with s = size[i] × size adjust and P particle i:
  // P − sA, P + sB, P + sA, P − sB, where A = Rᵀ(U + L), B = Rᵀ(U − L) from
  // the camera's up and left vectors and the world rotation R, so that the
  // quads face the camera in the world. Only the first active particles
  // that the positions, sizes and mesh all hold.
  void GenerateQuads(const Camera& camera);
  // The normal (colour) of each active particle onto its four corners,
  // when the mesh carries normals (colours).
  void CopyNormalsToMesh();
  void CopyColorsToMesh();

  CountedRef<TriMesh> GetMesh() const { return mesh_; }

  // The particles from the first that are drawn; 0 .. vertex quantity.
  int32_t activeQuantity = 0;
  // One per particle.
  std::vector<float> sizes;
  float sizeAdjust = 0.0f;
  // Coordinate sets 0 to 3, then the bump set.
  bool useTexture[kQuadSets] = {};

 protected:
  ~Particles() override;

 private:
  // The particles whose quads can be written: active, with a position, a
  // size and four corners in the mesh.
  int32_t QuadCount() const;

  CountedRef<TriMesh> mesh_;
};
