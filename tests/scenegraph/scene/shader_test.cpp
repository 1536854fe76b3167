// Shader constants, constant lists and the two shader kinds: their stream
// parts, dumps, parameter addresses and the records they must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/scenegraph/scene/scene_classes.h"

namespace {

using ShaderTest = LiveObjectTest;

// Two registers of four floats. A constant with one register takes just the first four, so "tint"
// below holds 1 to 4 and "pair" holds 1 to 8.
const float kTwoRegisters[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Builds a fresh list on each call, so two calls give two separate lists; tests that need sharing
// have to pass one list around.
CountedRef<ShaderConstants> TwoConstants() {
  CountedRef<ShaderConstants> list(new ShaderConstants);
  list->AddConstantFloats("tint", 0, 1, ShaderConst::kStored, 0, kTwoRegisters);
  list->AddConstantFloats("pair", 3, 2, ShaderConst::kStored, 0, kTwoRegisters);
  return list;
}

// Pointers do not convert to float, so the braces pick the vector's range constructor and not its
// initializer list. A constant without registers gives an empty vector.
std::vector<float> DataOf(const ShaderConst& c) { return {c.GetData(), c.GetData() + c.FloatCount()}; }

TEST_F(ShaderTest, ADefaultConstantStreamsAsStoredWithNothingInIt) {
  CountedRef<ShaderConst> c = Make<ShaderConst>();
  EXPECT_EQ(c->type, 23);
  EXPECT_EQ(c->GetCount(), 0);
  EXPECT_EQ(c->GetData(), nullptr);
  // The constant's own part is five int32 fields, 20 bytes; with no name and no registers nothing
  // follows them.
  EXPECT_EQ(c->StreamBytes(), c->Object::StreamBytes() + 20);
  SavedScene saved({c.Get()});
  // The record starts with Object's part, so the constant's own fields begin that many bytes after
  // the recorded start.
  const size_t part = saved.start.at(c.Get()) + static_cast<size_t>(c->Object::StreamBytes());
  // register 0, type 23, option 0, name length 0, count 0.
  EXPECT_EQ(Bytes(saved.bytes.begin() + part, saved.bytes.begin() + part + 20),
            Bytes({0, 0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ExpectStreamRoundTrip({c.Get()});
}

TEST_F(ShaderTest, ANamedConstantRoundTripsItsDataAndDumpsSevenLines) {
  CountedRef<ShaderConst> c(new ShaderConst("eightchr", 5, 2, 7, 3));
  // The constructor has already allocated 2 * 4 floats for the two registers, which is exactly the
  // size of the array copied in.
  std::memcpy(c->GetData(), kTwoRegisters, sizeof(kTwoRegisters));
  // 20 bytes of fixed fields, 8 name characters and 2 * 4 * 4 = 32 bytes of floats. The stored
  // length makes a terminator in the stream needless, while the copy in memory has one, hence the
  // 9 in the next check.
  EXPECT_EQ(c->StreamBytes(), c->Object::StreamBytes() + 20 + 8 + 32);
  EXPECT_EQ(c->MemoryBytes(), static_cast<int32_t>(sizeof(ShaderConst)) + 32 + 9);
  ExpectStreamRoundTrip({c.Get()});
  // The stream is declared outside the reload and stays alive while the raw pointer taken from it
  // is in use.
  ObjectStream in;
  ShaderConst* loaded = ReloadFirst<ShaderConst>(in, c.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetConstantName(), "eightchr");
  EXPECT_EQ(DataOf(*loaded), DataOf(*c));
  EXPECT_EQ(loaded->firstRegister, 5);
  EXPECT_EQ(loaded->type, 7);
  EXPECT_EQ(loaded->option, 3);

  // The label carries the constant's own name, not the object's.
  c->SetName("carrier");
  const auto [lines, child] = Dump(c.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkShaderConst <eightchr>", "name = eightchr", "register = 5",
                                             "data = [1.00,2.00,3.00,4.00], [5.00,6.00,7.00,8.00]", "size = 2",
                                             "type = 7", "type option = 3"}));
  EXPECT_EQ(child, "OvkObject");

  // Copies own their data; null copies nothing.
  CountedRef<ShaderConst> copy(new ShaderConst(c.Get()));
  // Changes the source after the copy was made; a copy that shared the buffer would now read 9 as
  // well.
  c->GetData()[0] = 9;
  EXPECT_EQ(copy->GetData()[0], 1);
  EXPECT_STREQ(copy->GetConstantName(), "eightchr");
  CountedRef<ShaderConst> empty(new ShaderConst(nullptr));
  EXPECT_EQ(empty->GetCount(), 0);
  // The target holds no registers before the call, so Assign has to take over the size along with
  // the floats.
  empty->Assign(*copy);
  EXPECT_EQ(DataOf(*empty), DataOf(*copy));
}

TEST_F(ShaderTest, TheRecomputeStoreRefusesMoreFloatsThanTheDataHolds) {
  CountedRef<ShaderConst> one(new ShaderConst(nullptr, 0, 1, 5, 0));
  const float sixteen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // One register holds 4 floats. The store is refused as a whole: the data keeps the zeros it was
  // constructed with, and the first four values are not written either.
  EXPECT_FALSE(one->StoreRecomputed(sixteen, 16));
  EXPECT_EQ(DataOf(*one), std::vector<float>(4, 0.0f));
  EXPECT_TRUE(one->StoreRecomputed(sixteen, 4));
  EXPECT_EQ(DataOf(*one), (std::vector<float>{1, 2, 3, 4}));
  // Without registers there is no buffer to write to, so even a count of 4 is refused.
  CountedRef<ShaderConst> none(new ShaderConst(nullptr, 0, 0, 0, 0));
  EXPECT_FALSE(none->StoreRecomputed(sixteen, 4));
}

TEST_F(ShaderTest, ParameterIdsAddressFloatsOfPresentConstantsOnly) {
  CountedRef<ShaderConstants> list(new ShaderConstants);
  list->AddConstant("a", 0, 1, ShaderConst::kStored, 0);
  list->AddConstant("b", 1, 1, ShaderConst::kStored, 0);
  struct Case {
    int32_t id;
    float* expected;
  } cases[] = {
      {20480 + 16 + 2, list->GetConstant(1)->GetData() + 2},
      {20480 + 3, list->GetConstant(0)->GetData() + 3},
      {20480 + 32, nullptr},     // entry 2 does not exist
      {20480 + 4, nullptr},      // entry 0 has one register
      {20480 - 1, nullptr},      // another range
      {100, nullptr},
      {INT32_MAX, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(list->FindParameter(c.id, ParamKind::Float), c.expected) << c.id;
  // A kind is found where the constant has room for it, from that float on.
  EXPECT_EQ(list->FindParameter(20480 + 0, ParamKind::Quaternion), list->GetConstant(0)->GetData());
  EXPECT_EQ(list->FindParameter(20480 + 1, ParamKind::Float3), list->GetConstant(0)->GetData() + 1);
  // A Float3 from float 2 would need floats 2 to 4, one more than the register has; from float 1
  // it needs 1 to 3 and just fits.
  EXPECT_EQ(list->FindParameter(20480 + 2, ParamKind::Float3), nullptr);
  EXPECT_EQ(list->FindParameter(20480 + 3, ParamKind::Float2), nullptr);
  // Drops the constants but keeps the entries, so the quantity stays 2 and an id that was good
  // before now meets an empty entry and gives null.
  list->ReleaseAll();
  EXPECT_EQ(list->GetQuantity(), 2);
  EXPECT_EQ(list->FindParameter(20480 + 16, ParamKind::Float), nullptr);
  EXPECT_FALSE(list->GetConstant(0));
}

TEST_F(ShaderTest, TheListFindsAddsAndSharesItsConstants) {
  CountedRef<ShaderConstants> list = TwoConstants();
  // A constant without a name becomes entry 2, and "d" follows it as entry 3, so the name search
  // has to cope with a null name.
  list->AddConstant(nullptr, 0, 1, 22, 0);
  const double doubles[4] = {0.5, 1.5, 2.5, 3.5};
  list->AddConstantDoubles("d", 0, 1, 23, 0, doubles);
  EXPECT_EQ(list->FindConstant("pair"), list->GetConstant(1));
  EXPECT_FALSE(list->FindConstant("Pair"));
  // A null name must not match the nameless entry 2.
  EXPECT_FALSE(list->FindConstant(nullptr));
  // The doubles are narrowed to floats. These four values are exact in both types, so plain
  // equality works.
  EXPECT_EQ(DataOf(*list->FindConstant("d")), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
  EXPECT_EQ(DataOf(*list->GetConstant(1)), std::vector<float>(kTwoRegisters, kTwoRegisters + 8));
  // Beyond the list, either side.
  EXPECT_FALSE(list->GetConstant(4));
  EXPECT_FALSE(list->GetConstant(-1));
  CountedRef<ShaderConstants> copy(new ShaderConstants(*list));
  // Equal pointers: copying a list copies its references, and both lists then share the same
  // constants.
  EXPECT_EQ(copy->GetConstant(0), list->GetConstant(0));
  EXPECT_EQ(copy->GetQuantity(), 4);
}

TEST_F(ShaderTest, AListRoundTripsWithANullEntryAndDumpsItsQuantity) {
  CountedRef<ShaderConstants> list = TwoConstants();
  list->AddConstant("c", 0, 1, 23, 0);
  list->AddConstant("d", 0, 1, 23, 0);
  // Released entries stream as null links and come back null.
  list->ReleaseAll();
  CountedRef<ShaderConstants> mixed(new ShaderConstants);
  mixed->AddConstant("x", 0, 1, 23, 0);
  mixed->AddConstant("y", 2, 1, 23, 0);
  // A count of 4 bytes plus one 4-byte link per entry. The constants are separate records and do
  // not count towards the list's own size.
  EXPECT_EQ(mixed->StreamBytes(), mixed->Object::StreamBytes() + 4 + 8);
  ExpectStreamRoundTrip({mixed.Get()});
  ExpectStreamRoundTrip({list.Get()});
  // The caller owns the tree that BuildDumpTree returns, so it goes straight into a unique_ptr.
  std::unique_ptr<DumpTree> node(mixed->BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), (std::vector<std::string>{"OvkShaderConstants", "quantity = 2"}));
  // The children are the base class part first, then one node per constant in list order.
  EXPECT_EQ(ChildTypes(node.get()), (std::vector<std::string>{"OvkObject", "OvkShaderConst", "OvkShaderConst"}));
}

TEST_F(ShaderTest, AShaderStreamsItsUserDataAndReadsItBackAsZero) {
  CountedRef<PixelShader> shader(new PixelShader(TwoConstants().Get()));
  shader->SetProgram(0, "!!ARBfp1.0\nEND", 10);
  // The program name is still 0 here, so saving, loading and saving again gives equal bytes.
  ExpectStreamRoundTrip({shader.Get()});
  // A program name does not survive a reload, so the bytes then differ.
  shader->SetProgramName(77);
  // Each of the two programs takes its text plus 8 bytes for length and version: 14 + 8 for the
  // first and 0 + 8 for the empty second. The last 12 are 8 bytes of user data and the 4-byte link
  // to the constant list.
  EXPECT_EQ(shader->StreamBytes(), shader->Object::StreamBytes() + (14 + 8) + (0 + 8) + 12);
  EXPECT_EQ(shader->GetShaderType(), 2);
  EXPECT_TRUE(shader->HasBaseType(Shader::TYPE));
  SavedScene saved({shader.Get()});
  // Skips both program parts, 22 and 8 bytes, to reach the user data, whose first four bytes hold
  // the program name.
  const size_t user = saved.start.at(shader.Get()) + static_cast<size_t>(shader->Object::StreamBytes()) + 22 + 8;
  EXPECT_EQ(saved.Read32(user), 77u);

  ObjectStream in;
  PixelShader* loaded = ReloadFirst<PixelShader>(in, shader.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetProgramName(), 0u);
  EXPECT_STREQ(loaded->GetProgram(0), "!!ARBfp1.0\nEND");
  EXPECT_EQ(loaded->GetProgramLength(0), 14);
  EXPECT_EQ(loaded->GetVersion(0), 10);
  EXPECT_EQ(loaded->GetProgram(1), nullptr);
  // The empty slot comes back as it was: no text, and the version 11 of a program that was never
  // set.
  EXPECT_EQ(loaded->GetVersion(1), 11);
  ASSERT_TRUE(loaded->constants);
  EXPECT_EQ(DataOf(*loaded->constants->GetConstant(1)), std::vector<float>(kTwoRegisters, kTwoRegisters + 8));
}

TEST_F(ShaderTest, DumpsShowMissingTextsUserDataBytesAndTheHints) {
  CountedRef<PixelShader> pixel(new PixelShader);
  pixel->SetProgram(1, "MOV", 10);
  pixel->userData[7] = 255;
  // Shares its storage with the user data: the 5 shows up as the first dumped byte, while the 255
  // set above is the last.
  pixel->SetProgramName(5);
  // The qualified call bypasses virtual dispatch and builds the Shader part alone. Calling through
  // the object gives the PixelShader node, which has a single line and carries this part as its
  // child.
  std::unique_ptr<DumpTree> shader_part(pixel->Shader::BuildDumpTree(true));
  EXPECT_EQ(Lines(shader_part.get()),
            (std::vector<std::string>{"OvkShader", "program[0] version = 11", "program[0] source = NONE",
                                      "program[1] version = 10", "program[1] source = MOV",
                                      "user data = [005, 000, 000, 000, 000, 000, 000, 255]"}));
  EXPECT_EQ(ChildTypes(shader_part.get()), (std::vector<std::string>{"OvkObject"}));
  const auto [pixel_lines, pixel_child] = Dump(pixel.Get());
  EXPECT_EQ(pixel_lines, (std::vector<std::string>{"OvkPixelShader"}));
  EXPECT_EQ(pixel_child, "OvkShader");

  const int32_t texcoords[8] = {0, 1, -1, 3, 4, 5, 6, 7};
  CountedRef<VertexShader> vertex(new VertexShader(TwoConstants().Get(), 0, 2, 3, texcoords));
  const auto [lines, child] = Dump(vertex.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkVertexShader", "vertex register hint = 0", "normal register hint = 2",
                                             "color register hint = 3",
                                             "texcoord register hint = 0,1,-1,3,4,5,6,7"}));
  EXPECT_EQ(child, "OvkShader");
  // With a constant list attached, the Shader part gains a second child after Object's; the pixel
  // shader above had none.
  std::unique_ptr<DumpTree> with_constants(vertex->Shader::BuildDumpTree(true));
  EXPECT_EQ(ChildTypes(with_constants.get()), (std::vector<std::string>{"OvkObject", "OvkShaderConstants"}));
}

TEST_F(ShaderTest, AVertexShaderStartsWithZeroHintsAndRoundTripsThem) {
  CountedRef<VertexShader> plain = Make<VertexShader>();
  EXPECT_EQ(plain->vertexRegisterHint, 0);
  EXPECT_EQ(plain->colorRegisterHint, 0);
  for (int32_t hint : plain->texcoordRegisterHints) EXPECT_EQ(hint, 0);
  EXPECT_FALSE(plain->constants);
  // Collecting a shader without constants (save, info text) is safe.
  EXPECT_EQ(plain->StreamBytes(), plain->Object::StreamBytes() + 16 + 12 + 44);
  ExpectStreamRoundTrip({plain.Get()});

  const int32_t texcoords[8] = {8, 9, -1, 11, 12, 13, 14, 15};
  CountedRef<VertexShader> hinted(new VertexShader(TwoConstants().Get(), 0, 2, 3, texcoords));
  hinted->SetProgram(0, "!!ARBvp1.0\nEND", 9);
  ExpectStreamRoundTrip({hinted.Get()});
  ObjectStream in;
  VertexShader* loaded = ReloadFirst<VertexShader>(in, hinted.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->normalRegisterHint, 2);
  EXPECT_EQ(std::vector<int32_t>(loaded->texcoordRegisterHints, loaded->texcoordRegisterHints + 8),
            std::vector<int32_t>(texcoords, texcoords + 8));
}

TEST_F(ShaderTest, AMeshWithBothShadersAndConstantSetsRoundTrips) {
  CountedRef<SmartVector3fDataContainer> vertices = Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3));
  for (int32_t i = 0; i < 3; ++i) (*indices)[i] = i;
  CountedRef<VertexShader> vertex(new VertexShader);
  vertex->SetProgram(0, "!!ARBvp1.0\nEND", 9);
  CountedRef<PixelShader> pixel(new PixelShader(TwoConstants().Get()));
  CountedRef<TriMesh> mesh(new TriMesh(3, vertices.Get(), nullptr, nullptr, nullptr, 1, indices.Get(),
                                       nullptr, nullptr, nullptr, nullptr, vertex.Get(), pixel.Get()));
  mesh->SetVertexShaderConstants(TwoConstants().Get());
  // Passes the list the pixel shader already holds, not a copy. Both links then name one record in
  // the stream, which the pointer comparison after the reload relies on. The vertex constants
  // above are a list of their own.
  mesh->SetPixelShaderConstants(pixel->constants.Get());
  ExpectStreamRoundTrip({mesh.Get()});
  ObjectStream in;
  TriMesh* loaded = ReloadFirst<TriMesh>(in, mesh.Get());
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(loaded->vertexShader);
  ASSERT_TRUE(loaded->pixelShader);
  EXPECT_STREQ(loaded->vertexShader->GetProgram(0), "!!ARBvp1.0\nEND");
  ASSERT_TRUE(loaded->vertexShaderConstants);
  EXPECT_EQ(loaded->vertexShaderConstants->GetQuantity(), 2);
  // The pixel shader and the mesh share one list.
  EXPECT_EQ(loaded->pixelShaderConstants, loaded->pixelShader->constants);
  const auto shader_children = ChildTypes(std::unique_ptr<DumpTree>(loaded->Geometry::BuildDumpTree(true)).get());
  // One node for the vertex constants and one for the pixel constants.
  EXPECT_EQ(std::count(shader_children.begin(), shader_children.end(), "OvkShaderConstants"), 2);
}

TEST_F(ShaderTest, LinksOfAnotherClassResolveToNull) {
  // A shader whose constants link names a constant, and a list whose entry
  // names a list.
  CountedRef<ShaderConstants> inner = TwoConstants();
  CountedRef<ShaderConstants> outer(new ShaderConstants);
  outer->AddConstant("z", 0, 1, 23, 0);
  CountedRef<PixelShader> shader(new PixelShader(outer.Get()));
  // Two top-level objects. The outer list and its constant are saved too because the shader links
  // to them, so their ids can be looked up below.
  SavedScene saved({shader.Get(), inner.Get()});
  Bytes bytes = saved.bytes;
  // The constants link is the last field of the shader's record, hence the step back of 4 bytes
  // from its end.
  const size_t link = saved.start.at(shader.Get()) + static_cast<size_t>(shader->StreamBytes()) - 4;
  Patch32(bytes, link, saved.id.at(outer->GetConstant(0).Get()));
  // Skips Object's part and the 4-byte count to reach the link of entry 0.
  const size_t entry = saved.start.at(inner.Get()) + static_cast<size_t>(inner->Object::StreamBytes()) + 4;
  Patch32(bytes, entry, saved.id.at(outer.Get()));
  ObjectStream in;
  // A link to the wrong class does not fail the load; it is dropped, and what surrounds it, such
  // as entry 1 below, stays in place.
  ASSERT_TRUE(LoadBytes(in, bytes));
  auto* loaded = ObjectCast<PixelShader>(in.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->constants);
  auto* list = ObjectCast<ShaderConstants>(in.TopLevelAt(1));
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->GetConstant(0));
  EXPECT_TRUE(list->GetConstant(1));
}

TEST_F(ShaderTest, WildCountsAndLengthsFailTheLoad) {
  CountedRef<ShaderConst> c(new ShaderConst("name", 0, 1, 23, 0));
  CountedRef<ShaderConstants> list = TwoConstants();
  CountedRef<PixelShader> shader(new PixelShader);
  shader->SetProgram(0, "abc", 10);
  const size_t c_part = static_cast<size_t>(c->Object::StreamBytes());
  const size_t list_part = static_cast<size_t>(list->Object::StreamBytes());
  const size_t shader_part = static_cast<size_t>(shader->Object::StreamBytes());
  struct Case {
    const char* what;
    Object* object;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"negative name length", c.Get(), c_part + 12, 0xFFFFFFFFu},
      {"name beyond the data", c.Get(), c_part + 12, 1000},
      {"negative count", c.Get(), c_part + 20, 0xFFFFFFFFu},
      {"count beyond the data", c.Get(), c_part + 20, 100000},
      {"negative list count", list.Get(), list_part, 0x80000000u},
      {"list count beyond the data", list.Get(), list_part, 1000},
      {"negative text length", shader.Get(), shader_part, 0xFFFFFFFEu},
      {"text beyond the data", shader.Get(), shader_part, 0x7FFFFFFFu},
      {"second text beyond the data", shader.Get(), shader_part + 11, 500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Saved anew for each case, so a case carries its own patch and none from the case before.
    SavedScene saved({k.object});
    Bytes bytes = saved.bytes;
    Patch32(bytes, saved.start.at(k.object) + k.offset, k.value);
    // Counted while the saved scene is alive and before the stream exists. The inner block
    // destroys the stream before the second count, so an object the failed load had already built
    // and left behind would show as a difference.
    const int32_t live = Object::LiveCount();
    {
      ObjectStream in;
      EXPECT_FALSE(LoadBytes(in, bytes));
    }
    EXPECT_EQ(Object::LiveCount(), live);
  }
  ExpectEveryCutFailsOrEndsAtARecord({shader.Get(), list.Get(), c.Get()});
}

TEST_F(ShaderTest, EveryRegisteredClassRoundTrips) { ExpectRegistryRoundTrips(); }

}  // namespace
