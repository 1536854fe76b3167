// Off-screen buffers: framebuffer objects in a shared context of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/opengl/gl_start.h"
#include "devices/opengl/opengl_buffer.h"
#include "devices/opengl/opengl_gui_draw.h"
#include "tests/support/gl_device.h"
#include "platform/device_window.h"

namespace {

// Exercises off-screen buffers on a live device with a 320x240 window. A buffer comes from the
// device, has to pass init, and is then bound, after which the device's viewport and drawing calls
// go to it; binding null gives drawing back to the window. Its picture is then checked either by
// drawing it as a texture in the window or by reading its pixels into memory. The remaining tests
// cover sizes and owners that init refuses, GL entry points that cannot be found, the texture
// binding flags, and a device destroyed while its buffer is still held.
class BufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on an open
    // device.
    ASSERT_TRUE(open_device(device.get(), WINDOW_OVERLAPPED, 320, 240, 320, 240));
    device->activate();
  }
  BufferInterfaceC* make_buffer() { return device->create_buffer(); }

  // As a fixture member the device outlives the locals of a test body, so the buffers are released
  // before it.
  Released<OpenGLDeviceC> device{new OpenGLDeviceC()};
};

// Draws the buffer's 256x128 picture: green with a red left half.
void paint_halves(OpenGLDeviceC* device) {
  auto* vp = viewport_of(device);
  // Fails if the buffer is not the bound target, since the window would give 320. ASSERT only
  // leaves this helper; the calling test goes on.
  ASSERT_EQ(vp->get_width(), 256);
  const RectC all = layout_rect(256, 128);
  vp->set_layout_rect(all);
  vp->set_viewport_rect(all);
  const ColorC green(0, 1, 0, 1);
  // The depth 1 and the final 7 are not just filler: ReadPixelsFillsExactBlocks reads both back
  // from the buffer.
  device->clear(15, &green, 1, 7);
  vp->set_pixel_ortho(&all, -1, 1);
  glColor3f(1, 0, 0);
  // With 256 layout units across the width, a quad ending at x = 128 covers exactly the left half
  // and leaves the rest green.
  quad(0, 0, 128, 128);
}

TEST_F(BufferTest, FlushedBufferDrawsThroughItsTexture) {
  Released<BufferInterfaceC> buffer(make_buffer());
  // State 1 means not ready and 0 ready: init moves it to 0 only on success.
  EXPECT_EQ(buffer->get_state(), 1);
  ASSERT_TRUE(buffer->init(1, 256, 128));
  EXPECT_EQ(buffer->get_state(), 0);

  EXPECT_EQ(device->bind_buffer(buffer.get()), nullptr);
  // While the buffer is bound, the device answers viewport queries with the buffer's own viewport.
  // That is why paint_halves can set rectangles without disturbing the window's.
  EXPECT_EQ(viewport_of(device.get()), buffer->query_interface(VIEWPORT_SUPERCLASS_ID));
  paint_halves(device.get());
  device->flush();
  // Null comes back here although a buffer was bound, so the return value is not the previous
  // buffer.
  EXPECT_EQ(device->bind_buffer(nullptr), nullptr);
  EXPECT_NE(viewport_of(device.get()), buffer->query_interface(VIEWPORT_SUPERCLASS_ID));

  const ColorC black(0, 0, 0, 1);
  // Black underneath means that red and green found later can only have come from the texture.
  device->clear(15, &black, 1, 0);
  auto* gui = static_cast<GUIDrawInterfaceC*>(device->query_interface(GUIDRAW_SUPERCLASS_ID));
  gui->begin();
  buffer->bind_texture(device.get(), BIND_LINEAR | BIND_CLAMP);
  glEnable(GL_TEXTURE_2D);
  // Under GL's default modulate mode, white leaves the texture's colours unchanged.
  glColor3f(1, 1, 1);
  quad(0, 0, 320, 240);
  glDisable(GL_TEXTURE_2D);
  // The 256-wide picture is stretched over 320 pixels, so the colours meet at x = 160. Pixel 40
  // falls on picture column 32, which is red, and pixel 280 on column 224, which is green.
  EXPECT_TRUE(near_rgb(read_rgb(40, 120), kRed));
  EXPECT_TRUE(near_rgb(read_rgb(280, 120), kGreen));
  // The window's own picture is untouched by drawing into the buffer.
  EXPECT_EQ(viewport_of(device.get())->get_width(), 320);
}

TEST_F(BufferTest, ReadPixelsFillsExactBlocks) {
  Released<BufferInterfaceC> buffer(make_buffer());
  // Init with 0 makes no texture, so this reads pixels from a buffer that has only its drawing
  // surface.
  ASSERT_TRUE(buffer->init(0, 256, 128));
  device->bind_buffer(buffer.get());
  paint_halves(device.get());
  device->flush();
  device->bind_buffer(nullptr);

  constexpr int pixels = 256 * 128;
  struct Kind {
    int kind, bytes;
  } kinds[] = {{1, 3}, {2, 4}, {3, 1}, {4, 4}, {5, 1}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE("kind " + std::to_string(k.kind));
    const size_t size = size_t(pixels) * k.bytes;
    // The block sits between two guard strips of 32 bytes; a write before its start or past its
    // end would change a 0xCD.
    std::vector<uint8_t> block(size + 64, 0xCD);
    buffer->read_pixels(k.kind, block.data() + 32);
    for (int i = 0; i < 32; ++i) {
      ASSERT_EQ(block[i], 0xCD);
      ASSERT_EQ(block[32 + size + i], 0xCD);
    }
    const uint8_t* first = block.data() + 32;  // pixel (0, 0): red half
    const uint8_t* last = first + size - k.bytes;  // pixel (255, 127): green half
    switch (k.kind) {
      case 1:
        EXPECT_EQ(first[0], 255);
        EXPECT_EQ(first[1], 0);
        EXPECT_EQ(last[0], 0);
        EXPECT_EQ(last[1], 255);
        break;
      case 2:
        EXPECT_EQ(first[0], 255);
        EXPECT_EQ(last[1], 255);
        EXPECT_EQ(last[3], 255);
        break;
      case 3:
        EXPECT_EQ(first[0], 255);
        break;
      case 4: {
        float depth;
        // Copied rather than cast, because a byte buffer may not be read through a float pointer.
        // The last pixel lies outside the red quad, so it still holds the cleared depth.
        std::memcpy(&depth, last, 4);
        EXPECT_FLOAT_EQ(depth, 1.0f);
        break;
      }
      case 5:
        EXPECT_EQ(last[0], 7);
        break;
    }
  }
  std::vector<uint8_t> untouched(16, 0xAB);
  // An unknown kind must write nothing at all.
  buffer->read_pixels(9, untouched.data());
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xAB));
}

TEST_F(BufferTest, FailedInitLeavesNothingToUse) {
  struct Case {
    int w, h;
  } cases[] = {{0, 0}, {0, 64}, {64, -1}, {1 << 20, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Released<BufferInterfaceC> buffer(make_buffer());
    EXPECT_FALSE(buffer->init(1, c.w, c.h));
    EXPECT_EQ(buffer->get_state(), 1);
    auto* gl_buffer = static_cast<OpenGLBufferC*>(buffer.get());
    EXPECT_FALSE(gl_buffer->has_pixel_buffer());
    std::vector<uint8_t> canary(16, 0x5A);
    // Reading from a buffer whose init failed must leave the caller's memory as it was.
    buffer->read_pixels(1, canary.data());
    EXPECT_EQ(canary, std::vector<uint8_t>(16, 0x5A));
    buffer->flush();
    const platform::CurrentContext before = platform::current_context();
    // With no surface to switch to, begin_draw has to leave the caller's context current.
    gl_buffer->begin_draw();
    EXPECT_EQ(platform::current_context().context, before.context);
  }
  // No owner device at all.
  Released<BufferInterfaceC> made(make_buffer());
  Released<DataBlockC> orphan(made->create());
  // The block from create() has no device behind it, so even 64x64, a size that works for the
  // other buffers, is refused.
  EXPECT_FALSE(static_cast<BufferInterfaceC*>(orphan.get())->init(1, 64, 64));
}

const char* missing_name = nullptr;
void* lookup_without_one(const char* name) {
  // Needs missing_name to be set before this lookup is installed, as strcmp must not be given
  // null. Other names pass through, so a failed init is due to the one hidden name.
  if (std::strcmp(name, missing_name) == 0) return nullptr;
  return platform::gl_proc_address(name);
}

TEST_F(BufferTest, MissingEntryPointFailsUntilAllArePresent) {
  for (const char* name : {"glCheckFramebufferStatus", "glRenderbufferStorage", "glGenFramebuffers"}) {
    SCOPED_TRACE(name);
    // Entry points remembered from an earlier success would let init pass without asking the
    // lookup.
    opengl::forget_framebuffer_api();
    missing_name = name;
    opengl::set_gl_proc_lookup(lookup_without_one);
    Released<BufferInterfaceC> buffer(make_buffer());
    EXPECT_FALSE(buffer->init(1, 64, 64));
    EXPECT_EQ(buffer->get_state(), 1);
    // Null brings the normal lookup back. The checks above are EXPECT, so a failure there still
    // reaches this line and later tests do not inherit the hidden name.
    opengl::set_gl_proc_lookup(nullptr);
    // Tried again at the next init, and remembered once it works.
    EXPECT_TRUE(buffer->init(1, 64, 64));
    EXPECT_EQ(buffer->get_state(), 0);
  }
}

TEST_F(BufferTest, BindTextureHonoursFlagsAndOnlyTheOpenGLDevice) {
  Released<BufferInterfaceC> with_texture(make_buffer());
  Released<BufferInterfaceC> without_texture(make_buffer());
  ASSERT_TRUE(with_texture->init(1, 64, 64));
  ASSERT_TRUE(without_texture->init(0, 64, 64));
  EXPECT_EQ(static_cast<OpenGLBufferC*>(without_texture.get())->texture(), 0u);

  auto bound = []() {
    GLint t = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &t);
    return t;
  };
  // Starting from texture 0 makes a refused bind visible: the binding simply stays 0.
  glBindTexture(GL_TEXTURE_2D, 0);
  with_texture->bind_texture(viewport_of(device.get()), 0x30);  // not the device
  EXPECT_EQ(bound(), 0);
  with_texture->bind_texture(nullptr, 0x30);
  EXPECT_EQ(bound(), 0);
  without_texture->bind_texture(device.get(), 0x30);
  EXPECT_EQ(bound(), 0);

  struct Case {
    int flags;
    GLint filter, wrap;
  } cases[] = {{0x30, GL_LINEAR, GL_CLAMP}, {0x20, GL_LINEAR, GL_REPEAT}, {0x10, GL_NEAREST, GL_CLAMP},
               {0, GL_NEAREST, GL_REPEAT}};
  for (const Case& c : cases) {
    // The same texture is bound in each round, so a cleared bit must actively set nearest or
    // repeat again and not leave the previous round's value.
    with_texture->bind_texture(device.get(), c.flags);
    EXPECT_EQ(bound(), GLint(static_cast<OpenGLBufferC*>(with_texture.get())->texture()));
    GLint min = 0, mag = 0, s = 0, t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(min, c.filter);
    EXPECT_EQ(mag, c.filter);
    EXPECT_EQ(s, c.wrap);
    EXPECT_EQ(t, c.wrap);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(BufferTest, DestroyedDeviceTakesTheBuffersFramebufferAlong) {
  Released<BufferInterfaceC> buffer(make_buffer());
  ASSERT_TRUE(buffer->init(1, 64, 64));
  // The test still holds the buffer here: the object stays valid, but its GL side goes with the
  // device and its state falls back to 1.
  device->destroy();
  EXPECT_EQ(buffer->get_state(), 1);
  EXPECT_FALSE(static_cast<OpenGLBufferC*>(buffer.get())->has_pixel_buffer());
  buffer->flush();  // nothing left to touch
}

}  // namespace
