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

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/effect_state.h"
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
  // Everything the check finds wrong with the row's effect; empty when it
  // passes. A row whose effect draws nothing alone is a failure too: the
  // pixel comparison would prove nothing.
  std::vector<std::string> Check(const ChainRow& row);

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
