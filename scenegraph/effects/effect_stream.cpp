#include "scenegraph/effects/effect_stream.h"

#include <algorithm>
#include <cmath>

#include "platform/quit_signals.h"
#include "platform/random.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/spatial.h"

namespace {

using E = EffectStream;
constexpr int32_t kFirst = E::kFirstParameterId;
constexpr auto kStreamFields = StreamFields(
    Published(kFirst + 0, Dumped("flares =", &E::flares)), Published(kFirst + 1, Dumped("speed =", &E::speed)),
    Published(kFirst + 2, Dumped("size x =", &E::sizeX)), Published(kFirst + 3, Dumped("size y =", &E::sizeY)),
    Published(kFirst + 4, Dumped("length =", &E::length)), Published(kFirst + 5, Dumped("radius =", &E::radius)),
    Published(kFirst + 6, Dumped("threads =", &E::threads)), Published(kFirst + 7, Dumped("angle =", &E::angle)),
    Published(kFirst + 8, Dumped("time scale =", &E::timeScale)),
    Published(kFirst + 9, Dumped("time shift =", &E::timeShift)), Published(E::WIDTH_SCALE_PARAMETER, &E::widthScale),
    Published(E::HEIGHT_SCALE_PARAMETER, &E::heightScale), Published(E::SPREAD_SCALE_PARAMETER, &E::spreadScale),
    Published(E::COLOR_PARAMETER, &E::color), Published(E::ALPHA_PARAMETER, &E::alpha));
static_assert(kStreamFields.kBytes == 68);

// Where each thread starts, in hundredths of the radius.
constexpr Vector3f kThreadStarts[EffectStream::kMaxThreads] = {
    {-4, 0, -3},  {18, 0, 0},   {-22, 0, -6}, {-2, 0, -18}, {1, 0, 8},    {-11, 0, 17}, {10, 0, 29},  {24, 0, -18},
    {-31, 0, 8},  {-15, 0, -23}, {-9, 0, 34}, {30, 0, -6},  {-29, 0, -21}, {27, 0, 20}, {-24, 0, 18}, {2, 0, -31},
};

constexpr float kInverseRandomMax = 1.0f / 32767.0f;

// A value in [-r, r], in single precision as the layout was made.
float Spread(float r) { return static_cast<float>(platform::draw()) * r * 2.0f * kInverseRandomMax - r; }

}  // namespace

bool EffectStream::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<EffectStream>, &CreateDefault, &ConstructObject<EffectStream>});
}

Object* EffectStream::CreateDefault() { return new EffectStream; }

EffectStream::EffectStream() : seed_(static_cast<uint32_t>(platform::draw())) { kStreamFields.Publish(*this); }

QB_STREAM_FIELDS_ONLY(EffectStream, EffectState, kStreamFields)

int32_t EffectStream::MemoryBytes() const { return ObjectMemoryBytes<EffectStream>(*this); }

QB_STREAM_DUMP_ONLY(EffectStream, EffectState, kStreamFields)

bool EffectStream::Update(float time) {
  EffectState::Update(time);
  effectTime_ = time;
  return true;
}

bool EffectStream::Draw() {
  DrawingSeam* seam = DrawingSeam::Current();
  Spatial* owner = ObjectCast<Spatial>(GetOwner());
  // Flares wrap at the length in hundredths; a length that holds none of
  // them (or is not a number) has nowhere to put a flare.
  const double wrap = std::trunc(static_cast<double>(length * 100.0f));
  if (seam == nullptr || owner == nullptr || !(std::fabs(wrap) >= 1.0)) return false;

  seam->PushAttributes(DrawingSeam::kEnableBit | DrawingSeam::kLightingBit | DrawingSeam::kLineBit |
                       DrawingSeam::kCurrentBit);
  float m[16];
  seam->GetFloats(DrawingSeam::kModelviewMatrix, m);
  Vector3f right(m[0], m[4], m[8]);
  Vector3f up(m[1], m[5], m[9]);
  const Vector3f normal = right.Cross(up);
  if (angle != 0.0f) {
    const float h = angle * 0.01745329252f * 0.5f;
    // Not normalised: the view axis is as long as the view matrix makes it.
    const Matrix3f roll = Quaternion(std::cos(h), normal * std::sin(h)).ToMatrix3();
    right = roll.MultiplyVector(right);
    up = roll.MultiplyVector(up);
  }
  const float hx = sizeX * 0.5f;
  const float hy = sizeY * 0.5f;

  VindController* const tracks[] = {
      FindVindController(WIDTH_SCALE_PARAMETER), FindVindController(HEIGHT_SCALE_PARAMETER),
      FindVindController(SPREAD_SCALE_PARAMETER), FindVindController(COLOR_PARAMETER),
      FindVindController(ALPHA_PARAMETER),
  };
  ColorRGB base(1.0f, 1.0f, 1.0f);
  {
    const CountedRef<RenderState> state = owner->StateOfKind(RenderState::MATERIAL);
    if (const auto* material = ObjectCast<MaterialState>(state.Get())) base = material->diffuse;
  }

  seam->Enable(DrawingSeam::kColorMaterial);
  seam->ColorMaterial(DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse);
  seam->Begin(DrawingSeam::kQuads);
  platform::seed(seed_);
  // Scaled into a copy: the table is shared by every stream.
  Vector3f starts[kMaxThreads];
  for (int32_t i = 0; i < kMaxThreads; ++i) starts[i] = kThreadStarts[i] * (radius * 0.01f);
  const float t = timeScale * effectTime_ + timeShift;
  const int32_t thread_count = std::min(threads, kMaxThreads);
  const int32_t flare_count = std::min(flares, kMaxFlares);
  for (int32_t i = 0; i < thread_count; ++i) {
    const Vector3f& start = starts[i];
    // A quit request ends the frame: the flares drawn so far close the list.
    if (platform::quit_signal_received()) break;
    for (int32_t j = 0; j < flare_count; ++j) {
      float x = Spread(radius);
      float y = Spread(radius);
      const float d = static_cast<float>(platform::draw()) * length * kInverseRandomMax;
      x = x + std::sin(d + t);
      y = y + std::cos(static_cast<float>(j) * PI + t);
      // The travelled distance in hundredths, wrapped at the length; in
      // double so that no time overflows the conversion. The remainder's
      // sign follows the distance (a negative one clamps to the start), and
      // an infinite distance or a time that is not a number has none.
      const double travelled = std::trunc(static_cast<double>((d + t * speed) * 100.0f));
      double wrapped = std::fmod(travelled, wrap);
      if (std::isnan(wrapped)) wrapped = 0.0;
      const float z = static_cast<float>(wrapped * 0.01);
      float f = z / length;
      f = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
      for (VindController* track : tracks) {
        if (track) track->Update(track->minTime + (track->maxTime - track->minTime) * f);
      }
      const Vector3f centre(x * spreadScale + start.x, y * spreadScale + start.y, z + start.z);
      seam->Normal(normal.x, normal.y, normal.z);
      seam->Color(base.r * color.r, base.g * color.g, base.b * color.b, alpha);
      const Vector3f w = right * hx * widthScale;
      const Vector3f h = up * hy * heightScale;
      const Vector3f corners[4] = {centre - w - h, centre + w - h, centre + w + h, centre - w + h};
      constexpr float kCornerTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k = 0; k < 4; ++k) {
        seam->TexCoord(kCornerTexCoords[k][0], kCornerTexCoords[k][1]);
        seam->Vertex(corners[k].x, corners[k].y, corners[k].z);
      }
    }
  }
  seam->End();
  seam->PopAttributes();
  return true;
}
