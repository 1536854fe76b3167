/*
 * Draws billboards displaced along a motion path, with fading lines through the places they held
 * at earlier times. Draw refreshes the points, fills the quads for the effect time, draws the
 * trail and then the quads. The trail steps back from effectTime_, moving the real owner and its
 * ancestors to each sample time, and finally returns them to the effect time. While that runs,
 * busy_ makes Update do nothing. Billboards and trail share PathOffset, so they agree on where a
 * point was.
 */
#include "scenegraph/effects/effect_billboard_with_trail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/random.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/effects/line_width.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// The path parameters whose controllers on the owner the trail runs at
// each sample time.
constexpr int32_t kPathControllerIds[3] = {EffectState::kFirstParameterId + 9, EffectState::kFirstParameterId + 10,
                                           EffectState::kFirstParameterId + 11};

// The integer part of a, saturated: a float outside the int32 range has no
// integer part of that width.
int32_t SeedOf(float a) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(a)) return 0;
  if (a >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (a <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  // The cast truncates toward zero: 2.7 gives 2, while -0.9 and 0.9 both give 0, so the seed 0
  // spans two units of angle.
  return static_cast<int32_t>(a);
}

// A value in [-r, r].
float Random(float r) { return (static_cast<float>(platform::draw()) * (1.0f / 32767.0f) - 0.5f) * r * 2.0f; }

}  // namespace

bool EffectBillboardWithTrail::EnrollFactory() {
  return EnrollFactoryEntry(
      TYPE, {&ReadNewObject<EffectBillboardWithTrail>, &CreateDefault, &ConstructObject<EffectBillboardWithTrail>});
}

Object* EffectBillboardWithTrail::CreateDefault() { return new EffectBillboardWithTrail; }

// A member's place here sets its parameter id. kPathControllerIds relies on pathPhase, pathSpeed
// and pathRadius being at places 9, 10 and 11, so inserting a member before them would select the
// wrong controllers.
constexpr auto kTrailFields = PublishedFrom(
    EffectState::kFirstParameterId, &EffectBillboardWithTrail::source, &EffectBillboardWithTrail::sizeX,
    &EffectBillboardWithTrail::sizeY, &EffectBillboardWithTrail::angle, &EffectBillboardWithTrail::color,
    &EffectBillboardWithTrail::lineWidth, &EffectBillboardWithTrail::trailSegments,
    &EffectBillboardWithTrail::trailDuration, &EffectBillboardWithTrail::pathKind, &EffectBillboardWithTrail::pathPhase,
    &EffectBillboardWithTrail::pathSpeed, &EffectBillboardWithTrail::pathRadius);

EffectBillboardWithTrail::EffectBillboardWithTrail() { kTrailFields.Publish(*this); }
QB_STREAM_FIELDS_ONLY(EffectBillboardWithTrail, EffectState, kTrailFields)

int32_t EffectBillboardWithTrail::MemoryBytes() const { return ObjectMemoryBytes<EffectBillboardWithTrail>(*this); }

DumpTree* EffectBillboardWithTrail::BuildDumpTree(bool expand) {
  return DumpPart<EffectBillboardWithTrail, EffectState>(this, expand);
}

bool EffectBillboardWithTrail::Update(float time) {
  // An update arriving during the trail's sampling would overwrite effectTime_, which DrawTrail
  // still needs for putting the owner back.
  if (busy_) return true;
  EffectState::Update(time);
  effectTime_ = time;
  return true;
}

Vector3f EffectBillboardWithTrail::PathOffset(int32_t kind, float a, float r) {
  // Seeding on every call makes a random offset repeatable for the same angle and radius, so one
  // segment's end meets the next one's start. The shared generator is reseeded even for the kinds
  // that draw no number.
  platform::seed(static_cast<uint32_t>(SeedOf(a)));
  const float s = r * std::sin(a), c = r * std::cos(a);
  Vector3f o;
  switch (kind) {
    // With a = 0 and r = 10, s is 0 and c is 10: this circle starts at (0, 10, 0), the next two at
    // (0, 0, 10).
    case 1: o = {s, c, 0.0f}; break;
    case 2: o = {s, 0.0f, c}; break;
    case 3: o = {0.0f, s, c}; break;
    case 4: o.x = s; break;
    case 5: o.y = s; break;
    case 6: o.z = s; break;
    case 7: o.x = Random(r); break;
    case 8: o.y = Random(r); break;
    case 9: o.z = Random(r); break;
    // The comma operator fixes the order of the draws: y takes the first number and x the second.
    // Swapping them would change the path.
    case 10: o.y = Random(r), o.x = Random(r); break;
    case 11: o.z = Random(r), o.x = Random(r); break;
    case 12: o.z = Random(r), o.y = Random(r); break;
    case 13: o.z = Random(r), o.y = Random(r), o.x = Random(r); break;
    default: break;
  }
  return o;
}

// Vertices are checked against the mesh on every call; the other sources are rebuilt only when
// source changes, as their points do not depend on the mesh.
void EffectBillboardWithTrail::RefreshPoints(const TriMesh& mesh) {
  if (source == VERTICES) {
    // The vertices are read again whenever the mesh's container or count changed.
    if (builtSource_ != VERTICES) quads_.Points().Clear();
    quads_.Refresh(mesh);
  } else if (source != builtSource_) {
    if (source == ORIGIN) {
      quads_.Points().BuildOrigin();
    } else {
      // A source that is neither ORIGIN nor VERTICES leaves no points, so no quads or lines
      // follow.
      quads_.Points().Clear();
    }
    quads_.Allocate();
  }
  builtSource_ = source;
}

void EffectBillboardWithTrail::FillBuffer(const TriMesh& mesh, const float* m) {
  const billboard_quads::FacingFrame frame = billboard_quads::FacingFrameOf(m, angle);
  const Vector3f w = frame.right * (sizeX * 0.5f), h = frame.up * (sizeY * 0.5f);
  // One offset serves all points. DrawTrail starts from the same angle and radius, so each line
  // begins at its billboard's centre.
  const Vector3f offset = PathOffset(pathKind, effectTime_ * pathSpeed + pathPhase, pathRadius);
  float* at = quads_.Data();
  for (const DistinctPointList::Point& point : Points().Points()) {
    // The origin point has vertex -1, for which PositionOf gives zero, leaving the offset alone.
    at = billboard_quads::PutQuad(at, offset + DistinctPointList::PositionOf(mesh, point.vertex), w, h, frame.facing);
  }
}

void EffectBillboardWithTrail::RefreshOwnerAt(TriMesh& mesh, float t) {
  // The ancestors' own transforms alone, root down: a node's full refresh
  // would run every controller under it at the sample time, and a solver or
  // an integrating controller elsewhere in the scene would keep the result.
  std::vector<Spatial*> ancestors;
  for (Spatial* up = mesh.GetParent(); up; up = up->GetParent()) ancestors.push_back(up);
  // The qualified call bypasses overrides, and the reverse walk settles each parent before its
  // child.
  for (auto up = ancestors.rbegin(); up != ancestors.rend(); ++up) (*up)->Spatial::RefreshWorldTransform(t);
  mesh.RefreshWorldTransform(t);
  mesh.RefreshWorldBound();
  for (int32_t id : kPathControllerIds) {
    if (VindController* controller = mesh.FindVindController(id)) controller->Update(t);
  }
}

int32_t EffectBillboardWithTrail::DrawnSegments(int32_t stored, int64_t points, int64_t ancestors) {
  // A segment's work: the ancestors' and the owner's refreshes, and its lines.
  const int64_t per_segment = ancestors + 1 + points;
  // The owner's own 1 in the divisor keeps it above zero. With 3 ancestors and 1000 points a
  // segment costs 1004, so 65536 / 1004 allows 65; with 12 points it costs 16, and the cap of 1024
  // decides instead of 4096.
  const int64_t affordable = std::max<int64_t>(1, kMaxTrailWork / per_segment);
  return static_cast<int32_t>(std::min<int64_t>({stored, kMaxTrailSegments, affordable}));
}

void EffectBillboardWithTrail::DrawTrail(DrawingSeam& seam, TriMesh& mesh, const float* m) {
  // Leaving here keeps a zero count from the division below, before any drawing state is pushed.
  if (trailSegments < 1) return;
  int64_t ancestors = 0;
  for (Spatial* up = mesh.GetParent(); up; up = up->GetParent()) ++ancestors;
  const int32_t segments = DrawnSegments(trailSegments, Points().Size(), ancestors);
  // The current colour too: an unlit mesh drawn later would take the trail's.
  seam.PushAttributes(DrawingSeam::kEnableBit | DrawingSeam::kLightingBit | DrawingSeam::kLineBit |
                      DrawingSeam::kCurrentBit);
  busy_ = true;
  const Vector3f facing = billboard_quads::FacingFrameOf(m, 0.0f).facing;
  // Under the camera matrix alone: the samples are in world coordinates.
  seam.MatrixMode(DrawingSeam::kModelview);
  // The pop uncovers the matrix beneath the owner's, and the push copies it to restore the stack's
  // depth. LoadMatrix(m) later puts the owner's matrix back on top.
  seam.PopMatrix();
  seam.PushMatrix();

  float t = effectTime_;
  Matrix4f previous = mesh.worldMatrixWithOffset;
  float previous_angle = t * pathSpeed + pathPhase, previous_radius = pathRadius;
  // Fewer drawn segments still span the whole duration. At effect time 10, a duration of 1 and 5
  // segments sample 9.8, 9.6, 9.4, 9.2 and 9.0.
  const float step = trailDuration / static_cast<float>(segments);
  seam.Enable(DrawingSeam::kColorMaterial);
  seam.ColorMaterial(DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse);
  seam.Disable(DrawingSeam::kTexture2D);
  seam.LineWidth(DrawnLineWidth(seam, lineWidth));
  seam.Begin(DrawingSeam::kLines);
  seam.Normal(facing.x, facing.y, facing.z);
  for (int32_t i = 0; i < segments; ++i) {
    t -= step;
    RefreshOwnerAt(mesh, t);
    // A copy, since the next refresh changes the mesh's matrix while this one is still needed as
    // previous.
    const Matrix4f current = mesh.worldMatrixWithOffset;
    // Read after RefreshOwnerAt, whose controllers may have set the path parameters for time t.
    const float current_angle = t * pathSpeed + pathPhase, current_radius = pathRadius;
    const Vector3f from = PathOffset(pathKind, previous_angle, previous_radius);
    const Vector3f to = PathOffset(pathKind, current_angle, current_radius);
    // Five segments get alphas 1, 0.8, 0.6, 0.4 and 0.2, the newest being opaque.
    seam.Color(color.r, color.g, color.b, 1.0f - static_cast<float>(i) / static_cast<float>(segments));
    for (const DistinctPointList::Point& point : Points().Points()) {
      const Vector3f p = DistinctPointList::PositionOf(mesh, point.vertex);
      const Vector3f a = previous.TransformPoint(from + p), b = current.TransformPoint(to + p);
      seam.Vertex(a.x, a.y, a.z);
      seam.Vertex(b.x, b.y, b.z);
    }
    previous = current;
    previous_angle = current_angle;
    previous_radius = current_radius;
  }
  seam.End();
  // Everything the samples moved goes back to the effect time, while the
  // busy flag still keeps this effect's time where it is.
  RefreshOwnerAt(mesh, effectTime_);
  seam.LoadMatrix(m);
  seam.PopAttributes();
  busy_ = false;
}

bool EffectBillboardWithTrail::Draw() {
  DrawingSeam* seam = DrawingSeam::Current();
  TriMesh* mesh = ObjectCast<TriMesh>(GetOwner());
  if (seam == nullptr || mesh == nullptr) return true;
  RefreshPoints(*mesh);
  float m[16];
  // Read before the trail replaces the matrix: m turns the quads, gives the lines their normal and
  // restores the stack's top.
  seam->GetFloats(DrawingSeam::kModelviewMatrix, m);
  FillBuffer(*mesh, m);
  DrawTrail(*seam, *mesh, m);
  quads_.Draw(*seam);
  return true;
}
