#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene/draw_path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/leaf_checks.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(TriMesh)

namespace {

constexpr float kParallelEpsilon = 1e-6f;

constexpr const char* kPrimitiveNames[] = {"POINTS",         "LINES",        "LINE_LOOP", "LINE_STRIP",
                                           "TRIANGLES",      "TRIANGLE_STRIP", "TRIANGLE_FAN", "QUADS",
                                           "QUAD_STRIP",     "POLYGON"};
constexpr int32_t kPrimitiveCount = 10;

bool WalksTriangles(int32_t type) { return type == TriMesh::TRIANGLES || type == TriMesh::TRIANGLE_STRIP; }

// Whether every index of the list lies in 0 to limit - 1. This runs on
// every draw of every mesh: the indices are taken four at a time in one
// unsigned vector compare (which covers both ends), without a branch, two
// fours a step into masks of their own.
typedef uint32_t IndexLanes __attribute__((vector_size(16)));

bool AllBelow(const int32_t* list, int32_t count, int32_t limit) {
  const auto bound = static_cast<uint32_t>(limit);
  // No index lies below 0. Past that, i >= bound is i > bound - 1, which
  // the vector unit compares in one step.
  if (bound == 0) return count <= 0;
  const IndexLanes last = IndexLanes{} + (bound - 1);
  IndexLanes lanes{}, more{};
  const auto four_at = [list](int32_t i) {
    IndexLanes four;
    std::memcpy(&four, list + i, sizeof four);
    return four;
  };
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    lanes |= reinterpret_cast<IndexLanes>(four_at(i) > last);
    more |= reinterpret_cast<IndexLanes>(four_at(i + 4) > last);
  }
  if (i + 4 <= count) {
    lanes |= reinterpret_cast<IndexLanes>(four_at(i) > last);
    i += 4;
  }
  lanes |= more;
  uint32_t outside = lanes[0] | lanes[1] | lanes[2] | lanes[3];
  for (; i < count; ++i) outside |= static_cast<uint32_t>(list[i]) >= bound;
  return outside == 0;
}

bool CornersInside(const int32_t* corner, int32_t vertex_count) {
  // One unsigned compare covers both ends.
  return static_cast<uint32_t>(corner[0]) < static_cast<uint32_t>(vertex_count) &&
         static_cast<uint32_t>(corner[1]) < static_cast<uint32_t>(vertex_count) &&
         static_cast<uint32_t>(corner[2]) < static_cast<uint32_t>(vertex_count);
}

// The triangles of the first count indices whose corners all lie below
// limit, as a plain list (strip windings kept). Apart from the check before
// it, so that the check of every draw saves no registers for this walk.
[[gnu::noinline]] void KeepCornersInside(const int32_t* list, int32_t count, int32_t limit, bool strip,
                                         std::vector<int32_t>& kept) {
  kept.clear();
  const int32_t triangles = strip ? count - 2 : count / 3;
  for (int32_t t = 0; t < triangles; ++t) {
    const int32_t* c = list + (strip ? t : 3 * t);
    if (!CornersInside(c, limit)) continue;
    // Odd strip triangles are drawn the other way round.
    const bool odd = strip && (t & 1) != 0;
    kept.insert(kept.end(), {odd ? c[1] : c[0], odd ? c[0] : c[1], c[2]});
  }
}

// The indices a list or strip of triangles reads; 0 for other types.
int64_t IndicesNeeded(int32_t type, int32_t triangles) {
  if (triangles <= 0) return 0;
  if (type == TriMesh::TRIANGLES) return 3 * int64_t{triangles};
  if (type == TriMesh::TRIANGLE_STRIP) return int64_t{triangles} + 2;
  return 0;
}

int32_t CountOf(const SmartIntDataContainer* container) { return container ? container->GetCount() : 0; }

// Per vertex while the lists are built: the group it takes from the last
// triangle using it, and the next member of its class.
struct VertexEntry {
  int32_t group;
  int32_t next;
};

// The work arrays are kept between builds (everything runs on the main
// thread), so that preparing a scene does not pay for fresh pages mesh
// after mesh.
std::vector<VertexEntry>& VertexWork() {
  static std::vector<VertexEntry> entries;
  return entries;
}
// A table slot: 0 for none, else a class representative v as v + 1 in the
// low bits (as many as the vertex count needs) and bits of its key's hash
// above them, so that a probe past another key's slot is mostly told apart
// without reading that vertex's position. Four bytes a slot keep the table,
// which is met at random, half the size it would be with a whole word each.
std::vector<uint32_t>& SlotWork() {
  static std::vector<uint32_t> slots;
  return slots;
}

// Coincident vertices: one class per (exact position, group), found in one
// pass through an open-addressing table of class representatives. Positions
// are compared and hashed by their bit patterns, so any float (NaN, huge
// values) is a well-defined key. Each class is a ring through the entries'
// next fields, so that a walk from any member meets every member once.
class PositionClasses {
 public:
  PositionClasses(const Vector3f* positions, VertexEntry* entries, int32_t count)
      : positions_(positions), entries_(entries) {
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(count)) {
      capacity <<= 1;
      --shift_;
    }
    mask_ = capacity - 1;
    // v + 1 for v below count fits in bit_width(count) bits (at most 31).
    vertexMask_ = (uint32_t{1} << std::bit_width(static_cast<uint32_t>(count))) - 1;
    std::vector<uint32_t>& slots = SlotWork();
    slots.assign(capacity, 0);
    slots_ = slots.data();
    // The table is far larger than the first cache level and its slots are
    // met at random: each vertex's hash is made kAhead vertices early and
    // its slot fetched, so that the probe finds it at hand.
    constexpr int32_t kAhead = 16;
    uint64_t ahead[kAhead];
    const int32_t primed = std::min(count, kAhead);
    for (int32_t v = 0; v < primed; ++v) {
      ahead[v] = Hash(positions_[v], entries_[v].group);
      __builtin_prefetch(slots_ + Home(ahead[v]), 1);
    }
    for (int32_t v = 0; v < count; ++v) {
      const uint64_t h = ahead[v % kAhead];
      if (v + kAhead < count) {
        const int32_t w = v + kAhead;
        ahead[w % kAhead] = Hash(positions_[w], entries_[w].group);
        __builtin_prefetch(slots_ + Home(ahead[w % kAhead]), 1);
      }
      uint32_t& slot = Find(h, positions_[v], entries_[v].group);
      if (slot == 0) {
        slot = (static_cast<uint32_t>(h) & ~vertexMask_) | static_cast<uint32_t>(v + 1);
        entries_[v].next = v;
      } else {
        const int32_t first = Vertex(slot);
        entries_[v].next = entries_[first].next;
        entries_[first].next = v;
      }
    }
  }

  // A member of the class of (position of vertex v, group), -1 for none.
  int32_t Member(int32_t v, int32_t group) {
    if (entries_[v].group == group) return v;
    return Vertex(Find(Hash(positions_[v], group), positions_[v], group));
  }
  int32_t Next(int32_t v) const { return entries_[v].next; }
  // Vertex v is of the group and the only vertex of its class.
  bool Alone(int32_t v, int32_t group) const { return entries_[v].group == group && entries_[v].next == v; }

 private:
  static uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

  // The four words mixed in 64 bits and spread by a Fibonacci product: its
  // top bits pick the home slot, its low word gives the slot's tag bits.
  static uint64_t Hash(const Vector3f& p, int32_t group) {
    uint64_t h = (uint64_t{Bits(p.x)} << 32 | Bits(p.y)) * 0xD6E8FEB86659FD93u;
    h ^= (uint64_t{Bits(p.z)} << 32 | static_cast<uint32_t>(group)) * 0xA0761D6478BD642Fu;
    h ^= h >> 29;
    return h * 0x9E3779B97F4A7C15u;
  }
  size_t Home(uint64_t h) const { return static_cast<size_t>(h >> shift_); }
  // The representative a slot holds, -1 for none.
  int32_t Vertex(uint32_t slot) const { return static_cast<int32_t>(slot & vertexMask_) - 1; }

  bool Matches(int32_t v, const Vector3f& p, int32_t group) const {
    const Vector3f& q = positions_[v];
    return entries_[v].group == group && Bits(q.x) == Bits(p.x) && Bits(q.y) == Bits(p.y) &&
           Bits(q.z) == Bits(p.z);
  }

  uint32_t& Find(uint64_t h, const Vector3f& p, int32_t group) {
    const uint32_t tag = static_cast<uint32_t>(h) & ~vertexMask_;
    for (size_t i = Home(h);; i = (i + 1) & mask_) {
      uint32_t& slot = slots_[i];
      if (slot == 0 || ((slot & ~vertexMask_) == tag && Matches(Vertex(slot), p, group))) return slot;
    }
  }

  const Vector3f* positions_;
  VertexEntry* entries_;
  size_t mask_ = 0;
  int shift_ = 60;
  uint32_t vertexMask_ = 0;
  uint32_t* slots_ = nullptr;
};

}  // namespace

TriMeshPickRecord::TriMeshPickRecord(Spatial* mesh, float t_, int32_t triangle_, float b0, float b1, float b2)
    : PickRecord(mesh, t_), triangle(triangle_), bary0(b0), bary1(b1), bary2(b2) {}

TriMesh::TriMesh() {
  indices = new SmartIntDataContainer;
  smoothingGroups = new SmartIntDataContainer;
}

TriMesh::TriMesh(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
                 SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                 SmartVector2fDataContainer* texture0, int32_t triangle_quantity, SmartIntDataContainer* newIndices,
                 SmartVector2fDataContainer* texture1, SmartVector2fDataContainer* texture2,
                 SmartVector2fDataContainer* texture3, SmartVector2fDataContainer* bump,
                 VertexShader* newVertexShader, PixelShader* newPixelShader, SmartIntDataContainer* groups)
    : Geometry(vertex_quantity, newVertices, newNormals, newColors, texture0, texture1, texture2, texture3, bump,
               newVertexShader, newPixelShader, nullptr, nullptr),
      triangleQuantity(triangle_quantity),
      indices(newIndices),
      smoothingGroups(groups) {}

TriMesh::~TriMesh() = default;

void TriMesh::SetData(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
                      SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                      SmartVector2fDataContainer* texture0, int32_t triangle_quantity,
                      SmartIntDataContainer* newIndices, SmartVector2fDataContainer* texture1,
                      SmartVector2fDataContainer* texture2, SmartVector2fDataContainer* texture3,
                      SmartVector2fDataContainer* bump, SmartIntDataContainer* groups) {
  SetArrays(vertex_quantity, newVertices, newNormals, newColors, texture0, texture1, texture2, texture3, bump);
  indices = newIndices;
  smoothingGroups = groups;
  triangleQuantity = triangle_quantity;
  // Lists of the old triangles would steer the new normals.
  listKinds_.clear();
  listStarts_.clear();
  listVertices_.clear();
}

void TriMesh::Reallocate(int32_t vertex_quantity, int32_t triangle_quantity) {
  Geometry::Reallocate(vertex_quantity);
  triangleQuantity = triangle_quantity;
  indices = nullptr;
  listKinds_.clear();
  listStarts_.clear();
  listVertices_.clear();
  if (triangle_quantity <= 0) return;
  const int64_t needed = IndicesNeeded(primitiveType, triangle_quantity);
  if (needed > 0) indices = new SmartIntDataContainer(static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX)));
  smoothingGroups = new SmartIntDataContainer(triangle_quantity);
}

bool TriMesh::GetTriangleIndices(int32_t t, int32_t& i0, int32_t& i1, int32_t& i2) const {
  if (!WalksTriangles(primitiveType) || t < 0 || t >= triangleQuantity) return false;
  const int64_t first = primitiveType == TRIANGLES ? 3 * int64_t{t} : int64_t{t};
  if (first + 2 >= CountOf(indices.Get())) return false;
  const int32_t* list = indices->GetArray() + first;
  i0 = list[0];
  i1 = list[1];
  i2 = list[2];
  return true;
}

bool TriMesh::GetTriangle(int32_t t, Vector3f& p0, Vector3f& p1, Vector3f& p2) const {
  int32_t i0 = 0, i1 = 0, i2 = 0;
  if (!GetTriangleIndices(t, i0, i1, i2)) return false;
  const int32_t count = UsableVertexCount();
  if (i0 < 0 || i0 >= count || i1 < 0 || i1 >= count || i2 < 0 || i2 >= count) return false;
  const Vector3f* positions = vertices->GetArray();
  p0 = positions[i0];
  p1 = positions[i1];
  p2 = positions[i2];
  return true;
}

QB_DRAW_PATH bool TriMesh::KeepDrawableTriangles(int32_t index_count, std::vector<int32_t>& kept) const {
  if (!WalksTriangles(primitiveType) || indices == nullptr) return false;
  const int32_t* list = indices->GetArray();
  index_count = std::min(index_count, indices->GetCount());
  if (list == nullptr || index_count <= 0) return false;
  // Each array the draw points at must hold every index it is given. Every
  // draw asks this, so the counts come from the typed containers, without a
  // virtual call or a division for each.
  int32_t limit = UsableVertexCount();
  const auto hold = [&limit](const auto& container) {
    if (container && container->GetCount() > 0) limit = std::min(limit, container->GetCount());
  };
  hold(vertices);
  hold(normals);
  hold(colors);
  for (const auto& set : textures) hold(set);
  hold(bumpTextures);
  if (AllBelow(list, index_count, limit)) return false;
  KeepCornersInside(list, index_count, limit, primitiveType == TRIANGLE_STRIP, kept);
  return true;
}

const int32_t* TriMesh::VertexList(int32_t t, int32_t& count) const {
  count = 0;
  if (t < 0 || t >= VertexListCount()) return nullptr;
  if (listKinds_[static_cast<size_t>(t)] == kCorners) {
    // The corners as the index container holds them now.
    if (t >= ListedTriangles()) return nullptr;
    count = 3;
    return indices->GetArray() + (primitiveType == TRIANGLES ? 3 * t : t);
  }
  if (listKinds_[static_cast<size_t>(t)] != kOwnList) return nullptr;
  const int32_t begin = listStarts_[static_cast<size_t>(t)];
  count = listStarts_[static_cast<size_t>(t) + 1] - begin;
  return count > 0 ? listVertices_.data() + begin : nullptr;
}

int32_t TriMesh::ListedTriangles() const {
  if (!WalksTriangles(primitiveType) || triangleQuantity <= 0) return 0;
  const int64_t index_count = CountOf(indices.Get());
  const int64_t fit = primitiveType == TRIANGLES ? index_count / 3 : index_count - 2;
  return static_cast<int32_t>(std::clamp<int64_t>(fit, 0, triangleQuantity));
}

namespace {

// The unnormalised face normal of the triangle on corners c, so that larger
// faces weigh more (OpenGL normalises the sums). Odd strip triangles run the
// other way round.
[[gnu::always_inline]] inline Vector3f FaceNormal(const Vector3f* p, const int32_t* c, bool flipped) {
  const Vector3f e1 = p[c[1]] - p[c[0]];
  const Vector3f e2 = p[c[2]] - p[c[0]];
  return flipped ? e2.Cross(e1) : e1.Cross(e2);
}

}  // namespace

void TriMesh::BuildAdjacency() { BuildLists(nullptr); }

void TriMesh::BuildLists(Vector3f* sums) {
  if (!HasData(smoothingGroups.Get())) return;
  const int32_t triangles = std::max(triangleQuantity, 0);
  listKinds_.assign(static_cast<size_t>(triangles), kNoList);
  // The starts exist once some triangle needs a list of its own.
  listStarts_.clear();
  listVertices_.clear();

  // The walk stops at the first triangle the containers do not hold.
  const int32_t vertex_count = UsableVertexCount();
  const int32_t listed = std::min(ListedTriangles(), smoothingGroups->GetCount());
  const int32_t* groups = smoothingGroups->GetArray();
  const int32_t* list = listed > 0 ? indices->GetArray() : nullptr;
  const int32_t stride = primitiveType == TRIANGLES ? 3 : 1;
  std::vector<VertexEntry>& entries = VertexWork();
  entries.assign(static_cast<size_t>(vertex_count), VertexEntry{0, -1});
  int32_t usable = 0;
  for (; usable < listed; ++usable) {
    const int32_t* c = list + stride * usable;
    if (!CornersInside(c, vertex_count)) break;
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    // A later triangle overwrites an earlier one's group.
    entries[static_cast<size_t>(c[0])].group = groups[usable];
    entries[static_cast<size_t>(c[1])].group = groups[usable];
    entries[static_cast<size_t>(c[2])].group = groups[usable];
  }

  const Vector3f* positions = vertex_count > 0 ? vertices->GetArray() : nullptr;
  PositionClasses classes(positions, entries.data(), vertex_count);
  // Own lists are written through a local cursor; the array grows when a
  // class is larger than the room left.
  int32_t* out = listVertices_.data();
  size_t used = 0;
  auto put = [&](int32_t v) {
    if (used == listVertices_.size()) {
      listVertices_.resize(2 * listVertices_.size() + 16);
      out = listVertices_.data();
    }
    out[used++] = v;
  };
  const int32_t quantity = std::max(vertexQuantity, 0);
  // Odd strip triangles are turned round: t & flip, with flip 0 for lists.
  const int32_t flip = primitiveType == TRIANGLE_STRIP ? 1 : 0;
  uint8_t* kinds = listKinds_.data();
  int32_t* starts = nullptr;
  // Out of the walk, so that the walk over the common triangles keeps its
  // values in registers.
  const auto own_list = [&](int32_t t, const int32_t* c, int32_t group) __attribute__((noinline)) {
    if (starts == nullptr) {
      listStarts_.assign(static_cast<size_t>(triangles) + 1, 0);
      starts = listStarts_.data();
    }
    const size_t begin = used;
    for (int k = 0; k < 3; ++k) {
      const int32_t first = classes.Member(c[k], group);
      if (first < 0) continue;
      int32_t v = first;
      do {
        put(v);
        v = classes.Next(v);
      } while (v != first);
    }
    if (sums) {
      const Vector3f face = FaceNormal(positions, c, (t & flip) != 0);
      for (size_t k = begin; k < used; ++k) {
        if (out[k] < quantity) sums[out[k]] += face;
      }
    }
  };
  for (int32_t t = 0; t < usable; ++t) {
    const int32_t* c = list + stride * t;
    const int32_t group = groups[t];
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
      // Degenerate: no list.
    } else if (group == 0 || (classes.Alone(c[0], group) && classes.Alone(c[1], group) &&
                              classes.Alone(c[2], group))) {
      // Group 0, or no other vertex shares a corner's position and group.
      kinds[t] = kCorners;
      if (sums) {
        // Corners below the vertex count are below the quantity too.
        const Vector3f face = FaceNormal(positions, c, (t & flip) != 0);
        sums[c[0]] += face;
        sums[c[1]] += face;
        sums[c[2]] += face;
      }
    } else {
      kinds[t] = kOwnList;
      own_list(t, c, group);
    }
    if (starts) starts[t + 1] = static_cast<int32_t>(used);
  }
  if (starts) {
    for (int32_t t = usable; t < triangles; ++t) starts[t + 1] = static_cast<int32_t>(used);
  }
  listVertices_.resize(used);
}

void TriMesh::FreeCaches() {
  std::fill(listKinds_.begin(), listKinds_.end(), kNoList);
  std::fill(listStarts_.begin(), listStarts_.end(), 0);
  listVertices_.clear();
  listVertices_.shrink_to_fit();
}

Vector3f* TriMesh::ZeroedNormals() {
  const int32_t quantity = std::max(vertexQuantity, 0);
  // A normal container shorter than the vertices is not grown in place: other
  // meshes may share it. A new one starts zeroed.
  if (!normals || normals->GetCount() < quantity) {
    normals = new SmartVector3fDataContainer(quantity);
  } else {
    std::fill(normals->GetArray(), normals->GetArray() + quantity, Vector3f::ZERO);
  }
  return normals->GetArray();
}

void TriMesh::UpdateModelNormals() {
  if (!HasData(smoothingGroups.Get()) || !WalksTriangles(primitiveType)) return;
  if (VertexListCount() != std::max(triangleQuantity, 0)) BuildAdjacency();
  const int32_t quantity = std::max(vertexQuantity, 0);
  Vector3f* sums = ZeroedNormals();
  if (sums == nullptr) return;
  // The data may have changed since the lists were built: the sums stop at
  // the first triangle outside it.
  const int32_t vertex_count = UsableVertexCount();
  const int32_t triangles = vertex_count > 0 ? std::min(ListedTriangles(), VertexListCount()) : 0;
  const Vector3f* p = triangles > 0 ? vertices->GetArray() : nullptr;
  const int32_t* list = triangles > 0 ? indices->GetArray() : nullptr;
  const int32_t stride = primitiveType == TRIANGLES ? 3 : 1;
  const uint8_t* kinds = listKinds_.data();
  const int32_t* starts = listStarts_.data();
  const int32_t* members = listVertices_.data();
  const bool strip = primitiveType == TRIANGLE_STRIP;
  for (int32_t t = 0; t < triangles; ++t) {
    if (kinds[t] == kNoList) continue;
    const int32_t* c = list + stride * t;
    if (!CornersInside(c, vertex_count)) break;
    const Vector3f face = FaceNormal(p, c, strip && (t & 1) != 0);
    if (kinds[t] == kCorners) {
      // Corners below the vertex count are below the quantity too.
      sums[c[0]] += face;
      sums[c[1]] += face;
      sums[c[2]] += face;
      continue;
    }
    for (int32_t k = starts[t]; k < starts[t + 1]; ++k) {
      if (members[k] < quantity) sums[members[k]] += face;
    }
  }
}

void TriMesh::Prepare() {
  if (!HasData(smoothingGroups.Get()) || HasData(normals.Get())) return;
  // The lists and the sums in one walk over the triangles, as BuildAdjacency
  // and then UpdateModelNormals would make them.
  BuildLists(WalksTriangles(primitiveType) ? ZeroedNormals() : nullptr);
}

void TriMesh::ChooseVboTypes() {
  Geometry::ChooseVboTypes();
  if (HasData(indices.Get())) indices->SetVboType(SmartDataContainer::VBO_STATIC);
}

Object* TriMesh::Clone() {
  auto* copy = new TriMesh(vertexQuantity, vertices.Get(), normals.Get(), colors.Get(), textures[0].Get(),
                           triangleQuantity, indices.Get(), textures[1].Get(), textures[2].Get(), textures[3].Get(),
                           bumpTextures.Get(), vertexShader.Get(), pixelShader.Get(), smoothingGroups.Get());
  // A strip read as a list would be other triangles.
  copy->primitiveType = primitiveType;
  return copy;
}

bool TriMesh::IntersectRayTriangle(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                   const Vector3f& origin, const Vector3f& direction, float& t, float& b0,
                                   float& b1, float& b2) {
  const Vector3f e1 = p1 - p0;
  const Vector3f e2 = p2 - p0;
  const Vector3f normal = e1.Cross(e2);
  const float d = direction.Dot(normal);
  // Not !(>) so that a NaN determinant is no hit either.
  if (!(std::fabs(d) > kParallelEpsilon)) return false;
  const float sign = d > 0 ? 1.0f : -1.0f;
  const float size = std::fabs(d);
  const Vector3f w = origin - p0;
  const float u = sign * direction.Dot(w.Cross(e2));
  if (!(u >= 0)) return false;
  const float v = sign * direction.Dot(e1.Cross(w));
  if (!(v >= 0) || u + v > size) return false;
  const float along = -sign * w.Dot(normal);
  if (!(along >= 0)) return false;
  t = along / size;
  b1 = u / size;
  b2 = v / size;
  b0 = 1.0f - b1 - b2;
  return true;
}

QB_DRAW_PATH void TriMesh::Draw(Renderer* renderer) {
  Geometry::Draw(renderer);
  renderer->DrawTriMesh(this);
}

void TriMesh::DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) {
  if (!WalksTriangles(primitiveType) || worldScale == 0.0f) return;
  const float inverse = 1.0f / worldScale;
  const Vector3f model_origin = worldRotate.TransposeMultiplyVector(origin - worldTranslate) * inverse;
  const Vector3f model_direction = worldRotate.TransposeMultiplyVector(direction) * inverse;
  for (int32_t t = 0; t < triangleQuantity; ++t) {
    Vector3f p0, p1, p2;
    if (!GetTriangle(t, p0, p1, p2)) break;
    float along = 0, b0 = 0, b1 = 0, b2 = 0;
    if (IntersectRayTriangle(p0, p1, p2, model_origin, model_direction, along, b0, b1, b2)) {
      results.push_back(std::make_unique<TriMeshPickRecord>(this, along, t, b0, b1, b2));
    }
  }
}

// --- stream ---

constexpr auto kTriMeshFields = StreamFields(&TriMesh::triangleQuantity, &TriMesh::primitiveType);

void TriMesh::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Geometry::StreamIn(stream, record);
  kTriMeshFields.Read(stream, *this);
  stream.QueueLink(record);
  stream.QueueLink(record);
}

void TriMesh::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Geometry::ResolveLinks(stream, record);
  stream.ResolveLink(record, indices);
  stream.ResolveLink(record, smoothingGroups);
  NoElementsWithout(stream, indices.Get(), {&triangleQuantity});
  // The lists and strips need as many indices as their triangles, and one
  // group per triangle.
  bool sound = triangleQuantity >= 0 && CountOf(indices.Get()) >= IndicesNeeded(primitiveType, triangleQuantity);
  if (HasData(smoothingGroups.Get()) && smoothingGroups->GetCount() < triangleQuantity) sound = false;
  // Normals built from the groups get one entry per vertex: the quantity must
  // be one the positions hold, not a count that only sizes an allocation.
  if (HasData(smoothingGroups.Get()) && vertexQuantity > UsableVertexCount()) sound = false;
  // Index values are not checked here: every use checks them against the
  // arrays, so a mesh with a stray index loads and draws its other triangles.
  if (!sound) stream.Fail();
}

bool TriMesh::CollectLinks(ObjectStream& stream) {
  // Normals rebuilt from the groups after loading are not written.
  if (!CollectGeometryLinks(stream, !HasData(smoothingGroups.Get()))) return false;
  if (HasData(indices.Get())) indices->CollectLinks(stream);
  if (HasData(smoothingGroups.Get())) smoothingGroups->CollectLinks(stream);
  return true;
}

void TriMesh::StreamOut(ObjectStream& stream) const {
  WriteGeometryPart(stream, !HasData(smoothingGroups.Get()));
  kTriMeshFields.Write(stream, *this);
  stream.WriteLink(HasData(indices.Get()) ? indices.Get() : nullptr);
  stream.WriteLink(HasData(smoothingGroups.Get()) ? smoothingGroups.Get() : nullptr);
}

int32_t TriMesh::StreamBytes() const { return Geometry::StreamBytes() + kTriMeshFields.kBytes + 8; }

int32_t TriMesh::MemoryBytes() const {
  return Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) + static_cast<int32_t>(sizeof(TriMesh));
}

DumpTree* TriMesh::BuildDumpTree(bool expand) {
  return DumpPart<TriMesh, Geometry>(
      this, expand,
      [this] {
        // A type outside the list keeps its value and shows no name.
        const bool known = primitiveType >= 0 && primitiveType < kPrimitiveCount;
        return DumpLines{FormatInt("triangle quantity =", triangleQuantity),
                         known ? FormatKeyword("primitive type =", kPrimitiveNames, primitiveType)
                               : DuplicateText("primitive type =")};
      },
      [this](DumpTree* node) {
        int32_t child = 1;
        if (HasData(indices.Get())) node->PutChild(child++, indices->BuildDumpTree(false));
        if (HasData(smoothingGroups.Get())) node->PutChild(child, smoothingGroups->BuildDumpTree(false));
      });
}
