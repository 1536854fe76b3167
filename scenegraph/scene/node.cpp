#include "scenegraph/scene/node.h"
#include "scenegraph/scene/draw_path.h"

#include <cstdint>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/core/tree_changes.h"

QB_OBJECT_ENROLL(Node)

namespace {

constexpr size_t kCacheLine = 64;
// Enough for the largest leaves (a triangle mesh with its containers and
// states); asking for lines past a smaller object's end costs nothing.
constexpr size_t kChildPrefetchBytes = 1024;
// The vtable pointer and the controllers, all a controller pass reads of an
// object without controllers.
constexpr size_t kHeadPrefetchBytes = 2 * kCacheLine;

// Unrolled to one instruction a line: the walks ask for every child, and a
// loop around the prefetches cost them several times over.
template <size_t Bytes>
[[gnu::always_inline]] inline void PrefetchLines(const void* object) {
  const char* at = static_cast<const char*>(object);
#pragma GCC unroll 16
  for (size_t line = 0; line < Bytes; line += kCacheLine) __builtin_prefetch(at + line);
}

// Children live wherever they were allocated, each pass over them waits on
// memory at every child. Two children ahead the object itself is asked for;
// one ahead (its lines on their way by now) its first effect, which the
// object points to. Inline in the walks here: a call would be one more
// stretch of code for every child.
[[gnu::always_inline]] inline void PrefetchChildrenAhead(const std::vector<CountedRef<Spatial>>& children, size_t i) {
  if (i + 2 < children.size()) {
    if (const Spatial* later = children[i + 2].Get()) PrefetchLines<kChildPrefetchBytes>(later);
  }
  if (i + 1 < children.size()) {
    const Spatial* next = children[i + 1].Get();
    if (const EffectState* effect = next ? next->GetEffects() : nullptr) PrefetchLines<sizeof(EffectState)>(effect);
  }
}

}  // namespace

Node::Node(int32_t quantity, int32_t grow_by)
    : children_(static_cast<size_t>(quantity > 0 ? quantity : 0)), growBy(grow_by) {}

Node::~Node() {
  for (int32_t i = 0; i < GetQuantity(); ++i) RemoveChildAt(i);
}

// --- children ---

QB_DRAW_PATH CountedRef<Spatial> Node::ChildAt(int32_t i) const {
  if (i < 0 || i >= GetQuantity()) return nullptr;
  return children_[static_cast<size_t>(i)];
}

bool Node::GrowFor(int32_t i) {
  const int64_t size = int64_t{i} + (growBy > 0 ? growBy : 1);
  if (i < 0 || size > INT32_MAX) return false;
  children_.resize(static_cast<size_t>(size));
  return true;
}

CountedRef<Spatial> Node::PutChild(int32_t i, Spatial* child) {
  if (i < 0) return nullptr;
  if (i >= GetQuantity()) {
    if (child == nullptr || !GrowFor(i)) return nullptr;
    child->parent_ = this;
    ++used_;
    children_[static_cast<size_t>(i)] = child;
    NoteTreeChange();
    return nullptr;
  }
  CountedRef<Spatial>& slot = children_[static_cast<size_t>(i)];
  CountedRef<Spatial> previous = slot;
  NoteTreeChange();
  if (previous) {
    previous->parent_ = nullptr;
    --used_;
  }
  if (child) {
    child->parent_ = this;
    ++used_;
  }
  slot = child;
  return previous;
}

int32_t Node::InsertChild(Spatial* child) {
  if (child == nullptr) return -1;
  int32_t i = 0;
  while (i < GetQuantity() && children_[static_cast<size_t>(i)]) ++i;
  if (i == GetQuantity() && !GrowFor(i)) return -1;
  child->parent_ = this;
  ++used_;
  children_[static_cast<size_t>(i)] = child;
  NoteTreeChange();
  return i;
}

int32_t Node::RemoveChild(Spatial* child) {
  if (child == nullptr) return -1;
  for (int32_t i = 0; i < GetQuantity(); ++i) {
    if (children_[static_cast<size_t>(i)] == child) {
      RemoveChildAt(i);
      return i;
    }
  }
  return -1;
}

CountedRef<Spatial> Node::RemoveChildAt(int32_t i) {
  if (i < 0 || i >= GetQuantity()) return nullptr;
  CountedRef<Spatial> child;
  child.Swap(children_[static_cast<size_t>(i)]);
  if (child) {
    child->parent_ = nullptr;
    --used_;
    NoteTreeChange();
  }
  return child;
}

// --- passes ---

void Node::UpdatePreControllers(float time) {
  Spatial::UpdatePreControllers(time);
  for (size_t i = 0; i < children_.size(); ++i) {
    PrefetchHeadAhead(i);
    if (Spatial* child = children_[i].Get()) child->UpdatePreControllers(time);
  }
}

void Node::UpdatePostControllers(float time) {
  Spatial::UpdatePostControllers(time);
  for (size_t i = 0; i < children_.size(); ++i) {
    PrefetchHeadAhead(i);
    if (Spatial* child = children_[i].Get()) child->UpdatePostControllers(time);
  }
}

void Node::DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) {
  if (!worldBound.IntersectsRay(origin, direction)) return;
  for (const CountedRef<Spatial>& child : children_) {
    if (child) child->DoPick(origin, direction, results);
  }
}

void Node::RefreshWorldTransform(float time) {
  Spatial::RefreshWorldTransform(time);
  for (size_t i = 0; i < children_.size(); ++i) {
    PrefetchChildrenAhead(children_, i);
    Spatial* child = children_[i].Get();
    if (child == nullptr) continue;
    child->RefreshWorldTransform(time);
    child->RefreshWorldBound();
  }
}

void Node::RefreshWorldBound() {
  bool first = true;
  for (const CountedRef<Spatial>& child : children_) {
    if (!child) continue;
    if (first) {
      worldBound = child->worldBound;
      first = false;
    } else {
      worldBound.Merge(child->worldBound);
    }
  }
}

void Node::PassDownRenderStates(RenderStateStack& stack) {
  for (size_t i = 0; i < children_.size(); ++i) {
    PrefetchChildrenAhead(children_, i);
    if (Spatial* child = children_[i].Get()) GatherRenderStates(&stack, child);
  }
}

QB_DRAW_PATH void Node::Draw(Renderer* renderer) {
  // By index, each child held while it draws: a draw may change the array.
  for (int32_t i = 0; i < GetQuantity(); ++i) {
    PrefetchChildrenAhead(children_, static_cast<size_t>(i));
    const CountedRef<Spatial> child = children_[static_cast<size_t>(i)];
    DrawIfVisible(renderer, child.Get());
  }
}

void Node::PrefetchAhead(size_t i) const { PrefetchChildrenAhead(children_, i); }

void Node::PrefetchChildren() const {
  for (const CountedRef<Spatial>& child : children_) {
    if (const Spatial* object = child.Get()) PrefetchLines<kChildPrefetchBytes>(object);
  }
}

void Node::PrefetchHeadAhead(size_t i) const {
  if (i + 2 < children_.size()) {
    if (const Spatial* later = children_[i + 2].Get()) PrefetchLines<kHeadPrefetchBytes>(later);
  }
}

Object* Node::FindByName(const char* name) {
  if (Object* found = Spatial::FindByName(name)) return found;
  for (const CountedRef<Spatial>& child : children_) {
    if (!child) continue;
    if (Object* found = child->FindByName(name)) return found;
  }
  return nullptr;
}

void Node::FindAllByName(const char* name, std::vector<Object*>& found) {
  Spatial::FindAllByName(name, found);
  for (const CountedRef<Spatial>& child : children_) {
    if (child) child->FindAllByName(name, found);
  }
}

// --- stream, sizes, dump ---

constexpr auto kNodeFields = StreamFields(&Node::growBy);

constexpr auto Node::ChildLinks() {
  return StreamFields(KeptLinks<&Node::PutChild, &Node::RemoveChildAt>(&Node::children_));
}

void Node::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Spatial::StreamIn(stream, record);
  kNodeFields.Read(stream, *this);
  // Streams of version 1.00 carry one more value here.
  if (stream.GetVersion().Number() == 100) {
    int32_t unused = 0;
    stream.ReadInt32(unused);
  }
  used_ = 0;
  NoteTreeChange();
  ChildLinks().Read(stream, record, *this);
}

// A child has one parent: a Spatial that two slots claim, or a node among
// its own descendants, fails the load.
QB_STREAM_LINKS_ONLY(Node, Spatial, ChildLinks())

void Node::StreamOut(ObjectStream& stream) const {
  Spatial::StreamOut(stream);
  kNodeFields.Write(stream, *this);
  ChildLinks().Write(stream, *this);
}

int32_t Node::StreamBytes() const { return Spatial::StreamBytes() + kNodeFields.kBytes + ChildLinks().Bytes(*this); }

int32_t Node::MemoryBytes() const {
  return Spatial::MemoryBytes() + static_cast<int32_t>(sizeof(Node) - sizeof(Spatial)) +
         GetQuantity() * static_cast<int32_t>(sizeof(Spatial*));
}

DumpTree* Node::BuildDumpTree(bool expand) {
  return DumpPart<Node, Spatial>(
      this, expand,
      [this] {
        return DumpLines{FormatInt("quantity =", GetQuantity()), FormatInt("used =", used_),
                         FormatInt("grow by =", growBy)};
      },
      [this](DumpTree* node) { ChildLinks().PutLinkDumps(node, *this); });
}
