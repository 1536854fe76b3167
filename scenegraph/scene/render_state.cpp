#include "scenegraph/scene/render_state.h"

#include <algorithm>
#include <memory>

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

namespace {

thread_local std::unique_ptr<RenderStateStack> kept_stack;
thread_local bool kept_stack_busy = false;

}  // namespace

StateStackLease::StateStackLease() : own_(kept_stack_busy) {
  if (own_) {
    stack_ = new RenderStateStack;
    return;
  }
  if (!kept_stack) kept_stack = std::make_unique<RenderStateStack>();
  stack_ = kept_stack.get();
  kept_stack_busy = true;
}

StateStackLease::~StateStackLease() {
  if (own_) {
    delete stack_;
  } else {
    kept_stack_busy = false;
  }
}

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
  // The memos stay: they are checked against the rows before use, so one
  // frame's merges serve the next.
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

// A short row compared in line (a call to memcmp costs more than it).
bool SameEntries(RenderState* const* a, RenderState* const* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The entry holds the picks: the merged state it holds when that has them
// already, or when nothing else holds it (nothing else can see it change);
// else a new one.
template <class Merged, class Held, int32_t N>
RenderState* KeepPicks(Held* const (&picked)[N], CountedRef<RenderState>& slot) {
  RenderState* held = slot.Get();
  if (held && held->TypeRecordOf() == Merged::TYPE) {
    auto* merged = static_cast<Merged*>(held);
    if (merged->HoldsPicks(picked)) return held;
    if (held->ReferenceCount() == 1) {
      merged->TakePicks(picked);
      return held;
    }
  }
  auto* merged = new Merged;
  merged->TakePicks(picked);
  slot = merged;
  return merged;
}

// The merge of a light or texture row into the geometry's entry. The memo
// answers when it was made from the same row and no light or texture state
// changed since, and the geometry then shares its merged state; otherwise
// the row is merged, into the state the entry holds when nothing else holds
// it, or into a new one. A steady frame allocates and writes nothing.
template <class Merged, class Held, int32_t N>
void ResolveMerged(const RenderStateStack& stack, int32_t type, MergeMemo<Held, N>& memo,
                   CountedRef<RenderState>& slot) {
  const int32_t count = stack.counts[type];
  RenderState* const* row = stack.entries[type];
  if (count == memo.count && memo.revision == Merged::Revision() && SameEntries(row, memo.row, count + 1) &&
      Merged::PicksStillHold(memo.picked)) {
    slot = memo.merged;
    return;
  }
  memo.count = -1;
  const bool alone = Merged::PickFromRow(count, row, memo.picked);
  RenderState* merged = KeepPicks<Merged>(memo.picked, slot);
  // Rows past the limit are not remembered, nor one that holds the state
  // just written (only a stack made by hand can).
  if (!alone || count >= MergeMemo<Held, N>::kRowLimit || std::find(row, row + count + 1, merged) != row + count + 1) {
    return;
  }
  memo.count = count;
  memo.revision = Merged::Revision();
  std::copy(row, row + count + 1, memo.row);
  memo.merged = merged;
}

}  // namespace

void RenderState::ResolveStacks(const RenderStateStack& stack, ResolvedStates& result) {
  RenderState* const* defaults = DefaultStates();
  // Unrolled: every geometry of a frame passes here, and with the kind known
  // at each step the tests for the merging kinds fold away.
#pragma GCC unroll 14
  for (int32_t type = 0; type < kRenderStateKindCount; ++type) {
    CountedRef<RenderState>& slot = result[static_cast<size_t>(type)];
    const int32_t count = stack.counts[type];
    if (count == 0) {
      slot = defaults[type];
    } else if (type == LIGHT) {
      // Only the merging kinds make a state of their own; the others answer
      // the top of the row. The table of kinds fixes which rows merge.
      ResolveMerged<LightState>(stack, type, stack.lights, slot);
    } else if (type == TEXTURE) {
      ResolveMerged<TextureState>(stack, type, stack.textures, slot);
    } else {
      slot = defaults[type]->ResolveStack(count, stack.entries[type]);
    }
  }
}
