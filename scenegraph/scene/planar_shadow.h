// A shadow receiver: draws its casters ("objects"), then marks the pixels of
// a flat mesh ("plane") with its stencil value through the renderer, lit by
// one light. Both members stay in the ordinary graph, hidden from the
// ordinary walk.
#pragma once
#include <cstdint>

#include "scenegraph/scene/effect_node.h"
#include "scenegraph/scene/light.h"
#include "scenegraph/scene/tri_mesh.h"

class PlanarShadow : public Node {
  QB_OBJECT_LINKED(PlanarShadow)

  // One child slot, growing by one; no members.
  PlanarShadow();
  // Takes the members and hides objects and plane; the stencil value is the
  // next of a process-wide count from 1; the plane is that of the mesh's
  // triangle 0.
  PlanarShadow(Spatial* objects, TriMesh* plane, Light* light);

  // With objects and a light that is not ambient, the renderer's shadow
  // passes; otherwise the members present, objects first, drawn plainly.
  void Draw(Renderer* renderer) override;
  // The members' bounds merged; without members, the Node bound.
  void RefreshWorldBound() override;
  // The Node's search, then the plane's and the light's.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  CountedRef<Spatial> GetObjects() const { return objects_; }
  CountedRef<TriMesh> GetPlane() const { return plane_; }
  CountedRef<Light> GetLight() const { return light_; }
  bool SavedObjectsForceCull() const { return objects_hidden_.Saved(); }
  bool SavedPlaneForceCull() const { return plane_hidden_.Saved(); }

  // Plane normal and a point of it, in the plane mesh's model space.
  Vector3f normal;
  Vector3f pointOnPlane;
  // Stencil reference written where the plane is drawn.
  int32_t stencilValue = 0;

 protected:
  // Gives both hidden members their flags back.
  ~PlanarShadow() override;

 private:
  // The stored fields and links, in stored order.
  static constexpr auto Fields();

  CountedRef<Spatial> objects_;
  CountedRef<TriMesh> plane_;
  CountedRef<Light> light_;
  HiddenMember objects_hidden_;
  HiddenMember plane_hidden_;
};
