// The light state: its slots and the operations that fill them, the merge of
// a row of light states, its stream part with links of every kind, its dump
// and name searches, the controllers it runs, and the light constants the
// renderer reads from a geometry's resolved light state.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/math/constants.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_renderer.h"

namespace {

using LightStateTest = LiveObjectTest;

// AttachLight and DetachLight answer with the slot they touched, 0 to 7, or with this value, one
// past the last slot, when they did nothing.
constexpr int32_t kNone = LightState::kMaxLights;

// The lights of a state, slot by slot, null for an empty slot.
std::vector<const Light*> Slots(const LightState& state) {
  // Empty slots stay in the list as nulls, so entry i is slot i and a comparison checks the exact
  // layout, gaps included.
  std::vector<const Light*> slots;
  for (int32_t i = 0; i < LightState::kMaxLights; ++i) slots.push_back(state.GetLight(i));
  return slots;
}

// The non-null lights of a state in slot order.
std::vector<const Light*> Held(const RenderState* state) {
  std::vector<const Light*> held;
  // For a state of another class the cast gives null, the loop condition fails at once and the
  // list comes back empty. A caller that must tell "no lights" from "not a light state" needs a
  // check of its own.
  const auto* lights = ObjectCast<LightState>(state);
  for (int32_t i = 0; lights && i < LightState::kMaxLights; ++i) {
    if (lights->GetLight(i)) held.push_back(lights->GetLight(i));
  }
  return held;
}

// One state runs through the whole table, so each row's expected slot and count rest on the rows
// before it. A row inserted or moved changes the answers of those that follow.
TEST_F(LightStateTest, AttachDetachAndRemoveTable) {
  std::vector<CountedRef<Light>> lights;
  // Nine lights are one more than the slots, which leaves lights[8] for the attach that meets a
  // full state.
  for (int i = 0; i < 9; ++i) lights.emplace_back(new PointLight);
  // A second object that carries the ID of lights[0].
  CountedRef<Light> twin(new PointLight);
  // With the ID shared, a light is recognised by its ID and not by its address: the twin is
  // refused while lights[0] is held, and detaching the twin takes lights[0] out.
  twin->SetId(lights[0]->GetId());

  CountedRef<LightState> state(new LightState);
  EXPECT_EQ(state->GetStateType(), RenderState::LIGHT);
  const struct {
    const char* what;
    // A pointer to member lets attach and detach steps share one table, since both take a light
    // and answer with a slot.
    int32_t (LightState::*operation)(Light*);
    Light* light;
    int32_t answer;
    // Counts the filled slots, not the highest one in use: after a's slot 0 is emptied, b still
    // sits in slot 1 and the count is 1.
    int32_t count_after;
  } steps[] = {
      {"attach null", &LightState::AttachLight, nullptr, kNone, 0},
      {"attach a", &LightState::AttachLight, lights[0].Get(), 0, 1},
      {"attach a again", &LightState::AttachLight, lights[0].Get(), kNone, 1},
      {"attach a's twin", &LightState::AttachLight, twin.Get(), kNone, 1},
      {"attach b", &LightState::AttachLight, lights[1].Get(), 1, 2},
      {"detach null", &LightState::DetachLight, nullptr, kNone, 2},
      {"detach a's twin empties a's slot", &LightState::DetachLight, twin.Get(), 0, 1},
      {"detach a, gone", &LightState::DetachLight, lights[0].Get(), kNone, 1},
      {"attach c into the first empty slot", &LightState::AttachLight, lights[2].Get(), 0, 2},
      {"attach d", &LightState::AttachLight, lights[3].Get(), 2, 3},
      {"attach e", &LightState::AttachLight, lights[4].Get(), 3, 4},
      {"attach f", &LightState::AttachLight, lights[5].Get(), 4, 5},
      {"attach g", &LightState::AttachLight, lights[6].Get(), 5, 6},
      {"attach h", &LightState::AttachLight, lights[7].Get(), 6, 7},
      {"attach a", &LightState::AttachLight, lights[0].Get(), 7, 8},
      {"attach to a full state", &LightState::AttachLight, lights[8].Get(), kNone, 8},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(((*state).*step.operation)(step.light), step.answer);
    EXPECT_EQ(state->GetLightCount(), step.count_after);
  }
  // Slot 0 went from a to c, b kept slot 1, d to h filled slots 2 to 6, and a came back into slot
  // 7. The order is that of the slots, not of the attaching.
  EXPECT_EQ(Slots(*state), (std::vector<const Light*>{lights[2].Get(), lights[1].Get(), lights[3].Get(),
                                                       lights[4].Get(), lights[5].Get(), lights[6].Get(),
                                                       lights[7].Get(), lights[0].Get()}));
  // Held lights are counted; the one left out is not.
  EXPECT_EQ(lights[2]->ReferenceCount(), 2);
  EXPECT_EQ(lights[8]->ReferenceCount(), 1);

  // Slot indices outside 0 to 7 give null and change nothing.
  for (int32_t i : {-1, 8, 1000}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(state->GetLight(i), nullptr);
    EXPECT_EQ(state->RemoveLight(i), nullptr);
    // Checked after both calls, so a removal at a bad index that cleared some other slot would
    // show here.
    EXPECT_EQ(state->GetLightCount(), 8);
  }
  // RemoveLight hands the reference over.
  CountedRef<Light> removed = state->RemoveLight(3);
  EXPECT_EQ(removed.Get(), lights[4].Get());
  // One reference is the vector's and one is now held by removed. The slot's reference moved
  // instead of being added to, which would have made three.
  EXPECT_EQ(lights[4]->ReferenceCount(), 2);
  EXPECT_EQ(state->GetLight(3), nullptr);
  // An empty slot gives null as a bad index does, and the count below drops by one for the two
  // calls together.
  EXPECT_EQ(state->RemoveLight(3), nullptr);
  EXPECT_EQ(state->GetLightCount(), 7);
  // Slot 3 is now the first gap, so the light that the full state refused fits there. The other
  // lights did not move up to close it.
  EXPECT_EQ(state->AttachLight(lights[8].Get()), 3);
}

// A path of states from root to leaf, pushed outermost first, and what it resolves to. With
// nothing pushed, the default light state is the answer.
struct Row {
  std::unique_ptr<RenderStateStack> stack = std::make_unique<RenderStateStack>();
  // The stack is initialised before any push, so a Row that nobody pushes to can still be
  // resolved.
  Row() { RenderState::InitStateStack(*stack); }
  void Push(RenderState* state) { RenderState::PushState(*stack, state); }
  // The full set of resolved states is local to the call. Returning a counted reference keeps the
  // light state alive after that set is gone, and leaves the caller as the sole holder of a merged
  // state.
  CountedRef<RenderState> Resolve() const {
    ResolvedStates result;
    RenderState::ResolveStacks(*stack, result);
    return result[RenderState::LIGHT];
  }
};

// Lights take slots from 0 up in list order. The answers of AttachLight are ignored, so a null, a
// repeated ID or a ninth light would be dropped without a sign. The state holds a reference to
// each light it accepts, so a caller may pass a fresh one straight from new.
CountedRef<LightState> StateOf(std::initializer_list<Light*> lights) {
  CountedRef<LightState> state(new LightState);
  for (Light* light : lights) state->AttachLight(light);
  return state;
}

// The merge walks the path from the outermost state inwards, takes each state's lights in slot
// order, skips an ID it already has and stops at eight lights.
TEST_F(LightStateTest, ResolvingMergesTheRowRootFirst) {
  std::vector<CountedRef<Light>> l;
  for (int i = 0; i < 10; ++i) l.emplace_back(new PointLight);
  Light *a = l[0].Get(), *b = l[1].Get(), *c = l[2].Get();
  // The twin is of another class but has b's ID. Expecting b itself in the merge shows that the ID
  // alone decides, and that the light met first stays.
  CountedRef<Light> b_twin(new DirectionalLight);
  b_twin->SetId(b->GetId());

  const auto node = StateOf({a, b});
  const auto leaf = StateOf({b, c});
  const auto leaf_with_twin = StateOf({b_twin.Get(), c});
  // The two states of five share no light, so a path with both offers ten lights for eight slots
  // and the inner state loses its last two.
  const auto five_a = StateOf({l[0].Get(), l[1].Get(), l[2].Get(), l[3].Get(), l[4].Get()});
  const auto five_b = StateOf({l[5].Get(), l[6].Get(), l[7].Get(), l[8].Get(), l[9].Get()});
  const auto empty = StateOf({});

  const struct {
    const char* what;
    // Outermost state first, the order in which the loop pushes them.
    std::vector<LightState*> path;
    std::vector<const Light*> merged;
  } cases[] = {
      {"node {A, B}, leaf {B, C}", {node.Get(), leaf.Get()}, {a, b, c}},
      {"the leaf's twin of B is B", {node.Get(), leaf_with_twin.Get()}, {a, b, c}},
      {"order follows the path", {leaf.Get(), node.Get()}, {b, c, a}},
      {"one state alone", {leaf.Get()}, {b, c}},
      {"empty states add nothing", {empty.Get(), node.Get(), empty.Get()}, {a, b}},
      {"ten on one path: the eight outermost", {five_a.Get(), five_b.Get()},
       {l[0].Get(), l[1].Get(), l[2].Get(), l[3].Get(), l[4].Get(), l[5].Get(), l[6].Get(), l[7].Get()}},
      {"ten, leaf first", {five_b.Get(), five_a.Get()},
       {l[5].Get(), l[6].Get(), l[7].Get(), l[8].Get(), l[9].Get(), l[0].Get(), l[1].Get(), l[2].Get()}},
      {"a state held twice on the path", {node.Get(), node.Get()}, {a, b}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // A new stack for each case, so no state pushed by an earlier row gets into this merge.
    Row stack;
    for (LightState* state : row.path) stack.Push(state);
    const CountedRef<RenderState> resolved = stack.Resolve();
    EXPECT_EQ(Held(resolved.Get()), row.merged);
    // Always a state of its own, held by the result alone.
    for (LightState* state : row.path) EXPECT_NE(resolved.Get(), state);
    EXPECT_NE(resolved.Get(), RenderState::DefaultStates()[RenderState::LIGHT]);
    // This holds because Resolve's own set of results is gone by now. A count above one would mean
    // that something else still shares the merged state.
    EXPECT_EQ(resolved->ReferenceCount(), 1);
  }
  // The path's states keep what they held.
  EXPECT_EQ(Held(node.Get()), (std::vector<const Light*>{a, b}));
  // The default is one shared object, so a merge that filled it in place would leak lights into
  // every geometry without a light state.
  EXPECT_EQ(Held(RenderState::DefaultStates()[RenderState::LIGHT]), std::vector<const Light*>{});
  // Without a light state on the path the default stands.
  EXPECT_EQ(Row().Resolve().Get(), RenderState::DefaultStates()[RenderState::LIGHT]);
}

// Frame after frame a geometry keeps its merged light and texture states and
// refills them; one that something else holds as well is left as it was.
TEST_F(LightStateTest, FramesRefillTheGeometrysMergedStatesInPlace) {
  std::vector<CountedRef<Light>> l;
  for (int i = 0; i < 3; ++i) l.emplace_back(new PointLight);
  auto t0 = Make<Texture>(), t1 = Make<Texture>();
  CountedRef<Node> node(new Node(1, 1));
  // The mesh has no counted reference of its own here; the node keeps it alive once it is put in
  // as a child.
  auto* mesh = new TriMesh;
  node->PutChild(0, mesh);
  const auto lights = StateOf({l[0].Get()});
  CountedRef<TextureState> textures(new TextureState);
  textures->SetTexture(0, t0.Get());
  node->AttachState(lights.Get());
  node->AttachState(textures.Get());
  // The lambdas read the mesh's slots anew at each call, because a gather may put another object
  // there. A pointer kept from before would hide that.
  auto light_of = [&] { return mesh->states[RenderState::LIGHT].Get(); };
  auto texture_of = [&] { return ObjectCast<TextureState>(mesh->states[RenderState::TEXTURE].Get()); };

  // The first gather makes the merged states whose addresses the later frames are compared with.
  Spatial::GatherRenderStates(nullptr, node.Get());
  RenderState* const first_light = light_of();
  TextureState* const first_texture = texture_of();
  ASSERT_NE(first_texture, nullptr);
  // Taken after the first gather, so the objects that it made are already in the count and the
  // next frame must add none.
  const int32_t live = Object::LiveCount();

  // A steady frame: the same objects, nothing made.
  Spatial::GatherRenderStates(nullptr, node.Get());
  EXPECT_EQ(light_of(), first_light);
  EXPECT_EQ(texture_of(), first_texture);
  EXPECT_EQ(Object::LiveCount(), live);

  // Changed states: the same objects with the new merge; a light no longer
  // merged is let go.
  lights->DetachLight(l[0].Get());
  // Slot 0 was just emptied, so l[1] goes into it and l[2] into slot 1, which gives the order
  // expected of the merge.
  lights->AttachLight(l[1].Get());
  lights->AttachLight(l[2].Get());
  textures->SetTexture(0, nullptr);
  textures->SetTexture(2, t1.Get());
  Spatial::GatherRenderStates(nullptr, node.Get());
  EXPECT_EQ(light_of(), first_light);
  EXPECT_EQ(Held(light_of()), (std::vector<const Light*>{l[1].Get(), l[2].Get()}));
  // Only the vector's reference is left. A refill that wrote new lights without releasing the old
  // one would leave the count at two.
  EXPECT_EQ(l[0]->ReferenceCount(), 1);
  EXPECT_EQ(texture_of(), first_texture);
  // The refill also has to clear entries that the sources no longer set, or the texture of the
  // earlier frame would stay at index 0.
  EXPECT_EQ(texture_of()->GetTexture(0), nullptr);
  EXPECT_EQ(texture_of()->GetTexture(2), t1.Get());

  // Kept elsewhere (a caller's reference): a fresh merge, the kept one untouched.
  const CountedRef<RenderState> kept_light = light_of();
  const CountedRef<TextureState> kept_texture = texture_of();
  // The sources change while the extra references exist, so the contents as well as the addresses
  // tell the fresh merge from the kept one.
  lights->DetachLight(l[1].Get());
  textures->SetTexture(1, t0.Get());
  Spatial::GatherRenderStates(nullptr, node.Get());
  EXPECT_NE(light_of(), kept_light.Get());
  EXPECT_EQ(Held(light_of()), std::vector<const Light*>{l[2].Get()});
  EXPECT_EQ(Held(kept_light.Get()), (std::vector<const Light*>{l[1].Get(), l[2].Get()}));
  EXPECT_NE(texture_of(), kept_texture.Get());
  EXPECT_EQ(texture_of()->GetTexture(1), t0.Get());
  // The new texture at index 1 went into the fresh state alone.
  EXPECT_EQ(kept_texture->GetTexture(1), nullptr);

  // Without a state of the kind on the path the default takes the place.
  node->DetachState(RenderState::LIGHT);
  // The node carried the path's one light state. With it detached nothing is left to merge, and
  // the mesh points at the shared default instead of its own state.
  Spatial::GatherRenderStates(nullptr, node.Get());
  EXPECT_EQ(light_of(), RenderState::DefaultStates()[RenderState::LIGHT]);
}

// A light state whose slots hold a point, a spot and a directional light in
// slots 0, 2 and 3.
struct Filled {
  CountedRef<LightState> state{new LightState};
  Filled() {
    state->SetName("lamps");
    // The slots hold the only references to these lights, so they live as long as the state does.
    state->AttachLight(new PointLight);
    state->AttachLight(new AmbientLight);
    state->AttachLight(new SpotLight);
    state->AttachLight(new DirectionalLight);
    // The returned reference is dropped at once and the ambient light goes with it. Slot 1 becomes
    // a gap between filled slots, which the tests below rely on.
    state->RemoveLight(1);
  }
};

TEST_F(LightStateTest, StreamPartRoundTripsWithItsLinks) {
  Filled filled;
  LightState& state = *filled.state;
  // Eight slots with a link of four bytes each make 32 bytes. Empty slots are written too, so the
  // size does not depend on how many lights are held.
  EXPECT_EQ(state.StreamBytes(), state.Object::StreamBytes() + 32);
  auto empty = Make<LightState>();
  ExpectStreamRoundTrip({empty.Get()});
  const Bytes bytes = ExpectStreamRoundTrip({&state});

  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded = ObjectCast<LightState>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetName(), "lamps");
  EXPECT_NE(ObjectCast<PointLight>(loaded->GetLight(0)), nullptr);
  // The gap comes back as a gap; lights are not packed towards slot 0 on loading.
  EXPECT_EQ(loaded->GetLight(1), nullptr);
  EXPECT_NE(ObjectCast<SpotLight>(loaded->GetLight(2)), nullptr);
  EXPECT_NE(ObjectCast<DirectionalLight>(loaded->GetLight(3)), nullptr);
  EXPECT_EQ(loaded->GetLightCount(), 3);
  // The IDs come back with the lights.
  EXPECT_EQ(loaded->GetLight(3)->GetId(), state.GetLight(3)->GetId());
}

// Each case overwrites one slot link in the saved bytes. A link that cannot give a light leaves
// its slot empty, and the load still succeeds.
TEST_F(LightStateTest, SlotLinksToNothingOrToAnotherClassLoadEmpty) {
  Filled filled;
  LightState& state = *filled.state;
  auto other = Make<PointLight>();
  auto node = Make<Node>();
  // The spare light and the node are saved as well, so the patched links can name objects that do
  // have records in these bytes.
  const SavedScene saved({&state, other.Get(), node.Get()});
  // The slot links follow the state's Object part, so the link of slot i is at slots + 4 * i; slot
  // 2, for example, is 8 bytes in.
  const size_t slots = saved.start.at(&state) + state.Object::StreamBytes();
  const uint32_t point_id = saved.id.at(state.GetLight(0));
  const struct {
    const char* what;
    int32_t slot;
    uint32_t link;
    const Light* expected;  // of the saved objects; null for none
  } cases[] = {
      {"an ID no record has", 0, 999, nullptr},
      {"a node", 2, saved.id.at(node.Get()), nullptr},
      {"the state itself", 3, saved.id.at(&state), nullptr},
      {"a light no other slot holds", 1, saved.id.at(other.Get()), other.Get()},
      {"a light another slot holds", 7, point_id, state.GetLight(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case patches a fresh copy, so the links altered by earlier cases do not add up.
    Bytes bytes = saved.bytes;
    Patch32(bytes, slots + 4 * static_cast<size_t>(c.slot), c.link);
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, bytes));
    auto* loaded = ObjectCast<LightState>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    const Light* light = loaded->GetLight(c.slot);
    if (c.expected == nullptr) {
      EXPECT_EQ(light, nullptr);
    } else {
      ASSERT_NE(light, nullptr);
      // The loaded light is a new object, so it is matched with the saved one by ID and not by
      // address.
      EXPECT_EQ(light->GetId(), c.expected->GetId());
    }
  }

  // A light in two slots counts as one once merged.
  Bytes bytes = saved.bytes;
  // Four bytes in is the link of slot 1, the gap, which now names the point light of slot 0.
  // Attaching could not produce this, as it refuses an ID already held.
  Patch32(bytes, slots + 4, point_id);
  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded = ObjectCast<LightState>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetLight(0), loaded->GetLight(1));
  Row row;
  row.Push(loaded);
  // Four filled slots merge to three lights, because the second link to the point light brings an
  // ID that is already there.
  EXPECT_EQ(Held(row.Resolve().Get()),
            (std::vector<const Light*>{loaded->GetLight(0), loaded->GetLight(2), loaded->GetLight(3)}));
}

// The state is saved with three lights and a gap, so the bytes being cut hold the records of
// linked objects as well as the state's own.
TEST_F(LightStateTest, TruncationAtAnyByteFailsWithNothingLeft) {
  Filled filled;
  ExpectEveryCutFailsOrEndsAtARecord({filled.state.Get()});
}

TEST_F(LightStateTest, DumpAndNameSearches) {
  Filled filled;
  LightState& state = *filled.state;
  // This light gets the state's own name, so the searches below show which of the two is found
  // first.
  state.GetLight(0)->SetName("lamps");
  state.GetLight(3)->SetName("sun");
  std::unique_ptr<DumpTree> node(state.BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), std::vector<std::string>{"OvkLightState <lamps>"});
  // The base part comes first, then one child for each filled slot; the gap at slot 1 adds
  // nothing.
  EXPECT_EQ(ChildTypes(node.get()),
            (std::vector<std::string>{"OvkObject", "OvkPointLight", "OvkSpotLight", "OvkDirectionalLight"}));
  // Starts at 1 to pass over the base part. Expanding the state does not expand its lights, which
  // stay lazy.
  for (int32_t i = 1; i < node->ChildCount(); ++i) EXPECT_TRUE(node->ChildAt(i)->IsLazy()) << i;
  auto empty = Make<LightState>();
  std::unique_ptr<DumpTree> bare(empty->BuildDumpTree(true));
  EXPECT_EQ(ChildTypes(bare.get()), std::vector<std::string>{"OvkObject"});

  // The state first, then its lights in slot order.
  EXPECT_EQ(state.FindByName("lamps"), &state);
  EXPECT_EQ(state.FindByName("sun"), state.GetLight(3));
  EXPECT_EQ(state.FindByName("moon"), nullptr);
  // The spot light was never given a name, and a null search does not match it.
  EXPECT_EQ(state.FindByName(nullptr), nullptr);
  std::vector<Object*> found;
  state.FindAllByName("lamps", found);
  EXPECT_EQ(found, (std::vector<Object*>{&state, state.GetLight(0)}));
}

// Two controllers on the state and one on each of two lights write their labels to a shared log,
// so the log shows the order of the run.
TEST_F(LightStateTest, RunControllersRunsTheStateThenEachLightInSlotOrder) {
  std::vector<std::string> log;
  auto state = Make<LightState>();
  // Modes do not matter: every chain runs whole.
  state->AttachController(new RecordingController(Controller::POSTPROCESS, &log, "state 1"));
  state->AttachController(new RecordingController(Controller::PREPROCESS, &log, "state 2"));
  auto* first = new PointLight;
  first->AttachController(new RecordingController(Controller::TRANSFORM, &log, "slot 1"));
  auto* second = new SpotLight;
  second->AttachController(new RecordingController(Controller::PREPROCESS, &log, "slot 2"));
  state->AttachLight(new DirectionalLight);
  state->AttachLight(first);
  state->AttachLight(second);
  // The directional light took slot 0 and moved the other two to slots 1 and 2. Removing it puts a
  // gap first, which the run has to step over.
  state->RemoveLight(0);
  state->RunControllers(0.75f);
  EXPECT_EQ(log, (std::vector<std::string>{"state 1", "state 2", "slot 1", "slot 2"}));
}

// The light constants of a geometry whose resolved light state holds a
// point, a spot, a directional and a switched-off light, and a gap.
TEST_F(LightStateTest, ShaderConstantsReadTheResolvedLights) {
  // The numbers differ from one another, so a constant that reads the wrong field or swaps
  // components does not match by chance.
  auto* point = new PointLight;
  point->location = Vector3f(1, 2, 3);
  point->ambient = ColorRGB(0.1f, 0.2f, 0.3f);
  point->diffuse = ColorRGB(0.4f, 0.5f, 0.6f);
  point->specular = ColorRGB(0.7f, 0.8f, 0.9f);
  point->constant = 2;
  point->linear = 0.5f;
  point->quadratic = 0.25f;
  point->intensity = 3;
  auto* spot = new SpotLight;
  spot->location = Vector3f(4, 5, 6);
  spot->direction = Vector3f(0, -1, 0);
  spot->angle = 30;
  spot->exponent = 0.5f;
  spot->diffuse = ColorRGB(1, 1, 1);
  auto* directional = new DirectionalLight;
  // The length of 2 is deliberate input: the constant is expected to be (0, 0, -2), so the
  // direction is passed on without normalising.
  directional->direction = Vector3f(0, 0, -2);
  directional->specular = ColorRGB(0.5f, 0.5f, 0.5f);
  auto* off = new SpotLight;
  // The light is off but has white colours, so the black expected below can come only from the
  // switch. Its position, cone and attenuation are still expected.
  off->on = false;
  off->ambient = ColorRGB(1, 1, 1);
  off->diffuse = ColorRGB(1, 1, 1);
  off->specular = ColorRGB(1, 1, 1);
  off->location = Vector3f(7, 8, 9);
  auto lights = StateOf({point, spot, directional, off, new PointLight});
  // Slot 4 held a light and is empty again, so the index is valid but has no light. Such a slot
  // gives the same values as an index out of range.
  lights->RemoveLight(4);

  auto mesh = Make<TriMesh>();
  // The state is set on the mesh directly, without a gather, so the slots read by the renderer are
  // exactly those built above.
  mesh->states[RenderState::LIGHT] = lights.Get();
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  // The light stores its angle in degrees. The cone constant is expected to carry those degrees,
  // then the cosine and sine of the angle, then the exponent.
  const float cos30 = std::cos(30.0f * DEG_TO_RAD), sin30 = std::sin(30.0f * DEG_TO_RAD);
  using Four = std::array<float, 4>;
  // The colour expected for a light that is off or absent; the fourth component stays 1 as it does
  // for a lit one.
  const Four black{0, 0, 0, 1};
  const struct {
    int32_t type;
    // The slot in the resolved state. Values such as -1, 8 and 9 lie outside it and must give the
    // fallback.
    int32_t light;
    Four value;
  } cases[] = {
      // Position: point and spot lights.
      {15, 0, {1, 2, 3, 1}}, {15, 1, {4, 5, 6, 1}}, {15, 2, {0, 0, 0, 1}}, {15, 3, {7, 8, 9, 1}},
      {15, 4, {0, 0, 0, 1}}, {15, 9, {0, 0, 0, 1}}, {15, -1, {0, 0, 0, 1}},
      // Direction: spot and directional lights.
      {16, 0, {1, 0, 0, 0}}, {16, 1, {0, -1, 0, 0}}, {16, 2, {0, 0, -2, 0}}, {16, 4, {1, 0, 0, 0}},
      // Colours of a light that exists and is on.
      {17, 0, {0.1f, 0.2f, 0.3f, 1}}, {18, 0, {0.4f, 0.5f, 0.6f, 1}}, {19, 0, {0.7f, 0.8f, 0.9f, 1}},
      {18, 1, {1, 1, 1, 1}}, {19, 2, {0.5f, 0.5f, 0.5f, 1}},
      {17, 3, black}, {18, 3, black}, {19, 3, black}, {18, 4, black}, {19, 8, black},
      // The cone of a spot light.
      {20, 1, {30, cos30, sin30, 0.5f}}, {20, 3, {90, std::cos(90 * DEG_TO_RAD), std::sin(90 * DEG_TO_RAD), 0}},
      {20, 0, {0, 1, 0, 1}}, {20, 2, {0, 1, 0, 1}}, {20, 4, {0, 1, 0, 1}}, {20, 9, {0, 1, 0, 1}},
      // Attenuation of any light that exists, on or off.
      {21, 0, {2, 0.5f, 0.25f, 3}}, {21, 3, {1, 0, 0, 1}}, {21, 2, {1, 0, 0, 1}},
      {21, 4, {0, 0, 0, 0}}, {21, 8, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " light " << c.light);
    // No case expects -7, so a component that the call leaves unwritten fails the comparison.
    Four out{-7, -7, -7, -7};
    renderer->GetShaderConstant(out.data(), mesh.Get(), c.type, c.light);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[static_cast<size_t>(i)], c.value[static_cast<size_t>(i)]) << i;
  }
}

}  // namespace
