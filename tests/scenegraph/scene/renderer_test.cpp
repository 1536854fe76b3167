// The renderer base through the recording renderer: the order of its
// operations, state application under the locks, frame size and camera,
// texture units, the live list, extension tokens and shader constants.
#include "scenegraph/scene/renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/support/recording_renderer.h"
#include "tests/support/vtable_slot.h"

namespace {

class RegisterClasses : public ::testing::Environment {
 public:
  // Runs once before the first test of the program, so the type records and factories that the
  // tests look up are set up by then.
  void SetUp() override { register_scene_graph_classes(); }
};

// Initialising this constant is what registers the environment, and it happens before main runs
// the tests. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

using RendererTest = LiveObjectTest;
using Names = std::vector<std::string>;

// The size defaults to 0 by 0 for the tests that do not look at the frame.
CountedRef<RecordingRenderer> MakeRenderer(int32_t w = 0, int32_t h = 0) {
  return CountedRef<RecordingRenderer>(new RecordingRenderer(w, h));
}

TEST(RendererSlotsTest, OperationsSitInTheirFixedSlots) {
  // Object's twenty-one, then the renderer's. The destructor takes two
  // slots, so from Object's last one on the slot index equals the position
  // counted from 1.
  EXPECT_EQ(vtable_slot(&Object::Prepare), 21);
  const struct {
    int slot;
    int expected;
    const char* name;
  } cases[] = {
      {vtable_slot(&Renderer::ReservedQueryA), 22, "first placeholder"},
      {vtable_slot(&Renderer::PlaceAt), 25, "PlaceAt"},
      {vtable_slot(&Renderer::SetFrameRect), 27, "SetFrameRect"},
      {vtable_slot(&Renderer::OpenFrame), 31, "OpenFrame"},
      {vtable_slot(&Renderer::ReservedF), 35, "the placeholder that answers false"},
      {vtable_slot(&Renderer::ApplyDefaultStates), 37, "ApplyDefaultStates"},
      {vtable_slot(&Renderer::PresentFrame), 40, "PresentFrame"},
      {vtable_slot(&Renderer::ClearAll), 48, "ClearAll"},
      {vtable_slot(&Renderer::DrawTriMesh), 51, "DrawTriMesh"},
      {vtable_slot(&Renderer::DrawPixels), 61, "DrawPixels"},
      {vtable_slot(&Renderer::DrawSubtree), 64, "DrawSubtree"},
      {vtable_slot(&Renderer::LockStates), 66, "LockStates"},
      {vtable_slot(&Renderer::ApplyAlphaState), 67, "ApplyAlphaState"},
      {vtable_slot(&Renderer::ApplyCullState), 69, "ApplyCullState"},
      {vtable_slot(&Renderer::ApplyDitherState), 70, "ApplyDitherState"},
      {vtable_slot(&Renderer::ApplyCgFXState), 80, "ApplyCgFXState"},
      {vtable_slot(&Renderer::BindVertexShader), 81, "BindVertexShader"},
      {vtable_slot(&Renderer::GetShaderConstant), 86, "GetShaderConstant"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

// Every one of the 86 operations in its slot: Object's, whose destructor
// takes two slots, then the renderer's in their fixed order. A module built
// against these headers calls them by slot.
TEST(RendererSlotsTest, AllEightySixOperationsInOrder) {
  // The table skips 16 and 17, the two slots of the destructor, which has no row. Its 85 rows and
  // the destructor make up the 86 operations.
  const SlotRow rows[] = {
      SLOT(Object, TypeRecordOf, 0),
      SLOT(Object, StreamIn, 1),
      SLOT(Object, ResolveLinks, 2),
      SLOT(Object, CollectLinks, 3),
      SLOT(Object, StreamOut, 4),
      SLOT(Object, BuildDumpTree, 5),
      SLOT(Object, MemoryBytes, 6),
      SLOT(Object, StreamBytes, 7),
      SLOT(Object, AddParameter, 8),
      SLOT(Object, RemoveParameter, 9),
      SLOT(Object, FindParameter, 10),
      SLOT(Object, SavePlayerData, 11),
      SLOT(Object, LoadPlayerData, 12),
      SLOT(Object, BindPlayerResources, 13),
      SLOT(Object, CollectFileReferences, 14),
      SLOT(Object, ExportParameters, 15),
      SLOT(Object, FindByName, 18),
      SLOT(Object, FindAllByName, 19),
      SLOT(Object, Clone, 20),
      SLOT(Object, Prepare, 21),
      SLOT(Renderer, ReservedQueryA, 22),
      SLOT(Renderer, ReservedQueryB, 23),
      SLOT(Renderer, ReservedQueryC, 24),
      SLOT(Renderer, PlaceAt, 25),
      SLOT(Renderer, SetFrameSize, 26),
      SLOT(Renderer, SetFrameRect, 27),
      SLOT(Renderer, ReservedFrameA, 28),
      SLOT(Renderer, ReservedFrameB, 29),
      SLOT(Renderer, ReservedFrameC, 30),
      SLOT(Renderer, OpenFrame, 31),
      SLOT(Renderer, CloseFrame, 32),
      SLOT(Renderer, ReservedD, 33),
      SLOT(Renderer, ReservedE, 34),
      SLOT(Renderer, ReservedF, 35),
      SLOT(Renderer, ReservedG, 36),
      SLOT(Renderer, ApplyDefaultStates, 37),
      SLOT(Renderer, UnbindShaders, 38),
      SLOT(Renderer, SetClearColor, 39),
      SLOT(Renderer, PresentFrame, 40),
      SLOT(Renderer, ClearColorRect, 41),
      SLOT(Renderer, ClearColor, 42),
      SLOT(Renderer, ClearDepthRect, 43),
      SLOT(Renderer, ClearDepth, 44),
      SLOT(Renderer, ClearStencilRect, 45),
      SLOT(Renderer, ClearStencil, 46),
      SLOT(Renderer, ClearAllRect, 47),
      SLOT(Renderer, ClearAll, 48),
      SLOT(Renderer, CanUsePixelShader, 49),
      SLOT(Renderer, CanUseVertexShader, 50),
      SLOT(Renderer, DrawTriMesh, 51),
      SLOT(Renderer, DrawScreenPolygonMesh, 52),
      SLOT(Renderer, DrawTextureProjection, 53),
      SLOT(Renderer, DrawPolypoint, 54),
      SLOT(Renderer, DrawPolyline, 55),
      SLOT(Renderer, DrawPlanarShadow, 56),
      SLOT(Renderer, DrawPlanarReflection, 57),
      SLOT(Renderer, DrawParticles, 58),
      SLOT(Renderer, DrawGlossMap, 59),
      SLOT(Renderer, DrawBumpMap, 60),
      SLOT(Renderer, DrawPixels, 61),
      SLOT(Renderer, ReservedDrawA, 62),
      SLOT(Renderer, ReservedDrawB, 63),
      SLOT(Renderer, DrawSubtree, 64),
      SLOT(Renderer, ReleaseTexture, 65),
      SLOT(Renderer, LockStates, 66),
      SLOT(Renderer, ApplyAlphaState, 67),
      SLOT(Renderer, ApplyBlendingState, 68),
      SLOT(Renderer, ApplyCullState, 69),
      SLOT(Renderer, ApplyDitherState, 70),
      SLOT(Renderer, ApplyFogState, 71),
      SLOT(Renderer, ApplyLightState, 72),
      SLOT(Renderer, ApplyMaterialState, 73),
      SLOT(Renderer, ApplyPolygonOffsetState, 74),
      SLOT(Renderer, ApplyShadeState, 75),
      SLOT(Renderer, ApplyTextureState, 76),
      SLOT(Renderer, ApplyVertexColorState, 77),
      SLOT(Renderer, ApplyWireframeState, 78),
      SLOT(Renderer, ApplyZBufferState, 79),
      SLOT(Renderer, ApplyCgFXState, 80),
      SLOT(Renderer, BindVertexShader, 81),
      SLOT(Renderer, BindPixelShader, 82),
      SLOT(Renderer, ReleaseShader, 83),
      SLOT(Renderer, UploadPixelShaderConstants, 84),
      SLOT(Renderer, UploadVertexShaderConstants, 85),
      SLOT(Renderer, GetShaderConstant, 86),
  };
  expect_slots(rows);
}

TEST(RendererSlotsTest, RenderersHaveTypeRecordsAndNoFactory) {
  // These types have records, but no factory is found under their names, so an object of these
  // classes cannot be made by looking up its class name.
  for (const TypeRecord* record : {TypeRecordAt(TypeIndex::Renderer), TypeRecordAt(TypeIndex::OpenGLRenderer),
                                   TypeRecordAt(TypeIndex::VindOGLRenderer)}) {
    SCOPED_TRACE(record->name);
    EXPECT_FALSE(record->registered);
    EXPECT_EQ(FindFactory(record->name), nullptr);
  }
  EXPECT_STREQ(Renderer::TYPE->name, "OvkRenderer");
  EXPECT_EQ(Renderer::TYPE->base, Object::TYPE);
}

TEST_F(RendererTest, ConstructionDefaultsAndObjectParts) {
  auto renderer = MakeRenderer(64, 32);
  EXPECT_EQ(renderer->width, 64);
  EXPECT_EQ(renderer->height, 32);
  // The pixel count is derived from the size: 64 * 32 = 2048.
  EXPECT_EQ(renderer->pixelCount, 2048);
  EXPECT_EQ(renderer->backgroundColor, ColorRGB(1, 1, 1));
  EXPECT_EQ(renderer->GetCamera().Get(), nullptr);
  EXPECT_EQ(renderer->textureUnitCount, 0);
  // Not even the Object part is counted, so a renderer contributes nothing to a stream.
  EXPECT_EQ(renderer->StreamBytes(), 0);
  EXPECT_TRUE(renderer->OpenFrame());
  EXPECT_EQ(renderer->Clone(), nullptr);
  renderer->SetClearColor({0.5f, 0.25f, 0});
  EXPECT_EQ(renderer->backgroundColor, ColorRGB(0.5f, 0.25f, 0));
  // Empties the recorded calls, so the list below holds just what UnbindShaders causes.
  renderer->Clear();
  renderer->UnbindShaders();
  // UnbindShaders works through the two bind operations and passes them null, so a renderer that
  // implements binding gets unbinding with it.
  EXPECT_EQ(renderer->Names(), (Names{"UnbindShaders", "BindVertexShader", "BindPixelShader"}));
  EXPECT_EQ(renderer->ArgumentsOf("BindVertexShader"), std::vector<const void*>{nullptr});
}

TEST_F(RendererTest, DumpAndNameSearchReachTheCamera) {
  auto renderer = MakeRenderer(640, 480);
  renderer->SetName("screen");
  std::unique_ptr<DumpTree> node(renderer->BuildDumpTree(true));
  ASSERT_EQ(node->LineCount(), 4);
  // The renderer part, whatever the concrete class.
  EXPECT_STREQ(node->GetLine(0), "OvkRenderer <screen>");
  EXPECT_STREQ(node->GetLine(1), "width = 640");
  EXPECT_STREQ(node->GetLine(2), "height = 480");
  EXPECT_STREQ(node->GetLine(3), "background color = (r: 1.000000, g: 1.000000, b: 1.000000)");
  // Without a camera the Object part is the sole child. A camera is appended after it, which is
  // why it is looked up at index 1 below.
  EXPECT_EQ(node->ChildCount(), 1);

  CountedRef<Camera> camera(new Camera);
  camera->SetName("eye");
  renderer->SetCamera(camera.Get());
  node.reset(renderer->BuildDumpTree(true));
  ASSERT_EQ(node->ChildCount(), 2);
  // A match at position 0 makes this a prefix test, so text after the camera's name does not
  // matter.
  EXPECT_EQ(std::string(node->ChildAt(1)->GetLine(0)).rfind("OvkCamera <eye>", 0), 0u);
  EXPECT_EQ(renderer->FindByName("eye"), camera.Get());
  EXPECT_EQ(renderer->FindByName("screen"), renderer.Get());
  std::vector<Object*> found;
  renderer->FindAllByName("eye", found);
  EXPECT_EQ(found, std::vector<Object*>{camera.Get()});
  std::unique_ptr<DumpTree> lazy(renderer->BuildDumpTree(false));
  // Passing false gives a lazy node in place of the filled one that true builds.
  EXPECT_TRUE(lazy->IsLazy());
  renderer->SetCamera(nullptr);
}

TEST_F(RendererTest, SetCameraHoldsOneReferenceAndAnswersThePrevious) {
  auto renderer = MakeRenderer();
  CountedRef<Camera> a(new Camera), b(new Camera);
  EXPECT_EQ(renderer->SetCamera(a.Get()).Get(), nullptr);
  // One reference belongs to the test and one to the renderer.
  EXPECT_EQ(a->ReferenceCount(), 2);
  // Setting the camera that is already set must neither add a reference nor drop the last one. The
  // returned reference is a temporary that ends with this statement, so the count is 2 again on
  // the next line.
  EXPECT_EQ(renderer->SetCamera(a.Get()).Get(), a.Get());
  EXPECT_EQ(a->ReferenceCount(), 2);
  EXPECT_EQ(renderer->SetCamera(b.Get()).Get(), a.Get());
  // The renderer let go of the replaced camera, and the returned temporary has ended too, leaving
  // the test's own reference.
  EXPECT_EQ(a->ReferenceCount(), 1);
  EXPECT_EQ(renderer->GetCamera().Get(), b.Get());
  EXPECT_EQ(renderer->SetCamera(nullptr).Get(), b.Get());
  EXPECT_EQ(b->ReferenceCount(), 1);
}

// A camera that records the screen sizes it is handed.
class ScreenCamera : public Camera {
 public:
  // Stores the sizes in call order, so the test can check both which sizes arrived and that no
  // others did.
  void SetScreenSize(int32_t w, int32_t h) override { sizes.push_back({w, h}); }
  std::vector<std::pair<int32_t, int32_t>> sizes;
};

TEST_F(RendererTest, FrameSizeAndRectReachTheCameraOnlyWhenPositive) {
  auto renderer = MakeRenderer(8, 8);
  CountedRef<ScreenCamera> camera(new ScreenCamera);
  renderer->SetCamera(camera.Get());
  renderer->SetFrameSize(320, 200);
  EXPECT_EQ(renderer->pixelCount, 64000);
  // The arguments are left, top, right and bottom. This rectangle is 0 wide and the next one is
  // -10 high, so both are refused.
  renderer->SetFrameRect(10, 10, 10, 50);
  renderer->SetFrameRect(10, 60, 20, 50);
  renderer->SetFrameSize(0, 5);
  // A refused call changes nothing, not even the half that is valid: the width stays 320 and does
  // not become 5.
  renderer->SetFrameSize(5, -1);
  // Corners that would wrap a 32-bit difference.
  renderer->SetFrameRect(-2147483647, 0, 2147483647, 10);
  EXPECT_EQ(renderer->width, 320);
  EXPECT_EQ(renderer->height, 200);
  // The origin stays at 0 as well, so a rectangle is checked before any part of it is stored.
  EXPECT_EQ(renderer->x, 0);
  renderer->SetFrameRect(4, 6, 104, 56);
  EXPECT_EQ(renderer->x, 4);
  EXPECT_EQ(renderer->y, 6);
  EXPECT_EQ(renderer->width, 100);
  EXPECT_EQ(renderer->height, 50);
  EXPECT_EQ(renderer->pixelCount, 5000);
  // Two accepted changes give two entries; the five refused calls did not reach the camera.
  EXPECT_EQ(camera->sizes, (std::vector<std::pair<int32_t, int32_t>>{{320, 200}, {100, 50}}));
  // A negative coordinate refuses the whole move, so the valid 5 is not taken either. Zero is
  // accepted, as the call further down shows.
  renderer->PlaceAt(-1, 5);
  renderer->PlaceAt(5, -1);
  EXPECT_EQ(renderer->x, 4);
  EXPECT_EQ(renderer->y, 6);
  renderer->PlaceAt(0, 7);
  EXPECT_EQ(renderer->x, 0);
  EXPECT_EQ(renderer->y, 7);
  renderer->SetCamera(nullptr);
  // The frame size still changes when there is no camera to pass it to.
  renderer->SetFrameSize(1, 1);
  EXPECT_EQ(renderer->pixelCount, 1);
}

// One state of every kind, in kind order.
struct StateArray {
  std::vector<CountedRef<RenderState>> held;
  RenderState* entries[kRenderStateKindCount];
  StateArray() {
    held = {CountedRef<RenderState>(new AlphaState),         CountedRef<RenderState>(new BlendingState),
            CountedRef<RenderState>(new DitherState),        CountedRef<RenderState>(new CullState),
            CountedRef<RenderState>(new FogState),           CountedRef<RenderState>(new LightState),
            CountedRef<RenderState>(new MaterialState),      CountedRef<RenderState>(new PolygonOffsetState),
            CountedRef<RenderState>(new ShadeState),         CountedRef<RenderState>(new TextureState),
            CountedRef<RenderState>(new VertexColorState),   CountedRef<RenderState>(new WireframeState),
            CountedRef<RenderState>(new ZBufferState),       CountedRef<RenderState>(new CgFXState)};
    // Entry i is copied from place i of the list above, so that list must keep to the numbering of
    // the state kinds. A state in the wrong place would be skipped as being of another class.
    for (int32_t i = 0; i < kRenderStateKindCount; ++i) entries[i] = held[static_cast<size_t>(i)].Get();
  }
};

const Names kKindOrder = {"ApplyAlphaState",         "ApplyBlendingState",    "ApplyDitherState",
                          "ApplyCullState",          "ApplyFogState",         "ApplyLightState",
                          "ApplyMaterialState",      "ApplyPolygonOffsetState", "ApplyShadeState",
                          "ApplyTextureState",       "ApplyVertexColorState", "ApplyWireframeState",
                          "ApplyZBufferState",       "ApplyCgFXState"};

// Takes the list by value, so the shared constant stays whole and calls can be nested to drop
// several names.
Names Without(Names names, const std::string& name) {
  std::erase(names, name);
  return names;
}

TEST_F(RendererTest, StateArrayUnderEachLock) {
  StateArray states;
  const struct {
    const char* lock;
    // A pointer to the member flag that the case sets; null stands for no lock.
    bool Renderer::*flag;
    Names expected;
  } cases[] = {
      {"none", nullptr, kKindOrder},
      {"all", &Renderer::allStatesLocked, {}},
      {"alpha", &Renderer::alphaLock, Without(kKindOrder, "ApplyAlphaState")},
      {"blending", &Renderer::blendingLock, Without(kKindOrder, "ApplyBlendingState")},
      {"texture", &Renderer::textureLock, Without(kKindOrder, "ApplyTextureState")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    // A new renderer for each case keeps one case's lock and recorded calls out of the next.
    auto renderer = MakeRenderer();
    if (c.flag) renderer.Get()->*c.flag = true;
    renderer->SetStateArray(states.entries);
    // A single lock removes its own kind and leaves the order of the other thirteen alone, while
    // the general lock leaves no calls at all.
    EXPECT_EQ(renderer->Names(), c.expected);
  }
  // Each operation is handed the entry of its kind.
  auto renderer = MakeRenderer();
  renderer->SetStateArray(states.entries);
  EXPECT_EQ(renderer->ArgumentsOf("ApplyCullState"), std::vector<const void*>{states.entries[RenderState::CULL]});
  EXPECT_EQ(renderer->ArgumentsOf("ApplyDitherState"), std::vector<const void*>{states.entries[RenderState::DITHER]});
  // A missing entry, or one of another class, applies nothing.
  renderer->Clear();
  states.entries[RenderState::FOG] = nullptr;
  // Puts a cull state in the shade place. It is not applied as shade, and it does not cause a
  // second ApplyCullState either, since each place is tied to its own operation.
  states.entries[RenderState::SHADE] = states.entries[RenderState::CULL];
  renderer->SetStateArray(states.entries);
  EXPECT_EQ(renderer->Names(), Without(Without(kKindOrder, "ApplyFogState"), "ApplyShadeState"));
}

TEST_F(RendererTest, DefaultStatesCullBeforeDitherUnderTheSameLocks) {
  auto renderer = MakeRenderer();
  renderer->ApplyDefaultStates();
  Names expected = kKindOrder;
  // Places 2 and 3 of the kind order are dither and cull. Default states are applied with cull
  // first, which is also the order of the two slots (69 and 70).
  std::swap(expected[2], expected[3]);
  expected.insert(expected.begin(), "ApplyDefaultStates");
  EXPECT_EQ(renderer->Names(), expected);
  RenderState* const* defaults = RenderState::DefaultStates();
  // The states applied are the shared defaults themselves, compared by address.
  EXPECT_EQ(renderer->ArgumentsOf("ApplyCullState"), std::vector<const void*>{defaults[RenderState::CULL]});
  EXPECT_EQ(renderer->ArgumentsOf("ApplyCgFXState"), std::vector<const void*>{defaults[RenderState::CGFX]});

  renderer->Clear();
  // The locks also hold back default states, so a locked kind keeps what was applied last.
  renderer->textureLock = true;
  renderer->ApplyDefaultStates();
  EXPECT_EQ(renderer->ArgumentsOf("ApplyTextureState").size(), 0u);
  renderer->Clear();
  renderer->LockStates(true);
  EXPECT_TRUE(renderer->allStatesLocked);
  renderer->ApplyDefaultStates();
  // Both calls are recorded, but with all states locked no apply operation follows them.
  EXPECT_EQ(renderer->Names(), (Names{"LockStates", "ApplyDefaultStates"}));
}

// A request of -1 takes the highest free unit, and the mask gains its bit: with four units and
// mask 0x8, unit 2 is taken and the mask becomes 0xC. Units stop at four even when the count is 8,
// so the first answer there is 3. A request for a given unit fails if it is busy or past 3, but it
// is not held to the unit count: with a count of 1, unit 3 is still granted.
TEST_F(RendererTest, AllocateTextureUnit) {
  const struct {
    int32_t unit_count;
    int32_t mask_before;
    int32_t request;
    int32_t answer;
    int32_t mask_after;
  } cases[] = {
      {1, 0x0, -1, 0, 0x1},   {1, 0x1, -1, -1, 0x1}, {4, 0x0, 4, -1, 0x0},  {4, 0x0, 2, 2, 0x4},
      {4, 0x4, 2, -1, 0x4},   {4, 0x8, -1, 2, 0xC},  {4, 0xF, -1, -1, 0xF}, {8, 0x0, -1, 3, 0x8},
      {0, 0x0, -1, -1, 0x0},  {1, 0x0, 3, 3, 0x8},   {2, 0x0, 31, -1, 0x0}, {2, 0x0, 0x7FFFFFFF, -1, 0x0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit_count << " " << c.mask_before << " " << c.request);
    auto renderer = MakeRenderer();
    renderer->textureUnitCount = c.unit_count;
    renderer->textureUnitMask = c.mask_before;
    EXPECT_EQ(renderer->AllocateTextureUnit(c.request), c.answer);
    EXPECT_EQ(renderer->textureUnitMask, c.mask_after);
  }
}

TEST_F(RendererTest, FreeAndBusyOutsideTheFourUnitsDoNothing) {
  auto renderer = MakeRenderer();
  renderer->textureUnitMask = 0xF;
  // These values lie on both sides of the valid range 0 to 3. Using -1 or 32 as a shift count
  // would be undefined, so the range has to be checked before the mask is touched. The smallest
  // integer is written as a difference because its positive literal does not fit an int.
  for (int32_t unit : {-1, 4, 31, 32, -2147483647 - 1, 2147483647}) {
    renderer->FreeTextureUnit(unit);
    EXPECT_FALSE(renderer->IsTextureUnitBusy(unit)) << unit;
  }
  EXPECT_EQ(renderer->textureUnitMask, 0xF);
  renderer->FreeTextureUnit(1);
  // Freeing unit 1 clears bit 0x2: 0xF becomes 0xD, and the other three units stay busy.
  EXPECT_EQ(renderer->textureUnitMask, 0xD);
  EXPECT_FALSE(renderer->IsTextureUnitBusy(1));
  EXPECT_TRUE(renderer->IsTextureUnitBusy(3));
}

TEST_F(RendererTest, ReleasesReachEveryLiveRendererOnce) {
  auto a = MakeRenderer();
  auto b = MakeRenderer();
  auto c = MakeRenderer();
  // The live list has the newest renderer at its head.
  EXPECT_EQ(Renderer::FirstLive(), c.Get());
  // Destroys the middle renderer of three, so the list must close the gap. The walk below then has
  // to reach a from c without touching the freed one.
  b = nullptr;
  // No objects exist at these addresses. They are passed through and compared but must not be
  // dereferenced, so a renderer used here may not look inside them.
  auto* texture = reinterpret_cast<Texture*>(0x1000);
  auto* shader = reinterpret_cast<Shader*>(0x2000);
  Renderer::ReleaseTextureOnAllRenderers(texture);
  Renderer::ReleaseShaderOnAllRenderers(shader);
  for (RecordingRenderer* renderer : {a.Get(), c.Get()}) {
    EXPECT_EQ(renderer->Names(), (Names{"ReleaseTexture", "ReleaseShader"}));
    EXPECT_EQ(renderer->ArgumentsOf("ReleaseTexture"), std::vector<const void*>{texture});
  }
  int32_t live = 0;
  for (Renderer* r = Renderer::FirstLive(); r; r = r->NextLive()) ++live;
  EXPECT_EQ(live, 2);
  a = nullptr;
  c = nullptr;
  // Each renderer leaves the list when it is destroyed, so none remains.
  EXPECT_EQ(Renderer::FirstLive(), nullptr);
}

// A name counts as supported when it equals a whole token between spaces. A plain substring search
// would fail here: in the first case the name first appears as the head of a longer token, so the
// search must go on to the second.
TEST_F(RendererTest, ExtensionTokens) {
  const struct {
    const char* extensions;
    const char* name;
    bool supported;
  } cases[] = {
      // The name is the head of an earlier token.
      {"GL_ARB_fragment_program_shadow GL_ARB_fragment_program", "GL_ARB_fragment_program", true},
      {"GL_ARB_fragment_program_shadow", "GL_ARB_fragment_program", false},
      // The name is the tail of a token.
      {"GL_NV_texture_env_combine4", "texture_env_combine4", false},
      {"GL_EXT_blend_color GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"  GL_A  GL_B ", "GL_B", true},
      {"GL_A GL_B", "GL_C", false},
      {"GL_A GL_B", "GL_A GL_B", false},
      {"GL_A", "", false},
      {"GL_A", nullptr, false},
      {nullptr, "GL_A", false},
      {"", "GL_A", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.extensions ? c.extensions : "<null>") << " / "
                                    << (c.name ? c.name : "<null>"));
    // Null or empty input on either side answers false, and a name that itself contains a space
    // matches no single token.
    EXPECT_EQ(Renderer::ExtensionListHas(c.extensions, c.name), c.supported);
  }
  auto renderer = MakeRenderer();
  // Until an extension string is set, no extension is supported.
  EXPECT_FALSE(renderer->IsExtensionSupported("GL_A"));
  renderer->SetExtensionString("GL_A GL_B");
  EXPECT_TRUE(renderer->IsExtensionSupported("GL_B"));
}

TEST_F(RendererTest, ShaderConstantsOfTheCameraAndMissingLights) {
  auto renderer = MakeRenderer();
  CountedRef<Camera> camera(new Camera);
  // Four distinct vectors show which one each type returns: type 0 gives the first with a fourth
  // component of 1, type 1 the third and type 2 the second, both with 0.
  camera->SetFrame({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 1});
  renderer->SetCamera(camera.Get());
  // Fills the output beforehand, so a type that writes nothing is told apart from one that writes
  // zeros.
  const float mark = -7.0f;
  const struct {
    int32_t type;
    int32_t option;
    std::array<float, 4> value;
  } cases[] = {
      {0, 0, {1, 2, 3, 1}},   {1, 0, {7, 8, 9, 0}},          {2, 0, {4, 5, 6, 0}},
      {3, 0, {mark, mark, mark, mark}},                      {4, 0, {1, 2, 3, 1}},
      {7, 0, {1, 2, 3, 1}},   {15, 0, {0, 0, 0, 1}},          {16, 0, {1, 0, 0, 0}},
      {17, 0, {0, 0, 0, 1}},  {18, 3, {0, 0, 0, 1}},          {19, 7, {0, 0, 0, 1}},
      {20, 9, {0, 1, 0, 1}},  {21, 8, {0, 0, 0, 0}},          {22, 0, {mark, mark, mark, mark}},
      {-1, 0, {mark, mark, mark, mark}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::array<float, 4> out{mark, mark, mark, mark};
    renderer->GetShaderConstant(out.data(), nullptr, c.type, c.option);
    // Exact comparison works here because the expected components are small whole numbers, which a
    // float holds without rounding.
    EXPECT_EQ(out, c.value);
  }
  // Without a camera the camera types leave out as it is.
  renderer->SetCamera(nullptr);
  std::array<float, 4> out{mark, mark, mark, mark};
  renderer->GetShaderConstant(out.data(), nullptr, 0, 0);
  EXPECT_EQ(out, (std::array<float, 4>{mark, mark, mark, mark}));
}

}  // namespace
