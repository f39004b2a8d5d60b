#pragma once

// Typing into the programs' boxes in tests.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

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
