#pragma once

// The program's start-up guard: until its main window is on the screen, what
// the toolkit and the libraries below it say is held back, and a window
// system that cannot be opened, or a display that cannot show the window,
// ends the program with one line of its own on standard error instead of the
// toolkit's messages or abort.

#include <QAbstractNativeEventFilter>
#include <QString>

#include <memory>

class QWidget;

/// Call before creating the application, with main()'s arguments. False,
/// having printed one line saying why, when neither a platform (-platform or
/// QT_QPA_PLATFORM) nor a display (-display, DISPLAY or WAYLAND_DISPLAY) is
/// named. Otherwise true, and until ReleaseStartupMessages(), a window system
/// that cannot be opened ends the program with one line on standard error
/// naming program, platform and the display it tried, and exit code 1.
bool GuardStartup(const char *program, int argc, char **argv);

/// Once the window is on the screen: lets out what was held back as it would
/// have gone, but for the notes on platforms given up on before the one that
/// opened. Does nothing where GuardStartup() held nothing.
void ReleaseStartupMessages();

/// Ends the program, with "program: why." on standard error and exit code 1,
/// dropping whatever is still held back.
[[noreturn]] void RefuseDisplay(const QString &why);

/// Where the toolkit was asked to open its windows, as GuardStartup() found it
/// named ("on display :0", "with the platform ..."); empty where nothing was.
QString DisplayTried();

/// A filter that, installed on the application, ends the program as
/// RefuseDisplay() does, naming where, when another X client destroys window.
std::unique_ptr<QAbstractNativeEventFilter> WatchForDestruction(QWidget &window, const QString &where);
