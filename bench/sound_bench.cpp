// Decoding music through the sound module's decode path (our reader, fixed
// 44.1 kHz stereo output, silence after the end) against libmpg123's own read
// loop over the same 60 s file. The module should run far faster than real
// time ("x_realtime") and cost little more than the plain loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mpg123.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sound/mp3_decoder.h"

extern char** environ;

namespace {

constexpr double kSeconds = 60.0;
constexpr uint32_t kChunk = 1024;  // frames per read, one device buffer

bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Removes the made music when the run ends.
struct TempMusic {
  std::string dir, path;
  ~TempMusic() {
    if (!path.empty()) unlink(path.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
};

// A 60 s tone made once per run by sox and lame; empty when they fail.
const std::string& music() {
  static const TempMusic made = [] {
    char dir[] = "/tmp/qb_sound_bench_XXXXXX";
    if (!mkdtemp(dir)) return TempMusic{};
    std::string wav = std::string(dir) + "/music.wav", mp3 = std::string(dir) + "/music.mp3";
    bool ok = run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "60", "sine",
                     "440", "gain", "-6"}) &&
              run({"lame", "--quiet", "-b", "128", wav, mp3});
    unlink(wav.c_str());
    if (!ok) unlink(mp3.c_str());
    return TempMusic{dir, ok ? mp3 : std::string()};
  }();
  return made.path;
}

uint64_t module_decode(const std::string& path) {
  platform::sound::Mp3Decoder decoder;
  if (decoder.open_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, 0) != 0) return 0;
  std::vector<int16_t> buf(2 * kChunk);
  uint64_t frames = 0;
  while (!decoder.ended()) frames += decoder.read(buf.data(), kChunk);
  return frames;
}

uint64_t mpg123_loop(const std::string& path) {
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  if (!h) return 0;
  uint64_t bytes = 0;
  if (mpg123_open(h, path.c_str()) == MPG123_OK) {
    std::vector<unsigned char> buf(kChunk * platform::sound::kFrameBytes);
    size_t done = 0;
    int r = MPG123_OK;
    while (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
      r = mpg123_read(h, buf.data(), buf.size(), &done);
      bytes += done;
    }
    mpg123_close(h);
  }
  mpg123_delete(h);
  return bytes / platform::sound::kFrameBytes;
}

template <uint64_t (*Decode)(const std::string&)>
void decode_music(benchmark::State& state) {
  const std::string& path = music();
  if (path.empty()) {
    state.SkipWithError("sox or lame failed");
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) benchmark::DoNotOptimize(frames = Decode(path));
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_TEMPLATE(decode_music, module_decode)->Name("sound_module_decode")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(decode_music, mpg123_loop)->Name("sound_mpg123_read_loop")->Unit(benchmark::kMillisecond);

// Both in one measurement, alternating, so the ratio sees the same machine load.
void sound_module_cost_ratio(benchmark::State& state) {
  const std::string& path = music();
  if (path.empty()) {
    state.SkipWithError("sox or lame failed");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(module_decode(path));
    Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(mpg123_loop(path));
    theirs += Clock::now() - t1;
    ours += t1 - t0;
  }
  state.counters["module_over_mpg123"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
}
BENCHMARK(sound_module_cost_ratio)->Unit(benchmark::kMillisecond);

}  // namespace
