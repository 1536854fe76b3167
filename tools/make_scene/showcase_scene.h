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
// towards +x (as make_scene's bump quad), each rim shaded as it faces the
// light, and as the quad turns, the shading moves.
inline constexpr const char* kShowcaseNormalMap = "showcase-normals.png";
inline constexpr float kShowcaseBumpDegrees = 60.0f;
inline constexpr int32_t kShowcaseBumpTexels = 16;
inline constexpr int32_t kShowcaseBumpTile = 4;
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

// A quad of kShowcaseGlossColor under a gloss map whose texture (replace,
// nearest, on unit 1) is the 2 x 2 image named kShowcaseGlossMap (rows top
// down): the second pass adds each texel over the quad's colour, a highlight
// pattern of four quarters.
inline constexpr const char* kShowcaseGlossMap = "showcase-gloss.png";
inline constexpr uint8_t kShowcaseGlossTexels[2][2][3] = {{{100, 0, 150}, {0, 0, 0}}, {{0, 0, 0}, {180, 150, 60}}};
inline constexpr PictureTexelsS kShowcaseGlossPicture{2, 2, &kShowcaseGlossTexels[0][0][0]};
inline const ColorRGB kShowcaseGlossColor{0.2f, 0.4f, 0.0f};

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
// along x and back, the bump-mapped, glossy and lit grids turn about y by
// up to kShowcaseItemTurnDegrees; at each camera's rest every item stands at the
// place and turn given above.
inline constexpr float kShowcaseHoldSeconds = 3.0f;
inline constexpr float kShowcaseRestSeconds = 1.5f;
inline constexpr float kShowcaseFarFromZ = 12.0f;
inline constexpr float kShowcaseOrbitDegrees = 20.0f;
inline constexpr float kShowcaseSlide = 0.35f;
inline constexpr float kShowcaseItemTurnDegrees = 25.0f;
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
