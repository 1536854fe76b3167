#include "scenegraph/effects/effect_metaballs.h"

#include <new>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/effects/metaball_tables.h"
#include "scenegraph/scene/drawing_seam.h"

bool MetaballGrid::Allocate(int32_t x, int32_t y, int32_t z) {
  Clear();
  if (x < 1 || y < 1 || z < 1) return false;
  // 64-bit products: streamed or animated counts must not wrap to a small
  // block.
  const int64_t cells = int64_t(x) * y * z;
  if (cells > kMaxCells) return false;
  const int64_t points = (int64_t(x) + 1) * (int64_t(y) + 1) * (int64_t(z) + 1);
  points_.reset(new (std::nothrow) MetaballPoint[static_cast<size_t>(points)]);
  cells_.reset(new (std::nothrow) int32_t[static_cast<size_t>(8 * cells)]);
  if (!points_ || !cells_) {
    Clear();
    return false;
  }
  pointCapacity_ = pointCount_ = points;
  cellCapacity_ = cellCount_ = cells;
  ++allocations_;
  return true;
}

void MetaballGrid::Clear() {
  points_.reset();
  cells_.reset();
  pointCount_ = cellCount_ = pointCapacity_ = cellCapacity_ = 0;
}

bool MetaballGrid::Build(int32_t nx, int32_t ny, int32_t nz, float sx, float sy, float sz) {
  if (nx < 1 || ny < 1 || nz < 1) return false;
  const int64_t cells = int64_t(nx) * ny * nz;
  const int64_t points = (int64_t(nx) + 1) * (int64_t(ny) + 1) * (int64_t(nz) + 1);
  if (cells > cellCapacity_ || points > pointCapacity_) return false;
  const auto at = [ny, nz](int32_t i, int32_t j, int32_t k) {
    return static_cast<int32_t>((int64_t(i) * (ny + 1) + j) * (nz + 1) + k);
  };
  for (int32_t i = 0; i <= nx; ++i) {
    for (int32_t j = 0; j <= ny; ++j) {
      for (int32_t k = 0; k <= nz; ++k) {
        MetaballPoint& p = points_[at(i, j, k)];
        p.position[0] = sx * static_cast<float>(i) / static_cast<float>(nx) - sx / 2;
        p.position[1] = sy * static_cast<float>(j) / static_cast<float>(ny) - sy / 2;
        p.position[2] = sz * static_cast<float>(k) / static_cast<float>(nz) - sz / 2;
      }
    }
  }
  int32_t* corner = cells_.get();
  for (int32_t i = 0; i < nx; ++i) {
    for (int32_t j = 0; j < ny; ++j) {
      for (int32_t k = 0; k < nz; ++k) {
        const int32_t cell[8] = {at(i, j, k),     at(i, j, k + 1),     at(i, j + 1, k + 1),     at(i, j + 1, k),
                                 at(i + 1, j, k), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1), at(i + 1, j + 1, k)};
        for (int32_t c : cell) *corner++ = c;
      }
    }
  }
  pointCount_ = points;
  cellCount_ = cells;
  ++layouts_;
  return true;
}

void MetaballGrid::Polygonise(float iso, DrawingSeam& seam) const {
  struct EdgeVertex {
    float position[3];
    float normal[3];
  };
  EdgeVertex scratch[12];
  seam.Begin(DrawingSeam::kTriangles);
  for (int64_t cell = 0; cell < cellCount_; ++cell) {
    const int32_t* corners = CellCorners(cell);
    int32_t index = 0;
    for (int32_t c = 0; c < 8; ++c) {
      if (points_[corners[c]].value < iso) index |= 1 << c;
    }
    const uint16_t mask = metaball_tables::kEdgeMasks[index];
    if (mask == 0) continue;
    for (int32_t e = 0; e < 12; ++e) {
      if ((mask & (1 << e)) == 0) continue;
      const MetaballPoint& a = points_[corners[metaball_tables::kEdgeCorners[e][0]]];
      const MetaballPoint& b = points_[corners[metaball_tables::kEdgeCorners[e][1]]];
      const float u = (iso - a.value) / (b.value - a.value);
      for (int32_t axis = 0; axis < 3; ++axis) {
        scratch[e].position[axis] = a.position[axis] + u * (b.position[axis] - a.position[axis]);
        scratch[e].normal[axis] = a.gradient[axis] + u * (b.gradient[axis] - a.gradient[axis]);
      }
    }
    const int8_t* row = metaball_tables::kTriangles[index];
    for (int32_t t = 0; row[t] != -1; t += 3) {
      // e0, e2, e1: counter-clockwise seen from outside the blobs.
      for (int32_t e : {row[t], row[t + 2], row[t + 1]}) {
        const EdgeVertex& v = scratch[e];
        seam.Normal(v.normal[0], v.normal[1], v.normal[2]);
        seam.Vertex(v.position[0], v.position[1], v.position[2]);
      }
    }
  }
  seam.End();
}

void MetaballGrid::DrawPoints(DrawingSeam& seam) const {
  seam.Begin(DrawingSeam::kPoints);
  for (int64_t i = 0; i < pointCount_; ++i) {
    const float* p = points_[i].position;
    seam.Vertex(p[0], p[1], p[2]);
  }
  seam.End();
}

namespace {

constexpr auto kMetaballFields =
    StreamFields(&EffectMetaballs::gridSizeX, &EffectMetaballs::gridSizeY, &EffectMetaballs::gridSizeZ,
                 &EffectMetaballs::maxResolutionX, &EffectMetaballs::maxResolutionY, &EffectMetaballs::maxResolutionZ,
                 &EffectMetaballs::showGridPoints, &EffectMetaballs::resolutionX, &EffectMetaballs::resolutionY,
                 &EffectMetaballs::resolutionZ, &EffectMetaballs::isoLevel, &EffectMetaballs::timeShift,
                 &EffectMetaballs::timeScale);
constexpr auto kBallFields =
    StreamFields(&EffectMetaballs::Ball::enabled, &EffectMetaballs::Ball::radius, &EffectMetaballs::Ball::spare1,
                 &EffectMetaballs::Ball::spare2, &EffectMetaballs::Ball::center);
static_assert(kMetaballFields.kBytes + EffectMetaballs::kBallCount * kBallFields.kBytes == 273);

}  // namespace

bool EffectMetaballs::EnrollFactory() {
  return EnrollFactoryEntry(TYPE, {&ReadNewObject<EffectMetaballs>, &CreateDefault, &ConstructObject<EffectMetaballs>});
}

Object* EffectMetaballs::CreateDefault() { return new EffectMetaballs; }

EffectMetaballs::EffectMetaballs() {
  int32_t id = kFirstParameterId;
  const auto add = [this, &id](void* address, ParamKind kind) { AddParameter(id++, address, kind); };
  for (float* size : {&gridSizeX, &gridSizeY, &gridSizeZ}) add(size, ParamKind::Float);
  for (int32_t* maximum : {&maxResolutionX, &maxResolutionY, &maxResolutionZ}) add(maximum, ParamKind::Int32);
  add(&showGridPoints, ParamKind::Byte);
  for (int32_t* resolution : {&resolutionX, &resolutionY, &resolutionZ}) add(resolution, ParamKind::Int32);
  for (float* value : {&isoLevel, &timeShift, &timeScale}) add(value, ParamKind::Float);
  for (Ball& ball : balls) {
    add(&ball.enabled, ParamKind::Int32);
    for (float* value : {&ball.radius, &ball.spare1, &ball.spare2, &ball.center[0], &ball.center[1], &ball.center[2]})
      add(value, ParamKind::Float);
  }
}

void EffectMetaballs::StreamIn(ObjectStream& stream, LinkRecord& record) {
  EffectState::StreamIn(stream, record);
  kMetaballFields.Read(stream, *this);
  for (Ball& ball : balls) kBallFields.Read(stream, ball);
}

void EffectMetaballs::StreamOut(ObjectStream& stream) const {
  EffectState::StreamOut(stream);
  kMetaballFields.Write(stream, *this);
  for (const Ball& ball : balls) kBallFields.Write(stream, ball);
}

int32_t EffectMetaballs::StreamBytes() const {
  return EffectState::StreamBytes() + kMetaballFields.kBytes + kBallCount * kBallFields.kBytes;
}

int32_t EffectMetaballs::MemoryBytes() const { return ObjectMemoryBytes<EffectMetaballs>(*this); }

DumpTree* EffectMetaballs::BuildDumpTree(bool expand) { return DumpPart<EffectMetaballs, EffectState>(this, expand); }

bool EffectMetaballs::Update(float time) {
  lastTime_ = time;
  for (Controller* controller = FirstController(); controller; controller = controller->GetNext()) {
    controller->Update((time + timeShift) * timeScale);
  }
  int32_t* const resolutions[3] = {&resolutionX, &resolutionY, &resolutionZ};
  const int32_t maxima[3] = {maxResolutionX, maxResolutionY, maxResolutionZ};
  const float sizes[3] = {gridSizeX, gridSizeY, gridSizeZ};
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (*resolutions[axis] > maxima[axis]) *resolutions[axis] = maxima[axis];
  }
  bool changed = grid_.CellCount() == 0;
  for (int32_t axis = 0; axis < 3; ++axis) {
    changed = changed || sizes[axis] != cachedSizes_[axis] || maxima[axis] != cachedMaxima_[axis];
  }
  if (changed) {
    // The old layout goes with its storage; a refused storage draws nothing.
    gridValid_ = false;
    if (!grid_.Allocate(maxima[0], maxima[1], maxima[2])) return true;
    for (int32_t axis = 0; axis < 3; ++axis) {
      cachedSizes_[axis] = sizes[axis];
      cachedMaxima_[axis] = maxima[axis];
    }
  } else if (builtResolutions_[0] == resolutionX && builtResolutions_[1] == resolutionY &&
             builtResolutions_[2] == resolutionZ) {
    return true;
  }
  if (grid_.Build(resolutionX, resolutionY, resolutionZ, gridSizeX, gridSizeY, gridSizeZ)) {
    builtResolutions_[0] = resolutionX;
    builtResolutions_[1] = resolutionY;
    builtResolutions_[2] = resolutionZ;
    gridValid_ = true;
  } else {
    // Forget the layout too, so that going back to its resolutions lays
    // the points out again and the surface returns.
    gridValid_ = false;
    builtResolutions_[0] = builtResolutions_[1] = builtResolutions_[2] = -1;
  }
  return true;
}

void EffectMetaballs::AccumulateBall(const Ball& ball) {
  const float r2 = ball.radius * ball.radius;
  MetaballPoint* points = grid_.Points();
  const int64_t count = grid_.PointCount();
  for (int64_t i = 0; i < count; ++i) {
    MetaballPoint& p = points[i];
    const float dx = p.position[0] - ball.center[0];
    const float dy = p.position[1] - ball.center[1];
    const float dz = p.position[2] - ball.center[2];
    float f = dx * dx + dy * dy + dz * dz;
    if (f == 0.0f) f = 0.001f;
    p.value += r2 / f;
    float g = f * f;
    if (g == 0.0f) g = 0.001f;
    const float weight = r2 / g;
    p.gradient[0] += dx * weight;
    p.gradient[1] += dy * weight;
    p.gradient[2] += dz * weight;
  }
}

bool EffectMetaballs::Draw() {
  if (!gridValid_) return false;
  DrawingSeam* seam = DrawingSeam::Current();
  if (seam == nullptr) return true;
  MetaballPoint* points = grid_.Points();
  for (int64_t i = 0; i < grid_.PointCount(); ++i) {
    points[i].value = 0.0f;
    points[i].gradient[0] = points[i].gradient[1] = points[i].gradient[2] = 0.0f;
  }
  for (const Ball& ball : balls) {
    if (ball.enabled == 1) AccumulateBall(ball);
  }
  grid_.Polygonise(isoLevel, *seam);
  if (showGridPoints != 0) grid_.DrawPoints(*seam);
  return true;
}
