// Both programs under a Wayland compositor, natively (no X server to fall
// back on): each shows its window on the compositor's output under the
// application id of its desktop entry, says nothing but its protocol traffic,
// and ends when the session asks it to; the compositor then ends cleanly.
#include "common/testsupport/waylandserver.h"

#include <QDir>
#include <QTest>

namespace {

// Generous for a loaded two-core machine; a failed wait costs it once.
constexpr int Patience = 30000;

#define WAYLAND_VERIFY(call)                                                                                           \
    do {                                                                                                               \
        const WaylandAnswer wayland_answer_ = (call);                                                                  \
        QVERIFY2(wayland_answer_.ok, qPrintable(wayland_answer_.error));                                               \
    } while (false)

} // namespace

class BothProgramsOnWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WAYLAND_VERIFY(m_compositor.start(Patience)); }

    void theWindowIsShownUnderTheDesktopEntrysId_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("folder"); ///< the program's sources, with its desktop entry
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("formSize");
        QTest::newRow("watersim") << QStringLiteral(WATERSIM_EXECUTABLE) << QStringLiteral(SOURCE_DIR "/watersim")
                                  << QStringLiteral("Вода") << QSize(659, 557);
        QTest::newRow("brownsim") << QStringLiteral(BROWNSIM_EXECUTABLE) << QStringLiteral(SOURCE_DIR "/brownsim")
                                  << QStringLiteral("Brownian") << QSize(1036, 680);
    }

    void theWindowIsShownUnderTheDesktopEntrysId()
    {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QFETCH(QString, title);
        QFETCH(QSize, formSize);

        const QStringList entries = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files);
        QCOMPARE(entries.size(), 1);
        const QString entryId = entries.first().chopped(int(sizeof(".desktop") - 1));

        QProcess program;
        ToplevelWindow window;
        WAYLAND_VERIFY(
            StartWithToplevel(program, executable, m_compositor.clientEnvironment(), title, Patience, &window));
        // A desktop finds the entry, its name and icon, by the window's id.
        QCOMPARE(window.appId, entryId);
        // Client-side decorations may frame the form; they never crop it.
        QVERIFY2(
            window.geometry.width() >= formSize.width() && window.geometry.height() >= formSize.height(),
            qPrintable(
                QStringLiteral("window geometry %1 x %2").arg(window.geometry.width()).arg(window.geometry.height())));

        WAYLAND_VERIFY(EndAsTheSessionDoes(program, Patience));
        // Every line is the protocol log's, which starts with its time stamp:
        // no warning from the toolkit, say of a missing plugin or protocol.
        const QString log = window.log + QString::fromUtf8(program.readAllStandardError());
        for (const QString &line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QLatin1Char('[')), qPrintable(line));
    }

    void cleanupTestCase() { WAYLAND_VERIFY(m_compositor.stop(Patience)); }

private:
    HeadlessCompositor m_compositor;
};

QTEST_GUILESS_MAIN(BothProgramsOnWayland)

#include "wayland_test.moc"
