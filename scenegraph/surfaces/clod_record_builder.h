// Turns a triangle mesh into the collapse records of a ClodMesh: weighs
// every edge, collapses the cheapest collapsible edge again and again, then
// reorders the vertex attributes and triangles so that every level of
// detail uses a prefix of the vertex arrays and of the index array.
#pragma once
#include <cstdint>
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "scenegraph/surfaces/clod_mesh.h"
#include "scenegraph/surfaces/mesh_topology.h"

// The attribute of every edge while building.
struct CollapseCandidate {
  int32_t v[2] = {-1, -1};
  // -1 while not in the heap.
  int32_t heapPosition = -1;
  float weight = -1;
};

// A min-heap on weight. Ties keep the parent on top, and sifting down takes
// the right child only when it is strictly lighter. Every move updates the
// candidates' stored positions. Each slot holds a copy of its candidate's
// weight, so that sifting compares without reaching into the candidates.
class CandidateHeap {
 public:
  void Reserve(int32_t capacity) { items_.reserve(static_cast<size_t>(std::max(capacity, 0))); }
  // Appends without ordering; Heapify orders everything bottom-up.
  void Append(CollapseCandidate* candidate);
  void Heapify();
  void Insert(CollapseCandidate* candidate, float weight);
  // Sifts up or down as the new weight asks.
  void Update(CollapseCandidate* candidate, float weight);
  CollapseCandidate* Top() const { return items_.empty() ? nullptr : items_.front().candidate; }
  // The top leaves the heap with position -1; null when empty.
  CollapseCandidate* Pop();
  int32_t GetQuantity() const { return static_cast<int32_t>(items_.size()); }
  CollapseCandidate* At(int32_t i) const { return items_[static_cast<size_t>(i)].candidate; }
  // Every position holds its own index and its candidate's weight, and is no
  // lighter than its parent.
  bool IsValid() const;
  // One line per position, an empty line after each complete level; false
  // when the file cannot be written.
  bool Print(const char* path) const;

 private:
  void SiftUp(int32_t i);
  void SiftDown(int32_t i);
  struct Slot {
    float weight;
    CollapseCandidate* candidate;
  };
  float WeightAt(int32_t i) const { return items_[static_cast<size_t>(i)].weight; }
  void Place(int32_t i, const Slot& slot);

  std::vector<Slot> items_;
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

  bool PrintHeap(const char* path) const { return heap_.Print(path); }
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
  // Every edge's candidate comes from blocks the builder owns, and a
  // dropped edge's candidate serves the next edge made: the heap reaches
  // into the candidates at every move, and they stay few and close together.
  CollapseCandidate* NewCandidate();
  void FreeCandidate(CollapseCandidate* candidate);
  std::vector<std::unique_ptr<CollapseCandidate[]>> candidate_blocks_;
  int32_t block_used_ = 0;
  std::vector<CollapseCandidate*> free_candidates_;
  // Reused by every collapse.
  std::vector<EdgeKey> edge_work_;
  // The copy each attribute array is reordered from.
  std::vector<float> reorder_work_;
};
