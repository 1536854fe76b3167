#include "scenegraph/effects/effect_metaballs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/quit_signals.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/effects/metaball_tables.h"
#include "scenegraph/scene/drawing_seam.h"

namespace {

// a·b·c, false when it overflows or exceeds the limit: streamed or animated
// counts must not wrap to a small block.
bool ProductWithin(int64_t a, int64_t b, int64_t c, int64_t limit, int64_t& product) {
  int64_t ab = 0;
  return !__builtin_mul_overflow(a, b, &ab) && !__builtin_mul_overflow(ab, c, &product) && product <= limit;
}

// The cells and points of an x·y·z layout, false when either passes its cap.
bool LayoutWithinCaps(int32_t x, int32_t y, int32_t z, int64_t& cells, int64_t& points) {
  if (x < 1 || y < 1 || z < 1) return false;
  return ProductWithin(x, y, z, MetaballGrid::kMaxCells, cells) &&
         ProductWithin(int64_t(x) + 1, int64_t(y) + 1, int64_t(z) + 1, MetaballGrid::kMaxPoints, points);
}

// Polygonise reads a line's below-the-level flags eight at a time, up to
// seven bytes past the line's end, which the flags' storage holds.
constexpr int64_t kFlagsReadPast = 7;

}  // namespace

bool MetaballGrid::Allocate(int32_t x, int32_t y, int32_t z) {
  Clear();
  int64_t cells = 0, points = 0;
  if (!LayoutWithinCaps(x, y, z, cells, points)) return false;
  points_.reset(new (std::nothrow) MetaballPoint[static_cast<size_t>(points)]);
  cells_.reset(new (std::nothrow) int32_t[static_cast<size_t>(8 * cells)]);
  // Zeroed, so that the bytes read past the last line are defined.
  below_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(points + kFlagsReadPast)]());
  // A line along z holds at least two points, so any layout that fits the
  // points has at most half as many lines.
  lineStates_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(points / 2)]());
  if (!points_ || !cells_ || !below_ || !lineStates_) {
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
  below_.reset();
  lineStates_.reset();
  for (int32_t axis = 0; axis < 3; ++axis) {
    axes_[axis].reset();
    axisCapacity_[axis] = cellsAlong_[axis] = 0;
  }
  pointCount_ = cellCount_ = pointCapacity_ = cellCapacity_ = 0;
}

bool MetaballGrid::Build(int32_t nx, int32_t ny, int32_t nz, float sx, float sy, float sz) {
  int64_t cells = 0, points = 0;
  if (!LayoutWithinCaps(nx, ny, nz, cells, points)) return false;
  if (cells > cellCapacity_ || points > pointCapacity_) return false;
  // The axis lines grow to the longest layout asked of them.
  const int32_t along[3] = {nx, ny, nz};
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (along[axis] < axisCapacity_[axis]) continue;
    axes_[axis].reset(new (std::nothrow) float[static_cast<size_t>(along[axis]) + 1]);
    axisCapacity_[axis] = along[axis] + 1;
    if (!axes_[axis]) {
      // No memory: no layout either, as when the storage is refused.
      Clear();
      return false;
    }
  }
  const auto at = [ny, nz](int32_t i, int32_t j, int32_t k) {
    return static_cast<int32_t>((int64_t(i) * (ny + 1) + j) * (nz + 1) + k);
  };
  const float sizes[3] = {sx, sy, sz};
  for (int32_t axis = 0; axis < 3; ++axis) {
    const float size = sizes[axis];
    for (int32_t i = 0; i <= along[axis]; ++i)
      axes_[axis][i] = size * static_cast<float>(i) / static_cast<float>(along[axis]) - size / 2;
  }
  for (int32_t i = 0; i <= nx; ++i) {
    for (int32_t j = 0; j <= ny; ++j) {
      for (int32_t k = 0; k <= nz; ++k) {
        MetaballPoint& p = points_[at(i, j, k)];
        p.position[0] = axes_[0][i];
        p.position[1] = axes_[1][j];
        p.position[2] = axes_[2][k];
        // No field until the first sum: a surface asked of a new layout is
        // empty, never one made of the storage's last contents.
        p.value = 0.0f;
        p.gradient[0] = p.gradient[1] = p.gradient[2] = 0.0f;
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
  for (int32_t axis = 0; axis < 3; ++axis) cellsAlong_[axis] = along[axis];
  ++layouts_;
  return true;
}

namespace {

// The case bits of a cell's corners from the four point lines along k that
// bound its column: (i, j), (i, j + 1), (i + 1, j) and (i + 1, j + 1), as
// bits 0 to 3 of a face code. At the cell's near face (k) they are corners
// 0, 3, 4 and 7; at its far face (k + 1) corners 1, 2, 5 and 6.
constexpr auto SpreadFace(int32_t c00, int32_t c01, int32_t c10, int32_t c11) {
  struct Table {
    uint8_t bits[16];
  } table{};
  for (int32_t code = 0; code < 16; ++code) {
    table.bits[code] = static_cast<uint8_t>((code & 1) << c00 | (code >> 1 & 1) << c01 | (code >> 2 & 1) << c10 |
                                            (code >> 3 & 1) << c11);
  }
  return table;
}
constexpr auto kNearFace = SpreadFace(0, 3, 4, 7);
constexpr auto kFarFace = SpreadFace(1, 2, 5, 6);

// Four floats worked on alike: each operation rounds as the same operation
// on each float alone does.
typedef float LanesV __attribute__((vector_size(16)));
// Which lanes a shuffle of LanesV takes.
typedef int32_t LaneOrderV __attribute__((vector_size(16)));

// Four points' below-the-level flags, 1 or 0, from one compare.
typedef int32_t FlagLanes __attribute__((vector_size(16)));
constexpr int32_t kFlagLanes = 4;
// The flags are packed into bytes through words, low lane first.
static_assert(std::endian::native == std::endian::little);
// Four lanes of 1 or 0 as four bytes, lane 0 lowest: lanes 0 and 1, then 2
// and 3, as two words, each word's high lane shifted down beside its low one.
uint32_t FlagBytes(FlagLanes flags) {
  uint64_t halves[2];
  std::memcpy(halves, &flags, sizeof halves);
  const auto pair = [](uint64_t half) { return static_cast<uint32_t>((half | half >> 24) & 0xFFFF); };
  return pair(halves[0]) | pair(halves[1]) << 16;
}

// The marks of one point line along z, as its values come four or one at a
// time: each point's mark stored at its place, then the line's state.
class LineMarker {
 public:
  LineMarker(uint8_t* below, float iso) : below_(below), iso_(iso), isos_(LanesV{} + iso) {}
  void Four(LanesV values, int64_t at) {
    const FlagLanes b = (values < isos_) & 1;
    all_lanes_ &= b;
    any_lanes_ |= b;
    const uint32_t bytes = FlagBytes(b);
    std::memcpy(below_ + at, &bytes, sizeof bytes);
  }
  void One(float value, int64_t at) {
    const uint8_t b = value < iso_;
    below_[at] = b;
    all_ &= b;
    any_ |= b;
  }
  MetaballGrid::LineState State() const {
    const bool all = all_ & all_lanes_[0] & all_lanes_[1] & all_lanes_[2] & all_lanes_[3];
    const bool any = any_ | any_lanes_[0] | any_lanes_[1] | any_lanes_[2] | any_lanes_[3];
    return all ? MetaballGrid::kAllBelow : any ? MetaballGrid::kSomeBelow : MetaballGrid::kNoneBelow;
  }

 private:
  uint8_t* below_;
  float iso_;
  LanesV isos_;
  FlagLanes all_lanes_ = FlagLanes{} + 1, any_lanes_{};
  uint8_t all_ = 1, any_ = 0;
};

// The cut of one edge as the vertex it gives, in MetaballVertex's order:
// the normal and x, then y and z in the low two lanes. The point's position
// and value, and its value and gradient, are each moved to u between a and
// b four floats side by side.
struct EdgeCut {
  LanesV normal_x;
  LanesV yz;
};
static_assert(offsetof(MetaballPoint, value) == 3 * sizeof(float) &&
              offsetof(MetaballPoint, gradient) == offsetof(MetaballPoint, value) + sizeof(float));
static_assert(sizeof(MetaballVertex) == 6 * sizeof(float) && offsetof(MetaballVertex, position) == 3 * sizeof(float));
LanesV FourAt(const float* at) {
  LanesV lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}
void CutEdge(const MetaballPoint& a, const MetaballPoint& b, float iso, EdgeCut& cut) {
  const LanesV u = LanesV{} + (iso - a.value) / (b.value - a.value);
  const LanesV a_position = FourAt(a.position), a_gradient = FourAt(&a.value);
  const LanesV position = a_position + u * (FourAt(b.position) - a_position);  // x, y, z, value
  const LanesV gradient = a_gradient + u * (FourAt(&b.value) - a_gradient);    // value, x, y, z
  // Gradient z and x first, so that each step takes two lanes of each
  // source, as one shuffle instruction does.
  const LanesV gz_x = __builtin_shuffle(gradient, position, LaneOrderV{3, 3, 4, 4});
  cut.normal_x = __builtin_shuffle(gradient, gz_x, LaneOrderV{1, 2, 4, 6});
  cut.yz = __builtin_shuffle(position, LaneOrderV{1, 2, 1, 2});
}
void PutVertex(const EdgeCut& cut, MetaballVertex& vertex) {
  unsigned char* out = reinterpret_cast<unsigned char*>(&vertex);
  std::memcpy(out, &cut.normal_x, sizeof cut.normal_x);
  std::memcpy(out + sizeof cut.normal_x, &cut.yz, sizeof(MetaballVertex) - sizeof cut.normal_x);
}

// Eight bytes from a point line, the first lowest.
uint64_t EightAt(const uint8_t* at) {
  uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// Of eight cells along a column, from the codes of their near and far faces
// a byte each, the high bit of each byte whose cell the surface cuts: all
// but the cells whose two faces agree and lie wholly on one side, codes 0
// or 15 (c + 1 is then 1 or 16, sharing no bit with 14).
uint64_t CutCells(uint64_t nears, uint64_t fars) {
  constexpr uint64_t kOnes = 0x0101010101010101, kLow7 = 0x7F7F7F7F7F7F7F7F;
  const uint64_t cut = (nears ^ fars) | ((nears + kOnes) & (kOnes * 14));
  // A byte's high bit from whether any of its bits is set.
  return (((cut & kLow7) + kLow7) | cut) & ~kLow7;
}
// Only the cases of cells wholly on one side cut no edge, so every cell
// CutCells keeps is cut.
constexpr bool OnlyUniformCasesAreUncut() {
  for (int32_t index = 0; index < 256; ++index) {
    if ((metaball_tables::kEdgeMasks[index] == 0) != (index == 0 || index == 255)) return false;
  }
  return true;
}
static_assert(OnlyUniformCasesAreUncut());

// How far the list is made ready past the vertices written.
constexpr size_t kVerticesAhead = 256;

}  // namespace

void MetaballGrid::MarkBelow(float iso) const {
  const int64_t lines = (int64_t(cellsAlong_[0]) + 1) * (int64_t(cellsAlong_[1]) + 1);
  const int64_t along = int64_t(cellsAlong_[2]) + 1;
  // Four points of a line at a time in one vector compare, the rest alone.
  for (int64_t line = 0, p = 0; line < lines; ++line, p += along) {
    const MetaballPoint* at = points_.get() + p;
    LineMarker marks(below_.get(), iso);
    int64_t k = 0;
    for (; k + kFlagLanes <= along; k += kFlagLanes)
      marks.Four(LanesV{at[k].value, at[k + 1].value, at[k + 2].value, at[k + 3].value}, p + k);
    for (; k < along; ++k) marks.One(at[k].value, p + k);
    lineStates_[line] = marks.State();
  }
}

void MetaballGrid::Polygonise(float iso, std::vector<MetaballVertex>& triangles) const {
  if (!HasLayout()) {
    triangles.clear();
    return;
  }
  MarkBelow(iso);
  size_t used = 0;
  for (int32_t i = 0; i < cellsAlong_[0]; ++i) used = PolygoniseSlab(i, iso, triangles, used);
  triangles.resize(used);
}

size_t MetaballGrid::PolygoniseSlab(int32_t i, float iso, std::vector<MetaballVertex>& triangles, size_t used) const {
  if (!HasLayout() || i < 0 || i >= cellsAlong_[0]) return used;
  // The list is written in place past the vertices used: only what grows
  // past the last surface is made (zeroed) anew, a few cells ahead at a
  // time, and the storage grows as a vector's does.
  EdgeCut scratch[12] = {};
  const int32_t ny = cellsAlong_[1], nz = cellsAlong_[2];
  const int64_t along_j = int64_t(nz) + 1, along_i = (int64_t(ny) + 1) * along_j;
  const uint8_t* const below = below_.get();
  // A cell's corners lie at fixed offsets from its first, the same that
  // Build gave CellCorners, so the edges' ends are found without reading
  // the cells' corner lists (which a frame's walk would wait on memory for).
  const int64_t corner_offsets[8] = {0,       1,           along_j + 1,           along_j,
                                     along_i, along_i + 1, along_i + along_j + 1, along_i + along_j};
  int64_t edge_ends[12][2];
  for (int32_t e = 0; e < 12; ++e) {
    for (int32_t end = 0; end < 2; ++end) edge_ends[e][end] = corner_offsets[metaball_tables::kEdgeCorners[e][end]];
  }
  for (int32_t j = 0; j < ny; ++j) {
    // A column whose four lines lie wholly on one side holds no surface.
    const int64_t line = int64_t(i) * (ny + 1) + j;
    const uint8_t state = lineStates_[line];
    if (state != kSomeBelow && lineStates_[line + 1] == state && lineStates_[line + ny + 1] == state &&
        lineStates_[line + ny + 2] == state) {
      continue;
    }
    // A cell's case comes from the codes of its near and far faces, read
    // from its column's four point lines.
    const uint8_t* line00 = below + i * along_i + j * along_j;
    const uint8_t* line01 = line00 + along_j;
    const uint8_t* line10 = line00 + along_i;
    const uint8_t* line11 = line10 + along_j;
    // Eight faces' codes at a time, a byte each: the flags are 0 or 1, so
    // the shifts stay within their bytes.
    const auto faces = [&](int32_t k) {
      return EightAt(line00 + k) | EightAt(line01 + k) << 1 | EightAt(line10 + k) << 2 | EightAt(line11 + k) << 3;
    };
    // Eight cells at a time: only those the surface cuts are visited.
    for (int32_t first = 0; first < nz; first += 8) {
      const uint64_t nears = faces(first), fars = faces(first + 1);
      uint64_t cut_cells = CutCells(nears, fars);
      if (nz - first < 8) cut_cells &= (uint64_t(1) << 8 * (nz - first)) - 1;
      for (; cut_cells != 0; cut_cells &= cut_cells - 1) {
        const int32_t byte = __builtin_ctzll(cut_cells) / 8;
        const int32_t k = first + byte;
        const int32_t index = kNearFace.bits[nears >> 8 * byte & 0xF] | kFarFace.bits[fars >> 8 * byte & 0xF];
        const uint16_t mask = metaball_tables::kEdgeMasks[index];
        const MetaballPoint* origin = points_.get() + i * along_i + j * along_j + k;
        uint32_t edges = mask;
        if (k > 0) {
          // Edges 8 and 11 run from the same ends as the previous cell's 9
          // and 10, which that cell, visited just before whenever they are
          // cut, has cut.
          scratch[8] = scratch[9];
          scratch[11] = scratch[10];
          edges &= ~(1u << 8 | 1u << 11);
        }
        for (; edges != 0; edges &= edges - 1) {
          const int32_t e = __builtin_ctz(edges);
          CutEdge(origin[edge_ends[e][0]], origin[edge_ends[e][1]], iso, scratch[e]);
        }
        // A case cuts at most five triangles.
        if (triangles.size() < used + 15) triangles.resize(used + 15 + kVerticesAhead);
        MetaballVertex* out = triangles.data() + used;
        const int8_t* row = metaball_tables::kTriangles[index];
        for (int32_t t = 0; row[t] != -1; t += 3, out += 3) {
          // e0, e2, e1: counter-clockwise seen from outside the blobs.
          PutVertex(scratch[row[t]], out[0]);
          PutVertex(scratch[row[t + 2]], out[1]);
          PutVertex(scratch[row[t + 1]], out[2]);
        }
        used = static_cast<size_t>(out - triangles.data());
      }
    }
  }
  return used;
}

void MetaballGrid::Polygonise(float iso, DrawingSeam& seam) const {
  std::vector<MetaballVertex> triangles;
  Polygonise(iso, triangles);
  SendTriangles(triangles, seam);
}

void MetaballGrid::SendTriangles(const std::vector<MetaballVertex>& triangles, DrawingSeam& seam) {
  // A vertex is the six floats the seam takes a point, in its order (as
  // asserted with the cuts above).
  seam.Begin(DrawingSeam::kTriangles);
  seam.NormalsAndVertices(reinterpret_cast<const float*>(triangles.data()), static_cast<int64_t>(triangles.size()));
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

namespace {

// The field's sums take four sample points at a time, in the lanes above.
constexpr int32_t kLanes = 4;

// A point's value and gradient lie side by side, so four points' sums are
// stored as four rows of the lanes turned on their side.
static_assert(offsetof(MetaballPoint, gradient) == offsetof(MetaballPoint, value) + sizeof(float));
void StoreSums(LanesV value, LanesV gx, LanesV gy, LanesV gz, MetaballPoint* p) {
  const LanesV low_vx = __builtin_shuffle(value, gx, LaneOrderV{0, 4, 1, 5});
  const LanesV low_yz = __builtin_shuffle(gy, gz, LaneOrderV{0, 4, 1, 5});
  const LanesV high_vx = __builtin_shuffle(value, gx, LaneOrderV{2, 6, 3, 7});
  const LanesV high_yz = __builtin_shuffle(gy, gz, LaneOrderV{2, 6, 3, 7});
  const LanesV rows[kLanes] = {__builtin_shuffle(low_vx, low_yz, LaneOrderV{0, 1, 4, 5}),
                               __builtin_shuffle(low_vx, low_yz, LaneOrderV{2, 3, 6, 7}),
                               __builtin_shuffle(high_vx, high_yz, LaneOrderV{0, 1, 4, 5}),
                               __builtin_shuffle(high_vx, high_yz, LaneOrderV{2, 3, 6, 7})};
  for (int32_t l = 0; l < kLanes; ++l) {
    std::memcpy(reinterpret_cast<unsigned char*>(p + l) + offsetof(MetaballPoint, value), &rows[l], sizeof rows[l]);
  }
}

// SumBalls for a ball count and freshness fixed when compiled: the loops
// over the balls unroll and their terms stay in registers. A fresh field
// marks the points below iso as it stores their values, line by line, as
// MetaballGrid::MarkBelow would from the values stored. The point slabs
// along x from first to before end are summed.
template <int32_t kCount, bool kFresh>
void SumBallsOf(MetaballGrid& grid, const EffectMetaballs::Ball* const* list, float iso, int32_t first, int32_t end) {
  // Points run i outermost, k innermost, each on its axis coordinates: a
  // ball's offsets along x and y are taken once a line, and each point's
  // sums take the balls in turn, in the order a ball at a time would.
  const float* xs = grid.Axis(0);
  const float* ys = grid.Axis(1);
  const float* zs = grid.Axis(2);
  const int32_t ny = grid.Cells(1), line = grid.Cells(2) + 1;
  // One more than the balls, so that no ball count leaves an array empty.
  float r2[kCount + 1], cz[kCount + 1], dx[kCount + 1], xx[kCount + 1], dy[kCount + 1], xy[kCount + 1];
  for (int32_t b = 0; b < kCount; ++b) {
    r2[b] = list[b]->radius * list[b]->radius;
    cz[b] = list[b]->center[2];
  }
  // Adds each ball's field and gradient to the sums of one point (V is a
  // float) or four (V is LanesV), at the z coordinates given.
  const auto add_balls = [&](const auto& z, auto& value, auto& gx, auto& gy, auto& gz) {
    using V = std::decay_t<decltype(z)>;
#pragma GCC unroll 8
    for (int32_t b = 0; b < kCount; ++b) {
      const V dz = z - cz[b];
      // A zero becomes 0.001 as 0 + 0.001, the rest stay as they are (plus
      // zero): fewer steps than choosing between the two.
      V f = xy[b] + dz * dz;
      f += f == 0.0f ? V{} + 0.001f : V{};
      value += r2[b] / f;
      V g = f * f;
      g += g == 0.0f ? V{} + 0.001f : V{};
      const V weight = r2[b] / g;
      gx += dx[b] * weight;
      gy += dy[b] * weight;
      gz += dz * weight;
    }
  };
  MetaballPoint* const points = grid.Points();
  MetaballPoint* p = points + int64_t(first) * (ny + 1) * line;
  uint8_t* const below = grid.BelowMarks();
  uint8_t* line_state = grid.LineMarks() + int64_t(first) * (ny + 1);
  for (int32_t i = first; i < end; ++i) {
    for (int32_t b = 0; b < kCount; ++b) {
      dx[b] = xs[i] - list[b]->center[0];
      xx[b] = dx[b] * dx[b];
    }
    for (int32_t j = 0; j <= ny; ++j) {
      for (int32_t b = 0; b < kCount; ++b) {
        dy[b] = ys[j] - list[b]->center[1];
        xy[b] = xx[b] + dy[b] * dy[b];
      }
      LineMarker marks(below, iso);
      int32_t k = 0;
      for (; k + kLanes <= line; k += kLanes, p += kLanes) {
        LanesV value{}, gx{}, gy{}, gz{};
        if constexpr (!kFresh) {
          for (int32_t l = 0; l < kLanes; ++l) {
            value[l] = p[l].value;
            gx[l] = p[l].gradient[0];
            gy[l] = p[l].gradient[1];
            gz[l] = p[l].gradient[2];
          }
        }
        LanesV z;
        std::memcpy(&z, zs + k, sizeof z);
        add_balls(z, value, gx, gy, gz);
        StoreSums(value, gx, gy, gz, p);
        if constexpr (kFresh) marks.Four(value, p - points);
      }
      for (; k < line; ++k, ++p) {
        if constexpr (kFresh) p->value = p->gradient[0] = p->gradient[1] = p->gradient[2] = 0.0f;
        add_balls(zs[k], p->value, p->gradient[0], p->gradient[1], p->gradient[2]);
        if constexpr (kFresh) marks.One(p->value, p - points);
      }
      if constexpr (kFresh) *line_state++ = marks.State();
    }
  }
}


template <bool kFresh, size_t... kCounts>
constexpr auto SumBallsTable(std::index_sequence<kCounts...>) {
  return std::array{&SumBallsOf<static_cast<int32_t>(kCounts), kFresh>...};
}
constexpr auto kSumBallsAdded = SumBallsTable<false>(std::make_index_sequence<EffectMetaballs::kBallCount + 1>());
constexpr auto kSumBallsFresh = SumBallsTable<true>(std::make_index_sequence<EffectMetaballs::kBallCount + 1>());

}  // namespace

void EffectMetaballs::AccumulateBall(const Ball& ball) {
  const Ball* one = &ball;
  SumBalls(&one, 1, false, 0, grid_.Cells(0) + 1);
}

void EffectMetaballs::SumBalls(const Ball* const* list, int32_t count, bool fresh, int32_t first, int32_t end) {
  if (!grid_.HasLayout() || count < 0 || count > kBallCount) return;
  first = std::max(first, 0);
  end = std::min(end, grid_.Cells(0) + 1);
  if (first >= end) return;
  (fresh ? kSumBallsFresh : kSumBallsAdded)[static_cast<size_t>(count)](grid_, list, isoLevel, first, end);
}

EffectMetaballs::SurfaceInputs EffectMetaballs::CurrentInputs() const {
  SurfaceInputs inputs;
  inputs.layout = grid_.Layouts();
  inputs.iso = isoLevel;
  std::copy(std::begin(balls), std::end(balls), std::begin(inputs.balls));
  return inputs;
}

bool EffectMetaballs::SurfaceInputs::operator==(const SurfaceInputs& other) const {
  // Ball holds no padding: its bytes are its values.
  static_assert(sizeof(Ball) == sizeof(int32_t) + 6 * sizeof(float));
  return layout == other.layout && std::memcmp(&iso, &other.iso, sizeof iso) == 0 &&
         std::memcmp(balls, other.balls, sizeof balls) == 0;
}

void EffectMetaballs::BuildSurface() {
  const Ball* enabled[kBallCount];
  int32_t count = 0;
  for (const Ball& ball : balls) {
    if (ball.enabled == 1) enabled[count++] = &ball;
  }
  // A slab of cells is walked as soon as its far points are summed, while
  // the points of both its sides are still in the cache.
  size_t used = 0;
  for (int32_t i = 0; i <= grid_.Cells(0); ++i) {
    SumBalls(enabled, count, true, i, i + 1);
    if (i > 0) used = grid_.PolygoniseSlab(i - 1, isoLevel, surface_, used);
  }
  surface_.resize(used);
  ++surfaceBuilds_;
}

bool EffectMetaballs::Draw() {
  if (!gridValid_) return false;
  DrawingSeam* seam = DrawingSeam::Current();
  if (seam == nullptr) return true;
  const SurfaceInputs inputs = CurrentInputs();
  // A quit request ends the frame before the field is summed again.
  if (!(inputs == surfaceInputs_) && platform::quit_signal_received()) return true;
  if (!(inputs == surfaceInputs_)) {
    BuildSurface();
    surfaceInputs_ = inputs;
  }
  MetaballGrid::SendTriangles(surface_, *seam);
  if (showGridPoints != 0) grid_.DrawPoints(*seam);
  return true;
}
