#include "scenegraph/core/player_context.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/model/time_context.h"

namespace {

void ExpectNear(const Matrix4f& actual, const Matrix4f& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

TEST(PlayerContextTest, NothingIsPublishedOutsideAScope) { EXPECT_EQ(PlayerContext::Current(), nullptr); }

TEST(PlayerContextTest, ANestedPublicationPutsTheOuterContextBack) {
  PlayerContext outer, inner;
  {
    PlayerContextScope outer_scope(&outer);
    EXPECT_EQ(PlayerContext::Current(), &outer);
    {
      // A composition drawn into an image in the middle of the outer frame.
      PlayerContextScope inner_scope(&inner);
      EXPECT_EQ(PlayerContext::Current(), &inner);
    }
    EXPECT_EQ(PlayerContext::Current(), &outer);
    {
      // Withdrawing by publishing nothing is a scope too.
      PlayerContextScope none(nullptr);
      EXPECT_EQ(PlayerContext::Current(), nullptr);
    }
    EXPECT_EQ(PlayerContext::Current(), &outer);
  }
  EXPECT_EQ(PlayerContext::Current(), nullptr);
}

TEST(PlayerContextTest, InitialisersSetTheKindAndClearWhatTheKindDoesNotUse) {
  TimeContextC tempo(60, 1, 1);
  auto* files = reinterpret_cast<FileInterfaceC*>(0x10);
  auto* device = reinterpret_cast<GraphicsDeviceC*>(0x20);
  auto* devices = reinterpret_cast<DeviceContextC*>(0x30);
  PlayerContext context;
  context.InitForRender(device, &tempo, devices);
  context.SetTicks(512);
  EXPECT_EQ(context.kind, PlayerContext::RENDER);
  EXPECT_EQ(context.device, device);
  EXPECT_EQ(context.deviceContext, devices);
  EXPECT_EQ(context.fileInterface, nullptr);

  context.InitForExport(files, &tempo);
  EXPECT_EQ(context.kind, PlayerContext::EXPORT);
  EXPECT_EQ(context.fileInterface, files);
  EXPECT_EQ(context.timeContext, &tempo);
  EXPECT_EQ(context.device, nullptr);
  EXPECT_EQ(context.deviceContext, nullptr);
  EXPECT_EQ(context.ticks, 0);
  EXPECT_EQ(context.time, 0.0f);

  for (auto [init, kind] : {std::pair{&PlayerContext::InitForLoad, PlayerContext::LOAD},
                            std::pair{&PlayerContext::InitForSave, PlayerContext::SAVE}}) {
    (context.*init)();
    EXPECT_EQ(context.kind, kind);
    EXPECT_EQ(context.timeContext, nullptr);
    EXPECT_EQ(context.fileInterface, nullptr);
  }
}

TEST(PlayerContextTest, TicksAndSecondsGoThroughTheTimeContext) {
  TimeContextC tempo(60, 1, 1);  // 256 ticks a second
  PlayerContext context;
  context.InitForRender(nullptr, &tempo, nullptr);
  context.SetTicks(640);
  EXPECT_EQ(context.ticks, 640);
  EXPECT_FLOAT_EQ(context.time, 2.5f);
  EXPECT_EQ(context.SecondsToTicks(1.5f), 384);
  // Truncated, not rounded.
  EXPECT_EQ(context.SecondsToTicks(0.0039f), 0);
  // A wild time from a key track saturates instead of overflowing.
  EXPECT_EQ(context.SecondsToTicks(1e30f), INT32_MAX);
  EXPECT_EQ(context.SecondsToTicks(-1e30f), INT32_MIN);

  PlayerContext without;
  without.SetTicks(77);
  EXPECT_EQ(without.ticks, 77);
  EXPECT_EQ(without.time, 0.0f);
  EXPECT_EQ(without.SecondsToTicks(3.0f), 0);
}

TEST(PlayerContextTest, AMatrixSetIsTheMatrixItsTransposeInverseAndInverseTranspose) {
  const Matrix4f w = MakeTranslationMatrix({2.0f, -1.0f, 0.5f}) * Matrix4f::FromScale({2.0f, 4.0f, 1.0f});
  PlayerContext context;
  context.SetMatrix(PlayerContext::WORLD, w);
  EXPECT_EQ(context.Get(PlayerContext::WORLD), w);
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::TRANSPOSED), w.Transpose());
  ExpectNear(w * context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), Matrix4f::IDENTITY);
  const Matrix4f by_hand(0.5f, 0, 0, -1.0f, 0, 0.25f, 0, 0.25f, 0, 0, 1, -0.5f, 0, 0, 0, 1);
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), by_hand);
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE_TRANSPOSED), by_hand.Transpose());
  // The other sets are left alone.
  EXPECT_EQ(context.Get(PlayerContext::VIEW), Matrix4f::ZERO);

  // From OpenGL's column order, as the projection is read back.
  context.SetMatrixFromTransposed(PlayerContext::PROJECTION, w.Transpose());
  EXPECT_EQ(context.Get(PlayerContext::PROJECTION), w);

  context.SetMatrix(PlayerContext::VIEW, Matrix4f::FromScale({1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(context.Get(PlayerContext::VIEW, PlayerContext::INVERSE), Matrix4f::ZERO);
  EXPECT_EQ(context.Get(PlayerContext::VIEW, PlayerContext::INVERSE_TRANSPOSED), Matrix4f::ZERO);
}

// The derived forms are worked out when asked for: each follows the latest
// set of its matrix, in whatever order the forms are asked for.
TEST(PlayerContextTest, EveryFormFollowsTheLatestSet) {
  const Matrix4f first = MakeTranslationMatrix({2.0f, -1.0f, 0.5f});
  const Matrix4f second = Matrix4f::FromScale({2.0f, 4.0f, 0.5f}) * MakeTranslationMatrix({1.0f, 3.0f, -2.0f});
  PlayerContext context;
  context.SetMatrix(PlayerContext::WORLD, first);
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), first.Inverse());
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::TRANSPOSED), first.Transpose());
  context.SetMatrix(PlayerContext::WORLD, second);
  // The inverse's transpose first, before the inverse itself.
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE_TRANSPOSED), second.Inverse().Transpose());
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), second.Inverse());
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::TRANSPOSED), second.Transpose());
  EXPECT_EQ(context.Get(PlayerContext::WORLD), second);
  // A set of one matrix leaves the forms of another as they were.
  context.SetMatrix(PlayerContext::VIEW, first);
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), second.Inverse());

  // Set with its transpose, as a mesh's draw does: the inverses derived
  // before are stale, the transpose is the one handed in.
  float columns[16];
  std::memcpy(columns, first.Transpose().m, sizeof columns);
  context.SetMatrixWithTransposed(PlayerContext::WORLD, first, columns);
  EXPECT_EQ(context.Get(PlayerContext::WORLD), first);
  EXPECT_EQ(context.Get(PlayerContext::WORLD, PlayerContext::TRANSPOSED), first.Transpose());
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE_TRANSPOSED), first.Inverse().Transpose());
  ExpectNear(context.Get(PlayerContext::WORLD, PlayerContext::INVERSE), first.Inverse());
}

}  // namespace
