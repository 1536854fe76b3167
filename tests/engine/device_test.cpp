/*
 * Checks the small geometry types, the device context's lookup and ownership, the virtual table
 * layout of the device interfaces, and how finish_drawing finds its target. Geometry results are
 * compared with hand-worked numbers. The device tests use recording devices, which note their
 * release in a list or their calls in a log, so both order and absence can be checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/devices/finish_interface.h"
#include "engine/model/value_types.h"
#include "tests/support/recording_device.h"
#include "tests/support/vtable_slot.h"

namespace {

// The tolerance absorbs float rounding, such as the tiny remainder left by the cosine of a rounded
// quarter turn.
void expect_vec(const Vector2C& v, float x, float y) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
}

// The corners are given in swapped order. Size is max minus min, so it comes out as 1 - 5 = -4
// until the rectangle is normalized, while the centre is the same either way.
TEST(RectC, NormalizedAndSize) {
  const RectC r(Vector2C(5, 5), Vector2C(1, 1));
  const RectC n = r.normalized();
  expect_vec(n.min, 1, 1);
  expect_vec(n.max, 5, 5);
  expect_vec(r.size(), -4, -4);
  expect_vec(r.centre(), 3, 3);
}

// Both corners are clamped into the clip rectangle, so one lying wholly outside collapses to a
// zero-size rectangle on the clip's border: 10..20 against 0..5 becomes 5..5. Swapped corners are
// put in order as well.
TEST(RectC, ClippedTable) {
  struct Case {
    RectC rect, clip, expected;
  } cases[] = {
      {{{10, 10}, {20, 20}}, {{0, 0}, {5, 5}}, {{5, 5}, {5, 5}}},
      {{{-5, 2}, {3, 4}}, {{0, 0}, {10, 10}}, {{0, 2}, {3, 4}}},
      {{{-9, -9}, {-7, -8}}, {{0, 0}, {10, 10}}, {{0, 0}, {0, 0}}},
      {{{3, 4}, {-5, 2}}, {{0, 0}, {10, 10}}, {{0, 2}, {3, 4}}},  // not normalized on entry
      {{{1, 1}, {2, 2}}, {{0, 0}, {10, 10}}, {{1, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    const RectC r = c.rect.clipped(c.clip);
    expect_vec(r.min, c.expected.min.x, c.expected.min.y);
    expect_vec(r.max, c.expected.max.x, c.expected.max.y);
  }
}

TEST(Matrix2C, ProductAppliesLeftFactorFirst) {
  // Matrices start as all zeros, so each setter must also write the diagonal, or the point's own
  // coordinates would vanish from the result.
  Matrix2C t, s;
  t.set_translation(Vector2C(3, 4));
  s.set_scale(Vector2C(2, 2));
  // Translating first gives ((1 + 3) * 2, (1 + 4) * 2) = (8, 10); scaling first gives (2 + 3, 2 +
  // 4) = (5, 6).
  expect_vec((t * s) * Vector2C(1, 1), 8, 10);
  expect_vec((s * t) * Vector2C(1, 1), 5, 6);
  Vector2C p(1, 1);
  p *= t * s;
  expect_vec(p, 8, 10);
}

TEST(Matrix2C, RotationAndDefaults) {
  Matrix2C r;
  expect_vec(r * Vector2C(7, 9), 0, 0);  // default is all zero
  // A positive angle turns the x axis toward the y axis.
  r.set_rotation(static_cast<float>(M_PI / 2));
  expect_vec(r * Vector2C(1, 0), 0, 1);
  expect_vec(r * Vector2C(0, 1), -1, 0);
}

TEST(Vector2C, Arithmetic) {
  const Vector2C a(1, 2), b(3, 5);
  expect_vec(a + b, 4, 7);
  expect_vec(a - b, -2, -3);
  expect_vec(-a, -1, -2);
  expect_vec(a * 3, 3, 6);
  EXPECT_TRUE(a == Vector2C(1, 2));
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(Vector3C(1, 2, 3) == Vector3C(1, 2, 3));
  EXPECT_FALSE(Vector3C(1, 2, 3) == Vector3C(1, 2, 4));
}

using test_support::RecordingDevice;

TEST(DeviceContextC, LookupOrderRemovalAndRelease) {
  // Declared outside the block so that it outlives the context, whose destruction still writes to
  // it.
  std::vector<int> released;
  {
    DeviceContextC context;
    auto* a = new RecordingDevice(ClassIdC(0, 10000), 1, &released);
    auto* b = new RecordingDevice(ClassIdC(0, 20000), 2, &released);
    auto* c = new RecordingDevice(ClassIdC(0, 30000), 3, &released);
    context.add(a);
    context.add(b);
    context.add(c);
    // A null device is ignored and does not count.
    context.add(nullptr);
    EXPECT_EQ(context.get_count(), 3);
    // Several devices can share a super class; the one added first is returned.
    EXPECT_EQ(context.find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID), a);
    EXPECT_EQ(context.find_by_super_class(VIEWPORT_SUPERCLASS_ID), nullptr);
    EXPECT_EQ(context.find_by_class(ClassIdC(0, 30000)), c);
    // Both halves of the id are compared in order, so (30000, 0) does not match (0, 30000).
    EXPECT_EQ(context.find_by_class(ClassIdC(30000, 0)), nullptr);
    EXPECT_EQ(context.get(-1), nullptr);
    EXPECT_EQ(context.get(3), nullptr);

    // Removal releases the device at once and closes the gap, moving c to index 1. The context
    // releases the remaining two in the order they were added when the block ends.
    context.remove(ClassIdC(0, 20000));
    EXPECT_EQ(released, std::vector<int>({2}));
    EXPECT_EQ(context.get(0), a);
    EXPECT_EQ(context.get(1), c);
    context.remove(ClassIdC(0, 20000));  // absent: nothing
    EXPECT_EQ(context.get_count(), 2);
    EXPECT_TRUE(a->is_graphics_device());
    EXPECT_EQ(a->get_state(), 0);
  }
  EXPECT_EQ(released, std::vector<int>({2, 1, 3}));
}

// Code that calls through these tables depends on slot positions, so adding or reordering a
// virtual method shifts every later one. The device families continue at 15, after the base's 0 to
// 14, while DeviceContextC numbers its own table.
TEST(DeviceInterfaceC, SlotOrder) {
  struct Case {
    int slot, expected;
  } cases[] = {
      {vtable_slot(&DeviceInterfaceC::create), 0},
      {vtable_slot(&DeviceInterfaceC::release), 1},
      {vtable_slot(&DeviceInterfaceC::set_flag), 2},
      {vtable_slot(&DeviceInterfaceC::get_flag), 3},
      // 4 and 5: the destructor
      {vtable_slot(&DeviceInterfaceC::get_super_class_id), 6},
      {vtable_slot(&DeviceInterfaceC::get_class_id), 7},
      {vtable_slot(&DeviceInterfaceC::get_name), 8},
      {vtable_slot(&DeviceInterfaceC::is_graphics_device), 9},
      {vtable_slot(&DeviceInterfaceC::get_state), 10},
      {vtable_slot(&DeviceInterfaceC::set_state), 11},
      {vtable_slot(&DeviceInterfaceC::query_interface), 12},
      {vtable_slot(&DeviceInterfaceC::save), 13},
      {vtable_slot(&DeviceInterfaceC::load), 14},
      {vtable_slot(&GraphicsDeviceC::init), 15},
      {vtable_slot(&GraphicsDeviceC::clear), 23},
      {vtable_slot(&GraphicsDeviceC::bind_buffer), 30},
      {vtable_slot(&ViewportInterfaceC::set_perspective), 15},
      {vtable_slot(&ViewportInterfaceC::apply), 31},
      {vtable_slot(&GUIDrawInterfaceC::fill), 15},
      {vtable_slot(&GUIDrawInterfaceC::draw_circle), 27},
      {vtable_slot(&BufferInterfaceC::set_device), 15},
      {vtable_slot(&BufferInterfaceC::read_pixels), 19},
      {vtable_slot(&FinishInterfaceC::finish), 15},
      {vtable_slot(&DeviceContextC::find_by_super_class), 2},
      {vtable_slot(&DeviceContextC::get), 7},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_EQ(cases[i].slot, cases[i].expected) << "row " << i;
}

// A device that answers the finish family with what the row gives: its own
// finish, nothing, or an interface of another family.
class FinishAnswerDevice : public test_support::RecordingDevice {
 public:
  enum AnswerE { kFinish, kNothing, kViewport };
  explicit FinishAnswerDevice(AnswerE answer) : answer_(answer) {}
  DeviceInterfaceC* query_interface(const SuperClassIdC& id) override {
    // Only the finish family is overridden; other requests keep the recording device's answers.
    if (id != FINISH_SUPERCLASS_ID) return RecordingDevice::query_interface(id);
    if (answer_ == kFinish) return &finish_interface();
    // The viewport answer is non-null but of the wrong family. Slot 15 is finish in one table and
    // set_perspective in the other, so finish_drawing must check what it was given, not just test
    // for null.
    return answer_ == kViewport ? RecordingDevice::query_interface(VIEWPORT_SUPERCLASS_ID) : nullptr;
  }

 private:
  AnswerE answer_;
};

TEST(FinishDrawing, ReachesOnlyAFinishInterfaceTheDeviceOffers) {
  struct Case {
    FinishAnswerDevice::AnswerE answer;
    test_support::CallLog expected;
  } cases[] = {
      {FinishAnswerDevice::kFinish, {"finish"}},
      {FinishAnswerDevice::kNothing, {}},
      {FinishAnswerDevice::kViewport, {}},  // another family is never taken for a finish
  };
  for (const Case& c : cases) {
    test_support::CallLog log;
    auto* device = new FinishAnswerDevice(c.answer);
    // The log is attached before the call so that it catches a finish; an empty log then proves
    // that nothing was called.
    device->set_log(&log);
    finish_drawing(*device);
    EXPECT_EQ(log, c.expected) << "answer " << int(c.answer);
    device->release();
  }
}

}  // namespace
