/*
 * Draws a square height grid at a detail that follows the camera. A quadtree of blocks holds
 * squared height errors, and a ring queue holds the blocks currently in use. When the view
 * changes, Draw calls ResetBlocks, then Simplify, which splits, merges and culls queued blocks and
 * enables grid vertices; Retriangulate then rewrites the mesh arrays from the visible blocks.
 * SetUpLod builds this state from the heights and must run after the size, spacing and elevations
 * are known. Blocks and vertex records are addressed by number, a vertex being column + size *
 * row.
 */
#include "scenegraph/surfaces/terrain_page.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/math/oriented_frustum.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/renderer.h"

namespace {

// The stored single-precision value of 1 / 65535.
constexpr float kSampleStep = 1.5259022e-05f;
// No vertex number can equal this: the largest valid grid, 129 by 129, numbers its vertices 0 to
// 16640.
constexpr uint16_t kUnmapped = 0xFFFF;
// Records in memory as the page counts them: a vertex record, its height
// and its map entry; a block; a queue entry.
constexpr int32_t kVertexMemoryBytes = 16, kBlockMemoryBytes = 60, kQueueEntryBytes = 2;

// A page with a grid has no default form a stream may hold: tools and tests
// asking for one get the smallest grid, flat.
Object* ConstructSmallestPage() {
  // The trailing parentheses zero the nine samples, which makes the page flat.
  std::unique_ptr<uint16_t[]> heights(new uint16_t[9]());
  return new TerrainPage(3, std::move(heights), Vector2f(), 0.0f, 1.0f, 1.0f);
}

// Counts whole elements from the byte size. A null container counts as 0, and the lower limit of 1
// keeps an element size of 0 from dividing by zero.
int32_t CountOf(const SmartDataContainer* container) {
  return container ? container->GetByteSize() / std::max(container->GetElementSize(), 1) : 0;
}

// H / (H + V)², FLT_MAX when the denominator is 0.
float Factor(float h, float v) {
  const float sum = h + v;
  const float denominator = sum * sum;
  return denominator == 0.0f ? FLT_MAX : h / denominator;
}

}  // namespace

bool TerrainPage::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<TerrainPage>, nullptr, &ConstructSmallestPage});
}

// --- vertex records ---

void TerrainLodVertex::Enable() {
  // The flag is set before the links are followed. Stitched pages link two edge vertices to each
  // other, and this order is what ends the recursion there: the second vertex finds the first
  // already enabled.
  enabled = true;
  if (first && !first->enabled) first->Enable();
  if (second && !second->enabled) second->Enable();
}

void TerrainLodVertex::Disable() {
  // Cleared before the recursion for the same reason as in Enable: mutual links would otherwise
  // never end.
  enabled = false;
  if (first && first->enabled) first->Disable();
  if (second && second->enabled) second->Disable();
}

// --- blocks ---

void TerrainLodBlock::Initialize(TerrainPage& page, uint16_t i, uint8_t x_, uint8_t y_, uint8_t stride_,
                                 bool anti_diagonal) {
  x = x_;
  y = y_;
  stride = stride_;
  flags = anti_diagonal ? kAntiDiagonal : 0;
  deltaLow = 0.0f;
  deltaHigh = FLT_MAX;
  const uint16_t n = page.size_;
  TerrainLodVertex* v = page.vertexRecords_.get();
  TerrainLodVertex* centre = &v[VertexAt(4, n)];
  // An edge midpoint belongs to two blocks, so each block fills a different slot: the top and
  // right midpoints use first, the left and bottom ones second. On the page's border the other
  // slot stays free for stitching. Enabling an edge midpoint thereby enables the centres on both
  // sides of it.
  v[VertexAt(1, n)].first = centre;
  v[VertexAt(5, n)].first = centre;
  v[VertexAt(3, n)].second = centre;
  v[VertexAt(7, n)].second = centre;
  // The centre depends on the two ends of the block's diagonal. For a child block these ends are
  // edge midpoints of its parent, so enabling a fine vertex works its way up through the coarser
  // blocks.
  centre->first = &v[VertexAt(anti_diagonal ? 6 : 0, n)];
  centre->second = &v[VertexAt(anti_diagonal ? 2 : 8, n)];
  if (stride < 2) return;
  const uint8_t half = stride / 2;
  // The children of block i are 4i + 1 to 4i + 4, so block 2 owns 9 to 12, and (9 - 1) / 4 leads
  // back to 2. The first and last child take the anti-diagonal and the middle two the main one,
  // which makes the four diagonals surround the parent's centre.
  const uint16_t child = static_cast<uint16_t>(4 * i + 1);
  page.blocks_[child].Initialize(page, child, x, y, half, true);
  page.blocks_[child + 1].Initialize(page, child + 1, static_cast<uint8_t>(x + stride), y, half, false);
  page.blocks_[child + 2].Initialize(page, child + 2, x, static_cast<uint8_t>(y + stride), half, false);
  page.blocks_[child + 3].Initialize(page, child + 3, static_cast<uint8_t>(x + stride),
                                     static_cast<uint8_t>(y + stride), half, true);
}

void TerrainLodBlock::ComputeDeltas(TerrainPage& page, uint16_t i) {
  const uint16_t n = page.size_;
  float h[9];
  for (int k = 0; k < 9; ++k) h[k] = page.HeightAt(VertexAt(k, n));
  const Vector3f first = page.PositionAt(VertexAt(0, n));
  const Vector3f last = page.PositionAt(VertexAt(8, n));
  boxMinimum.x = first.x;
  boxMinimum.y = first.y;
  boxMaximum.x = last.x;
  boxMaximum.y = last.y;
  auto squared = [](float e) { return e * e; };
  // Each delta is the squared gap between a vertex's height and the straight line that replaces it
  // when it is dropped. Ends of 10 and 14 with a middle of 15 give (12 - 15)² = 9. Squaring lets
  // the later tests do without square roots.
  edgeDelta[0] = squared((h[0] + h[2]) / 2 - h[1]);
  edgeDelta[1] = squared((h[2] + h[8]) / 2 - h[5]);
  edgeDelta[2] = squared((h[6] + h[8]) / 2 - h[7]);
  edgeDelta[3] = squared((h[0] + h[6]) / 2 - h[3]);
  // The centre is measured against the diagonal the block is really split along, so Initialize
  // must have set the flag first.
  centreDelta = (flags & kAntiDiagonal) ? squared((h[2] + h[6]) / 2 - h[4]) : squared((h[0] + h[8]) / 2 - h[4]);
  maximumDelta = std::max({edgeDelta[0], edgeDelta[1], edgeDelta[2], edgeDelta[3], centreDelta});
  if (stride < 2) {
    boxMinimum.z = *std::min_element(h, h + 9);
    boxMaximum.z = *std::max_element(h, h + 9);
    return;
  }
  boxMinimum.z = FLT_MAX;
  boxMaximum.z = -FLT_MAX;
  // Children are finished first, so that the box and maximumDelta cover the whole subtree. A block
  // that is flat at its own nine points still reports roughness further down and can be split for
  // it.
  for (uint16_t c = static_cast<uint16_t>(4 * i + 1); c <= 4 * i + 4; ++c) {
    TerrainLodBlock& child = page.blocks_[c];
    child.ComputeDeltas(page, c);
    maximumDelta = std::max(maximumDelta, child.maximumDelta);
    boxMinimum.z = std::min(boxMinimum.z, child.boxMinimum.z);
    boxMaximum.z = std::max(boxMaximum.z, child.boxMaximum.z);
  }
}

void TerrainLodBlock::ComputeIntervalClose(const TerrainPage& page, const Vector3f& direction, const Vector3f& eye) {
  const float tolerance = page.worldTolerance_;
  // Without a positive tolerance the interval is as wide as possible, which leaves the decision to
  // the test of each single vertex in EnableVertices.
  if (tolerance <= 0.0f) {
    deltaLow = 0.0f;
    deltaHigh = FLT_MAX;
    return;
  }
  const float cx = float(x) * page.spacing_ + page.origin_.x, cy = float(y) * page.spacing_ + page.origin_.y;
  const float h = float(stride) * page.spacing_;
  float smallest = FLT_MAX, largest = 0.0f;
  for (const float px : {cx - h, cx + h}) {
    for (const float py : {cy - h, cy + h}) {
      const float d = std::fabs(direction.x * (px - eye.x) + direction.y * (py - eye.y));
      smallest = std::min(smallest, d);
      largest = std::max(largest, d);
    }
  }
  deltaLow = tolerance * smallest;
  deltaHigh = tolerance * largest;
}

// Brackets the test of EnableVertices over the whole block. A vertex is kept when delta * H >
// tolerance * (H + V)², H and V being squared horizontal and vertical distances, which is the same
// as delta > tolerance / Factor(H, V). The largest factor over the box therefore gives deltaLow
// and the smallest gives deltaHigh.
void TerrainLodBlock::ComputeIntervalDistant(const TerrainPage& page, const Vector3f& eye) {
  const float tolerance = page.worldTolerance_;
  if (tolerance <= 0.0f) {
    deltaLow = 0.0f;
    deltaHigh = FLT_MAX;
    return;
  }
  // Nearest and farthest squared distances, horizontally and vertically.
  float near_h = 0.0f, far_h = 0.0f;
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = boxMinimum[axis] - eye[axis], hi = eye[axis] - boxMaximum[axis];
    // Zero when the eye lies between the box's two sides on this axis, since one of lo and hi is
    // positive only outside.
    const float nearest = std::max({lo, hi, 0.0f});
    const float farthest = std::max(std::fabs(eye[axis] - boxMinimum[axis]), std::fabs(eye[axis] - boxMaximum[axis]));
    near_h += nearest * nearest;
    far_h += farthest * farthest;
  }
  const float below = boxMinimum.z - eye.z, above = eye.z - boxMaximum.z;
  const float nearest_v = std::max({below, above, 0.0f});
  const float farthest_v = std::max(std::fabs(eye.z - boxMinimum.z), std::fabs(eye.z - boxMaximum.z));
  const float v_min = nearest_v * nearest_v, v_max = farthest_v * farthest_v;

  float largest = 0.0f;
  // For a fixed V the factor peaks at H = V with the value 1 / (4V). With near_h 1, far_h 9 and
  // v_min 4 the peak lies in range and gives 0.0625. Otherwise the factor only falls or only rises
  // over the range, and the nearer end is taken when falling, the farther when rising.
  if (near_h <= v_min && v_min <= far_h && v_min > 0.0f) {
    largest = 0.25f / v_min;
  } else if (near_h >= v_min) {
    largest = Factor(near_h, v_min);
  } else {
    largest = Factor(far_h, v_min);
  }
  // The factor has no inner minimum in H, so the two ends at the greatest height difference are
  // enough. With the eye straight above the box near_h is 0, the smallest factor is 0 and
  // deltaHigh becomes FLT_MAX.
  const float smallest = std::min(Factor(near_h, v_max), Factor(far_h, v_max));
  deltaLow = tolerance / largest;
  deltaHigh = smallest > 0.0f ? tolerance / smallest : FLT_MAX;
}

void TerrainLodBlock::Cull(const TerrainPage& page, const Camera* camera) {
  // The tested bit is set even when there is no camera; such a block then counts as tested and not
  // visible, and is neither split nor drawn.
  flags |= kVisibilityTested;
  flags &= static_cast<uint8_t>(~kVisible);
  if (camera == nullptr) return;
  // The page's world fields, so that a page under a moved parent culls
  // where it is drawn.
  OrientedBox box;
  const Vector3f centre = (boxMinimum + boxMaximum) * 0.5f;
  const Vector3f half = (boxMaximum - boxMinimum) * 0.5f;
  box.centre = page.worldRotate * (centre * page.worldScale) + page.worldTranslate;
  for (int k = 0; k < 3; ++k) {
    // Axis k of the box is column k of the world rotation, the direction that the page's own axis
    // k takes in the world.
    box.axis[k] = Vector3f(page.worldRotate(0, k), page.worldRotate(1, k), page.worldRotate(2, k));
    box.extent[k] = std::fabs(half[k] * page.worldScale);
  }
  // A box wholly inside the camera's own planes meets the frustum, which is
  // no smaller: only the others need the separating-axis test.
  bool within = camera->GetPlaneCount() >= Camera::kFrustumPlanes;
  for (int32_t p = 0; within && p < Camera::kFrustumPlanes; ++p) {
    const Plane& plane = camera->GetPlane(p);
    // The reach is the box's half width along the plane's normal. With the normal along axis 0 and
    // extents 2, 1, 1 it is 2, so a centre 3 units inside the plane leaves the whole box inside.
    const float reach = box.extent[0] * std::fabs(plane.normal.Dot(box.axis[0])) +
                        box.extent[1] * std::fabs(plane.normal.Dot(box.axis[1])) +
                        box.extent[2] * std::fabs(plane.normal.Dot(box.axis[2]));
    within = plane.normal.Dot(box.centre) - plane.constant >= reach;
  }
  if (within) {
    flags |= kVisible;
    return;
  }
  OrientedFrustum frustum;
  frustum.origin = camera->location;
  frustum.left = camera->left;
  frustum.up = camera->up;
  frustum.direction = camera->direction;
  // The frustum is symmetric: the wider side of each pair.
  frustum.left_extent = std::max(std::fabs(camera->frustumLeft), std::fabs(camera->frustumRight));
  frustum.up_extent = std::max(std::fabs(camera->frustumTop), std::fabs(camera->frustumBottom));
  frustum.near_distance = camera->frustumNear;
  frustum.far_distance = camera->frustumFar;
  frustum.UpdateDerived();
  if (frustum.IntersectsBox(box)) flags |= kVisible;
}

void TerrainLodBlock::EnableVertices(TerrainPage& page, const Vector3f& eye, const Vector3f& direction,
                                     bool close_view) {
  const uint16_t n = page.size_;
  const float tolerance = page.worldTolerance_;
  TerrainLodVertex* records = page.vertexRecords_.get();
  // Top, right, bottom, left, centre, each with its delta.
  const int inner[5] = {1, 5, 7, 3, 4};
  const float deltas[5] = {edgeDelta[0], edgeDelta[1], edgeDelta[2], edgeDelta[3], centreDelta};
  for (int k = 0; k < 5; ++k) {
    const uint16_t g = VertexAt(inner[k], n);
    TerrainLodVertex& vertex = records[g];
    const float delta = deltas[k];
    // Below deltaLow no vertex of the block can pass, so the distance is not worked out. Skipping
    // enabled vertices also avoids walking their dependencies again.
    if (!(deltaLow <= delta) || vertex.enabled) continue;
    // Above deltaHigh each vertex of the block passes whatever its distance; only deltas between
    // the two limits need the exact test.
    bool seen = delta > deltaHigh;
    if (!seen) {
      const Vector3f p = page.PositionAt(g);
      if (close_view) {
        const float d = direction.x * (eye.x - p.x) + direction.y * (eye.y - p.y);
        seen = delta > tolerance * d * d;
      } else {
        const float dx = eye.x - p.x, dy = eye.y - p.y, dz = eye.z - p.z;
        const float horizontal = dx * dx + dy * dy, vertical = dz * dz;
        const float sum = horizontal + vertical;
        seen = delta * horizontal > tolerance * sum * sum;
      }
    }
    if (seen) vertex.Enable();
  }
  const bool anti = (flags & kAntiDiagonal) != 0;
  // The ends of the diagonal are edge midpoints of the parent. Enabling them makes a coarser
  // neighbour split at the same points, so that no crack opens along the shared edge.
  for (const int corner : {anti ? 2 : 0, anti ? 6 : 8}) {
    TerrainLodVertex& vertex = records[VertexAt(corner, n)];
    if (!vertex.enabled) vertex.Enable();
  }
}

void TerrainLodBlock::DisableVertices(TerrainPage& page) {
  const uint16_t n = page.size_;
  for (int k = 0; k < 9; ++k) {
    TerrainLodVertex& vertex = page.vertexRecords_[VertexAt(k, n)];
    if (vertex.enabled) vertex.Disable();
  }
}

// --- the page ---

bool TerrainPage::IsValidSize(int32_t size) {
  // Accepts 3, 5, 9, 17, 33, 65 and 129, one more than a power of two, so that halving a block
  // ends exactly at single cells: 5 gives 4 & 3 = 0, while 7 gives 6 & 5 = 4 and fails. The upper
  // limit keeps block coordinates within uint8_t and grid numbers within uint16_t.
  if (size < 3 || size > 255 || (size & 1) == 0) return false;
  const int32_t cells = size - 1;
  return (cells & (cells - 1)) == 0;
}

TerrainPage::TerrainPage() = default;

TerrainPage::TerrainPage(uint16_t size, std::unique_ptr<uint16_t[]> heights, const Vector2f& origin,
                         float minimum_elevation, float maximum_elevation, float spacing)
    : size_(size),
      heights_(std::move(heights)),
      origin_(origin),
      minimumElevation_(minimum_elevation),
      maximumElevation_(maximum_elevation),
      spacing_(spacing) {
  // A bad size or missing heights leaves an empty page of size 0 without blocks, which the later
  // methods recognise by their null arrays.
  if (!IsValidSize(size_) || heights_ == nullptr) {
    size_ = 0;
    heights_.reset();
    return;
  }
  const int32_t vertex_count = GridVertexCount();
  const int32_t triangle_count = 2 * (size_ - 1) * (size_ - 1);
  CountedRef<SmartVector3fDataContainer> positions(new SmartVector3fDataContainer(vertex_count));
  CountedRef<SmartVector2fDataContainer> coordinates(new SmartVector2fDataContainer(vertex_count));
  const float step = 1.0f / float(size_ - 1);
  // Heights need the multiplier that the set-up derives.
  elevationMultiplier_ = (maximumElevation_ - minimumElevation_) * kSampleStep;
  for (int32_t g = 0; g < vertex_count; ++g) {
    (*positions)[g] = PositionAt(static_cast<uint16_t>(g));
    (*coordinates)[g] = Vector2f(float(g % size_) * step, float(g / size_) * step);
  }
  // The index array is sized for full detail but not written here; Retriangulate fills it when the
  // page is drawn.
  SetData(vertex_count, positions.Get(), nullptr, nullptr, coordinates.Get(), triangle_count,
          new SmartIntDataContainer(3 * triangle_count), nullptr, nullptr, nullptr, nullptr, nullptr);
  SetUpLod();
}

TerrainPage::~TerrainPage() = default;

Vector3f TerrainPage::PositionAt(uint16_t g) const {
  const uint8_t column = static_cast<uint8_t>(g % size_), row = static_cast<uint8_t>(g / size_);
  return Vector3f(float(column) * spacing_ + origin_.x, float(row) * spacing_ + origin_.y, HeightAt(g));
}

void TerrainPage::SetUpLod() {
  simplified_ = false;
  vertexMap_.reset();
  vertexRecords_.reset();
  blocks_.reset();
  queue_.reset();
  blockQuantity_ = queueCapacity_ = queueFront_ = queueBack_ = blocksToProcess_ = queuedCount_ = 0;
  indexCount_ = 0;
  // The old state is already gone here, so a page without a valid grid ends with null arrays and
  // zero counts.
  if (!IsValidSize(size_) || heights_ == nullptr) return;
  sizeMinusOne_ = static_cast<uint16_t>(size_ - 1);
  inverseSpacing_ = 1.0f / spacing_;
  textureStep_ = 1.0f / float(sizeMinusOne_);
  elevationMultiplier_ = (maximumElevation_ - minimumElevation_) * kSampleStep;
  pixelTolerance_ = 1.0f;
  // Marks the tolerance as not yet derived. A derived one is a square and so cannot be negative;
  // Simplify looks for exactly this value.
  worldTolerance_ = -1.0f;
  needsRetriangulation_ = true;

  // Indexed by grid number, so one entry per grid vertex whatever the mesh's
  // vertex quantity.
  const auto grid = static_cast<size_t>(GridVertexCount());
  vertexMap_.reset(new uint16_t[grid]);
  std::fill(vertexMap_.get(), vertexMap_.get() + grid, kUnmapped);
  vertexRecords_.reset(new TerrainLodVertex[grid]);

  // One block per quadtree node: size 5 gives 5 * 3 / 3 = 5, which is 1 + 4, and size 9 gives 21,
  // which is 1 + 4 + 16.
  blockQuantity_ = static_cast<uint16_t>(size_ * (size_ - 2) / 3);
  blocks_.reset(new TerrainLodBlock[blockQuantity_]);
  blocks_[0].Initialize(*this, 0, 0, 0, static_cast<uint8_t>(sizeMinusOne_ / 2), true);
  // Must follow Initialize, which sets the positions, strides and diagonals that the deltas are
  // measured with.
  blocks_[0].ComputeDeltas(*this, 0);
  const TerrainLodBlock& root = blocks_[0];
  modelBound.centre = (root.boxMinimum + root.boxMaximum) * 0.5f;
  modelBound.radius = ((root.boxMaximum - root.boxMinimum) * 0.5f).Length();

  // The capacity is the number of finest blocks, 16 of 21 for size 9. Queued blocks cover the page
  // without overlapping, so there can be no more of them than that.
  queueCapacity_ = static_cast<uint16_t>(blockQuantity_ - blockQuantity_ / 4);
  queue_.reset(new uint16_t[queueCapacity_]());
  queue_[0] = 0;
  queueFront_ = 0;
  // A queue of one entry (N = 3) is full with its back wrapped to 0.
  queueBack_ = queueCapacity_ > 1 ? 1 : 0;
  queuedCount_ = 1;
  // Nothing is due until ResetBlocks counts the queued blocks, so Simplify on its own would leave
  // the root unprocessed.
  blocksToProcess_ = 0;
}

// --- the queue ---

bool TerrainPage::PushBlock(uint16_t block) {
  if (queuedCount_ >= queueCapacity_) return false;
  queue_[queueBack_] = block;
  if (++queueBack_ >= queueCapacity_) queueBack_ = 0;
  ++queuedCount_;
  return true;
}

uint16_t TerrainPage::PopBlock() {
  // The result for an empty queue is also the root's number, so callers check queuedCount_ first.
  if (queuedCount_ == 0) return 0;
  const uint16_t block = queue_[queueFront_];
  if (++queueFront_ >= queueCapacity_) queueFront_ = 0;
  --queuedCount_;
  return block;
}

uint16_t TerrainPage::QueueAt(uint16_t i) const {
  if (queueCapacity_ == 0) return 0;
  // Reads the entry i places behind the front without removing it. With capacity 16 and front 14,
  // i = 3 gives 17 - 16 = slot 1.
  int32_t at = int32_t{queueFront_} + i;
  if (at >= queueCapacity_) at -= queueCapacity_;
  return queue_[std::min<int32_t>(at, queueCapacity_ - 1)];
}

// --- level of detail ---

float TerrainPage::GetHeight(float x, float y) const {
  if (heights_ == nullptr || size_ < 3) return FLT_MAX;
  const float fx = (x - origin_.x) * inverseSpacing_, fy = (y - origin_.y) * inverseSpacing_;
  const float last = float(sizeMinusOne_);
  // Written so that a NaN fails it too.
  if (!(fx >= 0.0f && fx < last && fy >= 0.0f && fy < last)) return FLT_MAX;
  const auto c = static_cast<int32_t>(std::floor(fx)), r = static_cast<int32_t>(std::floor(fy));
  const float dx = fx - float(c), dy = fy - float(r);
  const auto i = static_cast<uint16_t>(c + size_ * r);
  const float h00 = HeightAt(i), h10 = HeightAt(static_cast<uint16_t>(i + 1));
  const float h01 = HeightAt(static_cast<uint16_t>(i + size_)), h11 = HeightAt(static_cast<uint16_t>(i + size_ + 1));
  // Cells are split as in the full-detail mesh: from h10 to h01 when column plus row is odd, from
  // h00 to h11 when it is even. Each formula weights the three corners of the triangle that holds
  // the point. In an even cell dx = 0.75 and dy = 0.25 give h10 * 0.5 + h00 * 0.25 + h11 * 0.25.
  if (((c + r) & 1) != 0) {
    if (dx + dy <= 1.0f) return h00 * (1.0f - dx - dy) + h10 * dx + h01 * dy;
    return h11 * (dx + dy - 1.0f) + h01 * (1.0f - dx) + h10 * (1.0f - dy);
  }
  if (dx - dy > 0.0f) return h10 * (dx - dy) + h00 * (1.0f - dx) + h11 * dy;
  return h00 * (1.0f - dy) + h01 * (dy - dx) + h11 * dx;
}

void TerrainPage::SetPixelTolerance(Renderer* renderer, float tolerance) {
  pixelTolerance_ = tolerance;
  const CountedRef<Camera> camera = renderer ? renderer->GetCamera() : CountedRef<Camera>();
  if (!camera) return;
  const float across = camera->frustumNear * float(renderer->width);
  // Without a width or a near distance the tolerance stays unset.
  if (across == 0.0f || !std::isfinite(across)) return;
  // The size of the tolerated pixels on a view plane one unit away, taking the frustum as
  // symmetric. With frustumRight 0.5, near 1, width 1000 and a tolerance of 1 it is 0.001, stored
  // as its square because the deltas are squared too.
  const float world = 2.0f * camera->frustumRight * tolerance / across;
  worldTolerance_ = world * world;
}

bool TerrainPage::SomeChildRefines(uint16_t parent, const Vector3f& eye, const Vector3f& direction,
                                   bool close_view) {
  // Refreshes the intervals as it goes but stops at the first child that refines, so the children
  // after it may keep older ones.
  for (uint16_t c = static_cast<uint16_t>(4 * parent + 1); c <= 4 * parent + 4; ++c) {
    TerrainLodBlock& child = blocks_[c];
    if (close_view) {
      child.ComputeIntervalClose(*this, direction, eye);
    } else {
      child.ComputeIntervalDistant(*this, eye);
    }
    if (child.maximumDelta > child.deltaLow) return true;
  }
  return false;
}

void TerrainPage::UpdateBlockQueue(const Camera* camera, const Vector3f& eye, const Vector3f& direction,
                                   bool close_view) {
  if (blocks_ == nullptr) return;
  constexpr uint8_t kKept = TerrainLodBlock::kAntiDiagonal;
  // Processed blocks popped in a row: a whole turn of them means nothing is
  // due, whatever the count says.
  int32_t idle = 0;
  // Each queued block is due once. It either merges with its siblings, splits into its children,
  // or goes to the back marked as processed, and blocksToProcess_ follows each of these changes.
  while (blocksToProcess_ != 0 && queuedCount_ != 0) {
    const uint16_t b = PopBlock();
    TerrainLodBlock& block = blocks_[b];
    if (block.flags & TerrainLodBlock::kProcessed) {
      PushBlock(b);
      if (++idle >= queuedCount_) break;
      continue;
    }
    idle = 0;
    --blocksToProcess_;
    // The first of four siblings standing together may merge into their
    // parent.
    if (b != 0 && (b - 1) % 4 == 0 && queuedCount_ >= 3 && QueueAt(0) == b + 1 && QueueAt(1) == b + 2 &&
        QueueAt(2) == b + 3) {
      const auto parent = static_cast<uint16_t>((b - 1) / 4);
      if (!SomeChildRefines(parent, eye, direction, close_view)) {
        block.flags &= kKept;
        for (int k = 0; k < 3; ++k) {
          TerrainLodBlock& sibling = blocks_[PopBlock()];
          // A sibling that was still waiting leaves the count as well, since it is no longer in
          // the queue.
          if (!(sibling.flags & TerrainLodBlock::kProcessed) && blocksToProcess_ > 0) --blocksToProcess_;
          sibling.flags &= kKept;
        }
        // Its bits date from when it split.
        blocks_[parent].flags &= kKept;
        PushBlock(parent);
        ++blocksToProcess_;
        continue;
      }
    }
    if (!(block.flags & TerrainLodBlock::kVisibilityTested)) block.Cull(*this, camera);
    // Block b has already been popped, so the four children need four free places. A block out of
    // view stays whole, which saves both its children's tests and their triangles.
    if (block.stride > 1 && (block.flags & TerrainLodBlock::kVisible) && queuedCount_ + 4 <= queueCapacity_ &&
        SomeChildRefines(b, eye, direction, close_view)) {
      block.flags &= kKept;
      for (uint16_t c = static_cast<uint16_t>(4 * b + 1); c <= 4 * b + 4; ++c) PushBlock(c);
      blocksToProcess_ = static_cast<uint16_t>(blocksToProcess_ + 4);
      continue;
    }
    block.flags |= TerrainLodBlock::kProcessed;
    PushBlock(b);
  }
  blocksToProcess_ = 0;
}

void TerrainPage::Simplify(Renderer* renderer, const Vector3f& eye, const Vector3f& direction, bool close_view) {
  if (blocks_ == nullptr) return;
  if (worldTolerance_ == -1.0f) SetPixelTolerance(renderer, pixelTolerance_);
  const CountedRef<Camera> camera = renderer ? renderer->GetCamera() : CountedRef<Camera>();
  UpdateBlockQueue(camera.Get(), eye, direction, close_view);
  // Blocks out of view enable their vertices too, so visible neighbours still split to match them.
  // This runs after the queue has settled, because it reads the intervals computed there.
  for (uint16_t k = 0; k < queuedCount_; ++k) blocks_[QueueAt(k)].EnableVertices(*this, eye, direction, close_view);
  needsRetriangulation_ = true;
}

void TerrainPage::ResetBlocks() {
  if (blocks_ == nullptr) return;
  constexpr uint8_t kBits =
      TerrainLodBlock::kProcessed | TerrainLodBlock::kVisible | TerrainLodBlock::kVisibilityTested;
  // The queue itself is kept, so the next pass starts from the last detail instead of from the
  // root; its blocks only become due again.
  blocksToProcess_ = queuedCount_;
  for (uint16_t k = 0; k < queuedCount_; ++k) {
    TerrainLodBlock& block = blocks_[QueueAt(k)];
    if (block.flags & kBits) {
      block.DisableVertices(*this);
      block.flags &= static_cast<uint8_t>(~kBits);
    }
  }
}

// --- retriangulation ---

void TerrainPage::Retriangulate() {
  vertexQuantity = 0;
  triangleQuantity = 0;
  indexCount_ = 0;
  if (vertexMap_ == nullptr) return;
  std::fill(vertexMap_.get(), vertexMap_.get() + GridVertexCount(), kUnmapped);
  // The room is that of the shorter array, because a vertex is written to both under the same
  // number.
  vertexRoom_ = CountOf(vertices.Get());
  if (HasData(textures[0].Get())) vertexRoom_ = std::min(vertexRoom_, CountOf(textures[0].Get()));
  indexRoom_ = CountOf(indices.Get());
  for (uint16_t k = 0; k < queuedCount_; ++k) {
    const TerrainLodBlock& block = blocks_[QueueAt(k)];
    if (block.flags & TerrainLodBlock::kVisible) AddBlockTriangles(block);
  }
}

void TerrainPage::AddBlockTriangles(const TerrainLodBlock& block) {
  const uint16_t n = size_;
  const auto b = static_cast<uint16_t>(block.x + n * block.y);
  // A block spans two strides each way. In a grid of size 5 the root has stride 2, so d is 4 and
  // the corners are 0, 4, 24 and 20. The two triangles share the block's diagonal as their longest
  // side.
  const auto d = static_cast<uint16_t>(2 * block.stride);
  const auto c00 = b, c10 = static_cast<uint16_t>(b + d), c11 = static_cast<uint16_t>(b + d + n * d),
             c01 = static_cast<uint16_t>(b + n * d);
  if (block.flags & TerrainLodBlock::kAntiDiagonal) {
    AddTriangle(c00, c01, c10);
    AddTriangle(c11, c10, c01);
  } else {
    AddTriangle(c10, c00, c11);
    AddTriangle(c01, c11, c00);
  }
}

void TerrainPage::StoreVertex(uint16_t g, uint16_t number) {
  vertices->GetArray()[number] = PositionAt(g);
  if (HasData(textures[0].Get())) {
    textures[0]->GetArray()[number] =
        Vector2f(float(static_cast<uint8_t>(g % size_)) * textureStep_, float(static_cast<uint8_t>(g / size_)) * textureStep_);
  }
  vertexMap_[g] = number;
}

// Splits a right-angled triangle at the middle of its longest side, b to c, as long as that vertex
// is enabled. The middle becomes the apex of both halves, whose longest sides are the former short
// ones, so triangles on both sides of an edge consult the same vertex.
void TerrainPage::AddTriangle(uint16_t apex, uint16_t b, uint16_t c) {
  const int32_t grid = GridVertexCount();
  if (apex >= grid || b >= grid || c >= grid) return;
  uint16_t d = 0;
  // The distance in grid numbers from the apex to one of its neighbours, picked by orientation. It
  // reaches 1 when the short sides are one cell long, where b and c have no grid vertex between
  // them: apex 11 with b 6 and c 10 gives 1.
  if (c > apex) {
    d = static_cast<uint16_t>(b > apex ? c - apex : apex - b);
  } else {
    d = static_cast<uint16_t>(b > apex ? b - apex : apex - c);
  }
  const auto middle = static_cast<uint16_t>((b + c) / 2);
  if (d > 1 && vertexRecords_[middle].enabled) {
    AddTriangle(middle, apex, b);
    AddTriangle(middle, c, apex);
    return;
  }
  // Emitted and counted only when its new vertices and its three indices
  // all fit the arrays.
  const uint16_t corners[3] = {apex, c, b};
  int32_t fresh = 0;
  // Corners already numbered by an earlier triangle are shared and need no room.
  for (const uint16_t g : corners) fresh += vertexMap_[g] == kUnmapped ? 1 : 0;
  if (vertexQuantity + fresh > vertexRoom_ || int64_t{indexCount_} + 3 > indexRoom_) return;
  int32_t* list = indices->GetArray();
  for (const uint16_t g : corners) {
    if (vertexMap_[g] == kUnmapped) StoreVertex(g, static_cast<uint16_t>(vertexQuantity++));
    list[indexCount_++] = vertexMap_[g];
  }
  ++triangleQuantity;
}

// --- joining pages ---

void TerrainPage::StitchNextRow(TerrainPage& other) {
  if (size_ != other.size_ || vertexRecords_ == nullptr || other.vertexRecords_ == nullptr) return;
  const int32_t last_row = size_ * (size_ - 1);
  for (int32_t column = 1; column + 1 < size_; ++column) {
    TerrainLodVertex& mine = vertexRecords_[last_row + column];
    TerrainLodVertex& theirs = other.vertexRecords_[column];
    theirs.second = &mine;
    mine.first = &theirs;
  }
}

void TerrainPage::UnstitchNextRow(TerrainPage& other) {
  if (size_ != other.size_ || vertexRecords_ == nullptr || other.vertexRecords_ == nullptr) return;
  const int32_t last_row = size_ * (size_ - 1);
  for (int32_t column = 1; column + 1 < size_; ++column) {
    other.vertexRecords_[column].second = nullptr;
    vertexRecords_[last_row + column].first = nullptr;
  }
}

// The same for this page's last column and the other's first: for size 5 vertices 9, 14 and 19
// pair with 5, 10 and 15. The slots used are the ones Initialize leaves free on these borders.
void TerrainPage::StitchNextColumn(TerrainPage& other) {
  if (size_ != other.size_ || vertexRecords_ == nullptr || other.vertexRecords_ == nullptr) return;
  for (int32_t row = 1; row + 1 < size_; ++row) {
    TerrainLodVertex& mine = vertexRecords_[size_ - 1 + size_ * row];
    TerrainLodVertex& theirs = other.vertexRecords_[size_ * row];
    mine.second = &theirs;
    theirs.first = &mine;
  }
}

void TerrainPage::UnstitchNextColumn(TerrainPage& other) {
  if (size_ != other.size_ || vertexRecords_ == nullptr || other.vertexRecords_ == nullptr) return;
  for (int32_t row = 1; row + 1 < size_; ++row) {
    vertexRecords_[size_ - 1 + size_ * row].second = nullptr;
    other.vertexRecords_[size_ * row].first = nullptr;
  }
}

// --- drawing ---

void TerrainPage::Draw(Renderer* renderer) {
  const CountedRef<Camera> camera = renderer ? renderer->GetCamera() : CountedRef<Camera>();
  if (camera && blocks_ != nullptr) {
    // The view in the page's own space; a still camera keeps the last mesh.
    const Matrix4f inverse = worldMatrix.Inverse();
    const Vector3f eye = inverse.TransformPoint(camera->location);
    // Only the 3 by 3 part is applied, since a direction must not be moved; the scale it brings in
    // is removed by the normalisation below.
    Vector3f direction(inverse(0, 0) * camera->direction.x + inverse(0, 1) * camera->direction.y +
                           inverse(0, 2) * camera->direction.z,
                       inverse(1, 0) * camera->direction.x + inverse(1, 1) * camera->direction.y +
                           inverse(1, 2) * camera->direction.z,
                       inverse(2, 0) * camera->direction.x + inverse(2, 1) * camera->direction.y +
                           inverse(2, 2) * camera->direction.z);
    direction.Normalize();
    // Eye and direction are in page space, so moving the page triggers new detail just as moving
    // the camera does.
    if (!simplified_ || eye != simplifiedEye_ || direction != simplifiedDirection_) {
      ResetBlocks();
      Simplify(renderer, eye, direction, false);
      simplified_ = true;
      simplifiedEye_ = eye;
      simplifiedDirection_ = direction;
    }
  }
  if (needsRetriangulation_) {
    needsRetriangulation_ = false;
    Retriangulate();
  }
  if (triangleQuantity <= 0) return;
  TriMesh::Draw(renderer);
}

void TerrainPage::ChooseVboTypes() {
  // The base runs first, so that the choice below has the last word for the arrays Retriangulate
  // rewrites.
  TriMesh::ChooseVboTypes();
  for (SmartDataContainer* rewritten : {static_cast<SmartDataContainer*>(vertices.Get()),
                                        static_cast<SmartDataContainer*>(textures[0].Get()),
                                        static_cast<SmartDataContainer*>(indices.Get())}) {
    if (HasData(rewritten)) rewritten->SetVboType(SmartDataContainer::VBO_DYNAMIC);
  }
}

// --- stream ---

void TerrainPage::StreamIn(ObjectStream& stream, LinkRecord& record) {
  TriMesh::StreamIn(stream, record);
  // Dropped before the first read that can fail, so a page whose stream breaks off holds no
  // heights.
  heights_.reset();
  if (!SizeField().Read(stream, *this)) return;
  // Other grids lose their place in the stream or break the quadtree.
  if (!IsValidSize(size_)) {
    stream.Fail();
    return;
  }
  const int32_t count = GridVertexCount();
  heights_.reset(new uint16_t[static_cast<size_t>(count)]);
  if (!stream.ReadUInt16s(heights_.get(), count) || !PlacementFields().Read(stream, *this)) {
    heights_.reset();
    return;
  }
  // Comes last because it needs the size, the heights and the placement together.
  SetUpLod();
}

void TerrainPage::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  TriMesh::ResolveLinks(stream, record);
  // The retriangulation writes up to N² vertices and 6 (N - 1)² indices. A
  // container link that names no record is null: the retriangulation emits
  // only what fits the arrays, so such a page draws nothing.
  const int32_t cells = size_ > 0 ? size_ - 1 : 0;
  bool fits = (!vertices || CountOf(vertices.Get()) >= GridVertexCount()) &&
              (!indices || CountOf(indices.Get()) >= 6 * cells * cells);
  if (HasData(textures[0].Get()) && CountOf(textures[0].Get()) < GridVertexCount()) fits = false;
  if (!fits) stream.Fail();
}

bool TerrainPage::CollectLinks(ObjectStream& stream) { return TriMesh::CollectLinks(stream); }

void TerrainPage::StreamOut(ObjectStream& stream) const {
  // The mesh part claims the whole grid, as a page just set up holds it;
  // the quantities of the current detail come back afterwards.
  auto& self = const_cast<TerrainPage&>(*this);
  // The quantities are changed for the length of the base call only, so nothing else may use the
  // mesh meanwhile.
  const int32_t vertex_quantity = vertexQuantity, triangle_quantity = triangleQuantity;
  self.vertexQuantity = GridVertexCount();
  self.triangleQuantity = size_ > 0 ? 2 * (size_ - 1) * (size_ - 1) : 0;
  TriMesh::StreamOut(stream);
  self.vertexQuantity = vertex_quantity;
  self.triangleQuantity = triangle_quantity;
  SizeField().Write(stream, *this);
  if (size_ > 0 && heights_) stream.WriteUInt16s(heights_.get(), GridVertexCount());
  PlacementFields().Write(stream, *this);
}

int32_t TerrainPage::StreamBytes() const {
  // Must count what StreamOut writes, two bytes per height sample and none for an empty page.
  return TriMesh::StreamBytes() + SizeField().kBytes + 2 * (heights_ ? GridVertexCount() : 0) +
         PlacementFields().kBytes;
}

int32_t TerrainPage::MemoryBytes() const {
  // Exchanges the base object's size for this class's, then adds the records, blocks and queue;
  // the height samples are not counted.
  return TriMesh::MemoryBytes() - static_cast<int32_t>(sizeof(TriMesh)) + static_cast<int32_t>(sizeof(TerrainPage)) +
         kVertexMemoryBytes * (vertexRecords_ ? GridVertexCount() : 0) + kBlockMemoryBytes * blockQuantity_ +
         kQueueEntryBytes * queueCapacity_;
}

DumpTree* TerrainPage::BuildDumpTree(bool expand) { return DumpPart<TerrainPage, TriMesh>(this, expand); }
