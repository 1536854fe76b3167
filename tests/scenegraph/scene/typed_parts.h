// The stored parts of the scene classes, typed by hand with every field
// distinct, for the typed-record tests of the classes built on them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "scenegraph/scene/spatial.h"
#include "tests/scenegraph/scene/typed_records.h"

// The Spatial part of a record: every field distinct, then the effect link
// and the render-state links.
inline void SpatialPart(TypedRecords& r, std::initializer_list<uint32_t> states = {}, uint32_t effect = 0) {
  r.F32s({0.5f, -0.5f, 0.5f, 0.5f});  // local rotate, w first
  r.F32s({1, 2, 3});                  // local translate
  r.F32s({2, 2, 4});                  // local scale
  r.F32s({1, 0, 0, 0});               // local scale rotation
  r.Bool(false);                      // visible
  r.F32s({0, 0, 1, 0});               // offset rotate
  r.F32s({-1, -2, -3});               // offset translate
  r.F32s({0.5f, 0.5f, 0.5f});         // offset scale
  r.F32s({0, 1, 0, 0});               // offset scale rotation
  r.Link(effect);
  r.I32(static_cast<int32_t>(states.size()));
  for (uint32_t state : states) r.Link(state);
}

inline void ExpectSpatialPart(const Spatial& s) {
  EXPECT_EQ(s.localRotate, Quaternion(0.5f, -0.5f, 0.5f, 0.5f));
  EXPECT_EQ(s.localTranslate, Vector3f(1, 2, 3));
  EXPECT_EQ(s.localScale, Vector3f(2, 2, 4));
  EXPECT_EQ(s.localScaleRotation, Quaternion(1, 0, 0, 0));
  EXPECT_FALSE(s.visible);
  EXPECT_EQ(s.offsetRotate, Quaternion(0, 0, 1, 0));
  EXPECT_EQ(s.offsetTranslate, Vector3f(-1, -2, -3));
  EXPECT_EQ(s.offsetScale, Vector3f(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(s.offsetScaleRotation, Quaternion(0, 1, 0, 0));
}

// A Node part: grow-by, then the child slots.
inline void NodePart(TypedRecords& r, int32_t grow_by, std::initializer_list<uint32_t> children) {
  r.I32(grow_by).I32(static_cast<int32_t>(children.size()));
  for (uint32_t child : children) r.Link(child);
}

// The shader links of a Geometry part.
struct ShaderLinks {
  uint32_t vertexShader = 0, vertexConstants = 0, pixelShader = 0, pixelConstants = 0;
};

// A Geometry part over an empty Spatial part: quantity, bound (centre,
// radius), the eight containers' links and the four shader links.
inline void GeometryPart(TypedRecords& r, int32_t quantity, uint32_t vertices, uint32_t colors,
                         std::initializer_list<float> bound = {0.5f, 0.5f, 0, 0.75f}, ShaderLinks shaders = {}) {
  SpatialPart(r);
  r.I32(quantity).F32s(bound);
  r.Link(vertices).Link(0).Link(colors);
  r.I32s({0, 0, 0, 0, 0});  // texture sets 0 to 3, bump coordinates
  r.Link(shaders.vertexShader).Link(shaders.vertexConstants).Link(shaders.pixelShader).Link(shaders.pixelConstants);
}
