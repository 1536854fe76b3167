/*
 * Keeps the vertices, edges and triangles of a mesh linked to one another while triangles come and
 * go. InsertTriangle fills the three tables and then calls the Added hooks; RemoveTriangle unlinks
 * edges first, then vertices, then the triangle, calling each Dropped hook just before the element
 * is erased. An edge or vertex goes when its last triangle does. The component, copy, statistics
 * and print functions only read these tables, whose entries come from a NodePool that recycles
 * them by size.
 */
#include "scenegraph/surfaces/mesh_topology.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <stdexcept>

// (7,3) and (3,7) both become {3,7}, so two neighbouring triangles that run along an edge in
// opposite directions meet in one entry.
EdgeKey::EdgeKey(int32_t a, int32_t b) {
  v[0] = std::min(a, b);
  v[1] = std::max(a, b);
}

// (5,2,7) and (7,5,2) both become {2,7,5}; the reversed (2,5,7) stays a different key.
TriangleKey::TriangleKey(int32_t a, int32_t b, int32_t c) {
  if (a <= b && a <= c) {
    v[0] = a, v[1] = b, v[2] = c;
  } else if (b <= a && b <= c) {
    v[0] = b, v[1] = c, v[2] = a;
  } else {
    v[0] = c, v[1] = a, v[2] = b;
  }
}

namespace {

// Whole multiples of the strictest alignment, so that every node carved from
// a block stays aligned.
size_t NodeBytes(size_t bytes) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  // With an alignment of 16, a request for 40 bytes becomes 48. Take and Give both round this way,
  // so they agree on the size class.
  return (bytes + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

void* NodePool::Take(size_t bytes) {
  bytes = NodeBytes(bytes);
  for (SizeClass& size : sizes_) {
    if (size.bytes != bytes || size.free == nullptr) continue;
    FreeNode* node = size.free;
    size.free = node->next;
    return node;
  }
  // Give makes the same test on the same rounded size, which is how it knows that such a node
  // belongs to the heap and not to a block.
  if (bytes > kBlockBytes) return ::operator new(bytes);
  // What is left of the old block is not used again, but the block stays in blocks_, so nodes
  // already carved from it remain valid.
  if (left_ < bytes) {
    blocks_.push_back(std::make_unique<std::byte[]>(kBlockBytes));
    next_ = blocks_.back().get();
    left_ = kBlockBytes;
  }
  void* node = next_;
  next_ += bytes;
  left_ -= bytes;
  return node;
}

// The size must be the one passed to Take: it alone decides between heap and free list, and which
// list.
void NodePool::Give(void* node, size_t bytes) {
  bytes = NodeBytes(bytes);
  if (bytes > kBlockBytes) {
    ::operator delete(node);
    return;
  }
  SizeClass* size = nullptr;
  for (SizeClass& known : sizes_) {
    if (known.bytes == bytes) size = &known;
  }
  if (size == nullptr) size = &sizes_.emplace_back(SizeClass{bytes, nullptr});
  // The link is written over the node's own first bytes, so whatever lived there must already be
  // destroyed.
  auto* free = static_cast<FreeNode*>(node);
  free->next = size->free;
  size->free = free;
}

MeshTopology::MeshTopology()
    : vertices_(VertexMap::allocator_type(&pool_)),
      edges_(&pool_),
      triangles_(&pool_) {}

// The tables are freed without any Dropped hook being called, so a subclass whose attributes own
// memory has to release it in its own destructor.
MeshTopology::~MeshTopology() = default;

// Clone and SplitComponents build their results through this, so a subclass overrides it to get
// meshes of its own class. The caller owns the pointer.
MeshTopology* MeshTopology::Create() const { return new MeshTopology; }

// The attribute arrives by reference to the stored element, so a hook that assigns to it changes
// the mesh's own copy.
void MeshTopology::NoteVertexAdded(int32_t, bool, int32_t&) {}
void MeshTopology::NoteVertexDropped(int32_t, bool, int32_t&) {}
void MeshTopology::NoteEdgeAdded(const EdgeKey&, bool, void*&) {}
void MeshTopology::NoteEdgeDropped(const EdgeKey&, bool, void*&) {}
void MeshTopology::NoteTriangleAdded(const TriangleKey&, bool, void*&) {}
void MeshTopology::NoteTriangleDropped(const TriangleKey&, bool, void*&) {}

void MeshTopology::InsertTriangle(const TriangleKey& triangle) {
  InsertTriangle(triangle.v[0], triangle.v[1], triangle.v[2]);
}

void MeshTopology::RemoveTriangle(const TriangleKey& triangle) {
  RemoveTriangle(triangle.v[0], triangle.v[1], triangle.v[2]);
}

// Inserting a triangle already held changes no table, yet all seven hooks still run, with created
// false.
void MeshTopology::InsertTriangle(int32_t a, int32_t b, int32_t c) {
  const TriangleKey triangle(a, b, c);
  const EdgeKey edge[3] = {EdgeKey(a, b), EdgeKey(b, c), EdgeKey(c, a)};
  auto [t_at, t_created] = triangles_.TryEmplace(triangle, nullptr);

  const int32_t corner[3] = {a, b, c};
  VertexAdjacency* v_at[3];
  bool v_created[3];
  for (int i = 0; i < 3; ++i) {
    VertexAdjacency* at = FindVertex(corner[i]);
    v_created[i] = at == nullptr;
    if (at == nullptr) at = AddVertex(corner[i]);
    v_at[i] = at;
    // The two edges at corner i: the one leaving it and the one arriving.
    at->edges.Insert(edge[i]);
    // For corner 0 this is edge[2], c to a; for corner 1 it is edge[0], a to b. An edge the vertex
    // already lists is ignored.
    at->edges.Insert(edge[(i + 2) % 3]);
    at->triangles.Insert(triangle);
  }
  EdgeMap::value_type* e_at[3];
  bool e_created[3];
  for (int i = 0; i < 3; ++i) {
    auto [at, created] = edges_.TryEmplace(edge[i], &pool_);
    e_at[i] = at;
    e_created[i] = created;
    at->second.triangles.Insert(triangle);
  }
  // The hooks wait until everything is linked, so they can query the finished triangle. The
  // pointers gathered above survive table growth because entries never move, but a hook that
  // erased one of these elements would leave its pointer dangling.
  for (int i = 0; i < 3; ++i) NoteVertexAdded(corner[i], v_created[i], v_at[i]->attribute);
  for (int i = 0; i < 3; ++i) NoteEdgeAdded(edge[i], e_created[i], e_at[i]->second.attribute);
  NoteTriangleAdded(triangle, t_created, t_at->second);
}

// With (0,1,2) and (0,2,3) held, removing the first drops edges 0-1 and 1-2 and vertex 1; edge 0-2
// and vertices 0 and 2 stay, and no hook runs for them.
void MeshTopology::RemoveTriangle(int32_t a, int32_t b, int32_t c) {
  const TriangleKey triangle(a, b, c);
  TriangleMap::value_type* t_at = triangles_.Find(triangle);
  if (t_at == nullptr) return;
  const EdgeKey edge[3] = {EdgeKey(a, b), EdgeKey(b, c), EdgeKey(c, a)};
  for (const EdgeKey& key : edge) {
    EdgeMap::value_type* at = edges_.Find(key);
    if (at == nullptr) continue;
    at->second.triangles.Remove(triangle);
    if (at->second.triangles.GetQuantity() > 0) continue;
    // Both ends forget the edge before it is erased, or their lists would name an edge that no
    // longer exists.
    for (int32_t end : key.v) {
      if (VertexAdjacency* v = FindVertex(end)) v->edges.Remove(key);
    }
    NoteEdgeDropped(key, true, at->second.attribute);
    edges_.Erase(key);
  }
  for (int32_t corner : {a, b, c}) {
    VertexAdjacency* at = FindVertex(corner);
    if (at == nullptr) continue;
    at->triangles.Remove(triangle);
    if (at->triangles.GetQuantity() > 0) continue;
    NoteVertexDropped(corner, true, at->attribute);
    DropVertex(corner);
  }
  // During this hook HasTriangle still finds the triangle, although its edges and vertices have
  // already let go of it.
  NoteTriangleDropped(triangle, true, t_at->second);
  triangles_.Erase(triangle);
}

void MeshTopology::RemoveAllTriangles() {
  // The keys are copied first because each removal frees an entry that the sorted list points to.
  std::vector<TriangleKey> keys;
  keys.reserve(triangles_.size());
  for (const TriangleMap::value_type* entry : triangles_.Sorted()) keys.push_back(entry->first);
  for (const TriangleKey& key : keys) RemoveTriangle(key);
}

void MeshTopology::ClearWithoutNotes() {
  triangles_.clear();
  edges_.clear();
  vertices_.clear();
  // The index points into the map's nodes, so it must be emptied along with the map.
  vertex_index_.clear();
}

// A mesh without edges passes, here and in IsManifold.
bool MeshTopology::IsClosed() const {
  return std::all_of(edges_.begin(), edges_.end(),
                     [](const auto& edge) { return edge.second.triangles.GetQuantity() == 2; });
}

bool MeshTopology::IsManifold() const {
  return std::all_of(edges_.begin(), edges_.end(),
                     [](const auto& edge) { return edge.second.triangles.GetQuantity() <= 2; });
}

// A breadth-first walk across shared edges; triangles that touch only at a vertex fall into
// separate components. Starting in key order makes the result independent of the hash tables' slot
// order.
std::vector<std::vector<TriangleKey>> MeshTopology::Components() const {
  std::vector<std::vector<TriangleKey>> components;
  std::set<TriangleKey> seen;
  for (const TriangleMap::value_type* entry : triangles_.Sorted()) {
    const TriangleKey& start = entry->first;
    if (!seen.insert(start).second) continue;
    std::vector<TriangleKey>& component = components.emplace_back();
    std::deque<TriangleKey> queue{start};
    while (!queue.empty()) {
      const TriangleKey triangle = queue.front();
      queue.pop_front();
      component.push_back(triangle);
      for (int i = 0; i < 3; ++i) {
        // The last step pairs v[2] with v[0]; EdgeKey sorts the ends, so the triangle's direction
        // does not matter.
        const EdgeAdjacency* edge = GetEdge(EdgeKey(triangle.v[i], triangle.v[(i + 1) % 3]));
        if (edge == nullptr) continue;
        for (const TriangleKey& next : edge->triangles.Items()) {
          // Set members are stored keys; the map holds the same ones.
          if (HasTriangle(next) && seen.insert(next).second) queue.push_back(next);
        }
      }
    }
  }
  return components;
}

// An empty mesh has no components and counts as connected.
bool MeshTopology::IsConnected() const { return Components().size() <= 1; }

MeshStatistics MeshTopology::GetStatistics() const {
  MeshStatistics stats;
  stats.vertices = static_cast<int32_t>(vertices_.size());
  stats.edges = static_cast<int32_t>(edges_.size());
  stats.triangles = static_cast<int32_t>(triangles_.size());
  // A lone triangle gives sums of 6 and 3 over three vertices, so averages of 2 edges and 1
  // triangle. An empty mesh keeps the zero defaults and avoids the division.
  int64_t edge_sum = 0, triangle_sum = 0;
  for (const auto& [index, vertex] : vertices_) {
    edge_sum += vertex.edges.GetQuantity();
    triangle_sum += vertex.triangles.GetQuantity();
    stats.maxEdgesPerVertex = std::max(stats.maxEdgesPerVertex, vertex.edges.GetQuantity());
    stats.maxTrianglesPerVertex = std::max(stats.maxTrianglesPerVertex, vertex.triangles.GetQuantity());
  }
  if (stats.vertices > 0) {
    stats.averageEdgesPerVertex = static_cast<float>(edge_sum) / static_cast<float>(stats.vertices);
    stats.averageTrianglesPerVertex = static_cast<float>(triangle_sum) / static_cast<float>(stats.vertices);
  }
  return stats;
}

// Only connectivity is copied: attributes start afresh, and the copy's own hooks run for each
// triangle.
MeshTopology* MeshTopology::Clone() const {
  MeshTopology* copy = Create();
  for (const TriangleMap::value_type* entry : triangles_.Sorted()) copy->InsertTriangle(entry->first);
  return copy;
}

bool MeshTopology::SplitComponents(std::vector<std::unique_ptr<MeshTopology>>& components) const {
  components.clear();
  // The output has already been cleared, so a refusal leaves it empty.
  if (!IsManifold()) return false;
  for (const std::vector<TriangleKey>& list : Components()) {
    std::unique_ptr<MeshTopology> mesh(Create());
    for (const TriangleKey& triangle : list) mesh->InsertTriangle(triangle);
    components.push_back(std::move(mesh));
  }
  return true;
}

void MeshTopology::ListComponents(std::vector<int32_t>& indices, std::vector<int32_t>& starts) const {
  indices.clear();
  starts.clear();
  for (const std::vector<TriangleKey>& list : Components()) {
    starts.push_back(static_cast<int32_t>(indices.size()));
    for (const TriangleKey& triangle : list) indices.insert(indices.end(), triangle.v, triangle.v + 3);
  }
  // Components of two triangles and one give starts of 0, 6 and 9; an empty mesh gives just 0.
  starts.push_back(static_cast<int32_t>(indices.size()));
}

const VertexAdjacency* MeshTopology::GetVertex(int32_t vertex) const { return FindVertex(vertex); }

// Vertex numbers are mostly a dense run from 0: below the index's size the
// index holds every vertex there is (null for none), so that a vertex is one
// array entry away rather than a walk down the map.
VertexAdjacency* MeshTopology::FindVertex(int32_t vertex) const {
  if (vertex >= 0 && static_cast<size_t>(vertex) < vertex_index_.size()) return vertex_index_[static_cast<size_t>(vertex)];
  auto at = vertices_.find(vertex);
  // The cast lets InsertTriangle and RemoveTriangle edit the entry through this const lookup;
  // GetVertex passes it on as const.
  return at == vertices_.end() ? nullptr : const_cast<VertexAdjacency*>(&at->second);
}

VertexAdjacency* MeshTopology::AddVertex(int32_t vertex) {
  VertexAdjacency* added = &vertices_.try_emplace(vertex, &pool_).first->second;
  // The index grows over numbers not far past the count of vertices (a
  // mesh of a few scattered large numbers keeps to the map), taking in
  // the vertices the map already holds there.
  const size_t at = static_cast<size_t>(vertex);
  // The count already includes the new vertex: the first one may be numbered up to 259, since 4 *
  // (1 + 64) is 260. Number 1000 needs 187 vertices.
  if (vertex >= 0 && at >= vertex_index_.size() && at < kIndexSpread * (vertices_.size() + kIndexSlack)) {
    const size_t old_size = vertex_index_.size();
    vertex_index_.resize(std::max(at + 1, 2 * old_size), nullptr);
    // The sweep also enters the new vertex, and any larger numbers that had been in the map alone.
    // Leaving one out would make FindVertex report it as absent.
    for (auto it = vertices_.lower_bound(static_cast<int32_t>(old_size));
         it != vertices_.end() && static_cast<size_t>(it->first) < vertex_index_.size(); ++it) {
      vertex_index_[static_cast<size_t>(it->first)] = &it->second;
    }
  } else if (vertex >= 0 && at < vertex_index_.size()) {
    vertex_index_[at] = added;
  }
  return added;
}

void MeshTopology::DropVertex(int32_t vertex) {
  // A stale pointer here would be returned by FindVertex, so the slot is cleared together with the
  // map entry.
  if (vertex >= 0 && static_cast<size_t>(vertex) < vertex_index_.size()) vertex_index_[static_cast<size_t>(vertex)] = nullptr;
  vertices_.erase(vertex);
}

const EdgeAdjacency* MeshTopology::GetEdge(const EdgeKey& edge) const {
  const EdgeMap::value_type* at = edges_.Find(edge);
  return at == nullptr ? nullptr : &at->second;
}

// A result of 0 may also be a stored 0; GetVertex tells the two apart. The null results of the
// next two functions are ambiguous in the same way.
int32_t MeshTopology::GetVertexAttribute(int32_t vertex) const {
  const VertexAdjacency* adjacency = GetVertex(vertex);
  return adjacency ? adjacency->attribute : 0;
}

void* MeshTopology::GetEdgeAttribute(const EdgeKey& edge) const {
  const EdgeAdjacency* adjacency = GetEdge(edge);
  return adjacency ? adjacency->attribute : nullptr;
}

void* MeshTopology::GetTriangleAttribute(const TriangleKey& triangle) const {
  const TriangleMap::value_type* at = triangles_.Find(triangle);
  return at == nullptr ? nullptr : at->second;
}

void MeshTopology::ReserveFor(int32_t triangles) {
  if (triangles <= 0) return;
  triangles_.Reserve(static_cast<size_t>(triangles));
  // Three edges per triangle, each shared by two: 100 triangles reserve 150 edges. A mesh with
  // open borders has more, and its edge table may still grow.
  edges_.Reserve(static_cast<size_t>(triangles) * 3 / 2);
}

// The reference points into the triangle's entry and is good until that triangle is erased.
void*& MeshTopology::TriangleAttribute(const TriangleKey& triangle) {
  TriangleMap::value_type* at = triangles_.Find(triangle);
  if (at == nullptr) throw std::out_of_range("MeshTopology: no such triangle");
  return at->second;
}

namespace {

void PrintTriangles(FILE* file, std::span<const TriangleKey> triangles) {
  for (const TriangleKey& t : triangles) std::fprintf(file, "<%d,%d,%d> ", t.v[0], t.v[1], t.v[2]);
}

}  // namespace

bool MeshTopology::Print(const char* path) const {
  FILE* file = path ? std::fopen(path, "w") : nullptr;
  if (file == nullptr) return false;
  std::fprintf(file, "vertex quantity = %d\n", static_cast<int32_t>(vertices_.size()));
  for (const auto& [index, vertex] : vertices_) {
    std::fprintf(file, "v<%d> : e ", index);
    for (const EdgeKey& e : vertex.edges.Items()) std::fprintf(file, "<%d,%d> ", e.v[0], e.v[1]);
    std::fprintf(file, ": t ");
    PrintTriangles(file, vertex.triangles.Items());
    std::fprintf(file, "\n");
  }
  std::fprintf(file, "edge quantity = %d\n", static_cast<int32_t>(edges_.size()));
  // Sorting keeps the listing's order independent of slot order; the triangles within each line
  // stay in the order their list holds them.
  for (const EdgeMap::value_type* entry : edges_.Sorted()) {
    const auto& [key, edge] = *entry;
    std::fprintf(file, "e<%d,%d> : t ", key.v[0], key.v[1]);
    PrintTriangles(file, edge.triangles.Items());
    std::fprintf(file, "\n");
  }
  std::fprintf(file, "triangle quantity = %d\n", static_cast<int32_t>(triangles_.size()));
  for (const TriangleMap::value_type* entry : triangles_.Sorted()) {
    const TriangleKey& t = entry->first;
    std::fprintf(file, "t<%d,%d,%d>\n", t.v[0], t.v[1], t.v[2]);
  }
  const bool written = std::ferror(file) == 0;
  // fclose comes first so that the file is closed even after a failed write; it also flushes the
  // buffer, which can itself fail.
  return std::fclose(file) == 0 && written;
}
