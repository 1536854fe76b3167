// A discrete level-of-detail switch: shows exactly one child, chosen when
// the node is drawn from the distance between the camera and a centre
// point. Level i belongs to child i and is shown from its minimum distance
// up to (not including) its maximum; the first level that holds the
// distance wins. The node and its subtree refresh their transforms only
// when it is drawn.
#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "scenegraph/scene/switch_node.h"

class DlodNode : public SwitchNode {
  QB_OBJECT_STREAMED(DlodNode)

  // One child slot, growing by one: what the stream factory builds.
  DlodNode() : DlodNode(1, 1) {}
  // No active child; one level per child slot, every distance 0.
  DlodNode(int32_t quantity, int32_t grow_by);

  // Keeps the time for the draw and merges the children's bounds.
  void RefreshWorldTransform(float time) override;
  // Refreshes the subtree at the kept time, chooses the level from the
  // renderer's camera and draws that child.
  void Draw(Renderer* renderer) override;

  // Model distances of a level; a level beyond the arrays first grows
  // them (by the grow-by count, at least far enough), new entries 0. A
  // negative level changes nothing.
  void SetRange(int32_t level, float minimum, float maximum);
  void SetMinDistance(int32_t level, float value);
  void SetMaxDistance(int32_t level, float value);

  int32_t GetLevelCount() const { return static_cast<int32_t>(modelMin_.size()); }
  float GetMinDistance(int32_t level) const;
  float GetMaxDistance(int32_t level) const;
  // As computed by the last draw.
  float GetWorldMinSquared(int32_t level) const;
  float GetWorldMaxSquared(int32_t level) const;

  float pendingTime = -FLT_MAX;
  Vector3f modelCenter;
  // Computed by the draw.
  Vector3f worldCenter;

 protected:
  ~DlodNode() override = default;

 private:
  // Makes room for the level in all four arrays; false for a negative one.
  bool GrowFor(int32_t level);
  // Sizes all four arrays to count levels, new entries 0.
  void Resize(int32_t count);

  std::vector<float> modelMin_;
  std::vector<float> modelMax_;
  std::vector<float> worldMinSquared_;
  std::vector<float> worldMaxSquared_;
};
