#include "reportingapplication.h"

#include "usererror.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

ReportingApplication::ReportingApplication(int &argc, char **argv, const QString &desktopFileName,
                                           const IconDesign &icon)
    : QApplication(argc, argv)
{
    setDesktopFileName(desktopFileName);
    setWindowIcon(WindowIcon(icon));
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

QString ReportingApplication::ExecutableName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

bool ReportingApplication::DisplayAvailable(const char *program)
{
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"))
        return true;
    std::fprintf(stderr, "%s: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n",
                 program);
    return false;
}
