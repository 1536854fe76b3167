// Loading a stored scene through the KVO scene importer (the composition
// chunk read, the stream load, the prepare pass and the camera list) against
// the stream's own load of the same bytes with the least that prepares the
// result as the importer does: a scene of about 10 MB, a camera rig and
// thousands of coloured cubes under a few hundred nodes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/pair.h"
#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/player/document.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tools/make_scene/scene_builders.h"

namespace {

constexpr int kGroups = 200;
constexpr int kCubesPerGroup = 55;

CountedRef<Node> LargeScene() {
  CountedRef<Node> root = make_scene::Group("Large scene", {make_scene::CameraRig("Camera", Vector3f(0, 0, 50), 45).Get()});
  for (int g = 0; g < kGroups; ++g) {
    CountedRef<Node> group = make_scene::Group("Group", {});
    for (int c = 0; c < kCubesPerGroup; ++c) {
      CountedRef<TriMesh> cube = make_scene::ColoredCube("Cube", 1.0f);
      cube->localTranslate = Vector3f(float(c), float(g), 0.0f);
      group->InsertChild(cube.Get());
    }
    root->InsertChild(group.Get());
  }
  return root;
}

struct StoredSceneS {
  std::vector<uint8_t> entry;   // the importer's chunks inside one file entry
  std::vector<uint8_t> stream;  // the stream bytes they hold
};

StoredSceneS StoredScene() {
  register_scene_graph_classes();
  StoredSceneS stored;
  CountedRef<Node> root = LargeScene();
  make_scene::StreamBytes({root.Get()}, stored.stream);
  auto* importer = static_cast<KVOSceneImporterC*>(kvo_scene_desc()->create());
  importer->set_root(root.Get(), "large.kvo");
  MemorySaverC saver;
  saver.open_memory(kCompositionMagic, kCompositionMagicLength);
  saver.begin_chunk(0x1000, 2);
  const bool saved = importer->save(&saver) == 0;
  saver.end_chunk();
  saver.close();
  importer->release();
  if (saved) stored.entry.assign(saver.get_data(), saver.get_data() + saver.get_size());
  return stored;
}

bool LoadThroughImporter(const std::vector<uint8_t>& entry) {
  MemoryLoaderC loader(nullptr);
  if (loader.open_memory(entry.data(), int64_t(entry.size()), kCompositionMagic, kCompositionMagicLength) != 0 ||
      loader.open_chunk() != 0)
    return false;
  auto* importer = static_cast<KVOSceneImporterC*>(kvo_scene_desc()->create());
  const bool ok = importer->load(&loader) == 0 && importer->get_root() && importer->get_camera_count() == 1;
  importer->release();
  return ok;
}

// What the importer's prepare pass and camera list come to on this tree,
// as a plain walk: each mesh's buffer types chosen and its normals built,
// the cameras counted.
int32_t PrepareAndCountCameras(Spatial* s) {
  if (auto* mesh = ObjectCast<TriMesh>(s)) {
    mesh->ChooseVboTypes();
    mesh->Prepare();
    return 0;
  }
  if (ObjectCast<CameraNode>(s)) return 1;
  int32_t cameras = 0;
  if (auto* node = ObjectCast<Node>(s)) {
    for (const CountedRef<Spatial>& child : node->Children()) {
      if (child) cameras += PrepareAndCountCameras(child.Get());
    }
  }
  return cameras;
}

// The stream's load of the bytes, then that walk: the least that gives the
// importer's result.
bool LoadAndPrepare(const std::vector<uint8_t>& bytes) {
  ObjectStream stream;
  if (!stream.LoadFromMemory(0, int32_t(bytes.size()), bytes.data()) || stream.TopLevelCount() != 1) return false;
  auto* root = ObjectCast<Node>(stream.TopLevelAt(0));
  return root && PrepareAndCountCameras(root) == 1;
}

// The importer's load against the stream's load of the same bytes and the
// plain walk that prepares the meshes and finds the cameras, as the
// importer must (the budget is 1.2). The walk costs next to nothing beside
// the load: the importer's own prepare pass, which registers every object
// of the tree before it prepares them, is where it spends what it takes above
// the load (about a seventh, with each object marking its own registration).
void pair_scene_importer_load_vs_stream_load(benchmark::State& state) {
  const StoredSceneS stored = StoredScene();
  if (stored.entry.empty()) {
    bench::skip_pair(state, 1.2, "the scene could not be saved");
    return;
  }
  bench::run_pair(state, 1.2, [&] { return LoadThroughImporter(stored.entry); }, [&] { return LoadAndPrepare(stored.stream); });
  state.SetLabel(std::to_string(stored.stream.size()) + " stream bytes");
}
BENCHMARK(pair_scene_importer_load_vs_stream_load)->Unit(benchmark::kMillisecond);

}  // namespace
