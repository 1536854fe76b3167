#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/loading.h"
#include "app/setup_dialog.h"
#include "app/shell_state.h"
#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "tests/support/run_bash.h"
#include "tests/support/temp_folder.h"

using namespace platform;

extern char** environ;

namespace {

// What the real dialog showed after each message the procedure handled.
struct SeenS {
  uint32_t message;
  int control;
  bool checked, list_enabled;
  int selection;
};
std::vector<SeenS> seen;

bool recording_proc(DialogControls* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const bool result = setup_dialog_proc(dialog, message, wparam, lparam);
  seen.push_back({message, int(wparam & 0xFFFF), dialog->is_checked(CONTROL_FULLSCREEN),
                  dialog->is_enabled(CONTROL_RESOLUTION), dialog->selected_item(CONTROL_RESOLUTION)});
  return result;
}

using test_support::run_bash;

// The input methods the toolkit opens, counted on the way to Xlib's own.
int input_methods_opened = 0;

}  // namespace

// Xlib's XOpenIM(Display*, XrmDatabase, char*, char*), its types opaque here.
extern "C" void* XOpenIM(void* display, void* database, char* name, char* class_name) {
  ++input_methods_opened;
  using Open = void* (*)(void*, void*, char*, char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenIM"));
  return real ? real(display, database, name, class_name) : nullptr;
}

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Drives the window named title with xdotool from another thread; the
// commands get the window's ID as $w.
std::thread drive(const std::string& title, const std::string& commands) {
  const std::string script = "w=$(timeout 20 xdotool search --sync --onlyvisible --name '^" + title +
                             "$' | head -n 1); [ -n \"$w\" ] || exit 1; sleep 0.6; " + commands;
  return std::thread([script] { EXPECT_EQ(run_bash(script), 0) << script; });
}

// Pixel positions inside the 300 x 210 dialog.
const std::string kClickFullscreen = "xdotool mousemove --window $w 10 196 click 1; sleep 0.5; ";
const std::string kClickOk = "xdotool mousemove --window $w 190 195 click 1; ";
const std::string kClickCancel = "xdotool mousemove --window $w 262 195 click 1; ";

class SetupDialogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_state() = ShellStateS{};
    seen.clear();
  }
};

TEST_F(SetupDialogWindow, UncheckingDisablesTheListAndOkStores) {
  std::thread driver = drive("Quenbrath", kClickFullscreen + kClickFullscreen + kClickFullscreen + kClickOk);
  const int result = run_setup_dialog({}, recording_proc);
  driver.join();
  EXPECT_EQ(result, CONTROL_OK);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].message, init_dialog_message);
  EXPECT_TRUE(seen[0].checked);
  EXPECT_TRUE(seen[0].list_enabled);
  EXPECT_EQ(seen[0].selection, 3);
  const bool expected_enabled[] = {false, true, false};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[size_t(1 + i)].control, CONTROL_FULLSCREEN);
    EXPECT_EQ(seen[size_t(1 + i)].list_enabled, expected_enabled[i]) << i;
    EXPECT_EQ(seen[size_t(1 + i)].checked, expected_enabled[i]) << i;
  }
  EXPECT_EQ(seen[4].control, CONTROL_OK);
  EXPECT_FALSE(shell_state().fullscreen);
  EXPECT_EQ(shell_state().resolution_index, 3);
}

TEST_F(SetupDialogWindow, CancelButtonAndEscapeEndWithCancel) {
  for (const std::string& how :
       {kClickCancel, std::string("xdotool windowfocus --sync $w; xdotool key Escape; ")}) {
    seen.clear();
    std::thread driver = drive("Quenbrath", how);
    const int result = run_setup_dialog({}, recording_proc);
    driver.join();
    EXPECT_EQ(result, CONTROL_CANCEL) << how;
    EXPECT_EQ(shell_state().resolution_index, 3);
  }
}

// The dialog's waiting work: run once, with the dialog on screen; it closes
// the dialog here, as a click would.
DialogControls* waiting_dialog = nullptr;
int waits = 0, opened_at_wait = 0;
bool dialog_shown_at_wait = false;

bool keeping_proc(DialogControls* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == init_dialog_message) waiting_dialog = dialog;
  return setup_dialog_proc(dialog, message, wparam, lparam);
}

void close_while_waiting() {
  ++waits;
  opened_at_wait = input_methods_opened;
  dialog_shown_at_wait = run_bash("xdotool search --onlyvisible --name '^Quenbrath$' >/dev/null") == 0;
  waiting_dialog->end_dialog(CONTROL_CANCEL);
}

// The work given to the dialog runs once it shows. Its closing opens no input
// method, neither at once nor at the toolkit's next wait (the second
// dialog's): the toolkit answers the notice of a window it no longer knows
// with one, about 12 ms of compose-table parsing after OK.
TEST_F(SetupDialogWindow, WaitingWorkRunsOnceShownAndTheCloseOpensNoInputMethod) {
  waits = 0;
  EXPECT_EQ(run_setup_dialog({}, keeping_proc, close_while_waiting), CONTROL_CANCEL);
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(dialog_shown_at_wait);
  EXPECT_GT(opened_at_wait, 0) << "the toolkit's own input method, with its display, was not counted";
  const int opened_before_close = opened_at_wait;
  EXPECT_EQ(run_setup_dialog({}, keeping_proc, close_while_waiting), CONTROL_CANCEL);
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(opened_at_wait, opened_before_close);
}

// The "Fullscreen" label ends clear of the resolution list: the strip of the
// dialog just left of the list, over the list's height, is one plain colour.
TEST_F(SetupDialogWindow, FullscreenLabelStopsShortOfTheList) {
  const test_support::TempFolder folder;
  const std::string shot = folder.file("setup_dialog.png");
  std::thread driver = drive("Quenbrath", "import -window $w '" + shot + "' && " + kClickCancel);
  EXPECT_EQ(run_setup_dialog({}, setup_dialog_proc), CONTROL_CANCEL);
  driver.join();
  // The list starts at x 73; its rows are 184 to 204.
  EXPECT_EQ(run_bash("test \"$(convert '" + shot + "' -crop 3x21+70+184 +repage -format %k info:)\" = 1"), 0)
      << "the label reaches into the list";
}

// A text ending in line breaks shows in a box no taller than the text
// without them: the breaks add no blank lines.
TEST(MessageBoxWindow, TrailingLineBreaksAddNoBlankLines) {
  struct Case {
    const char* with_breaks;
    const char* without;
  } cases[] = {{"Loading file failed.\n\n", "Loading file failed."},
               {"Loading file failed.\n\nFollowing error occured:\nA message\n",
                "Loading file failed.\n\nFollowing error occured:\nA message"}};
  const test_support::TempFolder folder;
  const std::string size_file = folder.file("box_height.txt");
  auto height = [&](const char* text) {
    std::thread driver = drive("Load Error", "xdotool getwindowgeometry $w | awk '/Geometry/ {split($2, s, \"x\"); print s[2]}' >'" +
                                                 size_file + "'; xdotool windowfocus --sync $w; xdotool key Return");
    message_box("Load Error", text, BoxIcon::error);
    driver.join();
    return std::atoi(read_text(size_file).c_str());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.without);
    const int without = height(c.without);
    EXPECT_GT(without, 0);
    EXPECT_EQ(height(c.with_breaks), without);
  }
}

TEST(LoadingDialogWindow, ShowsBoxesForTheMainThreadAndEndsOnQuit) {
  shell_state() = ShellStateS{};
  ASSERT_TRUE(start_loading_thread());
  reset_progress(3);
  for (int i = 0; i < 4; ++i) progress_callback(0.0f);
  {
    // The loading dialog is up; the box the main thread asks for is shown by
    // the loading thread, and this thread waits until Return closes it.
    std::thread driver = drive("Load Error", "xdotool windowfocus --sync $w; xdotool key Return");
    run_bash("timeout 20 xdotool search --sync --onlyvisible --name '^Quenbrath$' >/dev/null");
    message_box("Load Error", "a file failed to load", BoxIcon::warning);
    driver.join();
  }
  stop_loading_thread();
  EXPECT_EQ(shell_state().loading_thread.id, 0u);
  EXPECT_NE(run_bash("xdotool search --onlyvisible --name '^Quenbrath$' >/dev/null"), 0)
      << "the loading dialog is gone with its thread";
}

}  // namespace
