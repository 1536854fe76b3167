#include "scenegraph/surfaces/bsp_node.h"

#include <cmath>
#include <utility>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(BspNode)
QB_OBJECT_ENROLL(BspTree)

Plane WorldPlaneOf(const Plane& model, const Matrix4f& world) {
  const float n2 = model.normal.SquaredLength();
  if (!(n2 > 0.0f)) return {};
  // Cofactors of the 3x3 part: det · inverse-transpose; the sign of det keeps
  // a mirror's normal on the side its points went to.
  const auto a = [&world](int r, int c) { return world(r, c); };
  const Matrix3f cofactor(a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
                          a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0), a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2),
                          a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0), a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1),
                          a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2),
                          a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0));
  const float det = a(0, 0) * cofactor(0, 0) + a(0, 1) * cofactor(0, 1) + a(0, 2) * cofactor(0, 2);
  if (det == 0.0f || !std::isfinite(det)) return {};
  Vector3f normal = cofactor * model.normal;
  if (det < 0.0f) normal = -normal;
  if (normal.Normalize() == 0.0f) return {};
  const Vector3f on_plane = model.normal * (model.constant / n2);
  return {normal, normal.Dot(world.TransformPoint(on_plane))};
}

// --- BspNode ---

BspNode::BspNode() : Node(3, 0) {}

BspNode* BspNode::LocateLeaf(const Vector3f& point) {
  BspNode* node = this;
  for (;;) {
    Spatial* positive = node->ChildAt(kPositiveSlot).Get();
    Spatial* negative = node->ChildAt(kNegativeSlot).Get();
    if (positive == nullptr && negative == nullptr) return node;
    BspNode* next = ObjectCast<BspNode>(node->WorldDistance(point) >= 0.0f ? positive : negative);
    if (next == nullptr) return nullptr;
    node = next;
  }
}

bool BspNode::WalksAsBsp(const Object& object) {
  // One call for the record, asked of every child of every walk.
  const TypeRecord* type = object.TypeRecordOf();
  return type == BspNode::TYPE || type == BspTree::TYPE;
}

template <class Enter, class Leave, class Other>
void BspNode::WalkBelow(Enter&& enter, Leave&& leave, Other&& other) {
  struct Frame {
    CountedRef<Spatial> node;  // held while its children are visited
    int32_t next;
  };
  std::vector<Frame> path;
  path.push_back({CountedRef<Spatial>(this), 0});
  // The nodes lie wherever they were made, and a pass reaches each from
  // its parent: their memory is asked for as soon as the parent is entered.
  PrefetchChildren();
  while (!path.empty()) {
    Frame& frame = path.back();
    auto* node = static_cast<BspNode*>(frame.node.Get());
    if (frame.next >= node->GetQuantity()) {
      CountedRef<Spatial> done = std::move(frame.node);
      path.pop_back();
      if (!path.empty()) leave(*static_cast<BspNode*>(done.Get()));
      continue;
    }
    CountedRef<Spatial> child = node->ChildAt(frame.next++);
    if (!child) continue;
    if (WalksAsBsp(*child)) {
      auto* below = static_cast<BspNode*>(child.Get());
      below->PrefetchChildren();
      enter(*below);
      path.push_back({std::move(child), 0});
    } else {
      other(*child);
    }
  }
}

BspNode::~BspNode() {
  // Children only this node holds are taken out before they die, theirs in
  // turn: each dies with its slots of BSP children already empty.
  std::vector<CountedRef<Spatial>> dying;
  auto take_sole_children = [&dying](BspNode& node) {
    for (int32_t i = 0; i < node.GetQuantity(); ++i) {
      const CountedRef<Spatial> child = node.ChildAt(i);
      // The slot's reference and this one.
      if (child && WalksAsBsp(*child) && child->ReferenceCount() == 2) dying.push_back(node.RemoveChildAt(i));
    }
  };
  take_sole_children(*this);
  while (!dying.empty()) {
    CountedRef<Spatial> child = std::move(dying.back());
    dying.pop_back();
    take_sole_children(*static_cast<BspNode*>(child.Get()));
  }
}

void BspNode::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  const size_t first = stream.OwningLinkCount();
  Node::ResolveLinks(stream, record);
  if (WalksAsBsp(*this)) stream.WalkLinksFlat(first, &WalksAsBsp);
}

void BspNode::RefreshWorldTransform(float time) {
  Spatial::RefreshWorldTransform(time);
  WalkBelow([time](BspNode& node) { node.Spatial::RefreshWorldTransform(time); },
            [](BspNode& node) {
              node.worldPlane = WorldPlaneOf(node.modelPlane, node.worldMatrix);
              node.RefreshWorldBound();
            },
            [time](Spatial& child) {
              child.RefreshWorldTransform(time);
              child.RefreshWorldBound();
            });
  worldPlane = WorldPlaneOf(modelPlane, worldMatrix);
}

void BspNode::UpdatePreControllers(float time) {
  Spatial::UpdatePreControllers(time);
  WalkBelow([time](BspNode& node) { node.Spatial::UpdatePreControllers(time); }, [](BspNode&) {},
            [time](Spatial& child) { child.UpdatePreControllers(time); });
}

void BspNode::UpdatePostControllers(float time) {
  Spatial::UpdatePostControllers(time);
  WalkBelow([time](BspNode& node) { node.Spatial::UpdatePostControllers(time); }, [](BspNode&) {},
            [time](Spatial& child) { child.UpdatePostControllers(time); });
}

void BspNode::PassDownRenderStates(RenderStateStack& stack) {
  WalkBelow([&stack](BspNode& node) { node.PushOwnStates(stack); }, [&stack](BspNode& node) { node.PopOwnStates(stack); },
            [&stack](Spatial& child) { GatherRenderStates(&stack, &child); });
}

void BspNode::Draw(Renderer* renderer) {
  const CountedRef<Camera> camera = renderer ? renderer->GetCamera() : nullptr;
  if (!camera) return;
  Vector3f view = camera->direction;
  view.Normalize();
  // The frustum lies in the cone of half-angle θ about the view axis
  // (cos²θ = q): it crosses the plane only when the axis is less than
  // 90° + θ from the far side's normal, i.e. k below sin θ.
  const float reach = std::sqrt(std::fmax(0.0f, 1.0f - camera->GetCornerCosineSquared()));
  // What is left to draw, the next on top: a BSP node met on the way puts
  // its near side and then its far side there, so the far side draws first.
  std::vector<CountedRef<Spatial>> pending;
  auto split = [&](BspNode& node) {
    // Asked for before the plane's test, which leaves time for it to arrive.
    node.PrefetchChildren();
    const float s = node.WorldDistance(camera->location);
    const float k = node.worldPlane.normal.Dot(view);
    const bool on_positive = s > 0.0f || (s == 0.0f && k >= 0.0f);
    const int32_t near_slot = on_positive ? kPositiveSlot : kNegativeSlot;
    const int32_t far_slot = on_positive ? kNegativeSlot : kPositiveSlot;
    const float toward_far = on_positive ? k : -k;
    pending.push_back(node.ChildAt(near_slot));
    if (toward_far < reach) pending.push_back(node.ChildAt(far_slot));
  };
  split(*this);
  while (!pending.empty()) {
    CountedRef<Spatial> next = std::move(pending.back());
    pending.pop_back();
    if (!next || next->forceCull) continue;
    // As DrawIfVisible would; the split leaves the camera's plane-state
    // word as it was, and every other child's draw restores it.
    if (!WalksAsBsp(*next)) {
      DrawIfVisible(renderer, next.Get());
    } else if (next->visible) {
      split(*static_cast<BspNode*>(next.Get()));
    }
  }
}

constexpr auto kBspNodeFields = StreamFields(&BspNode::modelPlane);
QB_STREAM_FIELDS_ONLY(BspNode, Node, kBspNodeFields)

int32_t BspNode::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* BspNode::BuildDumpTree(bool expand) { return DumpPart<BspNode, Node>(this, expand); }

// --- BspTree ---

namespace {

// One corner of a triangle with whatever attributes the triangle carries.
struct Corner {
  Vector3f position;
  Vector3f normal;
  ColorRGB color;
  Vector2f uv;
};

Corner CornerOf(const BspTriangle& triangle, int i) {
  Corner corner{triangle.positions[i], {}, {}, {}};
  if (triangle.normals) corner.normal = (*triangle.normals)[i];
  if (triangle.colors) corner.color = (*triangle.colors)[i];
  if (triangle.uvs) corner.uv = (*triangle.uvs)[i];
  return corner;
}

// The point at t from `from` toward `to`; a cut normal is made unit again.
Corner Cut(const Corner& from, const Corner& to, float t) {
  Corner cut{from.position + (to.position - from.position) * t, from.normal + (to.normal - from.normal) * t,
             from.color + (to.color - from.color) * t, from.uv + (to.uv - from.uv) * t};
  cut.normal.Normalize();
  return cut;
}

// A piece of the split triangle, carrying the attribute triples it had.
BspTriangle Piece(const BspTriangle& source, const Corner& p, const Corner& q, const Corner& r) {
  BspTriangle piece{{p.position, q.position, r.position}, std::nullopt, std::nullopt, std::nullopt};
  if (source.normals) piece.normals = std::array<Vector3f, 3>{p.normal, q.normal, r.normal};
  if (source.colors) piece.colors = std::array<ColorRGB, 3>{p.color, q.color, r.color};
  if (source.uvs) piece.uvs = std::array<Vector2f, 3>{p.uv, q.uv, r.uv};
  return piece;
}

bool IsDegenerate(const BspTriangle& triangle) {
  const Plane plane = Plane::FromPoints(triangle.positions[0], triangle.positions[1], triangle.positions[2]);
  return plane.normal == Vector3f::ZERO;
}

}  // namespace

void BspTree::SortTriangle(const Plane& plane, const BspTriangle& triangle, std::vector<BspTriangle>& positive,
                           std::vector<BspTriangle>& negative) {
  float d[3];
  bool any_positive = false, any_negative = false;
  for (int i = 0; i < 3; ++i) {
    d[i] = plane.normal.Dot(triangle.positions[i]) - plane.constant;
    if (d[i] > kPlaneTolerance) {
      any_positive = true;
    } else if (d[i] < -kPlaneTolerance) {
      any_negative = true;
    } else {
      d[i] = 0.0f;
    }
  }
  if (any_positive && !any_negative) return positive.push_back(triangle);
  if (any_negative && !any_positive) return negative.push_back(triangle);
  if (!any_positive) return;  // in the plane

  // (a, b, c) is a cyclic rotation of (0, 1, 2), so pieces listed in that
  // cyclic order keep the triangle's winding.
  static constexpr int kPairs[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
  int a = 0, b = 1, c = 2;
  for (const auto& pair : kPairs) {
    if (d[pair[0]] * d[pair[1]] < 0.0f) {
      a = pair[0], b = pair[1], c = pair[2];
      break;
    }
  }
  const Corner ca = CornerOf(triangle, a), cb = CornerOf(triangle, b), cc = CornerOf(triangle, c);
  const Corner p = Cut(ca, cb, d[a] / (d[a] - d[b]));
  std::vector<BspTriangle>& a_side = d[a] > 0.0f ? positive : negative;
  std::vector<BspTriangle>& b_side = d[b] > 0.0f ? positive : negative;
  if (d[c] == 0.0f) {
    BspTriangle with_b = Piece(triangle, p, cb, cc);
    BspTriangle with_a = Piece(triangle, p, cc, ca);
    if (d[b] > 0.0f) {
      b_side.push_back(std::move(with_b));
      a_side.push_back(std::move(with_a));
    } else {
      a_side.push_back(std::move(with_a));
      b_side.push_back(std::move(with_b));
    }
    return;
  }
  if (d[c] * d[a] > 0.0f) {
    // c with a: b alone. Cycle a, p, b, q, c with q on edge c-b.
    const Corner q = Cut(cc, cb, d[c] / (d[c] - d[b]));
    b_side.push_back(Piece(triangle, p, cb, q));
    a_side.push_back(Piece(triangle, ca, p, q));
    a_side.push_back(Piece(triangle, ca, q, cc));
  } else {
    // c with b: a alone. Cycle a, p, b, c, q with q on edge c-a.
    const Corner q = Cut(cc, ca, d[c] / (d[c] - d[a]));
    a_side.push_back(Piece(triangle, ca, p, q));
    b_side.push_back(Piece(triangle, p, cb, cc));
    b_side.push_back(Piece(triangle, p, cc, q));
  }
}

bool BspTree::TakePlane(std::vector<BspTriangle>& triangles) {
  size_t first = 0;
  while (first < triangles.size() && IsDegenerate(triangles[first])) ++first;
  if (first == triangles.size()) {
    triangles.clear();
    return false;
  }
  const BspTriangle& t = triangles[first];
  modelPlane = Plane::FromPoints(t.positions[0], t.positions[1], t.positions[2]);
  triangles.erase(triangles.begin(), triangles.begin() + static_cast<std::ptrdiff_t>(first) + 1);
  return true;
}

BspTree::BspTree(std::vector<BspTriangle> triangles) {
  // A work list rather than recursion: a tree may be as deep as the list is long.
  std::vector<std::pair<BspTree*, std::vector<BspTriangle>>> work;
  work.emplace_back(this, std::move(triangles));
  while (!work.empty()) {
    auto [node, list] = std::move(work.back());
    work.pop_back();
    if (!node->TakePlane(list) || list.empty()) continue;
    std::vector<BspTriangle> positive, negative;
    for (const BspTriangle& triangle : list) {
      if (!IsDegenerate(triangle)) SortTriangle(node->modelPlane, triangle, positive, negative);
    }
    if (!positive.empty()) {
      auto* child = new BspTree;
      node->PutPositiveSide(child);
      work.emplace_back(child, std::move(positive));
    }
    if (!negative.empty()) {
      auto* child = new BspTree;
      node->PutNegativeSide(child);
      work.emplace_back(child, std::move(negative));
    }
  }
}

int32_t BspTree::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* BspTree::BuildDumpTree(bool expand) { return DumpPart<BspTree, BspNode>(this, expand); }
