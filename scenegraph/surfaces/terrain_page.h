// A square grid of 16-bit height samples drawn with a continuous level of
// detail: a quadtree of blocks over the grid, a dependency record per grid
// vertex, a circular queue of the blocks that make up the current detail,
// and a retriangulation that bisects each queued block's right triangles
// down to the enabled vertices. Only the height field and its placement are
// stored; the mesh arrays are rebuilt when the page is drawn, and the draw
// itself simplifies for the renderer's camera whenever that camera has moved
// relative to the page.
#pragma once
#include <cstdint>
#include <memory>

#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/scene/tri_mesh.h"

class Camera;
class TerrainPage;

// One per grid vertex: the two vertices it needs enabled with it, and
// whether it is enabled.
struct TerrainLodVertex {
  TerrainLodVertex* first = nullptr;
  TerrainLodVertex* second = nullptr;
  bool enabled = false;

  // Enables the vertex and, recursively, its dependencies not yet enabled.
  void Enable();
  // Disables the vertex and, recursively, its dependencies still enabled.
  void Disable();
};

// One block of the quadtree: it covers columns x .. x + 2·stride and rows
// y .. y + 2·stride. Its nine vertices are numbered row by row (0, 2, 6, 8
// the corners, 1, 3, 5, 7 the top, left, right and bottom midpoints, 4 the
// centre).
struct TerrainLodBlock {
  static constexpr uint8_t kAntiDiagonal = 0x1, kProcessed = 0x2, kVisible = 0x4, kVisibilityTested = 0x8;

  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t stride = 0;
  uint8_t flags = 0;
  // Squared vertical errors of the top, right, bottom and left midpoints.
  float edgeDelta[4] = {};
  float centreDelta = 0.0f;
  // The largest delta of the block and of every block below it.
  float maximumDelta = 0.0f;
  // The current refinement interval.
  float deltaLow = 0.0f;
  float deltaHigh = 0.0f;
  Vector3f boxMinimum;
  Vector3f boxMaximum;

  // Grid number of vertex k (0 to 8) on a grid of n samples a side.
  uint16_t VertexAt(int k, uint16_t n) const {
    return static_cast<uint16_t>(x + n * y + (k % 3) * stride + (k / 3) * stride * n);
  }

  // Block i and the blocks below it: corners, stride, flags, intervals and
  // the dependencies of their vertices.
  void Initialize(TerrainPage& page, uint16_t i, uint8_t x_, uint8_t y_, uint8_t stride_, bool anti_diagonal);
  // Deltas, boxes and maximum deltas of block i and the blocks below it.
  void ComputeDeltas(TerrainPage& page, uint16_t i);
  // Refinement intervals; both open wide while the world tolerance is unset.
  void ComputeIntervalClose(const TerrainPage& page, const Vector3f& direction, const Vector3f& eye);
  void ComputeIntervalDistant(const TerrainPage& page, const Vector3f& eye);
  // Marks the block tested and, when its box (taken into the world) meets
  // the camera's frustum, visible.
  void Cull(const TerrainPage& page, const Camera* camera);
  // Enables the inner vertices whose error the view cannot hide, then the
  // corners on the block's split diagonal.
  void EnableVertices(TerrainPage& page, const Vector3f& eye, const Vector3f& direction, bool close_view);
  // Disables every enabled vertex of the nine.
  void DisableVertices(TerrainPage& page);
};

class TerrainPage : public TriMesh {
  QB_OBJECT_LINKED(TerrainPage)

  // Samples a side: odd, N - 1 a power of two, N × N within 16 bits.
  static bool IsValidSize(int32_t size);

  TerrainPage();
  explicit TerrainPage(FromStream from) : TriMesh(from) {}
  // Takes the N × N heights (row by row) as its own and builds a mesh of
  // N × N vertices and 2 (N - 1)² triangles over them. A size outside the
  // rule gives a page without grid, which draws nothing.
  TerrainPage(uint16_t size, std::unique_ptr<uint16_t[]> heights, const Vector2f& origin, float minimum_elevation,
              float maximum_elevation, float spacing);

  // Simplifies when the camera has moved relative to the page (or on the
  // first draw), retriangulates when marked, and draws what that gives.
  void Draw(Renderer* renderer) override;
  // The retriangulation rewrites positions, texture coordinates and
  // indices, so those buffers are uploaded again at each draw.
  void ChooseVboTypes() override;

  // The terrain's height at page position (x, y); FLT_MAX outside the grid.
  float GetHeight(float x, float y) const;
  void SetPixelTolerance(Renderer* renderer, float tolerance);
  // Chooses the blocks and enabled vertices for the view (eye and direction
  // in the page's space) and marks the page for retriangulation.
  void Simplify(Renderer* renderer, const Vector3f& eye, const Vector3f& direction, bool close_view);
  void UpdateBlockQueue(const Camera* camera, const Vector3f& eye, const Vector3f& direction, bool close_view);
  // Makes every queued block due again, its vertices disabled and its
  // processed and visibility bits clear.
  void ResetBlocks();
  // Rebuilds the mesh from the queued visible blocks.
  void Retriangulate();
  void AddBlockTriangles(const TerrainLodBlock& block);
  // The right triangle with its right angle at apex and its hypotenuse from
  // b to c (grid numbers), bisected down to the enabled vertices.
  void AddTriangle(uint16_t apex, uint16_t b, uint16_t c);

  // The circular block queue. A push onto a full queue is refused.
  bool PushBlock(uint16_t block);
  uint16_t PopBlock();
  // The entry i places after the front.
  uint16_t QueueAt(uint16_t i) const;

  // Joining pages laid side by side: the other page follows this one along
  // +y (next row) or +x (next column), and the shared edge's vertices depend
  // on each other.
  void StitchNextRow(TerrainPage& other);
  void UnstitchNextRow(TerrainPage& other);
  void StitchNextColumn(TerrainPage& other);
  void UnstitchNextColumn(TerrainPage& other);

  uint16_t GetSize() const { return size_; }
  const uint16_t* GetHeights() const { return heights_.get(); }
  const Vector2f& GetOrigin() const { return origin_; }
  float GetMinimumElevation() const { return minimumElevation_; }
  float GetMaximumElevation() const { return maximumElevation_; }
  float GetSpacing() const { return spacing_; }
  float GetPixelTolerance() const { return pixelTolerance_; }
  float GetWorldTolerance() const { return worldTolerance_; }
  bool NeedsRetriangulation() const { return needsRetriangulation_; }
  uint32_t GetIndexCount() const { return indexCount_; }
  // World height of grid vertex g.
  float HeightAt(uint16_t g) const { return minimumElevation_ + float(heights_[g]) * elevationMultiplier_; }
  // Page position of grid vertex g, its height as z.
  Vector3f PositionAt(uint16_t g) const;

  TerrainLodVertex* GetVertexRecords() { return vertexRecords_.get(); }
  const TerrainLodVertex* GetVertexRecords() const { return vertexRecords_.get(); }
  TerrainLodBlock* GetBlocks() { return blocks_.get(); }
  const TerrainLodBlock* GetBlocks() const { return blocks_.get(); }
  uint16_t GetBlockQuantity() const { return blockQuantity_; }
  uint16_t GetQueueCapacity() const { return queueCapacity_; }
  uint16_t GetQueueFront() const { return queueFront_; }
  uint16_t GetQueueBack() const { return queueBack_; }
  uint16_t GetQueuedCount() const { return queuedCount_; }
  uint16_t GetBlocksToProcess() const { return blocksToProcess_; }

 protected:
  ~TerrainPage() override;

 private:
  friend struct TerrainLodBlock;

  static constexpr auto SizeField() { return StreamFields(&TerrainPage::size_); }
  static constexpr auto PlacementFields() {
    return StreamFields(&TerrainPage::origin_, &TerrainPage::minimumElevation_, &TerrainPage::maximumElevation_,
                        &TerrainPage::spacing_);
  }

  // The derived values, the level-of-detail records and the queue holding
  // the root, from the size, heights and placement.
  void SetUpLod();
  void StoreVertex(uint16_t g, uint16_t number);
  // The interval of each of the four children of parent, in order, up to the
  // first whose maximum delta exceeds its lower bound; true when one does.
  bool SomeChildRefines(uint16_t parent, const Vector3f& eye, const Vector3f& direction, bool close_view);
  int32_t GridVertexCount() const { return int32_t{size_} * int32_t{size_}; }

  uint16_t size_ = 0;
  uint16_t sizeMinusOne_ = 0;
  std::unique_ptr<uint16_t[]> heights_;
  Vector2f origin_;
  float minimumElevation_ = 0.0f;
  float maximumElevation_ = 0.0f;
  float spacing_ = 0.0f;
  float inverseSpacing_ = 0.0f;
  float textureStep_ = 0.0f;
  float elevationMultiplier_ = 0.0f;
  float pixelTolerance_ = 0.0f;
  float worldTolerance_ = 0.0f;
  bool needsRetriangulation_ = false;
  std::unique_ptr<uint16_t[]> vertexMap_;
  uint32_t indexCount_ = 0;
  std::unique_ptr<TerrainLodVertex[]> vertexRecords_;
  uint16_t blockQuantity_ = 0;
  std::unique_ptr<TerrainLodBlock[]> blocks_;
  std::unique_ptr<uint16_t[]> queue_;
  uint16_t queueCapacity_ = 0;
  uint16_t queueFront_ = 0;
  uint16_t queueBack_ = 0;
  uint16_t blocksToProcess_ = 0;
  uint16_t queuedCount_ = 0;

  // What the retriangulation may write: vertices (and texture coordinates)
  // and index entries.
  int32_t vertexRoom_ = 0;
  int32_t indexRoom_ = 0;
  // The view of the last simplification the draw ran, in page space.
  bool simplified_ = false;
  Vector3f simplifiedEye_;
  Vector3f simplifiedDirection_;
};
