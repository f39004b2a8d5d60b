/*
 * Runs a private Xvfb for a test and drives programs on it, partly by running xdotool and partly
 * over short-lived xcb connections. Starting the display comes first: it sets DISPLAY in this
 * process's environment, where xdotool, the tested programs and xcb all find the server. Window
 * ids travel as decimal text in an answer's output and are turned back into numbers for the later
 * calls. Failures come back as text in XAnswer rather than ending the test here, so callers decide
 * what a failed step means.
 */
#include "common/testsupport/x11/xserver.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

VirtualDisplay::~VirtualDisplay()
{
    // SIGTERM first, so that Xvfb can clean up after itself; SIGKILL follows only after five
    // seconds. The last wait collects the killed process and returns at once when the server has
    // already ended.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool VirtualDisplay::start(QString *error, const QString &screen, const QStringList &arguments)
{
    // -displayfd picks a free display and prints its number once it accepts clients.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments(QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                      QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")}
                          + arguments);
    // Standard output must carry nothing but the display number, since it is parsed below;
    // standard error stays apart and serves for the failure message.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(30000)) {
        *error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return false;
    }
    QByteArray number;
    // The number may arrive in pieces, so only the newline shows that it is complete: "9" then
    // "9\n" must become 99, not 9.
    while (!number.contains('\n')) {
        // The limit holds for each wait, not for the loop as a whole. The wait also fails as soon
        // as Xvfb exits, so a server that dies early is reported without sitting out the minute.
        if (!m_server.waitForReadyRead(60000)) {
            *error = QStringLiteral("Xvfb gave no display number within a minute: ")
                     + QString::fromLocal8Bit(m_server.readAllStandardError());
            return false;
        }
        number += m_server.readAllStandardOutput();
    }
    // With "99\n" read, DISPLAY becomes ":99". Processes started before this point do not see the
    // change.
    qputenv("DISPLAY", ":" + number.trimmed());
    return true;
}

XAnswer Xdotool(const QStringList &args, int timeoutMs)
{
    const QString command = QStringLiteral("xdotool ") + args.join(QLatin1Char(' '));
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    if (!xdotool.waitForStarted(timeoutMs))
        return XAnswer::failed(command + QStringLiteral(" did not start: ") + xdotool.errorString());
    // Starting and finishing each get the full timeoutMs, so a call can take about twice that,
    // plus up to five seconds to collect a killed process.
    if (!xdotool.waitForFinished(timeoutMs)) {
        xdotool.kill();
        xdotool.waitForFinished(5000);
        return XAnswer::failed(command + QStringLiteral(" did not finish within %1 ms").arg(timeoutMs));
    }
    // The exit status is tested before the code because the code means something only after a
    // normal exit; a crash counts as a failure whatever the code says.
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return XAnswer::failed(command + QStringLiteral(" failed (exit code %1): ").arg(xdotool.exitCode())
                               + QString::fromLocal8Bit(xdotool.readAllStandardError()).trimmed());
    // The output is passed on untrimmed, trailing newline included; callers that parse it must
    // allow for that.
    return XAnswer::done(QString::fromLocal8Bit(xdotool.readAllStandardOutput()));
}

XAnswer FindWindow(qint64 pid, const QString &name)
{
    // With --sync xdotool itself blocks until a match appears, so no polling is needed here; the
    // longer timeout bounds that wait.
    XAnswer found = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), name},
                            60000);
    if (!found.ok)
        return XAnswer::failed(QStringLiteral("no mapped window \"%1\" of process %2: ").arg(name).arg(pid)
                               + found.error);
    // Several windows may match, one id per line, and the first is taken: "4194311\n4194320\n"
    // gives 4194311. Empty output still splits into one empty string, so first() is valid, and its
    // conversion to 0 is caught below.
    const QString first = found.output.split(QLatin1Char('\n')).first().trimmed();
    if (first.toULong() == 0)
        return XAnswer::failed(QStringLiteral("xdotool found no window \"%1\" of process %2 (it printed \"%3\")")
                                   .arg(name)
                                   .arg(pid)
                                   .arg(found.output));
    return XAnswer::done(first);
}

// Later steps depend on earlier ones: the process id exists only once the program has started, and
// the size can be asked only of a window already found. On failure after the start the program is
// left running in the caller's QProcess.
XAnswer StartWithWindow(QProcess &program, const QString &executable, const QString &title, QSize size)
{
    program.start(executable, QStringList());
    if (!program.waitForStarted(Patience))
        return XAnswer::failed(executable + QStringLiteral(" did not start: ") + program.errorString());
    XAnswer found = FindWindow(program.processId(), title);
    if (!found.ok)
        return found;
    const unsigned long window = found.output.toULong();
    // A window can be mapped before it has its final size, hence the polling. A failed query gives
    // an invalid size, which matches no real one and simply leads to another try. Each poll is a
    // whole xdotool run and the deadline is looked at only between polls, so the wait can overrun
    // Patience. The message queries the size afresh.
    if (!WaitUntil([&] { return WindowSize(window) == size; }, Patience))
        return XAnswer::failed(QStringLiteral("window %1 did not reach %2 x %3 (it is %4 x %5)")
                                   .arg(window)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(WindowSize(window).width())
                                   .arg(WindowSize(window).height()));
    return found;
}

XAnswer AwaitCleanExit(QProcess &program)
{
    // On a time-out the program is not killed here; it stays with the caller's QProcess.
    if (!program.waitForFinished(Patience))
        return XAnswer::failed(QStringLiteral("the program did not end within %1 s").arg(Patience / 1000));
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return XAnswer::failed(QStringLiteral("the program ended abnormally (exit code %1): %2")
                                   .arg(program.exitCode())
                                   .arg(QString::fromLocal8Bit(program.readAllStandardError())));
    return XAnswer::done();
}

XAnswer ClickAt(unsigned long window, int x, int y)
{
    // Move and click are chained in one xdotool run, so the click follows the move directly. The
    // click names no window and lands on whatever lies under the pointer there.
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                    QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

XAnswer TypeInto(unsigned long window, const QString &text)
{
    const QString id = QString::number(window);
    // Selecting comes first so that the typed text replaces the old; if it fails nothing is typed,
    // as the text would otherwise be added to what is there.
    const XAnswer selected = Xdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("ctrl+a")});
    if (!selected.ok)
        return selected;
    return Xdotool({QStringLiteral("type"), QStringLiteral("--window"), id, text});
}

QSize WindowSize(unsigned long window)
{
    const XAnswer geometry = Xdotool({QStringLiteral("getwindowgeometry"), QString::number(window)});
    // "Geometry: 640x480" gives QSize(640, 480). The default QSize returned on failure is -1 by
    // -1, so it cannot be mistaken for an empty window.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry.output);
    if (!geometry.ok || !match.hasMatch())
        return {};
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

namespace {

// xcb_connect returns an object even when connecting fails, and that too must go through
// xcb_disconnect; as the deleter, this covers every return path.
struct Disconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Waits for the server's answer. The 0 asks the server to create a missing atom, so XCB_ATOM_NONE
// here means that no reply came, not that the name is unknown. The reply is allocated by xcb with
// malloc, hence std::free.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

XAnswer RequestClose(unsigned long window)
{
    // A null display name makes xcb read DISPLAY, the variable set when the virtual display
    // started.
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()))
        return XAnswer::failed(QStringLiteral("cannot connect to the X server at DISPLAY=")
                               + qEnvironmentVariable("DISPLAY"));
    const xcb_atom_t protocols = internAtom(connection.get(), "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(connection.get(), "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return XAnswer::failed(QStringLiteral("the X server gave no WM_PROTOCOLS or WM_DELETE_WINDOW atom"));

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the payload 32-bit items: the first names the protocol, the second is its
    // timestamp.
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so that the server has read and carried out the request before
    // the connection closes: a request still unread when the client hangs up
    // may be dropped with the connection.
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection.get(), 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&event));
    // Success means the server accepted the event, not that the program has closed; it may still
    // ask the user or ignore it. An id that no longer exists gives error 3, BadWindow.
    if (xcb_generic_error_t *error = xcb_request_check(connection.get(), sent)) {
        const int code = error->error_code;
        std::free(error);
        return XAnswer::failed(
            QStringLiteral("the X server refused the close request for window %1 (error %2)").arg(window).arg(code));
    }
    // xcb_request_check also returns null when the connection broke, so a null alone does not
    // prove success.
    if (xcb_connection_has_error(connection.get()))
        return XAnswer::failed(
            QStringLiteral("the connection to the X server broke while asking window %1 to close").arg(window));
    return XAnswer::done();
}

// Unlike a close request, this gives the owning program no say: the server removes the window and
// its subwindows at once.
XAnswer DestroyWindow(unsigned long window)
{
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()))
        return XAnswer::failed(QStringLiteral("cannot connect to the X server at DISPLAY=")
                               + qEnvironmentVariable("DISPLAY"));
    // Checked: the reply is the round trip that confirms the server did it.
    const xcb_void_cookie_t destroyed = xcb_destroy_window_checked(connection.get(), static_cast<xcb_window_t>(window));
    if (xcb_generic_error_t *error = xcb_request_check(connection.get(), destroyed)) {
        const int code = error->error_code;
        std::free(error);
        return XAnswer::failed(
            QStringLiteral("the X server refused to destroy window %1 (error %2)").arg(window).arg(code));
    }
    // As in RequestClose, a null from the check needs this second look at the connection.
    if (xcb_connection_has_error(connection.get()))
        return XAnswer::failed(
            QStringLiteral("the connection to the X server broke while destroying window %1").arg(window));
    return XAnswer::done();
}

// The structure-notify mask sends the event to the clients that selected such events on the
// window. The server marks it as sent by a client, which lets a receiver tell it from a real one.
XAnswer SendFakeDestroyNotify(unsigned long window)
{
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()))
        return XAnswer::failed(QStringLiteral("cannot connect to the X server at DISPLAY=")
                               + qEnvironmentVariable("DISPLAY"));
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = static_cast<xcb_window_t>(window);
    event.window = static_cast<xcb_window_t>(window);
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection.get(), 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                               reinterpret_cast<const char *>(&event));
    if (xcb_generic_error_t *error = xcb_request_check(connection.get(), sent)) {
        const int code = error->error_code;
        std::free(error);
        return XAnswer::failed(
            QStringLiteral("the X server refused the event for window %1 (error %2)").arg(window).arg(code));
    }
    return XAnswer::done();
}

QImage GrabFromServer(unsigned long window, const QRect &part)
{
    // The screen belongs to the running QGuiApplication, so one must exist before this is called.
    // The rectangle is relative to the window's top-left corner.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(window, part.x(), part.y(), part.width(), part.height()).toImage();
}

bool UseVirtualDisplay(VirtualDisplay &display)
{
    QString error;
    if (!display.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // Qt picks its platform plugin when the application object is constructed, so both variables
    // must be set before that. The caller's display has to outlive the application, or the server
    // goes away beneath it.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
