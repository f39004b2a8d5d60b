// Both programs started on X servers they can or cannot use: a display they
// cannot draw on, a scale factor that cannot be meant (too large or too
// small), a refused cookie, a memory limit under which the toolkit cannot
// start its threads and, later, a window destroyed from outside each end the
// program with one line naming the reason and exit code 1; a 15- or 16-bit
// display and a dead Wayland display beside a live X display start it without
// a word; and the window lands where every control is on screens from
// 640 x 480 up.
#include "common/reportingapplication.h"
#include "common/testsupport/window/residentsize.h"
#include "common/testsupport/x11/xserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// What the tests need to know of a program from outside: how to start it, how to recognise its
// window and where its controls lie.
struct Program
{
    QString name;
    QString executable;
    QString title;
    QSize size;     // the window as the X server has it
    QRect controls; // the box round every control, within the window
};

// Any name but "watersim" gives brownsim's values. The numbers repeat the programs' own layout, so
// a change there has to be made here too. A QRect made from two points includes both: watersim's
// controls, from 8 to 234, are 227 wide.
Program program(const QString &name)
{
    if (name == QLatin1String("watersim"))
        return {name, QStringLiteral(WATERSIM_EXECUTABLE), QStringLiteral("Вода"), QSize(659, 557),
                QRect(QPoint(8, 8), QPoint(234, 32))};
    return {name, QStringLiteral(BROWNSIM_EXECUTABLE), QStringLiteral("Brownian"), QSize(1036, 680),
            QRect(QPoint(864, 8), QPoint(1032, 352))};
}

// The environment a program starts in: this test's, with display and
// toolkit settings of its own, and a runtime folder so that the toolkit has
// nothing to say about a missing one.
QProcessEnvironment environment(const QTemporaryDir &runtime, const QStringList &settings)
{
    // The four settings are removed first, so that the desktop the test runs on cannot choose the
    // platform or the scale; a row may then put its own back. DISPLAY is not touched and passes
    // through from this process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Splits at the first equals sign only, so that a value may contain others: "A=b=c" sets A to
    // "b=c".
    for (const QString &setting : settings)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    return env;
}

// Adds a cookie for display to the authority file at path; empty, or why not.
QString addCookie(const QString &path, const QString &display, const QString &cookie)
{
    QProcess xauth;
    xauth.start(QStringLiteral("xauth"), {QStringLiteral("-q"), QStringLiteral("-f"), path, QStringLiteral("add"),
                                          display, QStringLiteral("MIT-MAGIC-COOKIE-1"), cookie});
    // waitForFinished comes first: it is false when xauth could not be started or took too long,
    // and the exit status and code mean something only after the process ended.
    if (!xauth.waitForFinished(Patience) || xauth.exitStatus() != QProcess::NormalExit || xauth.exitCode() != 0)
        return QStringLiteral("xauth could not add a cookie to %1: %2 %3")
            .arg(path, xauth.errorString(), QString::fromLocal8Bit(xauth.readAllStandardError()));
    return {};
}

// Reads the position from xdotool's text output. The pattern allows a minus sign because a window
// wider than the screen may start left of it, at -396 for example. A failure gives INT_MIN twice,
// which no row expects, so the comparison in the test fails.
QPoint WindowPosition(unsigned long window)
{
    const XAnswer geometry = Xdotool({QStringLiteral("getwindowgeometry"), QString::number(window)});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Position: (-?\\d+),(-?\\d+)")).match(geometry.output);
    if (!geometry.ok || !match.hasMatch())
        return QPoint(INT_MIN, INT_MIN);
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace

class StartupOnX11 : public QObject
{
    Q_OBJECT

private slots:
    // If the folder could not be made, the failure here keeps QtTest from running the other tests.
    void initTestCase() { QVERIFY(runtime.isValid()); }

    void unusableDisplaysEndTheProgramInOneLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("said");
        for (const QString &name : {QStringLiteral("watersim"), QStringLiteral("brownsim")}) {
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(name + QLatin1String(": ") + what));
            };
            row("8-bit colour") << name << "1280x1024x8" << QStringList() << "it has 8-bit colour";
            row("scale factor 0") << name << "1400x1000x24" << QStringList{"QT_SCALE_FACTOR=0"}
                                  << "scale factor 0 is not a positive number";
            row("scale factor -1") << name << "1400x1000x24" << QStringList{"QT_SCALE_FACTOR=-1"}
                                   << "scale factor -1 is not a positive number";
            row("scale factor 1000") << name << "1400x1000x24" << QStringList{"QT_SCALE_FACTOR=1000"}
                                     << "scale factor 1000 would make the window more than 4 times";
            // Too small to draw, said at once, not when the wait for the window ends.
            row("scale factor 1e-5") << name << "1400x1000x24" << QStringList{"QT_SCALE_FACTOR=1e-5"}
                                     << "scale factor 1e-05 would make the window less than 8 device pixels";
            row("scale factor 1e-300") << name << "1400x1000x24" << QStringList{"QT_SCALE_FACTOR=1e-300"}
                                       << "scale factor 1e-300 would make the window less than 8 device pixels";
            row("no cookie") << name << "auth" << QStringList{"XAUTHORITY=/dev/null"} << "Authorization required";
            row("a wrong cookie") << name << "auth" << QStringList{"XAUTHORITY=wrong"}
                                  << "Invalid MIT-MAGIC-COOKIE-1 key";
            row("no memory for threads") << name << "1400x1000x24" << QStringList{"ulimit=100000"}
                                         << "Thread creation error";
        }
    }
    void unusableDisplaysEndTheProgramInOneLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, screen);
        QFETCH(QStringList, settings);
        QFETCH(QString, said);
        const bool limited = settings.contains(QStringLiteral("ulimit=100000"));
        if (limited && AddressSanitized)
            QSKIP("AddressSanitizer needs more address space than the limit allows");

        // A server that wants a cookie, which the program has not or has wrong.
        QStringList arguments;
        const QString serverCookies = runtime.filePath(QStringLiteral("server-cookies"));
        const QString wrongCookies = runtime.filePath(QStringLiteral("wrong-cookies"));
        QFile::remove(serverCookies);
        QFile::remove(wrongCookies);
        if (screen == QLatin1String("auth")) {
            screen = QStringLiteral("1400x1000x24");
            const QString added =
                addCookie(serverCookies, QStringLiteral(":0"), QStringLiteral("0123456789abcdef0123456789abcdef"));
            QVERIFY2(added.isEmpty(), qPrintable(added));
            arguments = {QStringLiteral("-auth"), serverCookies};
        }
        VirtualDisplay display;
        QString error;
        QVERIFY2(display.start(&error, screen, arguments), qPrintable(error));
        if (settings.contains(QStringLiteral("XAUTHORITY=wrong"))) {
            const QString added = addCookie(wrongCookies, qEnvironmentVariable("DISPLAY"),
                                            QStringLiteral("fedcba9876543210fedcba9876543210"));
            QVERIFY2(added.isEmpty(), qPrintable(added));
            settings.replaceInStrings(QStringLiteral("XAUTHORITY=wrong"), QStringLiteral("XAUTHORITY=") + wrongCookies);
        }

        const Program p = program(name);
        QProcess run;
        run.setProcessEnvironment(environment(runtime, settings));
        if (limited)
            run.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("ulimit -v 100000 && exec \"$0\""), p.executable});
        else
            run.start(p.executable, QStringList());
        QVERIFY2(run.waitForFinished(Patience), "the program was still running 30 s after it started");
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 1);
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(err.startsWith(name + QLatin1String(": ")) && err.contains(said), qPrintable(err));
    }

    void usableDisplaysStartTheProgramWithoutAWord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("settings");
        for (const QString &name : {QStringLiteral("watersim"), QStringLiteral("brownsim")}) {
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(name + QLatin1String(": ") + what));
            };
            row("15-bit colour") << name << "1400x1000x15" << QStringList();
            row("16-bit colour") << name << "1400x1000x16" << QStringList();
            row("a dead Wayland display beside")
                << name << "1400x1000x24" << QStringList{"WAYLAND_DISPLAY=wayland-nosuch", "XDG_SESSION_TYPE=wayland"};
        }
    }
    void usableDisplaysStartTheProgramWithoutAWord()
    {
        QFETCH(QString, name);
        QFETCH(QString, screen);
        QFETCH(QStringList, settings);
        VirtualDisplay display;
        QString error;
        QVERIFY2(display.start(&error, screen), qPrintable(error));

        const Program p = program(name);
        QProcess run;
        run.setProcessEnvironment(environment(runtime, settings));
        const XAnswer found = StartWithWindow(run, p.executable, p.title, p.size);
        X_VERIFY(found);
        // brownsim's Start draws at once, before the server delivers Stop and
        // the close; watersim's start draws on its ticks.
        if (name == QLatin1String("brownsim")) {
            X_VERIFY(ClickAt(found.output.toULong(), 944, 284));
            X_VERIFY(ClickAt(found.output.toULong(), 944, 340));
        } else {
            X_VERIFY(ClickAt(found.output.toULong(), 197, 20));
        }
        X_VERIFY(RequestClose(found.output.toULong()));
        X_VERIFY(AwaitCleanExit(run));
        QCOMPARE(QString::fromLocal8Bit(run.readAllStandardError()), QString());
    }

    // The rule alone, without a server (run in the default suite too): up
    // to 14 bits refused, from 15 drawn on.
    void depthRule_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("drawable");
        for (int depth : {0, 1, 8, 14})
            QTest::addRow("%d bits refused", depth) << depth << false;
        for (int depth : {15, 16, 24, 30, 32})
            QTest::addRow("%d bits drawn on", depth) << depth << true;
    }
    void depthRule()
    {
        QFETCH(int, depth);
        QFETCH(bool, drawable);
        QCOMPARE(ReportingApplication::DepthDrawable(depth), drawable);
    }

    void aWindowDestroyedFromOutsideEndsTheProgramInOneLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("watersim") << "watersim";
        QTest::newRow("brownsim, running") << "brownsim";
    }
    void aWindowDestroyedFromOutsideEndsTheProgramInOneLine()
    {
        // An X client's XDestroyWindow on the main window, which no window
        // manager's close would send: the program ends as when its display
        // goes away, not carrying on with no window.
        QFETCH(QString, name);
        VirtualDisplay display;
        QString error;
        QVERIFY2(display.start(&error), qPrintable(error));

        const Program p = program(name);
        QProcess run;
        run.setProcessEnvironment(environment(runtime, {}));
        const XAnswer found = StartWithWindow(run, p.executable, p.title, p.size);
        X_VERIFY(found);
        const unsigned long window = found.output.toULong();
        if (name == QLatin1String("brownsim"))
            X_VERIFY(ClickAt(window, 944, 284)); // Start: the run loop handles the events
        X_VERIFY(DestroyWindow(window));
        QVERIFY2(run.waitForFinished(Patience), "the program was still running 30 s after its window was destroyed");
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 1);
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(err.startsWith(name + QLatin1String(": the window on display ")) && err.contains("was destroyed"),
                 qPrintable(err));
    }

    void aDestroyNotifyAnotherClientSentIsNoDestruction()
    {
        VirtualDisplay display;
        QString error;
        QVERIFY2(display.start(&error), qPrintable(error));
        const Program p = program(QStringLiteral("watersim"));
        QProcess run;
        run.setProcessEnvironment(environment(runtime, {}));
        const XAnswer found = StartWithWindow(run, p.executable, p.title, p.size);
        X_VERIFY(found);
        X_VERIFY(SendFakeDestroyNotify(found.output.toULong()));
        X_VERIFY(RequestClose(found.output.toULong())); // after the event: the program still handles events
        X_VERIFY(AwaitCleanExit(run));
        QCOMPARE(QString::fromLocal8Bit(run.readAllStandardError()), QString());
    }

    void theWindowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("position");
        // Where the window fits it stays at its designed place or moves the
        // least to fit; where it does not, its controls' side shows.
        QTest::newRow("watersim: 1280 x 1024") << "watersim" << QSize(1280, 1024) << QPoint(390, 111);
        // 111 + 557 = 668 is still within 768, so the window stays.
        QTest::newRow("watersim: 1366 x 768") << "watersim" << QSize(1366, 768) << QPoint(390, 111);
        QTest::newRow("watersim: 640 x 480") << "watersim" << QSize(640, 480) << QPoint(0, 0);
        QTest::newRow("brownsim: 1400 x 1000") << "brownsim" << QSize(1400, 1000) << QPoint(265, 106);
        // At its designed place the right edge would be at 265 + 1036 = 1301, past 1280, so x
        // becomes 244; y stays.
        QTest::newRow("brownsim: 1280 x 1024") << "brownsim" << QSize(1280, 1024) << QPoint(1280 - 1036, 106);
        QTest::newRow("brownsim: 1366 x 768") << "brownsim" << QSize(1366, 768) << QPoint(265, 768 - 680);
        // Too wide, so the right edges meet at x = -396. The controls then span 468 to 636 and
        // remain on the screen.
        QTest::newRow("brownsim: 640 x 480") << "brownsim" << QSize(640, 480) << QPoint(640 - 1036, 0);
    }
    void theWindowFitsTheScreen()
    {
        QFETCH(QString, name);
        QFETCH(QSize, screen);
        QFETCH(QPoint, position);
        VirtualDisplay display;
        QString error;
        QVERIFY2(display.start(&error, QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())),
                 qPrintable(error));

        const Program p = program(name);
        QProcess run;
        run.setProcessEnvironment(environment(runtime, {}));
        const XAnswer found = StartWithWindow(run, p.executable, p.title, p.size);
        X_VERIFY(found);
        const unsigned long window = found.output.toULong();
        QCOMPARE(WindowPosition(window), position);
        // The box is given within the window, so it is moved by the window's position before it is
        // compared with the screen.
        const QRect controls = p.controls.translated(position);
        QVERIFY2(QRect(QPoint(0, 0), screen).contains(controls), qPrintable(QStringLiteral("controls at %1,%2 %3x%4")
                                                                                .arg(controls.x())
                                                                                .arg(controls.y())
                                                                                .arg(controls.width())
                                                                                .arg(controls.height())));
        const QRect whole(position, p.size);
        // The whole window can be asked to show only where it fits in both directions; elsewhere
        // the check of the controls has to do.
        if (whole.width() <= screen.width() && whole.height() <= screen.height())
            QVERIFY(QRect(QPoint(0, 0), screen).contains(whole));
        X_VERIFY(RequestClose(window));
        X_VERIFY(AwaitCleanExit(run));
    }

private:
    // Serves as XDG_RUNTIME_DIR and holds the cookie files; it is deleted together with the test
    // object.
    QTemporaryDir runtime;
};

// A QCoreApplication is enough, as the windows belong to the started programs. The test itself
// therefore needs no display when it begins.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    StartupOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "startup_x11_test.moc"
