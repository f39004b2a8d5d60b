#pragma once

/// Turns Ctrl+C (SIGINT) and SIGTERM into a request to stop, for as long
/// as it lives: instead of ending the program at once, the signal is noted
/// for the run to see at the end of its step, so that it ends cleanly and
/// leaves no file half written. The handlers that were in place before come
/// back when it ends. One at a time.
class InterruptionGuard
{
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard &) = delete;
    InterruptionGuard &operator=(const InterruptionGuard &) = delete;

    /// The signal that asked to stop (SIGINT or SIGTERM) since the guard was made, 0 for none; any thread may ask.
    static int Signal();
};
