/*
 * Drives setup_dialog_proc through a fake dialog that keeps title, check box and list in plain
 * fields, so no window is needed. Each fixture test starts from a fresh shell state and an
 * initialised dialog, sends clicks as command messages, then reads the fields and what was stored
 * in shell_state(). The choice is stored as an index, and resolution_for_index turns it into a
 * size, falling back to 640x480 outside its table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup_dialog.h"
#include "app/shell_state.h"

using namespace platform;

namespace {

// The dialog as the procedure sees it, with the state a real one would keep.
class FakeDialog final : public DialogControls {
 public:
  std::string title;
  bool checked = false;
  bool list_enabled = false;
  std::vector<std::string> items;
  int selection = -1;
  // Stays 0 until end_dialog is called; the tests read 0 as a dialog still open.
  int ended_with = 0;

  void set_title(const char* text) override { title = text; }
  void set_checked(int control, bool on) override {
    // Calls for another control are dropped, here and below, so a procedure that addresses the
    // wrong one fails the expectations.
    if (control == CONTROL_FULLSCREEN) checked = on;
  }
  bool is_checked(int control) override { return control == CONTROL_FULLSCREEN && checked; }
  void insert_item(int control, int position, const char* text) override {
    // The position must lie between 0 and the present number of items, or the iterator is invalid.
    if (control == CONTROL_RESOLUTION) items.insert(items.begin() + position, text);
  }
  void select_item(int control, int index) override {
    // An index outside the list clears the selection: with nine items 8 is kept and 9 becomes -1.
    if (control == CONTROL_RESOLUTION) selection = index >= 0 && index < int(items.size()) ? index : -1;
  }
  int selected_item(int control) override { return control == CONTROL_RESOLUTION ? selection : -1; }
  void set_enabled(int control, bool on) override {
    if (control == CONTROL_RESOLUTION) list_enabled = on;
  }
  bool is_enabled(int control) override { return control == CONTROL_RESOLUTION && list_enabled; }
  void end_dialog(int result) override { ended_with = result; }

  // A click: the check box toggles itself before its command arrives.
  bool click(int control, int notification = 0) {
    // The toggle comes first because the procedure, when it asks is_checked, must see the new
    // state.
    if (control == CONTROL_FULLSCREEN && notification == 0) checked = !checked;
    return setup_dialog_proc(this, command_message, make_command(control, notification), 0);
  }
};

class SetupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset precedes initialisation, which fills the dialog from the stored state.
    shell_state() = ShellStateS{};
    EXPECT_TRUE(setup_dialog_proc(&dialog, init_dialog_message, 0, 0));
  }
  FakeDialog dialog;
};

TEST_F(SetupDialog, InitialisationShowsFullscreenAndTheStoredSize) {
  EXPECT_EQ(dialog.title, "Quenbrath");
  EXPECT_TRUE(dialog.checked);
  EXPECT_TRUE(dialog.list_enabled);
  ASSERT_EQ(dialog.items.size(), 9u);
  EXPECT_EQ(dialog.items.front(), "400x300");
  EXPECT_EQ(dialog.items.back(), "1600x1200");
  EXPECT_EQ(dialog.items[size_t(dialog.selection)], "800x600");
  EXPECT_EQ(dialog.ended_with, 0);
}

TEST_F(SetupDialog, CheckBoxSwitchesTheListAndOkStoresTheChoice) {
  // The box starts checked, so the first click clears it and disables the list, and the second
  // restores both.
  EXPECT_FALSE(dialog.click(CONTROL_FULLSCREEN));
  EXPECT_FALSE(dialog.list_enabled);
  EXPECT_FALSE(dialog.click(CONTROL_FULLSCREEN));
  EXPECT_TRUE(dialog.list_enabled);
  dialog.selection = 6;  // chosen while enabled
  // Clearing the box disables the list but keeps its selection, so OK still stores index 6.
  dialog.click(CONTROL_FULLSCREEN);
  EXPECT_FALSE(dialog.click(CONTROL_OK));
  EXPECT_EQ(dialog.ended_with, CONTROL_OK);
  EXPECT_FALSE(shell_state().fullscreen);
  EXPECT_EQ(shell_state().resolution_index, 6);
}

TEST_F(SetupDialog, CancelStoresNothing) {
  dialog.click(CONTROL_FULLSCREEN);
  // Row 0 differs from the stored 3, so finding 3 afterwards shows that the list's choice was
  // dropped.
  dialog.selection = 0;
  EXPECT_FALSE(dialog.click(CONTROL_CANCEL));
  EXPECT_EQ(dialog.ended_with, CONTROL_CANCEL);
  EXPECT_FALSE(shell_state().fullscreen);
  EXPECT_EQ(shell_state().resolution_index, 3);
}

TEST_F(SetupDialog, NotificationsAndOtherMessagesAreIgnored) {
  EXPECT_FALSE(dialog.click(CONTROL_OK, 1));
  EXPECT_FALSE(setup_dialog_proc(&dialog, command_message, make_command(CONTROL_CANCEL, 5), 0));
  // The word is that of an OK click under another message number, so the message has to be checked
  // before the control.
  EXPECT_FALSE(setup_dialog_proc(&dialog, 0x0200, make_command(CONTROL_OK), 0));
  EXPECT_FALSE(dialog.click(4242));
  EXPECT_EQ(dialog.ended_with, 0);
  EXPECT_TRUE(dialog.list_enabled);
}

TEST(Resolution, TableAndOutOfRangeIndices) {
  // The table holds indices 0 to 8, so -1 and 9 are the nearest values outside it on either side.
  const struct {
    int index, width, height;
  } cases[] = {{0, 400, 300}, {3, 800, 600}, {7, 1280, 1024}, {8, 1600, 1200},
               {-1, 640, 480}, {9, 640, 480}, {1 << 30, 640, 480}};
  for (const auto& c : cases) {
    const ResolutionS r = resolution_for_index(c.index);
    EXPECT_EQ(r.width, c.width) << c.index;
    EXPECT_EQ(r.height, c.height) << c.index;
  }
}

TEST_F(SetupDialog, OkWithoutSelectionAsksForTheFallbackSize) {
  dialog.selection = -1;
  dialog.click(CONTROL_OK);
  // OK stores the -1 as it is; the fallback size is picked only when the index is looked up.
  EXPECT_EQ(shell_state().resolution_index, -1);
  EXPECT_EQ(resolution_for_index(shell_state().resolution_index).width, 640);
}

}  // namespace
