// The CgFX state's work before each mesh draw, with all 21 standard
// semantics bound: UploadMatrices and ApplyParameters over a run of frames
// with different world matrices, against the floor of computing the same
// products, transposes and inverses and handing the 21 values to the
// stand-in effect directly. The budget is 1.3.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/pair.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/cgfx_state.h"
#include "tests/support/standin_effect.h"

namespace {

constexpr int kDraws = 256;

// Builds everything the two timed sides share: one effect with its parameters, the state bound to
// it, and a context per draw with its matrices set.
struct Frames {
  test_support::StandInFiles files;
  // The pointer is kept next to the file list so that Direct and Check can reach the effect that
  // the state was bound to.
  test_support::StandInEffectImportable* importable = new test_support::StandInEffectImportable("bench.fx");
  CountedRef<CgFXState> state{new CgFXState};
  std::vector<std::unique_ptr<PlayerContext>> contexts;

  Frames() {
    files.Add(importable);
    for (int32_t s = 0; s < CgFXState::kSemanticCount; ++s) {
      test_support::StandInParameter p;
      p.name = CgFXState::kSemanticNames[s];
      p.semantic = CgFXState::kSemanticNames[s];
      // The handle equals the semantic's index. Direct depends on this: it counts handles upwards
      // instead of looking them up.
      p.handle = s;
      // The eye position is a vector of 4 floats; the other semantics are 4 x 4 matrices of 16.
      p.d2 = s == CgFXState::EYE_POS ? 0 : 4;
      p.elementCount = s == CgFXState::EYE_POS ? 4 : 16;
      importable->effect.parameters.push_back(p);
    }
    importable->effect.recordCalls = false;
    PlayerContext bind;
    bind.InitForExport(&files, nullptr);
    // The name must match the importable's, and it is set together with the link before binding,
    // which resolves the effect through them.
    state->SetName("bench.fx");
    state->SetPlayerLink(1);
    state->BindPlayerResources(&bind);
    const Matrix4f view = MakeTranslationMatrix({0.5f, -1.0f, -6.0f});
    Matrix4f projection = Matrix4f::IDENTITY;
    // A perspective projection: the last row turns -z into w. Its determinant is not zero, so the
    // inverses computed for each draw exist.
    projection.m[0] = 0.75f;
    projection.m[10] = -1.02f;
    projection.m[11] = -0.2f;
    projection.m[14] = -1.0f;
    projection.m[15] = 0.0f;
    for (int i = 0; i < kDraws; ++i) {
      auto context = std::make_unique<PlayerContext>();
      // The world matrix differs from draw to draw, so products and inverses can't be carried
      // over. Draw 100 is moved by (1, 1, -2).
      context->SetMatrix(PlayerContext::WORLD, MakeTranslationMatrix({0.01f * float(i), 1.0f, -0.02f * float(i)}));
      context->SetMatrix(PlayerContext::VIEW, view);
      context->SetMatrix(PlayerContext::PROJECTION, projection);
      contexts.push_back(std::move(context));
    }
  }
  // True when the eye position has been given its own index as handle; the benchmark is skipped
  // otherwise.
  bool Bound() const { return state->SemanticHandle(CgFXState::EYE_POS) == CgFXState::EYE_POS; }

  bool ThroughTheState() {
    for (const auto& context : contexts) {
      // The matrices go into the state first, and ApplyParameters then passes the values on to the
      // effect.
      state->UploadMatrices(context.get());
      state->ApplyParameters();
    }
    return Check();
  }

  bool Direct() {
    CgFXEffectInterface& effect = importable->effect;
    for (const auto& context : contexts) {
      const PlayerContext& c = *context;
      // Runs through the handles in semantic order: 12 for the three matrices in their forms, 8
      // for the two products, and the eye position last at 20.
      int32_t handle = 0;
      for (PlayerContext::Matrix m : {PlayerContext::WORLD, PlayerContext::VIEW, PlayerContext::PROJECTION}) {
        for (int32_t form = 0; form < PlayerContext::kFormCount; ++form)
          effect.SetParameterValue(handle++, c.Get(m, static_cast<PlayerContext::Form>(form)).m, 16);
      }
      // World is applied first, then view. The product is reused for the next line, so the
      // projection costs just one more multiplication.
      const Matrix4f view_world = c.Get(PlayerContext::VIEW) * c.Get(PlayerContext::WORLD);
      const Matrix4f products[2] = {view_world, c.Get(PlayerContext::PROJECTION) * view_world};
      for (const Matrix4f& product : products) {
        // Inverted once per product and used for both the inverse and its transpose.
        const Matrix4f inverse = product.Inverse();
        effect.SetParameterValue(handle++, product.m, 16);
        effect.SetParameterValue(handle++, product.Transpose().m, 16);
        effect.SetParameterValue(handle++, inverse.m, 16);
        effect.SetParameterValue(handle++, inverse.Transpose().m, 16);
      }
      effect.SetParameterValue(handle, c.eyePosition, 4);
    }
    return Check();
  }

  // The last draw's inverse world-view-projection reached the effect.
  bool Check() {
    const std::vector<uint8_t>& value = importable->effect.parameters[CgFXState::WORLD_VIEW_PROJECTION_I].value;
    benchmark::DoNotOptimize(value.data());
    benchmark::ClobberMemory();
    // 16 floats of 4 bytes each.
    return value.size() == 64;
  }
};

void pair_cgfx_upload_and_apply_21_semantics(benchmark::State& state) {
  Frames frames;
  if (!frames.Bound()) {
    bench::skip_pair(state, 1.3, "the semantics were not bound");
    return;
  }
  bench::run_pair(
      state, 1.3, [&] { return frames.ThroughTheState(); }, [&] { return frames.Direct(); });
  // One item is one draw, so an iteration counts for 256.
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(pair_cgfx_upload_and_apply_21_semantics)->Unit(benchmark::kMicrosecond);

}  // namespace
