// The connectivity of a triangle mesh: vertices in an ordered map, edges
// and triangles in hashed tables, each element with an attribute, and hooks
// through which a subclass follows every element that appears or disappears.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <tuple>
#include <utility>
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

// A small growable array without repeats; Equal says which items count as
// one. Insert and Remove return whether they changed the set. The first
// Inline items live in the set itself, so that an adjacency entry and its
// short lists are one block of memory, not three: a collapse reads them
// together, and a large mesh keeps fewer of its blocks out of cache. More
// items spill into one array from the pool.
template <class Key, class Equal, int32_t Inline>
class SmallKeySet {
 public:
  using ItemList = std::span<const Key>;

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
  ItemList Items() const { return ItemList(data_, static_cast<size_t>(quantity_)); }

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

// Where a key's search starts. A key whose corners are numbered close
// together starts beside those of the vertices numbered next to its
// smallest, as the elements a collapse touches are, so that its searches
// share cache lines; the other corners choose among four neighbouring
// places. A key whose corners are far apart starts anywhere: otherwise one
// vertex of very many elements (a fan's centre) would fill one long stretch
// that every search of its keys, and of later vertices' keys, would cross.
constexpr int64_t kNearCorners = 256;
constexpr uint64_t KeyStart(int32_t smallest, int32_t largest, uint32_t low) {
  if (int64_t{largest} - smallest < kNearCorners) return 4 * uint64_t{uint32_t(smallest)} + (low & 3u);
  return ((uint64_t{uint32_t(smallest)} << 32 | uint32_t(largest)) ^ low) * 0x9E3779B97F4A7C15ull;
}
struct EdgeKeyHash {
  uint64_t operator()(const EdgeKey& key) const { return KeyStart(key.v[0], key.v[1], uint32_t(key.v[1])); }
};
struct TriangleKeyHash {
  uint64_t operator()(const TriangleKey& key) const {
    return KeyStart(key.v[0], std::max(key.v[1], key.v[2]), uint32_t(key.v[1]) ^ uint32_t(key.v[2]));
  }
};

// Entries by key, each in a block of the mesh's pool (where it stays while
// held), found by hashing: a find, an insertion or an erasure is a probe or
// two into one array, where a tree walks a dozen nodes, the lower ones out
// of cache in a large mesh. Open addressing with linear probing; an erasure
// shifts the run behind it back, so no slot is ever a tombstone. Iteration
// runs in slot order; Sorted() gives key order.
template <class Key, class Value, class Hash>
class HashedEntries {
 public:
  using value_type = std::pair<const Key, Value>;

 private:
  struct Slot {
    Key key;
    value_type* entry = nullptr;
  };

 public:

  explicit HashedEntries(NodePool* pool) : pool_(pool) {}
  HashedEntries(const HashedEntries&) = delete;
  HashedEntries& operator=(const HashedEntries&) = delete;
  ~HashedEntries() { clear(); }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = HashedEntries::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;
    const_iterator(const Slot* at, const Slot* end) : at_(at), end_(end) { Skip(); }
    reference operator*() const { return *at_->entry; }
    pointer operator->() const { return at_->entry; }
    const_iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }
    bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

   private:
    void Skip() {
      while (at_ != end_ && at_->entry == nullptr) ++at_;
    }
    const Slot* at_;
    const Slot* end_;
  };
  const_iterator begin() const { return const_iterator(slots_.data(), slots_.data() + slots_.size()); }
  const_iterator end() const { return const_iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Null when the key is not held.
  value_type* Find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.entry == nullptr) return nullptr;
      if (slot.key == key) return slot.entry;
    }
  }
  // The key's entry, made from the arguments when not held; and whether
  // it was made.
  template <class... Args>
  std::pair<value_type*, bool> TryEmplace(const Key& key, Args&&... args) {
    if (value_type* held = Find(key)) return {held, false};
    if (2 * (count_ + 1) > slots_.size()) Grow();
    auto* entry = new (pool_->Take(sizeof(value_type)))
        value_type(std::piecewise_construct, std::forward_as_tuple(key),
                   std::forward_as_tuple(std::forward<Args>(args)...));
    Place(Slot{key, entry});
    ++count_;
    return {entry, true};
  }
  void Erase(const Key& key) {
    if (slots_.empty()) return;
    size_t hole = Home(key);
    for (;; hole = (hole + 1) & mask_) {
      if (slots_[hole].entry == nullptr) return;
      if (slots_[hole].key == key) break;
    }
    Drop(slots_[hole].entry);
    // Each later slot of the run whose home is not between the hole and it
    // would be cut off from its home: it moves into the hole.
    for (size_t next = (hole + 1) & mask_; slots_[next].entry != nullptr; next = (next + 1) & mask_) {
      const size_t home = Home(slots_[next].key);
      if (((next - home) & mask_) >= ((next - hole) & mask_)) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = Slot{};
    --count_;
  }
  void clear() {
    for (const Slot& slot : slots_)
      if (slot.entry != nullptr) Drop(slot.entry);
    slots_.clear();
    mask_ = 0;
    bits_ = 0;
    count_ = 0;
  }
  // Room for count entries without growing.
  void Reserve(size_t count) {
    while (2 * count > slots_.size()) Grow();
  }
  // The entries in key order.
  std::vector<const value_type*> Sorted() const {
    std::vector<Slot> held;
    held.reserve(count_);
    for (const Slot& slot : slots_)
      if (slot.entry != nullptr) held.push_back(slot);
    std::sort(held.begin(), held.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
    std::vector<const value_type*> sorted;
    sorted.reserve(held.size());
    for (const Slot& slot : held) sorted.push_back(slot.entry);
    return sorted;
  }

 private:
  // The hash below the table's size is the slot; the part above it is
  // scattered over the table, so that numbers far apart (negative ones, or
  // ones past the table's size) do not pile up on the same few slots.
  size_t Home(const Key& key) const {
    const uint64_t hash = Hash{}(key);
    const uint64_t above = hash >> bits_;
    return static_cast<size_t>(hash + (above == 0 ? 0 : (above * 0x9E3779B97F4A7C15ull) >> (64 - bits_))) & mask_;
  }
  void Place(const Slot& slot) {
    size_t i = Home(slot.key);
    while (slots_[i].entry != nullptr) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    const size_t size = std::max<size_t>(16, 2 * old.size());
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    bits_ = 0;
    for (size_t s = size; s > 1; s >>= 1) ++bits_;
    for (const Slot& slot : old)
      if (slot.entry != nullptr) Place(slot);
  }
  void Drop(value_type* entry) {
    entry->~value_type();
    pool_->Give(entry, sizeof(value_type));
  }

  NodePool* pool_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  // The table holds 2^bits_ slots (at least 16 once it holds any).
  int bits_ = 0;
  size_t count_ = 0;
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
  // In no order; Sorted() gives key order.
  using EdgeMap = HashedEntries<EdgeKey, EdgeAdjacency, EdgeKeyHash>;
  using TriangleMap = HashedEntries<TriangleKey, void*, TriangleKeyHash>;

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
  bool HasTriangle(const TriangleKey& triangle) const { return triangles_.Find(triangle) != nullptr; }

  const VertexMap& Vertices() const { return vertices_; }
  const EdgeMap& Edges() const { return edges_; }
  const TriangleMap& Triangles() const { return triangles_; }

 protected:
  // The triangle must be held.
  void*& TriangleAttribute(const TriangleKey& triangle);
  // Room for a mesh of this many triangles (and the edges of a closed one)
  // before they go in: the tables then never grow among them.
  void ReserveFor(int32_t triangles);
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
