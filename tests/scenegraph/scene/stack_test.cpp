// State stacks filled by hand: defaults, the nearest state, resolving twice
// and rows pushed past their capacity.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/support/recording_state.h"

namespace {

using StackTest = LiveObjectTest;

// Holds a heap-allocated stack that InitStateStack has set up before any test touches it. Resolve
// starts from an empty result on each call, so a test that wants to resolve over earlier results
// calls ResolveStacks itself.
struct Stack {
  std::unique_ptr<RenderStateStack> stack = std::make_unique<RenderStateStack>();
  Stack() { RenderState::InitStateStack(*stack); }
  ResolvedStates Resolve() const {
    ResolvedStates result;
    RenderState::ResolveStacks(*stack, result);
    return result;
  }
};

TEST_F(StackTest, WithoutPushesEveryKindResolvesToItsDefault) {
  Stack s;
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    // Slot 0 of each row holds the default and is not counted, so with a count of n the nearest
    // state sits at entries[type][n].
    EXPECT_EQ(s.stack->entries[type][0], RenderState::DefaultStates()[type]);
    EXPECT_EQ(s.stack->counts[type], 0);
  }
  const ResolvedStates resolved = s.Resolve();
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    EXPECT_EQ(resolved[static_cast<size_t>(type)].Get(), RenderState::DefaultStates()[type]) << type;
  }
}

TEST_F(StackTest, TheNearestStateWinsAndResolvingTwiceKeepsTheObjects) {
  CountedRef<CullState> node_cull(new CullState), leaf_cull(new CullState);
  CountedRef<MaterialState> material(new MaterialState);
  Stack s;
  RenderState::PushState(*s.stack, node_cull.Get());
  RenderState::PushState(*s.stack, material.Get());
  // The CULL row now reads default, node_cull, leaf_cull in slots 0 to 2, while the material went
  // into a row of its own and does not affect which cull state wins.
  RenderState::PushState(*s.stack, leaf_cull.Get());
  ResolvedStates leaf = s.Resolve();
  EXPECT_EQ(leaf[RenderState::CULL].Get(), leaf_cull.Get());
  EXPECT_EQ(leaf[RenderState::MATERIAL].Get(), material.Get());
  EXPECT_EQ(leaf[RenderState::FOG].Get(), RenderState::DefaultStates()[RenderState::FOG]);
  // One reference is the local CountedRef and the other belongs to leaf. The row adds none, so
  // whoever pushes a state must keep it alive until it is popped.
  EXPECT_EQ(leaf_cull->ReferenceCount(), 2);
  // Again: the same objects, and no count moves.
  RenderState::ResolveStacks(*s.stack, leaf);
  EXPECT_EQ(leaf[RenderState::CULL].Get(), leaf_cull.Get());
  EXPECT_EQ(leaf_cull->ReferenceCount(), 2);
  EXPECT_EQ(material->ReferenceCount(), 2);
  // A sibling without states of its own sees the node's.
  RenderState::PopState(*s.stack, leaf_cull.Get());
  // The pop lowers the count to 1 and also clears the slot it vacates, so no stale pointer stays
  // above the top.
  EXPECT_EQ(s.stack->entries[RenderState::CULL][2], nullptr);
  RenderState::ResolveStacks(*s.stack, leaf);
  EXPECT_EQ(leaf[RenderState::CULL].Get(), node_cull.Get());
  // Resolving into the same result replaced its leaf_cull with node_cull and released the old
  // reference, leaving just the local one.
  EXPECT_EQ(leaf_cull->ReferenceCount(), 1);
  // Popping more than was pushed leaves the row at its default.
  RenderState::PopState(*s.stack, node_cull.Get());
  // The count is already 0 here, so this pop must neither drive it negative nor clear the default
  // in slot 0.
  RenderState::PopState(*s.stack, node_cull.Get());
  EXPECT_EQ(s.stack->counts[RenderState::CULL], 0);
  EXPECT_EQ(s.Resolve()[RenderState::CULL].Get(), RenderState::DefaultStates()[RenderState::CULL]);
}

TEST_F(StackTest, ResolutionRunsOnTheDefaultStateNeverOnAPushedOne) {
  CountedRef<RecordingState> pushed(new RecordingState(RenderState::SHADE));
  Stack s;
  RenderState::PushState(*s.stack, pushed.Get());
  EXPECT_EQ(s.Resolve()[RenderState::SHADE].Get(), pushed.Get());
  // The pushed state is only handed over as the result; an entry here would mean that resolution
  // had been called on it.
  EXPECT_TRUE(pushed->resolved_counts.empty());
}

TEST_F(StackTest, PushesPastTheRowIgnoredAndTheirPopsToo) {
  std::vector<CountedRef<CullState>> nested;
  // 130 is three more than a row takes. nested[i] lands in slot i + 1, so nested[126] fills slot
  // 127 and nested[127] to nested[129] are only tallied as ignored.
  for (int i = 0; i < 130; ++i) nested.emplace_back(new CullState);
  Stack s;
  for (auto& state : nested) RenderState::PushState(*s.stack, state.Get());
  EXPECT_EQ(s.stack->counts[RenderState::CULL], 127);
  EXPECT_EQ(s.Resolve()[RenderState::CULL].Get(), nested[126].Get());  // the 127th
  // A sibling's push and pop beyond the limit.
  CountedRef<CullState> sibling(new CullState);
  RenderState::PushState(*s.stack, sibling.Get());
  EXPECT_EQ(s.Resolve()[RenderState::CULL].Get(), nested[126].Get());
  // Pops use up the ignored tally before they touch the row. The sibling raised it from 3 to 4 and
  // this brings it back to 3, so nested[126] stays on top.
  RenderState::PopState(*s.stack, sibling.Get());
  EXPECT_EQ(s.Resolve()[RenderState::CULL].Get(), nested[126].Get());
  // Unwinding the three that did not fit leaves the 127th on top...
  for (int i = 129; i >= 127; --i) RenderState::PopState(*s.stack, nested[static_cast<size_t>(i)].Get());
  EXPECT_EQ(s.Resolve()[RenderState::CULL].Get(), nested[126].Get());
  // ...and the next pop reaches the 126th.
  RenderState::PopState(*s.stack, nested[126].Get());
  EXPECT_EQ(s.Resolve()[RenderState::CULL].Get(), nested[125].Get());
  // The row still holds 126 states, nested[0] to nested[125], and these 126 pops empty it down to
  // the default.
  for (int i = 125; i >= 0; --i) RenderState::PopState(*s.stack, nested[static_cast<size_t>(i)].Get());
  EXPECT_EQ(s.stack->counts[RenderState::CULL], 0);
  // A leftover tally would swallow later pops that belong to states really in the row.
  EXPECT_EQ(s.stack->ignored[RenderState::CULL], 0);
  // Other rows never moved.
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    if (type != RenderState::CULL) {
      EXPECT_EQ(s.stack->counts[type], 0);
    }
  }
}

TEST_F(StackTest, AFullRowOf127StatesTakesNoMore) {
  std::vector<CountedRef<ShadeState>> states;
  Stack s;
  for (int i = 0; i < 128; ++i) {
    states.emplace_back(new ShadeState);
    // The row keeps the address of the ShadeState, not of the CountedRef, so it stays valid when
    // the vector reallocates while growing.
    RenderState::PushState(*s.stack, states.back().Get());
  }
  EXPECT_EQ(s.stack->counts[RenderState::SHADE], 127);
  // The default in slot 0 plus 127 states occupy slots 0 to 127. The 128th push, states[127], must
  // not overwrite the last one.
  EXPECT_EQ(s.stack->entries[RenderState::SHADE][127], states[126].Get());
  EXPECT_EQ(s.stack->entries[RenderState::SHADE][0], RenderState::DefaultStates()[RenderState::SHADE]);
}

}  // namespace
