#include "scenegraph/scene/scene_update.h"

#include <cstddef>
#include <cstdint>

#include "scenegraph/core/tree_changes.h"
#include "scenegraph/core/type_record.h"
#include "scenegraph/scene/effect_state.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/polyline.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/switch_node.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// The kinds whose update passes are those of Node, and of Geometry.
bool IsPlainGroup(const Spatial* s) { return s->HasExactType(Node::TYPE) || s->HasExactType(SwitchNode::TYPE); }

bool IsPlainLeaf(const Spatial* s) {
  return s->HasExactType(TriMesh::TYPE) || s->HasExactType(Polyline::TYPE) || s->HasExactType(Polypoint::TYPE);
}

// Every object of the tree is of those kinds and has no controllers: the
// controller passes do nothing there, and gathering runs no other code.
bool RunsOnlyPlainPasses(const Spatial* s) {
  if (s->HasControllers()) return false;
  if (IsPlainLeaf(s)) return true;
  if (!IsPlainGroup(s)) return false;
  for (const CountedRef<Spatial>& child : static_cast<const Node*>(s)->Children()) {
    if (child && !RunsOnlyPlainPasses(child.Get())) return false;
  }
  return true;
}

bool LightIsQuiet(const Light* light) {
  return !light->HasControllers() &&
         (light->HasExactType(PointLight::TYPE) || light->HasExactType(DirectionalLight::TYPE) ||
          light->HasExactType(SpotLight::TYPE) || light->HasExactType(AmbientLight::TYPE));
}

bool TextureIsQuiet(const Texture* texture) {
  if (texture->HasControllers() || !texture->HasExactType(Texture::TYPE)) return false;
  const Image* image = texture->GetImage();
  return image == nullptr || (!image->HasControllers() && image->HasExactType(Image::TYPE));
}

// The state's controllers, and those of what it holds, are all its
// RunControllers would run, and there are none.
bool StateIsQuiet(const RenderState* state) {
  if (state->HasControllers()) return false;
  const int32_t kind = state->GetStateType();
  if (kind < 0 || kind >= kRenderStateKindCount || !state->HasExactType(kRenderStateKinds[kind].record)) return false;
  if (kind == RenderState::LIGHT) {
    const auto* lights = static_cast<const LightState*>(state);
    for (int32_t i = 0; i < LightState::kMaxLights; ++i) {
      const Light* light = lights->GetLight(i);
      if (light && !LightIsQuiet(light)) return false;
    }
  } else if (kind == RenderState::TEXTURE) {
    const auto* textures = static_cast<const TextureState*>(state);
    for (int32_t unit = 0; unit < TextureState::kMaxTextures; ++unit) {
      const Texture* texture = textures->GetTexture(unit);
      if (texture && !TextureIsQuiet(texture)) return false;
    }
  }
  return true;
}

// The effects' updates run nothing: every one is a model effect, whose
// update only runs its own controllers, and has none. A drawable mesh
// carries one.
bool EffectsAreQuiet(const EffectState* effect) {
  for (; effect; effect = effect->GetNext()) {
    if (effect->HasControllers() || !effect->HasExactType(TypeRecordAt(TypeIndex::EffectModel))) return false;
  }
  return true;
}

// The object's transform refresh runs no controller and no effect's work:
// it reads its own fields and its parent's matrix and writes its own.
bool RefreshIsQuiet(const Spatial* s) {
  if (!EffectsAreQuiet(s->GetEffects())) return false;
  for (const CountedRef<RenderState>& state : s->GetRenderStates()) {
    if (state && !StateIsQuiet(state.Get())) return false;
  }
  if (!IsPlainLeaf(s)) return true;
  const auto* geometry = static_cast<const Geometry*>(s);
  for (const ShaderConstants* constants :
       {geometry->vertexShaderConstants.Get(), geometry->pixelShaderConstants.Get()}) {
    if (constants && constants->HasControllers()) return false;
  }
  return true;
}

void PushOwnStates(RenderStateStack& stack, const Spatial* s) {
  for (const CountedRef<RenderState>& state : s->GetRenderStates()) {
    if (state) RenderState::PushState(stack, state.Get());
  }
}

void PopOwnStates(RenderStateStack& stack, const Spatial* s) {
  for (const CountedRef<RenderState>& state : s->GetRenderStates()) {
    if (state) RenderState::PopState(stack, state.Get());
  }
}

// Asks for the first line (controllers, type) of each of the object's
// states: they are made apart from the meshes and may lie anywhere in the
// heap, so the walk asks one child ahead.
void PrefetchStates(const Spatial* s) {
  if (s == nullptr) return;
  for (const CountedRef<RenderState>& state : s->GetRenderStates()) __builtin_prefetch(state.Get());
}

struct SingleWalk {
  RenderStateStack& stack;
  float time;
  // Met an object whose refresh runs controllers: from there on the walk
  // only gathers, and the refresh runs afterwards from the root.
  bool stopped = false;
};

// Gathering, refresh and bound of one object of a plain tree, its subtree
// included. The refresh of a node comes before its children's gathering,
// which no refresh of a quiet object can change.
void Visit(SingleWalk& walk, Spatial* s) {
  PushOwnStates(walk.stack, s);
  if (IsPlainLeaf(s)) {
    s->RefreshWorldTransform(walk.time);
    s->PassDownRenderStates(walk.stack);
  } else {
    auto* node = static_cast<Node*>(s);
    node->Spatial::RefreshWorldTransform(walk.time);
    // The node's bound as Node::RefreshWorldBound merges it, child by child.
    BoundingSphere bound;
    bool bounded = false;
    const std::vector<CountedRef<Spatial>>& children = node->Children();
    for (size_t i = 0; i < children.size(); ++i) {
      node->PrefetchAhead(i);
      if (i + 1 < children.size()) PrefetchStates(children[i + 1].Get());
      Spatial* child = children[i].Get();
      if (child == nullptr) continue;
      if (!walk.stopped && !RefreshIsQuiet(child)) walk.stopped = true;
      if (walk.stopped) {
        Spatial::GatherRenderStates(&walk.stack, child);
        continue;
      }
      Visit(walk, child);
      if (walk.stopped) continue;
      // A node's bound was merged in its visit.
      if (IsPlainLeaf(child)) child->RefreshWorldBound();
      if (bounded) {
        bound.Merge(child->worldBound);
      } else {
        bound = child->worldBound;
        bounded = true;
      }
    }
    if (bounded && !walk.stopped) node->worldBound = bound;
  }
  PopOwnStates(walk.stack, s);
}

// What the last frames learnt of a few trees: whether they run only plain
// passes, at the change count they were looked at.
struct TreeJudgement {
  const Spatial* root = nullptr;
  uint64_t changes = 0;
  bool plain = false;
};

constexpr size_t kJudgedTrees = 4;

TreeJudgement& Judgement(const Spatial* root) {
  thread_local TreeJudgement judged[kJudgedTrees];
  thread_local size_t next = 0;
  for (TreeJudgement& judgement : judged) {
    if (judgement.root == root) return judgement;
  }
  TreeJudgement& taken = judged[next];
  next = (next + 1) % kJudgedTrees;
  taken = TreeJudgement{root, 0, false};
  return taken;
}

void RefreshParentBounds(Spatial* root) {
  if (Spatial* parent = root->GetParent()) {
    parent->RefreshWorldBound();
    parent->RaiseBoundToRoot();
  }
}

// The whole update in one walk; false when the walk stopped at an object
// whose refresh runs controllers, after gathering everything.
bool UpdateInOneWalk(Spatial* root, float time) {
  StateStackLease lease;
  RenderStateStack& stack = lease.Get();
  RenderState::InitStateStack(stack);
  Spatial* parent = root->GetParent();
  if (parent) parent->PushRenderStates(stack);
  SingleWalk walk{stack, time};
  Visit(walk, root);
  if (parent) parent->PopRenderStates(stack);
  if (!walk.stopped && IsPlainLeaf(root)) root->RefreshWorldBound();
  return !walk.stopped;
}

}  // namespace

void UpdateScene(Spatial* root, float time) {
  if (root == nullptr) return;
  const uint64_t changes = TreeChangeCount();
  TreeJudgement& judgement = Judgement(root);
  if (judgement.plain && judgement.changes == changes && !root->HasControllers() &&
      (IsPlainGroup(root) || IsPlainLeaf(root)) && RefreshIsQuiet(root)) {
    // No object has controllers: the PREPROCESS pass has nothing to run.
    if (!UpdateInOneWalk(root, time)) {
      // The refresh of the objects already done again changes nothing.
      root->RefreshWorldTransform(time);
      root->RefreshWorldBound();
      judgement.plain = false;
    }
    RefreshParentBounds(root);
    // Unless a refresh gave an object of the tree controllers, the
    // POSTPROCESS pass has nothing to run either.
    if (TreeChangeCount() != changes) root->UpdatePostControllers(time);
    return;
  }
  Spatial::GatherRenderStates(nullptr, root);
  root->UpdatePreControllers(time);
  root->RefreshWorldTransform(time);
  root->RefreshWorldBound();
  RefreshParentBounds(root);
  root->UpdatePostControllers(time);
  // A tree that changed during its own update is not judged: it may well
  // change again.
  if (TreeChangeCount() == changes && judgement.changes != changes) {
    judgement.changes = changes;
    judgement.plain = RunsOnlyPlainPasses(root);
  }
}
