/*
 * Passes world transforms from the scene tree on to cameras and lights, and restricts picking and
 * drawing under a switch node to its active child. The four camera and light nodes first run the
 * Node refresh, then hand the resulting matrix to the object they hold. The nodes that carry an
 * object use the matrix with offset, while the target nodes use the one without. A node that holds
 * nothing still refreshes its own subtree.
 */
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/switch_node.h"

QB_OBJECT_ENROLL(CameraNode)
QB_OBJECT_ENROLL(CameraTargetNode)
QB_OBJECT_ENROLL(LightNode)
QB_OBJECT_ENROLL(LightTargetNode)
QB_OBJECT_ENROLL(SwitchNode)

// --- CameraNode ---

void CameraNode::RefreshWorldTransform(float time) {
  Node::RefreshWorldTransform(time);
  // Must follow the Node refresh, or the camera would be placed by the matrix of the previous
  // refresh.
  if (Camera* camera = GetCamera()) camera->SetFrameFromNode(worldMatrixWithOffset);
}

int32_t CameraNode::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* CameraNode::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<CameraNode>, TYPE);
  return HeldDumpTree(TYPE, true);
}

// --- CameraTargetNode ---

void CameraTargetNode::RefreshWorldTransform(float time) {
  Node::RefreshWorldTransform(time);
  if (Camera* camera = GetCamera()) camera->SetTargetFromNode(worldMatrix);
}

int32_t CameraTargetNode::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* CameraTargetNode::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<CameraTargetNode>, TYPE);
  return HeldDumpTree(TYPE, false);
}

// --- LightNode ---

void LightNode::RefreshWorldTransform(float time) {
  Node::RefreshWorldTransform(time);
  Light* light = GetLight();
  if (light == nullptr) return;
  light->SetFrameFromNode(worldMatrixWithOffset);
  // The light's controllers run after it has been placed, so they work on this refresh's frame and
  // their changes are not overwritten by it.
  light->RunControllers(time);
}

int32_t LightNode::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* LightNode::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<LightNode>, TYPE);
  return HeldDumpTree(TYPE, true);
}

// --- LightTargetNode ---

void LightTargetNode::RefreshWorldTransform(float time) {
  Node::RefreshWorldTransform(time);
  if (Light* light = GetLight()) light->SetTargetFromNode(worldMatrix);
}

int32_t LightTargetNode::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* LightTargetNode::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<LightTargetNode>, TYPE);
  return HeldDumpTree(TYPE, true);
}

// --- SwitchNode ---

void SwitchNode::DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) {
  // The index comes from the stream as it is: only a child it names is picked.
  const CountedRef<Spatial> child = ActiveChild();
  // The ray is tested against the switch node's own bound before the child is asked; an index that
  // names no child gives no results.
  if (child && worldBound.IntersectsRay(origin, direction)) child->DoPick(origin, direction, results);
}

// Only the active child is passed on, so its siblings are not drawn through this node.
void SwitchNode::Draw(Renderer* renderer) { DrawIfVisible(renderer, ActiveChild().Get()); }

// The active index is the one value this class stores beyond those of Node.
constexpr auto kSwitchNodeFields = StreamFields(&SwitchNode::activeChild);
QB_STREAM_FIELDS_ONLY(SwitchNode, Node, kSwitchNodeFields)

int32_t SwitchNode::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* SwitchNode::BuildDumpTree(bool expand) { return DumpPart<SwitchNode, Node>(this, expand); }
