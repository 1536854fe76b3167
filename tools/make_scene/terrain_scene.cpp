#include "tools/make_scene/terrain_scene.h"

#include <cmath>
#include <functional>
#include <memory>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/surfaces/terrain_page.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/surfaces_scene.h"

namespace make_scene {

namespace {

// The ridge's height at sample (c, r), 0 to 1: across the ridge a squared
// fall to the side edges, along it a sine arch to the ends, gentle enough
// at the border that nothing seen from above reaches past the border's
// outline; with hills, small bumps over it.
double RidgeAt(int32_t c, int32_t r, bool hills) {
  constexpr int32_t n = kTerrainSamples;
  const double across = 1.0 - std::fabs(double(c) - (n - 1) / 2.0) / ((n - 1) / 2.0);
  const double along = std::sin(3.14159265358979 * double(r) / (n - 1));
  double height = across * across * along;
  if (hills) height *= 0.8 + 0.2 * std::sin(double(c) * 0.9) * std::sin(double(r) * 0.7);
  return height;
}

// The page of the heights, coloured per vertex by colour (of its height, 0
// to 1), drawn by its model effect.
CountedRef<TerrainPage> PageOf(bool hills, const std::function<ColorRGB(double)>& colour) {
  constexpr int32_t n = kTerrainSamples;
  std::unique_ptr<uint16_t[]> heights(new uint16_t[size_t(n * n)]);
  auto* colors = new SmartColorRGBDataContainer(n * n);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) {
      const double height = RidgeAt(c, r, hills);
      heights[size_t(c + n * r)] = uint16_t(std::lround(65535.0 * height));
      (*colors)[c + n * r] = colour(height);
    }
  CountedRef<TerrainPage> page(
      new TerrainPage(uint16_t(n), std::move(heights), kTerrainOrigin, 0.0f, kTerrainRidge, kTerrainSpacing));
  page->SetName("Terrain");
  page->colors = colors;
  page->AddEffect(new EffectModel);
  return page;
}

}  // namespace

CountedRef<TerrainPage> TerrainRidgePage() {
  // One colour for every vertex, so the retriangulation's renumbering
  // cannot change the picture.
  return PageOf(false, [](double) { return kTerrainColor; });
}

CountedRef<Node> TerrainPageScene() { return SurfacesAround(TerrainRidgePage().Get()); }

CountedRef<Spatial> TerrainRow() {
  // One colour again (the retriangulation renumbers the vertices), shaded
  // by the fog of its distance from the camera above it: the ridge, nearer,
  // shows brighter than the valleys.
  CountedRef<TerrainPage> page = PageOf(true, [](double) { return kTerrainHigh; });
  // The same page again as lines just above it, in one dark colour: its
  // triangles show the level of detail the camera's place chose.
  CountedRef<TerrainPage> lines = PageOf(true, [](double) { return kTerrainLineColor; });
  lines->SetName("Terrain lines");
  lines->localTranslate = Vector3f(0, 0, kTerrainLinesAbove);
  auto* wire = new WireframeState;
  wire->enabled = true;
  lines->AttachState(wire);
  CountedRef<Node> row = Group("Terrain row", {page.Get(), lines.Get()});
  row->localTranslate = Vector3f(kTerrainRowShift, 0, 0);
  auto* fog = new FogState;
  fog->enabled = true;
  fog->densityFunc = FogState::LINEAR;
  fog->applyFunc = FogState::PIXEL;
  fog->start = kTerrainFogStart;
  fog->end = kTerrainFogEnd;
  fog->color = kTerrainLow;
  page->AttachState(fog);
  return CountedRef<Spatial>(row.Get());
}

}  // namespace make_scene
