// The effect that draws its owner mesh's own triangles. The renderer's mesh
// draw sets up the owner's matrix, states and vertex arrays and then, once
// per pass, asks the owner's effects to draw: this one issues the index
// list. A mesh without it shows only its other effects.
#pragma once
#include "scenegraph/scene/effect_state.h"

class DrawingSeam;
class TriMesh;

class EffectModel : public EffectState {
  QB_OBJECT_STREAMED(EffectModel)

  EffectModel() = default;
  // Nobody calls it; it is what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return MODEL; }
  // Draws the owner's triangle list or strip through the seam in force; no
  // seam, an owner that is not a mesh, no triangles or another primitive
  // type draw nothing. Always true.
  bool Draw() override;

 protected:
  ~EffectModel() override = default;
};

// The mesh's triangle list or strip with the arrays in force, through the
// seam: what the model effect draws, and any effect that draws its owner's
// triangles. Nothing for no mesh, no triangles or another primitive type;
// never more indices than the container holds, and triangles that reach
// past the vertex arrays are left out.
void DrawMeshTriangles(DrawingSeam& seam, TriMesh* mesh);
