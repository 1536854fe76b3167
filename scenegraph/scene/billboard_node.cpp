#include "scenegraph/scene/billboard_node.h"

#include <algorithm>
#include <cmath>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(BillboardNode)

namespace {

// Below this squared distance from the up axis the camera gives no heading.
constexpr float kOnUpAxis = 1.1920929e-7f;

// T(translation) · rotation · S(scale), row-major.
Matrix4f FrameMatrix(const Matrix3f& rotation, const Vector3f& translation, float scale) {
  Matrix4f m = Matrix4f::IDENTITY;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m(row, col) = rotation(row, col) * scale;
  }
  m(0, 3) = translation.x;
  m(1, 3) = translation.y;
  m(2, 3) = translation.z;
  return m;
}

}  // namespace

void BillboardNode::RefreshWorldTransform(float time) {
  drawTime = time;
  RefreshWorldBound();
}

void BillboardNode::Draw(Renderer* renderer) {
  // Reached through DrawIfVisible, which draws nothing without a camera.
  {
    const CountedRef<Camera> camera = renderer ? renderer->GetCamera() : nullptr;
    if (!camera) return;
    FaceCamera(camera->location);
  }
  Node::Draw(renderer);
}

bool BillboardNode::FaceCamera(const Vector3f& camera_location) {
  // The frame before the turn: the parent's world values (which every
  // transform refresh derives from its world matrix) and the local ones.
  const Matrix3f local_rotate = localRotate.ToMatrix3();
  const float local_scale = std::max({localScale.x, localScale.y, localScale.z});
  if (const Spatial* parent = GetParent()) {
    worldRotate = parent->worldRotate * local_rotate;
    worldTranslate = parent->worldRotate * localTranslate * parent->worldScale + parent->worldTranslate;
    worldScale = parent->worldScale * local_scale;
  } else {
    worldRotate = local_rotate;
    worldTranslate = localTranslate;
    worldScale = local_scale;
  }

  // The camera in the model frame; only its heading about y matters.
  const Vector3f v = worldRotate.TransposeMultiplyVector(camera_location - worldTranslate) / worldScale;
  const float l = v.x * v.x + v.z * v.z;
  // Also stops a frame that gives no finite heading (a zero scale).
  if (!(l >= kOnUpAxis) || !std::isfinite(l)) return false;
  const float length = std::sqrt(l);
  const float c = v.z / length, s = v.x / length;
  const Matrix3f turn{c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
  worldRotate = worldRotate * turn;

  // The children hang from this frame, placed where the billboard stands.
  worldMatrix = FrameMatrix(worldRotate, worldTranslate, worldScale);
  ComputeOffsetMatrix();
  decompositionValid = false;
  for (int32_t i = 0; i < GetQuantity(); ++i) {
    const CountedRef<Spatial> child = ChildAt(i);
    if (!child) continue;
    child->RefreshWorldTransform(drawTime);
    child->RefreshWorldBound();
  }
  RefreshWorldBound();
  return true;
}

void BillboardNode::StreamIn(ObjectStream& stream, LinkRecord& record) { Node::StreamIn(stream, record); }
void BillboardNode::StreamOut(ObjectStream& stream) const { Node::StreamOut(stream); }
int32_t BillboardNode::StreamBytes() const { return Node::StreamBytes(); }
int32_t BillboardNode::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* BillboardNode::BuildDumpTree(bool expand) { return DumpPart<BillboardNode, Node>(this, expand); }
