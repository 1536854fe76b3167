// The grouping class of the scene graph: a Spatial that owns an array of
// child Spatials (empty slots allowed anywhere) and passes every per-frame
// phase down to them in slot order, skipping empty slots. Its world bound is
// the merge of its children's bounds. The special nodes derive from it.
#pragma once
#include <cstddef>

#include "scenegraph/scene/spatial.h"

class Node : public Spatial {
  QB_OBJECT_LINKED(Node)

  // What the stream factory builds before the record is read.
  Node() : Node(1, 1) {}
  // quantity empty slots; growBy slots are added when a slot beyond the
  // array is needed.
  Node(int32_t quantity, int32_t grow_by);

  void UpdatePreControllers(float time) override;
  void UpdatePostControllers(float time) override;
  // Into the children only when the ray meets the node's bound.
  void DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results) override;
  // The node's own refresh, then each child's transform and at once its
  // bound, so every child bound is current before the node merges them.
  void RefreshWorldTransform(float time) override;
  // The first child's bound merged with every further child's; without
  // children the bound stays as it was.
  void RefreshWorldBound() override;
  void PassDownRenderStates(RenderStateStack& stack) override;
  // Every child through DrawIfVisible, in slot order; the node draws
  // nothing of its own.
  void Draw(Renderer* renderer) override;

  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  // The array size, empty slots included.
  int32_t GetQuantity() const { return static_cast<int32_t>(children_.size()); }
  // The non-empty slots.
  int32_t GetUsed() const { return used_; }

  // Null for an index outside the array.
  CountedRef<Spatial> ChildAt(int32_t i) const;
  // Puts the child (or nothing) into slot i and returns the previous
  // occupant. Beyond the array the array grows to i + growBy slots; there a
  // null child changes nothing.
  CountedRef<Spatial> PutChild(int32_t i, Spatial* child);
  // Into the first empty slot, or the first of growBy new ones; the index,
  // or -1 for a null child.
  int32_t InsertChild(Spatial* child);
  // The slot the child was in, or -1.
  int32_t RemoveChild(Spatial* child);
  // The child of slot i (which may be null); the slot becomes empty.
  CountedRef<Spatial> RemoveChildAt(int32_t i);

  // The slots, for passes that walk them without taking references.
  const std::vector<CountedRef<Spatial>>& Children() const { return children_; }
  // Asks for the memory of the children after slot i that a pass over the
  // children (refresh, draw, states) is about to reach.
  void PrefetchAhead(size_t i) const;
  // Asks for the memory of every child, for a pass that is about to reach
  // them out of slot order (a partition's walk).
  void PrefetchChildren() const;

 protected:
  ~Node() override;

 private:
  // Grows the array to i + growBy slots (at least i + 1); false when that
  // does not fit an int32.
  bool GrowFor(int32_t i);
  // The same for a pass that reads only the start of each child.
  void PrefetchHeadAhead(size_t i) const;
  // The counted child links, after the fields.
  static constexpr auto ChildLinks();

  // The fields, in layout order.
  std::vector<CountedRef<Spatial>> children_;

 public:
  // Slots added when an operation needs one beyond the array.
  int32_t growBy;

 private:
  int32_t used_ = 0;
};

// Object::MemoryBytes of a node kind: Node's figure plus what class C adds
// to the record.
template <class C>
int32_t NodeKindMemoryBytes(const C& node) {
  return node.Node::MemoryBytes() + static_cast<int32_t>(sizeof(C) - sizeof(Node));
}
