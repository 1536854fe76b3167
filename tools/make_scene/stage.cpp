/*
 * Turns lists of timed keys into linear tracks on a node and builds the chequered wall that stands
 * behind a row. Both track builders copy their keys into a raw key block, put the node at the
 * first key and attach a controller made by TimelineTrack; turns in degrees become quaternions
 * first and then take the same path. The wall and the colour lookup count cells alike, from the
 * left and top edges, so their chequers must change together.
 */
#include "tools/make_scene/stage.h"

#include <cmath>
#include <memory>

#include "scenegraph/animation/quaternion_morph_vind_controllers.h"
#include "scenegraph/animation/vector_vind_controllers.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/animated_scene.h"
#include "tools/make_scene/scene_builders.h"

namespace make_scene {

void FollowPath(Spatial* node, const char* track, const std::vector<PathKeyS>& keys) {
  // Without a node or keys nothing is attached, and front() below needs at least one key.
  if (!node || keys.empty()) return;
  auto raw = std::make_unique<RawKeys>(VindController::LINEAR, kVector3KeySizes, int32_t(keys.size()));
  for (int32_t i = 0; i < raw->Count(); ++i) {
    const PathKeyS& key = keys[size_t(i)];
    raw->Set(i, VectorKey<3>{key.seconds, 0, {key.at.x, key.at.y, key.at.z}});
  }
  node->localTranslate = keys.front().at;
  node->AttachController(TimelineTrack<Vector3VindController>(track, Spatial::kLocalTranslateId,
                                                              VindController::LINEAR, std::move(raw)));
}

void TurnOnTrack(Spatial* node, const char* track, const Vector3f& axis, const std::vector<TurnKeyS>& keys) {
  std::vector<RotationKeyS> turns;
  // A null node or an empty list passes through here unharmed, as RotateOnTrack returns early on
  // both.
  for (const TurnKeyS& key : keys) turns.push_back({key.seconds, Quaternion::FromAxisAngle(key.degrees * DEG_TO_RAD, axis)});
  RotateOnTrack(node, track, turns);
}

void RotateOnTrack(Spatial* node, const char* track, const std::vector<RotationKeyS>& keys) {
  if (!node || keys.empty()) return;
  auto raw = std::make_unique<RawKeys>(VindController::LINEAR, kQuatKeySizes, int32_t(keys.size()));
  for (int32_t i = 0; i < raw->Count(); ++i) {
    const Quaternion& q = keys[size_t(i)].turn;
    // The key takes w before x, y and z.
    raw->Set(i, QuatRawKey{keys[size_t(i)].seconds, q.w, q.x, q.y, q.z, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  }
  node->localRotate = keys.front().turn;
  node->AttachController(TimelineTrack<QuaternionVindController>(track, Spatial::kLocalRotateId,
                                                                 VindController::LINEAR, std::move(raw)));
}

namespace {

// Which of the two colours the cell holding the point takes.
int32_t CellParity(const Vector3f& at, float half_width, float cell, const Vector3f& point) {
  // Floor, not truncation, keeps the pattern alternating left of the wall too. With the left edge
  // at -10 and cells of 0.5, x = -9.3 gives 1.4, so column 1.
  const auto i = int32_t(std::floor((point.x - (at.x - half_width)) / cell));
  const auto j = int32_t(std::floor((at.y - point.y) / cell));
  return (i + j) & 1;
}

}  // namespace

const ColorRGB& BackdropColorAt(const Vector3f& at, float half_width, float cell, const Vector3f& point) {
  return kBackdropColors[CellParity(at, half_width, cell, point)];
}

CountedRef<TriMesh> Backdrop(const char* name, const Vector3f& at, float half_width, float height, float cell) {
  // Rounding up covers the whole area: a width of 2 in cells of 0.3 takes 7 columns and runs 0.1
  // past the right edge.
  const auto columns = int32_t(std::ceil(2.0f * half_width / cell));
  const auto rows = int32_t(std::ceil(height / cell));
  const int32_t cells = columns * rows;
  // Neighbouring cells share no vertices, so each keeps one flat colour.
  CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(cells * 4));
  CountedRef<SmartColorRGBDataContainer> colors(new SmartColorRGBDataContainer(cells * 4));
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(cells * 6));
  int32_t v = 0, k = 0;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < columns; ++i) {
      const float x0 = at.x - half_width + cell * float(i), y0 = at.y - cell * float(j + 1);
      const Vector3f corners[4] = {{x0, y0, at.z}, {x0 + cell, y0, at.z}, {x0 + cell, y0 + cell, at.z}, {x0, y0 + cell, at.z}};
      const ColorRGB& color = kBackdropColors[(i + j) & 1];
      for (int32_t c = 0; c < 4; ++c) {
        (*vertices)[v + c] = corners[c];
        (*colors)[v + c] = color;
      }
      // Both triangles run counter-clockwise seen from +z, which makes that side the front.
      for (int32_t c : {0, 1, 2, 0, 2, 3}) (*indices)[k++] = v + c;
      v += 4;
    }
  CountedRef<TriMesh> wall(new TriMesh(cells * 4, vertices.Get(), nullptr, colors.Get(), nullptr, cells * 2, indices.Get()));
  wall->SetName(name);
  wall->AddEffect(new EffectModel);
  auto* both_sides = new CullState;
  both_sides->enabled = false;
  wall->AttachState(both_sides);
  return wall;
}

}  // namespace make_scene
