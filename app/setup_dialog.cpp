/*
 * Fills the setup dialog, reacts to its controls and, on OK, copies the choices into the shared
 * shell state.
 */
#include "app/setup_dialog.h"

#include "app/open_url.h"
#include "app/shell_state.h"

using namespace platform;

ResolutionS resolution_for_index(int index) {
  if (index < 0 || index >= kResolutionCount) return kResolutions[2];
  return kResolutions[index];
}

bool setup_dialog_proc(DialogControls* dialog, uint32_t message, uintptr_t wparam, intptr_t) {
  ShellStateS& state = shell_state();
  if (message == init_dialog_message) {
    dialog->set_checked(CONTROL_FULLSCREEN, true);
    dialog->set_title("Quenbrath");
    // Items go in at their table index, so the list's selection can be used directly as an index
    // into kResolutions.
    for (int i = 0; i < kResolutionCount; ++i) dialog->insert_item(CONTROL_RESOLUTION, i, kResolutions[i].text);
    dialog->select_item(CONTROL_RESOLUTION, state.resolution_index);
    dialog->set_enabled(CONTROL_RESOLUTION, true);
    return true;
  }
  // The high half of wparam must be 0 and the low half is the control's id; 0x10001, for example,
  // is ignored.
  if (message != command_message || (wparam >> 16) != 0) return false;
  switch (int(wparam & 0xFFFF)) {
    case CONTROL_FULLSCREEN:
      // The resolution list can be used only while the fullscreen box is checked.
      dialog->set_enabled(CONTROL_RESOLUTION, dialog->is_checked(CONTROL_FULLSCREEN));
      break;
    case CONTROL_OK:
      state.fullscreen = dialog->is_checked(CONTROL_FULLSCREEN);
      // Stored without a range check; resolution_for_index handles values outside the table.
      state.resolution_index = dialog->selected_item(CONTROL_RESOLUTION);
      dialog->end_dialog(CONTROL_OK);
      break;
    case CONTROL_CANCEL:
      dialog->end_dialog(CONTROL_CANCEL);
      break;
    case CONTROL_WWW:
      open_url(kWebPage, 0);
      break;
    default:
      break;
  }
  return false;
}
