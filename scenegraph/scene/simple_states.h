// Six render-state kinds that hold a few plain values: alpha test,
// dithering, face culling, fog, shading and wireframe. Each keeps the base
// resolution (the top state wins whole), enters its fields as animatable
// parameters and streams them after the Object part. Enumerations are int32
// fields: a stored value outside its list is kept as it is.
#pragma once
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/scene/render_state.h"

// Compare functions of the alpha test and the depth test.
struct CompareFunction {
  static constexpr int32_t NEVER = 0, LESS = 1, EQUAL = 2, LEQUAL = 3, GREATER = 4, NOTEQUAL = 5, GEQUAL = 6,
                           ALWAYS = 7;
  static const char* const kNames[8];
};

class AlphaState : public RenderState {
  QB_OBJECT_STREAMED(AlphaState)

  AlphaState();
  int32_t GetStateType() const override { return ALPHA; }

  bool enabled = false;
  int32_t testFunc = CompareFunction::ALWAYS;
  float testRef = 0.0f;

 protected:
  ~AlphaState() override = default;
};

class DitherState : public RenderState {
  QB_OBJECT_STREAMED(DitherState)

  DitherState();
  int32_t GetStateType() const override { return DITHER; }

  bool enabled = false;

 protected:
  ~DitherState() override = default;
};

class CullState : public RenderState {
  QB_OBJECT_STREAMED(CullState)

  static constexpr int32_t CCW = 0, CW = 1;
  static constexpr int32_t FRONT = 0, BACK = 1;

  CullState();
  int32_t GetStateType() const override { return CULL; }

  bool enabled = true;
  int32_t frontFace = CCW;
  int32_t cullFace = BACK;

 protected:
  ~CullState() override = default;
};

class FogState : public RenderState {
  QB_OBJECT_STREAMED(FogState)

  static constexpr int32_t LINEAR = 0, EXP = 1, EXPSQR = 2;
  static constexpr int32_t VERTEX = 0, PIXEL = 1;

  FogState();
  int32_t GetStateType() const override { return FOG; }

  bool enabled = false;
  float start = 0.0f;
  float end = 1.0f;
  float density = 1.0f;
  ColorRGB color{0.0f, 0.0f, 0.0f};
  int32_t densityFunc = LINEAR;
  int32_t applyFunc = VERTEX;

 protected:
  ~FogState() override = default;
};

class ShadeState : public RenderState {
  QB_OBJECT_STREAMED(ShadeState)

  static constexpr int32_t FLAT = 0, SMOOTH = 1;

  ShadeState();
  int32_t GetStateType() const override { return SHADE; }

  int32_t mode = SMOOTH;

 protected:
  ~ShadeState() override = default;
};

class WireframeState : public RenderState {
  QB_OBJECT_STREAMED(WireframeState)

  WireframeState();
  int32_t GetStateType() const override { return WIREFRAME; }

  bool enabled = false;

 protected:
  ~WireframeState() override = default;
};
