// A blob surface: up to eight balls each add r^2/d^2 to a regular grid of
// sample points around the owner's model-space origin, and the iso-surface
// of the summed field is polygonised by marching cubes whenever a ball, the
// iso level or the layout changed since the last draw; a frame whose inputs
// held still sends the surface it built before. Every grid, iso, time and
// ball value is animatable.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "scenegraph/scene/effect_state.h"

class DrawingSeam;

// One sample point: position, field value and field gradient (pointing away
// from the balls).
struct MetaballPoint {
  float position[3];
  float value;
  float gradient[3];
};

// A vertex of the iso-surface: the normal sent before it, then its position.
struct MetaballVertex {
  float normal[3];
  float position[3];
  bool operator==(const MetaballVertex&) const = default;
};

// The sample points and the cells (eight point indices each) of the grid.
// The storage is sized once for the maximum resolutions; a layout at a
// smaller resolution reuses it. Every point of a layout lies on the lines
// of its three axis coordinates, which the field's sums walk.
class MetaballGrid {
 public:
  // Above this many cells (64 on each axis) or points the storage is
  // refused: at both, the grid, its scratch and the largest surface eight
  // balls make stay within 64 MiB and a frame's field, cases and triangles
  // within 50 ms.
  static constexpr int64_t kMaxCells = int64_t(1) << 18;
  static constexpr int64_t kMaxPoints = int64_t(1) << 19;

  // Storage for (x+1)(y+1)(z+1) points and x*y*z cells; false when a count
  // is below 1, the cells or points exceed their caps (checked without
  // overflow for any counts) or the memory cannot be had.
  bool Allocate(int32_t x, int32_t y, int32_t z);
  // Lays out nx*ny*nz cells over the sizes, centred on the origin, with no
  // field at any point until one is summed; false when a count is below 1
  // or the layout does not fit the storage.
  bool Build(int32_t nx, int32_t ny, int32_t nz, float sx, float sy, float sz);
  // The triangles of the iso-surface as a list of vertices, three a
  // triangle, in cell order (the list is emptied first); and the same sent
  // as one GL_TRIANGLES list.
  void Polygonise(float iso, std::vector<MetaballVertex>& triangles) const;
  void Polygonise(float iso, DrawingSeam& seam) const;
  // Polygonise's marks: a byte a point, 1 where its value lies below the
  // iso level and 0 where not, and a byte for each point line along z, one
  // of the states below. Polygonise sets them from the points' values; a
  // field's sum may set them instead as it stores the values.
  enum LineState : uint8_t { kNoneBelow, kAllBelow, kSomeBelow };
  uint8_t* BelowMarks() { return below_.get(); }
  uint8_t* LineMarks() { return lineStates_.get(); }
  // Polygonise's walk over the cells of slab i along x alone, from the
  // marks as they are (those of point slabs i and i + 1): its triangles are
  // written after the first used vertices of the list, and the count used
  // after them is answered. The list may hold room past that count; after
  // the last slab it is cut to it. Slabs walked in order from an empty list
  // give Polygonise's list.
  size_t PolygoniseSlab(int32_t i, float iso, std::vector<MetaballVertex>& triangles, size_t used) const;
  // Sends vertices three a triangle as one GL_TRIANGLES list.
  static void SendTriangles(const std::vector<MetaballVertex>& triangles, DrawingSeam& seam);
  // Every sample point as a GL point.
  void DrawPoints(DrawingSeam& seam) const;
  // Frees the storage; zero counts.
  void Clear();

  int64_t PointCount() const { return pointCount_; }
  int64_t CellCount() const { return cellCount_; }
  const MetaballPoint* Points() const { return points_.get(); }
  MetaballPoint* Points() { return points_.get(); }
  const int32_t* CellCorners(int64_t cell) const { return cells_.get() + 8 * cell; }
  // Whether points were laid out since the storage was made: storage alone
  // holds no positions to sum or cells to read.
  bool HasLayout() const { return cellsAlong_[0] > 0; }
  // The cells of the layout along an axis (0 without one) and the layout's
  // coordinates along it, one more than its cells.
  int32_t Cells(int32_t axis) const { return cellsAlong_[axis]; }
  const float* Axis(int32_t axis) const { return axes_[axis].get(); }
  // How often storage was made and points were laid out: what a test reads
  // to tell a reallocation from a new layout.
  int64_t Allocations() const { return allocations_; }
  int64_t Layouts() const { return layouts_; }

 private:
  std::unique_ptr<MetaballPoint[]> points_;
  std::unique_ptr<int32_t[]> cells_;
  std::unique_ptr<float[]> axes_[3];
  // The marks above.
  std::unique_ptr<uint8_t[]> below_, lineStates_;
  void MarkBelow(float iso) const;
  int32_t cellsAlong_[3] = {0, 0, 0}, axisCapacity_[3] = {0, 0, 0};
  int64_t pointCount_ = 0, cellCount_ = 0;
  int64_t pointCapacity_ = 0, cellCapacity_ = 0;
  int64_t allocations_ = 0, layouts_ = 0;
};

class EffectMetaballs : public EffectState {
  QB_OBJECT_STREAMED(EffectMetaballs)

  static constexpr int32_t kBallCount = 8;
  // Streamed and animatable; the field uses enabled, radius and center.
  struct Ball {
    int32_t enabled = 0;  // contributes only when 1
    float radius = 0.0f;
    float spare1 = 0.0f, spare2 = 0.0f;
    float center[3] = {0.0f, 0.0f, 0.0f};
  };

  // The defaults, an empty grid and the 69 parameters; the balls are zero.
  EffectMetaballs();
  // Not called by the system; what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return METABALLS; }
  // Runs the chain at the mapped time, clamps the resolutions to the
  // maxima, reallocates when a size or a maximum changed and lays the
  // points out again when the resolution changed. True.
  bool Update(float time) override;
  // The field, its surface and, when asked, the sample points; false when
  // the grid holds no valid layout.
  bool Draw() override;
  // Adds one ball's field and gradient to every sample point.
  void AccumulateBall(const Ball& ball);

  const MetaballGrid& Grid() const { return grid_; }
  // How often the field was summed and its surface built: what a test
  // reads to tell a new surface from one sent again.
  int64_t SurfaceBuilds() const { return surfaceBuilds_; }
  bool GridValid() const { return gridValid_; }
  float LastTime() const { return lastTime_; }

  float gridSizeX = 100.0f, gridSizeY = 100.0f, gridSizeZ = 100.0f;
  int32_t maxResolutionX = 64, maxResolutionY = 64, maxResolutionZ = 64;
  uint8_t showGridPoints = 0;
  int32_t resolutionX = 64, resolutionY = 64, resolutionZ = 64;
  float isoLevel = 1.0f;
  float timeShift = 0.0f;
  float timeScale = 1.0f;
  Ball balls[kBallCount];

 protected:
  ~EffectMetaballs() override = default;

 private:
  float cachedSizes_[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  int32_t cachedMaxima_[3] = {-1, -1, -1};
  float lastTime_ = 0.0f;
  MetaballGrid grid_;
  int32_t builtResolutions_[3] = {-1, -1, -1};
  bool gridValid_ = false;

  // What the surface was built from: the layout, the iso level and the
  // balls, compared bit for bit (a value that is not a number matches only
  // itself, as it gives the same surface again).
  struct SurfaceInputs {
    int64_t layout = -1;
    float iso = 0.0f;
    Ball balls[kBallCount];
    bool operator==(const SurfaceInputs& other) const;
  };
  SurfaceInputs CurrentInputs() const;
  // Adds the fields and gradients of count balls, in turn, to the sample
  // points of the slabs along x from first to before end: to the points'
  // values, or to zero when fresh; a fresh field also sets the grid's marks
  // of the points below isoLevel.
  void SumBalls(const Ball* const* list, int32_t count, bool fresh, int32_t first, int32_t end);
  // Sums the enabled balls' fields into the grid and polygonises it.
  void BuildSurface();
  std::vector<MetaballVertex> surface_;
  SurfaceInputs surfaceInputs_;
  int64_t surfaceBuilds_ = 0;
};
