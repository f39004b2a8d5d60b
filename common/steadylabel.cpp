#include "common/steadylabel.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>
#include <climits>

SteadyLabel::SteadyLabel(const QString &longest, int lines, QWidget *parent)
    : QLabel(parent),
      m_longest(longest),
      m_lines(std::max(lines, 1))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(1);
    keepHeight();
}

void SteadyLabel::keepHeight()
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const int extra = margins.top() + margins.bottom() + 2 * margin();
    const int narrowest = NarrowestColumns * metrics.averageCharWidth();
    const int longest = metrics.boundingRect(QRect(0, 0, narrowest, INT_MAX / 2), Qt::TextWordWrap, m_longest).height();
    setFixedHeight(std::max(m_lines * metrics.lineSpacing(), longest) + extra);
}

void SteadyLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        keepHeight();
}
