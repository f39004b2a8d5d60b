#pragma once

// Running tests against a real X server: a private Xvfb, input through the
// server with xdotool, and the close request a window manager would send.
// Every helper that asks something of the server either confirms that it was
// done or says what it could not do; X_VERIFY turns the latter into a test
// failure with that message.

#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>

/// An Xvfb server on a free display, started by the test and ended with it.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay();

    /// Starts the server and points DISPLAY at it; on failure says why in error.
    /// screen is Xvfb's WxHxD; arguments are passed to Xvfb besides.
    bool start(QString *error, const QString &screen = QStringLiteral("1400x1000x24"),
               const QStringList &arguments = {});

private:
    QProcess m_server;
};

/// What a helper reports: done (with what it read, if anything), or why not.
struct XAnswer
{
    bool ok = false;
    QString output; ///< what the helper read back, when ok
    QString error;  ///< what could not be done, when not ok

    static XAnswer done(QString output = {}) { return XAnswer{true, std::move(output), {}}; }
    static XAnswer failed(QString why) { return XAnswer{false, {}, std::move(why)}; }
};

/// Fails the current test with the helper's reason unless call was done.
#define X_VERIFY(call)                                                                                                 \
    do {                                                                                                               \
        const XAnswer x_answer_ = (call);                                                                              \
        QVERIFY2(x_answer_.ok, qPrintable(x_answer_.error));                                                           \
    } while (false)

/// How long a test waits for the X server or a program to do something:
/// generous for a loaded two-core machine; a failed wait costs it once.
inline constexpr int Patience = 30000;

/// Starts executable in program and waits for its mapped window, whose title
/// contains title, to have size; the window's id is the answer's output.
XAnswer StartWithWindow(QProcess &program, const QString &executable, const QString &title, QSize size);

/// Waits for program to end; done when it exits normally with code 0.
XAnswer AwaitCleanExit(QProcess &program);

/// Runs xdotool with args; done with what it printed once it exits 0 within
/// timeoutMs, otherwise failed saying how (it is killed on a time-out).
XAnswer Xdotool(const QStringList &args, int timeoutMs = 30000);

/// The mapped window of process pid whose title contains name, waiting up to
/// a minute for it to appear; its id is the answer's output.
XAnswer FindWindow(qint64 pid, const QString &name);

/// Clicks the left button at (x, y) within window, through the X server.
XAnswer ClickAt(unsigned long window, int x, int y);

/// Selects all of the focused box's text in window and types text over it.
XAnswer TypeInto(unsigned long window, const QString &text);

/// The size of window as the X server has it, or an invalid size.
QSize WindowSize(unsigned long window);

/// Asks window to close, as a window manager's close button does
/// (WM_DELETE_WINDOW); done once the server has confirmed the request.
XAnswer RequestClose(unsigned long window);

/// Destroys window as another X client can (XDestroyWindow); done once the
/// server has confirmed it.
XAnswer DestroyWindow(unsigned long window);

/// Sends window's owner a DestroyNotify for it as another client can
/// (SendEvent), the window left as it is; done once the server confirmed it.
XAnswer SendFakeDestroyNotify(unsigned long window);

/// The screen's pixels of part of window, read back from the X server (a
/// null image when the server could not give them).
QImage GrabFromServer(unsigned long window, const QRect &part);

/// Starts the platform for a test program that opens windows on a virtual X
/// display: call first in main(); returns false (having said why) on failure.
bool UseVirtualDisplay(VirtualDisplay &display);

/// The main() of a test program whose tests open windows on a virtual X
/// display: the display, then the program's Application, then Test's slots.
template <class Application, class Test>
int RunOnVirtualDisplay(int argc, char *argv[])
{
    VirtualDisplay display;
    if (!UseVirtualDisplay(display))
        return 1;
    Application app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

/// Processes events until done() holds or timeoutMs have passed; true when it
/// held. Unlike QTRY_*, which waits twice as long again to report how long
/// would have been enough, a failed wait costs its timeout once.
template <typename Done>
bool WaitUntil(Done done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}
