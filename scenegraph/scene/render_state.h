// The base of the fourteen render-state kinds, the table of kinds, the
// default state of each kind and the per-kind stacks that a traversal fills
// on its way down and resolves into one state per kind for each geometry.
#pragma once
#include <array>
#include <cstdint>

#include "scenegraph/core/object.h"

class Light;
class RenderState;
class Texture;

inline constexpr int32_t kRenderStateKindCount = 14;

// One row per state type, the row's index: the kind's class (its type record)
// and how its default state is made.
struct RenderStateKind {
  int32_t type;
  const TypeRecord* record;
  RenderState* (*create_default)();
};
extern const RenderStateKind kRenderStateKinds[kRenderStateKindCount];

// The last merge of a light or texture row: the row it was made from, what
// it picked and the merged state that holds the picks (not counted: it is
// trusted only while no light or texture state has changed, been made or
// been destroyed since). Geometry under the same states shares that state.
template <class Held, int32_t N>
struct MergeMemo {
  // Deeper rows are merged every time.
  static constexpr int32_t kRowLimit = 8;
  // -1 while nothing is remembered.
  int32_t count = -1;
  uint64_t revision = 0;
  RenderState* row[kRowLimit];
  Held* picked[N];
  RenderState* merged = nullptr;
};

// A work record of a traversal: per kind, the default state at entry 0 and
// up to 127 pushed states above it. Entries hold no references.
struct RenderStateStack {
  static constexpr int32_t kRowSize = 128;
  RenderState* entries[kRenderStateKindCount][kRowSize];
  // Index of each row's top entry; 0 with only the default there.
  int32_t counts[kRenderStateKindCount];
  // Pushes a full row ignored; the pops that match them take these first,
  // so that they leave the states of the ancestors in place.
  int32_t ignored[kRenderStateKindCount];
  // Filled by the resolutions; they check it against the row before use.
  mutable MergeMemo<Light, 8> lights;
  mutable MergeMemo<Texture, 4> textures;
};

// The stack of one propagation from outside. The thread keeps one from
// frame to frame; a propagation started inside another (none does today)
// takes one of its own.
class StateStackLease {
 public:
  StateStackLease();
  ~StateStackLease();
  StateStackLease(const StateStackLease&) = delete;
  StateStackLease& operator=(const StateStackLease&) = delete;

  RenderStateStack& Get() { return *stack_; }

 private:
  RenderStateStack* stack_;
  bool own_;
};

// A geometry's resolved states, one per kind, each held.
using ResolvedStates = std::array<CountedRef<RenderState>, kRenderStateKindCount>;

class RenderState : public Object {
  QB_OBJECT_TYPE(RenderState)

  // The state types, indices into every per-kind table.
  static constexpr int32_t ALPHA = 0;
  static constexpr int32_t BLENDING = 1;
  static constexpr int32_t DITHER = 2;
  static constexpr int32_t CULL = 3;
  static constexpr int32_t FOG = 4;
  static constexpr int32_t LIGHT = 5;
  static constexpr int32_t MATERIAL = 6;
  static constexpr int32_t POLYGON_OFFSET = 7;
  static constexpr int32_t SHADE = 8;
  static constexpr int32_t TEXTURE = 9;
  static constexpr int32_t VERTEX_COLOR = 10;
  static constexpr int32_t WIREFRAME = 11;
  static constexpr int32_t ZBUFFER = 12;
  static constexpr int32_t CGFX = 13;

  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

  virtual int32_t GetStateType() const = 0;
  // Called on the kind's default state with a row and its top index; the
  // top state wins. Light and texture states merge the row instead.
  virtual RenderState* ResolveStack(int32_t count, RenderState* const* entries);
  // Every controller of the chain, head first, whatever its mode.
  virtual void RunControllers(float time);

  // The default state of each kind, at its type; all made on first use,
  // which the scene folder's registration forces before any scene loads.
  static RenderState* const* DefaultStates();

  static void InitStateStack(RenderStateStack& stack);
  // A push onto a full row is ignored; so is the pop that matches it.
  static void PushState(RenderStateStack& stack, RenderState* state);
  static void PopState(RenderStateStack& stack, RenderState* state);
  static void ResolveStacks(const RenderStateStack& stack, ResolvedStates& result);

 protected:
  RenderState() = default;
  ~RenderState() override = default;
};
