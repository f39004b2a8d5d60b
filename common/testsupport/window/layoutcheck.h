#pragma once

// Whether a window shows every widget whole, in tests.

#include "common/plotwidget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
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
