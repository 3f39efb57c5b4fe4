#pragma once
// A status bar's one message (the main window's, or a dialog's own): its
// text and background colour, and the timer that clears it a while after the
// last message that asked for it.
#include <QColor>
#include <QObject>
#include <QString>

class QLabel;
class QStatusBar;
class QTimer;

class StatusLine : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultClearMs = 5000;

    // Puts its message label into the bar; the timer is named "Timer2" unless
    // the owner names it otherwise.
    explicit StatusLine(QStatusBar& bar);

    void ShowStatus(const QString& text, const QColor& colour, bool autoClear);

    // The message said again in another language: its colour and its
    // clearing stay as they were.
    void ReplaceText(const QString& text);

    QString Text() const;
    // The background shown; the button-face colour for information.
    QColor Colour() const;
    QTimer& ClearTimer() const { return *m_timer; }
    // The time a message lasts; shortened by tests.
    void SetClearInterval(int ms);

private:
    QStatusBar& m_bar;
    QLabel* m_label;
    QTimer* m_timer;
};
