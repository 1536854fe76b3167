// Loading a 4 MiB composition from a file in the page cache against loading
// the same bytes from memory: both build the same model and only the
// buffered reads differ, so the file route should stay within 1.3 times.
// And a layer-heavy composition (1,000 Simple Image layers whose position,
// rotation and fill colour carry keys) loaded from memory against memcpy of
// its bytes, the floor of any reader.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/devices/device_context.h"
#include "engine/player/document.h"
#include "engine/model/file_list.h"
#include "engine/model/key.h"
#include "engine/model/layer.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "bench/keyed_scene.h"
#include "bench/pair.h"
#include "plugins/image/simple_image.h"
#include "tests/engine/document_support.h"

namespace {

using namespace document_support;

// Files of 48 KiB and layers of effects with key tracks, about 4 MiB in all.
std::vector<uint8_t> big_composition() {
  SceneC* scene = new SceneC;
  FileListC* files = new FileListC;
  DeviceContextC devices;
  devices.add(new ModelDevice);
  std::vector<FileHandleC*> handles;
  for (int i = 0; i < 64; ++i) {
    ModelImportable* file = new ModelImportable;
    file->name = "file" + std::to_string(i) + ".png";
    file->bytes.assign(48 * 1024, uint8_t(i));
    handles.push_back(files->add_file(file, 0));
  }
  for (int l = 0; l < 40; ++l) {
    LayerC* layer = new LayerC(scene);
    for (int e = 0; e < 8; ++e) {
      ModelEffect* effect = static_cast<ModelEffect*>(effect_a.create());
      ControllerC* track = new_controller(CONTROLLER_FLOAT);
      for (int k = 0; k < 40; ++k) {
        float v = float(k);
        static_cast<FloatKeyC*>(track->add_key(k * 64))->set_values(&v);
      }
      effect->param(0)->set_controller(track);
      effect->param(1)->file = handles[size_t(l + e) % handles.size()];
      layer->add_effect(effect);
    }
    scene->add_layer(layer);
  }
  std::vector<uint8_t> bytes;
  save_document(&bytes, {scene, files, "music.mp3", &devices});
  scene->release();
  files->release();
  return bytes;
}

const std::vector<uint8_t>& composition() {
  static const std::vector<uint8_t> bytes = big_composition();
  return bytes;
}

void BM_LoadFromMemory(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = composition();
  PlayerC player;
  register_model_classes(player.get_registry());
  for (auto _ : state) {
    if (player.load_from_memory(bytes.data(), int(bytes.size())) != 0) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = composition();
  char path[] = "/tmp/qb-document-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    state.SkipWithError("cannot write the composition");
    if (fd >= 0) close(fd);
    return;
  }
  close(fd);
  PlayerC player;
  register_model_classes(player.get_registry());
  player.load_from_file(path);  // into the page cache
  for (auto _ : state) {
    if (player.load_from_file(path) != 0) {
      state.SkipWithError("load failed");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  unlink(path);
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

constexpr int kKeyedLayers = 1000;

std::vector<uint8_t> layer_heavy_composition() {
  SceneC* scene = bench::keyed_image_scene(kKeyedLayers);
  FileListC* files = new FileListC;
  DeviceContextC devices;
  devices.add(new ModelDevice);
  std::vector<uint8_t> bytes;
  save_document(&bytes, {scene, files, "music.mp3", &devices});
  scene->release();
  files->release();
  return bytes;
}

// Each load goes into a fresh player, as at start-up: releasing the last
// composition and making the player happen outside the clocks. Before each
// side the bytes are copied once, also outside: the load reads them hot, as
// the bytes of a file just read, and the timed copy finds both blocks in the
// cache, its least cost. Left to what the load and the machine's other work
// leave in the cache, the copy took 60 to 140 us from one process to another.
//
// The target, 36, is set from the hot copy: the load is about 22.7 M
// instructions (about 60 chunks, 17 parameters and 24 keys a layer) at about
// 3.6 a cycle, 1.5 ms against a copy of 44 us on a quiet machine, and 32-34
// under load. The old target, 20, was met only when the copy ran cold.
void pair_composition_load_1000_keyed_layers_vs_memcpy(benchmark::State& state) {
  constexpr double kTarget = 36;
  const std::vector<uint8_t> bytes = layer_heavy_composition();
  auto fresh_player = [] {
    auto* player = new PlayerC;
    register_model_classes(player->get_registry());
    player->get_registry()->register_class(simple_image_desc());
    return std::unique_ptr<PlayerC>(player);
  };
  std::unique_ptr<PlayerC> player = fresh_player();
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  auto copy_bytes = [&] {
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  };
  using Clock = std::chrono::steady_clock;
  Clock::duration work_time{}, floor_time{};
  auto load = [&] {
    copy_bytes();
    const Clock::time_point start = Clock::now();
    const bool ok = player->load_from_memory(bytes.data(), int(bytes.size())) == 0;
    work_time += Clock::now() - start;
    return ok;
  };
  auto floor = [&] {
    copy_bytes();
    const Clock::time_point start = Clock::now();
    copy_bytes();
    floor_time += Clock::now() - start;
  };
  bool load_first = true;
  for (auto _ : state) {
    if (!load_first) floor();
    if (!load()) {
      bench::skip_pair(state, kTarget, "load failed");
      return;
    }
    if (load_first) floor();
    load_first = !load_first;
    player = fresh_player();
    // The allocator folds the small blocks the last composition freed
    // into its free lists at the next large request: here, not inside
    // the next load, which at start-up follows no release.
    void* large = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(large);
    std::free(large);
  }
  const double n = double(state.iterations());
  const double work_us = std::chrono::duration<double, std::micro>(work_time).count();
  const double floor_us = std::chrono::duration<double, std::micro>(floor_time).count();
  bench::set_pair_counters(state, floor_us > 0 ? work_us / floor_us : 0, kTarget, work_us / n, floor_us / n);
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(pair_composition_load_1000_keyed_layers_vs_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
