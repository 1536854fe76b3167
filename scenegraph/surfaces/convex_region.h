// A portal system: a manager at the root of a BSP hierarchy whose leaves are
// convex regions. The manager draws the region holding the eye; a region
// draws what lies beyond its open portals, then its own contents.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/surfaces/bsp_node.h"
#include "scenegraph/surfaces/portal.h"

class ConvexRegion : public BspNode {
  QB_OBJECT_LINKED(ConvexRegion)

  ConvexRegion() = default;
  // The region holds its portals (a shared portal lives while either region
  // does); the contents go into slot 1.
  ConvexRegion(std::vector<CountedRef<Portal>> portals, Spatial* contents);

  CountedRef<Spatial> Contents() const { return ChildAt(kCoplanarSlot); }
  CountedRef<Spatial> PutContents(Spatial* child) { return PutChild(kCoplanarSlot, child); }
  CountedRef<Spatial> TakeContents() { return RemoveChildAt(kCoplanarSlot); }

  // The node's refresh, then every portal's world vertices.
  void RefreshWorldTransform(float time) override;
  // The regions behind the open portals, then the children; a region met
  // again while it draws (a cycle of portals) draws nothing. One walk draws
  // at most kRoomDrawBudget regions, the first included: rooms joined many
  // ways are reached along every path, and the paths multiply with the
  // rooms. A quit request ends the walk.
  void Draw(Renderer* renderer) override;

  static constexpr int32_t kRoomDrawBudget = 1024;

  // Children first, then the portals in order.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  int32_t GetPortalCount() const { return static_cast<int32_t>(portals_.size()); }
  // Null for an index outside the array or a link that named no portal.
  Portal* PortalAt(int32_t i) const;

  // Set while the region draws.
  bool visited = false;

 protected:
  ~ConvexRegion() override = default;

 private:
  // The counted portal links.
  static constexpr auto Fields();

  std::vector<CountedRef<Portal>> portals_;
};

class ConvexRegionManager : public BspNode {
  QB_OBJECT_STREAMED(ConvexRegionManager)

  explicit ConvexRegionManager(bool near_point = false) : nearPoint(near_point) {}

  // Slot 1: the scene drawn when the eye is in no region.
  CountedRef<Spatial> Exterior() const { return ChildAt(kCoplanarSlot); }
  CountedRef<Spatial> PutExterior(Spatial* child) { return PutChild(kCoplanarSlot, child); }
  CountedRef<Spatial> TakeExterior() { return RemoveChildAt(kCoplanarSlot); }

  // The region the hierarchy's leaf for the world point is, or null.
  ConvexRegion* LocateRegion(const Vector3f& point);
  // The region of the eye (or of the near-plane point on the view axis),
  // else the exterior.
  void Draw(Renderer* renderer) override;

  // Locate for the point on the near plane instead of the eye.
  bool nearPoint = false;

 protected:
  ~ConvexRegionManager() override = default;
};
