// The scene update of a frame: whatever a tree holds and whatever changes
// between frames, UpdateScene leaves every matrix, bound, resolved state and
// controller run as the four passes run one after the other do; siblings
// under the same light and texture states share one merged state, a steady
// frame makes nothing, and a state changed between frames is picked up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/scene_update.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/support/recording_controller.h"
#include "tests/support/recording_effect_state.h"
#include "tests/support/recording_state.h"
#include "tests/support/test_leaf.h"

namespace {

using SceneUpdateTest = LiveObjectTest;

// A transform of every kind, varied by i.
void Place(Spatial& s, int i) {
  // i sets the rotation angle, x translation, y scale and y offset, while the scale rotation,
  // offset rotation and offset scale stay fixed. So even i = 0, used for the root, is no identity
  // transform: it still has a scale rotation of 0.3, an offset rotation of 0.2 and an offset scale
  // of 2.
  const float f = static_cast<float>(i);
  s.localRotate = Quaternion::FromAxisAngle(0.1f * f, Vector3f(0.6f, 0.8f, 0.0f));
  s.localTranslate = Vector3f(f, 1.0f, -2.0f);
  s.localScale = Vector3f(1.0f, 1.0f + 0.1f * f, 1.0f);
  s.localScaleRotation = Quaternion::FromAxisAngle(0.3f, Vector3f(0.0f, 0.0f, 1.0f));
  s.offsetTranslate = Vector3f(0.0f, 0.5f * f, 0.0f);
  s.offsetRotate = Quaternion::FromAxisAngle(0.2f, Vector3f(1.0f, 0.0f, 0.0f));
  s.offsetScale = Vector3f(2.0f, 2.0f, 2.0f);
}

// Hands the same pointer back in its own type, so a new object can be named in the middle of an
// expression. It takes no reference; holding the object stays with the caller.
template <class T>
T* Named(T* object, const std::string& name) {
  object->SetName(name.c_str());
  return object;
}

// The mesh comes back as a raw pointer, and callers keep it by putting it in a Node slot.
TriMesh* NewMesh(int i) {
  const float f = static_cast<float>(i);
  // The corners depend on i so that the bounds differ between meshes: i = 0 gives (0,0,0),
  // (0,1,0), (0,0,2) and i = 3 gives (3,0,0), (0,4,0), (0,0,2).
  auto points = Points({{f, 0, 0}, {0, 1 + f, 0}, {0, 0, 2}});
  auto* mesh = Named(new TriMesh(3, points.Get(), nullptr, nullptr, nullptr, 0, nullptr), "mesh " + std::to_string(i));
  // The root is placed with 0 and the group with 1, so meshes start at 2 and no two objects of a
  // scene share a placement. Mesh 5 gets 7, and the mesh 7 that one case adds gets 9.
  Place(*mesh, i + 2);
  mesh->AttachState(Named(new MaterialState, "material " + std::to_string(i)));
  return mesh;
}

// root (light L0, texture A on unit 0, z-buffer)
//   group (light L1, cull): meshes 0, 1, an empty slot, 2, 3
//   meshes 4 and 5
struct Scene {
  CountedRef<Node> root{Named(new Node(3, 1), "root")};
  // Plain pointers here and in meshes: once the constructor is done, the slots of the tree hold
  // these objects. A change that takes one out of its slot must not count on its pointer
  // afterwards.
  Node* group = Named(new Node(5, 1), "group");
  std::vector<TriMesh*> meshes;
  std::vector<CountedRef<Light>> lights;
  CountedRef<Texture> texture_a{Named(new Texture, "texture a")};
  CountedRef<Texture> texture_b{Named(new Texture, "texture b")};
  CountedRef<LightState> root_lights{new LightState};
  CountedRef<LightState> group_lights{new LightState};
  CountedRef<TextureState> textures{new TextureState};
  // Each scene has its own log, so the runs of two scenes can be compared. Controllers and
  // callbacks keep pointers or references into the scene, so a Scene must stay where it was built.
  std::vector<std::string> log;

  Scene() {
    // Light 2 is attached to nothing at first, like texture b; changes bring them in later.
    for (int i = 0; i < 3; ++i) lights.emplace_back(Named(new PointLight, "light " + std::to_string(i)));
    for (int i = 0; i < 6; ++i) meshes.push_back(NewMesh(i));
    Place(*root, 0);
    Place(*group, 1);
    root_lights->AttachLight(lights[0].Get());
    group_lights->AttachLight(lights[1].Get());
    textures->SetTexture(0, texture_a.Get());
    root->AttachState(root_lights.Get());
    root->AttachState(textures.Get());
    root->AttachState(new ZBufferState);
    group->AttachState(group_lights.Get());
    group->AttachState(Named(new CullState, "cull"));
    root->PutChild(0, group);
    // Slots 0, 1, 3, 4 take meshes 0, 1, 2, 3: from slot 3 on, the mesh index is one less than the
    // slot. Slot 2 stays empty, which makes the walk meet a null child and leaves room for the
    // cases that add one.
    for (int i : {0, 1, 3, 4}) group->PutChild(i, meshes[static_cast<size_t>(i < 2 ? i : i - 1)]);
    root->PutChild(1, meshes[4]);
    root->PutChild(2, meshes[5]);
  }

  // A recording controller of that mode on the object, logging its tag.
  RecordingController* Control(Object& object, int32_t mode, const std::string& tag) {
    // The controller is returned so that the caller can set on_update. The tag is what tells
    // controllers apart in the log, so both scenes of a comparison must use the same one.
    auto* controller = new RecordingController(mode, &log, tag);
    object.AttachController(controller);
    return controller;
  }
};

// The scene player's passes, one after the other.
void FourPasses(Spatial* root, float time) {
  // The order is the reference for the single update. Gathering ends for the whole tree before a
  // controller runs, so a state changed by a controller shows in the resolved states one frame
  // later. Preprocess controllers come before the transforms, so their moves count in this frame,
  // and postprocess controllers come last, when matrices and bounds are done.
  Spatial::GatherRenderStates(nullptr, root);
  root->UpdatePreControllers(time);
  root->RefreshWorldTransform(time);
  root->RefreshWorldBound();
  root->UpdatePostControllers(time);
}

// A null pointer and an object without a name give different texts, so an empty light slot cannot
// pass for a nameless light.
std::string NameOf(const Object* object) {
  if (object == nullptr) return "-";
  return object->GetName() ? object->GetName() : "unnamed";
}

// Turns a resolved state into text because the two trees hold different objects: pointers could
// never match, but names and slot contents can.
std::string Describe(const RenderState* state) {
  if (state == nullptr) return "none";
  // Has to come before the class checks, or a default light state would read as a list of empty
  // slots, the same as a merged state without lights.
  if (state == RenderState::DefaultStates()[state->GetStateType()]) return "default";
  std::string text = NameOf(state);
  if (const auto* lights = ObjectCast<LightState>(state)) {
    // Replaces the name, since a merge is judged by its contents. Each slot is printed, empty ones
    // as "-", so the order and position of the lights count too.
    text = "lights";
    for (int32_t i = 0; i < LightState::kMaxLights; ++i) text += " " + NameOf(lights->GetLight(i));
  } else if (const auto* textures = ObjectCast<TextureState>(state)) {
    text = "textures";
    for (int32_t i = 0; i < TextureState::kMaxTextures; ++i) text += " " + NameOf(textures->GetTexture(i));
  }
  return text;
}

// Everything the update writes, bit for bit, in both trees.
void ExpectSame(const Spatial* a, const Spatial* b, const std::string& where) {
  // Stops when just one side is null. A failed ASSERT only leaves this call, so the caller still
  // goes on to the next sibling.
  ASSERT_EQ(a == nullptr, b == nullptr) << where;
  if (a == nullptr) return;
  // Grows into a path on the way down, such as "frame 2/root/group/mesh 1".
  const std::string at = where + "/" + (a->GetName() ? a->GetName() : "?");
  EXPECT_TRUE(a->worldMatrix == b->worldMatrix) << at;
  EXPECT_TRUE(a->worldMatrixWithOffset == b->worldMatrixWithOffset) << at;
  EXPECT_TRUE(a->worldRotate == b->worldRotate) << at;
  EXPECT_EQ(a->worldTranslate, b->worldTranslate) << at;
  EXPECT_EQ(a->worldScale, b->worldScale) << at;
  EXPECT_EQ(a->worldBound.centre, b->worldBound.centre) << at;
  EXPECT_EQ(a->worldBound.radius, b->worldBound.radius) << at;
  EXPECT_EQ(a->lastUpdateTime, b->lastUpdateTime) << at;
  // Resolved states are compared only on geometry, where the update leaves them.
  if (const auto* geometry = ObjectCast<Geometry>(a)) {
    const auto* other = ObjectCast<Geometry>(b);
    for (int32_t kind = 0; kind < kRenderStateKindCount; ++kind) {
      EXPECT_EQ(Describe(geometry->states[static_cast<size_t>(kind)].Get()),
                Describe(other->states[static_cast<size_t>(kind)].Get()))
          << at << " kind " << kind;
    }
  }
  if (const auto* node = ObjectCast<Node>(a)) {
    const auto* other = ObjectCast<Node>(b);
    ASSERT_EQ(node->GetQuantity(), other->GetQuantity()) << at;
    // Empty slots are passed on as well: null on both sides returns at once, null on one side
    // fails.
    for (int32_t i = 0; i < node->GetQuantity(); ++i) ExpectSame(node->ChildAt(i).Get(), other->ChildAt(i).Get(), at);
  }
}

TEST_F(SceneUpdateTest, LeavesWhatTheFourPassesLeaveWhateverChangesBetweenFrames) {
  const struct {
    const char* what;
    std::function<void(Scene&)> change;
  } cases[] = {
      {"nothing", [](Scene&) {}},
      {"a preprocess controller moves another mesh",
       [](Scene& s) {
         // Mesh 0 moves mesh 3, which comes later in the tree. The four passes run every
         // preprocess controller before the first transform, so the move has to show in this
         // frame's matrix.
         s.Control(*s.meshes[0], Controller::PREPROCESS, "pre")->on_update = [&s](float) {
           s.meshes[3]->localTranslate.x += 1.0f;
         };
       }},
      {"a transform controller on the last mesh",
       [](Scene& s) {
         s.Control(*s.meshes[5], Controller::TRANSFORM, "transform")->on_update = [&s](float) {
           s.meshes[5]->localTranslate.y += 1.0f;
         };
       }},
      {"a postprocess controller reads a matrix of this frame",
       [](Scene& s) {
         // Mesh 1 comes before mesh 3, so the logged number gives away a postprocess controller
         // that runs before mesh 3 has its matrix of this frame.
         s.Control(*s.meshes[1], Controller::POSTPROCESS, "post")->on_update = [&s](float) {
           s.log.push_back(std::to_string(s.meshes[3]->worldMatrix(0, 3)));
         };
       }},
      {"an effect on a mesh", [](Scene& s) { s.meshes[2]->AddEffect(new RecordingEffectState(&s.log, "effect")); }},
      {"every mesh drawable, a model effect each",
       [](Scene& s) {
         for (TriMesh* mesh : s.meshes) mesh->AddEffect(new EffectModel);
       }},
      {"a controller on a mesh's model effect changes what later meshes gather",
       [](Scene& s) {
         auto* model = new EffectModel;
         s.meshes[1]->AddEffect(model);
         // Flips unit 1 between empty and texture b on each run. Later meshes must still resolve
         // what was there before any controller ran, so a gather made after this controller would
         // differ from the passes.
         s.Control(*model, Controller::TRANSFORM, "model")->on_update = [&s](float) {
           s.textures->SetTexture(1, s.textures->GetTexture(1) ? nullptr : s.texture_b.Get());
         };
       }},
      {"a controller on a mesh's material changes what later meshes gather",
       [](Scene& s) {
         s.Control(*s.meshes[2]->StateOfKind(RenderState::MATERIAL), Controller::TRANSFORM, "material")->on_update =
             [&s](float) {
               s.textures->SetTexture(1, s.textures->GetTexture(1) ? nullptr : s.texture_b.Get());
             };
       }},
      {"a controller on a mesh's material gives another mesh a postprocess controller",
       [](Scene& s) {
         s.Control(*s.meshes[2]->StateOfKind(RenderState::MATERIAL), Controller::TRANSFORM, "material")->on_update =
             [&s](float) {
               // The check keeps later frames from attaching a second one. The controller appears
               // in mid-frame on a mesh that had none, so postprocess work cannot be settled
               // before the transforms have run.
               if (s.meshes[5]->FirstController() == nullptr) s.Control(*s.meshes[5], Controller::POSTPROCESS, "late");
             };
       }},
      {"a controller on a light the root's state holds",
       [](Scene& s) {
         s.Control(*s.lights[0], Controller::TRANSFORM, "light")->on_update = [&s](float) {
           s.meshes[4]->localTranslate.z -= 1.0f;
         };
       }},
      {"shader constants with a controller on a mesh",
       [](Scene& s) {
         auto* constants = new ShaderConstants;
         s.Control(*constants, Controller::TRANSFORM, "constants")->on_update = [&s](float) {
           // A result of kMaxLights is taken to mean that light 2 was not attached, so it is
           // attached now. Otherwise the detach itself was the change, and the light alternates
           // from run to run.
           if (s.root_lights->DetachLight(s.lights[2].Get()) == LightState::kMaxLights) {
             s.root_lights->AttachLight(s.lights[2].Get());
           }
         };
         s.meshes[1]->SetVertexShaderConstants(constants);
       }},
      {"a light joins the root's state", [](Scene& s) { s.root_lights->AttachLight(s.lights[2].Get()); }},
      {"the group's light takes the ID of the root's",
       [](Scene& s) { s.lights[1]->SetId(s.lights[0]->GetId()); }},
      {"a texture on another unit", [](Scene& s) { s.textures->SetTexture(1, s.texture_b.Get()); }},
      {"the root's light state replaced",
       [](Scene& s) {
         // Both the state object and its light change: meshes that drew light 0 from the root now
         // draw light 2.
         s.root->DetachState(RenderState::LIGHT);
         s.root_lights = new LightState;
         s.root_lights->AttachLight(s.lights[2].Get());
         s.root->AttachState(s.root_lights.Get());
       }},
      {"a mesh loses its material", [](Scene& s) { s.meshes[0]->DetachState(RenderState::MATERIAL); }},
      {"a mesh joins the group", [](Scene& s) { s.group->PutChild(2, NewMesh(7)); }},
      {"a mesh leaves the group", [](Scene& s) { s.group->RemoveChildAt(0); }},
      {"a leaf of another kind joins", [](Scene& s) { s.group->PutChild(2, new TestLeaf(&s.log, "leaf")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh scenes for each case, so no change carries over to the next one.
    Scene single, passes;
    float time = 0.0f;
    for (int frame = 0; frame < 5; ++frame) {
      // Frames 0 and 1 run unchanged, so the change meets merges already made by earlier updates.
      // Frames 2 to 4 then show its effect and whether it lasts.
      if (frame == 2) {
        c.change(single);
        c.change(passes);
      }
      time += 0.25f;
      UpdateScene(single.root.Get(), time);
      FourPasses(passes.root.Get(), time);
      ExpectSame(single.root.Get(), passes.root.Get(), "frame " + std::to_string(frame));
      // The logs grow over all frames, so this checks the order of the runs as well as their
      // number.
      EXPECT_EQ(single.log, passes.log);
    }
  }
}

// The root's light and texture states merged with the group's light.
TEST_F(SceneUpdateTest, SiblingsShareAMergeThatFollowsTheirStates) {
  Scene s;
  UpdateScene(s.root.Get(), 0.0f);
  // Reads the mesh again on each call, so the same call gives the new state after an update.
  auto light_of = [&](int i) { return s.meshes[static_cast<size_t>(i)]->states[RenderState::LIGHT].Get(); };
  auto texture_of = [&](int i) { return s.meshes[static_cast<size_t>(i)]->states[RenderState::TEXTURE].Get(); };
  for (int i : {1, 2, 3}) {
    EXPECT_EQ(light_of(i), light_of(0));
    EXPECT_EQ(texture_of(i), texture_of(0));
  }
  // Meshes 4 and 5 hang from the root and share a merge without the group's light.
  EXPECT_EQ(light_of(5), light_of(4));
  EXPECT_EQ(Describe(light_of(0)), "lights light 0 light 1 - - - - - -");
  EXPECT_EQ(Describe(light_of(4)), "lights light 0 - - - - - - -");

  // Steady frames, through both paths: the same objects, nothing made.
  const RenderState* const group_light = light_of(0);
  const int32_t live = Object::LiveCount();
  for (float time : {0.1f, 0.2f, 0.3f}) {
    UpdateScene(s.root.Get(), time);
    Spatial::GatherRenderStates(nullptr, s.root.Get());
  }
  // The count shows objects left over; the pointer check after it shows a merge replaced by an
  // equal one.
  EXPECT_EQ(Object::LiveCount(), live);
  EXPECT_EQ(light_of(0), group_light);

  // Changed between frames: every sibling draws the change in the next one.
  s.group_lights->AttachLight(s.lights[2].Get());
  // The texture state sits on the root and reaches all six meshes, while the light added to the
  // group's state must not reach meshes 4 and 5.
  s.textures->SetTexture(0, s.texture_b.Get());
  UpdateScene(s.root.Get(), 0.4f);
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(Describe(light_of(i)), "lights light 0 light 1 light 2 - - - - -");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Describe(texture_of(i)), "textures texture b - - -");
  EXPECT_EQ(Describe(light_of(5)), "lights light 0 - - - - - - -");

  // A sibling with a light state of its own merges apart; the ones after
  // it share the group's merge again. Emptied, its state merges to what
  // the group's merge holds.
  CountedRef<LightState> own(new LightState);
  // Left without a name on purpose of the check below, where it reads as "unnamed".
  CountedRef<Light> extra(new PointLight);
  own->AttachLight(extra.Get());
  s.meshes[1]->AttachState(own.Get());
  UpdateScene(s.root.Get(), 0.5f);
  EXPECT_EQ(Describe(light_of(1)), "lights light 0 light 1 light 2 unnamed - - - -");
  EXPECT_NE(light_of(1), light_of(0));
  EXPECT_EQ(light_of(2), light_of(0));
  EXPECT_EQ(Describe(light_of(2)), "lights light 0 light 1 light 2 - - - - -");
  // The empty state stays attached to mesh 1, so its row still has one entry more than its
  // siblings'. Only the contents are compared, not whether the merge is shared.
  own->DetachLight(extra.Get());
  UpdateScene(s.root.Get(), 0.6f);
  EXPECT_EQ(Describe(light_of(1)), "lights light 0 light 1 light 2 - - - - -");
  EXPECT_EQ(Describe(light_of(2)), "lights light 0 light 1 light 2 - - - - -");
}

// Rows written by hand: a state destroyed and another made in its place,
// entries that are no states of the row's class, lights that come to share
// an ID. Each resolution equals a fresh merge of the row.
TEST_F(SceneUpdateTest, ResolutionsOfHandMadeRowsEqualFreshMerges) {
  CountedRef<Light> a(Named(new PointLight, "a")), b(Named(new PointLight, "b"));
  RenderStateStack stack;
  RenderState::InitStateStack(stack);
  // Both are kept through all steps: first still holds the result of the step before, and second
  // resolves the same row straight after it.
  ResolvedStates first, second;
  // Merges the row directly through the default light state, without ResolveStacks, to give the
  // expected text. The reference lets the merge go when the lambda returns.
  auto fresh = [&] {
    CountedRef<RenderState> merged(RenderState::DefaultStates()[RenderState::LIGHT]->ResolveStack(
        stack.counts[RenderState::LIGHT], stack.entries[RenderState::LIGHT]));
    return Describe(merged.Get());
  };
  auto expect_fresh = [&](const char* what) {
    SCOPED_TRACE(what);
    const std::string expected = fresh();
    RenderState::ResolveStacks(stack, first);
    RenderState::ResolveStacks(stack, second);
    EXPECT_EQ(Describe(first[RenderState::LIGHT].Get()), expected);
    EXPECT_EQ(Describe(second[RenderState::LIGHT].Get()), expected);
  };

  auto* held = new LightState;
  held->AttachLight(a.Get());
  CountedRef<LightState> keep(held);
  // The row stores a bare pointer, in entry 1, which the later steps overwrite by hand.
  RenderState::PushState(stack, held);
  expect_fresh("one state");
  keep = nullptr;  // destroyed while the row still names it
  // Made after the old state is gone, so it may get the same address. The entry would then look
  // unchanged although it names a state with light b instead of a.
  auto* replacement = new LightState;
  replacement->AttachLight(b.Get());
  keep = replacement;
  stack.entries[RenderState::LIGHT][1] = replacement;
  expect_fresh("another state in its place");

  // Reports the light kind but is no LightState, so the kind alone does not tell what an entry can
  // be cast to.
  CountedRef<RecordingState> stranger(new RecordingState(RenderState::LIGHT));
  stack.entries[RenderState::LIGHT][1] = stranger.Get();
  expect_fresh("an entry of another class");
  stack.entries[RenderState::LIGHT][1] = replacement;
  replacement->AttachLight(a.Get());
  expect_fresh("two lights");
  // No pointer in the row or in the state changes here, only the ID of a light already attached,
  // and the resolution must still follow it.
  b->SetId(a->GetId());
  expect_fresh("two lights with one ID");
}

}  // namespace
