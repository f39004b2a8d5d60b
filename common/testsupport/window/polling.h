#pragma once

// Scheduling a step from the event loop in tests, for what happens while a
// handler runs (a click on brownsim's Start returns only when its run ends).

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>

/// Runs step from the event loop once done() holds, polling every millisecond.
inline void WhenTrue(std::function<bool()> done, std::function<void()> step)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, done, step] {
        if (!done())
            return;
        poll->stop();
        poll->deleteLater();
        step();
    });
    poll->start(1);
}
