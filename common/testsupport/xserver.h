#pragma once

// Running tests against a real X server: a private Xvfb, input through the
// server with xdotool, and the close request a window manager would send.

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

/// An Xvfb server on a free display, started by the test and ended with it.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay();

    /// Starts the server and points DISPLAY at it; on failure says why in error.
    bool start(QString *error);

private:
    QProcess m_server;
};

/// Runs xdotool with args and returns what it printed (empty on failure).
QString Xdotool(const QStringList &args);

/// The window of process pid whose title contains name, waiting until it is mapped; 0 if none.
unsigned long FindWindow(qint64 pid, const QString &name);

/// Clicks the left button at (x, y) within window, through the X server.
void ClickAt(unsigned long window, int x, int y);

/// The size of window as the X server has it, or an invalid size.
QSize WindowSize(unsigned long window);

/// Asks window to close, as a window manager's close button does
/// (WM_DELETE_WINDOW), through the X server.
bool RequestClose(unsigned long window);

/// The screen's pixels of part of window, read back from the X server.
QImage GrabFromServer(unsigned long window, const QRect &part);

/// Starts the platform for a test program that opens windows on a virtual X
/// display: call first in main(); returns false (having said why) on failure.
bool UseVirtualDisplay(VirtualDisplay &display);
