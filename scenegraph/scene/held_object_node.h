// The part that camera, light and target nodes share: a node that holds one
// object of another kind (a camera or a light) through a counted link,
// streamed after the Node part as one link ID. The held object is found by
// the name searches after the node's own subtree, and the stream registers it
// with the node. A link to an object of another class holds nothing.
#pragma once
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/node.h"

template <class Held>
class HeldObjectNode : public Node {
 public:
  Held* GetHeld() const { return held_.Get(); }
  void SetHeld(Held* held) { held_ = held; }

  void StreamIn(ObjectStream& stream, LinkRecord& record) override {
    Node::StreamIn(stream, record);
    stream.QueueLink(record);
  }
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override {
    Node::ResolveLinks(stream, record);
    stream.ResolveLink(record, held_);
  }
  bool CollectLinks(ObjectStream& stream) override {
    if (!Node::CollectLinks(stream)) return false;
    if (held_) held_->CollectLinks(stream);
    return true;
  }
  void StreamOut(ObjectStream& stream) const override {
    Node::StreamOut(stream);
    stream.WriteLink(held_.Get());
  }
  int32_t StreamBytes() const override { return Node::StreamBytes() + 4; }

  Object* FindByName(const char* name) override {
    if (Object* found = Node::FindByName(name)) return found;
    return held_ ? held_->FindByName(name) : nullptr;
  }
  void FindAllByName(const char* name, std::vector<Object*>& found) override {
    Node::FindAllByName(name, found);
    if (held_) held_->FindAllByName(name, found);
  }

 protected:
  HeldObjectNode(int32_t quantity, int32_t grow_by) : Node(quantity, grow_by) {}
  // The held object is released before the Node part goes.
  ~HeldObjectNode() override = default;

  // The expanded dump of a holding kind: its type label, the Node part as
  // the first child and, when shown, the held object as the second.
  DumpTree* HeldDumpTree(const TypeRecord* record, bool show_held) {
    DumpTree* node = NewDumpNode(1, record, Node::BuildDumpTree(false));
    if (show_held && held_) node->PutChild(1, held_->BuildDumpTree(false));
    return node;
  }

  CountedRef<Held> held_;
};
