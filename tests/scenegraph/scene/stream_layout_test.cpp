// Stream layouts pinned by records typed here byte by byte from the
// documented field order, not made by our writer: each loads into the
// fields it names, and the writer gives the same bytes back. Every field
// holds a value of its own, so two fields swapped in the code fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"

namespace {

// Little-endian fields appended in order.
struct Typed {
  Bytes bytes;
  Typed& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Typed& i32(int32_t v) { return raw(&v, 4); }
  Typed& f32(float v) { return raw(&v, 4); }
  Typed& text(const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Typed& raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
};

// A top-level record up to its class parts: marker, type name, link ID 1,
// no name, player link 1, object ID 77, no controller.
Typed TopLevelRecord(const char* type) {
  Typed t;
  t.text("Top Level").text(type).i32(1).text("").u8(1).i32(77).i32(0);
  return t;
}

// A Spatial part of the defaults (zero quaternions, unit scales, visible,
// no effect, no states), then a Node part with grow by 1 and no slots.
Typed& DefaultNodePart(Typed& t) {
  const auto quaternion = [&t] { t.f32(0).f32(0).f32(0).f32(0); };
  quaternion();
  t.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1);
  quaternion();
  t.u8(1);
  quaternion();
  t.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1);
  quaternion();
  return t.i32(0).i32(0).i32(1).i32(0);
}

class StreamLayoutTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    register_scene_graph_classes();
    LiveObjectTest::SetUp();
  }
  // Loads the one record; the writer's bytes of the object, its link ID made 1.
  template <class T>
  T* Load(ObjectStream& stream, const Bytes& record, Bytes& written) {
    EXPECT_TRUE(LoadExact(stream, record, record.size()));
    T* object = stream.TopLevelCount() == 1 ? ObjectCast<T>(stream.TopLevelAt(0)) : nullptr;
    if (object) {
      written = SaveBytes({object});
      const size_t link_at = 13 + 4 + std::strlen(object->TypeRecordOf()->name);
      if (written.size() >= link_at + 4) Patch32(written, link_at, 1);
    }
    return object;
  }
};

TEST_F(StreamLayoutTest, BlendingState) {
  // enabled u8; equation, src, dst, src alpha, dst alpha int32; colour; alpha.
  const Bytes record = TopLevelRecord("OvkBlendingState")
                           .u8(1)
                           .i32(BlendingState::SUBTRACT)
                           .i32(BlendingState::SRC_ALPHA)
                           .i32(BlendingState::ONE_MINUS_SRC_ALPHA)
                           .i32(BlendingState::DST_COLOR)
                           .i32(BlendingState::CONSTANT_ALPHA)
                           .f32(0.25f)
                           .f32(0.5f)
                           .f32(0.75f)
                           .f32(0.125f)
                           .bytes;
  ObjectStream stream;
  Bytes written;
  auto* s = Load<BlendingState>(stream, record, written);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->enabled);
  EXPECT_EQ(s->equation, BlendingState::SUBTRACT);
  EXPECT_EQ(s->srcFunc, BlendingState::SRC_ALPHA);
  EXPECT_EQ(s->dstFunc, BlendingState::ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(s->srcAlphaFunc, BlendingState::DST_COLOR);
  EXPECT_EQ(s->dstAlphaFunc, BlendingState::CONSTANT_ALPHA);
  EXPECT_EQ(s->constantColor, ColorRGB(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(s->constantAlpha, 0.125f);
  EXPECT_EQ(s->GetId(), 77);
  EXPECT_EQ(written, record);
}

TEST_F(StreamLayoutTest, FogState) {
  // enabled u8; start, end, density; colour; density func, apply func int32.
  const Bytes record = TopLevelRecord("OvkFogState")
                           .u8(1)
                           .f32(2.0f)
                           .f32(30.0f)
                           .f32(0.5f)
                           .f32(0.1f)
                           .f32(0.2f)
                           .f32(0.3f)
                           .i32(FogState::EXPSQR)
                           .i32(FogState::PIXEL)
                           .bytes;
  ObjectStream stream;
  Bytes written;
  auto* s = Load<FogState>(stream, record, written);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->enabled);
  EXPECT_EQ(s->start, 2.0f);
  EXPECT_EQ(s->end, 30.0f);
  EXPECT_EQ(s->density, 0.5f);
  EXPECT_EQ(s->color, ColorRGB(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(s->densityFunc, FogState::EXPSQR);
  EXPECT_EQ(s->applyFunc, FogState::PIXEL);
  EXPECT_EQ(written, record);
}

// Spatial's part then Node's: a node with one z-buffer state (link 2, a
// record of its own after it) and three child slots, all empty.
TEST_F(StreamLayoutTest, SpatialWithNode) {
  Typed t = TopLevelRecord("OvkNode");
  t.f32(0.5f).f32(0.1f).f32(0.2f).f32(0.3f)      // local rotation w, x, y, z
      .f32(1).f32(2).f32(3)                      // local translation
      .f32(4).f32(5).f32(6)                      // local scale
      .f32(0.7f).f32(0.4f).f32(0.5f).f32(0.6f)   // local scale rotation
      .u8(0)                                     // not visible
      .f32(0.9f).f32(0.8f).f32(0.7f).f32(0.6f)   // offset rotation
      .f32(7).f32(8).f32(9)                      // offset translation
      .f32(10).f32(11).f32(12)                   // offset scale
      .f32(0.1f).f32(0.9f).f32(0.2f).f32(0.8f)   // offset scale rotation
      .i32(0)                                    // no effect
      .i32(1).i32(2)                             // one state, link 2
      .i32(5)                                    // grow by
      .i32(3).i32(0).i32(0).i32(0);              // three empty slots
  t.text("OvkZBufferState").i32(2).text("").u8(1).i32(78).i32(0).u8(1).u8(0).i32(CompareFunction::GEQUAL);
  ObjectStream stream;
  Bytes written;
  auto* node = Load<Node>(stream, t.bytes, written);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->localRotate, Quaternion(0.5f, 0.1f, 0.2f, 0.3f));
  EXPECT_EQ(node->localTranslate, Vector3f(1, 2, 3));
  EXPECT_EQ(node->localScale, Vector3f(4, 5, 6));
  EXPECT_EQ(node->localScaleRotation, Quaternion(0.7f, 0.4f, 0.5f, 0.6f));
  EXPECT_FALSE(node->visible);
  EXPECT_EQ(node->offsetRotate, Quaternion(0.9f, 0.8f, 0.7f, 0.6f));
  EXPECT_EQ(node->offsetTranslate, Vector3f(7, 8, 9));
  EXPECT_EQ(node->offsetScale, Vector3f(10, 11, 12));
  EXPECT_EQ(node->offsetScaleRotation, Quaternion(0.1f, 0.9f, 0.2f, 0.8f));
  EXPECT_EQ(node->growBy, 5);
  EXPECT_EQ(node->GetQuantity(), 3);
  ASSERT_EQ(node->GetRenderStates().size(), 1u);
  auto* depth = ObjectCast<ZBufferState>(node->GetRenderStates()[0].Get());
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->enabled);
  EXPECT_FALSE(depth->write);
  EXPECT_EQ(depth->compare, CompareFunction::GEQUAL);
  EXPECT_EQ(depth->GetId(), 78);
  EXPECT_EQ(written, t.bytes);
}

// After the Node part: normal, point on the plane, stencil value, then the
// links of the objects, the plane and the light (none here).
TEST_F(StreamLayoutTest, PlanarShadow) {
  Typed t = TopLevelRecord("OvkPlanarShadow");
  DefaultNodePart(t).f32(0).f32(0.6f).f32(0.8f).f32(1).f32(2).f32(3).i32(9).i32(0).i32(0).i32(0);
  ObjectStream stream;
  Bytes written;
  auto* shadow = Load<PlanarShadow>(stream, t.bytes, written);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->normal, Vector3f(0, 0.6f, 0.8f));
  EXPECT_EQ(shadow->pointOnPlane, Vector3f(1, 2, 3));
  EXPECT_EQ(shadow->stencilValue, 9);
  EXPECT_FALSE(shadow->GetObjects());
  EXPECT_EQ(written, t.bytes);
}

// The full layout of a texture: the first seven fields, the envmap, border
// colour and sixteen combine values, then the image link (none here).
TEST_F(StreamLayoutTest, Texture) {
  Typed t = TopLevelRecord("OvkTexture");
  t.i32(Texture::AFFINE).i32(Texture::COMBINE).f32(0.1f).f32(0.2f).f32(0.3f);
  t.i32(Texture::WRAP_S_CLAMP_T).i32(Texture::LINEAR).i32(Texture::LINEAR_NEAREST).f32(0.75f);
  t.i32(Texture::ENVMAP_SPHERE).f32(0.4f).f32(0.5f).f32(0.6f);
  t.i32(Texture::COMBINE_INTERPOLATE).i32(Texture::COMBINE_ADD_SIGNED);
  t.i32(1).i32(2).i32(3);  // sources RGB
  t.i32(3).i32(0).i32(2);  // sources alpha
  t.i32(1).i32(2).i32(3);  // operands RGB
  t.i32(2).i32(3).i32(1);  // operands alpha
  t.i32(Texture::SCALE_FOUR).i32(Texture::SCALE_TWO).i32(0);
  ObjectStream stream;
  Bytes written;
  auto* texture = Load<Texture>(stream, t.bytes, written);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->correction, Texture::AFFINE);
  EXPECT_EQ(texture->apply, Texture::COMBINE);
  EXPECT_EQ(texture->blendColor, ColorRGB(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(texture->uvMode, Texture::WRAP_S_CLAMP_T);
  EXPECT_EQ(texture->filter, Texture::LINEAR);
  EXPECT_EQ(texture->mipmap, Texture::LINEAR_NEAREST);
  EXPECT_EQ(texture->priority, 0.75f);
  EXPECT_EQ(texture->envmap, Texture::ENVMAP_SPHERE);
  EXPECT_EQ(texture->borderColor, ColorRGB(0.4f, 0.5f, 0.6f));
  EXPECT_EQ(texture->combineFuncRGB, Texture::COMBINE_INTERPOLATE);
  EXPECT_EQ(texture->combineFuncAlpha, Texture::COMBINE_ADD_SIGNED);
  const int32_t src_rgb[3] = {1, 2, 3}, src_alpha[3] = {3, 0, 2}, op_rgb[3] = {1, 2, 3}, op_alpha[3] = {2, 3, 1};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texture->GetCombineSrcRGB(i), src_rgb[i]);
    EXPECT_EQ(texture->GetCombineSrcAlpha(i), src_alpha[i]);
    EXPECT_EQ(texture->GetCombineOpRGB(i), op_rgb[i]);
    EXPECT_EQ(texture->GetCombineOpAlpha(i), op_alpha[i]);
  }
  EXPECT_EQ(texture->GetCombineScaleRGB(), Texture::SCALE_FOUR);
  EXPECT_EQ(texture->GetCombineScaleAlpha(), Texture::SCALE_TWO);
  EXPECT_EQ(texture->GetImage(), nullptr);
  EXPECT_EQ(written, t.bytes);
}

}  // namespace
