/*
 * Helpers that let an effect node hide its member subtrees and still have them searched, dumped,
 * bounded and streamed. The member lists may contain nulls, which are skipped, so a node can pass
 * optional members as they are. List order sets the search, dump and merge order.
 */
#include "scenegraph/scene/effect_node.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/tri_mesh.h"

void HiddenMember::TakeOver(Spatial* member) {
  if (member == nullptr) return;
  saved_ = member->forceCull;
  member->forceCull = true;
}

void HiddenMember::TakeOver(Spatial* member, ObjectStream& stream) {
  if (member == nullptr) return;
  TakeOver(member);
  // The lambda copies the pointer and the flag, so the undo does not depend on this object still
  // existing.
  stream.UndoOnFailure([member, found = saved_] { member->forceCull = found; });
}

namespace effect_node {

Object* FindByName(Node& node, const char* name, std::initializer_list<Object*> members) {
  // The qualified call runs Node's own search; a virtual one could lead back into the override
  // that called this helper.
  if (Object* found = node.Node::FindByName(name)) return found;
  for (Object* member : members) {
    if (member == nullptr) continue;
    if (Object* found = member->FindByName(name)) return found;
  }
  return nullptr;
}

void FindAllByName(Node& node, const char* name, std::vector<Object*>& found, std::initializer_list<Object*> members) {
  node.Node::FindAllByName(name, found);
  for (Object* member : members) {
    if (member) member->FindAllByName(name, found);
  }
}

void PutMemberDumps(DumpTree* dump, std::initializer_list<Object*> members) {
  int32_t index = dump->ChildCount();
  for (Object* member : members) {
    if (member) dump->PutChild(index++, member->BuildDumpTree(false));
  }
}

bool MergeMemberBounds(BoundingSphere& bound, std::initializer_list<const Spatial*> members) {
  bool first = true;
  for (const Spatial* member : members) {
    if (member == nullptr) continue;
    if (first) {
      // The first member replaces the bound, so the old sphere does not linger in the merge.
      bound = member->worldBound;
      first = false;
    } else {
      bound.Merge(member->worldBound);
    }
  }
  return !first;
}

void CollectMembers(ObjectStream& stream, std::initializer_list<Object*> members) {
  for (Object* member : members) {
    if (member) member->CollectLinks(stream);
  }
}

bool PlaneOfFirstTriangle(const TriMesh* plane, Vector3f& point, Vector3f& normal) {
  Vector3f p0, p1, p2;
  if (plane == nullptr || !plane->GetTriangle(0, p0, p1, p2)) return false;
  point = p0;
  // The corner order decides the side: (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1).
  normal = Vector3f::NormalizedCross(p1 - p0, p2 - p0);
  return true;
}

}  // namespace effect_node
