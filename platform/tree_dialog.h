// A modal window with a one-entry choice at the top and an expandable tree
// below it, as the scene importer shows a scene. The tree comes from a
// source that may add an item's children only when it is opened. Without a
// display nothing is shown and the answer is false.
#pragma once
#include <cstdint>

namespace platform {

class TreeDialogSource {
 public:
  virtual int root() = 0;
  virtual const char* text(int item) = 0;
  // An index into the dialog's images, or -1 for none.
  virtual int image(int item) = 0;
  virtual int child_count(int item) = 0;
  virtual int child(int item, int index) = 0;
  // The item is being opened: its children may change.
  virtual void opening(int item) = 0;

 protected:
  ~TreeDialogSource() = default;
};

// A picture of 24-bit RGB pixels, rows top first.
struct TreeDialogImage {
  const uint8_t* rgb;
  int width;
  int height;
};

// What the window showed once it was up: for tests.
struct TreeDialogShown {
  const char* title;
  const char* choice;
  int items;  // items in the tree then, the root's included
};
using TreeDialogObserver = void (*)(const TreeDialogShown& shown);
// Null: none. Called once per window, right after it is shown.
void set_tree_dialog_observer(TreeDialogObserver observer);

// Closed with Escape or by closing the window; the answer is then true.
bool show_tree_dialog(const char* title, const char* choice, TreeDialogSource& source, const TreeDialogImage* images,
                      int image_count);

}  // namespace platform
