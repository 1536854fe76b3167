// The connectivity of a triangle mesh: vertices, edges and triangles in
// three ordered maps, each with an attribute, and hooks through which a
// subclass follows every element that appears or disappears.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

// Two vertex indices, the smaller first.
struct EdgeKey {
  EdgeKey(int32_t a = -1, int32_t b = -1);
  bool operator<(const EdgeKey& other) const {
    return v[0] != other.v[0] ? v[0] < other.v[0] : v[1] < other.v[1];
  }
  bool operator==(const EdgeKey& other) const { return v[0] == other.v[0] && v[1] == other.v[1]; }
  int32_t v[2];
};

// Three vertex indices rotated so that the smallest comes first, keeping
// the cyclic order (the orientation).
struct TriangleKey {
  TriangleKey(int32_t a = -1, int32_t b = -1, int32_t c = -1);
  bool operator<(const TriangleKey& other) const {
    if (v[0] != other.v[0]) return v[0] < other.v[0];
    return v[1] != other.v[1] ? v[1] < other.v[1] : v[2] < other.v[2];
  }
  bool operator==(const TriangleKey& other) const {
    return v[0] == other.v[0] && v[1] == other.v[1] && v[2] == other.v[2];
  }
  // The same corners in either orientation.
  bool SameCorners(const TriangleKey& other) const {
    return v[0] == other.v[0] && ((v[1] == other.v[1] && v[2] == other.v[2]) ||
                                  (v[1] == other.v[2] && v[2] == other.v[1]));
  }
  bool Contains(int32_t vertex) const { return v[0] == vertex || v[1] == vertex || v[2] == vertex; }
  int32_t v[3];
};

// The map nodes and adjacency arrays of one mesh: carved from large blocks,
// a dropped one kept for the next of its size. A collapse drops and makes
// them by the dozen; this keeps them together in memory and out of the
// general allocator's lists of small freed blocks, which it would otherwise
// sweep whenever a large block is asked for.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  void* Take(size_t bytes);
  void Give(void* node, size_t bytes);

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;
  struct FreeNode {
    FreeNode* next;
  };
  struct SizeClass {
    size_t bytes;
    FreeNode* free;
  };

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  // One per size asked for (a few: the nodes and the arrays' capacities).
  std::vector<SizeClass> sizes_;
};

// From the mesh's pool, or the heap without one. A copy of a container
// takes the heap: it may outlive the mesh.
template <class T>
struct PoolAllocator {
  using value_type = T;
  explicit PoolAllocator(NodePool* pool = nullptr) : pool(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}
  PoolAllocator select_on_container_copy_construction() const { return PoolAllocator(); }
  T* allocate(size_t n) {
    if (pool != nullptr) return static_cast<T*>(pool->Take(n * sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (pool != nullptr) {
      pool->Give(p, n * sizeof(T));
    } else {
      ::operator delete(p);
    }
  }
  template <class U>
  bool operator==(const PoolAllocator<U>& other) const {
    return pool == other.pool;
  }
  NodePool* pool;
};

// The items of a set, in order.
template <class Key>
class KeyList {
 public:
  KeyList(const Key* begin, const Key* end) : begin_(begin), end_(end) {}
  const Key* begin() const { return begin_; }
  const Key* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }

 private:
  const Key* begin_;
  const Key* end_;
};

// A small growable array without repeats; Equal says which items count as
// one. Insert and Remove return whether they changed the set. The first
// Inline items live in the set itself, so that an adjacency entry and its
// short lists are one block of memory, not three: a collapse reads them
// together, and a large mesh keeps fewer of its blocks out of cache. More
// items spill into one array from the pool.
template <class Key, class Equal, int32_t Inline>
class SmallKeySet {
 public:
  using ItemList = KeyList<Key>;

  // The capacity counts as asked (the inline room may hold more), and grows
  // by grow_by when full.
  SmallKeySet(int32_t capacity, int32_t grow_by, NodePool* pool = nullptr) : pool_(pool), grow_by_(grow_by) {
    Reserve(capacity);
  }
  // A copy takes the heap: it may outlive the mesh.
  SmallKeySet(const SmallKeySet& other) : pool_(nullptr), grow_by_(other.grow_by_) {
    Reserve(other.quantity_);
    std::copy(other.data_, other.data_ + other.quantity_, data_);
    quantity_ = other.quantity_;
  }
  SmallKeySet& operator=(const SmallKeySet& other) {
    if (this == &other) return *this;
    if (other.quantity_ > capacity_) Reserve(other.quantity_);
    std::copy(other.data_, other.data_ + other.quantity_, data_);
    quantity_ = other.quantity_;
    grow_by_ = other.grow_by_;
    return *this;
  }
  ~SmallKeySet() { Release(); }

  bool Insert(const Key& key) {
    if (Find(key) >= 0) return false;
    if (quantity_ == capacity_) Reserve(capacity_ + std::max(grow_by_, 1));
    data_[quantity_++] = key;
    return true;
  }
  bool Remove(const Key& key) {
    const int32_t at = Find(key);
    if (at < 0) return false;
    std::copy(data_ + at + 1, data_ + quantity_, data_ + at);
    --quantity_;
    return true;
  }
  int32_t Find(const Key& key) const {
    for (int32_t i = 0; i < quantity_; ++i)
      if (Equal{}(data_[i], key)) return i;
    return -1;
  }
  int32_t GetQuantity() const { return quantity_; }
  int32_t GetCapacity() const { return capacity_; }
  const Key& operator[](int32_t i) const { return data_[i]; }
  ItemList Items() const { return ItemList(data_, data_ + quantity_); }

 private:
  bool Spilled() const { return data_ != inline_; }
  // Room for capacity items, the items kept.
  void Reserve(int32_t capacity) {
    if (capacity <= capacity_) return;
    if (capacity <= Inline && !Spilled()) {
      capacity_ = capacity;
      return;
    }
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(Key);
    Key* grown = static_cast<Key*>(pool_ != nullptr ? pool_->Take(bytes) : ::operator new(bytes));
    std::uninitialized_copy(data_, data_ + quantity_, grown);
    Release();
    data_ = grown;
    capacity_ = capacity;
  }
  void Release() {
    if (!Spilled()) return;
    if (pool_ != nullptr) {
      pool_->Give(data_, static_cast<size_t>(capacity_) * sizeof(Key));
    } else {
      ::operator delete(data_);
    }
  }

  NodePool* pool_;
  Key* data_ = inline_;
  int32_t quantity_ = 0;
  int32_t capacity_ = 0;
  int32_t grow_by_;
  Key inline_[Inline];
};

struct SameEdge {
  bool operator()(const EdgeKey& a, const EdgeKey& b) const { return a == b; }
};
struct SameTriangle {
  bool operator()(const TriangleKey& a, const TriangleKey& b) const { return a.SameCorners(b); }
};

// Inline room for what a vertex of a regular mesh has (six of each) and
// what an edge of a closed one has (two triangles).
class EdgeKeySet : public SmallKeySet<EdgeKey, SameEdge, 8> {
 public:
  EdgeKeySet(int32_t capacity, int32_t grow_by, NodePool* pool = nullptr) : SmallKeySet(capacity, grow_by, pool) {}
};
class TriangleKeySet : public SmallKeySet<TriangleKey, SameTriangle, 2> {
 public:
  TriangleKeySet(int32_t capacity, int32_t grow_by, NodePool* pool = nullptr)
      : SmallKeySet(capacity, grow_by, pool) {}
};
class VertexTriangleSet : public SmallKeySet<TriangleKey, SameTriangle, 8> {
 public:
  VertexTriangleSet(int32_t capacity, int32_t grow_by, NodePool* pool = nullptr)
      : SmallKeySet(capacity, grow_by, pool) {}
};

struct VertexAdjacency {
  explicit VertexAdjacency(NodePool* pool = nullptr) : edges{8, 8, pool}, triangles{8, 8, pool} {}
  int32_t attribute = 0;
  EdgeKeySet edges;
  VertexTriangleSet triangles;
};

struct EdgeAdjacency {
  explicit EdgeAdjacency(NodePool* pool = nullptr) : triangles{2, 2, pool} {}
  void* attribute = nullptr;
  TriangleKeySet triangles;
};

struct MeshStatistics {
  int32_t vertices = 0;
  int32_t edges = 0;
  int32_t triangles = 0;
  float averageEdgesPerVertex = 0;
  float averageTrianglesPerVertex = 0;
  int32_t maxEdgesPerVertex = 0;
  int32_t maxTrianglesPerVertex = 0;
};

class MeshTopology {
 public:
  using VertexMap =
      std::map<int32_t, VertexAdjacency, std::less<int32_t>, PoolAllocator<std::pair<const int32_t, VertexAdjacency>>>;
  using EdgeMap =
      std::map<EdgeKey, EdgeAdjacency, std::less<EdgeKey>, PoolAllocator<std::pair<const EdgeKey, EdgeAdjacency>>>;
  using TriangleMap =
      std::map<TriangleKey, void*, std::less<TriangleKey>, PoolAllocator<std::pair<const TriangleKey, void*>>>;

  MeshTopology();
  MeshTopology(const MeshTopology&) = delete;
  MeshTopology& operator=(const MeshTopology&) = delete;

  virtual ~MeshTopology();
  // A new empty mesh of the same class.
  virtual MeshTopology* Create() const;
  // Each with the element, whether this change created (or deleted) it,
  // and its attribute.
  virtual void NoteVertexAdded(int32_t vertex, bool created, int32_t& attribute);
  virtual void NoteVertexDropped(int32_t vertex, bool deleted, int32_t& attribute);
  virtual void NoteEdgeAdded(const EdgeKey& edge, bool created, void*& attribute);
  virtual void NoteEdgeDropped(const EdgeKey& edge, bool deleted, void*& attribute);
  virtual void NoteTriangleAdded(const TriangleKey& triangle, bool created, void*& attribute);
  virtual void NoteTriangleDropped(const TriangleKey& triangle, bool deleted, void*& attribute);
  virtual void InsertTriangle(const TriangleKey& triangle);
  virtual void InsertTriangle(int32_t a, int32_t b, int32_t c);
  virtual void RemoveTriangle(const TriangleKey& triangle);
  virtual void RemoveTriangle(int32_t a, int32_t b, int32_t c);
  virtual void RemoveAllTriangles();

  // Every edge has exactly two triangles / at most two.
  bool IsClosed() const;
  bool IsManifold() const;
  // A walk over triangles that share edges reaches every triangle.
  bool IsConnected() const;
  MeshStatistics GetStatistics() const;
  // A Create() mesh holding every triangle; the caller owns it.
  MeshTopology* Clone() const;
  // One new mesh per connected component; false (and none) when an edge has
  // more than two triangles.
  bool SplitComponents(std::vector<std::unique_ptr<MeshTopology>>& components) const;
  // The components' triangles one after another (three indices each), and
  // where each component starts in that list, with the list's end last.
  void ListComponents(std::vector<int32_t>& indices, std::vector<int32_t>& starts) const;
  // The maps as text; false when the file cannot be written.
  bool Print(const char* path) const;

  // Null or 0 when absent.
  const VertexAdjacency* GetVertex(int32_t vertex) const;
  const EdgeAdjacency* GetEdge(const EdgeKey& edge) const;
  int32_t GetVertexAttribute(int32_t vertex) const;
  void* GetEdgeAttribute(const EdgeKey& edge) const;
  void* GetTriangleAttribute(const TriangleKey& triangle) const;
  bool HasTriangle(const TriangleKey& triangle) const { return triangles_.count(triangle) != 0; }

  const VertexMap& Vertices() const { return vertices_; }
  const EdgeMap& Edges() const { return edges_; }
  const TriangleMap& Triangles() const { return triangles_; }

 protected:
  void*& TriangleAttribute(const TriangleKey& triangle) { return triangles_.at(triangle); }
  // Empties the maps without calling the hooks (for a destructor whose
  // attributes are already freed).
  void ClearWithoutNotes();

 private:
  // The triangles of each component, in walk order.
  std::vector<std::vector<TriangleKey>> Components() const;
  VertexAdjacency* FindVertex(int32_t vertex) const;
  // Enters a vertex the mesh does not hold / forgets one it holds.
  VertexAdjacency* AddVertex(int32_t vertex);
  void DropVertex(int32_t vertex);
  static constexpr size_t kIndexSpread = 4;
  static constexpr size_t kIndexSlack = 64;

  // Before the maps: it outlives them.
  NodePool pool_;
  VertexMap vertices_;
  EdgeMap edges_;
  TriangleMap triangles_;
  // The entry of each vertex numbered below its size; see FindVertex.
  std::vector<VertexAdjacency*> vertex_index_;
};
