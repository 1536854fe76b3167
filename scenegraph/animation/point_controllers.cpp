/*
 * Moves a point set and its points by the controller time, and stores the speeds and axes that
 * drive them. SetObject and ReadMotionPart size the per-point arrays through the virtual
 * Reallocate, so the particle class gets its extra array at the same count. Update turns the
 * mapped time into a step against elapsed_ and hands it to the virtual system and point steps; the
 * particle overrides change sizes first and then run the shared motion. In the stream the point
 * count comes before the arrays it sizes, and the particle size values follow the shared part.
 */
#include "scenegraph/animation/point_controllers.h"

#include <algorithm>

#include "scenegraph/animation/stored_counts.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/polypoint.h"

QB_OBJECT_ENROLL(PointController)
QB_OBJECT_ENROLL(ParticleController)

namespace {

// Stored bytes per point: two speeds and two axes; the particle adds a size change.
constexpr int32_t kPointBytes = 32;
// Two speeds of 4 bytes and two axes of 12 make 32; the size change adds 4. These figures feed
// both the count check on reading and the byte totals below, so a new per-point array has to
// change them too.
constexpr int32_t kParticleBytes = 36;

// One field list serves reading, writing and the byte total, which keeps the three in the same
// order.
template <class C>
constexpr auto SystemFields() {
  return StreamFields(&C::systemLinearSpeed, &C::systemAngularSpeed, &C::systemLinearAxis, &C::systemAngularAxis);
}

// Fills the vector at its present size, so Reallocate has to run first. The elements are read as
// one flat run of floats, 15 for 5 vectors, which relies on Vector3f holding just x, y and z. An
// empty vector has no element 0 to point at, so the result is then only the state of the stream.
bool ReadVectors(ObjectStream& stream, std::vector<Vector3f>& values) {
  if (values.empty()) return !stream.Failed();
  return stream.ReadFloats(&values[0].x, 3 * static_cast<int32_t>(values.size()));
}

void WriteVectors(ObjectStream& stream, const std::vector<Vector3f>& values) {
  if (!values.empty()) stream.WriteFloats(&values[0].x, 3 * static_cast<int32_t>(values.size()));
}

bool ReadValues(ObjectStream& stream, std::vector<float>& values) {
  if (values.empty()) return !stream.Failed();
  return stream.ReadFloats(values.data(), static_cast<int32_t>(values.size()));
}

void WriteValues(ObjectStream& stream, const std::vector<float>& values) {
  if (!values.empty()) stream.WriteFloats(values.data(), static_cast<int32_t>(values.size()));
}

// The turn of the normal, made unit length; a zero normal stays zero.
void TurnNormal(Vector3f& normal, const Vector3f& axis, float angle) {
  normal = Matrix3f::FromAxisAngle(axis, angle) * normal;
  normal.Normalize();
}

}  // namespace

// The reallocation puts speeds and axes back to their defaults, so motion values have to be set
// after the object, not before.
template <class Target>
void PointMotionController<Target>::SetObject(Object* object) {
  Controller::SetObject(object);
  const Geometry* geometry = ObjectCast<Geometry>(object);
  Reallocate(geometry ? geometry->vertexQuantity : 0);
}

template <class Target>
bool PointMotionController<Target>::Update(float time) {
  // Leaving here does not touch elapsed_, so the first update after a pause covers the whole gap
  // in one step.
  if (!active || MovedSet() == nullptr) return false;
  const float t = MapAppTime(time);
  // Negative when the mapped time goes back: from 2.0 to 0.5 the step is -1.5, which takes back
  // that much linear motion.
  const float dt = t - elapsed_;
  elapsed_ = t;
  if (dt == 0.0f) return false;
  UpdateSystemMotion(dt);
  UpdatePointMotion(dt);
  return false;
}

template <class Target>
void PointMotionController<Target>::Reallocate(int32_t count) {
  systemLinearSpeed = systemAngularSpeed = 0.0f;
  systemLinearAxis = systemAngularAxis = Vector3f::UNIT_Z;
  // Clamped before the cast, since a negative count would turn into a huge size_t.
  const size_t n = static_cast<size_t>(std::max(count, 0));
  pointLinearSpeeds.assign(n, 0.0f);
  pointAngularSpeeds.assign(n, 0.0f);
  pointLinearAxes.assign(n, Vector3f::UNIT_Z);
  pointAngularAxes.assign(n, Vector3f::UNIT_Z);
  elapsed_ = 0.0f;
}

template <class Target>
Target* PointMotionController<Target>::MovedSet() const {
  return ObjectCast<Target>(GetObject());
}

template <class Target>
int32_t PointMotionController<Target>::MovedCount(const Target& set) const {
  // The smallest limit wins: 10 active points, 8 array entries and 12 usable vertices move 8
  // points. The outer maximum turns a negative active quantity into 0.
  return std::max(0, std::min({set.activeQuantity, PointCount(), set.UsableVertexCount()}));
}

template <class Target>
void PointMotionController<Target>::UpdateSystemMotion(float dt) {
  Target* set = MovedSet();
  if (set == nullptr) return;
  set->localTranslate += (dt * systemLinearSpeed) * systemLinearAxis;
  // The turn goes on the parent side of the old rotation.
  const Matrix3f turn = Matrix3f::FromAxisAngle(systemAngularAxis, dt * systemAngularSpeed);
  set->localRotate = Quaternion::FromMatrix3(turn * set->localRotate.ToMatrix3());
}

template <class Target>
void PointMotionController<Target>::UpdatePointMotion(float dt) {
  Target* set = MovedSet();
  // A set whose position link named no record has no points to move.
  if (set == nullptr || !set->vertices) return;
  const int32_t m = MovedCount(*set);
  Vector3f* positions = set->vertices->GetArray();
  // With dt 0.5, speed 2 and axis (0, 0, 1) a point moves by 1 along z. The axis is not normalized
  // here, so its length scales the speed.
  for (int32_t i = 0; i < m; ++i) positions[i] += (dt * pointLinearSpeeds[i]) * pointLinearAxes[i];
  Vector3f* normals = set->GetNormalArray();
  if (normals == nullptr) return;
  // The normals have their own count, which may be smaller than the number of moved positions.
  const int32_t turned = std::min(m, set->normals->GetCount());
  for (int32_t i = 0; i < turned; ++i) TurnNormal(normals[i], pointAngularAxes[i], dt * pointAngularSpeeds[i]);
}

template <class Target>
void PointMotionController<Target>::ReadMotionPart(ObjectStream& stream, LinkRecord& record, int32_t per_point) {
  Controller::StreamIn(stream, record);
  SystemFields<PointMotionController<Target>>().Read(stream, *this);
  // The stored system values outlive the reallocation.
  const float linear = systemLinearSpeed, angular = systemAngularSpeed;
  const Vector3f linear_axis = systemLinearAxis, angular_axis = systemAngularAxis;
  int32_t count = 0;
  ReadCountOrNone(stream, count, per_point);
  // Virtual, so for a particle controller this also sizes pointSizeChanges, which its StreamIn
  // fills after this part. It also sets elapsed_ to 0, so the first update after a load steps over
  // the full mapped time.
  Reallocate(count);
  systemLinearSpeed = linear;
  systemAngularSpeed = angular;
  systemLinearAxis = linear_axis;
  systemAngularAxis = angular_axis;
  ReadValues(stream, pointLinearSpeeds);
  ReadValues(stream, pointAngularSpeeds);
  ReadVectors(stream, pointLinearAxes);
  ReadVectors(stream, pointAngularAxes);
}

template <class Target>
void PointMotionController<Target>::WriteMotionPart(ObjectStream& stream) const {
  Controller::StreamOut(stream);
  SystemFields<PointMotionController<Target>>().Write(stream, *this);
  // The arrays' own count: the geometry may have changed since they were made.
  stream.WriteInt32(PointCount());
  WriteValues(stream, pointLinearSpeeds);
  WriteValues(stream, pointAngularSpeeds);
  WriteVectors(stream, pointLinearAxes);
  WriteVectors(stream, pointAngularAxes);
}

template <class Target>
int32_t PointMotionController<Target>::MotionPartBytes() const {
  return Controller::StreamBytes() + SystemFields<PointMotionController<Target>>().kBytes + 4 +
         kPointBytes * PointCount();
}

// The member templates are defined only in this source file, and the header declares these two
// instances extern. A further Target needs a line in both places.
template class PointMotionController<Polypoint>;
template class PointMotionController<Particles>;

// --- PointController ---

void PointController::StreamIn(ObjectStream& stream, LinkRecord& record) { ReadMotionPart(stream, record, kPointBytes); }

void PointController::StreamOut(ObjectStream& stream) const { WriteMotionPart(stream); }

int32_t PointController::StreamBytes() const { return MotionPartBytes(); }

int32_t PointController::MemoryBytes() const {
  return ObjectMemoryBytes<PointController>(*this) + kPointBytes * PointCount();
}

DumpTree* PointController::BuildDumpTree(bool expand) { return DumpPart<PointController, Controller>(this, expand); }

// --- ParticleController ---

void ParticleController::Reallocate(int32_t count) {
  // The base call sizes the arrays that PointCount reports; the size changes must match that
  // count, because the byte totals multiply by it.
  PointMotionController<Particles>::Reallocate(count);
  systemSizeChange = 0.0f;
  pointSizeChanges.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
}

void ParticleController::UpdateSystemMotion(float dt) {
  // An adjustment of 0.2 with a change of -1 and dt 0.5 would reach -0.3 and is held at 0.
  if (Particles* set = MovedSet()) set->sizeAdjust = std::max(set->sizeAdjust + dt * systemSizeChange, 0.0f);
  PointMotionController<Particles>::UpdateSystemMotion(dt);
}

void ParticleController::UpdatePointMotion(float dt) {
  if (Particles* set = MovedSet()) {
    // The sizes are a separate array that may be shorter than the moved points, so it limits the
    // loop as well.
    const int32_t m = std::min(MovedCount(*set), static_cast<int32_t>(set->sizes.size()));
    for (int32_t i = 0; i < m; ++i) set->sizes[static_cast<size_t>(i)] += dt * pointSizeChanges[static_cast<size_t>(i)];
  }
  PointMotionController<Particles>::UpdatePointMotion(dt);
}

// Between the motion part and the particles' size changes.
constexpr auto kSizeFields = StreamFields(&ParticleController::systemSizeChange);

void ParticleController::StreamIn(ObjectStream& stream, LinkRecord& record) {
  ReadMotionPart(stream, record, kParticleBytes);
  kSizeFields.Read(stream, *this);
  // Streams before 1.04 carry four bytes of no meaning here.
  if (stream.GetVersion().Number() < 104) {
    // Read only to move past them, so that the size changes below start at the right byte.
    uint8_t unused[4];
    stream.ReadBytes(unused, 4);
  }
  ReadValues(stream, pointSizeChanges);
}

void ParticleController::StreamOut(ObjectStream& stream) const {
  WriteMotionPart(stream);
  kSizeFields.Write(stream, *this);
  WriteValues(stream, pointSizeChanges);
}

// Counts the layout StreamOut writes, which has no room for the four extra bytes of older streams.
int32_t ParticleController::StreamBytes() const { return MotionPartBytes() + kSizeFields.kBytes + 4 * PointCount(); }

int32_t ParticleController::MemoryBytes() const {
  return ObjectMemoryBytes<ParticleController>(*this) + kParticleBytes * PointCount();
}

DumpTree* ParticleController::BuildDumpTree(bool expand) {
  return DumpPart<ParticleController, Controller>(this, expand);
}
