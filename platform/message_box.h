// Modal message boxes with one OK button. The caption and text are shown as
// they are (never read as a format). Without a display the box becomes the
// line "caption: text" on standard error. A recorder, when set, takes the box
// instead of the screen and standard error (tests).
#pragma once
#include <functional>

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

}  // namespace platform
