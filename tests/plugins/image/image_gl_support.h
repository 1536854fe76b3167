// A 640 x 480 window showing a 640 x 480 layout, one pixel per layout unit,
// cleared to black, with the OpenGL device in a device context.
#pragma once
#include "engine/devices/device_context.h"
#include "image_test_support.h"
#include "tests/support/gl_device.h"

namespace image_test {

class LayoutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = new OpenGLDeviceC();
    devices_.add(device_);
    ASSERT_TRUE(open_device(device_, WINDOW_OVERLAPPED, 640, 480, 640, 480));
    device_->activate();
    const ColorC black(0, 0, 0, 1);
    device_->clear(15, &black, 1, 0);
  }

  DeviceContextC devices_;
  OpenGLDeviceC* device_ = nullptr;
};

}  // namespace image_test
