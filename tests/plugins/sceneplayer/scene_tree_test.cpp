// The "Scene Graph Tree": the toolkit-free model over a scene's dump tree,
// and the window that shows it, driven under the test's X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "plugins/sceneplayer/scene_tree.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/plugins/sceneplayer/scene_importer_support.h"
#include "tests/support/run_bash.h"

namespace {

using namespace sceneplayer;

// What a test compares of one tree item: its line, its picture and how many children it has at
// that moment.
struct ShownS {
  std::string text;
  int32_t image;
  size_t children;
};

// Copies the items, so the list shows the state when it was taken even if a later expand changes
// the tree.
std::vector<ShownS> children_of(const SceneTreeModel& model, int32_t id) {
  std::vector<ShownS> shown;
  for (int32_t child : model.item(id).children)
    shown.push_back({model.item(child).text, model.item(child).image, model.item(child).children.size()});
  return shown;
}

// The child of id whose text starts with prefix; -1 when none.
int32_t find_child(const SceneTreeModel& model, int32_t id, const std::string& prefix) {
  // rfind with position 0 matches only at the start of the text. The first match wins, so callers
  // use a prefix that is unique among the children.
  for (int32_t child : model.item(id).children)
    if (model.item(child).text.rfind(prefix, 0) == 0) return child;
  return -1;
}

// Builds the size suffix that the tree puts after an object's name, from that object's own record
// alone: a node's children are not counted.
std::string kb(Object* object) {
  char text[32];
  std::snprintf(text, sizeof text, "[%0.2fkb]", object->StreamBytes() / 1024.0);
  return text;
}

class SceneTree : public ::testing::Test {
 protected:
  // Item texts begin with class names such as "Node" and "TriMesh".
  static void SetUpTestSuite() { register_scene_graph_classes(); }
  void SetUp() override {
    // The quad is kept apart from the root because tests need it for the expected text of its
    // item, and one uses it as the top of a tree.
    quad_ = make_scene::ColoredQuad("Quad", 1, ColorRGB(1, 0, 0));
    root_ = make_scene::Group("Root", {quad_.Get()});
  }
  CountedRef<TriMesh> quad_;
  CountedRef<Node> root_;
};

TEST_F(SceneTree, ItemsOpenLazilyWithTheirBasePartsAtOnce) {
  SceneTreeModel model("scene.kvo", root_.Get());
  EXPECT_EQ(model.item(0).text, "scene.kvo");
  EXPECT_EQ(model.item(0).image, kImageFile);
  ASSERT_EQ(model.item(0).children.size(), 1u);
  const int32_t root = model.item(0).children[0];
  const std::string root_text = "Node <Root> " + kb(root_.Get());
  EXPECT_EQ(model.item(root).text, root_text);
  EXPECT_EQ(model.item(root).image, kImageNode);
  // A closed item has a single "Dummy" child, which stands in for its contents until expand
  // replaces it.
  ASSERT_EQ(children_of(model, root).size(), 1u);
  EXPECT_EQ(children_of(model, root)[0].text, "Dummy");

  // Opening: the node's lines, its base part in full, its child behind a placeholder.
  ASSERT_TRUE(model.expand(root));
  const std::vector<ShownS> shown = children_of(model, root);
  // Three lines of the node's own, one item for its base part and one for its child.
  ASSERT_EQ(shown.size(), 5u);
  const struct {
    std::string text;
    int32_t image;
  } expected[] = {{"quantity = 1", kImageValue},
                  {"used = 1", kImageValue},
                  {"grow by = 1", kImageValue},
                  {"Spatial <Root> " + kb(root_.Get()), kImageObject},
                  {"TriMesh <Quad> " + kb(quad_.Get()), kImageGeometry}};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, expected[i].text) << i;
    EXPECT_EQ(shown[i].image, expected[i].image) << i;
  }
  const int32_t spatial = find_child(model, root, "Spatial");
  // The Spatial item was never expanded and yet has its contents, and its null pending shows that
  // nothing is left to open: a base part is filled in together with the object it belongs to.
  EXPECT_GT(model.item(spatial).children.size(), 3u);
  EXPECT_EQ(model.item(spatial).pending, nullptr);
  const int32_t object = find_child(model, spatial, "Object <Root>");
  ASSERT_GE(object, 0);
  EXPECT_EQ(children_of(model, object).size(), 3u);
  // Only the start is compared, since the rest of this line varies between runs.
  EXPECT_EQ(children_of(model, object)[0].text.rfind("this = ", 0), 0u);
  const int32_t mesh = find_child(model, root, "TriMesh");
  ASSERT_EQ(children_of(model, mesh).size(), 1u);
  EXPECT_EQ(children_of(model, mesh)[0].text, "Dummy");

  ASSERT_TRUE(model.expand(mesh));
  // The first child is now a real line, and no placeholder remains among the others.
  EXPECT_EQ(children_of(model, mesh)[0].text, "triangle quantity = 2");
  EXPECT_EQ(find_child(model, mesh, "Dummy"), -1);
  const int32_t geometry = find_child(model, mesh, "Geometry <Quad>");
  ASSERT_GE(geometry, 0);
  EXPECT_EQ(model.item(geometry).image, kImageGeometry);
  // Each item opens once; lines open nothing.
  EXPECT_FALSE(model.expand(mesh));
  EXPECT_FALSE(model.expand(find_child(model, mesh, "triangle")));
  // Ids on either side of the valid range, -1 and item_count(), are refused without harm to the
  // model.
  EXPECT_FALSE(model.expand(-1));
  EXPECT_FALSE(model.expand(model.item_count()));
}

TEST_F(SceneTree, TheObjectPartKeepsItsListsForLater) {
  // The effect list below a mesh's Spatial part, and the effect's own parts.
  SceneTreeModel model("scene.kvo", quad_.Get());
  // The mesh is the top object here, so its item sits directly below the file item.
  const int32_t mesh = model.item(0).children[0];
  ASSERT_TRUE(model.expand(mesh));
  // Only the mesh has been expanded. Geometry and the Spatial part inside it are reached without
  // further calls, as base parts open along with their object.
  const int32_t geometry = find_child(model, mesh, "Geometry");
  const int32_t spatial = find_child(model, geometry, "Spatial");
  const int32_t effects = find_child(model, spatial, "Effect States");
  ASSERT_GE(effects, 0);
  EXPECT_EQ(model.item(effects).image, kImageValue);
  // The effect list does not open with the base part that holds it: it keeps a placeholder and
  // needs its own expand.
  EXPECT_EQ(children_of(model, effects)[0].text, "Dummy");
  ASSERT_TRUE(model.expand(effects));
  const int32_t effect = find_child(model, effects, "EffectModel");
  ASSERT_GE(effect, 0);
  EXPECT_EQ(model.item(effect).image, kImageEffect);
}

TEST(SceneTreeImages, TenPicturesOfTheirSize) {
  const platform::TreeDialogImage* images = scene_tree_images();
  for (int32_t i = 0; i < kSceneTreeImageCount; ++i) {
    EXPECT_EQ(images[i].width, 16);
    EXPECT_EQ(images[i].height, 15);
    // Stops the test on a null picture, because the comparison below reads 16 * 15 * 3 = 720 bytes
    // from each.
    ASSERT_NE(images[i].rgb, nullptr);
  }
  // Tellable apart: no two alike.
  for (int32_t i = 0; i < kSceneTreeImageCount; ++i)
    for (int32_t j = i + 1; j < kSceneTreeImageCount; ++j)
      EXPECT_NE(std::vector<uint8_t>(images[i].rgb, images[i].rgb + 16 * 15 * 3),
                std::vector<uint8_t>(images[j].rgb, images[j].rgb + 16 * 15 * 3))
          << i << " " << j;
}

using test_support::run_bash;

// Filled by the observer and read once the window has closed.
std::vector<platform::TreeDialogShown> shown_windows;
std::vector<std::string> shown_texts;
// Title and choice are also copied into strings of their own, so the later comparison does not
// depend on memory that belongs to the dialog.
void record_shown(const platform::TreeDialogShown& shown) {
  shown_windows.push_back(shown);
  shown_texts.push_back(std::string(shown.title) + "|" + shown.choice);
}

TEST_F(SceneTree, TheWindowShowsTheTreeAndClosesWithEscape) {
  // The observer is set before the window opens and taken off again after it has closed, so no
  // other test is recorded.
  platform::set_tree_dialog_observer(record_shown);
  // The window is found by its title and left as a user would.
  std::thread user([] {
    // Runs on a second thread because the window must be closed while show_scene_tree is still
    // busy showing it. The search gives up after 20 seconds, and without a window the script exits
    // with 1, which fails the expectation. The short sleep and the focus step come before the key,
    // so that Escape reaches this window.
    EXPECT_EQ(run_bash("w=$(timeout 20 xdotool search --sync --onlyvisible --name '^tree-test.kvo$' | head -n 1); "
                       "[ -n \"$w\" ] || exit 1; sleep 0.5; xdotool windowfocus --sync \"$w\"; xdotool key Escape"),
              0);
  });
  EXPECT_TRUE(show_scene_tree("tree-test.kvo", root_.Get()));
  user.join();
  platform::set_tree_dialog_observer(nullptr);
  // Exactly one window may have been reported; the element read below depends on it.
  ASSERT_EQ(shown_texts.size(), 1u);
  EXPECT_EQ(shown_texts[0], "tree-test.kvo|Scene Graph Tree");
  // The file item, the root's item and its placeholder.
  EXPECT_EQ(shown_windows[0].items, 3);
}

}  // namespace
