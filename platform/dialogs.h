// The player's two small dialogs, setup and loading, laid out on one template:
// 200 x 120 dialog units of 1.5 x 1.75 pixels (300 x 210), a picture over the
// top 300 x 167. The setup dialog talks to a procedure that knows no toolkit;
// the loading dialog runs on its own thread as the toolkit's only user there.
#pragma once
#include <cstdint>

namespace platform {

// Control IDs shared by both dialogs.
enum DialogControlE : int {
  CONTROL_OK = 1,
  CONTROL_CANCEL = 2,
  CONTROL_PICTURE = 103,
  CONTROL_FULLSCREEN = 1000,
  CONTROL_RESOLUTION = 1003,
  CONTROL_WWW = 1008,
  CONTROL_PROGRESS = 1009,
};

// Messages a dialog procedure receives. A command carries the control ID in
// the low 16 bits of wparam and a notification code (0 for a click) above.
inline constexpr uint32_t init_dialog_message = 0x0110;
inline constexpr uint32_t command_message = 0x0111;

inline constexpr uintptr_t make_command(int control, int notification = 0) {
  return (uintptr_t(uint16_t(notification)) << 16) | uint16_t(control);
}

// What a procedure can do to its dialog. Unknown control IDs are ignored.
class DialogControls {
 public:
  virtual void set_title(const char* text) = 0;
  virtual void set_checked(int control, bool checked) = 0;
  virtual bool is_checked(int control) = 0;
  // Inserts at position (appends past the end).
  virtual void insert_item(int control, int position, const char* text) = 0;
  // -1 clears the selection.
  virtual void select_item(int control, int index) = 0;
  // -1 when nothing is selected.
  virtual int selected_item(int control) = 0;
  virtual void set_enabled(int control, bool enabled) = 0;
  virtual bool is_enabled(int control) = 0;
  // Ends a modal dialog with this result once the procedure returns.
  virtual void end_dialog(int result) = 0;

 protected:
  ~DialogControls() = default;
};

using DialogProc = bool (*)(DialogControls* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// A PNG picture held in memory; empty (null) shows a blank picture.
struct DialogPicture {
  const unsigned char* png = nullptr;
  uint32_t size = 0;
};

// Shows the setup dialog modally on the calling thread: proc gets the
// initialisation, then a command per click. Closing the window counts as
// the Cancel button. Answers the result passed to end_dialog; -1 when there
// is no display or the dialog cannot be shown. while_waiting, when given,
// runs once on the calling thread after the dialog is first drawn, in the
// time the user takes to choose.
int run_setup_dialog(const DialogPicture& picture, DialogProc proc, void (*while_waiting)() = nullptr);

// The loading dialog's thread body: shows the dialog titled title and waits
// on the toolkit and the thread's message queue together until the quit
// message, whose wparam it answers. progress_message sets the bar to wparam
// (0..100, clamped); message boxes that other threads ask for meanwhile are
// shown here. Without a display it only serves its queue.
uint32_t run_loading_dialog(const DialogPicture& picture, const char* title, uint32_t progress_message);

}  // namespace platform
