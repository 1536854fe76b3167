// What a device window living inside a host's window needs of X11 itself,
// below SDL: placing it in the parent, moving it there, telling whether it
// still exists, and passing its input on to the parent. The display is the
// connection SDL opened (an X11 Display*); every call traps the X errors a
// dead or foreign window raises, so none of them ends the process.
#pragma once
#include <cstdint>
#include <type_traits>

namespace platform::x11 {

// Whether the id names an existing window on the display.
bool window_exists(void* display, uint64_t window);
// Makes the window a child of the parent at (0, 0) and maps it; false when
// the parent is no window (nothing is changed then).
bool adopt_child(void* display, uint64_t child, uint64_t parent);
// Moves and sizes the child within its parent; sides below 1 become 1, as X
// has no empty window.
bool move_child(void* display, uint64_t child, int x, int y, int width, int height);
// Runs the call with X errors trapped and the connection synchronised after
// it; false when an error arrived meanwhile.
bool trapped(void* display, void (*call)(void* context), void* context);
template <class Call>
bool trapped(void* display, Call&& call) {
  using C = std::remove_reference_t<Call>;
  return trapped(display, [](void* c) { (*static_cast<C*>(c))(); }, &call);
}

// The input event of the child, re-addressed to the parent with its
// coordinates moved by the child's offset within it, sent to whoever selected
// that kind of input on the parent. `event` is an XEvent; only key, button and
// pointer-entry events are passed on (true). Motion goes by forward_motion.
bool forward_input(void* display, const void* event, uint64_t child, uint64_t parent, int offset_x, int offset_y);
// A pointer motion over the child, sent to the parent at (x, y) of the parent.
bool forward_motion(void* display, uint64_t child, uint64_t parent, int x, int y);
// The window's size as the server has it; false (0 x 0) when it has none.
bool window_size(void* display, uint64_t window, int* width, int* height);
// The window an XEvent names, and whether it reports that window's destruction.
uint64_t event_window(const void* event);
bool is_destroy_of(const void* event, uint64_t window);

}  // namespace platform::x11
