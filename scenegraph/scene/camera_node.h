// The nodes that tie a camera to the scene tree: a camera node moves its
// camera with its own world transform (offset included) at every refresh;
// a target node hands its world position (and up axis) to the camera that
// looks at it. The order of the two in the tree decides whether the camera
// node sees the target of this frame or of the one before.
#pragma once
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/held_object_node.h"

class CameraNode : public HeldObjectNode<Camera> {
  QB_OBJECT_TYPE(CameraNode)

  // One child slot, growing by one: what the stream factory builds.
  CameraNode() : CameraNode(1, 1) {}
  CameraNode(int32_t quantity, int32_t grow_by) : HeldObjectNode(quantity, grow_by) {}

  Camera* GetCamera() const { return GetHeld(); }
  void SetCamera(Camera* camera) { SetHeld(camera); }

  // The Node refresh, then the camera's frame from the world matrix with
  // offset.
  void RefreshWorldTransform(float time) override;

  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

 protected:
  ~CameraNode() override = default;
};

class CameraTargetNode : public HeldObjectNode<Camera> {
  QB_OBJECT_TYPE(CameraTargetNode)

  CameraTargetNode() : CameraTargetNode(1, 1) {}
  CameraTargetNode(int32_t quantity, int32_t grow_by) : HeldObjectNode(quantity, grow_by) {}

  // The camera that looks at this node.
  Camera* GetCamera() const { return GetHeld(); }
  void SetCamera(Camera* camera) { SetHeld(camera); }

  // The Node refresh, then the camera's target from the world matrix
  // without offset.
  void RefreshWorldTransform(float time) override;

  int32_t MemoryBytes() const override;
  // The camera is the camera node's to show.
  DumpTree* BuildDumpTree(bool expand) override;

 protected:
  ~CameraTargetNode() override = default;
};
