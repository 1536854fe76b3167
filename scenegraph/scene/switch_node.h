// A node that draws and picks only one of its children, the active one.
// Transforms, bounds and render states still reach every child.
#pragma once
#include "scenegraph/scene/node.h"

class SwitchNode : public Node {
  QB_OBJECT_STREAMED(SwitchNode)

  static constexpr int32_t NONE = -1;

  // One child slot, growing by one: what the stream factory builds.
  SwitchNode() : SwitchNode(1, 1) {}
  SwitchNode(int32_t quantity, int32_t grow_by) : Node(quantity, grow_by) {}

  // Any index is stored; one that names no child (NONE among them) selects
  // nothing.
  void SetActiveChild(int32_t index) { activeChild = index; }
  int32_t GetActiveChild() const { return activeChild; }
  // The active child, or null when the index names no child or an empty slot.
  CountedRef<Spatial> ActiveChild() const { return ChildAt(activeChild); }

  // Into the active child only, when the ray meets the node's bound.
  void DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) override;
  // The active child alone, through DrawIfVisible.
  void Draw(Renderer* renderer) override;

  // As stored in the stream, whatever its value.
  int32_t activeChild = NONE;

 protected:
  ~SwitchNode() override = default;
};
