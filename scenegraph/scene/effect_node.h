// What the effect nodes (planar reflection and shadow, bump and gloss maps)
// share. Each names a subtree that it draws itself in several passes; the
// subtree stays in the ordinary graph, so it is updated every frame, but the
// node keeps it hidden from the ordinary walk through its force-cull flag,
// lowering the flag only while its own draw runs and handing back the value
// it found when it dies.
#pragma once
#include <initializer_list>
#include <vector>

#include "scenegraph/scene/node.h"

class DumpTree;
class ObjectStream;
class TriMesh;

// The force-cull flag an effect node found on a member it hides.
class HiddenMember {
 public:
  // Saves the member's flag and sets it; nothing for null.
  void TakeOver(Spatial* member);
  // The same inside a load: a load that fails gives the flag back.
  void TakeOver(Spatial* member, ObjectStream& stream);
  // The flag found at take-over (while the node draws), or set again.
  void Show(Spatial* member) const {
    if (member) member->forceCull = saved_;
  }
  void Hide(Spatial* member) const {
    if (member) member->forceCull = true;
  }
  bool Saved() const { return saved_; }
  // Gives the member held so far its flag back, then takes over the next.
  template <class T>
  void Replace(CountedRef<T>& member, T* next) {
    Show(member.Get());
    member = next;
    TakeOver(member.Get());
  }

 private:
  bool saved_ = false;
};

// Shows hidden members for the span of one draw (the last taken over
// first) and hides them again at its end. The members are held meanwhile:
// the draw may drop the node's own references to them.
class ShownDuringDraw {
 public:
  ShownDuringDraw(const HiddenMember& hidden, Spatial* member) : ShownDuringDraw(hidden, member, hidden, nullptr) {}
  ShownDuringDraw(const HiddenMember& first_hidden, Spatial* first, const HiddenMember& second_hidden, Spatial* second)
      : first_hidden_(first_hidden), second_hidden_(second_hidden), first_(first), second_(second) {
    second_hidden_.Show(second_.Get());
    first_hidden_.Show(first_.Get());
  }
  ~ShownDuringDraw() {
    first_hidden_.Hide(first_.Get());
    second_hidden_.Hide(second_.Get());
  }
  ShownDuringDraw(const ShownDuringDraw&) = delete;
  ShownDuringDraw& operator=(const ShownDuringDraw&) = delete;

 private:
  const HiddenMember& first_hidden_;
  const HiddenMember& second_hidden_;
  const CountedRef<Spatial> first_;
  const CountedRef<Spatial> second_;
};

namespace effect_node {

// The name searches of an effect node: the Node's, then each member
// present, in order.
Object* FindByName(Node& node, const char* name, std::initializer_list<Object*> members);
void FindAllByName(Node& node, const char* name, std::vector<Object*>& found, std::initializer_list<Object*> members);

// Puts the lazy dump node of each member present after the children already
// there.
void PutMemberDumps(DumpTree* dump, std::initializer_list<Object*> members);

// The world bound of the members present merged, in order; false (bound
// untouched) when none is.
bool MergeMemberBounds(BoundingSphere& bound, std::initializer_list<const Spatial*> members);

// The link collection of the members present.
void CollectMembers(ObjectStream& stream, std::initializer_list<Object*> members);

// Point on plane and unit normal of a mirror or shadow plane: corner 0 of
// triangle 0 and the normal of that triangle. False (outputs untouched)
// without a readable triangle.
bool PlaneOfFirstTriangle(const TriMesh* plane, Vector3f& point, Vector3f& normal);

}  // namespace effect_node
