// Modal message boxes with one OK button. The caption and text are shown as
// they are (never read as a format). Without a display the box becomes the
// line "caption: text" on standard error. A recorder, when set, takes the box
// instead of the screen and standard error (tests). A quit signal caught
// (quit_signals.h) while a box is open closes it as its OK button would.
#pragma once
#include <functional>

#include "platform/thread.h"

namespace platform {

enum class BoxIcon { none, information, warning, error };

// Blocks until the box is closed. caption and text may be null (empty).
void message_box(const char* caption, const char* text, BoxIcon icon);

// The no-display form of message_box: "caption: text\n" on standard error.
void message_box_to_stderr(const char* caption, const char* text);

using MessageBoxRecorder = std::function<void(const char* caption, const char* text, BoxIcon icon)>;

// An empty recorder restores the real boxes. Not meant to change while boxes
// are being shown on other threads.
void set_message_box_recorder(MessageBoxRecorder recorder);

// While a thread is set here it alone runs the toolkit: a box asked for on any
// other thread is posted to it as box_request_message, and the asker waits
// until that thread has shown and closed it. 0 ends this; after the call no
// new request reaches the old thread, so it should serve what its queue holds.
inline constexpr uint32_t box_request_message = user_message + 0x200;
void set_message_box_thread(ThreadId id);

// Shows the box a box_request_message carries (on the calling thread) and
// lets its asker go on. False, doing nothing, for any other message.
bool serve_message_box_request(const Message& message);

}  // namespace platform
