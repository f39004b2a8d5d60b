#include "common/trajectory.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The buffer is written out whenever it holds this much: the memory a
// trajectory takes, however many frames it has.
constexpr std::size_t FlushBytes = std::size_t{1} << 20;

// What went wrong, for the user, from the error of the call that failed (the
// same words as for a CSV the window saves).
std::string ReasonFor(int error)
{
    switch (error) {
    case ENOSPC: return "на диске не хватает места";
    case EDQUOT: return "исчерпана дисковая квота";
    case EFBIG: return "файл больше, чем разрешено записывать";
    case EACCES:
    case EPERM: return "нет прав на запись";
    case EROFS: return "файловая система только для чтения";
    case ENOENT:
    case ENOTDIR: return "такой папки нет";
    case EISDIR: return "под этим именем папка";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EIO: return "ошибка ввода-вывода";
    default: break;
    }
    return std::strerror(error);
}

void IgnoreFileSizeSignal()
{
    // A write past a file-size limit (ulimit -f) raises SIGXFSZ, which ends
    // the program by default: ignored, the write fails and is reported.
    static const bool ignored = [] {
        struct sigaction current = {};
        if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// A number for the comment line, shortest form that reads back the same.
std::string Number(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A value as the comment line takes it: quoted where it holds a blank or a
// quote (whose quotes and backslashes are escaped), as is where it is one word.
std::string Value(const std::string &value)
{
    if (!value.empty() && value.find_first_of(" \t\"\\=\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c == '\n' || c == '\r' ? ' ' : c;
    }
    return quoted + '"';
}

} // namespace

std::string CannotWrite(const std::string &path, const std::string &reason)
{
    return "Не удалось записать траекторию в файл " + path + ": " + reason + ".";
}

TrajectoryWriter::~TrajectoryWriter() { Abandon(); }

std::string TrajectoryWriter::Open(const std::string &path, TrajectoryLayout layout)
{
    Abandon();
    IgnoreFileSizeSignal();
    m_error.clear();
    m_written = 0;
    m_frames = 0;
    m_inFrame = false;
    m_buffer.clear();
    if (path.empty())
        return m_error = "не задано имя файла";

    // The temporary lies in the same folder, so that renaming it over the
    // path is one step of the file system; its name is short and hidden.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = folder + ".trajectory-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + ".part";
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        return m_error = ReasonFor(error);
    }
    m_path = path;
    m_species = layout.species.empty() ? std::string("X") : layout.species;
    // Every comment line but its Time= is the same: the cell, the columns and
    // the settings, laid out once.
    m_header = "Lattice=\"" + Number(layout.width) + " 0 0 0 " + Number(layout.height)
               + " 0 0 0 1\" Properties=species:S:1:pos:R:3:" + layout.velocityX + ":R:1:" + layout.velocityY + ":R:1";
    std::string settings = " pbc=\"F F F\"";
    for (const TrajectoryField &field : layout.settings)
        settings += " " + field.key + "=" + Value(field.value);
    m_header += "\x01"; // where Time= goes
    m_header += settings;
    m_buffer.reserve(FlushBytes + 256);
    return {};
}

void TrajectoryWriter::BeginFrame(std::int64_t time, int count)
{
    if (!IsOpen() || !m_error.empty())
        return;
    if (m_inFrame || count < 0) {
        m_error = m_inFrame ? "кадр траектории начат, не закончив предыдущего" : "отрицательное число частиц в кадре";
        return;
    }
    m_inFrame = true;
    m_expected = count;
    m_given = 0;
    appendNumber(std::int64_t{count});
    endLine();
    const std::size_t mark = m_header.find('\x01');
    append(std::string_view(m_header).substr(0, mark));
    append(" Time=");
    appendNumber(time);
    append(std::string_view(m_header).substr(mark + 1));
    endLine();
}

void TrajectoryWriter::Particle(float x, float y, float vx, float vy)
{
    if (!IsOpen() || !m_error.empty() || !m_inFrame)
        return;
    ++m_given;
    append(m_species);
    for (const float value : {x, y}) {
        append(" ");
        appendNumber(value);
    }
    append(" 0");
    for (const float value : {vx, vy}) {
        append(" ");
        appendNumber(value);
    }
    endLine();
}

void TrajectoryWriter::Particle(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy)
{
    if (!IsOpen() || !m_error.empty() || !m_inFrame)
        return;
    ++m_given;
    append(m_species);
    for (const std::int32_t value : {x, y}) {
        append(" ");
        appendNumber(std::int64_t{value});
    }
    append(" 0");
    for (const std::int32_t value : {vx, vy}) {
        append(" ");
        appendNumber(std::int64_t{value});
    }
    endLine();
}

void TrajectoryWriter::EndFrame()
{
    if (!IsOpen() || !m_error.empty())
        return;
    if (!m_inFrame || m_given != m_expected) {
        m_error = "в кадре траектории " + std::to_string(m_given) + " частиц вместо " + std::to_string(m_expected);
        return;
    }
    m_inFrame = false;
    ++m_frames;
}

std::string TrajectoryWriter::Commit()
{
    if (!IsOpen())
        return m_error.empty() ? std::string("траектория не начата") : m_error;
    if (m_error.empty() && m_inFrame)
        m_error = "последний кадр траектории не закончен";
    if (m_error.empty()) {
        flush();
        m_buffer.shrink_to_fit();
    }
    // On disk before it takes the name: a rename of a file whose blocks were
    // never written would put an empty or short file under it after a crash.
    if (m_error.empty() && ::fsync(m_fd) != 0)
        fail(errno, "");
    if (::close(m_fd) != 0 && m_error.empty())
        fail(errno, "");
    m_fd = -1;
    if (m_error.empty() && ::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        fail(errno, "");
    if (!m_error.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return m_error;
    }
    m_temporary.clear();
    return {};
}

void TrajectoryWriter::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_inFrame = false;
}

void TrajectoryWriter::append(std::string_view text) { m_buffer.append(text); }

void TrajectoryWriter::appendNumber(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    m_buffer.append(text, result.ptr);
}

void TrajectoryWriter::appendNumber(std::int64_t value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    m_buffer.append(text, result.ptr);
}

void TrajectoryWriter::endLine()
{
    m_buffer += '\n';
    if (m_buffer.size() >= FlushBytes)
        flush();
}

void TrajectoryWriter::flush()
{
    std::size_t done = 0;
    while (done < m_buffer.size() && m_error.empty()) {
        errno = 0;
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::uint64_t total = m_written + m_buffer.size();
            fail(errno, "записано " + std::to_string(m_written + done) + " байт из " + std::to_string(total));
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    m_written += done;
    m_buffer.clear();
}

void TrajectoryWriter::fail(int error, std::string_view what)
{
    if (!m_error.empty())
        return;
    m_error = error != 0 ? ReasonFor(error) : std::string(what.empty() ? "ошибка записи" : what);
}
