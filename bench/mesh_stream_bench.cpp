// Loading a stream of 8,000 textured meshes under one node (about 12 MB: each
// mesh with its own named positions, normals, texture coordinates and indices)
// through ObjectStream, against a plain parse of the same records: a flat
// reader that knows the layouts of the node, the mesh and its containers and
// reads every field and array into plain arrays, with bounds checks but no
// objects and no links. Both sides keep what they read until both are timed.
// The budget is 3.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"

namespace {

constexpr int kMeshes = 8000;
constexpr int kCells = 1;  // each of a box's six faces a square of four vertices
constexpr int kVertices = 6 * (kCells + 1) * (kCells + 1);
constexpr int kTriangles = 6 * kCells * kCells * 2;

CountedRef<TriMesh> GridBox(int index) {
  auto* positions = new SmartVector3fDataContainer(kVertices);
  auto* normals = new SmartVector3fDataContainer(kVertices);
  auto* uvs = new SmartVector2fDataContainer(kVertices);
  auto* indices = new SmartIntDataContainer(3 * kTriangles);
  const float shift = float(index % 100);
  int v = 0, t = 0;
  for (int face = 0; face < 6; ++face) {
    const float side = face % 2 ? -1.0f : 1.0f;
    const int axis = face / 2;
    const int first = v;
    for (int j = 0; j <= kCells; ++j) {
      for (int i = 0; i <= kCells; ++i, ++v) {
        float p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = -1.0f + 2.0f * float(i) / kCells;
        p[(axis + 2) % 3] = -1.0f + 2.0f * float(j) / kCells;
        float n[3] = {0, 0, 0};
        n[axis] = side;
        (*positions)[v] = Vector3f(p[0] + shift, p[1], p[2]);
        (*normals)[v] = Vector3f(n[0], n[1], n[2]);
        (*uvs)[v] = Vector2f(float(i) / kCells, float(j) / kCells);
      }
    }
    for (int j = 0; j < kCells; ++j) {
      for (int i = 0; i < kCells; ++i) {
        const int a = first + j * (kCells + 1) + i;
        const int quad[6] = {a, a + 1, a + kCells + 2, a, a + kCells + 2, a + kCells + 1};
        for (int k : quad) (*indices)[t++] = k;
      }
    }
  }
  CountedRef<TriMesh> mesh(new TriMesh(kVertices, positions, normals, nullptr, uvs, kTriangles, indices));
  const std::string name = "Textured box " + std::to_string(index);
  mesh->SetName(name.c_str());
  positions->SetName((name + " positions").c_str());
  normals->SetName((name + " normals").c_str());
  uvs->SetName((name + " texture").c_str());
  indices->SetName((name + " triangles").c_str());
  mesh->localTranslate = Vector3f(float(index % 100), float(index / 100), 0);
  return mesh;
}

struct MeshStream {
  std::vector<uint8_t> bytes;
  // The type names the flat reader tells the records apart by.
  std::string node, mesh, vector3, vector2, ints;
};

MeshStream SavedMeshes() {
  register_scene_graph_classes();
  CountedRef<Node> root(new Node(kMeshes, 1));
  root->SetName("Boxes");
  const CountedRef<TriMesh> first = GridBox(0);
  root->PutChild(0, first.Get());
  for (int i = 1; i < kMeshes; ++i) root->PutChild(i, GridBox(i).Get());
  MeshStream out;
  out.node = root->TypeRecordOf()->name;
  out.mesh = first->TypeRecordOf()->name;
  out.vector3 = first->vertices->TypeRecordOf()->name;
  out.vector2 = first->textures[0]->TypeRecordOf()->name;
  out.ints = first->indices->TypeRecordOf()->name;
  ObjectStream stream;
  stream.Insert(root.Get());
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  if (stream.SaveToMemory(buffer, size)) out.bytes.assign(buffer.get(), buffer.get() + size);
  return out;
}

// What the flat reader keeps: the object parts, transforms, mesh fields and
// every array, each in one plain array of its own.
struct FlatObject {
  uint32_t link, controller;
  int32_t id;
  uint8_t player_link;
  std::string name;
};
struct FlatSpatial {
  float fields[28];  // rotations, translations and scales, as stored
  uint8_t visible;
  uint32_t effect;
};
struct FlatMesh {
  int32_t vertex_quantity, triangle_quantity, primitive;
  float bound[4];
  uint32_t links[14];
};
struct FlatScene {
  std::vector<FlatObject> objects;
  std::vector<FlatSpatial> spatials;
  std::vector<FlatMesh> meshes;
  std::vector<uint32_t> links;  // state and child links
  std::vector<int32_t> grow_by;
  std::vector<std::vector<uint8_t>> arrays;
};

class FlatReader {
 public:
  FlatReader(const std::vector<uint8_t>& bytes, const MeshStream& names)
      : at_(bytes.data()), end_(bytes.data() + bytes.size()), names_(names) {}

  bool Read(FlatScene& scene) {
    while (ok_ && at_ < end_) ReadRecord(scene);
    return ok_;
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || size_t(end_ - at_) < n) ok_ = false;
    return ok_;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    const uint32_t v = uint32_t{at_[0]} | uint32_t{at_[1]} << 8 | uint32_t{at_[2]} << 16 | uint32_t{at_[3]} << 24;
    at_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint8_t Byte() { return Need(1) ? *at_++ : 0; }
  void Floats(float* out, int n) {
    if (!Need(size_t(n) * 4)) return;
    std::memcpy(out, at_, size_t(n) * 4);
    at_ += size_t(n) * 4;
  }
  std::string_view Text() {
    const int32_t length = I32();
    if (length <= 0 || !Need(size_t(length))) return {};
    std::string_view text(reinterpret_cast<const char*>(at_), size_t(length));
    at_ += length;
    return text;
  }
  // A count of elements of the given size that the bytes left can hold.
  int32_t Count(size_t element) {
    const int32_t count = I32();
    if (count < 0 || size_t(end_ - at_) / element < size_t(count)) ok_ = false;
    return ok_ ? count : 0;
  }
  void Links(std::vector<uint32_t>& out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out.push_back(U32());
  }

  void ReadObject(FlatScene& scene) {
    FlatObject& o = scene.objects.emplace_back();
    o.link = U32();
    o.name = Text();
    o.player_link = Byte();
    o.id = I32();
    o.controller = U32();
  }
  // Quaternion, translation, scale, scale axes, visibility, then the same
  // four for the offset.
  void ReadSpatial(FlatScene& scene) {
    ReadObject(scene);
    FlatSpatial& s = scene.spatials.emplace_back();
    Floats(s.fields, 14);
    s.visible = Byte();
    Floats(s.fields + 14, 14);
    s.effect = U32();
    Links(scene.links, Count(4));
  }
  void ReadArray(FlatScene& scene, size_t element) {
    ReadObject(scene);
    const int32_t count = Count(element);
    std::vector<uint8_t>& array = scene.arrays.emplace_back(size_t(count) * element);
    if (count > 0) std::memcpy(array.data(), at_, array.size());
    at_ += array.size();
  }

  void ReadRecord(FlatScene& scene) {
    std::string_view type = Text();
    if (type == kTopLevelMarker) type = Text();
    if (type == names_.mesh) {
      ReadSpatial(scene);
      FlatMesh& m = scene.meshes.emplace_back();
      m.vertex_quantity = I32();
      Floats(m.bound, 4);
      for (int i = 0; i < 12; ++i) m.links[i] = U32();
      m.triangle_quantity = I32();
      m.primitive = I32();
      m.links[12] = U32();
      m.links[13] = U32();
    } else if (type == names_.vector3) {
      ReadArray(scene, 12);
    } else if (type == names_.vector2) {
      ReadArray(scene, 8);
    } else if (type == names_.ints) {
      ReadArray(scene, 4);
    } else if (type == names_.node) {
      ReadSpatial(scene);
      scene.grow_by.push_back(I32());
      Links(scene.links, Count(4));
    } else {
      ok_ = false;
    }
  }

  const uint8_t* at_;
  const uint8_t* end_;
  const MeshStream& names_;
  bool ok_ = true;
};

void pair_scene_stream_8000_meshes_vs_plain_parse(benchmark::State& state) {
  const MeshStream saved = SavedMeshes();
  if (saved.bytes.empty()) return bench::skip_pair(state, 3, "the mesh stream did not save");
  // Each side keeps what it read until after the pair; the next pair frees it.
  std::optional<ObjectStream> loaded;
  std::optional<FlatScene> parsed;
  bench::run_pair(
      state, 3,
      [&] {
        loaded.emplace();
        return loaded->LoadFromMemory(0, static_cast<int32_t>(saved.bytes.size()), saved.bytes.data()) &&
               loaded->TopLevelCount() == 1;
      },
      [&] {
        parsed.emplace();
        const bool ok = FlatReader(saved.bytes, saved).Read(*parsed);
        benchmark::DoNotOptimize(parsed->arrays.data());
        return ok && parsed->meshes.size() == size_t(kMeshes) && parsed->arrays.size() == size_t(4 * kMeshes);
      },
      [&] {
        loaded.reset();
        parsed.reset();
      });
  state.SetLabel(std::to_string(saved.bytes.size()) + " bytes");
}
BENCHMARK(pair_scene_stream_8000_meshes_vs_plain_parse)->Unit(benchmark::kMillisecond);

}  // namespace
