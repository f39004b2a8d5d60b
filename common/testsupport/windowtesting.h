#pragma once

// Helpers for driving the programs' windows in tests.

#include "drawingarea.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <unistd.h>

/// Replaces edit's text by typing text as key events that carry it
/// (QTest::keyClicks cannot send non-ASCII characters).
inline void TypeText(QLineEdit *edit, const QString &text)
{
    edit->clear();
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
}

/// Runs answer on the modal message box once one is open: the click that
/// opens it does not return until it is closed. A box that answer leaves open
/// (a check inside it failed and returned early) is closed with OK, so the
/// click returns and the test fails at once instead of at Qt's function
/// timeout; a box that has not opened within 30 s is no longer waited for.
inline void WhenDialogOpens(std::function<void(QMessageBox *)> answer)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline = QDeadlineTimer(30000), answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (!box)
            return;
        const QPointer<QMessageBox> open(box);
        answer(box);
        if (open && open->isVisible())
            open->done(QMessageBox::Ok);
    });
    poll->start();
}

/// The bounding box of the pixels of colour rgb (0xRRGGBB, or -1 for blank)
/// within part of the area (all of it by default), or an empty rect.
inline QRect ExtentOf(const DrawingArea &area, long long rgb, QRect within = QRect())
{
    if (within.isNull())
        within = area.rect();
    within &= area.rect();
    QRect extent;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (area.pixelAt(x, y) == rgb)
                extent |= QRect(x, y, 1, 1);
    return extent;
}

/// The process's resident set size in bytes, from /proc.
inline long long ResidentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

/// True in a build with AddressSanitizer, whose quarantine makes the
/// resident size grow with every allocation.
constexpr bool AddressSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
