// A terrain page for make_scene, the demo and the tests: a 33 x 33 grid
// with a ridge down its middle and zero heights all round its border, one
// green colour at every vertex, drawn by a model effect. Seen from straight
// above, it covers exactly the square its border projects to.
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector2f.h"

class Node;
class Spatial;
class TerrainPage;

namespace make_scene {

inline constexpr int32_t kTerrainSamples = 33;
inline constexpr float kTerrainSpacing = 0.1f;
// The page's square: kTerrainSide a side from kTerrainOrigin, in the page's
// own space (centred on its origin).
inline constexpr float kTerrainSide = kTerrainSpacing * float(kTerrainSamples - 1);
inline constexpr Vector2f kTerrainOrigin{-0.5f * kTerrainSide, -0.5f * kTerrainSide};
// The ridge's top, over the middle column, and the page's colour (whole
// steps of 1/255: 51, 204, 102).
inline constexpr float kTerrainRidge = 0.8f;
inline const ColorRGB kTerrainColor{0.2f, 0.8f, 0.4f};

// The page "Terrain": heights from 0 (sample 0) to kTerrainRidge (65535).
CountedRef<TerrainPage> TerrainRidgePage();

// make_scene's "terrain-page": SurfacesAround(TerrainRidgePage()).
CountedRef<Node> TerrainPageScene();

// The demo row: a hillier page (small bumps over the ridge) in
// kTerrainHigh under a linear fog of kTerrainLow from kTerrainFogStart to
// kTerrainFogEnd away from the camera, so that the ridge, nearer the camera
// above it, shows brighter than the valleys, and
// the same page drawn as lines in kTerrainLineColor kTerrainLinesAbove over
// it, both shifted by kTerrainRowShift along +x in its row, so that the
// row's camera stands above its -x edge.
inline const ColorRGB kTerrainLow{0.1f, 0.3f, 0.12f};
inline const ColorRGB kTerrainHigh{0.85f, 0.9f, 0.6f};
inline const ColorRGB kTerrainLineColor{0.05f, 0.15f, 0.05f};
inline constexpr float kTerrainLinesAbove = 0.01f;
inline constexpr float kTerrainFogStart = 4.4f;
inline constexpr float kTerrainFogEnd = 6.6f;
inline constexpr float kTerrainRowShift = 0.5f * kTerrainSide - 0.2f;
CountedRef<Spatial> TerrainRow();

}  // namespace make_scene
