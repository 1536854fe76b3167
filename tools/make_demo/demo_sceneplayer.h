// What the demo's scene-player layer stores, shared with the end-to-end test
// that checks the captured frames against it.
#pragma once
#include "tools/make_scene/scene_builders.h"

namespace demo_sceneplayer {

// The setup picture (300 x 167) holds a band of stripes in rows 130 to 149,
// white where x / 6 is even. Each cube face shows the part of it around the
// stripe of columns 12 to 17: a white bar in the middle of the face, the
// band's plasma stripes on either side and the plasma above and below.
inline constexpr float kPictureWidth = 300, kPictureHeight = 167;
inline constexpr make_scene::PictureCropS kCrop{6.25f / kPictureWidth, 124.0f / kPictureHeight,
                                                24.25f / kPictureWidth, 156.0f / kPictureHeight};

// The layer's keys: "Position" (layout units) and "Scale" at each time, so
// that the captured times fall on keys; "Camera" holds the first camera
// node, then cuts to the second at kCutSeconds.
struct LayerKeyS {
  double seconds;
  float x, y, scale;
};
inline constexpr LayerKeyS kKeys[] = {
    {0, 260, 300, 0.7f}, {3, 330, 290, 0.8f}, {9, 450, 260, 1.15f}, {13, 400, 250, 1.1f}, {16, 380, 280, 0.9f},
};
inline constexpr double kCutSeconds = 12;

}  // namespace demo_sceneplayer
