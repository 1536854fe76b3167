/*
 * Keeps a scene node's place in the world and the render states and effects attached to it. An
 * update runs controllers, builds the world matrix from the parent's, derives the values that
 * depend on it and then refreshes bounds, so a parent must be current before its children. Render
 * states travel down on a stack: a node pushes its own, passes the stack on and pops them again.
 * Effects form a singly linked chain that this node heads and owns, and they draw in chain order.
 * Parent pointers are followed upward for matrices, bounds and the state path.
 */
#include "scenegraph/scene/spatial.h"
#include "scenegraph/scene/draw_path.h"

#include <algorithm>
#include <cmath>

#include "platform/quit_signals.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/math/polar_decomposition.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL_ABSTRACT(Spatial)

namespace {

// The rotation of a quaternion as a 4x4 matrix.
Matrix4f RotationMatrix(const Quaternion& q) { return Matrix4f::FromMatrix3(q.ToMatrix3()); }

// T(t)·R(q) written out: the product adds only zeros to R and t, so this is
// the same matrix without the multiplications.
Matrix4f TranslationRotationMatrix(const Vector3f& t, const Quaternion& q) {
  // An exact identity skips the conversion from quaternion to matrix. The translation then fills
  // the fourth column, the same column the world translation is read from later.
  Matrix4f r = q.IsExactIdentityRotation() ? Matrix4f::IDENTITY : RotationMatrix(q);
  r(0, 3) = t.x;
  r(1, 3) = t.y;
  r(2, 3) = t.z;
  return r;
}

// Both tests are exact, so a move that is merely tiny still goes through the full product.
bool IsIdentityMove(const Vector3f& t, const Quaternion& q) { return t == Vector3f::ZERO && q.IsExactIdentityRotation(); }

// Controllers of other modes are passed over, so one chain serves the separate passes. GetNext is
// read after Update, so the walk follows the link the controller has by then.
void RunControllersOfMode(Object& object, int32_t mode, float time) {
  for (Controller* controller = object.FirstController(); controller; controller = controller->GetNext()) {
    if (controller->mode == mode) controller->Update(time);
  }
}

// Quaternion takes w first, so the parts are named one by one.
Quaternion FromDecomposition(const AffineVector& q) { return Quaternion(q.w, q.x, q.y, q.z); }

}  // namespace

PickRecord::PickRecord(Spatial* object_, float t_) : object(object_), t(t_) {}

PickRecord::~PickRecord() = default;

// The table order is the stream order. The five local fields carry parameter IDs; the four offset
// fields have none and are just streamed.
constexpr auto kSpatialFields =
    StreamFields(Published(Spatial::kLocalRotateId, &Spatial::localRotate),
                 Published(Spatial::kLocalTranslateId, &Spatial::localTranslate),
                 Published(Spatial::kLocalScaleId, &Spatial::localScale),
                 Published(Spatial::kLocalScaleRotationId, &Spatial::localScaleRotation),
                 Published(Spatial::kVisibleId, &Spatial::visible), &Spatial::offsetRotate, &Spatial::offsetTranslate,
                 &Spatial::offsetScale, &Spatial::offsetScaleRotation);

// The chain has one holder: the head link, then each effect's next.
constexpr auto Spatial::StateLinks() {
  return StreamFields(SoleLink(&Spatial::effects_), Link(&Spatial::renderStates_));
}

Spatial::Spatial() { kSpatialFields.Publish(*this); }

Spatial::~Spatial() {
  // Before the states: an effect may still point at its owner.
  for (EffectState* effect = effects_.Get(); effect; effect = effect->GetNext()) {
    // An effect held elsewhere outlives this node and must not keep a pointer to it. The test
    // leaves alone an effect that names another owner.
    if (effect->GetOwner() == this) effect->SetOwner(nullptr);
  }
  // Released after the walk, since dropping the head may free the effects the loop still has to
  // visit.
  effects_.Reset();
  renderStates_.clear();
}

// --- passes ---

void Spatial::UpdatePreControllers(float time) { RunControllersOfMode(*this, Controller::PREPROCESS, time); }

void Spatial::UpdatePostControllers(float time) { RunControllersOfMode(*this, Controller::POSTPROCESS, time); }

// The base adds no pick record.
void Spatial::DoPick(const Vector3f&, const Vector3f&, PickArray&) {}

QB_DRAW_PATH void Spatial::DrawIfVisible(Renderer* renderer, Spatial* spatial) {
  if (renderer == nullptr || spatial == nullptr || spatial->forceCull) return;
  // A quit request ends the frame here: nothing more of it draws.
  if (platform::quit_signal_received()) return;
  const CountedRef<Camera> camera = renderer->GetCamera();
  if (!camera) return;
  // Draw may change the camera's plane state while it works through this node. Putting it back
  // afterwards keeps the change from reaching the next node drawn. The counted reference keeps the
  // camera alive until then.
  const uint32_t plane_state = camera->planeState;
  if (spatial->visible) spatial->Draw(renderer);
  camera->planeState = plane_state;
}

QB_DRAW_PATH void Spatial::DrawEffects(Renderer* renderer) {
  // The effects draw through the renderer's seam; one without a seam leaves
  // the one in force.
  DrawingSeam* seam = renderer ? renderer->GetDrawingSeam() : nullptr;
  DrawingSeamScope scope(seam ? seam : DrawingSeam::Current());
  for (EffectState* effect = effects_.Get(); effect; effect = effect->GetNext()) {
    // Asked before each effect, so a quit request skips the rest of the chain.
    if (platform::quit_signal_received()) break;
    effect->Draw();
  }
}

// The parent's worldMatrix must already be current. State controllers, effects and this node's
// TRANSFORM controllers run before the matrix is built, so a change they make to the local values
// counts in the same pass. Controllers of the PREPROCESS and POSTPROCESS modes have passes of
// their own.
void Spatial::RefreshWorldTransform(float time) {
  lastUpdateTime = time;
  for (const CountedRef<RenderState>& state : renderStates_) {
    if (state) state->RunControllers(time);
  }
  for (EffectState* effect = effects_.Get(); effect; effect = effect->GetNext()) effect->Update(time);
  RunControllersOfMode(*this, Controller::TRANSFORM, time);

  // Most inner nodes do not move their children: they take the parent's
  // matrix as it is, which is what the product by the identity gives.
  if (IsIdentityMove(localTranslate, localRotate)) {
    worldMatrix = parent_ ? parent_->worldMatrix : Matrix4f::IDENTITY;
  } else {
    const Matrix4f local = TranslationRotationMatrix(localTranslate, localRotate);
    worldMatrix = parent_ ? parent_->worldMatrix * local : local;
  }
  // The scale goes in last and on both branches, because the identity test above looks at
  // translation and rotation alone.
  worldMatrix.ApplyOrientedScale(localScaleRotation, localScale);
  // Needs the finished worldMatrix, scale included.
  ComputeOffsetMatrix();
  // The cached parts belong to the old matrix; DecomposeWorldMatrix works them out again when next
  // asked. Code that writes worldMatrix elsewhere must clear this flag too.
  decompositionValid = false;

  // The world values of the matrix: its translation, its largest axis
  // length as the scale, and the 3x3 part over that scale as the rotation.
  worldTranslate = Vector3f(worldMatrix(0, 3), worldMatrix(1, 3), worldMatrix(2, 3));
  // The root of the largest square length is the largest length (the root
  // is rounded monotonically), for one root instead of three.
  float squared = 0.0f;
  // Axis lengths 2, 3 and 1 give squares 4, 9 and 1, so the scale becomes 3. The first axis then
  // has length 2/3 in worldRotate: with uneven scale that matrix still holds the unevenness.
  for (int col = 0; col < 3; ++col) {
    const Vector3f axis(worldMatrix(0, col), worldMatrix(1, col), worldMatrix(2, col));
    squared = std::max(squared, axis.SquaredLength());
  }
  const float scale = std::sqrt(squared);
  worldScale = scale;
  // With scale 1 the division would change nothing, so the 3x3 part is copied.
  if (scale == 1.0f) {
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) worldRotate(row, col) = worldMatrix(row, col);
    }
  } else if (scale > 0.0f && std::isfinite(scale)) {
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) worldRotate(row, col) = worldMatrix(row, col) / scale;
    }
  } else {
    // A zero or infinite scale cannot be divided out. worldScale still keeps that value.
    worldRotate = Matrix3f::IDENTITY;
  }
}

// The offset multiplies on the right, so it acts in the node's own space. Children build on the
// parent's worldMatrix, not on this one, and so do not inherit the offset.
void Spatial::ComputeOffsetMatrix() {
  worldMatrixWithOffset = IsIdentityMove(offsetTranslate, offsetRotate)
                              ? worldMatrix
                              : worldMatrix * TranslationRotationMatrix(offsetTranslate, offsetRotate);
  worldMatrixWithOffset.ApplyOrientedScale(offsetScaleRotation, offsetScale);
}

// The recursion reaches the root before any work is done, so each node on the path finds its
// parent's matrix fresh. Called on C below B below A, it refreshes A, B, then C; their siblings
// stay untouched.
void Spatial::RefreshFromRoot(float time) {
  if (parent_) parent_->RefreshFromRoot(time);
  RefreshWorldTransform(time);
  RefreshWorldBound();
}

void Spatial::RaiseBoundToRoot() {
  // Goes from the nearest ancestor up, so a bound that depends on the one below finds it
  // refreshed. This node's own bound is the caller's task.
  for (Spatial* up = parent_; up; up = up->parent_) up->RefreshWorldBound();
}

void Spatial::UpdateWorldData(float time, bool propagate) {
  RefreshWorldTransform(time);
  RefreshWorldBound();
  if (propagate && parent_) {
    // RaiseBoundToRoot starts above the object it is called on, so the parent's bound is refreshed
    // here first. Without propagate the ancestors' bounds stay as they were.
    parent_->RefreshWorldBound();
    parent_->RaiseBoundToRoot();
  }
}

void Spatial::DecomposeWorldMatrix() {
  // Decomposing is put off until someone asks and then kept until the next RefreshWorldTransform.
  if (decompositionValid) return;
  const AffineDecomposition parts = worldMatrix.DecomposeAffine();
  decomposition.translation = Vector3f(parts.t.x, parts.t.y, parts.t.z);
  // The rotation as it stands, so that the cache rebuilds the matrix.
  decomposition.rotation = FromDecomposition(parts.q).ToMatrix3();
  decomposition.stretchRotation = FromDecomposition(parts.u);
  decomposition.stretch = Vector3f(parts.k.x, parts.k.y, parts.k.z);
  decompositionValid = true;
}

// --- render states ---

CountedRef<RenderState> Spatial::AttachState(RenderState* state) {
  if (state == nullptr) return nullptr;
  const int32_t type = state->GetStateType();
  for (CountedRef<RenderState>& held : renderStates_) {
    if (held && held->GetStateType() == type) {
      // Takes its own reference before the slot is overwritten, which could otherwise free the old
      // state.
      CountedRef<RenderState> previous = held;
      held = state;
      return previous;
    }
  }
  renderStates_.insert(renderStates_.begin(), CountedRef<RenderState>(state));
  return nullptr;
}

CountedRef<RenderState> Spatial::DetachState(int32_t type) {
  for (auto it = renderStates_.begin(); it != renderStates_.end(); ++it) {
    if (*it && (*it)->GetStateType() == type) {
      // Moved out before the erase, so the reference passes to the caller. The list gets shorter
      // and leaves no empty entry behind.
      CountedRef<RenderState> state = std::move(*it);
      renderStates_.erase(it);
      return state;
    }
  }
  return nullptr;
}

// Looks at this node's own list; a state inherited from an ancestor is not found.
CountedRef<RenderState> Spatial::StateOfKind(int32_t type) const {
  for (const CountedRef<RenderState>& state : renderStates_) {
    if (state && state->GetStateType() == type) return state;
  }
  return nullptr;
}

void Spatial::GatherRenderStates(RenderStateStack* stack, Spatial* spatial) {
  if (spatial == nullptr) return;
  // A stack passed in must already hold the ancestors' states, so just this node's are added.
  // Without one the work starts from a fresh stack and pushes the whole path from the root.
  if (stack) {
    spatial->PushOwnStates(*stack);
    spatial->PassDownRenderStates(*stack);
    spatial->PopOwnStates(*stack);
    return;
  }
  // One stack for the whole propagation; children push and pop in place.
  StateStackLease lease;
  RenderStateStack& work = lease.Get();
  // The stack must be initialised before the first push.
  RenderState::InitStateStack(work);
  spatial->PushRenderStates(work);
  spatial->PassDownRenderStates(work);
  spatial->PopRenderStates(work);
}

// The walk can only go upward, so it notes the path first and then pushes it backwards. Ancestors'
// states thus lie below those of their descendants.
void Spatial::PushRenderStates(RenderStateStack& stack) const {
  // Root first; the usual shallow path needs no heap.
  constexpr size_t kShallow = 32;
  const Spatial* shallow[kShallow];
  std::vector<const Spatial*> deep;
  size_t depth = 0;
  for (const Spatial* at = this; at; at = at->parent_) {
    if (depth < kShallow) {
      shallow[depth] = at;
    } else {
      // Once in use, the vector holds the whole path. With 33 nodes, the first 32 are copied over,
      // the root is added at index 32 and is then the first to push.
      if (deep.empty()) deep.assign(shallow, shallow + kShallow);
      deep.push_back(at);
    }
    ++depth;
  }
  const Spatial* const* path = deep.empty() ? shallow : deep.data();
  while (depth > 0) path[--depth]->PushOwnStates(stack);
}

void Spatial::PopRenderStates(RenderStateStack& stack) const {
  // Starts at this node and ends at the root, the reverse of the pushing order.
  for (const Spatial* at = this; at; at = at->parent_) at->PopOwnStates(stack);
}

void Spatial::PushOwnStates(RenderStateStack& stack) const {
  for (const CountedRef<RenderState>& state : renderStates_) {
    if (state) RenderState::PushState(stack, state.Get());
  }
}

// Walks the live list again, so the list must not change between push and pop, or the two would
// not match.
void Spatial::PopOwnStates(RenderStateStack& stack) const {
  for (const CountedRef<RenderState>& state : renderStates_) {
    if (state) RenderState::PopState(stack, state.Get());
  }
}

// --- effects ---

bool Spatial::AddEffect(EffectState* effect) {
  // An effect that has an owner must be dropped there first; DropEffect clears the owner.
  if (effect == nullptr || effect->GetOwner() != nullptr) return false;
  EffectState* last = nullptr;
  for (EffectState* at = effects_.Get(); at; at = at->GetNext()) {
    // An ownerless effect already in the chain would close a loop.
    if (at == effect) return false;
    last = at;
  }
  // So would one whose own next effects run into this chain (and so on to
  // its last effect).
  for (EffectState* at = effect; last && at; at = at->GetNext()) {
    // With a chain A, B, adding C whose next is B would link B to C and C to B. The walk from C
    // meets B, the last effect, and refuses. An empty chain has no last effect to run into.
    if (at == last) return false;
  }
  if (last) {
    // Added at the end, so effects draw in the order they were added.
    last->SetNext(effect);
  } else {
    effects_ = effect;
  }
  effect->SetOwner(this);
  return true;
}

bool Spatial::DropEffect(EffectState* effect) {
  if (effect == nullptr || !effects_) return false;
  EffectState* before = nullptr;
  EffectState* at = effects_.Get();
  while (at && at != effect) {
    before = at;
    at = at->GetNext();
  }
  if (at == nullptr) return false;
  // Unlinking below may drop the last counted link to the effect, which is still used afterwards.
  const CountedRef<EffectState> hold(effect);
  effect->SetOwner(nullptr);
  if (before) {
    // The rest of the chain is linked to the one before while effect still holds it; only then is
    // effect's own link cut.
    before->SetNext(effect->GetNext());
  } else {
    effects_ = effect->GetNext();
  }
  // Cut so that the dropped effect no longer holds the remaining chain and can be added elsewhere
  // by itself.
  effect->SetNext(nullptr);
  return true;
}

// --- stream, sizes, search, dump ---

void Spatial::StreamIn(ObjectStream& stream, LinkRecord& record) {
  // Same order as StreamOut: Object part, fields, links.
  Object::StreamIn(stream, record);
  kSpatialFields.Read(stream, *this);
  StateLinks().Read(stream, record, *this);
}

void Spatial::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  StateLinks().ResolveLinks(stream, record, *this);
  // Every effect of the chain draws for this object, whatever owner its
  // record named; the rest of the chain links after this record.
  if (effects_) {
    stream.AfterLinksChecked([this] {
      for (EffectState* effect = effects_.Get(); effect; effect = effect->GetNext()) effect->SetOwner(this);
    });
  }
}

bool Spatial::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  StateLinks().CollectLinks(stream, *this);
  return true;
}

void Spatial::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  kSpatialFields.Write(stream, *this);
  // An empty entry writes 0, as an empty child slot does.
  StateLinks().Write(stream, *this);
}

int32_t Spatial::StreamBytes() const {
  return Object::StreamBytes() + kSpatialFields.kBytes + StateLinks().Bytes(*this);
}

int32_t Spatial::MemoryBytes() const {
  // Counts the slots of the state list, not the states they refer to.
  return ObjectMemoryBytes<Spatial>(*this) +
         static_cast<int32_t>(renderStates_.size() * sizeof(CountedRef<RenderState>));
}

int32_t Spatial::ExportParameters(PlayerContext*) {
  for (EffectState* effect = effects_.Get(); effect; effect = effect->GetNext()) effect->IsSupported();
  return 0;
}

Object* Spatial::FindByName(const char* name) {
  // This node's own part is searched first, then its states in list order, and the first match
  // wins. Effects are not searched.
  if (Object* found = Object::FindByName(name)) return found;
  for (const CountedRef<RenderState>& state : renderStates_) {
    if (!state) continue;
    if (Object* found = state->FindByName(name)) return found;
  }
  return nullptr;
}

void Spatial::FindAllByName(const char* name, std::vector<Object*>& found) {
  Object::FindAllByName(name, found);
  for (const CountedRef<RenderState>& state : renderStates_) {
    if (state) state->FindAllByName(name, found);
  }
}

DumpTree* Spatial::BuildDumpTree(bool expand) {
  return DumpPart<Spatial, Object>(
      this, expand,
      [this] {
        return DumpLines{
            FormatVector3("local translate =", localTranslate),
            FormatQuaternion("local rotate =", localRotate),
            FormatVector3("local scale =", localScale),
            FormatQuaternion("local scale rotation =", localScaleRotation),
            FormatVector3("offset translate =", offsetTranslate),
            FormatQuaternion("offset rotate =", offsetRotate),
            FormatVector3("offset scale =", offsetScale),
            FormatQuaternion("offset scale rotation =", offsetScaleRotation),
            FormatBoundingSphere("node bound =", worldBound),
            FormatBool("force cull =", forceCull),
            FormatBool("visible =", visible),
        };
      },
      [this](DumpTree* node) {
        int32_t effect_count = 0;
        for (EffectState* effect = effects_.Get(); effect; effect = effect->GetNext()) ++effect_count;
        int32_t state_count = 0;
        // Empty entries are left out of the count, and the filling loop skips them too, so the
        // indexes fit the list's size.
        for (const CountedRef<RenderState>& state : renderStates_) state_count += state ? 1 : 0;
        // Counting starts at 1, leaving child 0 to the Object part. With both lists present,
        // effects are child 1 and states child 2; with states alone, they become child 1.
        int32_t child = 1;
        if (effect_count > 0) {
          DumpTree* list = new DumpTree(1, 0, effect_count, 0);
          list->SetLine(0, DuplicateText("Effect States"));
          int32_t index = 0;
          for (EffectState* effect = effects_.Get(); effect; effect = effect->GetNext()) {
            list->PutChild(index++, effect->BuildDumpTree(false));
          }
          node->PutChild(child++, list);
        }
        if (state_count > 0) {
          DumpTree* list = new DumpTree(1, 0, state_count, 0);
          list->SetLine(0, DuplicateText("Render States"));
          int32_t index = 0;
          for (const CountedRef<RenderState>& state : renderStates_) {
            if (state) list->PutChild(index++, state->BuildDumpTree(false));
          }
          node->PutChild(child, list);
        }
      });
}
