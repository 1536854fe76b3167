// Camera-facing quads on the owner mesh's origin or on every distinct vertex
// position, moved together along one of fourteen motion paths, each with a
// fading line trail behind it that shows where it was during the last
// moments: the trail re-evaluates the owner's world transform (and its
// parents') at earlier times, then puts everything back at the effect time.
#pragma once
#include <cstdint>

#include "scenegraph/effects/billboard_quads.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/scene/effect_state.h"

class DrawingSeam;
class TriMesh;

class EffectBillboardWithTrail : public EffectState {
  QB_OBJECT_STREAMED(EffectBillboardWithTrail)

  // Point sources.
  static constexpr int32_t ORIGIN = 0, VERTICES = 1;
  // Path kinds: 0 none, 1 to 3 circles in the XY, XZ and YZ planes, 4 to 6
  // swings along X, Y and Z, 7 to 13 random offsets on X, Y, Z, XY, XZ, YZ
  // and all three, each held while the path angle stays in one whole unit.
  static constexpr int32_t kPathKinds = 14;
  // Each segment refreshes the owner's ancestors and the owner, and draws a
  // line for every point: more are drawn as this many, and fewer where the
  // segments' refreshes and lines would pass kMaxTrailWork (at least one).
  static constexpr int32_t kMaxTrailSegments = 1024;
  static constexpr int64_t kMaxTrailWork = int64_t(1) << 16;
  // The segments drawn for a stored count over a mesh of this many points
  // under this many ancestors.
  static int32_t DrawnSegments(int32_t stored, int64_t points, int64_t ancestors);

  // Registers the twelve parameters as 10240 to 10251, in member order.
  EffectBillboardWithTrail();
  // Nobody calls it; it is what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return BILLBOARD_WITH_TRAIL; }
  // Nothing while the trail is being drawn; otherwise the effect's own
  // controllers and the effect time.
  bool Update(float time) override;
  // Billboards and trail on a mesh owner; nothing on any other. Always true.
  bool Draw() override;

  // The offset of a path kind at path angle a (radians) and radius r. The
  // random kinds seed the shared generator with the integer part of a,
  // saturated to the int32 range (NaN gives 0).
  static Vector3f PathOffset(int32_t kind, float a, float r);

  const DistinctPointList& Points() const { return quads_.Points(); }
  const std::vector<float>& Buffer() const { return quads_.Buffer(); }
  int32_t VertexCount() const { return quads_.VertexCount(); }
  float EffectTime() const { return effectTime_; }
  bool Busy() const { return busy_; }

  int32_t source = ORIGIN;
  float sizeX = 5.0f;
  float sizeY = 5.0f;
  // Roll of the billboards about the view axis, in degrees.
  float angle = 0.0f;
  ColorRGB color{1.0f, 1.0f, 1.0f};
  // In pixels.
  float lineWidth = 1.0f;
  int32_t trailSegments = 5;
  // How far back the trail reaches, in seconds.
  float trailDuration = 1.0f;
  int32_t pathKind = 0;
  float pathPhase = 0.0f;
  // Path angle per second.
  float pathSpeed = 1.0f;
  float pathRadius = 10.0f;

 protected:
  ~EffectBillboardWithTrail() override = default;

 private:
  // The points of the source and a buffer for them.
  void RefreshPoints(const TriMesh& mesh);
  void FillBuffer(const TriMesh& mesh, const float* m);
  void DrawTrail(DrawingSeam& seam, TriMesh& mesh, const float* m);
  // The owner's parents from the root down, the owner and the path
  // controllers found on it, all at time t.
  void RefreshOwnerAt(TriMesh& mesh, float t);

  billboard_quads::PointQuads quads_{1};
  int32_t builtSource_ = -1;
  float effectTime_ = 0.0f;
  bool busy_ = false;
};
