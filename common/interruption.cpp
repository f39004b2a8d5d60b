/*
 * The handler stores the signal's number in one atomic of the whole process, which Signal() reads;
 * the guard installs the handler and later restores the previous ones.
 */
#include "common/interruption.h"

#include <atomic>
#include <csignal>

#include <signal.h>

namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

// Shared by all guards: a second one alive would save note() here as the previous handler.
struct sigaction previousInterrupt = {};
struct sigaction previousTerminate = {};

void note(int signal) { received.store(signal, std::memory_order_relaxed); }

} // namespace

InterruptionGuard::InterruptionGuard()
{
    // Cleared before the handlers are installed, so that no new signal is wiped out.
    received.store(0);
    struct sigaction action = {};
    action.sa_handler = &note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a write under way goes on
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
}

InterruptionGuard::~InterruptionGuard()
{
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
}

int InterruptionGuard::Signal() { return received.load(std::memory_order_relaxed); }
