#include "tools/make_scene/terrain_scene.h"

#include <cmath>
#include <memory>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/surfaces/terrain_page.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/surfaces_scene.h"

namespace make_scene {

CountedRef<TerrainPage> TerrainRidgePage() {
  constexpr int32_t n = kTerrainSamples;
  std::unique_ptr<uint16_t[]> heights(new uint16_t[size_t(n * n)]);
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      // Across the ridge a squared fall to the side edges, along it a sine
      // arch to the ends: gentle enough at the border that nothing seen
      // from above reaches past the border's outline.
      const double across = 1.0 - std::fabs(double(c) - (n - 1) / 2.0) / ((n - 1) / 2.0);
      const double along = std::sin(3.14159265358979 * double(r) / (n - 1));
      heights[size_t(c + n * r)] = uint16_t(std::lround(65535.0 * across * across * along));
    }
  }
  CountedRef<TerrainPage> page(
      new TerrainPage(uint16_t(n), std::move(heights), kTerrainOrigin, 0.0f, kTerrainRidge, kTerrainSpacing));
  page->SetName("Terrain");
  // One colour for every vertex, so the retriangulation's renumbering
  // cannot change the picture.
  auto* colors = new SmartColorRGBDataContainer(n * n);
  for (int32_t i = 0; i < n * n; ++i) (*colors)[i] = kTerrainColor;
  page->colors = colors;
  page->AddEffect(new EffectModel);
  return page;
}

CountedRef<Node> TerrainPageScene() { return SurfacesAround(TerrainRidgePage().Get()); }

CountedRef<Spatial> TerrainRow() {
  CountedRef<TerrainPage> page = TerrainRidgePage();
  page->localTranslate = Vector3f(kTerrainRowShift, 0, 0);
  return CountedRef<Spatial>(page.Get());
}

}  // namespace make_scene
