// A blob surface: up to eight balls each add r^2/d^2 to a regular grid of
// sample points around the owner's model-space origin, and the iso-surface
// of the summed field is polygonised every frame by marching cubes. Every
// grid, iso, time and ball value is animatable.
#pragma once
#include <cstdint>
#include <memory>

#include "scenegraph/scene/effect_state.h"

class DrawingSeam;

// One sample point: position, field value and field gradient (pointing away
// from the balls).
struct MetaballPoint {
  float position[3];
  float value;
  float gradient[3];
};

// The sample points and the cells (eight point indices each) of the grid.
// The storage is sized once for the maximum resolutions; a layout at a
// smaller resolution reuses it.
class MetaballGrid {
 public:
  // Above this many cells (128 on each axis) the storage is refused.
  static constexpr int64_t kMaxCells = int64_t(1) << 21;

  // Storage for (x+1)(y+1)(z+1) points and x*y*z cells; false when a count
  // is below 1, the cells exceed kMaxCells or the memory cannot be had.
  bool Allocate(int32_t x, int32_t y, int32_t z);
  // Lays out nx*ny*nz cells over the sizes, centred on the origin; false
  // when a count is below 1 or the layout does not fit the storage.
  bool Build(int32_t nx, int32_t ny, int32_t nz, float sx, float sy, float sz);
  // The triangles of the iso-surface, one GL_TRIANGLES list.
  void Polygonise(float iso, DrawingSeam& seam) const;
  // Every sample point as a GL point.
  void DrawPoints(DrawingSeam& seam) const;
  // Frees the storage; zero counts.
  void Clear();

  int64_t PointCount() const { return pointCount_; }
  int64_t CellCount() const { return cellCount_; }
  MetaballPoint* Points() const { return points_.get(); }
  const int32_t* CellCorners(int64_t cell) const { return cells_.get() + 8 * cell; }
  // How often storage was made and points were laid out: what a test reads
  // to tell a reallocation from a new layout.
  int64_t Allocations() const { return allocations_; }
  int64_t Layouts() const { return layouts_; }

 private:
  std::unique_ptr<MetaballPoint[]> points_;
  std::unique_ptr<int32_t[]> cells_;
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
};
