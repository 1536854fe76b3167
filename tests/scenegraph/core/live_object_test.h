// A fixture base that checks the test leaves as many live objects as it found.
#pragma once
#include <gtest/gtest.h>

#include "scenegraph/core/object.h"

class LiveObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = Object::LiveCount(); }
  void TearDown() override { EXPECT_EQ(Object::LiveCount(), live_) << "objects leaked or destroyed twice"; }

 private:
  int32_t live_ = 0;
};
