#pragma once
// The terminal page "tsTerminal": the exchange log, and a request line in
// which the engineer types a frame byte by byte in hexadecimal while the
// check byte is kept right.
#include "link/exchange_log.h"

#include <QLineEdit>
#include <QWidget>

#include <variant>
#include <vector>

class ExchangeEngine;
class QDateTime;
class QLocale;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The request line "MaskEdit1": fixed positions for SOH, STX, ETX and the
// blanks; the hexadecimal digits are overtyped, never inserted or deleted.
// A selection (Ctrl+A selects the whole line) is replaced as in any edit:
// Delete or Backspace puts the default request's digits back in it, a digit
// typed does so and then goes to its first position.
class RequestLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit RequestLineEdit(QWidget* parent = nullptr);

    // Text positions the user may overtype.
    static bool IsEditablePosition(int position);
    static const QString& DefaultRequest();

signals:
    // Enter: send the line as it stands.
    void SendRequested();
    // Up (-1) and Down (+1): the previous or next request of the history.
    void HistoryStepRequested(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void Overtype(QChar digit);
    // The selected editable positions take the default request's digits;
    // the caret goes to where the selection began. False with no selection.
    bool ResetSelection();
};

class TerminalPage : public QWidget, public ExchangeLogSink
{
    Q_OBJECT
public:
    explicit TerminalPage(ExchangeEngine& engine, QWidget* parent = nullptr);

    // The exchange log's end of the engine. Lines gather and join the view
    // once per turn of the event loop: a long operation logging thousands of
    // lines pays for one layout and one scroll per turn, not one per line.
    // While the page is hidden they wait until it is shown.
    void AppendLine(const QString& line) override;
    void AppendFrame(const LoggedFrame& frame) override;

    // Puts a frame given as hexadecimal text (a log line, the clipboard)
    // into the request line; anything that is not one whole frame on one
    // line changes nothing.
    void SetRequestFromText(const QString& text);

    // Sends the request line as it stands, with its check byte recomputed,
    // and logs the exchange. Nothing is sent when the line does not parse.
    void SendRequest();

    // The requests sent in this run, oldest first (each once, the latest at
    // the end). Up in the request line brings back the one before the line
    // shown, Down the one after; Down past the latest gives back the line as
    // it was before the history was browsed.
    const QStringList& History() const { return m_history; }

    void ClearLog();
    // Asks for a file and writes the log to it (Windows-1251).
    void SaveLog();
    // Writes the log to the file, readable by its owner alone; false, with
    // the file and the system's reason, when it could not be written.
    bool WriteLog(const QString& fileName, QString* error = nullptr) const;
    // "Log_M-40(<date> <time>)": the short date and the long time without
    // its zone, every colon a blank.
    static QString ProposedLogName();
    static QString ProposedLogName(const QDateTime& when, const QLocale& locale);

    QLineEdit& RequestLine() const { return *m_request; }
    // Puts the default request back into the request line.
    void ClearRequest();
    // The clear button's hint in the window's language.
    void ApplyTexts();
    // The log view with every line given so far.
    QPlainTextEdit& Log();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateCheckByte();
    void CopyToRequest();
    void QueueFlush();
    void FlushLog();
    QStringList PendingLines() const;
    void ShowPendingLines();
    void RememberSent(const QString& line);
    void StepHistory(int step);

    ExchangeEngine& m_engine;
    RequestLineEdit* m_request;
    QPushButton* m_send;
    QToolButton* m_clearRequest;
    QPlainTextEdit* m_log;
    QMenu* m_requestMenu;
    QMenu* m_logMenu;
    bool m_updating = false;
    // What came for the log since it was last shown: lines, and frames
    // whose lines are put together when shown.
    std::vector<std::variant<QString, LoggedFrame>> m_pendingLines;
    bool m_flushQueued = false;
    QStringList m_history;
    // The entry of the history shown; m_history.size() when none is.
    qsizetype m_historyAt = 0;
    // The line as it was before Up first brought back an older one.
    QString m_draft;
};
