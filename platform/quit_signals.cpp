/*
 * The handler stores the latest signal and counts arrivals in two lock-free atomics, which the
 * query functions read from ordinary code. Catching and releasing both go through set_action, so
 * they switch the same three signals.
 */
#include "platform/quit_signals.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> received{0};
std::atomic<unsigned> arrivals{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
static_assert(std::atomic<unsigned>::is_always_lock_free, "set from a signal handler");

void on_quit_signal(int signal_number) {
  received.store(signal_number);
  arrivals.fetch_add(1);
}

void set_action(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress go on rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal_number : kQuitSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace

void catch_quit_signals() { set_action(on_quit_signal); }

bool quit_signal_received() { return received.load() != 0; }

int quit_signal_number() { return received.load(); }

unsigned quit_signal_arrivals() { return arrivals.load(); }

void release_quit_signals() {
  set_action(SIG_DFL);
  // Cleared only after the default actions are back, since a signal reaching the handler in
  // between would set it again; arrivals keeps its total.
  received.store(0);
}

}  // namespace platform
