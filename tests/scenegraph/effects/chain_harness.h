// The chain check every scene effect passes: on a flat-shaded icosahedron
// drawn in two passes of the stand-in effect, the chain [X, model] must show
// exactly what [model] alone shows wherever [X] alone leaves the background,
// and X must hand the library state on as the mesh draw handed it over (the
// client arrays still on the mesh's data, switches, matrices, colour and
// stacks unchanged), in every pass.
//
// A row is one line in the effect's own GL test file:
//   QB_CHAIN_ROW(Billboard, [] { ... return effect; });
// optionally followed by the scene time the row draws at.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/effect_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/render/renderer_window.h"
#include "tests/support/standin_effect.h"

struct ChainRow {
  const char* name;
  // A new effect with the row's settings, not yet on an owner.
  std::function<EffectState*()> make;
  float time = 0.0f;
};

inline void PrintTo(const ChainRow& row, std::ostream* out) { *out << row.name; }

class EffectChainTest : public RendererWindowTest, public ::testing::WithParamInterface<ChainRow> {
 public:
  static constexpr int32_t kPasses = 2;
  using RendererWindowTest::kSize;

  // A frame of the icosahedron (radius 1.6 at the window's centre) with the
  // given chain; what the probes found wrong lands in problems.
  struct Frame {
    std::vector<uint8_t> rgb;
    std::vector<std::string> problems;
    int32_t probedPasses = 0;
  };
  // The chain in order; a null entry stands for a model effect. With probe,
  // every non-null entry is watched from just before to just after its
  // draw, in each pass.
  Frame DrawChain(const std::vector<EffectState*>& chain, float time, bool probe);
  // Draws the mesh under a node at the window's centre (the four-unit view
  // of RendererWindowTest: 16 pixels a unit), refreshed at the time, with
  // the stand-in effect's passes; answers the window's pixels, RGB rows
  // from the bottom.
  std::vector<uint8_t> DrawMesh(TriMesh* mesh, float time, std::vector<std::string>& problems);
  // The box of the pixels that are not background, and how many there are.
  struct Footprint {
    int32_t left = 1 << 30, bottom = 1 << 30, right = -1, top = -1, count = 0;
    bool operator==(const Footprint&) const = default;
    friend void PrintTo(const Footprint& f, std::ostream* out) {
      *out << "(" << f.left << ", " << f.bottom << ") to (" << f.right << ", " << f.top << "), " << f.count
           << " pixels";
    }
  };
  static Footprint FootprintOf(const std::vector<uint8_t>& rgb) {
    Footprint f;
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) {
        const uint8_t* p = PixelOf(rgb, x, y);
        if (p[0] + p[1] + p[2] <= 6) continue;
        ++f.count;
        f.left = std::min(f.left, x), f.right = std::max(f.right, x);
        f.bottom = std::min(f.bottom, y), f.top = std::max(f.top, y);
      }
    return f;
  }
  // The pixel at (x, y) of such a frame.
  static const uint8_t* PixelOf(const std::vector<uint8_t>& rgb, int32_t x, int32_t y) {
    return &rgb[3 * static_cast<size_t>(y * kSize + x)];
  }
  // Everything the check finds wrong with the row's effect; empty when it
  // passes. A row whose effect draws nothing alone is a failure too: the
  // pixel comparison would prove nothing.
  std::vector<std::string> Check(const ChainRow& row) { return CheckBefore(row, [] { return nullptr; }); }
  // The same with another effect in the model's place: [X, next] shows what
  // [next] alone shows wherever [X] alone leaves the background. A null
  // next stands for a model effect.
  std::vector<std::string> CheckBefore(const ChainRow& row, const std::function<EffectState*()>& next);

 protected:
  void SetUp() override;

  test_support::StandInFiles files_;
  test_support::StandInEffectImportable* importable_ = nullptr;
  CountedRef<Camera> camera_;
};

#define QB_CHAIN_ROW(Name, ...)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Name, EffectChainTest,                                                 \
                           ::testing::Values(ChainRow{#Name, __VA_ARGS__}),     \
                           [](const auto&) { return std::string(#Name); })
