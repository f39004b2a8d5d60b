#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

/// The bar's line for done of total steps (unit: the steps' noun in the
/// genitive plural, "проходов") after seconds: a bar of barWidth cells, the
/// steps done, the rate and the time left ("[######    ] 600 из 1000
/// проходов, 152 в секунду, осталось 0:03", hours too past one: "1:02:03");
/// the rate and the time left are left out until a step is done in a
/// measurable time.
std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds, std::string_view unit,
                         int barWidth = 30);

/// A progress bar on a terminal: redrawn in place on one line of the
/// descriptor it writes to, at most ten times a second, and erased at the
/// end. Where that descriptor is not a terminal it writes nothing at all.
class ProgressBar
{
public:
    /// A bar for total steps of unit on descriptor fd (standard error by default).
    ProgressBar(std::int64_t total, std::string unit, int fd = 2);
    /// Erases the bar if it is still shown.
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    /// Whether the bar is drawn: the descriptor is a terminal.
    bool Shown() const { return m_shown; }
    /// done steps are done now; redraws when the last drawing is 100 ms old.
    void Update(std::int64_t done);
    /// Erases the bar's line, leaving the cursor at its start.
    void Finish();

private:
    void write(const std::string &text);

    std::int64_t m_total;
    std::string m_unit;
    int m_fd;
    bool m_shown;
    std::chrono::steady_clock::time_point m_begun;
    std::chrono::steady_clock::time_point m_drawn;
};
