// The demo's showcase of the effect nodes: a row of them in the z = 0 plane,
// each over a slot of its own, seen straight on by two cameras on the z axis
// that frame the plane alike, so that a cut between them changes only how
// far the camera stands, which the discrete level of detail answers.
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"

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

CountedRef<Node> ShowcaseScene();

}  // namespace make_scene
