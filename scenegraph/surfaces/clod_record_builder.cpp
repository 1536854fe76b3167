/*
 * Turns an indexed triangle mesh into a sequence of edge collapses, cheapest edge first. The
 * triangles go into the mesh topology, whose hooks give each edge a candidate number, and a binary
 * min-heap orders the candidates by weight. Each collapse updates topology and heap together and
 * assigns the vertices and triangles it removes to the last free slots of the new order. When no
 * edge can collapse any more, the arrays are rewritten in that order and the steps become records.
 * A level of detail is therefore always a prefix of the vertex and index arrays.
 */
#include "scenegraph/surfaces/clod_record_builder.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "scenegraph/math/vector3f.h"

// --- heap ---

void CandidateHeap::Place(int32_t i, const Slot& slot) {
  // Slots and positions are inverse to each other. Moves within the heap go through here so that a
  // candidate can be found again without a search.
  items_[static_cast<size_t>(i)] = slot;
  positions_[static_cast<size_t>(slot.candidate)] = i;
}

// Leaves the heap order unrestored: the caller must follow with Heapify or SiftUp. The candidate
// needs an entry in the position table already, which Track provides.
void CandidateHeap::Append(int32_t candidate, float weight) {
  positions_[static_cast<size_t>(candidate)] = GetQuantity();
  items_.push_back(Slot{weight, candidate});
}

void CandidateHeap::Heapify() {
  // Slots from the middle on have no children and are heaps already. With 10 slots the loop starts
  // at 4, whose only child is 9.
  for (int32_t i = GetQuantity() / 2 - 1; i >= 0; --i) SiftDown(i);
}

void CandidateHeap::Insert(int32_t candidate, float weight) {
  Append(candidate, weight);
  SiftUp(GetQuantity() - 1);
}

void CandidateHeap::Update(int32_t candidate, float weight) {
  const int32_t at = PositionOf(candidate);
  // A candidate outside the heap is inserted, so callers needn't know whether it was there.
  if (at < 0) {
    Insert(candidate, weight);
    return;
  }
  float& held = items_[static_cast<size_t>(at)].weight;
  const float old = held;
  held = weight;
  // A lower weight can only break the order towards the parent, a higher one only towards the
  // children. An equal weight takes the second path and stays where it is.
  if (weight < old) {
    SiftUp(at);
  } else {
    SiftDown(at);
  }
}

int32_t CandidateHeap::Pop() {
  if (items_.empty()) return -1;
  const int32_t top = items_.front().candidate;
  const Slot last = items_.back();
  items_.pop_back();
  // The last slot fills the gap at the root and sinks to its place. If the root was the only slot,
  // nothing is left to move.
  if (!items_.empty()) {
    Place(0, last);
    SiftDown(0);
  }
  positions_[static_cast<size_t>(top)] = -1;
  return top;
}

void CandidateHeap::SiftUp(int32_t i) {
  const Slot moving = items_[static_cast<size_t>(i)];
  while (i > 0) {
    const int32_t parent = (i - 1) / 2;
    // Strictly less, so a candidate doesn't pass a parent of equal weight. Changing this would
    // change which of several equal edges collapses first.
    if (!(moving.weight < WeightAt(parent))) break;
    Place(i, items_[static_cast<size_t>(parent)]);
    i = parent;
  }
  Place(i, moving);
}

void CandidateHeap::SiftDown(int32_t i) {
  const Slot moving = items_[static_cast<size_t>(i)];
  const int32_t count = GetQuantity();
  for (;;) {
    int32_t child = 2 * i + 1;
    if (child >= count) break;
    // The lighter child moves up, the left one on a tie. Slot 1, for example, compares slots 3 and
    // 4.
    if (child + 1 < count && WeightAt(child + 1) < WeightAt(child)) ++child;
    if (!(WeightAt(child) < moving.weight)) break;
    Place(i, items_[static_cast<size_t>(child)]);
    i = child;
  }
  Place(i, moving);
}

// Checks both invariants: the position table points back at each slot, and no slot is lighter than
// its parent.
bool CandidateHeap::IsValid() const {
  for (int32_t i = 0; i < GetQuantity(); ++i) {
    const int32_t c = At(i);
    if (c < 0 || c >= static_cast<int32_t>(positions_.size()) || PositionOf(c) != i) return false;
    if (i > 0 && WeightAt((i - 1) / 2) > WeightAt(i)) return false;
  }
  return true;
}

bool ClodRecordBuilder::PrintHeap(const char* path) const {
  FILE* file = path ? std::fopen(path, "w") : nullptr;
  if (file == nullptr) return false;
  for (int32_t i = 0; i < heap_.GetQuantity(); ++i) {
    const int32_t c = heap_.At(i);
    const std::array<int32_t, 2>& ends = ends_[static_cast<size_t>(c)];
    std::fprintf(file, "%d= <%d,%d> %g\n", heap_.PositionOf(c), ends[0], ends[1],
                 static_cast<double>(heap_.WeightAt(i)));
    // After 0, 2, 6, 14, ...: the end of each complete level.
    const uint32_t next = static_cast<uint32_t>(i) + 2;
    // A power of two shares no bit with the number below it: slot 6 gives 8, and 8 & 7 is 0, so a
    // blank line follows.
    if ((next & (next - 1)) == 0) std::fprintf(file, "\n");
  }
  const bool written = std::ferror(file) == 0;
  // The close comes first in the expression so that the file is closed even after a failed write.
  // It can also report an error itself when buffered text is flushed.
  return std::fclose(file) == 0 && written;
}

// --- builder ---

void ClodRecordBuilder::WholeMeshOnly(int32_t vertex_quantity, int32_t triangle_quantity, int32_t& record_quantity,
                                      EdgeCollapseRecord*& records) {
  // Allocated as an array even for a single record, since ClodMesh holds the result in an array
  // pointer. Kept and thrown stay at -1.
  records = new EdgeCollapseRecord[1];
  record_quantity = 1;
  records[0].vertexQuantity = std::max(vertex_quantity, 0);
  records[0].triangleQuantity = std::max(triangle_quantity, 0);
}

ClodRecordBuilder::ClodRecordBuilder(int32_t vertex_quantity, float* vertices, float* normals, float* colors,
                                     float* textures, int32_t triangle_quantity, int32_t* indices,
                                     int32_t& record_quantity, EdgeCollapseRecord*& records)
    : vertex_quantity_(vertex_quantity),
      vertices_(vertices),
      normals_(normals),
      colors_(colors),
      textures_(textures),
      triangle_quantity_(triangle_quantity),
      indices_(indices),
      next_vertex_slot_(vertex_quantity - 1),
      next_triangle_slot_(triangle_quantity - 1) {
  record_quantity = 0;
  records = nullptr;
  // Refused input still yields a valid record 0, and the caller's arrays are left as they were.
  if (!InputIsOrderable()) {
    WholeMeshOnly(vertex_quantity, triangle_quantity, record_quantity, records);
    return;
  }
  ReserveFor(triangle_quantity_);
  for (int32_t t = 0; t < triangle_quantity_; ++t) {
    const int32_t* c = indices_ + 3 * t;
    InsertNumbered(c[0], c[1], c[2], t);
  }

  heap_.Reserve(2 * static_cast<int32_t>(Edges().size()));
  // While the triangles were inserted the hooks only numbered the edges. Weights have to wait
  // until now because an edge's weight depends on both its triangles being present.
  heap_.Track(static_cast<int32_t>(ends_.size()));
  // In key order, which decides how equal weights fall.
  for (const EdgeMap::value_type* entry : Edges().Sorted())
    heap_.Append(CandidateOf(entry->second.attribute), WeightOf(entry->first, entry->second));
  heap_.Heapify();

  // A position of -1 marks a vertex without a slot; TakeVertexSlots and the loop over unused
  // vertices rely on it.
  vertex_order_.assign(static_cast<size_t>(vertex_quantity_), -1);
  vertex_position_.assign(static_cast<size_t>(vertex_quantity_), -1);
  triangle_order_.assign(3 * static_cast<size_t>(triangle_quantity_), -1);
  // Each collapse throws a vertex. Taken now, while the allocator holds few
  // freed blocks: a large block asked for among the collapses' small frees
  // makes it sweep them all (the list at every doubling, the reorder's copy).
  steps_.reserve(static_cast<size_t>(vertex_quantity_));
  reorder_work_.reserve(3 * static_cast<size_t>(vertex_quantity_));
  // From here on the hooks also keep the heap current and collect the vertices that a collapse
  // drops.
  collapsing_ = true;
  while (heap_.GetQuantity() > 0 && heap_.TopWeight() != FLT_MAX) CollapseTop();
  // Also when the heap ran empty first.
  PlaceRemaining();
  // Vertices no triangle uses take the front slots left, in ascending order.
  int32_t slot = 0;
  // Levels shorten the vertex array from its end, so vertices placed at the front stay within
  // every level.
  for (int32_t v = 0; v < vertex_quantity_; ++v) {
    if (vertex_position_[static_cast<size_t>(v)] >= 0) continue;
    vertex_order_[static_cast<size_t>(slot)] = v;
    vertex_position_[static_cast<size_t>(v)] = slot++;
  }
  collapsing_ = false;
  // Must come before the records are written, which read the indices and steps in the new
  // numbering.
  Reorder();
  WriteRecords(record_quantity, records);
}

ClodRecordBuilder::~ClodRecordBuilder() { ClearWithoutNotes(); }

// Freed numbers are reused before new ones are made, so the end table and the heap's position
// table grow only when no freed number is left.
int32_t ClodRecordBuilder::NewCandidate(const EdgeKey& edge) {
  int32_t candidate;
  if (!free_candidates_.empty()) {
    candidate = free_candidates_.back();
    free_candidates_.pop_back();
  } else {
    candidate = static_cast<int32_t>(ends_.size());
    ends_.emplace_back();
    heap_.Track(static_cast<int32_t>(ends_.size()));
  }
  ends_[static_cast<size_t>(candidate)] = {edge.v[0], edge.v[1]};
  return candidate;
}

bool ClodRecordBuilder::InputIsOrderable() const {
  // The bound on triangles keeps 3 * t within 32 bits.
  if (vertex_quantity_ < 0 || triangle_quantity_ < 0 || triangle_quantity_ > INT32_MAX / 3) return false;
  if (triangle_quantity_ > 0 && (indices_ == nullptr || vertices_ == nullptr)) return false;
  // Each triangle once, whatever its orientation.
  std::vector<std::array<int32_t, 3>> corners(static_cast<size_t>(triangle_quantity_));
  for (int32_t t = 0; t < triangle_quantity_; ++t) {
    std::array<int32_t, 3>& c = corners[static_cast<size_t>(t)];
    c = {indices_[3 * t], indices_[3 * t + 1], indices_[3 * t + 2]};
    for (int32_t v : c)
      if (v < 0 || v >= vertex_quantity_) return false;
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return false;
    // Sorted corners make repeats equal: (5, 2, 9) and (9, 5, 2) both become (2, 5, 9) and end up
    // side by side in the sorted list.
    std::sort(c.begin(), c.end());
  }
  std::sort(corners.begin(), corners.end());
  return std::adjacent_find(corners.begin(), corners.end()) == corners.end();
}

float ClodRecordBuilder::EdgeWeight(const EdgeKey& key) const {
  const EdgeAdjacency* edge = GetEdge(key);
  return edge == nullptr ? FLT_MAX : WeightOf(key, *edge);
}

float ClodRecordBuilder::WeightOf(const EdgeKey& key, const EdgeAdjacency& edge) const {
  // FLT_MAX bars an edge from collapsing: this covers borders, with one triangle, and edges shared
  // by three or more.
  if (edge.triangles.GetQuantity() != 2) return FLT_MAX;
  auto at = [this](int32_t v) { return Vector3f(vertices_[3 * v], vertices_[3 * v + 1], vertices_[3 * v + 2]); };
  const TriangleKey& first = edge.triangles[0];
  const TriangleKey& second = edge.triangles[1];
  const Vector3f p = at(first.v[0]), s = at(second.v[0]);
  const Vector3f na = (at(first.v[1]) - p).Cross(at(first.v[2]) - p);
  const Vector3f nb = (at(second.v[1]) - s).Cross(at(second.v[2]) - s);
  // Ten times the edge length plus the length of the cross product of both normals. The normals
  // aren't made unit, so a crease costs more between large triangles. An edge of length 1 between
  // two perpendicular right triangles with legs of 1 weighs 10 + 1 = 11; if they were coplanar it
  // would weigh 10.
  return 10.0f * (at(key.v[1]) - at(key.v[0])).Length() + na.Cross(nb).Length();
}

void ClodRecordBuilder::NoteVertexAdded(int32_t vertex, bool created, int32_t&) {
  // Moving a triangle removes it and inserts it again, which can drop a vertex and bring it
  // straight back. Such a vertex isn't lost and must not receive a slot.
  if (collapsing_ && created) dropped_.erase(vertex);
}

void ClodRecordBuilder::NoteVertexDropped(int32_t vertex, bool, int32_t&) {
  if (collapsing_) dropped_.insert(vertex);
}

void ClodRecordBuilder::NoteEdgeAdded(const EdgeKey& edge, bool created, void*& attribute) {
  if (created) {
    const int32_t candidate = NewCandidate(edge);
    attribute = CandidateAttribute(candidate);
    if (collapsing_) heap_.Insert(candidate, EdgeWeight(edge));
  } else if (collapsing_ && attribute != nullptr) {
    heap_.Update(CandidateOf(attribute), EdgeWeight(edge));
  }
}

void ClodRecordBuilder::NoteEdgeDropped(const EdgeKey&, bool, void*& attribute) {
  if (attribute == nullptr) return;
  const int32_t candidate = CandidateOf(attribute);
  // The edge being collapsed was popped beforehand and has no position any more; the other
  // candidates are still in the heap.
  if (heap_.PositionOf(candidate) >= 0) {
    // The lowest possible weight lifts the candidate to the root, where Pop can remove it.
    heap_.Update(candidate, -FLT_MAX);
    heap_.Pop();
  }
  FreeCandidate(candidate);
  attribute = nullptr;
}

namespace {

// A triangle's attribute is its number itself: no block of its own to
// allocate, free and fetch.
void* NumberAttribute(int32_t number) { return reinterpret_cast<void*>(static_cast<intptr_t>(number)); }
int32_t NumberOf(const void* attribute) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(attribute)); }

}  // namespace

void ClodRecordBuilder::NoteTriangleAdded(const TriangleKey&, bool created, void*& attribute) {
  if (created) attribute = NumberAttribute(-1);
  if (numbering_) attribute = NumberAttribute(number_);
}

void ClodRecordBuilder::NoteTriangleDropped(const TriangleKey&, bool, void*& attribute) {
  // Leaves the number for RemoveNumbered, which reads it once the removal has returned.
  number_ = NumberOf(attribute);
  attribute = nullptr;
}

// The numbers travel through the hooks, which hold the triangle's entry:
// no second search of the triangle map for it.
void ClodRecordBuilder::InsertNumbered(int32_t a, int32_t b, int32_t c, int32_t number) {
  numbering_ = true;
  number_ = number;
  InsertTriangle(a, b, c);
  numbering_ = false;
}

int32_t ClodRecordBuilder::RemoveNumbered(const TriangleKey& triangle) {
  // Stays -1 if no triangle is dropped, and TakeTriangleSlot ignores negative numbers.
  number_ = -1;
  MeshTopology::RemoveTriangle(triangle);
  return number_;
}

// For triangles that leave the mesh for good. Those that only move to the kept vertex go through
// RemoveNumbered and take no slot yet.
void ClodRecordBuilder::RemoveTriangle(const TriangleKey& triangle) { TakeTriangleSlot(RemoveNumbered(triangle)); }

void ClodRecordBuilder::TakeTriangleSlot(int32_t number) {
  if (number < 0 || next_triangle_slot_ < 0) return;
  // The caller's indices of the triangle: the keys may hold collapsed
  // vertices.
  std::memcpy(&triangle_order_[3 * static_cast<size_t>(next_triangle_slot_)], indices_ + 3 * number,
              3 * sizeof(int32_t));
  // Slots fill from the back, so the first triangle removed ends up last. With 10 triangles it
  // takes index entries 27 to 29.
  --next_triangle_slot_;
}

// Every triangle of an edge at a vertex is one of that vertex's own: the
// edge's triangles are those of the vertex's list that hold the edge's other
// end, so the checks below ask that short list instead of the mesh's maps.
bool ClodRecordBuilder::Qualifies(int32_t vertex) const {
  const VertexAdjacency* adjacency = GetVertex(vertex);
  if (adjacency == nullptr) return false;
  const TriangleKeySet::ItemList triangles = adjacency->triangles.Items();
  for (const EdgeKey& key : adjacency->edges.Items()) {
    const int32_t other = key.v[0] == vertex ? key.v[1] : key.v[0];
    const auto sharing = std::count_if(triangles.begin(), triangles.end(),
                                       [other](const TriangleKey& triangle) { return triangle.Contains(other); });
    // Two triangles on every edge mean the vertex lies on no border. One or three on any edge
    // rules it out as the thrown end.
    if (sharing != 2) return false;
  }
  return true;
}

namespace {

// The triangle's corners in its own order, to in the place of from.
std::array<int32_t, 3> Replaced(const TriangleKey& triangle, int32_t from, int32_t to) {
  std::array<int32_t, 3> c = {triangle.v[0], triangle.v[1], triangle.v[2]};
  for (int32_t& v : c)
    if (v == from) v = to;
  return c;
}

}  // namespace

// A triangle with the corners of a moved one, in either orientation, holds
// the kept vertex: it is one of the kept vertex's own.
bool ClodRecordBuilder::WouldDuplicate(int32_t thrown, int32_t kept) const {
  const VertexAdjacency* at_kept = GetVertex(kept);
  if (at_kept == nullptr) return false;
  for (const TriangleKey& triangle : GetVertex(thrown)->triangles.Items()) {
    // Triangles on the collapsing edge disappear, so they can't become duplicates.
    if (triangle.Contains(kept)) continue;
    const std::array<int32_t, 3> c = Replaced(triangle, thrown, kept);
    if (at_kept->triangles.Find(TriangleKey(c[0], c[1], c[2])) >= 0) return true;
  }
  return false;
}

void ClodRecordBuilder::CollapseTop() {
  const int32_t top = heap_.Top();
  const std::array<int32_t, 2> ends = ends_[static_cast<size_t>(top)];
  for (int i = 0; i < 2; ++i) {
    const int32_t thrown = ends[i], kept = ends[1 - i];
    if (!Qualifies(thrown)) continue;
    // The other direction needn't be tried: when (thrown, a, b) and (kept, a, b) both exist,
    // either collapse turns one into the other.
    if (WouldDuplicate(thrown, kept)) break;
    // Popped before the topology changes, while the candidate is still known to be at the root.
    heap_.Pop();
    Collapse(thrown, kept);
    return;
  }
  // An edge that can't collapse now is parked at the bottom instead of being removed. A later
  // collapse beside it weighs it anew and may bring it back.
  heap_.Update(top, FLT_MAX);
}

void ClodRecordBuilder::Collapse(int32_t thrown, int32_t kept) {
  dropped_.clear();
  const TriangleKeySet::ItemList at_thrown = GetVertex(thrown)->triangles.Items();
  // A copy, because the removals below change the set being walked.
  const std::vector<TriangleKey> around(at_thrown.begin(), at_thrown.end());
  int32_t removed = 0;
  for (const TriangleKey& triangle : around) {
    if (!triangle.Contains(kept)) continue;
    RemoveTriangle(triangle);
    ++removed;
  }
  for (const TriangleKey& triangle : around) {
    if (triangle.Contains(kept)) continue;
    const int32_t number = RemoveNumbered(triangle);
    // Inserted with its corners in the order it had, the kept vertex in the
    // thrown one's place: that order decides the order of the adjacency sets
    // and of the heap updates, and so how equal weights fall.
    const std::array<int32_t, 3> c = Replaced(triangle, thrown, kept);
    InsertNumbered(c[0], c[1], c[2], number);
  }
  // Each edge of the triangles now at the kept vertex, once.
  std::vector<EdgeKey>& edges = edge_work_;
  edges.clear();
  if (const VertexAdjacency* at_kept = GetVertex(kept)) {
    for (const TriangleKey& triangle : at_kept->triangles.Items()) {
      for (int i = 0; i < 3; ++i) {
        const EdgeKey edge(triangle.v[i], triangle.v[(i + 1) % 3]);
        if (std::find(edges.begin(), edges.end(), edge) == edges.end()) edges.push_back(edge);
      }
    }
  }
  // Moved triangles have new shapes, so even edges that were neither added nor dropped may weigh
  // differently. Doing this after all the insertions also replaces weights taken while the fan was
  // incomplete.
  for (const EdgeKey& key : edges) {
    const EdgeAdjacency* edge = GetEdge(key);
    if (edge != nullptr && edge->attribute != nullptr)
      heap_.Update(CandidateOf(edge->attribute), WeightOf(key, *edge));
  }
  TakeVertexSlots(dropped_);
  steps_.push_back(Step{kept, thrown, static_cast<int32_t>(dropped_.size()), removed});
}

void ClodRecordBuilder::TakeVertexSlots(const std::set<int32_t>& vertices) {
  // The set is walked in ascending order while slots count down: with 8 slots free, dropping 3 and
  // 5 puts 3 in slot 7 and 5 in slot 6.
  for (int32_t v : vertices) {
    if (next_vertex_slot_ < 0 || vertex_position_[static_cast<size_t>(v)] >= 0) continue;
    vertex_order_[static_cast<size_t>(next_vertex_slot_)] = v;
    vertex_position_[static_cast<size_t>(v)] = next_vertex_slot_--;
  }
}

void ClodRecordBuilder::PlaceRemaining() {
  std::set<int32_t> remaining;
  for (const auto& [vertex, adjacency] : Vertices()) remaining.insert(vertex);
  // What survives every collapse fills the slots directly below the dropped vertices and
  // triangles, so it belongs to the coarsest level too.
  TakeVertexSlots(remaining);
  for (const TriangleMap::value_type* entry : Triangles().Sorted()) TakeTriangleSlot(NumberOf(entry->second));
}

namespace {

void ReorderArray(float* data, int32_t stride, const std::vector<int32_t>& order, std::vector<float>& old) {
  if (data == nullptr) return;
  // The copy is needed because slots are overwritten before they have all been read. An order of 4
  // at index 0 brings old vertex 4 to the front.
  old.assign(data, data + stride * order.size());
  for (size_t i = 0; i < order.size(); ++i)
    std::memcpy(data + stride * i, old.data() + stride * static_cast<size_t>(order[i]), stride * sizeof(float));
}

}  // namespace

void ClodRecordBuilder::Reorder() {
  ReorderArray(vertices_, 3, vertex_order_, reorder_work_);
  ReorderArray(normals_, 3, vertex_order_, reorder_work_);
  ReorderArray(colors_, 3, vertex_order_, reorder_work_);
  ReorderArray(textures_, 2, vertex_order_, reorder_work_);
  // The triangle order holds the caller's vertex numbers, which the position table, the inverse of
  // the vertex order, translates into new ones.
  for (size_t j = 0; j < triangle_order_.size(); ++j)
    indices_[j] = vertex_position_[static_cast<size_t>(triangle_order_[j])];
  for (Step& step : steps_) {
    step.kept = vertex_position_[static_cast<size_t>(step.kept)];
    step.thrown = vertex_position_[static_cast<size_t>(step.thrown)];
  }
}

void ClodRecordBuilder::WriteRecords(int32_t& record_quantity, EdgeCollapseRecord*& records) {
  record_quantity = static_cast<int32_t>(steps_.size()) + 1;
  records = new EdgeCollapseRecord[static_cast<size_t>(record_quantity)];
  records[0].vertexQuantity = vertex_quantity_;
  records[0].triangleQuantity = triangle_quantity_;
  // Where each vertex stands in the index array as the records collapse it;
  // entries of removed triangles are dropped as they turn up.
  std::vector<std::vector<int32_t>> places(static_cast<size_t>(vertex_quantity_));
  const int32_t index_count = 3 * triangle_quantity_;
  for (int32_t j = 0; j < index_count; ++j) places[static_cast<size_t>(indices_[j])].push_back(j);
  std::vector<int32_t> live;
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    const EdgeCollapseRecord& previous = records[i];
    EdgeCollapseRecord& record = records[i + 1];
    record.kept = step.kept;
    record.thrown = step.thrown;
    record.vertexQuantity = previous.vertexQuantity - step.vertices;
    record.triangleQuantity = previous.triangleQuantity - step.triangles;
    // Triangles removed up to this step occupy the end of the index array. If 10 triangles become
    // 8, the limit is 24 and an entry at 25 is out of use.
    const int32_t limit = 3 * record.triangleQuantity;
    std::vector<int32_t>& from = places[static_cast<size_t>(step.thrown)];
    live.clear();
    for (int32_t j : from)
      if (j < limit) live.push_back(j);
    from.clear();
    // A thrown vertex doesn't come back in later steps, so its list can give up its memory.
    from.shrink_to_fit();
    std::sort(live.begin(), live.end());
    record.indexCount = static_cast<int32_t>(live.size());
    if (!live.empty()) {
      record.indexPositions = std::make_unique<int32_t[]>(live.size());
      std::copy(live.begin(), live.end(), record.indexPositions.get());
    }
    std::vector<int32_t>& to = places[static_cast<size_t>(step.kept)];
    for (int32_t j : live) {
      indices_[j] = step.kept;
      // The kept vertex inherits these entries, so a later step that throws it will find and
      // rewrite them as well.
      to.push_back(j);
    }
  }
  // Back to record 0.
  for (int32_t k = record_quantity - 1; k >= 1; --k) {
    // Undone from the last record to the first, since an entry may have been rewritten several
    // times. The indices then show the full mesh, as a new ClodMesh expects with its current
    // record at 0.
    for (int32_t i = 0; i < records[k].indexCount; ++i) indices_[records[k].indexPositions[i]] = records[k].thrown;
  }
}
