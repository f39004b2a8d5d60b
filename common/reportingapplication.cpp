#include "common/reportingapplication.h"

#include "common/startupguard.h"
#include "common/usererror.h"
#include "common/windowplacement.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QThread>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Whatever the window does, the factor that scales it is reached through the
// screen. A window more than this many times as wide or as high as the whole
// desktop cannot be meant: at the bound, 4 x 4 desktops' worth of pixels
// already take hundreds of megabytes of backing store.
constexpr double MaxDesktopsPerWindow = 4;
// A window scaled below this many device pixels on a side shows nothing of
// itself; at a factor far smaller the toolkit never gets it on the screen.
constexpr double MinWindowDevicePixels = 8;

} // namespace

ReportingApplication::ReportingApplication(int &argc, char **argv, const QString &desktopFileName,
                                           const IconDesign &icon)
    : QApplication(argc, argv)
{
    setDesktopFileName(desktopFileName);
    setWindowIcon(WindowIcon(icon));
    LoadToolkitTranslation(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

bool ReportingApplication::LoadToolkitTranslation(const QString &folder)
{
    // Whatever the user's locale: every text of the programs' own is Russian.
    auto translator = std::make_unique<QTranslator>(this);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder))
        return false;
    installTranslator(translator.release());
    return true;
}

void ReportingApplication::ReportException(std::exception_ptr error)
{
    std::string message = "Unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const UserError &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = e.what();
    } catch (...) {
    }
    if (auto *app = qobject_cast<ReportingApplication *>(QCoreApplication::instance()))
        app->HandleException(message);
}

QString ReportingApplication::ExecutableName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

bool ReportingApplication::DisplayAvailable(const char *program, int argc, char **argv)
{
    return GuardStartup(program, argc, argv);
}

QPoint ReportingApplication::FitOnScreen(const QRect &window, const QRect &available, Qt::Alignment controls)
{
    return ::FitOnScreen(window, available, controls);
}

QRect ReportingApplication::PlaceBeside(const QRect &main, const QRect &drawing, QSize preferred, QSize minimum,
                                        const QRect &available)
{
    return ::PlaceBeside(main, drawing, preferred, minimum, available);
}

void ReportingApplication::ShowMainWindow(QWidget &window, Qt::Alignment controls)
{
    const QString where = DisplayTried();
    QScreen *screen = primaryScreen();
    if (!screen)
        RefuseDisplay(QStringLiteral("cannot show a window %1: it has no screen").arg(where));
    if (!DepthDrawable(screen->depth()))
        RefuseDisplay(QStringLiteral("cannot draw %1: it has %2-bit colour; a 15-, 16- or 24-bit display is needed")
                          .arg(where)
                          .arg(screen->depth()));
    const qreal scale = screen->devicePixelRatio();
    if (!(scale > 0) || !std::isfinite(scale))
        RefuseDisplay(QStringLiteral("cannot show a window %1: its scale factor %2 is not a positive number")
                          .arg(where)
                          .arg(scale));
    const QSizeF needed = QSizeF(window.frameGeometry().size()) * scale;
    if (std::min(needed.width(), needed.height()) < MinWindowDevicePixels)
        RefuseDisplay(QStringLiteral("cannot show a window %1: its scale factor %2 would make the window less than "
                                     "%3 device pixels wide or high")
                          .arg(where)
                          .arg(scale)
                          .arg(MinWindowDevicePixels));
    // The desktop in device pixels (its logical size is rounded, so at a
    // large factor it is barely known: the bound is generous).
    const QSizeF desktop = QSizeF(screen->virtualSize()) * scale;
    if (needed.width() > MaxDesktopsPerWindow * std::max(desktop.width(), 1.0)
        || needed.height() > MaxDesktopsPerWindow * std::max(desktop.height(), 1.0))
        RefuseDisplay(QStringLiteral("cannot show a window %1: its scale factor %2 would make the window more than "
                                     "%3 times the size of the whole desktop")
                          .arg(where)
                          .arg(scale)
                          .arg(MaxDesktopsPerWindow));

    window.move(FitOnScreen(window.frameGeometry(), screen->availableGeometry(), controls));
    window.show();
    // Until the window is on the screen, what the toolkit says is still held:
    // it may yet turn out unable to show it.
    QDeadlineTimer deadline(ShowTimeoutMs);
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (deadline.hasExpired())
            RefuseDisplay(
                QStringLiteral("the window did not appear %1 within %2 s").arg(where).arg(ShowTimeoutMs / 1000));
        processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    ReleaseStartupMessages();
    if (platformName() == QLatin1String("xcb")) {
        m_destroyedWindowWatch = WatchForDestruction(window, where);
        installNativeEventFilter(m_destroyedWindowWatch.get());
    }
    // Now that the window manager's frame is known, fit the frame itself.
    const QPoint fitted = FitOnScreen(window.frameGeometry(), screen->availableGeometry(), controls);
    if (fitted != window.frameGeometry().topLeft())
        window.move(fitted);
}
