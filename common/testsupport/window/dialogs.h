#pragma once

// Answering the programs' message boxes in tests.

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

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
