#pragma once

// Running the programs under a real Wayland compositor: a private weston on
// its headless backend, and what a client said to it and heard back, read
// from the client's own protocol log (WAYLAND_DEBUG). Every helper either
// confirms that it was done or says what it could not do.

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

/// What a helper reports: done, or why not.
struct WaylandAnswer
{
    bool ok = false;
    QString error; ///< what could not be done, when not ok

    static WaylandAnswer done() { return WaylandAnswer{true, {}}; }
    static WaylandAnswer failed(QString why) { return WaylandAnswer{false, std::move(why)}; }
};

/// A weston compositor on its headless backend, in a runtime folder of its
/// own, started by the test and ended with it.
class HeadlessCompositor
{
public:
    HeadlessCompositor() = default;
    HeadlessCompositor(const HeadlessCompositor &) = delete;
    HeadlessCompositor &operator=(const HeadlessCompositor &) = delete;
    ~HeadlessCompositor();

    /// Starts weston and waits, up to timeoutMs, until a client's round trip
    /// finds its shell and its output.
    WaylandAnswer start(int timeoutMs);

    /// Ends weston; done when it exits normally with code 0 within timeoutMs.
    WaylandAnswer stop(int timeoutMs);

    /// The environment of a Qt program that is to open its windows here
    /// natively (no X display to fall back on), logging its protocol traffic.
    QProcessEnvironment clientEnvironment() const;

private:
    QTemporaryDir m_runtime;
    QString m_socket;
    QProcess m_server;
};

/// What a program's toplevel window told the compositor and heard back.
struct ToplevelWindow
{
    QString title;
    QString appId;
    QSize geometry; ///< the last window geometry the client set
    QString log;    ///< the client's protocol log until the window was shown
};

/// Starts executable in program with environment and waits, up to timeoutMs,
/// until its toplevel window with a title containing title is on the
/// compositor's output; window gets what the client said about it.
WaylandAnswer StartWithToplevel(QProcess &program, const QString &executable, const QProcessEnvironment &environment,
                                const QString &title, int timeoutMs, ToplevelWindow *window);

/// Asks program to end as a session does when it closes (SIGTERM); done when
/// it ended on that request within timeoutMs.
WaylandAnswer EndAsTheSessionDoes(QProcess &program, int timeoutMs);
