// The CgFX state against the stand-in effect: records and semantic
// bindings, the matrices it hands over, what a hostile effect table gives,
// player data and binding, and the inert states.
#include "scenegraph/scene/cgfx_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "platform/debug.h"
#include "scenegraph/core/controller.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/support/standin_effect.h"

namespace {

using test_support::StandInEffect;
using test_support::StandInEffectImportable;
using test_support::StandInFiles;
using test_support::StandInParameter;

StandInParameter Param(const char* name, int32_t handle, const char* semantic, int32_t type, int32_t d1, int32_t d2,
                       int32_t count) {
  StandInParameter p;
  p.name = name;
  p.handle = handle;
  p.semantic = semantic;
  p.type = type;
  p.d1 = d1;
  p.d2 = d2;
  p.elementCount = count;
  return p;
}
StandInParameter Matrix(const char* name, int32_t handle, const char* semantic) {
  return Param(name, handle, semantic, 3, 4, 4, 16);
}

Matrix4f Numbered(float base) {
  Matrix4f m;
  for (int32_t i = 0; i < 16; ++i) m.m[i] = base + static_cast<float>(i * i % 7) + (i % 5 == 0 ? 3.0f : 0.0f);
  return m;
}

std::vector<uint8_t> BytesOf(const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(at, at + size);
}

// A file list holding one stand-in effect file, a context publishing it and
// a state linked to the player and named after the file.
class CgFXStateTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    LiveObjectTest::SetUp();
    importable_ = new StandInEffectImportable("glow.fx");
    handle_ = files_.Add(importable_);
    context_.InitForExport(&files_, nullptr);
    state_ = new CgFXState;
    state_->SetName("glow.fx.001");
    state_->SetPlayerLink(1);
  }
  void TearDown() override {
    state_.Reset();
    LiveObjectTest::TearDown();
  }
  StandInEffect& Effect() { return importable_->effect; }
  int32_t Bind() { return state_->BindPlayerResources(&context_); }
  // The frame's matrices as a scene player publishes them.
  void PublishFrame(const Matrix4f& world, const Matrix4f& view, const Matrix4f& projection) {
    context_.SetMatrix(PlayerContext::WORLD, world);
    context_.SetMatrix(PlayerContext::VIEW, view);
    context_.SetMatrix(PlayerContext::PROJECTION, projection);
    const float eye[4] = {1.5f, -2.0f, 7.0f, 1.0f};
    std::memcpy(context_.eyePosition, eye, sizeof eye);
  }
  size_t RecordCount() const {
    size_t n = 0;
    for (const auto& record : state_->ParameterRecords()) n += record != nullptr;
    return n;
  }

  StandInFiles files_;
  StandInEffectImportable* importable_ = nullptr;
  FileHandleC* handle_ = nullptr;
  PlayerContext context_;
  CountedRef<CgFXState> state_;
};

TEST_F(CgFXStateTest, StreamsTheObjectPartAndDumpsItsLabel) {
  ExpectStreamRoundTrip({state_.Get()});
  ExpectRegistryRoundTrips();
  EXPECT_EQ(state_->StreamBytes(), 21 + static_cast<int32_t>(std::strlen("OvkCgFXState")) + 11);
  const auto [lines, child] = Dump(state_.Get());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("OvkCgFXState", 0), 0u);
  EXPECT_EQ(child, "OvkObject");
  for (int32_t s = 0; s < CgFXState::kSemanticCount; ++s)
    EXPECT_EQ(state_->SemanticHandle(static_cast<CgFXState::Semantic>(s)), -1);
}

TEST_F(CgFXStateTest, BindingBuildsRecordsAndBindsTheSemantics) {
  Effect().parameters = {Matrix("w", 0, "World"), Matrix("wvp", 3, "WorldViewProjection"),
                         Matrix("lower", 1, "world"), Param("eye", 2, "EyePos", 3, 4, 0, 4),
                         Matrix("wvi", 5, "WorldViewI")};
  Effect().parameters[3].value = BytesOf("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16);
  EXPECT_EQ(Bind(), 0);
  // Looked up by the name cut before its second dot, in the effect-file family.
  EXPECT_EQ(files_.lookups, std::vector<std::string>{"glow.fx"});
  EXPECT_EQ(state_->effectFile, handle_);
  EXPECT_EQ(state_->GetEffectInterface(), &Effect());
  ASSERT_EQ(state_->ParameterRecords().size(), 6u);
  EXPECT_EQ(RecordCount(), 5u);
  EXPECT_EQ(state_->ParameterRecords()[4], nullptr);
  EXPECT_EQ(state_->SemanticHandle(CgFXState::WORLD), 0);
  EXPECT_EQ(state_->SemanticHandle(CgFXState::WORLD_VIEW_PROJECTION), 3);
  EXPECT_EQ(state_->SemanticHandle(CgFXState::EYE_POS), 2);
  EXPECT_EQ(state_->SemanticHandle(CgFXState::WORLD_VIEW_I), 5);
  // "world" is not "World".
  for (int32_t s = 0; s < CgFXState::kSemanticCount; ++s)
    EXPECT_NE(state_->SemanticHandle(static_cast<CgFXState::Semantic>(s)), 1);
  // Each record starts with the effect's current value, clean.
  const CgFXParameter* eye = state_->ParameterRecords()[2].get();
  EXPECT_EQ(BytesOf(eye->desc.name, 4), BytesOf("eye", 4));
  EXPECT_EQ(BytesOf(const_cast<CgFXParameter*>(eye)->GetValue(), 16), Effect().parameters[3].value);
  EXPECT_FALSE(eye->dirty);
  EXPECT_EQ(eye->StorageBytes(), CgFXParameter::kMinimumBytes);
  // Controllers reach the values by handle.
  EXPECT_EQ(state_->FindParameter(2, ParamKind::Quaternion), const_cast<CgFXParameter*>(eye)->GetValue());
  EXPECT_EQ(state_->FindParameter(4, ParamKind::Float), nullptr);
  EXPECT_EQ(state_->FindParameter(6, ParamKind::Float), nullptr);
  EXPECT_EQ(state_->FindParameter(-1, ParamKind::Float), nullptr);
}

TEST_F(CgFXStateTest, UploadHandsTheBoundSemanticsTheirMatricesOnce) {
  Effect().parameters = {Matrix("w", 0, "World"), Matrix("wvp", 1, "WorldViewProjection"),
                         Matrix("lower", 2, "world"), Param("eye", 3, "EyePos", 3, 4, 0, 4),
                         Matrix("wvi", 4, "WorldViewI"), Matrix("vt", 5, "ViewT")};
  ASSERT_EQ(Bind(), 0);
  const Matrix4f world = MakeTranslationMatrix({2.0f, -1.0f, 0.5f}) * Numbered(0.25f);
  const Matrix4f view = MakeTranslationMatrix({0.0f, 0.0f, -5.0f});
  const Matrix4f projection = Numbered(1.0f);
  PublishFrame(world, view, projection);
  Effect().Clear();
  state_->UploadMatrices(&context_);
  state_->ApplyParameters();
  const std::vector<StandInEffect::Call> sets = Effect().Sets();
  ASSERT_EQ(sets.size(), 5u);
  const Matrix4f wvp = projection * (view * world);
  const Matrix4f wvi = (view * world).Inverse();
  const float eye[4] = {1.5f, -2.0f, 7.0f, 1.0f};
  struct Expected {
    int32_t handle;
    std::vector<uint8_t> bytes;
  };
  const Expected expected[] = {{0, BytesOf(world.m, 64)},
                               {1, BytesOf(wvp.m, 64)},
                               {3, BytesOf(eye, 16)},
                               {4, BytesOf(wvi.m, 64)},
                               {5, BytesOf(view.Transpose().m, 64)}};
  for (size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sets[i].argument, expected[i].handle);
    EXPECT_EQ(sets[i].bytes, expected[i].bytes);
  }
  EXPECT_EQ(sets[2].count, 4);
  // Nothing changed since: nothing is sent.
  Effect().Clear();
  state_->ApplyParameters();
  EXPECT_TRUE(Effect().Sets().empty());
  // A value a controller asks for goes out at the next preparation.
  static_cast<float*>(state_->FindParameter(2, ParamKind::Float))[0] = 9.0f;
  state_->ApplyParameters();
  ASSERT_EQ(Effect().Sets().size(), 1u);
  EXPECT_EQ(Effect().Sets()[0].argument, 2);
}

// Rows of a broken or hostile effect table, each with what the debugger
// output shows and which handles end with a record. Runs clean under the
// address and undefined-behaviour sanitizers.
TEST_F(CgFXStateTest, HostileEffectTables) {
  struct Row {
    const char* label;
    std::vector<StandInParameter> parameters;
    std::string messages;
    std::vector<int32_t> recorded;
    size_t slots;
  };
  StandInParameter fails_once = Param("late", 9, "World", 3, 4, 4, 16);
  fails_once.failingReads = 1;
  const Row rows[] = {
      {"World on a bool1", {Param("flag", 0, "World", 1, 1, 0, 1)}, "", {0}, 1},
      {"negative handle",
       {Param("neg", -5, "View", 3, 4, 4, 16), Matrix("ok", 1, "World")},
       "Unknown CgFX parameter neg:View !\n", {1}, 2},
      {"handle past the slot limit",
       {Param("far", 1000000000, "View", 3, 4, 4, 16), Matrix("ok", 0, "World")},
       "Unknown CgFX parameter far:View !\n", {0}, 1},
      {"fails in the sizing read, then lies past the slots",
       {Matrix("ok", 0, "View"), fails_once},
       "Unknown CgFX parameter late:World !\n", {0}, 1},
      {"element count 64 on a float2", {Param("f2", 0, "EyePos", 3, 2, 0, 64)},
       "Unknown dimension of CgFX parameter f2:EyePos !\n", {}, 1},
      {"negative element count", {Param("neg", 0, nullptr, 3, 2, 0, -1)},
       "Unknown dimension of CgFX parameter neg:Unknown !\n", {}, 1},
      {"null name and semantic", {Matrix(nullptr, 0, nullptr)}, "", {0}, 1},
      {"type 9 without strings", {Param(nullptr, 0, nullptr, 9, 4, 4, 16)},
       "Unknown CgFX parameter Unknown:Unknown !\n", {}, 1},
      {"type 0", {Param("t0", 0, "World", 0, 4, 4, 16)}, "Unknown CgFX parameter t0:World !\n", {}, 1},
      {"dimensions (5, 0, 0, 0)", {Param("five", 0, "s", 3, 5, 0, 5)},
       "Unknown dimension of CgFX parameter five:s !\n", {}, 1},
      {"dimensions (2, 3, 0, 0)", {Param("two", 0, "s", 2, 2, 3, 6)},
       "Unknown dimension of CgFX parameter two:s !\n", {}, 1},
      {"byte buffer above 1 MiB", {Param("big", 0, "b", 5, 0, 0, (1 << 20) + 1)},
       "Unknown dimension of CgFX parameter big:b !\n", {}, 1},
      {"byte buffers of any dimensions", {Param("text", 0, "b", 5, 7, 3, 100), Param("short", 1, "b", 5, 0, 0, 3)},
       "", {0, 1}, 2},
      {"a format in the name", {Param("%s%n%s", 0, "%x", 9, 1, 0, 1)}, "Unknown CgFX parameter %s%n%s:%x !\n", {}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Effect().parameters = row.parameters;
    platform::DebugCapture debug;
    Bind();
    EXPECT_EQ(debug.text(), row.messages);
    EXPECT_EQ(state_->ParameterRecords().size(), row.slots);
    std::vector<int32_t> recorded;
    for (size_t h = 0; h < state_->ParameterRecords().size(); ++h)
      if (state_->ParameterRecords()[h]) recorded.push_back(static_cast<int32_t>(h));
    EXPECT_EQ(recorded, row.recorded);
    // Every get handed the effect fits the record it fills, and so do the
    // matrices and the sets that follow.
    for (const auto& record : state_->ParameterRecords()) {
      if (!record) continue;
      EXPECT_LE(int64_t{record->desc.elementCount} * test_support::StandInElementBytes(record->desc.type),
                record->StorageBytes());
      EXPECT_GE(record->StorageBytes(), CgFXParameter::kMinimumBytes);
    }
    PublishFrame(Numbered(1.0f), Numbered(2.0f), Numbered(3.0f));
    state_->UploadMatrices(&context_);
    state_->ApplyParameters();
  }
  // The buffer row: storage of the larger of its count and 64.
  Effect().parameters = {Param("text", 0, "b", 5, 0, 0, 100), Param("short", 1, "b", 5, 0, 0, 3)};
  Bind();
  EXPECT_EQ(state_->ParameterRecords()[0]->StorageBytes(), 100);
  EXPECT_EQ(state_->ParameterRecords()[1]->StorageBytes(), 64);
}

TEST_F(CgFXStateTest, AnEffectWithoutAParameterCountHasNoRecords) {
  Effect().parameters = {Matrix("w", 0, "World")};
  for (int32_t count_result : {-1, 0}) {
    SCOPED_TRACE(count_result);
    ASSERT_EQ(Bind(), 0);
    ASSERT_EQ(RecordCount(), 1u);
    Effect().countResult = count_result;
    if (count_result == 0) Effect().countOverride = -7;
    Bind();
    EXPECT_EQ(RecordCount(), 0u);
    EXPECT_EQ(state_->SemanticHandle(CgFXState::WORLD), -1);
    Effect().countResult = 0;
    Effect().countOverride.reset();
  }
}

// A timeline controller of three floats, writing through the parameter map
// as the vector controllers do.
class ThreeFloatVind : public VindController {
 public:
  bool Update(float) override {
    const float value[3] = {1.0f, 2.0f, 3.0f};
    if (void* at = GetObject() ? GetObject()->FindParameter(GetParamID(), ParamKind::Float3) : nullptr)
      std::memcpy(at, value, sizeof value);
    return true;
  }
  void ComputeTimeRange() override {}
  ParamC* BuildPlayerParameter() override { return nullptr; }
  bool ReservedQuery() override { return false; }
};

TEST_F(CgFXStateTest, AControllerWritingTwelveBytesIntoABoolRecordStaysInside) {
  Effect().parameters = {Param("flag", 0, nullptr, 1, 1, 0, 1)};
  ASSERT_EQ(Bind(), 0);
  CountedRef<ThreeFloatVind> vind(new ThreeFloatVind);
  vind->SetParamID(0);
  ASSERT_TRUE(state_->AttachController(vind.Get()));
  state_->RunControllers(0.5f);
  Effect().Clear();
  state_->ApplyParameters();
  // The effect is handed its one element.
  ASSERT_EQ(Effect().Sets().size(), 1u);
  EXPECT_EQ(Effect().Sets()[0].count, 1);
  const float first = 1.0f;
  EXPECT_EQ(Effect().Sets()[0].bytes, BytesOf(&first, 1));
  state_->DetachController(vind.Get());
}

TEST_F(CgFXStateTest, BindingAgainRebuildsOneSetOfRecords) {
  Effect().parameters = {Matrix("w", 0, "World"), Matrix("v", 1, "View")};
  ASSERT_EQ(Bind(), 0);
  ASSERT_EQ(Bind(), 0);
  EXPECT_EQ(RecordCount(), 2u);
  // Another effect file under the same name: the records follow it.
  auto* other = new StandInEffectImportable("other.fx");
  other->effect.parameters = {Matrix("p", 4, "Projection")};
  files_.Add(other);
  state_->SetName("other.fx");
  ASSERT_EQ(Bind(), 0);
  EXPECT_EQ(RecordCount(), 1u);
  EXPECT_EQ(state_->SemanticHandle(CgFXState::WORLD), -1);
  EXPECT_EQ(state_->SemanticHandle(CgFXState::PROJECTION), 4);
}

TEST_F(CgFXStateTest, InertStates) {
  Effect().parameters = {Matrix("w", 0, "World")};
  // Not linked to the player: no file is looked for, no effect answers.
  state_->SetPlayerLink(0);
  EXPECT_EQ(Bind(), 0);
  EXPECT_TRUE(files_.lookups.empty());
  EXPECT_EQ(state_->GetEffectInterface(), nullptr);
  state_->effectFile = handle_;
  EXPECT_EQ(state_->GetEffectInterface(), nullptr);
  EXPECT_TRUE(Effect().calls.empty());
  state_->effectFile = nullptr;
  state_->SetPlayerLink(1);

  // Without a name there is nothing to look for.
  CountedRef<CgFXState> nameless(new CgFXState);
  nameless->SetPlayerLink(1);
  EXPECT_EQ(nameless->BindPlayerResources(&context_), 1);
  EXPECT_TRUE(files_.lookups.empty());

  // A missing file is reported and leaves the state without an effect.
  state_->SetName("missing.fx");
  platform::DebugCapture debug;
  EXPECT_EQ(Bind(), 0);
  EXPECT_EQ(debug.text(), "No file handle for 'missing.fx'!\n");
  EXPECT_EQ(state_->GetEffectInterface(), nullptr);

  // An importable of another family is never taken for an effect file.
  struct Foreign : StandInEffectImportable {
    using StandInEffectImportable::StandInEffectImportable;
    SuperClassIdC get_super_class_id() override { return IMAGE_IMPORTABLE_SUPERCLASS_ID; }
  };
  Foreign* foreign = new Foreign("foreign.png");
  FileHandleC* foreign_handle = new FileHandleC;
  foreign_handle->set_importable(foreign);
  state_->effectFile = foreign_handle;
  EXPECT_EQ(state_->GetEffectInterface(), nullptr);
  EXPECT_TRUE(foreign->effect.calls.empty());
  state_->effectFile = nullptr;
  foreign_handle->release();
  foreign->release();

  // A file whose effect is not loaded.
  importable_->loaded = false;
  state_->SetName("glow.fx");
  EXPECT_EQ(Bind(), 0);
  EXPECT_EQ(state_->GetEffectInterface(), nullptr);
  EXPECT_EQ(RecordCount(), 0u);
}

// Player data inside a chunk of the caller, as the importer saves it.
std::vector<uint8_t> SavedPlayerData(ObjectStream& stream) {
  MemorySaverC saver;
  EXPECT_EQ(saver.open_memory("QBTEST", 6), 0);
  saver.begin_chunk(0x77, 1);
  EXPECT_EQ(stream.SavePlayerData(saver), 0);
  saver.end_chunk();
  saver.close();
  return std::vector<uint8_t>(saver.get_data(), saver.get_data() + saver.get_size());
}

// The last four bytes of the state's chunk: its player data.
int32_t StoredIndex(const std::vector<uint8_t>& data) {
  int32_t index = 0;
  std::memcpy(&index, data.data() + data.size() - 4, 4);
  return index;
}

TEST_F(CgFXStateTest, PlayerDataKeepsTheFileIndexAndTheLoadBuildsAtFirstUse) {
  Effect().parameters = {Matrix("w", 0, "World")};
  ObjectStream stream;
  stream.Insert(state_.Get());
  // Bound without a file: -1.
  state_->SetName("missing.fx");
  Bind();
  EXPECT_EQ(StoredIndex(SavedPlayerData(stream)), -1);
  // Bound to the file: its save index.
  handle_->set_save_index(3);
  state_->SetName("glow.fx");
  Bind();
  const std::vector<uint8_t> data = SavedPlayerData(stream);
  EXPECT_EQ(StoredIndex(data), 3);

  // A fresh state read from the data gets a patch; the document reader
  // fills it once every chunk is read.
  CountedRef<CgFXState> loaded(new CgFXState);
  loaded->SetName("glow.fx");
  loaded->SetPlayerLink(1);
  ObjectStream load_stream;
  load_stream.Insert(loaded.Get());
  MemoryLoaderC loader(nullptr);
  ASSERT_EQ(loader.open_memory(data.data(), static_cast<int64_t>(data.size()), "QBTEST", 6), 0);
  ASSERT_EQ(loader.open_chunk(), 0);
  EXPECT_EQ(load_stream.LoadPlayerData(loader), 1);
  ASSERT_EQ(loader.get_patch_count(), 1);
  EXPECT_EQ(loader.get_patch_index(0), 3);
  EXPECT_EQ(loaded->effectFile, nullptr);
  *loader.get_patch_address(0) = handle_;
  EXPECT_EQ(loaded->ParameterRecords().size(), 0u);
  // The first use finds the effect and builds the records; World goes up.
  Effect().Clear();
  EXPECT_EQ(loaded->GetEffectInterface(), &Effect());
  EXPECT_EQ(loaded->SemanticHandle(CgFXState::WORLD), 0);
  const Matrix4f world = MakeTranslationMatrix({4.0f, 5.0f, 6.0f});
  PublishFrame(world, Matrix4f::IDENTITY, Matrix4f::IDENTITY);
  loaded->UploadMatrices(&context_);
  loaded->ApplyParameters();
  ASSERT_EQ(Effect().Sets().size(), 1u);
  EXPECT_EQ(Effect().Sets()[0].bytes, BytesOf(world.m, 64));
  // Built once: later uses do not enumerate again.
  const size_t calls = Effect().calls.size();
  loaded->GetEffectInterface();
  EXPECT_EQ(Effect().calls.size(), calls);

  // Data of a state not linked to the player is neither written nor read.
  loaded->SetPlayerLink(0);
  MemorySaverC saver;
  EXPECT_EQ(loaded->SavePlayerData(saver), 0);
  EXPECT_EQ(saver.get_size(), 0u);
  EXPECT_EQ(loaded->LoadPlayerData(loader), 0);
}

TEST_F(CgFXStateTest, CollectsTheEffectFileItUses) {
  std::vector<FileHandleC*> files;
  state_->CollectFileReferences(files);
  EXPECT_TRUE(files.empty());
  Bind();
  state_->CollectFileReferences(files);
  EXPECT_EQ(files, std::vector<FileHandleC*>{handle_});
  EXPECT_EQ(state_->ExportParameters(&context_), 0);
}

}  // namespace
