#include "common/startupguard.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the toolkit says while it opens its window system is held back, and
// so is what the libraries below it write straight to standard error (the X
// library's complaint about a refused cookie): if the opening fails, the
// program says in one line of its own what went wrong.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
    long long rawBefore; // bytes written straight to standard error before it
};

struct Startup
{
    const char *program = nullptr;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
    std::FILE *raw = nullptr; // standard error's writes while held
    int savedStderr = -1;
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

// Where the toolkit is asked to open its windows, as the user named it: the
// platform and the X display, each from the command line (-platform,
// -display, also with two dashes, the last of each counting, as the toolkit
// reads them) over the environment (QT_QPA_PLATFORM, DISPLAY).
struct Target
{
    std::string platform;
    std::string xDisplay;
    const char *program = nullptr;
};

Target &target()
{
    static Target named;
    return named;
}

Target namedTarget(int argc, char **argv)
{
    Target named{environment("QT_QPA_PLATFORM"), environment("DISPLAY")};
    for (int i = 1; i + 1 < argc; ++i) {
        if (!argv[i])
            continue;
        std::string_view option = argv[i];
        if (option.starts_with("--"))
            option.remove_prefix(1);
        if (option == "-platform" && argv[i + 1])
            named.platform = argv[++i];
        else if (option == "-display" && argv[i + 1])
            named.xDisplay = argv[++i];
    }
    return named;
}

// The display a platform opens, or nothing for one that opens none
// (offscreen, minimal, vnc and the like). A platform may carry arguments
// after a colon ("xcb:...").
std::string platformDisplay(std::string_view platform, const Target &named)
{
    const std::string_view plugin = platform.substr(0, platform.find(':'));
    if (plugin == "xcb")
        return named.xDisplay.empty() ? std::string() : "display " + named.xDisplay;
    if (plugin.starts_with("wayland")) {
        const std::string wayland = environment("WAYLAND_DISPLAY");
        return "Wayland display " + (wayland.empty() ? std::string("wayland-0") : wayland);
    }
    return {};
}

// Where the toolkit was asked to open its windows: the platform, if one was
// named, and the displays it tries, in order (a platform may be a list
// separated by ";"). Without a platform named the toolkit picks one: the X
// display where there is one, else the Wayland display.
std::string displayName()
{
    const Target &named = target();
    if (named.platform.empty()) {
        if (!named.xDisplay.empty())
            return " on display " + named.xDisplay;
        if (const std::string wayland = environment("WAYLAND_DISPLAY"); !wayland.empty())
            return " on Wayland display " + wayland;
        return {};
    }
    std::string where = " with the platform \"" + named.platform + "\"";
    std::string_view rest = named.platform;
    const char *joint = " on ";
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        if (const std::string display = platformDisplay(rest.substr(0, end), named); !display.empty()) {
            where += joint + display;
            joint = ", then on ";
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return where;
}

long long rawSize()
{
    struct stat info
    {};
    std::fflush(stderr);
    if (!startup().raw || fstat(fileno(startup().raw), &info) != 0)
        return 0;
    return info.st_size;
}

// Gives standard error back and returns what was written to it meanwhile.
std::string restoreStderr()
{
    Startup &state = startup();
    if (state.savedStderr < 0)
        return {};
    std::fflush(stderr);
    dup2(state.savedStderr, STDERR_FILENO);
    close(state.savedStderr);
    state.savedStderr = -1;
    std::string written;
    std::rewind(state.raw);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, state.raw)) > 0;)
        written.append(buffer, n);
    std::fclose(state.raw);
    state.raw = nullptr;
    return written;
}

std::string lastLine(const std::string &text)
{
    std::string last;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos)
            to = text.size();
        std::string line = text.substr(from, to - from);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (!line.empty())
            last = line;
        from = to + 1;
    }
    return last;
}

// The toolkit's note that it tried a platform and went on to the next (or
// gave up): not the reason itself.
bool isPlatformNote(const HeldMessage &m)
{
    return m.text.startsWith(QLatin1String("Could not load the Qt platform plugin"));
}

// Why the window system could not be opened, as the toolkit or the
// libraries below it said: what they wrote straight to standard error is the
// most specific (a refused cookie), then the toolkit's last warning that is
// not its note about giving up on a platform, then the fatal message itself.
std::string failureReason(const std::string &raw, const QString &fatal)
{
    if (std::string line = lastLine(raw); !line.empty())
        return line;
    const std::vector<HeldMessage> &held = startup().held;
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        if (m->type != QtDebugMsg && m->type != QtInfoMsg && !isPlatformNote(*m))
            return lastLine(m->text.toStdString());
    return lastLine(fatal.section(QLatin1Char('\n'), 0, 0).toStdString());
}

// fatal: the toolkit's last word, a reason only when nothing says more.
[[noreturn]] void failStartup(const QString &fatal, bool fatalIsReason)
{
    Startup &state = startup();
    const std::string raw = restoreStderr();
    const std::string reason = fatalIsReason ? lastLine(fatal.toStdString()) : failureReason(raw, fatal);
    std::fprintf(stderr, "%s: cannot open a window%s%s%s\n", state.program, displayName().c_str(),
                 reason.empty() ? "" : ": ", reason.empty() ? "." : reason.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// A thread the toolkit could not start (under a tight memory limit) leaves it
// waiting for that thread for ever, or without window system events: a
// failure to open, too, said before the toolkit goes on to wait.
bool isThreadFailure(const QString &text) { return text.contains(QLatin1String("Thread creation error")); }

// The toolkit's own threads (its X event reader) may say something too.
std::mutex &heldLock()
{
    static std::mutex lock;
    return lock;
}

void holdStartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    Startup &state = startup();
    const std::lock_guard<std::mutex> hold(heldLock());
    if (type == QtFatalMsg || isThreadFailure(text))
        failStartup(text, type != QtFatalMsg);
    state.held.push_back(
        HeldMessage{type, context.file, context.function, context.category, context.line, text, rawSize()});
}

// The X protocol's DestroyNotify event as the X connection hands it over,
// written out here so that building the programs needs no X headers.
struct DestroyNotifyEvent
{
    std::uint8_t responseType; // 17; with the top bit set, sent by a client, not by the server
    std::uint8_t unused;
    std::uint16_t sequence;
    std::uint32_t event;  // the window it was reported on
    std::uint32_t window; // the window destroyed
};
constexpr std::uint8_t DestroyNotify = 17;

// Ends the program when another X client destroys the main window: the
// toolkit would carry on with no window to show, handle or close. The
// toolkit's own destruction of the window (with its widget, or when it
// recreates it) has taken the window's id away by the time its event comes.
class DestroyedWindowWatch : public QAbstractNativeEventFilter
{
public:
    DestroyedWindowWatch(QWidget &window, QString where)
        : m_window(&window),
          m_id(window.winId()),
          m_where(std::move(where))
    {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        DestroyNotifyEvent event{};
        std::memcpy(&event, message, sizeof event); // every X event is 32 bytes long
        if (event.responseType != DestroyNotify || event.window != m_id || !m_window
            || m_window->internalWinId() != m_id)
            return false;
        RefuseDisplay(QStringLiteral("the window %1 was destroyed from outside").arg(m_where));
    }

private:
    QPointer<QWidget> m_window;
    WId m_id;
    QString m_where;
};

} // namespace

bool GuardStartup(const char *program, int argc, char **argv)
{
    target() = namedTarget(argc, argv);
    target().program = program;
    const Target &named = target();
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (!named.xDisplay.empty() || !wayland.empty() || !named.platform.empty()) {
        Startup &state = startup();
        state.program = program;
        std::fflush(stderr);
        state.raw = std::tmpfile();
        if (state.raw)
            state.savedStderr = dup(STDERR_FILENO);
        if (state.savedStderr >= 0 && dup2(fileno(state.raw), STDERR_FILENO) < 0) {
            close(state.savedStderr);
            state.savedStderr = -1;
        }
        if (state.raw && state.savedStderr < 0) { // what the libraries write then goes out as it comes
            std::fclose(state.raw);
            state.raw = nullptr;
        }
        state.previous = qInstallMessageHandler(holdStartupMessage);
        return true;
    }
    std::fprintf(stderr, "%s: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n", program);
    return false;
}

// The window system is open: what was held back goes out as it would have,
// but for platforms the toolkit tried and gave up on before the one that
// opened (a dead Wayland display beside a working X display), which are no
// concern of the user's.
void ReleaseStartupMessages()
{
    Startup &state = startup();
    if (!state.program)
        return;
    qInstallMessageHandler(state.previous);
    const std::lock_guard<std::mutex> hold(heldLock()); // a message on its way in is held first
    const std::string raw = restoreStderr();
    std::size_t first = 0;
    long long rawFrom = 0;
    for (std::size_t i = 0; i < state.held.size(); ++i)
        if (isPlatformNote(state.held[i])) {
            first = i + 1;
            rawFrom = state.held[i].rawBefore;
        }
    const auto writeRaw = [&](long long to) {
        to = std::min<long long>(to, static_cast<long long>(raw.size()));
        if (to > rawFrom)
            std::fwrite(raw.data() + rawFrom, 1, static_cast<std::size_t>(to - rawFrom), stderr);
        rawFrom = std::max(rawFrom, to);
    };
    for (std::size_t i = first; i < state.held.size(); ++i) {
        const HeldMessage &m = state.held[i];
        writeRaw(m.rawBefore);
        std::fflush(stderr);
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        state.previous(m.type, context, m.text);
    }
    writeRaw(static_cast<long long>(raw.size()));
    std::fflush(stderr);
    state = Startup{};
}

// Ends a start-up that opened the window system but cannot show the window,
// or a program whose window the display can no longer show, with one line
// saying why; what was held back is dropped.
void RefuseDisplay(const QString &why)
{
    restoreStderr();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s.\n", target().program ? target().program : "", qPrintable(why));
    std::fflush(stderr);
    std::_Exit(1);
}

QString DisplayTried()
{
    const std::string where = displayName();
    return QString::fromStdString(where.empty() ? std::string() : where.substr(1));
}

std::unique_ptr<QAbstractNativeEventFilter> WatchForDestruction(QWidget &window, const QString &where)
{
    return std::make_unique<DestroyedWindowWatch>(window, where);
}
