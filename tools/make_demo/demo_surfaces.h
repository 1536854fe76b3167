// What the demo's surfaces act stores, shared with the end-to-end test that
// checks the captured frames against it.
#pragma once
#include "tools/make_demo/demo.h"
#include "tools/make_scene/surfaces_scene.h"

namespace demo_surfaces {

// "Camera" k, the camera of the surfaces scene's row k, holds from
// k·kRowSeconds into the act to the next row's cut; after the last row the
// cuts start over with the first.
inline constexpr double kRowSeconds = make_scene::kSurfacesHoldSeconds;
inline constexpr int kRows = sizeof make_scene::kSurfaceRows / sizeof make_scene::kSurfaceRows[0];
// The scene's camera tracks run over every hold of the act.
static_assert(make_scene::kSurfacesHolds * kRowSeconds == demo::act(demo::ActE::surfaces).end - demo::act(demo::ActE::surfaces).start,
              "a camera move for every hold");

}  // namespace demo_surfaces
