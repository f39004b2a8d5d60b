#pragma once

// Driving a whole program, main() and all, from inside its own event loop:
// for the smoke tests, which link the program's main() renamed.

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>

/// Ends the program's event loop with code 1, saying why on standard error
/// under the test's name.
inline void FailProgram(const char *test, const char *why)
{
    std::fprintf(stderr, "%s: %s\n", test, why);
    QCoreApplication::exit(1);
}

/// The visible top-level window of type Form, or nullptr.
template <class Form>
Form *VisibleWindow()
{
    Form *form = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<Form *>(widget); candidate && candidate->isVisible())
            form = candidate;
    return form;
}

/// Calls drive once the program's own event loop runs: the events it
/// processes while it waits for its window to be shown are not yet the
/// program running. Call it from a Q_COREAPP_STARTUP_FUNCTION; it looks
/// again every 10 ms.
inline void DriveOnceRunning(void (*drive)(), int afterMs = 0)
{
    QTimer::singleShot(afterMs, qApp, [drive] {
        if (QThread::currentThread()->loopLevel() > 0)
            drive();
        else
            DriveOnceRunning(drive, 10);
    });
}
