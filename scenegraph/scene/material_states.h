// Five render-state kinds of plain values: vertex colours, material,
// polygon offset, depth buffer and blending. Each keeps the base resolution
// (the top state wins whole), enters its fields as animatable parameters
// (1024 + 50·k + n) and streams them after the Object part. Enumerations
// are int32 fields: a stored value outside its list is kept as it is.
#pragma once
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/scene/render_state.h"
#include "scenegraph/scene/simple_states.h"

class VertexColorState : public RenderState {
  QB_OBJECT_STREAMED(VertexColorState)

  static constexpr int32_t EMISSION = 0, AMBIENT = 1, DIFFUSE = 2, SPECULAR = 3, AMBIENT_AND_DIFFUSE = 4;
  static constexpr int32_t FRONT = 0, BACK = 1, FRONT_AND_BACK = 2;

  VertexColorState();
  int32_t GetStateType() const override { return VERTEX_COLOR; }

  bool enabled = false;
  int32_t mode = AMBIENT_AND_DIFFUSE;
  int32_t face = FRONT_AND_BACK;

 protected:
  ~VertexColorState() override = default;
};

class MaterialState : public RenderState {
  QB_OBJECT_STREAMED(MaterialState)

  MaterialState();
  int32_t GetStateType() const override { return MATERIAL; }

  ColorRGB emissive{0.0f, 0.0f, 0.0f};
  ColorRGB ambient{0.2f, 0.2f, 0.2f};
  ColorRGB diffuse{0.8f, 0.8f, 0.8f};
  ColorRGB specular{0.0f, 0.0f, 0.0f};
  float shininess = 1.0f;
  float alpha = 1.0f;

 protected:
  ~MaterialState() override = default;
};

class PolygonOffsetState : public RenderState {
  QB_OBJECT_STREAMED(PolygonOffsetState)

  PolygonOffsetState();
  int32_t GetStateType() const override { return POLYGON_OFFSET; }

  bool fillEnabled = false;
  bool lineEnabled = false;
  bool pointEnabled = false;
  float scale = -1.0f;
  float bias = -2.0f;

 protected:
  ~PolygonOffsetState() override = default;
};

class ZBufferState : public RenderState {
  QB_OBJECT_STREAMED(ZBufferState)

  ZBufferState();
  int32_t GetStateType() const override { return ZBUFFER; }

  bool enabled = false;
  bool write = false;
  int32_t compare = CompareFunction::ALWAYS;

 protected:
  ~ZBufferState() override = default;
};

class BlendingState : public RenderState {
  QB_OBJECT_STREAMED(BlendingState)

  static constexpr int32_t ADD = 0, SUBTRACT = 1, REVERSE_SUBTRACT = 2, MIN = 3, MAX = 4;
  // Blend factors, in the order of their OpenGL codes; SRC_ALPHA_SATURATE
  // is a source factor only.
  static constexpr int32_t ZERO = 0, ONE = 1, SRC_COLOR = 2, ONE_MINUS_SRC_COLOR = 3, DST_COLOR = 4,
                           ONE_MINUS_DST_COLOR = 5, SRC_ALPHA = 6, ONE_MINUS_SRC_ALPHA = 7, DST_ALPHA = 8,
                           ONE_MINUS_DST_ALPHA = 9, CONSTANT_COLOR = 10, ONE_MINUS_CONSTANT_COLOR = 11,
                           CONSTANT_ALPHA = 12, ONE_MINUS_CONSTANT_ALPHA = 13, SRC_ALPHA_SATURATE = 14;

  BlendingState();
  int32_t GetStateType() const override { return BLENDING; }

  bool enabled = false;
  int32_t equation = ADD;
  int32_t srcFunc = ONE;
  int32_t dstFunc = ZERO;
  int32_t srcAlphaFunc = ONE;
  int32_t dstAlphaFunc = ZERO;
  ColorRGB constantColor{0.0f, 0.0f, 0.0f};
  float constantAlpha = 0.0f;

 protected:
  ~BlendingState() override = default;
};
