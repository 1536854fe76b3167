// A mirror: draws a subtree ("objects") reflected in a flat mesh ("plane")
// through the renderer's stencil passes, then the subtree itself. Both
// members stay in the ordinary graph, hidden from the ordinary walk.
#pragma once
#include <cstdint>

#include "scenegraph/scene/effect_node.h"
#include "scenegraph/scene/tri_mesh.h"

class PlanarReflection : public Node {
  QB_OBJECT_LINKED(PlanarReflection)

  // One child slot, growing by one; no members.
  PlanarReflection();
  // Takes both members and hides them; the stencil value is the next of a
  // process-wide count from 1; the plane is that of the mesh's triangle 0.
  PlanarReflection(Spatial* objects, TriMesh* plane, float reflectance);

  // The members shown for the renderer's reflection (a mirror without
  // plane draws its objects plainly); without objects, the plane alone.
  void Draw(Renderer* renderer) override;
  // The members' bounds merged; without members, the Node bound.
  void RefreshWorldBound() override;
  // The Node's search, then the plane's.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  CountedRef<Spatial> GetObjects() const { return objects_; }
  CountedRef<TriMesh> GetPlane() const { return plane_; }
  bool SavedObjectsForceCull() const { return objects_hidden_.Saved(); }
  bool SavedPlaneForceCull() const { return plane_hidden_.Saved(); }

  // Weight of the mirror surface over the reflection.
  float reflectance = 0.0f;
  // Unit normal and a point of the mirror, in the plane mesh's model space.
  Vector3f normal;
  Vector3f pointOnPlane;
  // Stencil reference that marks this mirror's pixels.
  int32_t stencilValue = 0;

 protected:
  // Gives both members their flags back.
  ~PlanarReflection() override;

 private:
  // The stored fields and links, in stored order.
  static constexpr auto Fields();

  CountedRef<Spatial> objects_;
  CountedRef<TriMesh> plane_;
  HiddenMember objects_hidden_;
  HiddenMember plane_hidden_;
};
