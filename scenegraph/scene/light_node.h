// The nodes that tie a light to the scene tree: a light node places its
// light with its own world transform (offset included) at every refresh,
// then runs the light's controllers; a light-target node hands its world
// matrix to the light that looks at it, so that a TARGET light aims at it.
#pragma once
#include "scenegraph/scene/held_object_node.h"
#include "scenegraph/scene/light.h"

class LightNode : public HeldObjectNode<Light> {
  QB_OBJECT_TYPE(LightNode)

  // One child slot, growing by one: what the stream factory builds.
  LightNode() : LightNode(1, 1) {}
  LightNode(int32_t quantity, int32_t grow_by) : HeldObjectNode(quantity, grow_by) {}

  Light* GetLight() const { return GetHeld(); }
  void SetLight(Light* light) { SetHeld(light); }

  // The Node refresh, then the light's frame from the world matrix with
  // offset, then the light's controllers.
  void RefreshWorldTransform(float time) override;

  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

 protected:
  ~LightNode() override = default;
};

class LightTargetNode : public HeldObjectNode<Light> {
  QB_OBJECT_TYPE(LightTargetNode)

  LightTargetNode() : LightTargetNode(1, 1) {}
  LightTargetNode(int32_t quantity, int32_t grow_by) : HeldObjectNode(quantity, grow_by) {}

  // The light that looks at this node.
  Light* GetLight() const { return GetHeld(); }
  void SetLight(Light* light) { SetHeld(light); }

  // The Node refresh, then the light's target from the world matrix without
  // offset.
  void RefreshWorldTransform(float time) override;

  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

 protected:
  ~LightTargetNode() override = default;
};
