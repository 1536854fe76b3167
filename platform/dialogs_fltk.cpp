#include "platform/dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/quit_signals.h"
#include "platform/thread.h"

namespace platform {
namespace {

constexpr int kWidth = 300, kHeight = 210;  // 200 x 120 dialog units
constexpr int kFontSize = 11;               // 8 points
constexpr int kComboHeight = 12;            // closed drop-down list, in dialog units

struct Units {
  int x, y, w, h;
};

// Dialog units to pixels: the edges are rounded outward so that the picture
// covers the whole top of the dialog.
void place(Fl_Widget* widget, Units u) {
  const int x0 = int(std::floor(u.x * 1.5)), y0 = int(std::floor(u.y * 1.75));
  const int x1 = int(std::ceil((u.x + u.w) * 1.5)), y1 = int(std::ceil((u.y + u.h) * 1.75));
  widget->resize(x0, y0, x1 - x0, y1 - y0);
}

// The check box's glyph and its margins take about the label's size plus
// this many pixels before the label's text.
constexpr int kCheckGlyphExtra = 4;
constexpr int kLabelGap = 3;  // kept clear between a label and the control after it

// The template gives the check box little width beside its label: the label's
// font gets smaller until the label stops short of the box's right edge, so
// it does not run into the list next to it.
void fit_check_label(Fl_Check_Button* box) {
  fl_open_display();
  int size = box->labelsize();
  for (; size > 6; --size) {
    fl_font(box->labelfont(), size);
    if (fl_width(box->label()) + size + kCheckGlyphExtra + kLabelGap <= box->w()) break;
  }
  box->labelsize(size);
}

struct Layout {
  Units fullscreen, combo, www;
};

constexpr Layout kSetupLayout{{1, 107, 47, 10}, {49, 105, 50, kComboHeight}, {57, 104, 46, 15}};
constexpr Layout kLoadingLayout{{2, 107, 47, 10}, {53, 105, 46, kComboHeight}, {49, 104, 54, 15}};

class FltkDialog final : public DialogControls {
 public:
  FltkDialog(const DialogPicture& picture, const Layout& layout) {
    window_ = std::make_unique<Fl_Window>(kWidth, kHeight);
    window_->begin();
    picture_box_ = new Fl_Box(0, 0, 1, 1);
    place(picture_box_, {0, 0, 200, 95});
    picture_box_->box(FL_NO_BOX);
    if (picture.png && picture.size > 0) {
      image_ = std::make_unique<Fl_PNG_Image>(nullptr, picture.png, int(picture.size));
      if (image_->fail() == 0) picture_box_->image(image_.get());
    }
    fullscreen_ = new Fl_Check_Button(0, 0, 1, 1, "Fullscreen");
    place(fullscreen_, layout.fullscreen);
    ok_ = new Fl_Button(0, 0, 1, 1, "Zorq :)");
    ok_->shortcut(FL_Enter);  // the default button
    place(ok_, {105, 104, 46, 15});
    combo_ = new Fl_Choice(0, 0, 1, 1);
    place(combo_, layout.combo);
    cancel_ = new Fl_Button(0, 0, 1, 1, "PasZorq :(");
    place(cancel_, {153, 104, 46, 15});
    www_ = new Fl_Button(0, 0, 1, 1, "www");
    place(www_, layout.www);
    www_->hide();
    progress_ = new Fl_Progress(0, 0, 1, 1);
    place(progress_, {0, 95, 199, 9});
    progress_->minimum(0);
    progress_->maximum(100);
    progress_->value(0);
    progress_->selection_color(FL_BLUE);
    window_->end();
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(fullscreen_), static_cast<Fl_Widget*>(ok_),
                         static_cast<Fl_Widget*>(combo_), static_cast<Fl_Widget*>(cancel_),
                         static_cast<Fl_Widget*>(www_)}) {
      w->labelsize(kFontSize);
    }
    combo_->textsize(kFontSize);
    fit_check_label(fullscreen_);
    window_->position((Fl::w() - kWidth) / 2, (Fl::h() - kHeight) / 2);
  }

  Fl_Window* window() { return window_.get(); }

  // Routes clicks and the window's close to proc.
  void connect(DialogProc proc) {
    proc_ = proc;
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(fullscreen_), static_cast<Fl_Widget*>(ok_),
                         static_cast<Fl_Widget*>(combo_), static_cast<Fl_Widget*>(cancel_),
                         static_cast<Fl_Widget*>(www_)}) {
      w->callback(on_control, this);
    }
    window_->callback(on_close, this);
  }

  void send(uint32_t message, uintptr_t wparam) {
    if (proc_) proc_(this, message, wparam, 0);
  }

  bool ended() const { return ended_; }
  int result() const { return result_; }

  void disable_all_but_picture_and_progress() {
    for (Fl_Widget* w : {static_cast<Fl_Widget*>(fullscreen_), static_cast<Fl_Widget*>(ok_),
                         static_cast<Fl_Widget*>(combo_), static_cast<Fl_Widget*>(cancel_),
                         static_cast<Fl_Widget*>(www_)}) {
      w->deactivate();
    }
  }

  void set_progress(uintptr_t percent) { progress_->value(float(percent > 100 ? 100 : percent)); }

  void set_title(const char* text) override { window_->copy_label(text ? text : ""); }
  void set_checked(int control, bool checked) override {
    if (control == CONTROL_FULLSCREEN) fullscreen_->value(checked ? 1 : 0);
  }
  bool is_checked(int control) override { return control == CONTROL_FULLSCREEN && fullscreen_->value() != 0; }
  void insert_item(int control, int position, const char* text) override {
    if (control != CONTROL_RESOLUTION || !text) return;
    const int count = combo_->size() > 0 ? combo_->size() - 1 : 0;
    combo_->insert(position < 0 || position > count ? count : position, text, 0, nullptr);
  }
  void select_item(int control, int index) override {
    if (control != CONTROL_RESOLUTION) return;
    const int count = combo_->size() > 0 ? combo_->size() - 1 : 0;
    if (index >= 0 && index < count)
      combo_->value(index);
    else
      combo_->value(static_cast<const Fl_Menu_Item*>(nullptr));
  }
  int selected_item(int control) override { return control == CONTROL_RESOLUTION ? combo_->value() : -1; }
  void set_enabled(int control, bool enabled) override {
    Fl_Widget* w = widget(control);
    if (!w) return;
    if (enabled)
      w->activate();
    else
      w->deactivate();
  }
  bool is_enabled(int control) override {
    Fl_Widget* w = widget(control);
    return w && w->active();
  }
  void end_dialog(int result) override {
    ended_ = true;
    result_ = result;
  }

 private:
  Fl_Widget* widget(int control) {
    switch (control) {
      case CONTROL_OK: return ok_;
      case CONTROL_CANCEL: return cancel_;
      case CONTROL_PICTURE: return picture_box_;
      case CONTROL_FULLSCREEN: return fullscreen_;
      case CONTROL_RESOLUTION: return combo_;
      case CONTROL_WWW: return www_;
      case CONTROL_PROGRESS: return progress_;
      default: return nullptr;
    }
  }

  static void on_control(Fl_Widget* w, void* self) {
    auto* dialog = static_cast<FltkDialog*>(self);
    int id = 0;
    for (int control : {CONTROL_FULLSCREEN, CONTROL_OK, CONTROL_RESOLUTION, CONTROL_CANCEL, CONTROL_WWW})
      if (dialog->widget(control) == w) id = control;
    // Picking a list entry is a selection change, not a click.
    dialog->send(command_message, make_command(id, id == CONTROL_RESOLUTION ? 1 : 0));
  }
  static void on_close(Fl_Widget*, void* self) {
    auto* dialog = static_cast<FltkDialog*>(self);
    dialog->send(command_message, make_command(CONTROL_CANCEL));
    if (!dialog->ended_) dialog->end_dialog(CONTROL_CANCEL);
  }

  std::unique_ptr<Fl_Window> window_;
  std::unique_ptr<Fl_PNG_Image> image_;
  Fl_Box* picture_box_ = nullptr;
  Fl_Check_Button* fullscreen_ = nullptr;
  Fl_Button* ok_ = nullptr;
  Fl_Choice* combo_ = nullptr;
  Fl_Button* cancel_ = nullptr;
  Fl_Button* www_ = nullptr;
  Fl_Progress* progress_ = nullptr;
  DialogProc proc_ = nullptr;
  bool ended_ = false;
  int result_ = 0;
};

// Makes the window go away on the server now, before the caller opens others.
// Its destruction's notice is taken out of the queue unread: the toolkit
// answers the notice of a window it no longer knows by opening and closing
// an input method (about 12 ms of compose-table parsing), which would stand
// between OK and the first frame.
void close_window(Fl_Window* window) {
  const Window id = window->shown() ? fl_xid(window) : 0;
  window->hide();
  Fl::flush();
  XSync(fl_display, False);
  XEvent notice;
  while (id && XCheckTypedWindowEvent(fl_display, id, DestroyNotify, &notice)) {
  }
  Fl::check();
}

// One pipe for the process: a post to the loading thread writes a byte, so
// the toolkit's wait wakes for queue messages as it does for X events. Never
// closed, so a late wake only fills a pipe nobody reads.
int wake_pipe[2] = {-1, -1};

void wake_loading_thread(void*) {
  const char byte = 1;
  if (wake_pipe[1] >= 0) (void)!write(wake_pipe[1], &byte, 1);
}

void drain_wake_pipe(int fd, void*) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

bool open_wake_pipe() {
  if (wake_pipe[0] >= 0) return true;
  return pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

// Serves one queue message; true when it was the quit message.
bool serve(const Message& m, uint32_t progress_message, FltkDialog* dialog) {
  if (m.message == quit_message) return true;
  if (m.message == progress_message) {
    if (dialog) dialog->set_progress(m.wparam);
    return false;
  }
  serve_message_box_request(m);
  return false;
}

}  // namespace

int run_setup_dialog(const DialogPicture& picture, DialogProc proc, void (*while_waiting)()) {
  if (!display_available()) return -1;
  FltkDialog dialog(picture, kSetupLayout);
  dialog.connect(proc);
  dialog.send(init_dialog_message, 0);
  Fl_Window* window = dialog.window();
  window->set_modal();
  window->show();
  // Drawn on screen before anything runs behind it: what runs then holds
  // this thread, and the dialog would stand half drawn meanwhile.
  if (while_waiting) {
    window->wait_for_expose();
    Fl::flush();
  }
  // A quit signal closes the dialog as Cancel does; the wait is bounded so
  // that one arriving just before it is seen all the same.
  while (!dialog.ended() && window->shown() && !quit_signal_received()) {
    Fl::wait(0.2);
    // After the first wait, which drew the dialog; a click meanwhile waits in the queue.
    if (while_waiting && !dialog.ended() && window->shown()) {
      while_waiting();
      while_waiting = nullptr;
    }
  }
  close_window(window);
  return dialog.ended() ? dialog.result() : CONTROL_CANCEL;
}

uint32_t run_loading_dialog(const DialogPicture& picture, const char* title, uint32_t progress_message) {
  current_thread_id();
  set_message_box_thread(current_thread_id());
  Message m;
  bool quit = false;
  if (!display_available() || !open_wake_pipe()) {
    while (!quit) {
      get_message(&m);
      quit = serve(m, progress_message, nullptr);
    }
  } else {
    drain_wake_pipe(wake_pipe[0], nullptr);
    FltkDialog dialog(picture, kLoadingLayout);
    dialog.set_title(title);
    dialog.disable_all_but_picture_and_progress();
    // Neither Escape nor the window's close ends loading; the thread does.
    dialog.window()->callback([](Fl_Widget*, void*) {});
    Fl::add_fd(wake_pipe[0], FL_READ, drain_wake_pipe);
    set_message_wake(wake_loading_thread, nullptr);
    dialog.window()->show();
    while (!quit) {
      while (!quit && peek_message(&m)) quit = serve(m, progress_message, &dialog);
      if (!quit) Fl::wait(1e6);
    }
    set_message_wake(nullptr, nullptr);
    Fl::remove_fd(wake_pipe[0]);
    close_window(dialog.window());
  }
  const uint32_t exit_code = uint32_t(m.wparam);
  // No box can be forwarded here any more; show those already waiting.
  set_message_box_thread(0);
  while (peek_message(&m)) serve_message_box_request(m);
  return exit_code;
}

}  // namespace platform
