/*
 * Builds the dialog from stack widgets and runs a nested FLTK event loop until a callback sets
 * done in the DialogResult that both buttons and the window share.
 */
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <string>

#include "platform/display.h"
#include "platform/text_dialog.h"

namespace platform {
namespace {

struct DialogResult {
  bool done = false;
  bool ok = false;
};

// OK carries argument 1, Cancel and the window carry 0, so one callback can serve all three.
void on_button(Fl_Widget* widget, void* data) {
  auto* result = static_cast<DialogResult*>(data);
  result->ok = widget->argument() == 1;
  result->done = true;
}

}  // namespace

bool show_text_dialog(const char* title, const char* text) {
  if (!display_available()) return false;
  std::string shown;
  // "a\r\nb" becomes "a\nb"; a null text is shown as an empty one.
  for (const char* p = text ? text : ""; *p; ++p)
    if (*p != '\r') shown += *p;

  DialogResult result;
  Fl_Window window(420, 360, title ? title : "");
  Fl_Text_Buffer buffer;
  buffer.text(shown.c_str());
  Fl_Text_Display display(10, 10, 400, 300);
  display.buffer(&buffer);
  Fl_Return_Button ok(230, 320, 85, 28, "OK");
  ok.argument(1);
  ok.callback(on_button, &result);
  Fl_Button cancel(325, 320, 85, 28, "Cancel");
  cancel.argument(0);
  cancel.callback(on_button, &result);
  window.callback(on_button, &result);  // closing is Cancel
  window.argument(0);
  // Widgets constructed since the window became its children by themselves; end() stops that.
  window.end();
  window.set_modal();
  window.show();
  while (!result.done && window.shown()) Fl::wait();
  window.hide();
  display.buffer(nullptr);
  return result.ok;
}

}  // namespace platform
