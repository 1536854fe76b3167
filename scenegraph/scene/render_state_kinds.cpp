// The table of the fourteen kinds, in state-type order.
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/render_state.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture_state.h"

namespace {

// Each instantiation is an ordinary function whose address is a constant expression, so the table
// can hold it and stay constexpr. No reference is taken here; the caller gets the bare new object.
template <class T>
RenderState* NewDefaultState() {
  return new T;
}

}  // namespace

// A row's index must equal its state type, because rows are read as
// kRenderStateKinds[RenderState::LIGHT]. The explicit bound lets a short list compile with zeroed
// rows at the end.
constexpr RenderStateKind kRenderStateKinds[kRenderStateKindCount] = {
    {RenderState::ALPHA, AlphaState::TYPE, &NewDefaultState<AlphaState>},
    {RenderState::BLENDING, BlendingState::TYPE, &NewDefaultState<BlendingState>},
    {RenderState::DITHER, DitherState::TYPE, &NewDefaultState<DitherState>},
    {RenderState::CULL, CullState::TYPE, &NewDefaultState<CullState>},
    {RenderState::FOG, FogState::TYPE, &NewDefaultState<FogState>},
    {RenderState::LIGHT, LightState::TYPE, &NewDefaultState<LightState>},
    {RenderState::MATERIAL, MaterialState::TYPE, &NewDefaultState<MaterialState>},
    {RenderState::POLYGON_OFFSET, PolygonOffsetState::TYPE, &NewDefaultState<PolygonOffsetState>},
    {RenderState::SHADE, ShadeState::TYPE, &NewDefaultState<ShadeState>},
    {RenderState::TEXTURE, TextureState::TYPE, &NewDefaultState<TextureState>},
    {RenderState::VERTEX_COLOR, VertexColorState::TYPE, &NewDefaultState<VertexColorState>},
    {RenderState::WIREFRAME, WireframeState::TYPE, &NewDefaultState<WireframeState>},
    {RenderState::ZBUFFER, ZBufferState::TYPE, &NewDefaultState<ZBufferState>},
    {RenderState::CGFX, CgFXState::TYPE, &NewDefaultState<CgFXState>},
};

namespace {

// Runs at compile time from the assertion below.
constexpr bool RowsInTypeOrder() {
  for (int32_t i = 0; i < kRenderStateKindCount; ++i) {
    // A zeroed row at index 13 has type 0, and 0 != 13 fails here.
    if (kRenderStateKinds[i].type != i) return false;
  }
  return true;
}

}  // namespace

// The bound is kRenderStateKindCount, so changing that count means changing this 14 too.
static_assert(sizeof(kRenderStateKinds) / sizeof(kRenderStateKinds[0]) == 14, "one row per state kind");
// Two swapped rows stop the build here, before a lookup by type could return the wrong kind.
static_assert(RowsInTypeOrder(), "each kind sits at its state type");
// The state gathering merges these two rows by their index.
static_assert(kRenderStateKinds[RenderState::LIGHT].record == LightState::TYPE &&
                  kRenderStateKinds[RenderState::TEXTURE].record == TextureState::TYPE,
              "the merging kinds sit at their rows");
