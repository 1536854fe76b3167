// The demo's showcase of the effect nodes: a row of them in the z = 0 plane,
// each over a slot of its own, seen straight on by two cameras on the z axis
// that frame the plane alike, so that a cut between them changes only how
// far the camera stands, which the discrete level of detail answers; and
// below it a second row of lights and a billboard, seen by a third camera.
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
inline constexpr Vector3f kShowcaseBumpAt{3.8f, 0, 0};
inline constexpr Vector3f kShowcaseGlossAt{1.9f, 0, 0};
inline constexpr Vector3f kShowcaseShadowAt{0, 0, 0};
inline constexpr Vector3f kShowcaseLevelsAt{-1.9f, 0, 0};

// The bump-mapped quad over the image named kShowcaseNormalMap, lit
// kShowcaseBumpDegrees off its normal (as make_scene's bump quad).
inline constexpr const char* kShowcaseNormalMap = "showcase-normals.png";
inline constexpr float kShowcaseBumpDegrees = 60.0f;

// A quad of kShowcaseGlossColor under a gloss map whose texture (replace,
// nearest, on unit 1) is the one texel of the image named kShowcaseGlossMap:
// the second pass adds the texel over the quad's colour.
inline constexpr const char* kShowcaseGlossMap = "showcase-gloss.png";
inline constexpr uint8_t kShowcaseGlossTexel[3] = {100, 0, 150};
inline const ColorRGB kShowcaseGlossColor{0.2f, 0.4f, 0.0f};

// A planar shadow lit by a directional light: a caster quad of edge
// kShowcaseCasterSize above a plane quad of edge kShowcasePlaneSize, side by
// side in the view, each drawn in its colour (the shadow marks the plane's
// stencil and draws no darkening).
inline constexpr float kShowcasePlaneSize = 1.0f;
inline constexpr float kShowcaseCasterSize = 0.5f;
inline constexpr Vector3f kShowcasePlaneOffset{0, -0.3f, 0};
inline constexpr Vector3f kShowcaseCasterOffset{0, 0.5f, 0};
inline const ColorRGB kShowcasePlaneColor{0.6f, 0.6f, 0.6f};
inline const ColorRGB kShowcaseCasterColor{1.0f, 1.0f, 0.4f};

// A discrete level of detail of two quads: the first in kShowcaseLevelColors[0]
// up to kShowcaseLevelDistance from the camera, the second beyond it.
inline constexpr float kShowcaseLevelDistance = 15.0f;
inline const ColorRGB kShowcaseLevelColors[2] = {{1.0f, 0.5f, 0.0f}, {0.5f, 0.0f, 1.0f}};

// The second row lies in the plane y = kShowcaseLitY, seen straight on by
// the camera "Lit" at (0, kShowcaseLitY, kShowcaseNearZ) (field of view 60),
// which sees nothing of the first row, nor the others of the second.
inline constexpr float kShowcaseLitY = -10.0f;
// A quad whose normals face the camera under a light state of its own
// holding one light: a directional light along -z, and a spot light
// kShowcaseSpotDistance straight in front of its quad pointing at it (cone
// of kShowcaseSpotAngle, exponent 0). Each shows its look as a lit face does
// under fixed-function lighting: with N.L = 1, and for the spot the N.L of
// the quad's corners, which it takes throughout, since lighting runs per
// vertex.
inline constexpr Vector3f kShowcaseDirectionalAt{1.9f, kShowcaseLitY, 0};
inline constexpr Vector3f kShowcaseSpotAt{0, kShowcaseLitY, 0};
inline constexpr float kShowcaseSpotDistance = 3.0f;
inline constexpr float kShowcaseSpotAngle = 30.0f;
inline const LitLookS kShowcaseDirectionalLook{{0.1f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.2f}, {0.8f, 0.4f, 0.1f},
                                               {0.25f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f}, 0.9f};
inline const LitLookS kShowcaseSpotLook{{0.0f, 0.05f, 0.1f}, {0.2f, 0.2f, 0.2f}, {0.1f, 0.7f, 0.5f},
                                        {0.2f, 0.2f, 0.2f}, {1.0f, 1.0f, 0.8f}, 1.0f};
// A billboard node under a node turned kShowcaseTurnDegrees about y holds a
// quad of kShowcaseBillboardColor: turned alone the quad would show almost
// edge-on; the billboard turns it back to face the camera.
inline constexpr Vector3f kShowcaseBillboardAt{3.8f, kShowcaseLitY, 0};
inline constexpr float kShowcaseTurnDegrees = 80.0f;
inline const ColorRGB kShowcaseBillboardColor{0.9f, 0.3f, 0.6f};

// A quad whose pixel shader (a fragment program, version 10) colours it
// from a stored constant, kShowcaseShaderColor, whatever its own colour.
inline constexpr Vector3f kShowcaseShaderAt{-1.9f, kShowcaseLitY, 0};
inline constexpr float kShowcaseShaderColor[4] = {0.2f, 0.8f, 1.0f, 1.0f};

CountedRef<Node> ShowcaseScene();

}  // namespace make_scene
