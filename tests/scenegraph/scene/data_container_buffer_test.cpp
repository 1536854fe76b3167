// The containers' buffer calls on a recording seam: the calls and their
// order for each kind and target, a refused upload, no seam, and the seam a
// buffer is deleted through. The same in a real context is in
// tests/scenegraph/render.
#include <gtest/gtest.h>

#include <vector>

#include "scenegraph/scene/data_container.h"
#include "tests/support/recording_seam.h"

namespace {

using Call = RecordingSeam::Call;
// Held as int64_t so that targets can stand beside buffer names and byte sizes in one recorded
// argument list.
constexpr int64_t kArray = DrawingSeam::kArrayBuffer;
constexpr int64_t kElements = DrawingSeam::kElementArrayBuffer;

// Sets only the buffer kind. No buffer exists until CreateVbo is called, so a test can clear the
// recording or swap seams first.
CountedRef<SmartVector3fDataContainer> Positions(int32_t count, int32_t type) {
  CountedRef<SmartVector3fDataContainer> container(new SmartVector3fDataContainer(count));
  container->SetVboType(type);
  return container;
}

class ContainerSeamTest : public ::testing::Test {
 protected:
  RecordingSeam seam;
  // Declared after the seam it puts in force, so it is destroyed first and the seam is never in
  // force once gone.
  DrawingSeamScope scope{&seam};
};

// The sizes sit at the lower limit for a buffer: 342 positions of 12 bytes are 4104 bytes, and
// 1024 indices of 4 bytes are exactly 4096. The next test shows that 341 positions, 4092 bytes,
// get none.
TEST_F(ContainerSeamTest, ALargeArrayIsUploadedOnItsTargetAndLeftUnbound) {
  struct Case {
    const char* what;
    CountedRef<SmartDataContainer> container;
    int64_t target;
    int64_t use;
  };
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(1024));
  indices->SetVboType(SmartDataContainer::VBO_STATIC);
  const Case cases[] = {
      {"static positions", Positions(342, SmartDataContainer::VBO_STATIC), kArray, DrawingSeam::kStaticDraw},
      {"dynamic positions", Positions(342, SmartDataContainer::VBO_DYNAMIC), kArray, DrawingSeam::kStreamDraw},
      {"indices", indices, kElements, DrawingSeam::kStaticDraw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before ended with a DeleteBuffer, which would otherwise head this case's list.
    seam.Clear();
    ASSERT_TRUE(c.container->CreateVbo());
    const uint32_t name = c.container->GetVboHandle();
    ASSERT_NE(name, 0u);
    // With a buffer bound, GL reads the pointer argument as an offset into it, so null means the
    // buffer's start.
    EXPECT_EQ(c.container->GetDrawPointer(), nullptr);
    // The first TakeError drains an old error, so the second one reports on this upload alone. The
    // upload goes to whatever is bound to the target, hence the bind before it, and the final bind
    // of 0 keeps later client pointers from being read as offsets.
    const std::vector<Call> expected = {
        {"TakeError", {DrawingSeam::kNoError}},
        {"CreateBuffer", {name}},
        {"BindBuffer", {c.target, name}},
        {"UploadBuffer", {c.target, c.container->GetByteSize(), c.use, name}, c.container->GetData()},
        {"TakeError", {DrawingSeam::kNoError}},
        {"BindBuffer", {c.target, 0}},
    };
    EXPECT_EQ(seam.calls, expected);
    // A second call keeps the buffer it has.
    seam.Clear();
    EXPECT_TRUE(c.container->CreateVbo());
    EXPECT_TRUE(seam.calls.empty());
    c.container->ReleaseVbo();
    EXPECT_EQ(seam.calls, (std::vector<Call>{{"DeleteBuffer", {name}}}));
    // After the release drawing falls back to the client array, which the container kept all
    // along.
    EXPECT_EQ(c.container->GetDrawPointer(), c.container->GetData());
  }
  // The containers in the cases are still alive here, so the buffers went through ReleaseVbo and
  // not through a destructor.
  EXPECT_TRUE(seam.liveBuffers.empty());
}

// 341 positions are 4092 bytes, just too few for a buffer, while 1000 are 12000 and stay out by
// their kind alone. CreateVbo still returns true, since choosing client memory is no failure.
TEST_F(ContainerSeamTest, SmallArraysAndKindNoneStayInClientMemory) {
  for (auto [count, type] : {std::pair{341, SmartDataContainer::VBO_STATIC}, {10, SmartDataContainer::VBO_DYNAMIC},
                             {1000, SmartDataContainer::VBO_NONE}}) {
    SCOPED_TRACE(count);
    CountedRef<SmartVector3fDataContainer> container = Positions(count, type);
    seam.Clear();
    EXPECT_TRUE(container->CreateVbo());
    EXPECT_EQ(container->GetVboHandle(), 0u);
    EXPECT_EQ(container->GetDrawPointer(), container->GetData());
    EXPECT_TRUE(container->UpdateVbo());
    EXPECT_TRUE(container->UnbindVbo());
    // A draw of a buffered kind binds buffer 0 around the pointer call, and
    // never uploads to it.
    const std::vector<Call> bound_zero = {{"BindBuffer", {kArray, 0}}, {"BindBuffer", {kArray, 0}}};
    // One bind comes from UpdateVbo and one from UnbindVbo. CreateVbo adds nothing, not even a
    // TakeError, because it decides before touching the seam.
    EXPECT_EQ(seam.calls, type == SmartDataContainer::VBO_NONE ? std::vector<Call>{} : bound_zero);
  }
}

// 400 positions are 4800 bytes, enough for both containers to get a buffer, so only the kind tells
// them apart.
TEST_F(ContainerSeamTest, DynamicDataIsUploadedAgainBeforeEachDrawAndStaticDataIsNot) {
  CountedRef<SmartVector3fDataContainer> moving = Positions(400, SmartDataContainer::VBO_DYNAMIC);
  CountedRef<SmartVector3fDataContainer> still = Positions(400, SmartDataContainer::VBO_STATIC);
  ASSERT_TRUE(moving->CreateVbo());
  ASSERT_TRUE(still->CreateVbo());
  const int64_t moving_name = moving->GetVboHandle(), still_name = still->GetVboHandle();
  // Drops the uploads made by creation, so that an upload seen below belongs to a draw.
  seam.Clear();
  EXPECT_TRUE(moving->UpdateVbo());
  EXPECT_TRUE(moving->UnbindVbo());
  EXPECT_TRUE(still->UpdateVbo());
  EXPECT_TRUE(still->UnbindVbo());
  const std::vector<Call> expected = {
      {"BindBuffer", {kArray, moving_name}},
      {"UploadBuffer", {kArray, moving->GetByteSize(), DrawingSeam::kStreamDraw, moving_name}, moving->GetData()},
      {"BindBuffer", {kArray, 0}},
      {"BindBuffer", {kArray, still_name}},
      {"BindBuffer", {kArray, 0}},
  };
  EXPECT_EQ(seam.calls, expected);
}

// 500 positions are 6000 bytes, so size is not what keeps them out of a buffer. Unlike a small
// array, a refused one makes CreateVbo return false, yet it can still be drawn from its data.
TEST_F(ContainerSeamTest, ARefusedBufferLeavesTheDataInClientMemory) {
  struct Case {
    const char* what;
    bool offered, refuse, fail_upload;
  };
  for (const Case& c : {Case{"no buffers", false, false, false}, Case{"name 0", true, true, false},
                        Case{"upload error", true, false, true}}) {
    SCOPED_TRACE(c.what);
    seam.buffersOffered = c.offered;
    seam.refuseBuffers = c.refuse;
    seam.failUploads = c.fail_upload;
    CountedRef<SmartVector3fDataContainer> large = Positions(500, SmartDataContainer::VBO_STATIC);
    EXPECT_FALSE(large->CreateVbo());
    EXPECT_EQ(large->GetVboHandle(), 0u);
    EXPECT_EQ(large->GetDrawPointer(), large->GetData());
    // In the upload error case a name had already been made, so the failure path has to delete it
    // and unbind the target as well.
    EXPECT_TRUE(seam.liveBuffers.empty());
    EXPECT_EQ(seam.bound[kArray], 0);
  }
}

TEST_F(ContainerSeamTest, AnErrorLeftByEarlierCallsDoesNotFailTheUpload) {
  // Left pending on the seam before the call. CreateVbo takes it first, so the check after the
  // upload finds no error.
  seam.error = 0x0500;
  CountedRef<SmartVector3fDataContainer> large = Positions(500, SmartDataContainer::VBO_STATIC);
  EXPECT_TRUE(large->CreateVbo());
  EXPECT_NE(large->GetVboHandle(), 0u);
  large->ReleaseVbo();
}

TEST(ContainerWithoutSeamTest, NoSeamMakesNoBufferAndTheBufferDiesWithItsSeam) {
  // Declared before the container, so it outlives it and can still take the delete.
  RecordingSeam maker;
  CountedRef<SmartVector3fDataContainer> large = Positions(500, SmartDataContainer::VBO_STATIC);
  {
    DrawingSeamScope none(nullptr);
    EXPECT_FALSE(large->CreateVbo());
    EXPECT_TRUE(large->UpdateVbo());
    EXPECT_TRUE(large->UnbindVbo());
  }
  EXPECT_TRUE(maker.calls.empty());
  {
    DrawingSeamScope scope(&maker);
    // The failed attempt without a seam left nothing behind that would stop a later one.
    ASSERT_TRUE(large->CreateVbo());
  }
  const uint32_t name = large->GetVboHandle();
  // Dying deletes the buffer through the seam that made it, whichever is
  // in force then.
  RecordingSeam other;
  DrawingSeamScope scope(&other);
  // Drops the only reference, so the container dies here while the other seam is in force.
  large = nullptr;
  EXPECT_EQ(maker.calls.back(), (Call{"DeleteBuffer", {name}}));
  EXPECT_TRUE(maker.liveBuffers.empty());
  EXPECT_TRUE(other.calls.empty());
}

}  // namespace
