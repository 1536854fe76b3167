// Reading a 1 MiB binary shader file against fread of the same file's bytes
// (the budget is 4). The file holds a long program and as many constant
// registers as a program can address (256, in 32 constants of 8).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/scene/shader.h"

namespace {

constexpr int32_t kFileBytes = 1 << 20;

constexpr int32_t kConstants = 32;
constexpr int32_t kRegistersEach = 8;

// A pixel shader file of exactly kFileBytes.
std::string WriteShaderFile() {
  CountedRef<ShaderConstants> constants(new ShaderConstants);
  const float values[4 * kRegistersEach] = {1, 2, 3, 4};
  for (int32_t i = 0; i < kConstants; ++i) constants->AddConstantFloats("c", 8 * i, kRegistersEach, 23, 0, values);
  // P, the record's index, length and version, C, and each constant's record.
  const int32_t frame = 4 + 12 + 4 + kConstants * (20 + 16 * kRegistersEach + 1);
  std::string text(static_cast<size_t>(kFileBytes - frame), 'x');
  CountedRef<PixelShader> shader(new PixelShader(constants.Get()));
  shader->SetProgram(0, text.c_str(), 10);
  std::string path = "/tmp/shader_bench_" + std::to_string(getpid()) + ".bin";
  return shader->SaveToFile(path.c_str()) ? path : std::string();
}

void pair_shader_file_read_vs_fread(benchmark::State& state) {
  const std::string path = WriteShaderFile();
  if (path.empty()) return bench::skip_pair(state, 4, "cannot write the shader file");
  std::vector<uint8_t> bytes(kFileBytes + 4096);
  bench::run_pair(
      state, 4,
      [&] {
        CountedRef<PixelShader> loaded = PixelShader::LoadFromFile(path.c_str());
        benchmark::DoNotOptimize(loaded.Get());
        return static_cast<bool>(loaded);
      },
      [&] {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return false;
        const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.data());
        return read > 0;
      });
  std::remove(path.c_str());
}
BENCHMARK(pair_shader_file_read_vs_fread)->Unit(benchmark::kMicrosecond);

}  // namespace
