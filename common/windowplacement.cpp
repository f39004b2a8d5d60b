#include "common/windowplacement.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace {

// Where a length size starts along an axis of room from first: at, moved the
// least to lie within the room; at first where it is longer than the room.
int clampInto(int at, int size, int first, int room)
{
    return size > room ? first : std::clamp(at, first, first + room - size);
}

long long overlap(const QRect &a, const QRect &b)
{
    const QRect common = a & b;
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

} // namespace

QPoint FitOnScreen(const QRect &window, const QRect &available, Qt::Alignment controls)
{
    // Per axis: where the window fits, the least move that brings it whole
    // onto the area; where it does not, the controls' edge on the area's.
    const auto fit = [](int at, int size, int first, int room, bool controlsAtEnd) {
        if (size > room)
            return controlsAtEnd ? first + room - size : first;
        return std::clamp(at, first, first + room - size);
    };
    return QPoint(
        fit(window.x(), window.width(), available.x(), available.width(), controls.testFlag(Qt::AlignRight)),
        fit(window.y(), window.height(), available.y(), available.height(), controls.testFlag(Qt::AlignBottom)));
}

QRect PlaceBeside(const QRect &main, const QRect &drawing, QSize preferred, QSize minimum, const QRect &available)
{
    minimum = minimum.expandedTo(QSize(1, 1));
    preferred = preferred.expandedTo(minimum);
    // Along one axis: the preferred length where the room holds it, else the room, but never below the minimum.
    const auto within = [](int wanted, int room, int least) { return std::max(std::min(wanted, room), least); };
    const int height = within(preferred.height(), available.height(), minimum.height());
    const int mainRight = main.x() + main.width();
    const int roomRight = available.x() + available.width() - mainRight;
    const int roomLeft = main.x() - available.x();
    if (std::max(roomLeft, roomRight) >= minimum.width()) {
        // The right where it holds the whole window or has the more room.
        const bool right = roomRight >= std::min(preferred.width(), available.width()) || roomRight >= roomLeft;
        const int width = within(preferred.width(), right ? roomRight : roomLeft, minimum.width());
        return QRect(right ? mainRight : main.x() - width,
                     clampInto(main.y(), height, available.y(), available.height()), width, height);
    }

    // No side has room: every size (the preferred, the least, and those of
    // the rooms beside the drawing) and every place where the overlap with
    // either rectangle is least along one axis (the ends of the area, flush
    // with either rectangle's edges) is tried.
    const int widest = within(preferred.width(), available.width(), minimum.width());
    const int bottom = available.y() + available.height();
    std::vector<int> widths{widest, minimum.width()};
    for (const int room :
         {drawing.x() - available.x(), available.x() + available.width() - (drawing.x() + drawing.width())})
        if (room > minimum.width() && room < widest)
            widths.push_back(room);
    std::vector<int> heights{height, minimum.height()};
    for (const int room : {drawing.y() - available.y(), bottom - (drawing.y() + drawing.height())})
        if (room > minimum.height() && room < height)
            heights.push_back(room);
    const auto places = [](int size, int first, int room, std::initializer_list<int> edges) {
        std::vector<int> at{first, first + room - size};
        for (const int edge : edges) {
            at.push_back(edge - size);
            at.push_back(edge);
        }
        for (int &a : at)
            a = clampInto(a, size, first, room);
        return at;
    };
    QRect best;
    bool found = false;
    std::tuple<long long, long long, long long, long long> bestScore{};
    for (const int width : widths)
        for (const int h : heights)
            for (const int x : places(width, available.x(), available.width(),
                                      {drawing.x(), drawing.x() + drawing.width(), main.x(), mainRight}))
                for (const int y :
                     places(h, available.y(), available.height(),
                            {drawing.y(), drawing.y() + drawing.height(), main.y(), main.y() + main.height()})) {
                    const QRect place(x, y, width, h);
                    // Least over the drawing, then the largest, the least over the main window, the nearest its side.
                    const std::tuple<long long, long long, long long, long long> score{
                        overlap(place, drawing), -static_cast<long long>(width) * h, overlap(place, main),
                        std::abs(static_cast<long long>(x) - mainRight)
                            + std::abs(static_cast<long long>(y) - main.y())};
                    if (!found || score < bestScore) {
                        found = true;
                        best = place;
                        bestScore = score;
                    }
                }
    return best;
}
