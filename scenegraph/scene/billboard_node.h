// A node that turns about its model up (y) axis toward the camera each time
// it is drawn. Its transform refresh records the time and merges its
// children's bounds only; at draw time it builds its camera-facing frame on
// its parent's world rotation, translation and scale, sets its world
// matrices from that frame and refreshes its children under it at the
// recorded time. A scene updated but not drawn leaves the children as they
// were; so does a camera on the node's up axis.
#pragma once
#include <cfloat>

#include "scenegraph/scene/node.h"

class BillboardNode : public Node {
  QB_OBJECT_STREAMED(BillboardNode)

  // One child slot, growing by one: what the stream factory builds.
  BillboardNode() : BillboardNode(1, 1) {}
  BillboardNode(int32_t quantity, int32_t grow_by) : Node(quantity, grow_by) {}

  // drawTime = time, then the Node bound; nothing else runs here.
  void RefreshWorldTransform(float time) override;
  // Turns toward the renderer's camera, then draws the children as a node.
  void Draw(Renderer* renderer) override;

  // Builds the frame facing a camera at that world location and, unless the
  // camera lies on the node's up axis, sets the world matrices from it and
  // refreshes the children at drawTime. False when it stopped short.
  bool FaceCamera(const Vector3f& camera_location);

  // The time of the last transform refresh; not stored.
  float drawTime = -FLT_MAX;

 protected:
  ~BillboardNode() override = default;
};
