// Textures and texture states: the texture's fields, parameter map and
// getters (stored values outside their lists answer the defaults), its
// stream part in the old and current layouts with its image link, its dump,
// searches, controllers and release by the live renderers; the texture
// state's units, the merge of a row, its links, dump and controllers, and
// the renderer's walk that releases a subtree's textures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/support/recording_renderer.h"

namespace {

using TextureTest = LiveObjectTest;

// A texture with every field away from its default, and an image.
CountedRef<Texture> FullySet() {
  // The tests compare streams, dumps and merged states against these exact values, so changing one
  // means changing the expected dump lines and the old-layout test as well.
  CountedRef<Texture> t(new Texture);
  t->SetName("wood");
  t->correction = Texture::AFFINE;
  t->apply = Texture::COMBINE;
  t->blendColor = ColorRGB(0.25f, 0.5f, 0.75f);
  t->uvMode = Texture::CLAMP_BORDER_S_CLAMP_BORDER_T;
  t->filter = Texture::LINEAR;
  t->mipmap = Texture::LINEAR_NEAREST;
  t->envmap = Texture::ENVMAP_SPHERE;
  t->priority = 0.5f;
  t->borderColor = ColorRGB(1.0f, 0.0f, 0.5f);
  t->combineFuncRGB = Texture::COMBINE_SUBTRACT;
  t->combineFuncAlpha = Texture::COMBINE_INTERPOLATE;
  // The arrays get differing patterns so that a mix-up shows: sources are 1, 2, 3 for RGB and 3,
  // 2, 1 for alpha, operands 0, 1, 2 for RGB and 3, 2, 1 for alpha.
  for (int32_t i = 0; i < 3; ++i) {
    t->combineSrcRGB[i] = 1 + i;
    t->combineSrcAlpha[i] = 3 - i;
    t->combineOpRGB[i] = i;
    t->combineOpAlpha[i] = 3 - i;
  }
  t->combineScaleRGB = Texture::SCALE_TWO;
  t->combineScaleAlpha = Texture::SCALE_FOUR;
  // The texture becomes the image's sole holder, so tests reach it through GetImage, and it goes
  // away when the texture lets go of it.
  auto* image = new Image;
  image->SetName("wood.png");
  t->SetImage(image);
  return t;
}

// Checks the start values first, then that the 24 parameter IDs from 1674 to 1697 reach their
// members.
TEST_F(TextureTest, FreshTextureAndItsParameterMap) {
  auto t = Make<Texture>();
  EXPECT_EQ(t->correction, Texture::PERSPECTIVE);
  EXPECT_EQ(t->apply, Texture::REPLACE);
  EXPECT_FLOAT_EQ(t->priority, 1.0f);
  EXPECT_EQ(t->rendererTextureName, 0u);
  EXPECT_EQ(t->GetImage(), nullptr);
  for (int32_t value : {t->uvMode, t->filter, t->mipmap, t->envmap, t->combineFuncRGB, t->combineFuncAlpha,
                        t->combineScaleRGB, t->combineScaleAlpha}) {
    // Zero is the first entry of each of these lists and also what their getters fall back to.
    EXPECT_EQ(value, 0);
  }
  for (int32_t i = 0; i < 3; ++i) {
    // The bitwise OR of the four values is zero just when each of them is.
    EXPECT_EQ(t->combineSrcRGB[i] | t->combineSrcAlpha[i] | t->combineOpRGB[i] | t->combineOpAlpha[i], 0) << i;
  }
  // A colour is entered by the address of its red component, where its three floats begin.
  const std::vector<std::pair<int32_t, const void*>> ids = {
      {1674, &t->correction},         {1675, &t->apply},           {1676, &t->blendColor.r},
      {1677, &t->uvMode},             {1678, &t->filter},          {1679, &t->mipmap},
      {1680, &t->envmap},             {1681, &t->borderColor.r},   {1682, &t->combineFuncRGB},
      {1683, &t->combineFuncAlpha},   {1684, &t->combineSrcRGB[0]}, {1685, &t->combineSrcRGB[1]},
      {1686, &t->combineSrcRGB[2]},   {1687, &t->combineSrcAlpha[0]}, {1688, &t->combineSrcAlpha[1]},
      {1689, &t->combineSrcAlpha[2]}, {1690, &t->combineOpRGB[0]}, {1691, &t->combineOpRGB[1]},
      {1692, &t->combineOpRGB[2]},    {1693, &t->combineOpAlpha[0]}, {1694, &t->combineOpAlpha[1]},
      {1695, &t->combineOpAlpha[2]},  {1696, &t->combineScaleRGB}, {1697, &t->combineScaleAlpha},
  };
  // An exact count, so a parameter added to the class fails here until it gets a row. Priority has
  // no entry in the map.
  EXPECT_EQ(t->Parameters().size(), ids.size());
  // The two colours are three floats, every other entry one int32.
  for (const auto& [id, address] : ids) {
    const ParamKind kind = id == 1676 || id == 1681 ? ParamKind::Float3 : ParamKind::Int32;
    EXPECT_EQ(t->FindParameter(id, kind), address) << id;
  }
  // The IDs directly below and above the range must find nothing.
  EXPECT_EQ(t->FindParameter(1673, ParamKind::Int32), nullptr);
  EXPECT_EQ(t->FindParameter(1698, ParamKind::Int32), nullptr);
}

// Each getter: values inside the list pass, any other answers the default.
TEST_F(TextureTest, GettersAnswerTheDefaultForValuesOutsideTheirLists) {
  // The table points into this one texture: a row's loop writes the raw member and reads it back
  // through the getter, so storage and the range check are tested apart.
  auto t = Make<Texture>();
  const struct {
    const char* what;
    int32_t* field;
    // The lambdas capture nothing and so convert to plain function pointers; the texture comes in
    // as an argument.
    int32_t (*get)(const Texture&);
    // The length of the list: valid values run from 0 to count - 1.
    int32_t count;
    int32_t fallback;
  } fields[] = {
      {"correction", &t->correction, [](const Texture& x) { return x.GetCorrection(); }, 2, Texture::PERSPECTIVE},
      {"apply", &t->apply, [](const Texture& x) { return x.GetApply(); }, 6, Texture::REPLACE},
      {"uv mode", &t->uvMode, [](const Texture& x) { return x.GetUvMode(); }, 5, Texture::CLAMP_S_CLAMP_T},
      {"filter", &t->filter, [](const Texture& x) { return x.GetFilter(); }, 2, Texture::NEAREST},
      {"mipmap", &t->mipmap, [](const Texture& x) { return x.GetMipmap(); }, 7, Texture::MIPMAP_NONE},
      {"envmap", &t->envmap, [](const Texture& x) { return x.GetEnvmap(); }, 3, Texture::ENVMAP_NONE},
      {"func rgb", &t->combineFuncRGB, [](const Texture& x) { return x.GetCombineFuncRGB(); }, 8, 0},
      {"func alpha", &t->combineFuncAlpha, [](const Texture& x) { return x.GetCombineFuncAlpha(); }, 8, 0},
      {"src rgb 2", &t->combineSrcRGB[2], [](const Texture& x) { return x.GetCombineSrcRGB(2); }, 4, 0},
      {"src alpha 0", &t->combineSrcAlpha[0], [](const Texture& x) { return x.GetCombineSrcAlpha(0); }, 4, 0},
      {"op rgb 1", &t->combineOpRGB[1], [](const Texture& x) { return x.GetCombineOpRGB(1); }, 4, 0},
      {"op alpha 2", &t->combineOpAlpha[2], [](const Texture& x) { return x.GetCombineOpAlpha(2); }, 4, 0},
      {"scale rgb", &t->combineScaleRGB, [](const Texture& x) { return x.GetCombineScaleRGB(); }, 3, 0},
      {"scale alpha", &t->combineScaleAlpha, [](const Texture& x) { return x.GetCombineScaleAlpha(); }, 3, 0},
  };
  // A row leaves its field at 1, which is inside every list here, as the shortest has two entries.
  for (const auto& f : fields) {
    SCOPED_TRACE(f.what);
    for (int32_t value = 0; value < f.count; ++value) {
      *f.field = value;
      EXPECT_EQ(f.get(*t), value);
    }
    // Tries both sides of the range. For apply, with 6 entries, the value 6 is the first one past
    // the end, and the two extremes catch arithmetic or narrowing in the check.
    for (int32_t value : {-1, f.count, 99, INT32_MIN, INT32_MAX}) {
      *f.field = value;
      EXPECT_EQ(f.get(*t), f.fallback) << value;
      // The stored value stays.
      EXPECT_EQ(*f.field, value);
    }
    *f.field = 1;
  }
  // A source or operand slot outside 0 to 2 answers the default.
  for (int32_t i : {-1, 3, 100}) {
    // The loop above left 1 in RGB source 2, alpha source 0 and alpha operand 2. A getter that
    // clamped the slot, 3 to 2 or -1 to 0, would therefore answer 1 in these places and not the
    // expected 0.
    EXPECT_EQ(t->GetCombineSrcRGB(i), 0) << i;
    EXPECT_EQ(t->GetCombineSrcAlpha(i), 0) << i;
    EXPECT_EQ(t->GetCombineOpRGB(i), 0) << i;
    EXPECT_EQ(t->GetCombineOpAlpha(i), 0) << i;
  }
}

TEST_F(TextureTest, TexturesAndStatesRoundTrip) {
  auto fresh = Make<Texture>();
  // The texture's part is 120 bytes: 36 for the seven leading fields, 80 for envmap, border colour
  // and the sixteen combine values, and 4 for the image link.
  EXPECT_EQ(fresh->StreamBytes(), fresh->Object::StreamBytes() + 120);
  ExpectStreamRoundTrip({fresh.Get()});
  auto full = FullySet();
  ExpectStreamRoundTrip({full.Get()});
  // Values outside their lists stream back as stored.
  auto odd = FullySet();
  // The stream must carry the stored number, not what the getter makes of it. After the load the
  // member is still 99 while GetApply answers REPLACE.
  odd->apply = 99;
  odd->uvMode = -7;
  odd->combineOpAlpha[1] = 1234567;
  const Bytes bytes = ExpectStreamRoundTrip({odd.Get()});
  ObjectStream stream;
  ASSERT_TRUE(LoadBytes(stream, bytes));
  auto* loaded = ObjectCast<Texture>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->apply, 99);
  EXPECT_EQ(loaded->uvMode, -7);
  EXPECT_EQ(loaded->combineOpAlpha[1], 1234567);
  EXPECT_EQ(loaded->GetApply(), Texture::REPLACE);
  // The image is a record of its own, found through its link, so its name shows that the link was
  // resolved.
  ASSERT_NE(loaded->GetImage(), nullptr);
  EXPECT_STREQ(loaded->GetImage()->GetName(), "wood.png");

  // States: empty, and with units shared, missing and repeated.
  auto empty = Make<TextureState>();
  // Four links of 4 bytes, one for each unit; an empty unit takes its place in the record too.
  EXPECT_EQ(empty->StreamBytes(), empty->Object::StreamBytes() + 16);
  ExpectStreamRoundTrip({empty.Get()});
  auto state = Make<TextureState>();
  // The same texture goes on units 0 and 3 and unit 1 stays empty, so the stream has a repeated
  // link and a gap.
  state->SetTexture(0, full.Get());
  // The temporary reference ends with this statement, after which the state alone keeps the
  // texture alive.
  state->SetTexture(2, Make<Texture>().Get());
  state->SetTexture(3, full.Get());
  auto other = Make<TextureState>();
  other->SetTexture(1, full.Get());
  // Both top-level states refer to the same texture, so the links must work across records of
  // different owners.
  ExpectStreamRoundTrip({state.Get(), other.Get()});
  ExpectRegistryRoundTrips();
}

// The saved record of a texture, with where its part starts.
struct SavedTexture {
  // Members are initialized in the order they are declared, and the two below use this one, so the
  // order must stay.
  CountedRef<Texture> texture = FullySet();
  // Holds the stream's bytes along with the start offset and the link ID of the objects in it.
  SavedScene saved{{texture.Get()}};
  // The record's start plus the Object part: the offset of the texture's first own field, which
  // the tests add their field offsets to.
  size_t part = saved.start.at(texture.Get()) + texture->Object::StreamBytes();
};

// Loads bytes as a stream of the given version.
bool LoadAsVersion(ObjectStream& stream, const Bytes& bytes, StreamFormatVersion version) {
  // A leading byte, so that the load keeps the version set here.
  Bytes padded(1, 0);
  // The data follows the pad byte, so the load has to start at offset 1. The size passed with it
  // is that of the padded buffer.
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  // Must come before the load, since the version decides whether the texture reader expects the
  // short or the full layout.
  stream.SetVersion(version);
  return stream.LoadFromMemory(1, static_cast<int32_t>(padded.size()), padded.data());
}

// Cuts the later fields out of a current record to get one in the old layout, loads it as 1.02,
// and checks that the missing fields take their defaults and that saving gives the full layout
// again.
TEST_F(TextureTest, OldRecordsLackEightyBytesAndAreWrittenBackWhole) {
  SavedTexture s;
  // The old record: the seven leading fields, then straight to the link.
  Bytes old = s.saved.bytes;
  // The leading fields are two int32, a colour of 12 bytes, three int32 and a float: 8 + 12 + 12 +
  // 4 = 36. Bytes 36 to 115 go, and the image link from offset 116 moves up to 36.
  old.erase(old.begin() + static_cast<std::ptrdiff_t>(s.part + 36),
            old.begin() + static_cast<std::ptrdiff_t>(s.part + 116));
  ObjectStream stream;
  ASSERT_TRUE(LoadAsVersion(stream, old, {1, 2}));
  auto* loaded = ObjectCast<Texture>(stream.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->correction, Texture::AFFINE);
  EXPECT_EQ(loaded->apply, Texture::COMBINE);
  EXPECT_EQ(loaded->mipmap, Texture::LINEAR_NEAREST);
  EXPECT_FLOAT_EQ(loaded->priority, 0.5f);
  // FullySet stored ENVMAP_SPHERE, so this value can't have come from the record.
  EXPECT_EQ(loaded->envmap, Texture::ENVMAP_NONE);
  EXPECT_FLOAT_EQ(loaded->borderColor.r + loaded->borderColor.g + loaded->borderColor.b, 0.0f);
  EXPECT_EQ(loaded->combineFuncRGB | loaded->combineFuncAlpha | loaded->combineScaleRGB | loaded->combineScaleAlpha, 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded->combineSrcRGB[i] | loaded->combineSrcAlpha[i] | loaded->combineOpRGB[i] | loaded->combineOpAlpha[i],
              0);
  }
  // The link sits 80 bytes earlier than in a current record. Finding the right image shows that
  // the reader went straight from the priority to it.
  ASSERT_NE(loaded->GetImage(), nullptr);
  EXPECT_STREQ(loaded->GetImage()->GetName(), "wood.png");
  // Written back in the full layout: the record the same texture with those
  // defaults writes.
  auto expected = FullySet();
  // Resets just the fields the old layout lacks; the seven leading ones keep what FullySet gave
  // them, as they were in the record.
  expected->envmap = 0;
  expected->borderColor = ColorRGB(0, 0, 0);
  expected->combineFuncRGB = expected->combineFuncAlpha = 0;
  expected->combineScaleRGB = expected->combineScaleAlpha = 0;
  for (int32_t i = 0; i < 3; ++i) {
    expected->combineSrcRGB[i] = expected->combineSrcAlpha[i] = expected->combineOpRGB[i] = 0;
    expected->combineOpAlpha[i] = 0;
  }
  // Object IDs are part of the stream and the fresh pair has its own, so they are made equal
  // before the bytes are compared.
  expected->SetId(loaded->GetId());
  expected->GetImage()->SetId(loaded->GetImage()->GetId());
  EXPECT_EQ(SaveBytes({loaded}), SaveBytes({expected.Get()}));
  // Back to the size of the record before the cut, 80 bytes more than was loaded.
  EXPECT_EQ(SaveBytes({loaded}).size(), s.saved.bytes.size());

  // Read as 1.03, the short record is misread and fails; the whole one
  // read as 1.02 leaves 80 bytes where the next record should start.
  ObjectStream misread;
  EXPECT_FALSE(LoadAsVersion(misread, old, {1, 3}));
  ObjectStream long_read;
  EXPECT_FALSE(LoadAsVersion(long_read, s.saved.bytes, {1, 2}));
}

// The three versions share one texture layout, and the version a record was read under must leave
// no trace in what is written.
TEST_F(TextureTest, CurrentRecordsRoundTripByteForByteAtEveryNewerVersion) {
  SavedTexture s;
  for (StreamFormatVersion version : {StreamFormatVersion{1, 3}, StreamFormatVersion{1, 5}, StreamFormatVersion{1, 6}}) {
    SCOPED_TRACE(version.Number());
    ObjectStream stream;
    ASSERT_TRUE(LoadAsVersion(stream, s.saved.bytes, version));
    ASSERT_EQ(stream.TopLevelCount(), 1);
    EXPECT_EQ(SaveBytes({stream.TopLevelAt(0)}), s.saved.bytes);
  }
}

// Overwrites the image link in a saved stream. A link that leads nowhere, or to an object of
// another class, must not fail the load or be taken for an image; the texture simply has none.
TEST_F(TextureTest, ImageLinksToAnythingButAnImageLoadAsNone) {
  auto texture = FullySet();
  auto node = Make<Node>();
  auto state = Make<TextureState>();
  // The node and the state are saved along so that their link IDs belong to real records. The
  // texture comes first, which puts it at top-level position 0.
  const SavedScene saved({texture.Get(), node.Get(), state.Get()});
  // The link is the last field of the part, after 36 + 80 = 116 bytes.
  const size_t link = saved.start.at(texture.Get()) + texture->Object::StreamBytes() + 116;
  // Confirms the offset before anything is patched there, so a changed layout stops the test here
  // and doesn't corrupt some other field.
  ASSERT_EQ(saved.Read32(link), saved.id.at(texture->GetImage()));
  const struct {
    const char* what;
    uint32_t id;
  } cases[] = {
      {"an ID no record has", 4242},
      {"a node", saved.id.at(node.Get())},
      {"a texture state", saved.id.at(state.Get())},
      {"the texture itself", saved.id.at(texture.Get())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = saved.bytes;
    Patch32(bytes, link, c.id);
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, bytes));
    auto* loaded = ObjectCast<Texture>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetImage(), nullptr);
  }
}

// Covers links that a cut leaves unresolved: from a texture to its image, and from a state through
// two of its units to textures.
TEST_F(TextureTest, TruncationAtAnyByteFailsWithNothingLeft) {
  auto texture = FullySet();
  ExpectEveryCutFailsOrEndsAtARecord({texture.Get()});
  auto state = Make<TextureState>();
  state->SetTexture(1, texture.Get());
  state->SetTexture(3, Make<Texture>().Get());
  ExpectEveryCutFailsOrEndsAtARecord({state.Get()});
}

TEST_F(TextureTest, DumpGoldens) {
  // The positions in this list matter: the test of odd values below copies it and replaces lines
  // by index.
  const std::vector<std::string> fresh_lines = {
      "OvkTexture",
      "correction = PERSPECTIVE",
      "apply = REPLACE",
      "CombFuncRGB = REPLACE",
      "CombineFuncAlpha = REPLACE",
      "CombineSrc0RGB = TEXTURE",
      "CombineSrc1RGB = TEXTURE",
      "CombineSrc2RGB = TEXTURE",
      "CombineSrc0Alpha = TEXTURE",
      "CombineSrc1Alpha = TEXTURE",
      "CombineSrc2Alpha = TEXTURE",
      "CombineOp0RGB = SRC_COLOR",
      "CombineOp1RGB = SRC_COLOR",
      "CombineOp2RGB = SRC_COLOR",
      "CombineOp0Alpha = SRC_COLOR",
      "CombineOp1Alpha = SRC_COLOR",
      "CombineOp2Alpha = SRC_COLOR",
      "CombineScaleRGB = ONE",
      "CombineScaleAlpha = ONE",
      "uv mode = CLAMP_S_CLAMP_T",
      "filter = NEAREST",
      "mipmap = NONE",
      "envmap = NONE",
      "blend color = (r: 0.000000, g: 0.000000, b: 0.000000)",
      "priority = 1.000000",
      "border color = (r: 0.000000, g: 0.000000, b: 0.000000)",
  };
  auto fresh = Make<Texture>();
  std::unique_ptr<DumpTree> node(fresh->BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), fresh_lines);
  // Without an image the base class part is the one child.
  EXPECT_EQ(ChildTypes(node.get()), std::vector<std::string>{"OvkObject"});

  // Each number must come out as its name: the RGB sources 1, 2, 3 print as PRIMARY_COLOR,
  // CONSTANT and PREVIOUS, and the alpha sources 3, 2, 1 as the same names in reverse.
  auto full = FullySet();
  node.reset(full->BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), (std::vector<std::string>{
                                   "OvkTexture <wood>",
                                   "correction = AFFINE",
                                   "apply = COMBINE",
                                   "CombFuncRGB = SUBTRACT",
                                   "CombineFuncAlpha = INTERPOLATE",
                                   "CombineSrc0RGB = PRIMARY_COLOR",
                                   "CombineSrc1RGB = CONSTANT",
                                   "CombineSrc2RGB = PREVIOUS",
                                   "CombineSrc0Alpha = PREVIOUS",
                                   "CombineSrc1Alpha = CONSTANT",
                                   "CombineSrc2Alpha = PRIMARY_COLOR",
                                   "CombineOp0RGB = SRC_COLOR",
                                   "CombineOp1RGB = ONE_MINUS_SRC_COLOR",
                                   "CombineOp2RGB = SRC_ALPHA",
                                   "CombineOp0Alpha = ONE_MINUS_SRC_ALPHA",
                                   "CombineOp1Alpha = SRC_ALPHA",
                                   "CombineOp2Alpha = ONE_MINUS_SRC_COLOR",
                                   "CombineScaleRGB = TWO",
                                   "CombineScaleAlpha = FOUR",
                                   "uv mode = CLAMP_BORDER_S_CLAMP_BORDER_T",
                                   "filter = LINEAR",
                                   "mipmap = LINEAR_NEAREST",
                                   "envmap = SPHERE",
                                   "blend color = (r: 0.250000, g: 0.500000, b: 0.750000)",
                                   "priority = 0.500000",
                                   "border color = (r: 1.000000, g: 0.000000, b: 0.500000)",
                               }));
  EXPECT_EQ(ChildTypes(node.get()), (std::vector<std::string>{"OvkObject", "OvkImage"}));
  // Expanding the texture doesn't expand its image, which stays a lazy child.
  EXPECT_TRUE(node->ChildAt(1)->IsLazy());

  // A value outside its list leaves its line null, printed as "(null)".
  auto odd = Make<Texture>();
  odd->apply = 99;
  odd->combineOpRGB[2] = -1;
  // The envmap list has three entries, so 3 is the first value past its end.
  odd->envmap = 3;
  node.reset(odd->BuildDumpTree(true));
  std::vector<std::string> odd_lines = fresh_lines;
  odd_lines[2] = odd_lines[13] = odd_lines[22] = "<null>";
  EXPECT_EQ(Lines(node.get()), odd_lines);
  char* text = nullptr;
  size_t size = 0;
  // open_memstream is a POSIX call that writes into a buffer it allocates and grows itself.
  std::FILE* file = open_memstream(&text, &size);
  ASSERT_NE(file, nullptr);
  node->Print(file, 0, 2);
  // The text pointer and size are valid only after the stream has been flushed or closed, so this
  // must come before they are read.
  std::fclose(file);
  const std::string printed(text, size);
  // The buffer belongs to the caller, and the string above already has its own copy.
  std::free(text);
  EXPECT_NE(printed.find("    correction = PERSPECTIVE\n    (null)\n    CombFuncRGB"), std::string::npos) << printed;
}

// A texture is tried before its image. While both are called "wood" the single search stops at the
// texture; once that is renamed the same search goes on to the image.
TEST_F(TextureTest, SearchesFollowTheImage) {
  auto t = FullySet();
  t->GetImage()->SetName("wood");
  EXPECT_EQ(t->FindByName("wood"), t.Get());
  t->SetName("oak");
  EXPECT_EQ(t->FindByName("wood"), t->GetImage());
  EXPECT_EQ(t->FindByName("oak"), t.Get());
  EXPECT_EQ(t->FindByName("pine"), nullptr);
  std::vector<Object*> found;
  t->SetName("wood");
  t->FindAllByName("wood", found);
  // The search for all matches doesn't stop at the texture, and it lists the two in the order they
  // are visited.
  EXPECT_EQ(found, (std::vector<Object*>{t.Get(), t->GetImage()}));
  auto bare = Make<Texture>();
  // With no name and no image the search has to end in null without following the missing image.
  EXPECT_EQ(bare->FindByName("wood"), nullptr);
}

// The texture's own controllers run in the order they were attached, then those of its image. The
// three have different modes to show that the mode plays no part in the order.
TEST_F(TextureTest, ControllersRunTheTextureThenItsImage) {
  std::vector<std::string> log;
  auto t = FullySet();
  t->AttachController(new RecordingController(Controller::POSTPROCESS, &log, "texture 1"));
  t->AttachController(new RecordingController(Controller::PREPROCESS, &log, "texture 2"));
  t->GetImage()->AttachController(new RecordingController(Controller::TRANSFORM, &log, "image"));
  t->RunControllers(0.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"texture 1", "texture 2", "image"}));
  // Without an image only its own.
  log.clear();
  // Drops the image together with the controller attached to it, so the log should show just the
  // texture's two.
  t->SetImage(nullptr);
  t->RunControllers(0.5f);
  EXPECT_EQ(log, (std::vector<std::string>{"texture 1", "texture 2"}));
}

// Two renderers exist while the texture dies, and each must be told exactly once, as the expected
// lists have a single entry.
TEST_F(TextureTest, ADyingTextureIsReleasedByEveryLiveRenderer) {
  CountedRef<RecordingRenderer> first(new RecordingRenderer), second(new RecordingRenderer);
  // Kept as a bare address to compare with after the object is gone; it must not be dereferenced
  // past the inner block.
  auto* texture = new Texture;
  {
    // The one reference: leaving the block destroys the texture.
    CountedRef<Texture> held(texture);
    EXPECT_TRUE(first->ArgumentsOf("ReleaseTexture").empty());
  }
  EXPECT_EQ(first->ArgumentsOf("ReleaseTexture"), std::vector<const void*>{texture});
  EXPECT_EQ(second->ArgumentsOf("ReleaseTexture"), std::vector<const void*>{texture});
}

// The tree has textures on the root and two levels down, a mesh without states, and a state of
// another kind. The walk must find the textures and pass over the rest.
TEST_F(TextureTest, ReleasingASubtreeReleasesTheTexturesOfItsStates) {
  auto root = CountedRef<Node>(new Node(2, 1));
  auto* inner = new Node(1, 1);
  auto* mesh = new TriMesh;
  root->PutChild(0, inner);
  root->PutChild(1, new TriMesh);
  inner->PutChild(0, mesh);
  auto a = Make<Texture>(), b = Make<Texture>(), c = Make<Texture>();
  auto root_state = Make<TextureState>();
  root_state->SetTexture(0, a.Get());
  root_state->SetTexture(3, b.Get());
  auto mesh_state = Make<TextureState>();
  mesh_state->SetTexture(1, c.Get());
  root->AttachState(root_state.Get());
  mesh->AttachState(mesh_state.Get());
  // A state that is not a texture state, on the same mesh, which the walk has to skip.
  mesh->AttachState(new CullState);
  CountedRef<RecordingRenderer> renderer(new RecordingRenderer);
  renderer->ReleaseTextures(root.Get());
  // The order shows the path of the walk: the root's own units from low to high, 0 then 3, before
  // the states further down.
  EXPECT_EQ(renderer->ArgumentsOf("ReleaseTexture"), (std::vector<const void*>{a.Get(), b.Get(), c.Get()}));
  renderer->Clear();
  renderer->ReleaseTextures(inner);
  // Starting at the inner node releases what lies at or below it, so the root's two textures must
  // not appear.
  EXPECT_EQ(renderer->ArgumentsOf("ReleaseTexture"), (std::vector<const void*>{c.Get()}));
  // A null root must be accepted; reaching the end of the test is the check.
  renderer->ReleaseTextures(nullptr);
}

// --- texture states ---

TEST_F(TextureTest, StateUnitsTable) {
  auto state = Make<TextureState>();
  EXPECT_EQ(state->GetStateType(), RenderState::TEXTURE);
  auto a = Make<Texture>(), b = Make<Texture>();
  // The steps build on one another. The count is that of filled units, not of different textures:
  // with a on 0 and 2 and b on 3 it is 3. A unit outside 0 to 3 changes nothing.
  const struct {
    const char* what;
    int32_t unit;
    Texture* set;
    int32_t count;
  } steps[] = {
      {"a on 0", 0, a.Get(), 1},     {"a on 0 again", 0, a.Get(), 1}, {"b on 3", 3, b.Get(), 2},
      {"a on 2", 2, a.Get(), 3},     {"unit 4 ignored", 4, b.Get(), 3}, {"unit -1 ignored", -1, b.Get(), 3},
      {"null empties 2", 2, nullptr, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    state->SetTexture(step.unit, step.set);
    EXPECT_EQ(state->GetTextureCount(), step.count);
  }
  EXPECT_EQ(state->GetTexture(0), a.Get());
  EXPECT_EQ(state->GetTexture(1), nullptr);
  EXPECT_EQ(state->GetTexture(2), nullptr);
  EXPECT_EQ(state->GetTexture(3), b.Get());
  // The local reference and unit 0. Setting the same texture on unit 0 twice, and on unit 2 and
  // off again, must not leave a reference behind.
  EXPECT_EQ(a->ReferenceCount(), 2);
  for (int32_t unit : {-1, 4, 1000}) {
    EXPECT_EQ(state->GetTexture(unit), nullptr) << unit;
    EXPECT_EQ(state->RemoveTexture(unit), nullptr) << unit;
  }
  // Removing hands the reference over.
  CountedRef<Texture> removed = state->RemoveTexture(3);
  EXPECT_EQ(removed.Get(), b.Get());
  // The local reference and the removed one: the state's own reference moved to the caller and was
  // neither dropped nor doubled.
  EXPECT_EQ(b->ReferenceCount(), 2);
  EXPECT_EQ(state->GetTexture(3), nullptr);
  EXPECT_EQ(state->RemoveTexture(3), nullptr);
  EXPECT_EQ(state->GetTextureCount(), 1);
}

// The units of a resolved texture state.
std::vector<const Texture*> Units(const RenderState* state) {
  // For null or a state of another class the result is an empty list, which fails a comparison
  // with four expected units, nulls included, and doesn't crash.
  const auto* textures = ObjectCast<TextureState>(state);
  std::vector<const Texture*> units;
  for (int32_t unit = 0; textures && unit < TextureState::kMaxTextures; ++unit) units.push_back(textures->GetTexture(unit));
  return units;
}

// Units not named in the list stay empty. The state takes references of its own, so the pointers
// passed in need to be valid just for the call.
CountedRef<TextureState> StateOf(std::initializer_list<std::pair<int32_t, Texture*>> units) {
  CountedRef<TextureState> state(new TextureState);
  for (const auto& [unit, texture] : units) state->SetTexture(unit, texture);
  return state;
}

// Merges unit by unit: for each one the nearest state that has a texture there wins, and farther
// ones fill the gaps. With 0 and 1 on the node and 1 on the leaf, unit 0 comes from the node and
// unit 1 from the leaf.
TEST_F(TextureTest, ResolvingMergesTheRowNearestFirst) {
  std::vector<CountedRef<Texture>> t;
  for (int i = 0; i < 6; ++i) t.emplace_back(new Texture);
  const auto node = StateOf({{0, t[0].Get()}, {1, t[1].Get()}});
  const auto leaf = StateOf({{1, t[2].Get()}});
  const auto full = StateOf({{0, t[3].Get()}, {1, t[3].Get()}, {2, t[4].Get()}, {3, t[5].Get()}});
  const auto empty = StateOf({});
  const struct {
    const char* what;
    // From the root down, in the order of the pushes, so the last entry is the nearest one.
    std::vector<TextureState*> path;
    std::vector<const Texture*> units;
  } cases[] = {
      {"node 0, 1 and leaf 1", {node.Get(), leaf.Get()}, {t[0].Get(), t[2].Get(), nullptr, nullptr}},
      {"leaf above node", {leaf.Get(), node.Get()}, {t[0].Get(), t[1].Get(), nullptr, nullptr}},
      {"a full state nearest hides the rest", {node.Get(), full.Get()}, {t[3].Get(), t[3].Get(), t[4].Get(), t[5].Get()}},
      {"empty states add nothing", {empty.Get(), leaf.Get(), empty.Get()}, {nullptr, t[2].Get(), nullptr, nullptr}},
      {"root-most fills what nearer ones leave", {full.Get(), leaf.Get()}, {t[3].Get(), t[2].Get(), t[4].Get(), t[5].Get()}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<RenderStateStack> stack = std::make_unique<RenderStateStack>();
    // Must run before the pushes, as it puts the stack into its starting state.
    RenderState::InitStateStack(*stack);
    for (TextureState* state : row.path) RenderState::PushState(*stack, state);
    ResolvedStates result;
    RenderState::ResolveStacks(*stack, result);
    const RenderState* resolved = result[RenderState::TEXTURE].Get();
    EXPECT_EQ(Units(resolved), row.units);
    // The merge goes into an object of its own. Reusing a pushed state would change what the scene
    // shares, even when that state alone supplies the textures.
    for (TextureState* state : row.path) EXPECT_NE(resolved, state);
    EXPECT_NE(resolved, RenderState::DefaultStates()[RenderState::TEXTURE]);
    // The result array is the single holder of the merged state, which therefore goes away with
    // it.
    EXPECT_EQ(resolved->ReferenceCount(), 1);
  }
  // Checked after the rows' stacks and results are gone: none of them may leave a reference on the
  // shared default, or write textures into it.
  EXPECT_EQ(RenderState::DefaultStates()[RenderState::TEXTURE]->ReferenceCount(), 1);
  EXPECT_EQ(Units(RenderState::DefaultStates()[RenderState::TEXTURE]),
            (std::vector<const Texture*>{nullptr, nullptr, nullptr, nullptr}));
}

// The same merge, reached through a scene: both meshes inherit the node's units, and one overrides
// unit 1.
TEST_F(TextureTest, GeometryResolvesItsTexturesThroughTheScene) {
  auto a = Make<Texture>(), b = Make<Texture>(), c = Make<Texture>();
  CountedRef<Node> node(new Node(2, 1));
  auto* mesh = new TriMesh;
  auto* sibling = new TriMesh;
  node->PutChild(0, mesh);
  node->PutChild(1, sibling);
  node->AttachState(StateOf({{0, a.Get()}, {1, b.Get()}}).Get());
  mesh->AttachState(StateOf({{1, c.Get()}}).Get());
  Spatial::GatherRenderStates(nullptr, node.Get());
  EXPECT_EQ(Units(mesh->states[RenderState::TEXTURE].Get()), (std::vector<const Texture*>{a.Get(), c.Get(), nullptr, nullptr}));
  // Gathered after its sibling, which put its own texture on unit 1. Seeing b there shows that a
  // mesh's state doesn't stay on the stack for the next child.
  EXPECT_EQ(Units(sibling->states[RenderState::TEXTURE].Get()),
            (std::vector<const Texture*>{a.Get(), b.Get(), nullptr, nullptr}));
}

TEST_F(TextureTest, PastAFullRowTheDeepestPushedLevelWins) {
  // 130 nested nodes, each with a unit-0 texture; the deepest holds a mesh
  // with a texture of its own and a mesh without states.
  std::vector<CountedRef<Texture>> levels;
  CountedRef<Node> root(new Node(1, 1));
  Node* at = root.Get();
  for (int32_t level = 1; level <= 130; ++level) {
    // Level n lies at index n - 1, so levels[126] is the texture of level 127.
    levels.emplace_back(new Texture);
    at->AttachState(StateOf({{0, levels.back().Get()}}).Get());
    // The deepest node gets no further node, which leaves its two slots free for the meshes.
    if (level < 130) {
      auto* next = new Node(2, 1);
      at->PutChild(0, next);
      at = next;
    }
  }
  auto own = Make<Texture>();
  auto* leaf = new TriMesh;
  auto* sibling = new TriMesh;
  // No other level fills unit 2, so a texture there in the result would give away that the leaf's
  // state was taken.
  leaf->AttachState(StateOf({{0, own.Get()}, {2, own.Get()}}).Get());
  at->PutChild(0, leaf);
  at->PutChild(1, sibling);
  Spatial::GatherRenderStates(nullptr, root.Get());
  // The row holds the default and levels 1 to 127; the rest is ignored.
  const Texture* level127 = levels[126].Get();
  // The row has room for 128 entries, the default and 127 levels. Levels 128 to 130 are lost, so
  // the nearest texture that remains is that of level 127.
  EXPECT_EQ(Units(sibling->states[RenderState::TEXTURE].Get()),
            (std::vector<const Texture*>{level127, nullptr, nullptr, nullptr}));
  // The leaf's own state would come after 130 others and is dropped in the same way, for unit 0
  // and unit 2 alike.
  EXPECT_EQ(Units(leaf->states[RenderState::TEXTURE].Get()),
            (std::vector<const Texture*>{level127, nullptr, nullptr, nullptr}));
}

// Patches one unit's link in a saved state. A bad link empties that unit and the load still
// succeeds, while a link to a texture that another unit already holds is accepted.
TEST_F(TextureTest, StateLinksToNothingOrAnotherClassLoadEmpty) {
  auto texture = FullySet();
  auto state = StateOf({{0, texture.Get()}, {2, Make<Texture>().Get()}});
  auto node = Make<Node>();
  const SavedScene saved({state.Get(), node.Get()});
  const size_t units = saved.start.at(state.Get()) + state->Object::StreamBytes();
  const uint32_t texture_id = saved.id.at(texture.Get());
  const struct {
    const char* what;
    int32_t unit;
    uint32_t link;
    const Object* expected;
  } cases[] = {
      {"an ID no record has", 0, 999, nullptr},
      {"a node", 2, saved.id.at(node.Get()), nullptr},
      {"the texture's image", 0, saved.id.at(texture->GetImage()), nullptr},
      {"the state itself", 3, saved.id.at(state.Get()), nullptr},
      {"a texture another unit holds", 1, texture_id, texture.Get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = saved.bytes;
    // The links lie 4 bytes apart, unit 0 first, so unit 3 is at offset 12 of the state's part.
    Patch32(bytes, units + 4 * static_cast<size_t>(c.unit), c.link);
    ObjectStream stream;
    ASSERT_TRUE(LoadBytes(stream, bytes));
    auto* loaded = ObjectCast<TextureState>(stream.TopLevelAt(0));
    ASSERT_NE(loaded, nullptr);
    const Texture* got = loaded->GetTexture(c.unit);
    if (c.expected == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      // The loaded texture is a new object, so it is matched by object ID and not by address.
      EXPECT_EQ(got->GetId(), c.expected->GetId());
    }
  }
}

// The state and the texture on unit 3 share a name, which lets the searches show that the state
// comes before its units.
TEST_F(TextureTest, StateDumpSearchesAndControllers) {
  auto wood = FullySet();
  auto plain = Make<Texture>();
  plain->SetName("plain");
  auto state = StateOf({{1, wood.Get()}, {3, plain.Get()}});
  state->SetName("plain");
  std::unique_ptr<DumpTree> node(state->BuildDumpTree(true));
  EXPECT_EQ(Lines(node.get()), std::vector<std::string>{"OvkTextureState <plain>"});
  // The empty units 0 and 2 add no child, so the texture on unit 3 is child 2.
  EXPECT_EQ(ChildTypes(node.get()), (std::vector<std::string>{"OvkObject", "OvkTexture", "OvkTexture"}));
  EXPECT_NE(std::string(node->ChildAt(1)->GetLine(0)).find("<wood>"), std::string::npos);
  EXPECT_TRUE(node->ChildAt(2)->IsLazy());
  auto empty = Make<TextureState>();
  node.reset(empty->BuildDumpTree(true));
  EXPECT_EQ(ChildTypes(node.get()), std::vector<std::string>{"OvkObject"});

  // The state first, then each unit's texture and its image.
  EXPECT_EQ(state->FindByName("plain"), state.Get());
  EXPECT_EQ(state->FindByName("wood"), wood.Get());
  EXPECT_EQ(state->FindByName("wood.png"), wood->GetImage());
  EXPECT_EQ(state->FindByName("birch"), nullptr);
  std::vector<Object*> found;
  state->FindAllByName("plain", found);
  // The texture on unit 1 is visited between the two, but neither it nor its image has the name.
  EXPECT_EQ(found, (std::vector<Object*>{state.Get(), plain.Get()}));

  std::vector<std::string> log;
  state->AttachController(new RecordingController(Controller::TRANSFORM, &log, "state"));
  plain->AttachController(new RecordingController(Controller::PREPROCESS, &log, "unit 3"));
  // Attached after the controller of unit 3, yet expected to run before it: the order follows the
  // units, and a texture's image comes before the next unit.
  wood->AttachController(new RecordingController(Controller::POSTPROCESS, &log, "unit 1"));
  wood->GetImage()->AttachController(new RecordingController(Controller::TRANSFORM, &log, "unit 1 image"));
  state->RunControllers(2.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"state", "unit 1", "unit 1 image", "unit 3"}));
}

}  // namespace
