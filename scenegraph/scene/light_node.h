// The node that places a light in the scene tree: at every refresh the light
// takes the node's world transform (offset included), then its controllers
// run.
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
