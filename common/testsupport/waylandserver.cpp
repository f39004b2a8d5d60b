/*
 * Runs weston as a child process and judges it and its client programs from outside: the
 * compositor by the globals it announces to a short-lived connection, a program by the protocol
 * log it writes to standard error. Both sides meet at one socket in the private runtime folder,
 * which start() hands to weston and clientEnvironment() to the programs. So start() has to succeed
 * before StartWithToplevel() is of use, and that leaves the program running for
 * EndAsTheSessionDoes(). Readiness is polled against a deadline, and a failure comes back as text
 * with what the process last wrote.
 */
#include "common/testsupport/waylandserver.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <wayland-client.h>

#include <csignal>
#include <memory>
#include <set>
#include <string>

namespace {

// Lets Connection close the display on every return path; unique_ptr does not call it for null, so
// a failed connect needs no special case.
struct Disconnect
{
    void operator()(wl_display *display) const { wl_display_disconnect(display); }
};
using Connection = std::unique_ptr<wl_display, Disconnect>;

// Called by libwayland during the round trip, once per global; data is the set that
// announcedGlobals() registered. The name is copied into the set, and several outputs leave a
// single "wl_output" entry.
void addGlobal(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    static_cast<std::set<std::string> *>(data)->insert(interface);
}

// libwayland aborts on an event whose listener entry is null, so removals need a handler although
// a set that lives for one round trip has nothing to update.
void removeGlobal(void *, wl_registry *, uint32_t) {}

// The registry keeps a pointer to this table, not a copy, so it needs static storage.
constexpr wl_registry_listener RegistryListener{addGlobal, removeGlobal};

// The globals the compositor at socket announces, once it has answered a
// round trip; empty while it cannot be reached.
std::set<std::string> announcedGlobals(const QString &socket)
{
    std::set<std::string> globals;
    // An absolute path is taken as the socket itself, whatever XDG_RUNTIME_DIR says.
    const Connection connection(wl_display_connect(socket.toLocal8Bit().constData()));
    if (!connection)
        return globals;
    wl_registry *registry = wl_display_get_registry(connection.get());
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    // The registry request is only queued until here. The round trip sends it and handles events
    // until the compositor answers, by which time the globals have been announced. After an error
    // the set may be partial, so it is emptied and start() tries again.
    if (wl_display_roundtrip(connection.get()) < 0)
        globals.clear();
    // The registry belongs to the display, which connection closes on return, so it has to go
    // first.
    wl_registry_destroy(registry);
    return globals;
}

// Drains both channels, so a second call gives only what was written since.
QString serverOutput(QProcess &server)
{
    return QString::fromLocal8Bit(server.readAllStandardError() + server.readAllStandardOutput()).trimmed();
}

} // namespace

// Covers a test that ends without a successful stop(); after one, the process is no longer running
// and nothing happens here. The last wait collects a killed process. The runtime folder is removed
// after this, since m_runtime is declared before m_server and so destroyed later.
HeadlessCompositor::~HeadlessCompositor()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

WaylandAnswer HeadlessCompositor::start(int timeoutMs)
{
    if (!m_runtime.isValid())
        return WaylandAnswer::failed(QStringLiteral("no runtime folder for weston: ") + m_runtime.errorString());
    // The same socket name appears in weston's --socket argument and in clientEnvironment(); the
    // three have to change together.
    m_socket = m_runtime.filePath(QStringLiteral("wayland-test"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // Neither nested in a session's display nor configured by its user.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    m_server.setProcessEnvironment(environment);
    m_server.setProgram(QStringLiteral("weston"));
    // No idle time: the shell would otherwise lock the screen after five
    // minutes and hide the windows.
    m_server.setArguments({QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--no-config"),
                           QStringLiteral("--idle-time=0"), QStringLiteral("--width=1400"),
                           QStringLiteral("--height=1000"), QStringLiteral("--socket=wayland-test")});
    m_server.start();
    if (!m_server.waitForStarted(timeoutMs))
        return WaylandAnswer::failed(QStringLiteral("weston did not start: ") + m_server.errorString());

    // The socket is listening once it exists, but the shell loads after the
    // backend: ready when a client sees both the shell's and the output's globals.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const std::set<std::string> globals = announcedGlobals(m_socket);
        if (globals.count("xdg_wm_base") && globals.count("wl_output"))
            return WaylandAnswer::done();
        // Checked on each turn so that a weston that cannot run is reported at once with its own
        // output, not after the whole timeout.
        if (m_server.state() == QProcess::NotRunning)
            return WaylandAnswer::failed(QStringLiteral("weston ended before it was ready (exit code %1): %2")
                                             .arg(m_server.exitCode())
                                             .arg(serverOutput(m_server)));
        if (deadline.hasExpired())
            return WaylandAnswer::failed(QStringLiteral("weston offered no shell and output at %1 within %2 ms: %3")
                                             .arg(m_socket)
                                             .arg(timeoutMs)
                                             .arg(serverOutput(m_server)));
        m_server.waitForFinished(20); // returns early only if weston ends
    }
}

// On a timeout weston is left running, for the destructor to end. The exit status is tested
// besides the code, because the code means an exit value only after a normal exit.
WaylandAnswer HeadlessCompositor::stop(int timeoutMs)
{
    m_server.terminate();
    if (!m_server.waitForFinished(timeoutMs))
        return WaylandAnswer::failed(QStringLiteral("weston did not end within %1 ms of SIGTERM").arg(timeoutMs));
    if (m_server.exitStatus() != QProcess::NormalExit || m_server.exitCode() != 0)
        return WaylandAnswer::failed(QStringLiteral("weston ended abnormally (exit code %1): %2")
                                         .arg(m_server.exitCode())
                                         .arg(serverOutput(m_server)));
    return WaylandAnswer::done();
}

QProcessEnvironment HeadlessCompositor::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-test"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // Makes libwayland log each request and event to standard error, the text that shownToplevel()
    // parses.
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

namespace {

// The first match of pattern in log, or a match that has none.
QRegularExpressionMatch first(const QString &log, const QString &pattern)
{
    return QRegularExpression(pattern).match(log);
}

// Reads from a client's protocol log its toplevel window whose title contains
// title: true once the compositor has said that the window's surface entered
// an output. The log names each object once it is made: the surface that
// becomes the toplevel, then the toplevel's own requests.
bool shownToplevel(const QString &log, const QString &title, ToplevelWindow *window)
{
    const QRegularExpression madeToplevel(
        QStringLiteral(R"(-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))"));
    for (QRegularExpressionMatchIterator surfaces = madeToplevel.globalMatch(log); surfaces.hasNext();) {
        const QRegularExpressionMatch surface = surfaces.next();
        const QString xdgSurface = surface.captured(1);
        const QString wlSurface = surface.captured(2);
        const QRegularExpressionMatch toplevel = first(
            log, QStringLiteral(R"(-> xdg_surface@%1\.get_toplevel\(new id xdg_toplevel@(\d+)\))").arg(xdgSurface));
        // An xdg_surface without a toplevel, such as a popup's, is passed over.
        if (!toplevel.hasMatch())
            continue;
        // The dot after the number ends the id, so toplevel 2 does not pick up the requests of
        // toplevel 21; escaping keeps that dot literal.
        const QString requests =
            QRegularExpression::escape(QStringLiteral("-> xdg_toplevel@%1.").arg(toplevel.captured(1)));
        // Only the first title a toplevel sets is compared.
        const QRegularExpressionMatch titled = first(log, requests + QStringLiteral(R"re(set_title\("([^"]*)"\))re"));
        if (!titled.hasMatch() || !titled.captured(1).contains(title))
            continue;
        ToplevelWindow found;
        found.title = titled.captured(1);
        // Without a set_app_id request this is empty, and the window still counts as shown;
        // judging the id is left to the caller.
        found.appId = first(log, requests + QStringLiteral(R"re(set_app_id\("([^"]*)"\))re")).captured(1);
        const QRegularExpression geometry(
            QStringLiteral(R"(-> xdg_surface@%1\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\))").arg(xdgSurface));
        // Runs through all matches so that the last one stays; with none, geometry remains an
        // invalid QSize of -1 x -1.
        for (QRegularExpressionMatchIterator set = geometry.globalMatch(log); set.hasNext();) {
            const QRegularExpressionMatch last = set.next();
            found.geometry = QSize(last.captured(1).toInt(), last.captured(2).toInt());
        }
        // An event, not a request: the compositor's answer.
        if (first(log, QStringLiteral(R"(\] wl_surface@%1\.enter\(wl_output@)").arg(wlSurface)).hasMatch()) {
            found.log = log;
            *window = found;
            return true;
        }
    }
    return false;
}

} // namespace

// The whole log is kept and searched afresh on each turn, because a read may end in the middle of
// a line and the requests for one window may arrive over several reads. What is read here is gone
// from program, so a caller that wants all the traffic joins window->log with what it reads later.
WaylandAnswer StartWithToplevel(QProcess &program, const QString &executable, const QProcessEnvironment &environment,
                                const QString &title, int timeoutMs, ToplevelWindow *window)
{
    program.setProcessEnvironment(environment);
    program.start(executable, QStringList());
    if (!program.waitForStarted(timeoutMs))
        return WaylandAnswer::failed(executable + QStringLiteral(" did not start: ") + program.errorString());

    const QDeadlineTimer deadline(timeoutMs);
    QString log;
    for (;;) {
        // The result does not matter: whether output came or 20 ms passed, the log and the process
        // state are looked at again.
        program.waitForReadyRead(20);
        log += QString::fromUtf8(program.readAllStandardError());
        // Comes before the check for an ended program, so a window that was shown counts even if
        // the program has ended since.
        if (shownToplevel(log, title, window))
            return WaylandAnswer::done();
        if (program.state() == QProcess::NotRunning)
            return WaylandAnswer::failed(
                QStringLiteral("%1 ended (exit code %2) before its window \"%3\" was shown: %4")
                    .arg(executable)
                    .arg(program.exitCode())
                    .arg(title)
                    .arg(log.right(2000)));
        if (deadline.hasExpired())
            return WaylandAnswer::failed(
                QStringLiteral("no window \"%1\" of %2 was shown within %3 ms; its log ends: %4")
                    .arg(title)
                    .arg(executable)
                    .arg(timeoutMs)
                    .arg(log.right(2000)));
    }
}

// Expects the signal itself to end the program: one that catches SIGTERM and exits with code 0 is
// reported as a failure. Standard error not yet read stays available in program afterwards.
WaylandAnswer EndAsTheSessionDoes(QProcess &program, int timeoutMs)
{
    program.terminate();
    if (!program.waitForFinished(timeoutMs))
        return WaylandAnswer::failed(QStringLiteral("the program did not end within %1 ms of SIGTERM").arg(timeoutMs));
    // A process ended by a signal has that signal as its exit code here.
    if (program.exitStatus() != QProcess::CrashExit || program.exitCode() != SIGTERM)
        return WaylandAnswer::failed(QStringLiteral("the program did not end on SIGTERM (exit code %1, %2)")
                                         .arg(program.exitCode())
                                         .arg(program.exitStatus() == QProcess::NormalExit ? "exited" : "signalled"));
    return WaylandAnswer::done();
}
