// The demo's showcase of the effect nodes: a row of them in the z = 0 plane,
// each over a slot of its own, seen straight on by two cameras on the z axis
// that frame the plane alike, so that a cut between them changes only how
// far the camera stands, which the discrete level of detail answers; and
// below it a second row of lights, a billboard and a pixel shader, seen
// straight on by a third camera and the billboard from the side by a fourth.
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"
#include "tools/make_scene/scene_builders.h"

class Node;

namespace make_scene {

// The cameras "Near" (field of view 60) and "Far" (the narrower view that
// shows the z = 0 plane at the same size), clip 1 to 100.
inline constexpr float kShowcaseNearZ = 10.0f;
inline constexpr float kShowcaseFarZ = 20.0f;
inline constexpr float kShowcaseNearFov = 60.0f;

// Slot centres along x; items of edge kShowcaseItemSize unless said.
inline constexpr float kShowcaseItemSize = 1.6f;
inline constexpr Vector3f kShowcaseBumpAt{2.85f, 0, 0};
inline constexpr Vector3f kShowcaseGlossAt{0.95f, 0, 0};
inline constexpr Vector3f kShowcaseShadowAt{-0.95f, 0, 0};
inline constexpr Vector3f kShowcaseLevelsAt{-2.85f, 0, 0};

// The bump-mapped quad over the kShowcaseBumpTexels-square image named
// kShowcaseNormalMap (rows top down; a power of two a side, so that the
// importer keeps its texels as they are), a grid of tiles kShowcaseBumpTile
// texels a side: each tile's middle faces straight up, its rim tilts
// outwards (its sides by 45 degrees, its corners along the diagonal), so
// that the tiles stand in relief; lit kShowcaseBumpDegrees off its normal
// (as make_scene's bump quad), each rim shaded as it faces the light. The
// quad holds still; its light, on a light node, circles its normal at that
// tilt, kShowcaseBumpCircleDegrees a second: from +x at the near camera's
// rest, from -x at the far camera's, so that the lit and the shaded rims of
// every tile swap between the two.
inline constexpr const char* kShowcaseNormalMap = "showcase-normals.png";
inline constexpr float kShowcaseBumpDegrees = 60.0f;
inline constexpr int32_t kShowcaseBumpTexels = 16;
inline constexpr int32_t kShowcaseBumpTile = 4;
inline constexpr float kShowcaseBumpCircleDegrees = 60.0f;
struct ShowcaseNormalsS {
  uint8_t texels[kShowcaseBumpTexels][kShowcaseBumpTexels][3];
};
// Which way texel (row, column)'s rim tilts along one axis: -1, 0 or 1.
constexpr int ShowcaseRimTilt(int32_t at) {
  const int32_t in_tile = at % kShowcaseBumpTile;
  return in_tile == 0 ? -1 : (in_tile == kShowcaseBumpTile - 1 ? 1 : 0);
}
constexpr ShowcaseNormalsS ShowcaseNormals() {
  ShowcaseNormalsS map{};
  for (int32_t r = 0; r < kShowcaseBumpTexels; ++r)
    for (int32_t c = 0; c < kShowcaseBumpTexels; ++c) {
      const int dx = ShowcaseRimTilt(c), dy = ShowcaseRimTilt(r);
      const int step = dx != 0 && dy != 0 ? 64 : 90;
      map.texels[r][c][0] = uint8_t(128 + step * dx);
      map.texels[r][c][1] = uint8_t(128 + step * dy);
      map.texels[r][c][2] = uint8_t(dx == 0 && dy == 0 ? 255 : 218);
    }
  return map;
}
inline constexpr ShowcaseNormalsS kShowcaseNormals = ShowcaseNormals();
inline constexpr PictureTexelsS kShowcaseNormalPicture{kShowcaseBumpTexels, kShowcaseBumpTexels,
                                                       &kShowcaseNormals.texels[0][0][0]};

// A grid of edge kShowcaseItemSize, kShowcaseGlossCells cells a side,
// facing the camera, lit per vertex by a point light of its own under a
// gloss map whose texture (modulate, nearest, on unit 1) is the
// kShowcaseGlossSide-square RGBA image named kShowcaseGlossMap: white, its
// alpha a chequer of glossy (255) and matte (0) squares. The second pass
// draws the grid's ambient and diffuse light and adds the first's specular
// scaled by the texel's alpha, so that the highlight shows on the glossy
// squares alone. The light stands kShowcaseGlossLightZ in front of the
// grid and circles its middle at kShowcaseGlossLightRadius, a quarter turn
// each kShowcaseRestSeconds, from straight above it (+y) at the near
// camera's rest to straight below it at the far camera's: the highlight
// travels across the pattern.
inline constexpr const char* kShowcaseGlossMap = "showcase-gloss.png";
inline constexpr int32_t kShowcaseGlossSide = 4;
inline constexpr int32_t kShowcaseGlossCells = 16;
struct ShowcaseGlossTexelsS {
  uint8_t rgba[kShowcaseGlossSide][kShowcaseGlossSide][4];
};
constexpr bool ShowcaseGlossy(int32_t row, int32_t column) { return (row + column) % 2 == 0; }
constexpr ShowcaseGlossTexelsS ShowcaseGlossTexels() {
  ShowcaseGlossTexelsS map{};
  for (int32_t r = 0; r < kShowcaseGlossSide; ++r)
    for (int32_t c = 0; c < kShowcaseGlossSide; ++c) {
      for (int32_t k = 0; k < 3; ++k) map.rgba[r][c][k] = 255;
      map.rgba[r][c][3] = ShowcaseGlossy(r, c) ? 255 : 0;
    }
  return map;
}
inline constexpr ShowcaseGlossTexelsS kShowcaseGlossTexels = ShowcaseGlossTexels();
inline constexpr PictureTexelsS kShowcaseGlossPicture{kShowcaseGlossSide, kShowcaseGlossSide,
                                                      &kShowcaseGlossTexels.rgba[0][0][0], 4};
inline const ColorRGB kShowcaseGlossColor{0.2f, 0.4f, 0.0f};
inline constexpr float kShowcaseGlossShininess = 0.4f;
inline constexpr float kShowcaseGlossLightZ = 0.6f;
inline constexpr float kShowcaseGlossLightRadius = 0.45f;
// Where the gloss light stands, relative to the grid's middle, at seconds
// of the scene.
Vector3f ShowcaseGlossLightAt(float seconds);

// A planar shadow lit by a directional light along kShowcaseShadowLight: a
// caster quad of edge kShowcaseCasterSize kShowcaseCasterOffset from the slot,
// in front of a plane quad of edge kShowcasePlaneSize in the slot and, seen
// from the cameras, just above it, each drawn in its colour. The node marks the plane's pixels in the stencil buffer and
// draws no shadow of its own, so the scene lays the caster's print along the
// light on the plane, a quad of kShowcaseShadowColor just in front of it.
inline constexpr float kShowcasePlaneSize = 1.6f;
inline constexpr float kShowcaseCasterSize = 0.5f;
inline constexpr Vector3f kShowcaseCasterOffset{0, 1.1f, 0.6f};
inline constexpr Vector3f kShowcaseShadowLight{0, -1, -1};
inline const ColorRGB kShowcasePlaneColor{0.6f, 0.6f, 0.6f};
inline const ColorRGB kShowcaseCasterColor{1.0f, 1.0f, 0.4f};
inline const ColorRGB kShowcaseShadowColor{0.2f, 0.2f, 0.25f};
// Where the print's centre lies on the plane (z = 0).
inline constexpr Vector3f kShowcaseShadowPrintAt{kShowcaseCasterOffset.x,
                                                 kShowcaseCasterOffset.y -
                                                     kShowcaseCasterOffset.z * kShowcaseShadowLight.y / kShowcaseShadowLight.z,
                                                 0};

// A discrete level of detail of two models: up to kShowcaseLevelDistance
// from the camera a square in kShowcaseLevelColors[0], beyond it a diamond
// (the square turned by 45 degrees and shrunk to fit its slot, so its
// corners point up, down and to the sides) in kShowcaseLevelColors[1].
inline constexpr float kShowcaseLevelDistance = 15.0f;
inline const ColorRGB kShowcaseLevelColors[2] = {{1.0f, 0.5f, 0.0f}, {0.5f, 0.0f, 1.0f}};

// The second row lies in the plane y = kShowcaseLitY, seen straight on by
// the camera "Lit" at (0, kShowcaseLitY, kShowcaseNearZ) (field of view 60),
// which sees nothing of the first row.
inline constexpr float kShowcaseLitY = -10.0f;
// Two grids of edge kShowcaseGridSize, kShowcaseGridCells cells a side, each
// under a light state of its own holding one light and in the look's
// material. The directional light shines along -z on a grid whose normals
// fan out across x, up to kShowcaseFanDegrees from +z at its sides; the spot
// light stands kShowcaseSpotDistance straight in front of its flat grid and
// points at it (cone of kShowcaseSpotAngle, exponent 0), so that the corners
// lie outside its cone. Lighting runs per vertex: each vertex shows its look
// as a lit face does under fixed-function lighting at its own N.L.
inline constexpr float kShowcaseGridSize = 2.4f;
inline constexpr int32_t kShowcaseGridCells = 8;
inline constexpr float kShowcaseFanDegrees = 70.0f;
inline constexpr Vector3f kShowcaseDirectionalAt{4.2f, kShowcaseLitY, 0};
inline constexpr Vector3f kShowcaseSpotAt{1.2f, kShowcaseLitY, 0};
inline constexpr float kShowcaseSpotDistance = 2.0f;
inline constexpr float kShowcaseSpotAngle = 30.0f;
inline const LitLookS kShowcaseDirectionalLook{{0.1f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.2f}, {0.8f, 0.4f, 0.1f},
                                               {0.25f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f}, 0.9f};
inline const LitLookS kShowcaseSpotLook{{0.0f, 0.05f, 0.1f}, {0.2f, 0.2f, 0.2f}, {0.1f, 0.7f, 0.5f},
                                        {0.2f, 0.2f, 0.2f}, {1.0f, 1.0f, 0.8f}, 1.0f};
// The normal of the directional grid's vertex at that position.
Vector3f ShowcaseFanNormal(const Vector3f& at);

// A billboard node under a node turned kShowcaseTurnDegrees about y holds a
// quad of kShowcaseBillboardColor: turned alone the quad would show almost
// edge-on; the billboard turns it back to face the camera. The camera
// "Side" (field of view 60) looks at it from kShowcaseSideCamera, well off
// the row's axis, and the quad faces that camera as well.
inline constexpr Vector3f kShowcaseBillboardAt{-1.6f, kShowcaseLitY, 0};
inline constexpr float kShowcaseTurnDegrees = 80.0f;
inline const ColorRGB kShowcaseBillboardColor{0.9f, 0.3f, 0.6f};
inline constexpr DemoCameraS kShowcaseSideCamera{{-1.6f - 5.4f, kShowcaseLitY + 1.5f, 4.5f}, kShowcaseBillboardAt};

// A quad whose pixel shader (a fragment program, version 10) colours it
// from a stored constant, kShowcaseShaderColor, whatever its own colour.
inline constexpr Vector3f kShowcaseShaderAt{-3.9f, kShowcaseLitY, 0};
inline constexpr float kShowcaseShaderColor[4] = {0.2f, 0.8f, 1.0f, 1.0f};

// Every hold moves. Each camera holds from its cut for kShowcaseHoldSeconds
// and stands at its place above (its rest) kShowcaseRestSeconds into its
// hold, moving on a key track through it: "Near" and "Lit" truck and crane
// across their rows and dolly in, "Far" dollies out from kShowcaseFarFromZ,
// nearer than kShowcaseLevelDistance, so that the level of detail changes
// model as it goes, and "Side" orbits the billboard by kShowcaseOrbitDegrees
// either way, aimed at it. The caster and its print slide kShowcaseSlide
// along x and back, the lit grids turn about y by up to
// kShowcaseItemTurnDegrees (the bump-mapped and glossy quads hold still under
// their moving lights); at each camera's rest every item stands at the
// place and turn given above.
inline constexpr float kShowcaseHoldSeconds = 3.0f;
inline constexpr float kShowcaseRestSeconds = 1.5f;
inline constexpr float kShowcaseFarFromZ = 12.0f;
inline constexpr float kShowcaseOrbitDegrees = 20.0f;
inline constexpr float kShowcaseSlide = 0.35f;
inline constexpr float kShowcaseItemTurnDegrees = 25.0f;
// "Lit" starts its hold at its rest less kShowcaseLitSwing and ends it at its
// rest plus kShowcaseLitSwing.
inline constexpr Vector3f kShowcaseLitSwing{1.2f, -0.4f, -0.5f};
// A chequered backdrop (make_scene::Backdrop) behind each row in the plane
// z = kShowcaseBackdropZ, drawn first, its top edge kShowcaseBackdropTop above the row's
// middle, clear of the window's top quarter from every rest, and short
// enough that the other row's camera never sees it.
inline constexpr float kShowcaseBackdropZ = -1.5f;
inline constexpr float kShowcaseBackdropTop = 2.0f;
inline constexpr float kShowcaseBackdropHalfWidth = 10.0f;
inline constexpr float kShowcaseBackdropHeight = 6.0f;
inline constexpr float kShowcaseBackdropCell = 0.5f;

// The side camera aimed at the billboard from its place turned by degrees
// about the billboard's vertical: the orbit's keys at -, 0 and +
// kShowcaseOrbitDegrees.
DemoCameraS ShowcaseOrbitedSide(float degrees);

CountedRef<Node> ShowcaseScene();

}  // namespace make_scene
