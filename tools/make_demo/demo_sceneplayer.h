// What the demo's scene-player layer stores, shared with the end-to-end test
// that checks the captured frames against it.
#pragma once
#include "tools/make_scene/scene_builders.h"

namespace demo_sceneplayer {

// The setup picture (300 x 167) holds a band of stripes in rows 130 to 149,
// white where x / 6 is even. Each cube face shows a square of it about as
// many texels across as the face has pixels on screen, so that it looks
// sharp: the plasma above, and in its lower quarter the band, with the white
// stripe of columns 144 to 149 in the middle of the face.
inline constexpr float kPictureWidth = 300, kPictureHeight = 167;
inline constexpr float kCropTop = 60, kCropSide = 107;
inline constexpr float kBarColumn = 146.5f, kBarRow = 139.5f;
inline constexpr make_scene::PictureCropS kCrop{(kBarColumn - kCropSide / 2) / kPictureWidth,
                                                kCropTop / kPictureHeight,
                                                (kBarColumn + kCropSide / 2) / kPictureWidth,
                                                (kCropTop + kCropSide) / kPictureHeight};
// The middle of the white stripe, in face edges below the face's middle.
inline constexpr float kBarBelowMiddle = (kBarRow - kCropTop) / kCropSide - 0.5f;
// The stripe's half height in face edges.
inline constexpr float kBarHalfHeight = 10.0f / kCropSide;

// The layer's keys: "Position" (layout units) and "Scale" at each time, so
// that the captured times fall on keys; "Camera" holds the first camera
// node, then cuts to the second at kCutSeconds. The layer stays in the
// middle of the lower half, so that the floor, wholly inside the window,
// stays clear of the nested composition on its right; the echo lies over the
// floor's left corner.
struct LayerKeyS {
  double seconds;
  float x, y, scale;
};
inline constexpr LayerKeyS kKeys[] = {
    {0, 290, 190, 0.45f}, {3, 300, 185, 0.5f}, {9, 300, 200, 0.8f}, {13, 310, 230, 0.7f}, {16, 310, 220, 0.6f},
};
inline constexpr double kCutSeconds = 12;

}  // namespace demo_sceneplayer
