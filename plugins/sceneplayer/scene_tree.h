// "Scene Graph Tree": a scene's dump tree as the items of a tree view,
// without any toolkit. The root item shows the file name; below it each dump
// node becomes an item with its first line as text (an object's part with
// its stream size, "[..kb]"); a type name loses its "Ovk" prefix and gets a
// class image, other lines a value image; further lines become leaf items.
// A node's base-class part is inserted at once, its other children only
// when their item is opened: until then they hold one "Dummy" child.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tree_dialog.h"

class DumpTree;
class Object;

namespace sceneplayer {

// The ten images of the tree.
enum SceneTreeImageE : int32_t {
  kImageFile,
  kImageObject,
  kImageNode,
  kImageGeometry,
  kImageCamera,
  kImageLight,
  kImageRenderState,
  kImageController,
  kImageEffect,
  kImageValue,
  kSceneTreeImageCount
};

class SceneTreeModel final : public platform::TreeDialogSource {
 public:
  struct ItemS {
    std::string text;
    int32_t image;
    int32_t parent;
    std::vector<int32_t> children;
    // The dump node whose contents the item shows once opened; null when
    // they are in place.
    DumpTree* pending = nullptr;
  };

  SceneTreeModel(const char* file_name, Object* root);
  ~SceneTreeModel();
  SceneTreeModel(const SceneTreeModel&) = delete;
  SceneTreeModel& operator=(const SceneTreeModel&) = delete;

  const ItemS& item(int32_t id) const { return items_[size_t(id)]; }
  // Items made so far, the removed placeholders included.
  int32_t item_count() const { return int32_t(items_.size()); }
  // Replaces the item's "Dummy" by the contents of its dump node; false
  // when the item has none waiting.
  bool expand(int32_t id);

  // The dialog's view.
  int root() override { return 0; }
  const char* text(int id) override { return items_[size_t(id)].text.c_str(); }
  int image(int id) override { return items_[size_t(id)].image; }
  int child_count(int id) override { return int(items_[size_t(id)].children.size()); }
  int child(int id, int index) override { return items_[size_t(id)].children[size_t(index)]; }
  void opening(int id) override { expand(id); }

 private:
  int32_t add_item(int32_t parent, std::string text, int32_t image);
  // An item for the node: its contents at once, or behind a placeholder.
  void insert_node(int32_t parent, DumpTree* node, bool at_once);
  void insert_contents(int32_t id, DumpTree* node);

  std::vector<ItemS> items_;
  // Holds the root object's dump tree as its child, so that every node
  // expands in place.
  std::unique_ptr<DumpTree> dump_;
};

// The ten 16 x 15 pictures, 24-bit.
const platform::TreeDialogImage* scene_tree_images();

// The modal window: the file name as title, the choice "Scene Graph Tree",
// the tree below. False without a display.
bool show_scene_tree(const char* file_name, Object* root);

}  // namespace sceneplayer
