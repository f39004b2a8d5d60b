/*
 * Starts a private Xvfb and drives the windows on it, using xdotool child processes to find, click
 * and measure, and a direct xcb connection for the close request. start() must succeed first,
 * since it sets the DISPLAY that both depend on. Results are plain values: xdotool's output is
 * parsed as it comes, so output without a number ends as window 0 and output without a geometry as
 * an invalid size.
 */
#include "xserver.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

VirtualDisplay::~VirtualDisplay()
{
    // Asks first and kills only after 5 s; the last wait collects a killed server before m_server
    // goes away.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool VirtualDisplay::start(QString *error)
{
    // -displayfd picks a free display and prints its number once it accepts clients.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("1400x1000x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
    // Standard output must carry the display number alone, so error messages stay on their own
    // channel, from which the failure text below is read.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(10000)) {
        *error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return false;
    }
    QByteArray number;
    // Reads up to the newline because one read may hold only part of the number.
    while (!number.contains('\n')) {
        if (!m_server.waitForReadyRead(20000)) {
            *error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            return false;
        }
        number += m_server.readAllStandardOutput();
    }
    qputenv("DISPLAY", ":" + number.trimmed());
    return true;
}

QString Xdotool(const QStringList &args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    // This also fails when xdotool could not be started. On a time-out the QProcess destructor
    // kills the child.
    if (!xdotool.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput());
}

unsigned long FindWindow(qint64 pid, const QString &name)
{
    const QString found = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), name});
    // Of several matches, one per line, the first counts; toULong gives 0 for empty text.
    return found.split(QLatin1Char('\n')).first().toULong();
}

void ClickAt(unsigned long window, int x, int y)
{
    const QString id = QString::number(window);
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
}

QSize WindowSize(unsigned long window)
{
    const QString geometry = Xdotool({QStringLiteral("getwindowgeometry"), QString::number(window)});
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
    if (!match.hasMatch())
        return {};
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

bool RequestClose(unsigned long window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // Waits for the server's reply, which is freed here; without a reply the atom is
    // XCB_ATOM_NONE.
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    // The data is read as 32-bit values: the protocol's atom, then the time.
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    // xcb holds requests back in a buffer, so the event has to be written out before
    // disconnecting.
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
}

QImage GrabFromServer(unsigned long window, const QRect &part)
{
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
    // Takes effect only if set before the application object is constructed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
