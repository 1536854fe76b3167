// Threads with a message queue each. start_thread creates the new thread's
// queue before the thread runs, so nothing posted to a started thread is lost,
// the quit message included. A thread that was not started here (the main
// thread) gets its queue on its first call of current_thread_id, get_message or
// peek_message. Queues are unbounded and first in, first out.
// A started thread must be joined exactly once; the handle owns the thread.
#pragma once
#include <cstdint>

namespace platform {

using ThreadId = uint32_t;  // 0 is never a thread

struct Message {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

constexpr uint32_t quit_message = 0x0012;
constexpr uint32_t user_message = 0x0400;  // first private message

using ThreadFunction = uint32_t (*)(void* arg);

struct ThreadHandle {
  ThreadId id = 0;
  void* state = nullptr;  // owned by the thread layer until join_thread
};

// A null handle (id 0) when the thread cannot be created.
ThreadHandle start_thread(ThreadFunction fn, void* arg);

// Waits for the thread's end without time limit and releases the handle.
// *exit_code (may be null) gets fn's result. False for a null handle.
bool join_thread(ThreadHandle* handle, uint32_t* exit_code);

ThreadId current_thread_id();

// False when no queue has that ID (never existed, or ended and joined).
bool post_thread_message(ThreadId id, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Waits for the next message of the caller's queue and removes it. Answers
// false when that message is quit_message (still stored in *out).
bool get_message(Message* out);

// Removes the next message into *out when there is one; never waits.
bool peek_message(Message* out);

// Lets a thread that waits in a toolkit's loop hear of posts: wake(context) is
// called on the posting thread after each message joins the caller's queue.
// Null wake removes it. wake must not post to the same queue.
void set_message_wake(void (*wake)(void* context), void* context);

}  // namespace platform
