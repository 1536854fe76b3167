#include "platform/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/display.h"
#include "platform/quit_signals.h"

namespace platform {
namespace {

std::mutex recorder_lock;
MessageBoxRecorder recorder;  // guarded by recorder_lock

std::mutex box_thread_lock;
ThreadId box_thread = 0;  // guarded by box_thread_lock

struct BoxRequest {
  const char* caption = nullptr;
  const char* text = nullptr;
  BoxIcon icon = BoxIcon::none;
  std::mutex lock;
  std::condition_variable shown;
  bool done = false;
};

// The text as shown: line breaks at its end would only add blank lines.
std::string shown_text(const char* text) {
  std::string shown = text ? text : "";
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

constexpr double kQuitPollSeconds = 0.05;

// A quit signal closes the open box as its OK button would: the run then goes
// on by the road the box leads to, and ends there.
void close_box_on_quit_signal(void*) {
  if (Fl_Window* box = quit_signal_received() ? Fl::modal() : nullptr) box->hide();
  Fl::repeat_timeout(kQuitPollSeconds, close_box_on_quit_signal);
}

void show_box(const char* caption, const char* text, BoxIcon icon) {
  // FLTK ends the process when it cannot open a display, so ask first.
  if (!display_available()) {
    message_box_to_stderr(caption, text);
    return;
  }
  fl_message_title(caption ? caption : "");
  Fl_Widget* box = fl_message_icon();
  if (icon == BoxIcon::none) box->hide();
  // The text goes in as an argument: '%' in names must not act as a format.
  const std::string shown = shown_text(text);
  Fl::add_timeout(kQuitPollSeconds, close_box_on_quit_signal);
  if (icon == BoxIcon::warning || icon == BoxIcon::error)
    fl_alert("%s", shown.c_str());
  else
    fl_message("%s", shown.c_str());
  Fl::remove_timeout(close_box_on_quit_signal);
  box->show();
}

// True when the toolkit thread took the box; the caller then waits for it.
bool forward_box(BoxRequest* request) {
  std::lock_guard<std::mutex> hold(box_thread_lock);
  if (box_thread == 0 || box_thread == current_thread_id()) return false;
  return post_thread_message(box_thread, box_request_message, 0, reinterpret_cast<intptr_t>(request));
}

}  // namespace

void set_message_box_thread(ThreadId id) {
  std::lock_guard<std::mutex> hold(box_thread_lock);
  box_thread = id;
}

bool serve_message_box_request(const Message& message) {
  if (message.message != box_request_message || message.lparam == 0) return false;
  auto* request = reinterpret_cast<BoxRequest*>(message.lparam);
  show_box(request->caption, request->text, request->icon);
  {
    std::lock_guard<std::mutex> hold(request->lock);
    request->done = true;
  }
  request->shown.notify_one();
  return true;
}

void message_box_to_stderr(const char* caption, const char* text) {
  std::string line = caption ? caption : "";
  line += ": ";
  line += shown_text(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void set_message_box_recorder(MessageBoxRecorder r) {
  std::lock_guard<std::mutex> hold(recorder_lock);
  recorder = std::move(r);
}

void message_box(const char* caption, const char* text, BoxIcon icon) {
  MessageBoxRecorder r;
  {
    std::lock_guard<std::mutex> hold(recorder_lock);
    r = recorder;
  }
  if (r) {
    r(caption ? caption : "", text ? text : "", icon);
    return;
  }
  BoxRequest request;
  request.caption = caption;
  request.text = text;
  request.icon = icon;
  if (forward_box(&request)) {
    std::unique_lock<std::mutex> hold(request.lock);
    request.shown.wait(hold, [&] { return request.done; });
    return;
  }
  show_box(caption, text, icon);
}

}  // namespace platform
