/*
 * Builds random splines from a seeded generator, samples them into point arrays and draws those
 * arrays as line strips that fade along their length. Each draw starts in BeginDraw, which
 * compares the current parameters with a snapshot of the last build and then rebuilds, resamples
 * or reuses the curves. When it returns a seam, the attributes are still pushed, so both Draw
 * methods have to pop them. The field hands DrawBlendedStrip one sample array per curve, while the
 * morph hands it two neighbouring arrays and a weight.
 */
#include "scenegraph/effects/effect_tcb_curves.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/effects/line_width.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// The order sets both the parameter numbers and the stream layout. These fourteen fields take
// offsets 0 to 13, which is why MORPH_PARAMETER sits at 14; a field inserted here shifts those
// after it.
constexpr auto kCurveFields = PublishedFrom(
    EffectState::kFirstParameterId, &TCBCurveEffect::layout, &TCBCurveEffect::curveCount, &TCBCurveEffect::segments,
    &TCBCurveEffect::boxSizeX, &TCBCurveEffect::boxSizeY, &TCBCurveEffect::boxSizeZ, &TCBCurveEffect::tension,
    &TCBCurveEffect::continuity, &TCBCurveEffect::bias, &TCBCurveEffect::seed, &TCBCurveEffect::samples,
    &TCBCurveEffect::sampleStart, &TCBCurveEffect::sampleEnd, &TCBCurveEffect::lineWidth);
static_assert(kCurveFields.kBytes == 56);
constexpr auto kMorphFields =
    StreamFields(Published(EffectTCBCurveMorph::MORPH_PARAMETER, &EffectTCBCurveMorph::morph));

constexpr float kInverseRandomMax = 1.0f / 32767.0f;

// A value in [-s/2, s/2].
float BoxRandom(float s) { return static_cast<float>(platform::draw()) * kInverseRandomMax * s - s * 0.5f; }

}  // namespace

// The snapshot's floats have no initialisers of their own, so they are filled here with values no
// ordinary parameter holds. Together with the -1 integers they make the first BeginDraw see a
// difference and build.
TCBCurveEffect::TCBCurveEffect() : sampledStart_(MAX_FLOAT), sampledEnd_(MAX_FLOAT) {
  built_.boxSizeX = built_.boxSizeY = built_.boxSizeZ = MAX_FLOAT;
  built_.tension = built_.continuity = built_.bias = MAX_FLOAT;
  kCurveFields.Publish(*this);
}

TCBCurveEffect::~TCBCurveEffect() = default;

bool TCBCurveEffect::Update(float time) {
  EffectState::Update(time);
  effectTime_ = time;
  return true;
}

const TCBCurve* TCBCurveEffect::CurveAt(int32_t i) const {
  return i >= 0 && i < CurveCount() ? curves_[static_cast<size_t>(i)].get() : nullptr;
}

const Vector3f* TCBCurveEffect::SamplesOf(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(samples_.size()) ? samples_[static_cast<size_t>(i)].get() : nullptr;
}

// The list is made once, at the first draw with a seam, and holds vertex indices. KeyPosition
// looks up the positions, so moved vertices show at the next rebuild, not before.
void TCBCurveEffect::SetUpFromOwner() {
  if (const TriMesh* mesh = ObjectCast<TriMesh>(GetOwner())) {
    points_.Build(*mesh);
  } else {
    points_.Clear();
  }
}

Vector3f TCBCurveEffect::KeyPosition(int32_t c, int32_t j, int32_t n, float t) const {
  // The vertex layouts join two points of the list; their middles are box
  // randoms like every other key.
  if ((layout == VERTEX_PAIR || layout == VERTEX_CHAIN) && (j == 0 || j == n)) {
    const int32_t m = points_.Size();
    // Needs a non-empty list, which BuildCurves checks first. With 5 points and 10 curves,
    // VERTEX_PAIR gives k = 10 % 5 = 0, so every curve joins points 0 and 1; in VERTEX_CHAIN curve
    // 4 joins point 4 to point 0.
    const int32_t k = (layout == VERTEX_PAIR ? curveCount : c) % m;
    const int32_t entry = j == 0 ? k : (k + 1) % m;
    const TriMesh* mesh = ObjectCast<TriMesh>(GetOwner());
    return mesh ? DistinctPointList::PositionOf(*mesh, points_[entry].vertex) : Vector3f::ZERO;
  }
  // A fan's box grows with the key time: at t = 0 it has no size, which puts the first key at the
  // origin, and half way along it has half its extent.
  const float scale = layout == FAN ? t : 1.0f;
  // The draws are separate statements in the order z, y, x. Reordering them gives other curves for
  // the same seed.
  const float z = BoxRandom(boxSizeZ * scale);
  const float y = BoxRandom(boxSizeY * scale);
  const float x = BoxRandom(boxSizeX * scale);
  return Vector3f(x, y, z);
}

bool TCBCurveEffect::BuildCurves() {
  curves_.clear();
  samples_.clear();
  // Reseeding makes equal parameters give equal curves. The generator is shared, so whoever draws
  // next continues from this sequence.
  platform::seed(static_cast<uint32_t>(seed));
  ++builds_;
  if (curveCount < 1 || segments < 3 || layout < BOX || layout > VERTEX_CHAIN) return false;
  if ((layout == VERTEX_PAIR || layout == VERTEX_CHAIN) && points_.Empty()) return false;
  // Counted in 64 bits so that large parameters cannot overflow before the limits are tested. The
  // defaults give 10 * 9 = 90 keys and 10 * 50 = 500 points.
  const int64_t keys = int64_t{curveCount} * (int64_t{segments} + 1);
  const int64_t points = int64_t{curveCount} * std::max<int64_t>(samples, 0);
  if (keys > kMaxKeys || points > kMaxPoints) return false;

  const int32_t n = segments;
  const auto step = static_cast<float>(1.0 / n);
  curves_.reserve(static_cast<size_t>(curveCount));
  for (int32_t c = 0; c < curveCount; ++c) {
    auto times = std::make_unique<float[]>(static_cast<size_t>(n) + 1);
    auto positions = std::make_unique<Vector3f[]>(static_cast<size_t>(n) + 1);
    auto tensions = std::make_unique<float[]>(static_cast<size_t>(n) + 1);
    auto continuities = std::make_unique<float[]>(static_cast<size_t>(n) + 1);
    auto biases = std::make_unique<float[]>(static_cast<size_t>(n) + 1);
    float t = 0.0f;
    for (int32_t j = 0; j <= n; ++j) {
      // Times are summed, not computed as j / n. Eight segments step by exactly 0.125 and end on
      // 1; a step that is not exact in binary can end a rounding error away.
      if (j > 0) t += step;
      times[j] = t;
      positions[j] = KeyPosition(c, j, n, t);
      tensions[j] = tension;
      continuities[j] = continuity;
      biases[j] = bias;
    }
    curves_.push_back(std::make_unique<TCBCurve>(n, std::move(times), std::move(positions), std::move(tensions),
                                                 std::move(continuities), std::move(biases)));
  }
  // Sized even when samples is zero or less; the entries then stay null and SamplesOf returns null
  // for them.
  samples_.resize(curves_.size());
  if (samples > 0) {
    for (auto& array : samples_) array = std::make_unique<Vector3f[]>(static_cast<size_t>(samples));
  }
  return true;
}

// Writes samples points into arrays that BuildCurves sized, so samples must still have the value
// of the last build. BeginDraw ensures this because samples is part of the snapshot.
void TCBCurveEffect::SampleCurves() {
  ++samplings_;
  if (samples < 2) return;
  for (size_t i = 0; i < curves_.size() && i < samples_.size(); ++i) {
    if (samples_[i]) curves_[i]->SamplePositions(sampleStart, sampleEnd, samples, samples_[i].get());
  }
}

// The values fill BuiltFrom by position, so the order must match its members. The sample range is
// left out because it needs only a resampling, and the line width because it is set on every draw.
TCBCurveEffect::BuiltFrom TCBCurveEffect::Current() const {
  return {layout, curveCount, segments, boxSizeX, boxSizeY, boxSizeZ, tension, continuity, bias, seed, samples};
}

DrawingSeam* TCBCurveEffect::BeginDraw() {
  DrawingSeam* seam = DrawingSeam::Current();
  if (seam == nullptr) return nullptr;
  // Has to come before the build, since the vertex layouts are refused while the list is empty.
  if (!setUp_) {
    SetUpFromOwner();
    setUp_ = true;
  }
  // Floats compare as floats: a value that is not a number rebuilds each time.
  const BuiltFrom now = Current();
  if (!(now == built_)) {
    // The result is not needed: refused parameters leave no curves, and recording them below keeps
    // the build from being tried again until one changes.
    BuildCurves();
    built_ = now;
    SampleCurves();
    sampledStart_ = sampleStart;
    sampledEnd_ = sampleEnd;
  } else if (sampleStart != sampledStart_ || sampleEnd != sampledEnd_) {
    SampleCurves();
    sampledStart_ = sampleStart;
    sampledEnd_ = sampleEnd;
  }

  seam->PushAttributes(DrawingSeam::kEnableBit | DrawingSeam::kLineBit | DrawingSeam::kCurrentBit);
  if (const Spatial* owner = GetOwner()) {
    const CountedRef<RenderState> state = owner->StateOfKind(RenderState::MATERIAL);
    // Without a material the last colour found stays in force, white at first.
    if (const auto* material = ObjectCast<MaterialState>(state.Get())) lineColor_ = material->diffuse;
  }
  seam->Enable(DrawingSeam::kColorMaterial);
  seam->ColorMaterial(DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse);
  seam->LineWidth(DrawnLineWidth(*seam, lineWidth));
  return seam;
}

void TCBCurveEffect::DrawBlendedStrip(DrawingSeam& seam, const Vector3f* a, const Vector3f* b, float f) const {
  // With 50 samples the step is 0.02, so the last point still has alpha 0.02. Callers make sure
  // that samples is above 1, which also keeps this division valid.
  const float fade = static_cast<float>(1.0 / samples);
  float alpha = 1.0f;
  seam.Begin(DrawingSeam::kLineStrip);
  for (int32_t k = 0; k < samples; ++k) {
    const Vector3f p = b ? a[k] * (1.0f - f) + b[k] * f : a[k];
    seam.Color(lineColor_.r, lineColor_.g, lineColor_.b, alpha);
    seam.Vertex(p.x, p.y, p.z);
    alpha -= fade;
  }
  seam.End();
}

// --- the field ---

bool EffectTCBCurveField::EnrollFactory() {
  return EnrollFactoryEntry(TYPE,
                            {&ReadNewObject<EffectTCBCurveField>, &CreateDefault, &ConstructObject<EffectTCBCurveField>});
}

Object* EffectTCBCurveField::CreateDefault() { return new EffectTCBCurveField; }

QB_STREAM_FIELDS_ONLY(EffectTCBCurveField, EffectState, kCurveFields)

int32_t EffectTCBCurveField::MemoryBytes() const { return ObjectMemoryBytes<EffectTCBCurveField>(*this); }

DumpTree* EffectTCBCurveField::BuildDumpTree(bool expand) {
  return DumpPart<EffectTCBCurveField, EffectState>(this, expand);
}

bool EffectTCBCurveField::Draw() {
  DrawingSeam* seam = BeginDraw();
  // Nothing was pushed in this case, so nothing may be popped.
  if (seam == nullptr) return true;
  if (samples > 1) {
    for (int32_t i = 0; i < CurveCount(); ++i) {
      if (const Vector3f* points = SamplesOf(i)) DrawBlendedStrip(*seam, points, nullptr, 0.0f);
    }
  }
  seam->PopAttributes();
  return true;
}

// --- the morph ---

bool EffectTCBCurveMorph::EnrollFactory() {
  return EnrollFactoryEntry(TYPE,
                            {&ReadNewObject<EffectTCBCurveMorph>, &CreateDefault, &ConstructObject<EffectTCBCurveMorph>});
}

Object* EffectTCBCurveMorph::CreateDefault() { return new EffectTCBCurveMorph; }

EffectTCBCurveMorph::EffectTCBCurveMorph() { kMorphFields.Publish(*this); }

// Base, curve fields, then morph: StreamOut writes in this same order and StreamBytes adds up the
// same three parts, so the three methods must change together.
void EffectTCBCurveMorph::StreamIn(ObjectStream& stream, LinkRecord& record) {
  EffectState::StreamIn(stream, record);
  kCurveFields.Read(stream, *this);
  kMorphFields.Read(stream, *this);
}

void EffectTCBCurveMorph::StreamOut(ObjectStream& stream) const {
  EffectState::StreamOut(stream);
  kCurveFields.Write(stream, *this);
  kMorphFields.Write(stream, *this);
}

int32_t EffectTCBCurveMorph::StreamBytes() const {
  return EffectState::StreamBytes() + kCurveFields.kBytes + kMorphFields.kBytes;
}

int32_t EffectTCBCurveMorph::MemoryBytes() const { return ObjectMemoryBytes<EffectTCBCurveMorph>(*this); }

DumpTree* EffectTCBCurveMorph::BuildDumpTree(bool expand) {
  return DumpPart<EffectTCBCurveMorph, EffectState>(this, expand);
}

bool EffectTCBCurveMorph::Draw() {
  DrawingSeam* seam = BeginDraw();
  if (seam == nullptr) return true;
  const int32_t n = CurveCount();
  if (n > 0 && samples > 1 && std::isfinite(morph)) {
    // floor(m) reduced into 0 .. N - 1 also for negative m, in double so
    // that no morph overflows the index.
    const double whole = std::floor(static_cast<double>(morph));
    // The inner remainder keeps the sign of whole, so n is added and the remainder taken again.
    // With 10 curves a morph of -0.25 has whole = -1, giving -1, then 9: curve 9 blends toward
    // curve 0 with f = 0.75.
    const double reduced = std::fmod(std::fmod(whole, n) + n, n);
    const auto i = static_cast<int32_t>(reduced);
    // The last curve wraps to the first; a single curve is blended with itself.
    const int32_t j = i + 1 == n ? 0 : i + 1;
    const auto f = static_cast<float>(morph - whole);
    const Vector3f* a = SamplesOf(i);
    const Vector3f* b = SamplesOf(j);
    if (a && b) DrawBlendedStrip(*seam, a, b, f);
  }
  seam->PopAttributes();
  return true;
}
