#include "common/reportingapplication.h"

#include "common/usererror.h"

#include <QByteArray>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the toolkit says while it opens its window system is held back: if
// the opening fails, the program says so in one line of its own instead.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};

struct Startup
{
    const char *program = nullptr;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
};

Startup &startup()
{
    static Startup state;
    return state;
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Where the toolkit was asked to open its windows, as the user named it.
std::string displayName()
{
    std::string where;
    if (const std::string platform = environment("QT_QPA_PLATFORM"); !platform.empty())
        where = " with the platform \"" + platform + "\"";
    if (const std::string x = environment("DISPLAY"); !x.empty())
        where += " on display " + x;
    else if (const std::string wayland = environment("WAYLAND_DISPLAY"); !wayland.empty())
        where += " on Wayland display " + wayland;
    return where;
}

void holdStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    Startup &state = startup();
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: cannot open a window%s.\n", state.program, displayName().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    state.held.push_back(HeldMessage{type, context.file, context.function, context.category, context.line, text});
}

// The window system is open: what was held back goes out as it would have.
void releaseStartupMessages()
{
    Startup &state = startup();
    if (!state.program)
        return;
    qInstallMessageHandler(state.previous);
    for (const HeldMessage &m : state.held) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        state.previous(m.type, context, m.text);
    }
    state = Startup{};
}

} // namespace

ReportingApplication::ReportingApplication(int &argc, char **argv, const QString &desktopFileName,
                                           const IconDesign &icon)
    : QApplication(argc, argv)
{
    releaseStartupMessages();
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
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) {
        startup().program = program;
        startup().previous = qInstallMessageHandler(holdStartupMessage);
        return true;
    }
    std::fprintf(stderr, "%s: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n",
                 program);
    return false;
}
