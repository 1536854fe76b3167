/*
 * Mirrors a TreeDialogSource into an FLTK tree inside a modal window. Each tree item keeps its
 * source ID in user_data, which is how a callback gets from the widget back to the source. The
 * whole tree that the source reports is added up front; opening an item then tells the source and
 * rebuilds that item's subtree. The nested event loop ends when on_close sets done in the shared
 * TreeWindowS.
 */
#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Tree.H>
#include <FL/Fl_Tree_Item.H>
#include <FL/Fl_Window.H>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/tree_dialog.h"

namespace platform {
namespace {

TreeDialogObserver observer = nullptr;

constexpr int kChoiceHeight = 20;

// Owns the icons, while tree items hold plain pointers to them, so it must outlive the tree.
struct TreeWindowS {
  TreeDialogSource* source;
  std::vector<std::unique_ptr<Fl_RGB_Image>> images;
  bool done = false;
};

// The pointer is only a carrier for the integer ID and must not be dereferenced.
int item_id(Fl_Tree_Item* item) { return int(reinterpret_cast<intptr_t>(item->user_data())); }

// With -1 or an index past the images the item simply gets no icon.
void set_image(TreeWindowS& window, Fl_Tree_Item* item, int id) {
  const int image = window.source->image(id);
  if (image >= 0 && size_t(image) < window.images.size()) item->usericon(window.images[size_t(image)].get());
}

// The source's children of id below item, each closed, with theirs below it.
void add_children(TreeWindowS& window, Fl_Tree* tree, Fl_Tree_Item* item, int id) {
  TreeDialogSource& source = *window.source;
  const int count = source.child_count(id);
  for (int i = 0; i < count; ++i) {
    const int child = source.child(id, i);
    Fl_Tree_Item* added = tree->add(item, source.text(child));
    if (added == nullptr) continue;
    added->user_data(reinterpret_cast<void*>(intptr_t(child)));
    set_image(window, added, child);
    // Recurses through all levels, closed ones included, so the source must report a finite tree
    // without cycles.
    add_children(window, tree, added, child);
    added->close();
  }
}

void on_tree(Fl_Widget* widget, void* data) {
  auto* tree = static_cast<Fl_Tree*>(widget);
  auto& window = *static_cast<TreeWindowS*>(data);
  Fl_Tree_Item* item = tree->callback_item();
  // The tree also calls back for selecting and closing, which must not rebuild anything.
  if (item == nullptr || tree->callback_reason() != FL_TREE_REASON_OPENED) return;
  const int id = item_id(item);
  // The source has to hear of the opening before its children are read again. Only the item's
  // children are cleared, so item itself stays valid.
  window.source->opening(id);
  tree->clear_children(item);
  add_children(window, tree, item, id);
  item->open();
  tree->redraw();
}

void on_close(Fl_Widget*, void* data) { static_cast<TreeWindowS*>(data)->done = true; }

int count_items(Fl_Tree* tree) {
  int count = 0;
  for (Fl_Tree_Item* item = tree->first(); item; item = tree->next(item)) ++count;
  return count;
}

}  // namespace

void set_tree_dialog_observer(TreeDialogObserver new_observer) { observer = new_observer; }

bool show_tree_dialog(const char* title, const char* choice, TreeDialogSource& source, const TreeDialogImage* images,
                      int image_count) {
  if (!display_available()) return false;
  TreeWindowS state{&source, {}};
  // Fl_RGB_Image does not copy the pixels, so the caller's rgb arrays must last until the window
  // is gone.
  for (int i = 0; images && i < image_count; ++i)
    state.images.push_back(std::make_unique<Fl_RGB_Image>(images[i].rgb, images[i].width, images[i].height, 3));

  Fl_Window window(420, 480, title ? title : "");
  window.color(FL_WHITE);
  Fl_Choice list(0, 0, window.w(), kChoiceHeight);
  list.add(choice ? choice : "");
  list.value(0);
  Fl_Tree tree(0, kChoiceHeight, window.w(), window.h() - kChoiceHeight);
  tree.color(FL_WHITE);
  tree.showroot(1);
  tree.root_label(source.text(source.root()));
  tree.root()->user_data(reinterpret_cast<void*>(intptr_t(source.root())));
  set_image(state, tree.root(), source.root());
  add_children(state, &tree, tree.root(), source.root());
  tree.callback(on_tree, &state);
  window.resizable(&tree);
  window.callback(on_close, &state);  // Escape and the close button
  window.end();
  window.set_modal();
  window.show();
  Fl::flush();
  // Runs before the event loop; title is passed on as given and may be null.
  if (observer) observer({title, list.text(), count_items(&tree)});
  while (!state.done && window.shown()) Fl::wait();
  window.hide();
  // Sends the hiding to the display now, since no event loop may follow.
  Fl::flush();
  return true;
}

}  // namespace platform
