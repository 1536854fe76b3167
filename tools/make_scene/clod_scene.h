// Continuous-LOD spheres for make_scene, the demo and the tests: a
// vertex-coloured sphere whose collapse records the builder makes, drawn by
// a model effect, stored at a chosen record.
#pragma once
#include <cstdint>

#include "scenegraph/core/counted_ref.h"

class ClodMesh;
class Node;
class Spatial;

namespace make_scene {

// The record of the coarse sphere: of 512 triangles, 212 are left.
inline constexpr int32_t kClodCoarseRecord = 150;
// How far apart the demo row places its two spheres.
inline constexpr float kClodSpheresApart = 2.4f;

// The unit sphere of 512 triangles, coloured by position, stored at the
// target record (current and target both).
CountedRef<ClodMesh> ClodSphere(int32_t target);

// make_scene's "clod-sphere": SurfacesAround(ClodSphere(kClodCoarseRecord)).
CountedRef<Node> ClodSphereScene();

// The demo row: ClodSphere(0) at +x and at -x, kClodSpheresApart apart,
// a discrete level of detail over the same sphere stored at the records of
// kClodRecordsByDistance, each shown from its distance to the next one's,
// under the node "LOD spheres"; the row's camera shows the full sphere on
// the left and, from its rest, the right one at kClodCoarseRecord, and as
// it dollies the right one's silhouette coarsens and refines.
struct ClodLevelS {
  float from;
  int32_t record;
};
inline constexpr ClodLevelS kClodRecordsByDistance[] = {{0.0f, 0}, {4.8f, kClodCoarseRecord}, {7.2f, 230}};
CountedRef<Spatial> ClodSpheresRow();

}  // namespace make_scene
