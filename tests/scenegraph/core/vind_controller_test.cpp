/*
 * Exercises a controller's time handling through TestVind: seconds turned into ticks, ticks folded
 * into the key range, keys tested against the timing quantum, and the warning a failed test
 * raises, along with track names and the copy to an engine controller. Conversion, folding and the
 * timing check read the time context of the published PlayerContext, so tests open a
 * PlayerContextScope first, or leave it out to see the fallback. Warnings reach a static list of
 * boxes through a hook. One warning silences the following ones until TimingWarning::Reset, so a
 * test that expects another has to reset first.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/time_context.h"
#include "platform/debug.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/core/timing_warning.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

// Scene time at 120 beats per minute, b 4, c 2: 2048 ticks per second,
// timing quantum 64.
class VindControllerTest : public LiveObjectTest {
 protected:
  // The warning state and the box list are static and outlive a test, so both are cleared here; a
  // warning left marked as shown would swallow the first one this test waits for.
  void SetUp() override {
    LiveObjectTest::SetUp();
    context.InitForExport(nullptr, &time);
    TimingWarning::Reset();
    TimingWarning::SetBoxHook(&Record);
    boxes().clear();
  }
  // The hook is static too: left in place, it would go on catching the warnings of later tests in
  // the same binary.
  void TearDown() override {
    TimingWarning::SetBoxHook(nullptr);
    TimingWarning::Reset();
    LiveObjectTest::TearDown();
  }

  struct Box {
    std::string caption, text;
  };
  // Static because the hook is a plain function pointer and has no fixture object to write to.
  static std::vector<Box>& boxes() {
    static std::vector<Box> shown;
    return shown;
  }
  static void Record(const char* caption, const char* text) { boxes().push_back({caption, text}); }

  // The result points into the vector and copies nothing, so the vector must outlive it. A braced
  // list at the call site makes a temporary that lives to the end of the full expression, long
  // enough for the check.
  static RawKeyTimes Times(const std::vector<float>& times) {
    return RawKeyTimes{reinterpret_cast<const uint8_t*>(times.data()), static_cast<int32_t>(times.size()), 4};
  }

  // Declared before the context that is given its address, so it is destroyed after it.
  TimeContextC time{120, 4, 2};
  PlayerContext context;
};

TEST_F(VindControllerTest, ConstructorValues) {
  CountedRef<TestVind> vind(new TestVind);
  EXPECT_EQ(vind->GetKeyType(), VindController::LINEAR);
  EXPECT_EQ(vind->GetORT(VindController::BEFORE), 0);
  EXPECT_EQ(vind->GetORT(VindController::AFTER), 0);
  EXPECT_EQ(vind->IsExposed(), 0);
  EXPECT_EQ(vind->GetParamID(), 0);
  EXPECT_EQ(vind->SubTrackCount(), 0);
  // Sides other than before and after are not stored.
  vind->SetORT(2, 3);
  // Index -1 must not land in the slot of a stored side, hence the second look at BEFORE.
  vind->SetORT(-1, 3);
  EXPECT_EQ(vind->GetORT(2), 0);
  EXPECT_EQ(vind->GetORT(VindController::BEFORE), 0);
}

TEST_F(VindControllerTest, ToTicksTable) {
  CountedRef<TestVind> vind(new TestVind);
  EXPECT_EQ(vind->ToTicks(1.0f), 0) << "no context";
  PlayerContextScope published(&context);
  // At 2048 ticks per second 0.0312 s is 63.9 ticks and becomes 63; the negative time becomes -63,
  // not -64, so the cut is towards zero. Times past 32 bits stop at the limits, and NaN gives 0.
  const struct {
    float seconds;
    int32_t ticks;
  } cases[] = {
      {0.0f, 0},
      {1.0f, 2048},
      {0.03125f, 64},
      {0.0312f, 63},  // truncated
      {-0.0312f, -63},
      {-2.0f, -4096},
      {1.0e9f, std::numeric_limits<int32_t>::max()},
      {-1.0e9f, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vind->ToTicks(c.seconds), c.ticks) << c.seconds;
}

TEST_F(VindControllerTest, MapTicksByORTTable) {
  CountedRef<TestVind> vind(new TestVind);
  // 100 and 200 ticks at 2048 ticks per second.
  vind->minTime = 100.0f / 2048.0f;
  // Division by a power of two is exact in a float, so the cut to whole ticks gives back exactly
  // 100 and 200.
  vind->maxTime = 200.0f / 2048.0f;
  // Types 2 and 3 fold, 0 and 1 keep t. Before the range, 50 lies 50 short of the start and lands
  // 50 short of the end, at 150, while 0 lies a whole length short and lands on the end, 200.
  // After it, 250 is 50 past the end and lands at 150, and 200 itself already folds to the start,
  // 100. In the last row the remainder is -48, so 152 is expected.
  const struct {
    int32_t before, after, t, expected;
  } cases[] = {
      {3, 0, 50, 150},   {3, 0, 0, 200},    {3, 0, 150, 150},  {3, 0, 250, 250},
      {0, 2, 250, 150},  {0, 2, 200, 100},  {0, 2, 50, 50},    {2, 3, -50, 150},
      {0, 0, -500, -500}, {1, 1, 5000, 5000}, {0, 1, 250, 250}, {1, 0, 50, 50},
      // Stored types outside 0 to 3 neither keep nor fold.
      {7, 0, 50, 50},
      // Far outside the range, with the difference past 32 bits.
      {3, 0, std::numeric_limits<int32_t>::min(), 200 + static_cast<int32_t>((int64_t{INT32_MIN} - 100) % 100)},
  };
  {
    // The scope closes with this block, because the checks after it need to run without a context.
    PlayerContextScope published(&context);
    for (const auto& c : cases) {
      vind->SetORT(VindController::BEFORE, c.before);
      vind->SetORT(VindController::AFTER, c.after);
      EXPECT_EQ(vind->MapTicksByORT(c.t), c.expected) << c.before << " " << c.after << " " << c.t;
    }
    // An empty key range has nothing to fold into: t stays.
    vind->minTime = vind->maxTime = 0.05f;
    // 0.05 s is 102.4 ticks, so both ends are 102 and the length is 0, which no remainder can be
    // taken by. The times tried lie below, on and above that tick.
    vind->SetORT(VindController::BEFORE, 3);
    vind->SetORT(VindController::AFTER, 2);
    for (int32_t t : {0, 102, 103, 5000}) EXPECT_EQ(vind->MapTicksByORT(t), t);
  }
  // Folding without a context gives 0; keeping needs none.
  EXPECT_EQ(vind->MapTicksByORT(50), 0);
  vind->SetORT(VindController::BEFORE, 1);
  vind->SetORT(VindController::AFTER, 0);
  EXPECT_EQ(vind->MapTicksByORT(50), 50);
}

TEST_F(VindControllerTest, TimingCheckTable) {
  CountedRef<TestVind> vind(new TestVind);
  // With a quantum of 64, 0.03125 s is tick 64 and passes, while 0.0312 s is tick 63 and fails.
  // The repeated slot has another key between its two uses, so comparing neighbours would not find
  // it.
  const struct {
    int b, c;
    std::vector<float> keys;
    bool passes;
  } cases[] = {
      {4, 2, {0.0f, 0.03125f, 0.0625f}, true},
      {4, 2, {}, true},
      {4, 2, {0.0312f}, false},                 // tick 63
      {4, 2, {0.03125f, 0.0f, 0.03125f}, false},  // one slot twice
      {4, 2, {-0.0625f, -0.03125f}, true},      // before 0 s, still on the quantum
      {32, 32, {0.0f, 1.0f / 2048.0f, 3.0f / 2048.0f}, true},  // quantum 0 becomes 1
      {32, 32, {0.0f, 0.0f}, false},
      {4, 0, {0.0312f, 0.0312f}, true},  // no quantum: every key passes
      {0, 2, {0.001f}, true},
      // The product is 64-bit: 65536 × 65536 is no zero.
      {65536, 65536, {0.0f, 1.0f}, true},
  };
  PlayerContextScope published(&context);
  for (const auto& c : cases) {
    TimeContextC tempo(120, c.b, c.c);
    // tempo dies at the end of each round, so the pointer goes back to the fixture's time before
    // that.
    context.timeContext = &tempo;
    EXPECT_EQ(vind->CheckTimingSync(Times(c.keys)), c.passes) << c.b << " " << c.c << " " << c.keys.size();
    context.timeContext = &time;
  }
  // Without a context the check fails silently.
  TimingWarning::Reset();
  boxes().clear();
  // Hides the context published above until the test ends. The failing rows have already raised a
  // warning, which is why the state and the list are cleared first; otherwise silence here would
  // prove nothing.
  PlayerContextScope none(nullptr);
  EXPECT_FALSE(vind->CheckTimingSync(Times({0.0f})));
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(TimingWarning::Shown());
}

// The second failure still returns false; only its warning is held back.
TEST_F(VindControllerTest, TheFirstFailureOfAPassWarnsOnceWithTheTrackAndControllerNames) {
  CountedRef<TestNode> node(new TestNode);
  node->SetName("Box01");
  CountedRef<TestVind> named(new TestVind), unnamed(new TestVind);
  named->SetName("diffuse");
  named->SetObject(node.Get());
  unnamed->SetObject(node.Get());
  const std::string tail =
      " has invalid vindrake timing synchronization.\nYou must export the scene from MAX with the same settings as you "
      "have in demo properties in vindrake.";
  PlayerContextScope published(&context);
  EXPECT_FALSE(named->CheckTimingSync(Times({0.0312f})));
  EXPECT_FALSE(unnamed->CheckTimingSync(Times({0.0312f})));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, "Error");
  EXPECT_EQ(boxes()[0].text, "Animation track: Box01: diffuse" + tail);
  EXPECT_TRUE(TimingWarning::Shown());
  // The next pass warns again; a controller without a name is an unknown track.
  TimingWarning::Reset();
  EXPECT_FALSE(unnamed->CheckTimingSync(Times({0.0312f})));
  // The list was not cleared, so the new box is the second. The node does have a name, but without
  // a controller name the text does not use it.
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[1].text, "Unknown animation track" + tail);
}

TEST_F(VindControllerTest, LongNamesAreCutAndTheWholeTextStillFits) {
  CountedRef<TestNode> node(new TestNode);
  CountedRef<TestVind> vind(new TestVind);
  vind->SetObject(node.Get());
  const std::string huge(5000, 'n');
  // In the last row either name would fit beside a short one, but together they make 1200
  // characters, more than the 1023 of the whole text. A cut has to leave the start of both names
  // and the closing sentence.
  const struct {
    size_t track, name;
  } cases[] = {{5000, 5}, {5, 5000}, {5000, 5000}, {600, 600}};
  PlayerContextScope published(&context);
  for (const auto& c : cases) {
    node->SetName(huge.substr(0, c.track).c_str());
    vind->SetName(std::string(c.name, 'c').c_str());
    // Without the reset only the first row would show a box.
    TimingWarning::Reset();
    boxes().clear();
    EXPECT_FALSE(vind->CheckTimingSync(Times({0.0312f})));
    ASSERT_EQ(boxes().size(), 1u);
    const std::string& text = boxes()[0].text;
    EXPECT_EQ(text.size(), 1023u) << c.track << " " << c.name;
    EXPECT_EQ(text.rfind("Animation track: nnnnn", 0), 0u);
    EXPECT_NE(text.find(": ccccc"), std::string::npos);
    EXPECT_NE(text.find("in demo properties in vindrake."), std::string::npos);
  }
}

TEST_F(VindControllerTest, WithoutAHookTheWarningIsOneDebuggerLine) {
  TimingWarning::SetBoxHook(nullptr);
  CountedRef<TestVind> vind(new TestVind);
  platform::DebugCapture capture;
  PlayerContextScope published(&context);
  EXPECT_FALSE(vind->CheckTimingSync(Times({0.0312f, 0.0312f})));
  EXPECT_FALSE(vind->CheckTimingSync(Times({0.0312f})));
  // The text shown in a box has a line break in its middle. Here the single newline is the last
  // character, so that inner break must not reach the debugger line.
  const std::string text = capture.text();
  EXPECT_EQ(text.rfind("Error: Unknown animation track has invalid", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(text.back(), '\n');
}

// axis controls compound, which controls the node, so both answer the node's name. Once the node
// has none the answer is null, not the name of something nearer.
TEST_F(VindControllerTest, TrackNameFollowsControllersToTheFirstOtherObject) {
  CountedRef<TestNode> node(new TestNode);
  node->SetName("Sphere");
  CountedRef<TestVind> compound(new TestVind), axis(new TestVind), a(new TestVind), b(new TestVind);
  compound->SetObject(node.Get());
  axis->SetObject(compound.Get());
  EXPECT_STREQ(compound->GetTrackName(), "Sphere");
  EXPECT_STREQ(axis->GetTrackName(), "Sphere");
  node->SetName(nullptr);
  EXPECT_EQ(axis->GetTrackName(), nullptr);
  CountedRef<TestVind> alone(new TestVind);
  EXPECT_EQ(alone->GetTrackName(), nullptr);
  // Two controllers controlling each other end the walk without a name.
  a->SetObject(b.Get());
  b->SetObject(a.Get());
  EXPECT_EQ(a->GetTrackName(), nullptr);
  // axis leads into the loop but is not part of it, so a walk that only watched for its own
  // starting point would never end here.
  axis->SetObject(a.Get());
  EXPECT_EQ(axis->GetTrackName(), nullptr);
}

TEST_F(VindControllerTest, PlayerKeyFlagsAndOutOfRangeCopy) {
  CountedRef<TestVind> vind(new TestVind);
  const struct {
    int32_t key_type;
    uint32_t flags;
  } flags[] = {{0, kKeyHold}, {1, kKeyLinear}, {2, kKeySmooth}, {3, kKeyLinear}, {9, kKeyLinear}, {-1, kKeyLinear}};
  for (const auto& f : flags) {
    vind->SetKeyType(f.key_type);
    EXPECT_EQ(vind->PlayerKeyFlags(), f.flags) << f.key_type;
  }
  // Not held by a CountedRef, so the test releases it by hand at the end.
  ControllerC* track = new_controller(CONTROLLER_FLOAT);
  vind->SetORT(VindController::BEFORE, 3);
  vind->SetORT(VindController::AFTER, 0);
  vind->CopyORTTo(track);
  EXPECT_EQ(track->get_before_mode(), 3);
  EXPECT_EQ(track->get_after_mode(), 0);
  // Types outside 0 to 3 leave the mode.
  vind->SetORT(VindController::BEFORE, 4);
  vind->SetORT(VindController::AFTER, -1);
  // The modes from the first copy, 3 and 0, must survive; the 3 would expose a copy that fell back
  // to 0.
  vind->CopyORTTo(track);
  EXPECT_EQ(track->get_before_mode(), 3);
  EXPECT_EQ(track->get_after_mode(), 0);
  vind->CopyORTTo(nullptr);
  track->release();
}

}  // namespace
