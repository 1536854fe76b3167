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
#include "scenegraph/scene/simple_states.h"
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

}  // namespace
