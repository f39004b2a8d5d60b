/*
 * Formats progress as text and keeps it drawn on one terminal line. The constructor draws the
 * empty bar and starts the clock, Update redraws from the elapsed time, and Finish, which the
 * destructor also runs, erases it. m_shown gates every drawing, so off a terminal, or after
 * Finish, these calls write nothing.
 */
#include "common/progressbar.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <unistd.h>

std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds, std::string_view unit, int barWidth)
{
    // A total of 0 or less becomes 1, which keeps the division below defined.
    total = std::max<std::int64_t>(total, 1);
    done = std::clamp<std::int64_t>(done, 0, total);
    // Rounds down, so the last cell fills only when done reaches total: 600 of 1000 over 30 cells
    // gives 18.
    const auto filled = static_cast<int>(done * barWidth / total);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#')
                       + std::string(static_cast<std::size_t>(barWidth - filled), ' ') + "] " + std::to_string(done)
                       + " из " + std::to_string(total) + " " + std::string(unit);
    if (done > 0 && seconds > 0) {
        const double rate = static_cast<double>(done) / seconds;
        // Rounds up, so unfinished work never shows 0:00: 400 steps left at 152 a second is 2.63
        // s, shown as 0:03.
        const auto left = static_cast<std::int64_t>(std::ceil(static_cast<double>(total - done) / rate));
        char text[128];
        const auto hours = static_cast<long long>(left / 3600);
        const auto minutes = static_cast<long long>(left / 60 % 60);
        const auto secs = static_cast<long long>(left % 60);
        if (hours > 0)
            std::snprintf(text, sizeof text, ", %.*f в секунду, осталось %lld:%02lld:%02lld", rate < 10 ? 1 : 0, rate,
                          hours, minutes, secs);
        else
            std::snprintf(text, sizeof text, ", %.*f в секунду, осталось %lld:%02lld", rate < 10 ? 1 : 0, rate, minutes,
                          secs);
        line += text;
    }
    return line;
}

ProgressBar::ProgressBar(std::int64_t total, std::string unit, int fd)
    : m_total(total),
      m_unit(std::move(unit)),
      m_fd(fd),
      m_shown(isatty(fd) == 1),
      m_begun(std::chrono::steady_clock::now()),
      m_drawn(m_begun)
{
    if (m_shown)
        write("\r" + ProgressLine(0, m_total, 0, m_unit));
}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(std::int64_t done)
{
    if (!m_shown)
        return;
    const auto now = std::chrono::steady_clock::now();
    // m_drawn starts at construction, so updates in the first 100 ms are dropped too.
    if (now - m_drawn < std::chrono::milliseconds(100))
        return;
    m_drawn = now;
    // "\x1b[K" clears what a longer line before left on the right.
    write("\r" + ProgressLine(done, m_total, std::chrono::duration<double>(now - m_begun).count(), m_unit) + "\x1b[K");
}

void ProgressBar::Finish()
{
    if (!m_shown)
        return;
    // Makes a second call, such as the destructor's, leave alone whatever was printed on the line
    // since.
    m_shown = false;
    write("\r\x1b[K");
}

void ProgressBar::write(const std::string &text)
{
    std::size_t written = 0;
    // One call may take only part of the text, so the loop resumes after the bytes already
    // written.
    while (written < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a bar that cannot be drawn is not worth ending the run for
        written += static_cast<std::size_t>(n);
    }
}
