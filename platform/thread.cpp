/*
 * Gives threads message queues that a process-wide registry finds by ID. A post looks the queue up
 * under the registry's lock, then appends under the queue's own lock and wakes the reader. Readers
 * go straight to their thread-local queue once it exists. Started threads are handed a queue that
 * is already registered, others adopt one on first use; this decides whether join_thread or the
 * thread's exit unregisters it.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// Held by shared_ptr, so a poster that has already found the queue keeps it alive even if it is
// unregistered meanwhile.
struct Queue {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<Message> messages;
  void (*wake)(void*) = nullptr;  // guarded by lock
  void* wake_context = nullptr;
};

struct Registry {
  std::mutex lock;
  std::unordered_map<ThreadId, std::shared_ptr<Queue>> queues;
  // Starts at 1 because 0 is never a thread; atomic because register_queue takes the ID before the
  // lock.
  std::atomic<ThreadId> next_id{1};
};

// Never destroyed: thread-exit code may still unregister during process end.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

ThreadId register_queue(std::shared_ptr<Queue> queue) {
  Registry& r = registry();
  const ThreadId id = r.next_id++;
  std::lock_guard<std::mutex> hold(r.lock);
  r.queues.emplace(id, std::move(queue));
  return id;
}

void unregister_queue(ThreadId id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  r.queues.erase(id);
}

// The calling thread's queue. Threads not started here register one on first
// use and drop it when they end; started threads drop theirs at join.
struct OwnQueue {
  ThreadId id = 0;
  std::shared_ptr<Queue> queue;
  bool adopted = false;  // registered lazily, so removed at thread exit
  ~OwnQueue() {
    if (adopted) unregister_queue(id);
  }
};
thread_local OwnQueue own;

Queue& own_queue() {
  if (!own.queue) {
    own.queue = std::make_shared<Queue>();
    own.id = register_queue(own.queue);
    own.adopted = true;
  }
  return *own.queue;
}

// Belongs to the handle and outlives the thread, so exit_code can be read after pthread_join.
struct ThreadState {
  pthread_t thread;
  ThreadId id;
  std::shared_ptr<Queue> queue;
  ThreadFunction fn;
  void* arg;
  uint32_t exit_code = 0;
};

void* thread_entry(void* p) {
  ThreadState* state = static_cast<ThreadState*>(p);
  // Set before fn runs, or own_queue() would adopt a second queue under another ID.
  own.id = state->id;
  own.queue = state->queue;
  state->exit_code = state->fn(state->arg);
  return nullptr;
}

}  // namespace

ThreadHandle start_thread(ThreadFunction fn, void* arg) {
  if (!fn) return {};
  auto* state = new ThreadState{};
  state->queue = std::make_shared<Queue>();
  state->fn = fn;
  state->arg = arg;
  // The queue is reachable by ID before the thread exists, so early posts wait in it.
  state->id = register_queue(state->queue);
  if (pthread_create(&state->thread, nullptr, thread_entry, state) != 0) {
    unregister_queue(state->id);
    delete state;
    return {};
  }
  return {state->id, state};
}

bool join_thread(ThreadHandle* handle, uint32_t* exit_code) {
  if (!handle || !handle->state) return false;
  auto* state = static_cast<ThreadState*>(handle->state);
  // The thread must have ended before the state it uses is deleted; until then its ID still
  // accepts posts.
  pthread_join(state->thread, nullptr);
  unregister_queue(state->id);
  if (exit_code) *exit_code = state->exit_code;
  delete state;
  *handle = {};
  return true;
}

ThreadId current_thread_id() {
  own_queue();
  return own.id;
}

bool post_thread_message(ThreadId id, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::shared_ptr<Queue> queue;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.queues.find(id);
    if (it == r.queues.end()) return false;
    queue = it->second;
  }
  // The wake pair is copied under the lock but called after its release, so wake does not hold up
  // the queue's reader.
  void (*wake)(void*) = nullptr;
  void* wake_context = nullptr;
  {
    std::lock_guard<std::mutex> hold(queue->lock);
    queue->messages.push_back({message, wparam, lparam});
    wake = queue->wake;
    wake_context = queue->wake_context;
  }
  queue->ready.notify_one();
  if (wake) wake(wake_context);
  return true;
}

bool get_message(Message* out) {
  Queue& q = own_queue();
  std::unique_lock<std::mutex> hold(q.lock);
  // The condition covers messages posted before the wait as well as spurious wakeups.
  q.ready.wait(hold, [&] { return !q.messages.empty(); });
  *out = q.messages.front();
  q.messages.pop_front();
  return out->message != quit_message;
}

// Unlike get_message, this answers true for quit_message too, so the caller must look for it.
bool peek_message(Message* out) {
  Queue& q = own_queue();
  std::lock_guard<std::mutex> hold(q.lock);
  if (q.messages.empty()) return false;
  *out = q.messages.front();
  q.messages.pop_front();
  return true;
}

void set_message_wake(void (*wake)(void* context), void* context) {
  Queue& q = own_queue();
  std::lock_guard<std::mutex> hold(q.lock);
  q.wake = wake;
  q.wake_context = wake ? context : nullptr;
}

}  // namespace platform
