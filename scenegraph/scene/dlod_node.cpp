/*
 * Draws the one child whose distance range holds the camera. An update only keeps the time and
 * merges bounds. Draw then refreshes the transforms at that time, turns the model distances into
 * squared world ones and picks the level from them. Four parallel arrays hold the ranges and must
 * keep one common length, because Draw indexes the world arrays by the size of the model ones.
 * Only the model distances are streamed.
 */
#include "scenegraph/scene/dlod_node.h"

#include <algorithm>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(DlodNode)

namespace {

// A level outside the array, negative ones included, reads as 0, so the getters take any index.
float At(const std::vector<float>& values, int32_t i) {
  return i >= 0 && i < static_cast<int32_t>(values.size()) ? values[static_cast<size_t>(i)] : 0.0f;
}

}  // namespace

DlodNode::DlodNode(int32_t quantity, int32_t grow_by) : SwitchNode(quantity, grow_by) {
  // A negative quantity counts as 0 here; Resize would otherwise turn it into a huge unsigned
  // size.
  Resize(std::max(quantity, 0));
}

// Existing entries keep their values when the arrays grow. The count must not be negative.
void DlodNode::Resize(int32_t count) {
  const auto size = static_cast<size_t>(count);
  modelMin_.resize(size, 0.0f);
  modelMax_.resize(size, 0.0f);
  worldMinSquared_.resize(size, 0.0f);
  worldMaxSquared_.resize(size, 0.0f);
}

bool DlodNode::GrowFor(int32_t level) {
  if (level < 0) return false;
  const int32_t count = GetLevelCount();
  if (level >= count) {
    // A short or zero grow-by still reaches the level.
    const int64_t grown = int64_t{count} + std::max(growBy, 0);
    // With 2 levels and a grow-by of 3, level 2 gives max(5, 3) = 5 levels, and level 7 gives
    // max(5, 8) = 8. The sum is taken in 64 bits so that it cannot overflow.
    Resize(static_cast<int32_t>(std::max<int64_t>(grown, int64_t{level} + 1)));
  }
  return true;
}

// The squared world range of the level stays as it was until the next Draw recomputes it.
void DlodNode::SetRange(int32_t level, float minimum, float maximum) {
  if (!GrowFor(level)) return;
  modelMin_[static_cast<size_t>(level)] = minimum;
  modelMax_[static_cast<size_t>(level)] = maximum;
}

void DlodNode::SetMinDistance(int32_t level, float value) {
  if (GrowFor(level)) modelMin_[static_cast<size_t>(level)] = value;
}

void DlodNode::SetMaxDistance(int32_t level, float value) {
  if (GrowFor(level)) modelMax_[static_cast<size_t>(level)] = value;
}

float DlodNode::GetMinDistance(int32_t level) const { return At(modelMin_, level); }
float DlodNode::GetMaxDistance(int32_t level) const { return At(modelMax_, level); }
float DlodNode::GetWorldMinSquared(int32_t level) const { return At(worldMinSquared_, level); }
float DlodNode::GetWorldMaxSquared(int32_t level) const { return At(worldMaxSquared_, level); }

// The children are not refreshed here, so the merge works from the bounds they already have.
void DlodNode::RefreshWorldTransform(float time) {
  pendingTime = time;
  Node::RefreshWorldBound();
}

void DlodNode::Draw(Renderer* renderer) {
  // Without a renderer or camera the transforms and world ranges are still brought up to date, but
  // no level is chosen.
  const CountedRef<Camera> camera = renderer ? renderer->GetCamera() : nullptr;
  // The transform refresh derives the world rotation, translation and
  // scale from the world matrix, which the centre and distances read.
  Node::RefreshWorldTransform(pendingTime);
  worldCenter = worldRotate * modelCenter * worldScale + worldTranslate;
  const float scale_squared = worldScale * worldScale;
  for (size_t i = 0; i < modelMin_.size(); ++i) {
    // Squaring both sides saves a square root per test: a model distance of 10 at world scale 2
    // becomes 4 * 10 * 10 = 400, the square of 20.
    worldMinSquared_[i] = scale_squared * modelMin_[i] * modelMin_[i];
    worldMaxSquared_[i] = scale_squared * modelMax_[i] * modelMax_[i];
  }
  // Cleared first, so a distance outside all ranges draws nothing instead of the child of the last
  // draw.
  activeChild = NONE;
  if (camera) {
    const float d2 = (camera->location - worldCenter).SquaredLength();
    for (size_t i = 0; i < worldMinSquared_.size(); ++i) {
      // With ranges 0 to 10 and 10 to 50 at scale 1, a squared distance of 100 fails the first
      // test and takes level 1. A level with equal distances, such as a newly grown one, is never
      // chosen.
      if (worldMinSquared_[i] <= d2 && d2 < worldMaxSquared_[i]) {
        activeChild = static_cast<int32_t>(i);
        break;
      }
    }
  }
  if (activeChild != NONE) DrawIfVisible(renderer, ActiveChild().Get());
}

// --- stream, sizes, dump ---

constexpr auto kDlodNodeFields = StreamFields(&DlodNode::modelCenter);

// The distances go into local vectors first, so a load that stops at either count leaves the four
// member arrays with equal lengths.
void DlodNode::StreamIn(ObjectStream& stream, LinkRecord& record) {
  SwitchNode::StreamIn(stream, record);
  kDlodNodeFields.Read(stream, *this);
  int32_t m = 0;
  if (!stream.ReadCount(m, 4)) return;
  std::vector<float> minimum(static_cast<size_t>(m));
  stream.ReadFloats(minimum.data(), m);
  int32_t n = 0;
  if (!stream.ReadCount(n, 4)) return;
  // Every level has both distances: arrays of two lengths fail the load.
  if (n != m) {
    stream.Fail();
    return;
  }
  std::vector<float> maximum(static_cast<size_t>(n));
  stream.ReadFloats(maximum.data(), n);
  modelMin_ = std::move(minimum);
  modelMax_ = std::move(maximum);
  // The world ranges are not in the stream; they are sized here because Draw writes them by index
  // without growing them.
  worldMinSquared_.assign(modelMin_.size(), 0.0f);
  worldMaxSquared_.assign(modelMax_.size(), 0.0f);
}

void DlodNode::StreamOut(ObjectStream& stream) const {
  SwitchNode::StreamOut(stream);
  kDlodNodeFields.Write(stream, *this);
  // The count is written before each array, since StreamIn reads and compares the two.
  stream.WriteInt32(GetLevelCount());
  stream.WriteFloats(modelMin_.data(), GetLevelCount());
  stream.WriteInt32(GetLevelCount());
  stream.WriteFloats(modelMax_.data(), GetLevelCount());
}

// The fields, then both distance arrays with their counts.
int32_t DlodNode::StreamBytes() const {
  // Two counts of 4 bytes and two floats per level: 3 levels add 8 + 24 = 32 bytes.
  return SwitchNode::StreamBytes() + kDlodNodeFields.kBytes + 8 + 8 * GetLevelCount();
}

int32_t DlodNode::MemoryBytes() const { return NodeKindMemoryBytes(*this) + 16 * GetLevelCount(); }

DumpTree* DlodNode::BuildDumpTree(bool expand) { return DumpPart<DlodNode, SwitchNode>(this, expand); }
