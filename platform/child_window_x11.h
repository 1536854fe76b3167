// What a device window living inside a host's window needs of X11 itself,
// below SDL. The child is an X11 window of ours, made on a connection of our
// own with a visual the GL pixel format can draw to; SDL only borrows it for
// a context, so its life (and its death with the parent) stays ours. Every
// call traps the X errors a dead or foreign window raises, so none of them
// ends the process.
#pragma once
#include <cstdint>
#include <functional>
#include <type_traits>

namespace platform::x11 {

// A mapped child of the parent at (0, 0), 1 x 1 pixel, listening to its key,
// pointer, entry and structure events; 0 when the parent names no window or
// no visual fits.
uint64_t create_child(uint64_t parent);
// Destroys it; a child already gone with its parent is only forgotten.
void destroy_child(uint64_t child);
// Moves and sizes the child within its parent; sides below 1 become 1, as X
// has no empty window.
bool move_child(uint64_t child, int x, int y, int width, int height);
// Whether the id names an existing window; its size as the server has it.
bool window_exists(uint64_t window);
bool window_size(uint64_t window, int* width, int* height);

// What pump_children found for a child.
enum class ChildEvent { input, escape_pressed, destroyed };
// Reads the pending events of our connection and reports those of children:
// `event` is the XEvent, for forward_input.
void pump_children(const std::function<void(uint64_t child, ChildEvent what, const void* event)>& report);
// The input event of the child, re-addressed to the parent with its
// coordinates moved by the child's offset within it, sent to whoever selected
// that kind of input on the parent. Only key, pointer-motion, button and
// pointer-entry events are passed on (true).
bool forward_input(const void* event, uint64_t parent, int offset_x, int offset_y);

// Runs the call with X errors trapped and the display synchronised after it
// (the given one, an X11 Display*, or ours when null); false when an error
// arrived meanwhile. A trap inside another counts into the outer one.
bool trapped(void* display, void (*call)(void* context), void* context);
template <class Call>
bool trapped(void* display, Call&& call) {
  using C = std::remove_reference_t<Call>;
  return trapped(display, [](void* c) { (*static_cast<C*>(c))(); }, &call);
}

}  // namespace platform::x11
