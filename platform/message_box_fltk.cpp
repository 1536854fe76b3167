#include "platform/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/display.h"

namespace platform {
namespace {

std::mutex recorder_lock;
MessageBoxRecorder recorder;  // guarded by recorder_lock

}  // namespace

void message_box_to_stderr(const char* caption, const char* text) {
  std::string line = caption ? caption : "";
  line += ": ";
  line += text ? text : "";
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
  // FLTK ends the process when it cannot open a display, so ask first.
  if (!display_available()) {
    message_box_to_stderr(caption, text);
    return;
  }
  fl_message_title(caption ? caption : "");
  Fl_Widget* box = fl_message_icon();
  if (icon == BoxIcon::none) box->hide();
  // The text goes in as an argument: '%' in names must not act as a format.
  if (icon == BoxIcon::warning || icon == BoxIcon::error)
    fl_alert("%s", text ? text : "");
  else
    fl_message("%s", text ? text : "");
  box->show();
}

}  // namespace platform
