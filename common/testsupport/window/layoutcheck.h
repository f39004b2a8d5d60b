#pragma once

// Whether a window shows every widget whole, in tests.

#include "common/measurementswindowbase.h"
#include "common/plotwidget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

/// Empty where every widget shown in window is whole: no smaller than its
/// least size (its height for its width where it wraps), a label's or a
/// button's text within it, a plot's texts drawn whole, and lying within
/// the window or, inside a scroll area, within its contents, which are no
/// wider than the area's view (reached by scrolling down only). Otherwise
/// what is cut first, named.
inline QString WhatIsCut(QWidget *window)
{
    const auto describe = [](const QWidget *w) {
        QString name = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            name += QLatin1Char(' ') + w->objectName();
        if (const auto *label = qobject_cast<const QLabel *>(w))
            name += QStringLiteral(" \"%1\"").arg(label->text());
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            name += QStringLiteral(" \"%1\"").arg(button->text());
        if (const auto *plot = qobject_cast<const PlotWidget *>(w))
            name += QStringLiteral(" \"%1\"").arg(plot->Title());
        return name + QStringLiteral(" %1 x %2").arg(w->width()).arg(w->height());
    };
    for (const QScrollArea *area : window->findChildren<QScrollArea *>())
        if (area->isVisible() && area->widget() && area->widget()->width() > area->viewport()->width())
            return QStringLiteral("the contents of %1 are %2 px wide in a view of %3")
                .arg(describe(area))
                .arg(area->widget()->width())
                .arg(area->viewport()->width());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || qobject_cast<QScrollBar *>(w) || w->parentWidget() == nullptr)
            continue;
        // The scroll area's own parts and its contents are sized by it.
        if (w->objectName().startsWith(QLatin1String("qt_scrollarea")))
            continue;
        if (const QWidget *view = w->parentWidget();
            view->parentWidget() && qobject_cast<QScrollArea *>(view->parentWidget())
            && qobject_cast<QScrollArea *>(view->parentWidget())->widget() == w)
            continue;
        const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
        if (w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && w->width() < least.width())
            return describe(w) + QStringLiteral(": narrower than its least %1 px").arg(least.width());
        const int height = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : least.height();
        if (w->sizePolicy().verticalPolicy() != QSizePolicy::Ignored && w->height() < height)
            return describe(w) + QStringLiteral(": lower than its least %1 px").arg(height);
        if (const auto *label = qobject_cast<const QLabel *>(w);
            label && !label->wordWrap()
            && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            return describe(w) + QStringLiteral(": its text is cut");
        if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && w->width() < w->sizeHint().width())
            return describe(w) + QStringLiteral(": its text is cut");
        if (const auto *plot = qobject_cast<const PlotWidget *>(w); plot && !plot->TextsFit())
            return describe(w) + QStringLiteral(": its title, axes' titles or legend are cut");
        // Within the scrolled contents it lies in, or within the window.
        QWidget *bounds = window;
        for (QWidget *up = w->parentWidget(); up && up != window; up = up->parentWidget())
            if (auto *area =
                    qobject_cast<QScrollArea *>(up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr);
                area && area->widget() == up) {
                bounds = up;
                break;
            }
        if (bounds == w)
            continue;
        const QRect where(w->mapTo(bounds, QPoint(0, 0)), w->size());
        if (!bounds->rect().contains(where))
            return describe(w) + QStringLiteral(": reaches out of %1").arg(describe(bounds));
    }
    return {};
}

/// The rows of a table of measurements windows' sizes: beside brownsim's
/// window on 1366 x 768 (1366 - 1036), beside watersim's there (390 px left
/// of it, 317 right), low enough to scroll, and wide; with whether the
/// panels then stand in one column.
inline void AddMeasurementsWindowSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("330 x 768") << QSize(330, 768) << true;
    QTest::newRow("317 x 700") << QSize(317, 700) << true;
    QTest::newRow("390 x 700") << QSize(390, 700) << true;
    QTest::newRow("330 x 400, scrolled") << QSize(330, 400) << true;
    QTest::newRow("1000 x 720") << QSize(1000, 720) << false;
    QTest::newRow("1920 x 1040") << QSize(1920, 1040) << false;
}

/// Empty where window, resized to size, takes it, lays its panels out in one
/// column exactly when narrow, cuts nothing (WhatIsCut) and shows its save
/// button; otherwise what went wrong.
inline QString WhatIsCutAtSize(MeasurementsWindowBase *window, QSize size, bool narrow)
{
    window->resize(size);
    if (!QTest::qWaitFor([&] { return window->size() == size; }))
        return QStringLiteral("the window took %1 x %2").arg(window->width()).arg(window->height());
    QCoreApplication::processEvents(); // the layouts' requests
    if (window->Narrow() != narrow)
        return narrow ? QStringLiteral("two columns where one was due") : QStringLiteral("one column where two fit");
    if (const QString cut = WhatIsCut(window); !cut.isEmpty())
        return cut;
    return window->SaveButton->isVisible() ? QString() : QStringLiteral("the save button is hidden");
}

/// Empty where window, just opened, lies within its screen clear of drawing
/// (in global coordinates) with nothing cut; otherwise where it lies, or what is cut.
inline QString WhereItCovers(const QWidget *window, const QRect &drawing)
{
    const QRect frame = window->frameGeometry();
    if (frame.intersects(drawing) || !window->screen()->availableGeometry().contains(frame))
        return QStringLiteral("at %1,%2 %3 x %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    return WhatIsCut(const_cast<QWidget *>(window));
}
