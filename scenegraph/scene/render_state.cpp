#include "scenegraph/scene/render_state.h"

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/texture_state.h"

QB_OBJECT_ENROLL_ABSTRACT(RenderState)

namespace {

// A state's row, or -1 for a type outside the table.
int32_t RowOf(const RenderState* state) {
  if (state == nullptr) return -1;
  const int32_t type = state->GetStateType();
  return type >= 0 && type < kRenderStateKindCount ? type : -1;
}

}  // namespace

int32_t RenderState::MemoryBytes() const { return ObjectMemoryBytes<RenderState>(*this); }

DumpTree* RenderState::BuildDumpTree(bool expand) { return DumpPart<RenderState, Object>(this, expand); }

RenderState* RenderState::ResolveStack(int32_t count, RenderState* const* entries) { return entries[count]; }

void RenderState::RunControllers(float time) {
  UpdateControllerChain(FirstController(), time);
}

RenderState* const* RenderState::DefaultStates() {
  struct Defaults {
    ResolvedStates held;
    RenderState* states[kRenderStateKindCount];
    Defaults() {
      for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
        held[static_cast<size_t>(type)] = kRenderStateKinds[type].create_default();
        states[type] = held[static_cast<size_t>(type)].Get();
      }
    }
  };
  static const Defaults defaults;
  return defaults.states;
}

void RenderState::InitStateStack(RenderStateStack& stack) {
  RenderState* const* defaults = DefaultStates();
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    stack.entries[type][0] = defaults[type];
    stack.counts[type] = 0;
    stack.ignored[type] = 0;
  }
}

void RenderState::PushState(RenderStateStack& stack, RenderState* state) {
  const int32_t row = RowOf(state);
  if (row < 0) return;
  if (stack.counts[row] + 1 < RenderStateStack::kRowSize) {
    stack.entries[row][++stack.counts[row]] = state;
  } else {
    ++stack.ignored[row];
  }
}

void RenderState::PopState(RenderStateStack& stack, RenderState* state) {
  const int32_t row = RowOf(state);
  if (row < 0) return;
  if (stack.ignored[row] > 0) {
    --stack.ignored[row];
  } else if (stack.counts[row] > 0) {
    stack.entries[row][stack.counts[row]--] = nullptr;
  } else {
    stack.counts[row] = 0;
  }
}

namespace {

// A merged state that only this result holds (nothing else can see it
// change) takes the new merge in place: a steady frame allocates nothing.
template <class Merged>
bool RefillKept(const RenderStateStack& stack, int32_t type, CountedRef<RenderState>& kept) {
  RenderState* held = kept.Get();
  if (held == nullptr || held->TypeRecordOf() != Merged::TYPE || held->ReferenceCount() != 1) return false;
  static_cast<Merged*>(held)->MergeStack(stack.counts[type], stack.entries[type]);
  return true;
}

}  // namespace

void RenderState::ResolveStacks(const RenderStateStack& stack, ResolvedStates& result) {
  RenderState* const* defaults = DefaultStates();
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    CountedRef<RenderState>& slot = result[static_cast<size_t>(type)];
    RenderState* state = defaults[type];
    if (stack.counts[type] > 0) {
      // Only the merging kinds make a state of their own; the others
      // answer an entry of the row. The table of kinds fixes which rows merge.
      if (type == LIGHT && RefillKept<LightState>(stack, type, slot)) continue;
      if (type == TEXTURE && RefillKept<TextureState>(stack, type, slot)) continue;
      state = state->ResolveStack(stack.counts[type], stack.entries[type]);
    }
    slot = state;
  }
}
