#pragma once

// Running a program without a window, as the tests of --run do: in a
// folder of their own, with no display to be had and a platform plugin
// name that does not exist, so that a run that loaded any platform would fail.

#include "common/testsupport/window/csvtext.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <pty.h>
#include <unistd.h>

/// How a program run ended and what it said.
struct HeadlessExit
{
    bool normal = false; ///< ended by returning, not by a signal
    int code = -1;
    QByteArray out;
    QByteArray err;
};

/// The environment of a run without a display: DISPLAY and WAYLAND_DISPLAY
/// unset, QT_QPA_PLATFORM naming no plugin.
inline QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    return environment;
}

/// Runs program with arguments in folder, without a display, to its end.
inline HeadlessExit RunWithoutDisplay(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setProcessEnvironment(WithoutDisplay());
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    HeadlessExit exit;
    if (!process.waitForFinished(120000))
        return exit;
    exit.normal = process.exitStatus() == QProcess::NormalExit;
    exit.code = process.exitCode();
    exit.out = process.readAllStandardOutput();
    exit.err = process.readAllStandardError();
    return exit;
}

/// The file at path, whole; empty when there is none.
inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A pseudo-terminal for a child's standard error: the child's end is
/// made its descriptor 2 when it starts; the test reads the other end.
class ErrorTerminal
{
public:
    ErrorTerminal() { m_ok = openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) == 0; }
    ~ErrorTerminal()
    {
        if (m_ok) {
            ::close(m_master);
            ::close(m_slave);
        }
    }
    ErrorTerminal(const ErrorTerminal &) = delete;
    ErrorTerminal &operator=(const ErrorTerminal &) = delete;
    bool Ok() const { return m_ok; }
    /// Makes process's standard error this terminal.
    void Attach(QProcess &process) const
    {
        const int slave = m_slave;
        process.setChildProcessModifier([slave] { ::dup2(slave, 2); });
    }
    /// Reads what the child wrote until text appears or it has said nothing for timeoutMs.
    QByteArray ReadUntil(const QByteArray &text, int timeoutMs = 60000)
    {
        char buffer[4096];
        while (!m_read.contains(text)) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_master, &set);
            timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            if (select(m_master + 1, &set, nullptr, nullptr, &wait) <= 0)
                break;
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_read.append(buffer, n);
        }
        return m_read;
    }

private:
    bool m_ok = false;
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_read;
};
