// Turns a triangle mesh into the collapse records of a ClodMesh: weighs
// every edge, collapses the cheapest collapsible edge again and again, then
// reorders the vertex attributes and triangles so that every level of
// detail uses a prefix of the vertex arrays and of the index array.
#pragma once
#include <algorithm>
#include <cstdint>
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "scenegraph/surfaces/clod_mesh.h"
#include "scenegraph/surfaces/mesh_topology.h"

// A min-heap on weight over candidate numbers (each edge's candidate is a
// small number the builder gives out). Ties keep the parent on top, and
// sifting down takes the right child only when it is strictly lighter. Each
// slot is a weight and a number, 8 bytes, and the heap keeps every
// candidate's position in a dense array of its own: a move writes there
// rather than into a record per edge, and the large mesh's heap stays in
// cache.
class CandidateHeap {
 public:
  void Reserve(int32_t capacity) { items_.reserve(static_cast<size_t>(std::max(capacity, 0))); }
  // Room for candidate numbers below count, each out of the heap.
  void Track(int32_t count) {
    if (count > static_cast<int32_t>(positions_.size())) positions_.resize(static_cast<size_t>(count), -1);
  }
  // Appends without ordering; Heapify orders everything bottom-up.
  void Append(int32_t candidate, float weight);
  void Heapify();
  void Insert(int32_t candidate, float weight);
  // Sifts up or down as the new weight asks; inserts one not in the heap.
  void Update(int32_t candidate, float weight);
  // -1 when empty.
  int32_t Top() const { return items_.empty() ? -1 : items_.front().candidate; }
  float TopWeight() const { return items_.front().weight; }
  // The top leaves the heap with position -1; -1 when empty.
  int32_t Pop();
  int32_t GetQuantity() const { return static_cast<int32_t>(items_.size()); }
  int32_t At(int32_t i) const { return items_[static_cast<size_t>(i)].candidate; }
  float WeightAt(int32_t i) const { return items_[static_cast<size_t>(i)].weight; }
  // -1 while not in the heap.
  int32_t PositionOf(int32_t candidate) const { return positions_[static_cast<size_t>(candidate)]; }
  // Every position's candidate knows it, and no position is lighter than its
  // parent.
  bool IsValid() const;

 private:
  // Lets a test break a heap on purpose, to see IsValid catch it.
  friend struct CandidateHeapTestAccess;
  void SiftUp(int32_t i);
  void SiftDown(int32_t i);
  struct Slot {
    float weight;
    int32_t candidate;
  };
  void Place(int32_t i, const Slot& slot);

  std::vector<Slot> items_;
  std::vector<int32_t> positions_;
};

class ClodRecordBuilder : public MeshTopology {
 public:
  // Runs the whole build over the caller's arrays, which are rewritten in
  // place (normals, colours and texture coordinates may be null). Input the
  // build cannot order (an index outside the vertices, a degenerate or a
  // repeated triangle) gives record 0 alone and leaves the arrays as they
  // are. The caller owns the records.
  ClodRecordBuilder(int32_t vertex_quantity, float* vertices, float* normals, float* colors, float* textures,
                    int32_t triangle_quantity, int32_t* indices, int32_t& record_quantity,
                    EdgeCollapseRecord*& records);
  ~ClodRecordBuilder() override;

  void NoteVertexAdded(int32_t vertex, bool created, int32_t& attribute) override;
  void NoteVertexDropped(int32_t vertex, bool deleted, int32_t& attribute) override;
  void NoteEdgeAdded(const EdgeKey& edge, bool created, void*& attribute) override;
  void NoteEdgeDropped(const EdgeKey& edge, bool deleted, void*& attribute) override;
  void NoteTriangleAdded(const TriangleKey& triangle, bool created, void*& attribute) override;
  void NoteTriangleDropped(const TriangleKey& triangle, bool deleted, void*& attribute) override;
  using MeshTopology::RemoveTriangle;
  // Writes a numbered triangle into the triangle order first.
  void RemoveTriangle(const TriangleKey& triangle) override;

  // One line per heap position (position, the edge's ends, the weight), an
  // empty line after each complete level; false when the file cannot be
  // written.
  bool PrintHeap(const char* path) const;
  bool IsHeapValid() const { return heap_.IsValid(); }
  const CandidateHeap& Heap() const { return heap_; }

  // The records of a mesh left as it is: record 0 alone (negative
  // quantities count as 0).
  static void WholeMeshOnly(int32_t vertex_quantity, int32_t triangle_quantity, int32_t& record_quantity,
                            EdgeCollapseRecord*& records);

  // FLT_MAX when the edge does not have exactly two triangles.
  float EdgeWeight(const EdgeKey& edge) const;

 private:
  bool InputIsOrderable() const;
  float WeightOf(const EdgeKey& key, const EdgeAdjacency& edge) const;
  // Collapses the top edge, or sinks it when it cannot collapse.
  void CollapseTop();
  bool Qualifies(int32_t vertex) const;
  bool WouldDuplicate(int32_t thrown, int32_t kept) const;
  void Collapse(int32_t thrown, int32_t kept);
  // A triangle in or out with its number (its place in the caller's array;
  // -1 out when the triangle was not there).
  void InsertNumbered(int32_t a, int32_t b, int32_t c, int32_t number);
  int32_t RemoveNumbered(const TriangleKey& triangle);
  // The vertices and triangles still in the mesh take the next slots.
  void PlaceRemaining();
  void TakeVertexSlots(const std::set<int32_t>& vertices);
  // Writes triangle number n of the caller's array at the next triangle slot.
  void TakeTriangleSlot(int32_t number);
  void Reorder();
  void WriteRecords(int32_t& record_quantity, EdgeCollapseRecord*& records);

  // Removed counts of one collapse.
  struct Step {
    int32_t kept;
    int32_t thrown;
    int32_t vertices;
    int32_t triangles;
  };

  int32_t vertex_quantity_;
  float* vertices_;
  float* normals_;
  float* colors_;
  float* textures_;
  int32_t triangle_quantity_;
  int32_t* indices_;
  bool collapsing_ = false;
  // While InsertNumbered runs, and the number it gives or RemoveNumbered took.
  bool numbering_ = false;
  int32_t number_ = -1;
  std::set<int32_t> dropped_;
  CandidateHeap heap_;
  int32_t next_vertex_slot_;
  int32_t next_triangle_slot_;
  std::vector<int32_t> vertex_order_;
  std::vector<int32_t> vertex_position_;
  std::vector<int32_t> triangle_order_;
  std::vector<Step> steps_;
  // Every edge's candidate is a number into ends_, held in the edge's
  // attribute (plus one, so that null stays none); a dropped edge's number
  // serves the next edge made.
  int32_t NewCandidate(const EdgeKey& edge);
  void FreeCandidate(int32_t candidate) { free_candidates_.push_back(candidate); }
  static int32_t CandidateOf(const void* attribute) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(attribute)) - 1;
  }
  static void* CandidateAttribute(int32_t candidate) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(candidate) + 1);
  }
  std::vector<std::array<int32_t, 2>> ends_;
  std::vector<int32_t> free_candidates_;
  // Reused by every collapse.
  std::vector<EdgeKey> edge_work_;
  // The copy each attribute array is reordered from.
  std::vector<float> reorder_work_;
};
