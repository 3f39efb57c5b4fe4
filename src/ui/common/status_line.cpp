/*
 * Shows one message in a status bar, using a stretched label for the text and the bar's own
 * background for the colour, with a single-shot timer that clears both. ShowStatus sets all three,
 * ReplaceText changes only the text, and the timer's timeout calls ShowStatus with an empty text.
 */
#include "ui/common/status_line.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStatusBar>
#include <QTimer>

StatusLine::StatusLine(QStatusBar& bar)
    : QObject(&bar)
    , m_bar(bar)
    , m_label(new QLabel(&bar))
    , m_timer(new QTimer(this))
{
    m_label->setObjectName(QStringLiteral("lStatus"));
    m_bar.addWidget(m_label, 1);
    // Without filling its background, the bar would not paint the Window colour that ShowStatus
    // sets.
    m_bar.setAutoFillBackground(true);
    m_timer->setObjectName(QStringLiteral("Timer2"));
    m_timer->setSingleShot(true);
    // Starting the timer again while it runs restarts it, so the 5000 ms count from the last
    // auto-clear message.
    m_timer->setInterval(DefaultClearMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { ShowStatus({}, {}, false); });
}

void StatusLine::ShowStatus(const QString& text, const QColor& colour, bool autoClear)
{
    QColor shown = colour;
    if (text.isEmpty()) {
        shown = QColor();
        autoClear = false;
    }
    // An empty message and an invalid colour both show the button face, read from the application
    // palette at each call.
    if (!shown.isValid())
        shown = QApplication::palette().color(QPalette::Button);
    QPalette palette = m_bar.palette();
    palette.setColor(QPalette::Window, shown);
    m_bar.setPalette(palette);
    m_label->setText(text);
    // A message without auto-clear stays; an earlier auto-clear must not
    // remove it.
    if (autoClear)
        m_timer->start();
    else
        m_timer->stop();
}

void StatusLine::ReplaceText(const QString& text)
{
    m_label->setText(text);
}

QString StatusLine::Text() const
{
    return m_label->text();
}

QColor StatusLine::Colour() const
{
    return m_bar.palette().color(QPalette::Window);
}

void StatusLine::SetClearInterval(int ms)
{
    m_timer->setInterval(ms);
}
