/*
 * Works out the widget's height from its font and longest text, once on construction and again
 * when the font changes. A new text goes straight to the inner label and leaves the height alone.
 */
#include "common/steadylabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>
#include <climits>

SteadyLabel::SteadyLabel(const QString &longest, int lines, QWidget *parent)
    : QWidget(parent),
      m_label(new QLabel(this)),
      m_longest(longest),
      m_lines(std::max(lines, 1))
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(1);
    keepHeight();
}

void SteadyLabel::setText(const QString &text)
{
    if (m_label->text() != text)
        m_label->setText(text);
}

QString SteadyLabel::text() const { return m_label->text(); }

void SteadyLabel::keepHeight()
{
    const QFontMetrics metrics = fontMetrics();
    const int narrowest = NarrowestColumns * metrics.averageCharWidth();
    const int longest = metrics.boundingRect(QRect(0, 0, narrowest, INT_MAX / 2), Qt::TextWordWrap, m_longest).height();
    // The larger need wins: 3 lines at a spacing of 15 take 45, a longest text wrapped to 60 takes
    // more, so the height is 62.
    setFixedHeight(std::max(m_lines * metrics.lineSpacing(), longest) + 2);
    m_label->setGeometry(rect());
}

void SteadyLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        keepHeight();
}

void SteadyLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout places the label, so it must follow each new size here.
    m_label->setGeometry(rect());
}
