#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/io/field_io.h"
#include "tests/plugins/renderstate/render_state_support.h"

using namespace rs_test;
using namespace renderstate;

namespace {

RenderStateGizmoC* commands_of(RenderStateEffectC* effect) {
  return static_cast<RenderStateGizmoC*>(effect->get_gizmo(0));
}

TEST(RenderStateDesc, DescribesTheEffect) {
  PluginClass::ClassDescC* desc = render_state_desc();
  EXPECT_EQ(desc->class_type(), 1);
  EXPECT_TRUE(desc->class_id() == ClassIdC(0x66600001, 0x10));
  EXPECT_TRUE(desc->super_class_id() == SuperClassIdC(0x1000000));
  EXPECT_STREQ(desc->name(), "ZRK Render State");
  EXPECT_STREQ(desc->description(), "ZRK Render State Effect");
  EXPECT_EQ(desc->extension_count(), 0);
  EXPECT_EQ(desc->required_device_count(), 1);
  EXPECT_TRUE(*desc->required_device(0) == ClassIdC(0, 10000));
  EXPECT_TRUE(*desc->required_device(1) == ClassIdC(0, 0));

  auto effect = new_effect();
  ASSERT_NE(effect.get(), nullptr);
  EXPECT_TRUE(effect->get_class_id() == desc->class_id());
  EXPECT_STREQ(effect->get_class_name(), "ZRK Render State");
  EXPECT_EQ(effect->get_gizmo_count(), 1);
  RenderStateGizmoC* commands = commands_of(effect.get());
  EXPECT_STREQ(commands->get_name(), "Commands");
  EXPECT_EQ(commands->get_id(), 0);
  ASSERT_EQ(commands->get_param_count(), 1);
  ParamIntC* command = int_param(commands, 0);
  ASSERT_NE(command, nullptr);
  EXPECT_STREQ(command->get_name(), "Command");
  EXPECT_FALSE(command->get_flags() & kParamAnimatable);
  ASSERT_EQ(command->get_label_count(), 7);
  EXPECT_STREQ(command->get_label_name(4), "Push+Set State");
  EXPECT_EQ(effect->get_gizmo(1), nullptr);
  EXPECT_EQ(effect->get_gizmo(-1), nullptr);
  EXPECT_EQ(effect->get_bbox().max.x, 0.0f);
  EXPECT_EQ(effect->get_corners()->rows[0].x, 0.0f);
}

TEST(RenderStateCommands, SwitchesFollowTheCommand) {
  auto effect = new_effect();
  RenderStateGizmoC* commands = commands_of(effect.get());
  set_command_param(effect.get(), 0, COMMAND_SET);
  ASSERT_EQ(commands->get_param_count(), 16);
  for (int kind = 0; kind < kKindCount; ++kind) {
    ParamIntC* toggle = int_param(commands, kind + 1);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->get_id(), kind + 1);
    EXPECT_STREQ(toggle->get_name(), state_kind(kind)->name);
    EXPECT_STREQ(toggle->get_label_name(1), "Active");
  }
  // Switched on out of kind order, kept in kind order.
  set_command_param(effect.get(), kMisc + 1, 1);
  set_command_param(effect.get(), kAlpha + 1, 1);
  ASSERT_EQ(effect->get_gizmo_count(), 3);
  EXPECT_STREQ(effect->get_gizmo(1)->get_name(), "Alpha State");
  EXPECT_STREQ(effect->get_gizmo(2)->get_name(), "Misc State");
  EXPECT_EQ(effect->get_gizmo(2)->get_id(), kMisc);

  // Off keeps the gizmo and its values; on again reuses them.
  RenderStateGizmoC* misc = effect->find_state(kMisc);
  set_int(misc, 1, 2);
  set_command_param(effect.get(), kMisc + 1, 0);
  bool active = true;
  EXPECT_EQ(effect->find_state(kMisc, &active), misc);
  EXPECT_FALSE(active);
  EXPECT_EQ(effect->get_gizmo_count(), 2);
  set_command_param(effect.get(), kMisc + 1, 1);
  EXPECT_EQ(effect->find_state(kMisc, &active), misc);
  EXPECT_TRUE(active);
  int mode = 0;
  int_param(misc, 1)->get_value(0, &mode);
  EXPECT_EQ(mode, 2);

  // Pop drops the switches and with them every active state; Set brings them back inactive.
  set_command_param(effect.get(), 0, COMMAND_POP);
  EXPECT_EQ(commands->get_param_count(), 1);
  EXPECT_EQ(effect->get_gizmo_count(), 1);
  set_command_param(effect.get(), 0, COMMAND_PUSH_SET);
  EXPECT_EQ(commands->get_param_count(), 16);
  EXPECT_EQ(effect->get_gizmo_count(), 1);
  EXPECT_EQ(effect->get_state_count(), 2);
  // A second set command keeps the switches as they are.
  set_command_param(effect.get(), kFog + 1, 1);
  set_command_param(effect.get(), 0, COMMAND_POP_SET);
  EXPECT_EQ(commands->get_param_count(), 16);
  EXPECT_EQ(effect->get_gizmo_count(), 2);
}

TEST(RenderStateCommands, OnlyTheCommandsGizmoOfAnEffectAnswers) {
  Released<RenderStateGizmoC> loose(new RenderStateGizmoC(nullptr, "Commands", 0));
  EXPECT_EQ(loose->notify_changed(0, 0), 0);
  auto effect = new_effect();
  set_states(effect.get(), COMMAND_SET, {kFog});
  EXPECT_EQ(effect->find_state(kFog)->notify_changed(0, 0), 0);
  EXPECT_EQ(commands_of(effect.get())->notify_changed(0, 0), 1);
}

TEST(RenderStateCopies, CopyTakesActiveStatesRestoreShares) {
  auto source = new_effect();
  set_states(source.get(), COMMAND_SET, {kFog, kLine, kCull});
  set_command_param(source.get(), kLine + 1, 0);
  set_float(source->find_state(kFog), 2, 77.0f);

  Released<RenderStateEffectC> copy(static_cast<RenderStateEffectC*>(source->duplicate()));
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(copy->get_state_count(), 2);
  EXPECT_EQ(copy->find_state(kLine), nullptr);
  RenderStateGizmoC* fog = copy->find_state(kFog);
  ASSERT_NE(fog, nullptr);
  EXPECT_NE(fog, source->find_state(kFog));
  EXPECT_EQ(fog->get_parent(), copy.get());
  EXPECT_STREQ(fog->get_name(), "Fog State");
  float end = 0;
  static_cast<ParamFloatC*>(fog->get_param(2))->get_value(0, &end);
  EXPECT_EQ(end, 77.0f);
  EXPECT_NE(copy->get_gizmo(0), source->get_gizmo(0));
  EXPECT_EQ(copy->get_gizmo(0)->get_param_count(), 16);

  Released<RenderStateEffectC> snapshot(static_cast<RenderStateEffectC*>(source->clone()));
  ASSERT_NE(snapshot.get(), nullptr);
  EXPECT_EQ(snapshot->get_gizmo(0), source->get_gizmo(0));
  EXPECT_EQ(snapshot->find_state(kFog), source->find_state(kFog));
  EXPECT_EQ(snapshot->get_state_count(), 2);
  // The snapshot releases none of what it shares (ASan sees a double release).
}

TEST(RenderStateFiles, ActiveStatesRoundTrip) {
  auto source = new_effect();
  source->set_name("states");
  set_states(source.get(), COMMAND_PUSH_SET, {kStencil, kFog, kMaterial, kLine});
  set_command_param(source.get(), kLine + 1, 0);  // stored inactive: not saved
  set_int(source->find_state(kStencil), 3, 0x33);
  set_color(source->find_state(kMaterial), 3, ColorC(0.1f, 0.2f, 0.3f, 0.4f));
  set_float(source->find_state(kFog), 1, 5.5f);
  source->find_state(kFog)->set_flags(0x1234);
  int saved = -1;
  const Bytes bytes = save_bytes(source.get(), &saved);
  ASSERT_EQ(saved, 0);

  auto loaded = new_effect();
  std::vector<std::string> messages;
  ASSERT_EQ(load_bytes(loaded.get(), bytes, &messages), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_STREQ(loaded->get_name(), "states");
  EXPECT_EQ(loaded->get_state_count(), 3);
  EXPECT_EQ(loaded->get_gizmo_count(), 4);
  EXPECT_EQ(loaded->find_state(kLine), nullptr);
  EXPECT_EQ(commands_of(loaded.get())->get_param_count(), 16);
  int command = 0;
  int_param(commands_of(loaded.get()), 0)->get_value(0, &command);
  EXPECT_EQ(command, COMMAND_PUSH_SET);
  EXPECT_EQ(int_param(commands_of(loaded.get()), 0)->get_label_count(), 7);

  RenderStateGizmoC* stencil = loaded->find_state(kStencil);
  ASSERT_NE(stencil, nullptr);
  EXPECT_EQ(stencil->get_parent(), loaded.get());
  int mask = 0;
  int_param(stencil, 3)->get_value(0, &mask);
  EXPECT_EQ(mask, 0x33);
  EXPECT_EQ(stencil->get_param(3)->get_style(), 1);
  EXPECT_STREQ(int_param(stencil, 4)->get_label_name(1), "KEEP");
  ColorC specular(0, 0, 0, 0);
  static_cast<ParamColorC*>(loaded->find_state(kMaterial)->get_param(3))->get_value(0, &specular);
  EXPECT_FLOAT_EQ(specular.b, 0.3f);
  EXPECT_FLOAT_EQ(specular.a, 0.4f);
  EXPECT_EQ(loaded->find_state(kFog)->get_flags(), 0x1234u);
  float start = 0;
  static_cast<ParamFloatC*>(loaded->find_state(kFog)->get_param(1))->get_value(0, &start);
  EXPECT_EQ(start, 5.5f);

  // Saving what was loaded gives the same bytes.
  EXPECT_EQ(save_bytes(loaded.get()), bytes);
}

// A composition as another writer would lay it out: the effect's chunks
// with states given as (kind, gizmo) pairs and a stated count.
struct StoredState {
  uint32_t kind;
  RenderStateGizmoC* gizmo;
};

Bytes write_effect(RenderStateEffectC* commands_from, const std::vector<StoredState>& states, uint32_t count) {
  MemorySaverC saver;
  saver.open_memory(kMagic, kMagicLength);
  FieldWriterC out(&saver);
  out.begin(kWrapper, 1);
  out.begin(0x1000, 1);
  out.keep(commands_from->EffectC::save(&saver));
  out.end();
  out.begin(0x2000, 1);
  out.save(commands_of(commands_from));
  out.end();
  out.begin(0x3000, 1);
  out.put(count);
  for (const StoredState& state : states) {
    out.put(state.kind);
    out.begin(0x4000, 1);
    out.save(state.gizmo);
    out.end();
  }
  out.end();
  out.end();
  saver.close();
  EXPECT_EQ(out.result(), 0);
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

class RenderStateBadInput : public ::testing::Test {
 protected:
  void SetUp() override { set_states(host_.get(), COMMAND_SET, {kFog, kMisc}); }

  // The load result and the number of messages it left.
  int load(const Bytes& bytes, int* message_count = nullptr) {
    auto effect = new_effect();
    std::vector<std::string> messages;
    const int result = load_bytes(effect.get(), bytes, &messages);
    if (message_count) *message_count = static_cast<int>(messages.size());
    if (result == 0) {
      EXPECT_TRUE(messages.empty());
    }
    return result;
  }

  Released<RenderStateEffectC> host_ = new_effect();
};

TEST_F(RenderStateBadInput, UnknownAndRepeatedKinds) {
  Released<RenderStateGizmoC> fog(build_state_gizmo(nullptr, kFog));
  Released<RenderStateGizmoC> misc(build_state_gizmo(nullptr, kMisc));
  int messages = 0;
  EXPECT_EQ(load(write_effect(host_.get(), {{kFog, fog.get()}, {99, misc.get()}}, 2), &messages), 6);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(load(write_effect(host_.get(), {{15, misc.get()}}, 1), &messages), 6);
  EXPECT_EQ(load(write_effect(host_.get(), {{kFog, fog.get()}, {kFog, fog.get()}}, 2), &messages), 6);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(load(write_effect(host_.get(), {{kFog, fog.get()}, {kMisc, misc.get()}}, 2)), 0);
}

TEST_F(RenderStateBadInput, StateGizmosMustHoldTheirKindsParameters) {
  Released<RenderStateGizmoC> short_fog(build_state_gizmo(nullptr, kFog));
  short_fog->drop_params_from(2);
  int messages = 0;
  EXPECT_EQ(load(write_effect(host_.get(), {{kFog, short_fog.get()}}, 1), &messages), 6);
  EXPECT_EQ(messages, 1);

  // A text where Fog keeps its colour.
  Released<RenderStateGizmoC> text_fog(build_state_gizmo(nullptr, kFog));
  text_fog->drop_params_from(4);
  text_fog->add_param(new_param_text(text_fog.get(), "Color", "red", 4, 0x10));
  text_fog->add_param(new_param_int(text_fog.get(), "Apply Function", 0, 5, 2, true, 0, 1, 1));
  text_fog->add_param(new_param_int(text_fog.get(), "Density Function", 0, 6, 2, true, 0, 2, 1));
  EXPECT_EQ(load(write_effect(host_.get(), {{kFog, text_fog.get()}}, 1)), 6);

  // Misc stored under the Fog kind.
  Released<RenderStateGizmoC> misc(build_state_gizmo(nullptr, kMisc));
  EXPECT_EQ(load(write_effect(host_.get(), {{kFog, misc.get()}}, 1)), 6);
}

// The offset of the kind number of parameter index of the last state gizmo in the bytes.
size_t last_state_param_kind(const Bytes& bytes, int index) {
  const uint8_t list_tag[] = {0x00, 0x15, 0, 0, 1, 0, 0, 0};
  auto at = std::find_end(bytes.begin(), bytes.end(), std::begin(list_tag), std::end(list_tag));
  EXPECT_NE(at, bytes.end());
  size_t chunk = static_cast<size_t>(at - bytes.begin()) + 16;  // list header and count
  for (int i = 0; i < index; ++i) {
    uint32_t size = 0;
    std::memcpy(&size, &bytes[chunk + 8], 4);
    chunk += size;
  }
  return chunk + 12;
}

// A parameter of an unknown kind number is skipped before the check.
TEST_F(RenderStateBadInput, UnknownParameterKindsAreSkipped) {
  Released<RenderStateGizmoC> misc(build_state_gizmo(nullptr, kMisc));
  Bytes stored = write_effect(host_.get(), {{kMisc, misc.get()}}, 1);
  size_t kind_offset = last_state_param_kind(stored, 1);
  ASSERT_EQ(stored[kind_offset], 1);
  stored[kind_offset] = 9;
  EXPECT_EQ(load(stored), 6);  // Misc is then one parameter short

  // The same with an extra parameter after Misc's own loads cleanly.
  Released<RenderStateGizmoC> longer(build_state_gizmo(nullptr, kMisc));
  longer->add_param(new_param_int(longer.get(), "Extra", 0, 9, 1, true, 0, 0, 1));
  Bytes extra = write_effect(host_.get(), {{kMisc, longer.get()}}, 1);
  kind_offset = last_state_param_kind(extra, 2);
  ASSERT_EQ(extra[kind_offset], 1);
  extra[kind_offset] = 9;
  auto effect = new_effect();
  ASSERT_EQ(load_bytes(effect.get(), extra), 0);
  ASSERT_NE(effect->find_state(kMisc), nullptr);
  EXPECT_EQ(effect->find_state(kMisc)->get_param_count(), 2);
}

TEST_F(RenderStateBadInput, CountsBeyondTheStoredStates) {
  Released<RenderStateGizmoC> fog(build_state_gizmo(nullptr, kFog));
  for (uint32_t count : {2u, 3u, 1000u, 0xFFFFFFFFu}) {
    int messages = 0;
    EXPECT_EQ(load(write_effect(host_.get(), {{kFog, fog.get()}}, count), &messages), 6) << count;
    EXPECT_EQ(messages, 1);
  }
  // A smaller count reads only what it counts.
  Released<RenderStateGizmoC> misc(build_state_gizmo(nullptr, kMisc));
  auto effect = new_effect();
  ASSERT_EQ(load_bytes(effect.get(), write_effect(host_.get(), {{kFog, fog.get()}, {kMisc, misc.get()}}, 1)), 0);
  EXPECT_NE(effect->find_state(kFog), nullptr);
  EXPECT_NE(effect->find_state(kMisc), nullptr);  // switched on, so built fresh
}

// What an effect holds after any load, whole or failed: a commands gizmo
// (with the commands the bytes held, which a damaged file may lack; a missing
// command reads as its default) and one gizmo per active state kind, each a
// child of the effect.
testing::AssertionResult holds_its_parts(RenderStateEffectC* effect) {
  GizmoC* commands = effect->get_gizmo(0);
  if (!commands) return testing::AssertionFailure() << "no commands gizmo";
  if (commands->get_param_count() > 16)
    return testing::AssertionFailure() << commands->get_param_count() << " commands";
  if (effect->get_state_count() > 15 || effect->get_gizmo_count() > effect->get_state_count() + 1)
    return testing::AssertionFailure() << effect->get_gizmo_count() << " gizmos for "
                                       << effect->get_state_count() << " states";
  for (int i = 1; i < effect->get_gizmo_count(); ++i) {
    GizmoC* state = effect->get_gizmo(i);
    if (!state || state->get_parent() != effect)
      return testing::AssertionFailure() << "state gizmo " << i << " is not the effect's";
  }
  return testing::AssertionSuccess();
}

// Every cut and every flipped byte ends the load with a result code: a cut
// inside a chunk fails with the reader's 5, and whatever the result, the
// effect keeps its commands and a consistent set of states.
TEST_F(RenderStateBadInput, TruncatedAndCorruptedBytes) {
  set_states(host_.get(), COMMAND_SET, {kStencil, kMaterial});
  const Bytes bytes = save_bytes(host_.get());
  {
    auto whole = new_effect();
    ASSERT_EQ(load_bytes(whole.get(), bytes), 0);
    EXPECT_EQ(whole->get_gizmo_count(), host_->get_gizmo_count());
    EXPECT_EQ(whole->get_gizmo(0)->get_param_count(), 16);
  }
  constexpr size_t kWrapperSize = kMagicLength + 8;
  int whole_loads = 0;
  for (size_t cut = kMagicLength; cut < bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto effect = new_effect();
    // The wrapper claims more than is left, or its header is cut short.
    const int cut_result = load_bytes(effect.get(), part);
    EXPECT_TRUE(cut_result == 2 || cut_result == 5) << cut << ": " << cut_result;
    EXPECT_TRUE(holds_its_parts(effect.get())) << cut;
    if (cut < kMagicLength + 12) continue;
    // With the wrapper cut to fit, the effect's own chunks meet the end: the
    // load succeeds only at a boundary of its chunks, with what came before;
    // a cut inside a chunk fails (2 where no byte of a header is left).
    const uint32_t fitted = static_cast<uint32_t>(cut - kMagicLength);
    std::memcpy(&part[kWrapperSize], &fitted, 4);
    auto fitted_effect = new_effect();
    const int result = load_bytes(fitted_effect.get(), part);
    EXPECT_TRUE(result == 0 || result == 2 || result == 5) << cut << ": " << result;
    if (result == 0) ++whole_loads;
    EXPECT_TRUE(holds_its_parts(fitted_effect.get())) << cut;
  }
  EXPECT_GT(whole_loads, 0);
  EXPECT_LT(whole_loads, 20);
  int failures = 0;
  for (size_t i = kMagicLength; i < bytes.size(); ++i) {
    Bytes bad = bytes;
    bad[i] ^= 0xFF;
    auto effect = new_effect();
    const int result = load_bytes(effect.get(), bad);
    EXPECT_TRUE(result == 0 || result == 2 || result == 5 || result == 6) << i << ": " << result;
    if (result != 0) ++failures;
    EXPECT_TRUE(holds_its_parts(effect.get())) << i;
  }
  EXPECT_GT(failures, 0);
}

TEST(RenderStateFiles, LoadReplacesWhatWasThere) {
  auto stored = new_effect();
  set_states(stored.get(), COMMAND_SET, {kCull});
  const Bytes bytes = save_bytes(stored.get());
  auto effect = new_effect();
  set_states(effect.get(), COMMAND_SET, {kFog, kLine});
  ASSERT_EQ(load_bytes(effect.get(), bytes), 0);
  EXPECT_EQ(effect->get_state_count(), 1);
  EXPECT_NE(effect->find_state(kCull), nullptr);
  EXPECT_EQ(commands_of(effect.get())->get_param_count(), 16);
}

// A composition whose command sets only Fog applies fog although other
// kinds are stored; a switch off in the file leaves its state inactive.
TEST(RenderStateFiles, SwitchesDecideWhatIsActive) {
  auto source = new_effect();
  set_states(source.get(), COMMAND_SET, {kFog});
  Released<RenderStateGizmoC> lighting(build_state_gizmo(nullptr, kLighting));
  Released<RenderStateGizmoC> fog(build_state_gizmo(nullptr, kFog));
  const Bytes bytes = write_effect(source.get(), {{kFog, fog.get()}, {kLighting, lighting.get()}}, 2);
  auto effect = new_effect();
  ASSERT_EQ(load_bytes(effect.get(), bytes), 0);
  bool active = true;
  ASSERT_NE(effect->find_state(kLighting, &active), nullptr);
  EXPECT_FALSE(active);
  ASSERT_NE(effect->find_state(kFog, &active), nullptr);
  EXPECT_TRUE(active);
  EXPECT_EQ(effect->get_gizmo_count(), 2);
}

}  // namespace
