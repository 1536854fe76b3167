// The abstract base of everything that has a place in a scene: grouping
// nodes and leaf geometry. A Spatial carries a local transform, an offset
// applied after the world transform, the world matrices and bound, the
// visibility switches, its attached render states and its chain of effects,
// and the three update passes the scene player runs every frame: the pre
// pass (PREPROCESS controllers), the transform refresh (state and effect
// controllers, TRANSFORM controllers, then the matrices) with the bound
// refresh, and the post pass (POSTPROCESS controllers).
#pragma once
#include <cfloat>
#include <memory>
#include <vector>

#include "scenegraph/core/object.h"
#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector3f.h"
#include "scenegraph/scene/effect_state.h"
#include "scenegraph/scene/render_state.h"

class Renderer;
class Spatial;

// One hit of a ray pick: the object met and the ray parameter there.
// Geometry extends it with what it knows of the hit.
struct PickRecord {
  PickRecord(Spatial* object, float t);
  virtual ~PickRecord();

  CountedRef<Spatial> object;
  float t;
};
using PickArray = std::vector<std::unique_ptr<PickRecord>>;

class Spatial : public Object {
  QB_OBJECT_LINKED(Spatial)

  // Parameter IDs of the animatable members.
  static constexpr int32_t kLocalTranslateId = 1025;
  static constexpr int32_t kLocalRotateId = 1026;
  static constexpr int32_t kLocalScaleId = 1027;
  static constexpr int32_t kLocalScaleRotationId = 1028;
  static constexpr int32_t kVisibleId = 1029;

  // The object's own PREPROCESS controllers, in chain order; Node recurses.
  virtual void UpdatePreControllers(float time);
  // The same for the POSTPROCESS controllers.
  virtual void UpdatePostControllers(float time);
  // Appends a record for every hit of the ray; a Spatial has none.
  virtual void DoPick(const Vector3f& origin, const Vector3f& direction, PickArray& results);
  // The object's own drawing, through the renderer; reached only through
  // DrawIfVisible.
  virtual void Draw(Renderer* renderer) = 0;
  // EffectState::Draw of every effect of the chain, head first, with the
  // renderer's drawing seam in force.
  virtual void DrawEffects(Renderer* renderer);
  // Runs the controllers of the attached states, each effect's update and
  // the TRANSFORM controllers, then builds both world matrices from the
  // parent's world matrix of this frame and derives the world rotation,
  // translation and scale from the result.
  virtual void RefreshWorldTransform(float time);
  virtual void RefreshWorldBound() = 0;
  // Hands the stack (the states of the path so far) on: a node to its
  // children, geometry into its resolved states.
  virtual void PassDownRenderStates(RenderStateStack& stack) = 0;

  int32_t ExportParameters(PlayerContext* context) override;
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  Spatial* GetParent() const { return parent_; }

  // Render states: at most one per state type through these (a stream may
  // bring any list). AttachState replaces the state of the same type and
  // returns it, or puts the new one at the head and returns null.
  CountedRef<RenderState> AttachState(RenderState* state);
  CountedRef<RenderState> DetachState(int32_t type);
  CountedRef<RenderState> StateOfKind(int32_t type) const;
  // Head first; empty entries stand for links that named nothing loaded.
  const std::vector<CountedRef<RenderState>>& GetRenderStates() const { return renderStates_; }

  // Effects: an effect without owner joins the end of the chain and gets
  // this object as owner; dropping one closes the chain over it.
  bool AddEffect(EffectState* effect);
  bool DropEffect(EffectState* effect);
  EffectState* GetEffects() const { return effects_.Get(); }

  // The one draw entry of renderers and nodes: nothing for a force-culled
  // object, without a camera or once a quit signal arrived (the frame
  // ends); otherwise Draw when the object is visible,
  // with the camera's plane-state word kept around it. No bound is tested.
  static void DrawIfVisible(Renderer* renderer, Spatial* spatial);

  // Render-state propagation. Without a stack (from outside, or on a root)
  // a stack is made, filled with the states of the ancestors and the
  // object, passed down and emptied again; with one, the object's own
  // states are pushed around the pass down.
  static void GatherRenderStates(RenderStateStack* stack, Spatial* spatial);
  // The ancestors' states, root first, then the object's, in list order.
  void PushRenderStates(RenderStateStack& stack) const;
  // The object's states, then the parent's and so on up to the root.
  void PopRenderStates(RenderStateStack& stack) const;

  // The ancestors first, root down, then this object's transform and bound.
  void RefreshFromRoot(float time);
  // The bound of the parent, its parent's, ... up to the root.
  void RaiseBoundToRoot();
  // Transform and bound; with propagate, the bounds up to the root too.
  void UpdateWorldData(float time, bool propagate);
  // Step 8 of the transform refresh: worldMatrixWithOffset from worldMatrix.
  void ComputeOffsetMatrix();
  // Fills the decomposition cache from worldMatrix unless it is current:
  // worldMatrix = T(translation) · rotation · R(stretchRotation) · stretch ·
  // R(stretchRotation)⁻¹, with a mirror's sign left out.
  void DecomposeWorldMatrix();

 protected:
  Spatial();
  ~Spatial() override;

  // The object's own list alone, in list order; empty entries are skipped.
  void PushOwnStates(RenderStateStack& stack) const;
  void PopOwnStates(RenderStateStack& stack) const;

 private:
  // Sets and clears the parent.
  friend class Node;

  // The fields, in layout order.
  Spatial* parent_ = nullptr;

 public:
  Quaternion localRotate;
  Vector3f localTranslate;
  Vector3f localScale{1.0f, 1.0f, 1.0f};
  // The axes along which localScale acts.
  Quaternion localScaleRotation;
  bool visible = true;
  Quaternion offsetRotate;
  Vector3f offsetTranslate;
  Vector3f offsetScale{1.0f, 1.0f, 1.0f};
  Quaternion offsetScaleRotation;
  // Derived from worldMatrix by every transform refresh; billboards, Bezier
  // meshes and IK joints overwrite them with values of their own.
  Matrix3f worldRotate = Matrix3f::IDENTITY;
  Vector3f worldTranslate;
  float worldScale = 1.0f;
  Matrix4f worldMatrix = Matrix4f::IDENTITY;
  // worldMatrix followed by the offset transform: what geometry is drawn with.
  Matrix4f worldMatrixWithOffset = Matrix4f::IDENTITY;
  BoundingSphere worldBound;
  // The object and its subtree are never drawn.
  bool forceCull = false;
  // Set by skinning: the mesh is drawn without its world matrix.
  bool verticesInWorldSpace = false;

 private:
  // The head of the effect chain and the render-state links, after the fields.
  static constexpr auto StateLinks();

  std::vector<CountedRef<RenderState>> renderStates_;
  CountedRef<EffectState> effects_;

 public:
  // Cleared by every transform refresh.
  bool decompositionValid = false;
  struct Decomposition {
    Quaternion stretchRotation;
    Matrix3f rotation;
    Vector3f translation;
    Vector3f stretch;
  } decomposition;

  // The time of the last transform refresh.
  float lastUpdateTime = FLT_MAX;
};
