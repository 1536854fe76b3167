// The image without a player: its bare Object record, its dump with and
// without the player link, the catalog of named images, and the answers of
// the queries and the bind while no context is published.
#include "scenegraph/scene/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"

namespace {

class RegisterClasses : public ::testing::Environment {
 public:
  void SetUp() override { register_scene_graph_classes(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterClasses);

using ImageTest = LiveObjectTest;

TEST_F(ImageTest, TheRecordIsABareObjectRecordThatKeepsTheStoredLink) {
  ExpectRegistryRoundTrips();
  CountedRef<Image> linked(new Image);
  linked->Object::SetName("wood.png");
  CountedRef<Image> unlinked(new Image);
  unlinked->SetPlayerLink(0);
  EXPECT_EQ(linked->StreamBytes(), linked->Object::StreamBytes());
  EXPECT_EQ(linked->MemoryBytes(), static_cast<int32_t>(sizeof(Image)) + 9);
  EXPECT_EQ(unlinked->MemoryBytes(), static_cast<int32_t>(sizeof(Image)));
  ExpectStreamRoundTrip({linked.Get(), unlinked.Get()});

  ObjectStream in;
  Image* loaded = ReloadFirst<Image>(in, unlinked.Get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->PlayerLink(), 0);
  // Images read from a stream are not entered in the catalog.
  ObjectStream named;
  Image* loaded_named = ReloadFirst<Image>(named, linked.Get());
  ASSERT_NE(loaded_named, nullptr);
  EXPECT_STREQ(loaded_named->GetName(), "wood.png");
  EXPECT_EQ(Image::FindInCatalog("wood.png"), nullptr);
}

// Outside drawing (an inspection tree) no context exists: a linked image
// answers as one whose parameter holds no file.
TEST_F(ImageTest, DumpsAndQueriesWithoutAContextAnswerAsNoFile) {
  CountedRef<Image> linked(new Image);
  linked->Object::SetName("sky");
  const auto [lines, child] = Dump(linked.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkImage <sky>", "type = RGB888", "width = 1", "height = 1"}));
  EXPECT_EQ(child, "OvkObject");
  EXPECT_EQ(linked->GetBytesPerPixel(), 1);
  EXPECT_EQ(linked->GetData(), nullptr);

  CountedRef<Image> stored_unlinked(new Image);
  stored_unlinked->SetPlayerLink(0);
  ObjectStream in;
  Image* loaded = ReloadFirst<Image>(in, stored_unlinked.Get());
  ASSERT_NE(loaded, nullptr);
  const auto [unlinked_lines, unlinked_child] = Dump(loaded);
  EXPECT_EQ(unlinked_lines, (std::vector<std::string>{"OvkImage", "<null>", "width = 0", "height = 0"}));
  EXPECT_EQ(unlinked_child, "OvkObject");
  EXPECT_EQ(loaded->GetFormat(), Image::NONE);
  EXPECT_EQ(loaded->GetBytesPerPixel(), 0);
  EXPECT_EQ(loaded->GetData(), nullptr);

  uint8_t created = 7;
  EXPECT_EQ(loaded->BindTexture(&created), Image::NOT_LINKED);
  EXPECT_EQ(created, 7);
  EXPECT_EQ(linked->BindTexture(&created), Image::NOTHING_TO_BIND);
  EXPECT_FALSE(linked->ExportFileParameter(nullptr, 1000));

  std::unique_ptr<DumpTree> lazy(linked->BuildDumpTree(false));
  EXPECT_TRUE(lazy->IsLazy());
}

// One step of the catalog table: an action on the images a, b (both made
// with the name "pair") or c, then what each name finds.
struct CatalogStep {
  const char* what;
  char image;        // 'a', 'b' or 'c'
  const char* rename;  // the new name; "=" renames to the image's own text
  bool destroy;
  std::vector<std::pair<const char*, char>> finds;  // name -> image ('-' none)
};

TEST_F(ImageTest, TheCatalogKeepsTheFirstEntryAndRemovesOnlyAnImagesOwn) {
  const std::vector<std::vector<CatalogStep>> tables = {
      {{"destroying the second of a pair leaves the first findable", 'b', nullptr, true, {{"pair", 'a'}}},
       {"destroying the first then empties the name", 'a', nullptr, true, {{"pair", '-'}}}},
      {{"renaming the second away leaves the first", 'b', "other", false, {{"pair", 'a'}, {"other", 'b'}}},
       {"renaming the first away frees the name", 'a', "third", false, {{"pair", '-'}, {"third", 'a'}}},
       {"the second comes back under the free name", 'b', "pair", false, {{"pair", 'b'}, {"other", '-'}}}},
      {{"renaming to the very same text changes nothing", 'a', "=", false, {{"pair", 'a'}}},
       {"renaming to no name drops the entry and the name", 'a', nullptr, false, {{"pair", '-'}}},
       {"a rename of the second to the free name enters it", 'b', "pair", false, {{"pair", 'b'}}}},
      {{"an image made with a name of its own", 'c', "solo", false, {{"solo", 'c'}, {"pair", 'a'}}},
       {"destroying it frees only its name", 'c', nullptr, true, {{"solo", '-'}, {"pair", 'a'}}}},
  };
  for (const auto& table : tables) {
    CountedRef<Image> images[3] = {CountedRef<Image>(new Image("pair")), CountedRef<Image>(new Image("pair")),
                                   CountedRef<Image>(new Image("c"))};
    ASSERT_EQ(Image::FindInCatalog("pair"), images[0].Get());
    for (const CatalogStep& step : table) {
      SCOPED_TRACE(step.what);
      CountedRef<Image>& image = images[step.image - 'a'];
      const Image* destroyed = nullptr;
      if (step.destroy) {
        destroyed = image.Get();
        image = nullptr;
      } else if (step.rename && std::string(step.rename) == "=") {
        image->SetName(image->GetName());
      } else {
        image->SetName(step.rename);
        if (!step.rename) {
          EXPECT_EQ(image->GetName(), nullptr);
        }
      }
      for (const auto& [name, expected] : step.finds) {
        const Image* found = Image::FindInCatalog(name);
        if (expected == '-') {
          EXPECT_EQ(found, nullptr) << name;
        } else {
          EXPECT_EQ(found, images[expected - 'a'].Get()) << name;
        }
        if (destroyed) {
          EXPECT_NE(found, destroyed) << name;
        }
      }
    }
  }
  EXPECT_EQ(Image::FindInCatalog("pair"), nullptr);
  EXPECT_EQ(Image::FindInCatalog(nullptr), nullptr);
}

}  // namespace
