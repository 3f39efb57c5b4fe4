/*
 * Keeps a hexadecimal frame in a fixed-layout request line and sends it through the exchange
 * engine, while gathering the engine's log lines into a read-only view. RequestLineEdit filters
 * every key so that digits are overtyped in place and the line never changes length; Enter and
 * Up/Down leave it only as signals. TerminalPage recomputes the check byte on each text change,
 * and on Send it parses the line, records it in the history and runs the exchange. Log lines and
 * frames wait in m_pendingLines and are laid out in one batch per event-loop turn, and only while
 * the page is visible. Log() and WriteLog also take in the lines that are still waiting.
 */
#include "ui/link/terminal_page.h"

#include "base/lang_table.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "base/text1251.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/terminal_request.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The first position of the address: where Home puts the caret.
constexpr int FirstEditable = 3;
// Requests kept for Up and Down.
constexpr qsizetype HistoryLimit = 100;

// The object name lets each menu item be found by name; the action belongs to the menu.
QAction* AddItem(QMenu& menu, const char* name, const QString& text)
{
    QAction* action = menu.addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Selected text of a plain-text view, with its paragraph separators as
// ordinary line breaks.
QString SelectedText(const QPlainTextEdit& view)
{
    QString text = view.textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}
} // namespace

RequestLineEdit::RequestLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("MaskEdit1"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMaxLength(72);
    setText(DefaultRequest());
    // Room for the whole frame: the line is never scrolled sideways.
    setMinimumWidth(fontMetrics().horizontalAdvance(DefaultRequest()) + 16);
    setDragEnabled(false);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

const QString& RequestLineEdit::DefaultRequest()
{
    // Its blanks and byte positions are the layout that IsEditablePosition, ResetSelection and
    // ClearRequest read; the function-local static is built on first use.
    static const QString text =
        QStringLiteral("01 30 30 30 02  30 30 30 30 30 30  30 30 30 30 30 30  30 30 30 30  03 31");
    return text;
}

bool RequestLineEdit::IsEditablePosition(int position)
{
    const QString& layout = DefaultRequest();
    if (position < 0 || position >= layout.size() || layout[position] == QLatin1Char(' '))
        return false;
    // The fixed bytes SOH, STX and ETX: the 1st, 5th and 22nd byte.
    static const int fixedBytes[] = {0, 4, 21};
    // Counts the hex digits before the position and halves them, so both digits of a byte map to
    // it. Position 3: "01 " gives 2 digits, byte 1, editable. Position 12: "01 30 30 30 " gives 8
    // digits, byte 4 (STX), fixed.
    const int byte = int(layout.left(position).remove(QLatin1Char(' ')).size()) / 2;
    return std::find(std::begin(fixedBytes), std::end(fixedBytes), byte) == std::end(fixedBytes);
}

void RequestLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Select-all and Copy go to QLineEdit's own actions; Paste and Cut reach no case below and are
    // swallowed.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Only a selection is cleared: the line is never shortened.
        ResetSelection();
        return;
    case Qt::Key_Home:
        setSelection(FirstEditable, 1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_F4:
        // The base class moves the caret; with Shift held it extends the selection.
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit SendRequested();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        emit HistoryStepRequested(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Shift is allowed so capitals can be typed; toUpper also turns 'a' to 'f' into 'A' to 'F'.
    if (text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const QChar c = text[0].toUpper();
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            Overtype(c);
    }
    // Every other key is swallowed: the line is never shortened.
}

bool RequestLineEdit::ResetSelection()
{
    if (!hasSelectedText())
        return false;
    const int start = selectionStart();
    // Clamped to the line's length so the loop never indexes past the text.
    const int end = qMin(start + int(selectedText().size()), int(text().size()));
    QString line = text();
    const QString& layout = DefaultRequest();
    for (int position = start; position < end; ++position)
        if (IsEditablePosition(position))
            line[position] = layout[position];
    setText(line);
    setCursorPosition(start);
    return true;
}

void RequestLineEdit::Overtype(QChar digit)
{
    // Taken before ResetSelection clears the selection.
    int position = hasSelectedText() ? selectionStart() : cursorPosition();
    // What was selected is replaced: its digits go back to the default
    // request's, and the typed one goes first.
    ResetSelection();
    // Skips blanks and fixed bytes: a caret on the blank at 2 writes at 3.
    while (position < text().size() && !IsEditablePosition(position))
        ++position;
    // Past the last digit the typed key is dropped.
    if (position >= text().size())
        return;
    // The caret jumps to the next digit: typing at 4 skips the blank at 5 and lands on 6.
    int next = position + 1;
    while (next < text().size() && !IsEditablePosition(next))
        ++next;
    QString line = text();
    line[position] = digit;
    // setText emits textChanged, so UpdateCheckByte runs; digits typed into the last byte are
    // overwritten by the computed check byte.
    setText(line);
    setCursorPosition(qMin(next, int(line.size())));
}

void RequestLineEdit::mousePressEvent(QMouseEvent* event)
{
    // The middle button would paste the selection into the fixed layout.
    if (event->button() != Qt::MiddleButton)
        QLineEdit::mousePressEvent(event);
}

void RequestLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton)
        QLineEdit::mouseReleaseEvent(event);
}

void RequestLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text would bypass Overtype and could insert characters into the fixed layout.
    event->ignore();
}

TerminalPage::TerminalPage(ExchangeEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_request(new RequestLineEdit(this))
    , m_send(new QPushButton(QStringLiteral("Отправить"), this))
    , m_clearRequest(new QToolButton(this))
    , m_log(new QPlainTextEdit(this))
    , m_requestMenu(new QMenu(this))
    , m_logMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("tsTerminal"));
    setWindowTitle(QStringLiteral("Терминал"));

    auto* label = new QLabel(QStringLiteral("Произвольный запрос"), this);
    label->setObjectName(QStringLiteral("Label3"));
    m_send->setObjectName(QStringLiteral("bbSendReq"));
    m_send->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    // Starts disabled; click() on a disabled button does nothing, so Enter sends nothing either
    // until the button is enabled.
    m_send->setEnabled(false);
    m_log->setObjectName(QStringLiteral("reTerm"));
    m_log->setReadOnly(true);
    // Read-only: Tab passes it by; a click still lets the log be copied.
    m_log->setFocusPolicy(Qt::ClickFocus);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setContextMenuPolicy(Qt::CustomContextMenu);

    // Puts the default request back, as the line's menu item "Очистить" does.
    m_clearRequest->setObjectName(QStringLiteral("bbClearReq"));
    m_clearRequest->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    m_clearRequest->setAutoRaise(true);
    m_clearRequest->setFocusPolicy(Qt::NoFocus);
    ApplyTexts();

    auto* requestRow = new QHBoxLayout;
    requestRow->addWidget(m_request, 1);
    requestRow->addWidget(m_clearRequest);
    requestRow->addWidget(m_send);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(requestRow);
    layout->addWidget(m_log, 1);

    m_requestMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* reqCopy = AddItem(*m_requestMenu, "pmReqCopy", QStringLiteral("Копировать"));
    QAction* reqPaste = AddItem(*m_requestMenu, "pmReqPaste", QStringLiteral("Вставить"));
    QAction* reqClear = AddItem(*m_requestMenu, "pmReqClear", QStringLiteral("Очистить"));
    connect(reqCopy, &QAction::triggered, this, [this] {
        if (m_request->hasSelectedText())
            QApplication::clipboard()->setText(m_request->selectedText());
    });
    // Goes through SetRequestFromText, so clipboard text that is not one whole frame leaves the
    // line as it is.
    connect(reqPaste, &QAction::triggered, this, [this] {
        const QString text = QApplication::clipboard()->text();
        if (!text.isEmpty())
            SetRequestFromText(text);
    });
    connect(reqClear, &QAction::triggered, this, &TerminalPage::ClearRequest);
    connect(m_clearRequest, &QToolButton::clicked, this, &TerminalPage::ClearRequest);

    m_logMenu->setObjectName(QStringLiteral("PopupMenu2"));
    QAction* selAll = AddItem(*m_logMenu, "pmSelAll", QStringLiteral("Выделить все"));
    QAction* unSel = AddItem(*m_logMenu, "pmUnSel", QStringLiteral("Снять выделение"));
    m_logMenu->addSeparator();
    QAction* copySel = AddItem(*m_logMenu, "pmCopySel", QStringLiteral("Копировать выделенное"));
    QAction* copyAll = AddItem(*m_logMenu, "pmCopyAll", QStringLiteral("Копировать все"));
    QAction* copyToCmd = AddItem(*m_logMenu, "pmCopyToCmd", QStringLiteral("Копировать в строку запроса"));
    m_logMenu->addSeparator();
    QAction* delSel = AddItem(*m_logMenu, "pmDelSel", QStringLiteral("Удалить выделенное"));
    delSel->setEnabled(false);
    QAction* clear = AddItem(*m_logMenu, "pmClear", QStringLiteral("Очистить все"));
    connect(selAll, &QAction::triggered, m_log, &QPlainTextEdit::selectAll);
    connect(unSel, &QAction::triggered, this, [this] {
        QTextCursor cursor = m_log->textCursor();
        cursor.clearSelection();
        m_log->setTextCursor(cursor);
    });
    connect(copySel, &QAction::triggered, m_log, &QPlainTextEdit::copy);
    connect(copyAll, &QAction::triggered, this, [this] {
        // Leaves the whole log selected after copying.
        m_log->selectAll();
        m_log->copy();
    });
    connect(copyToCmd, &QAction::triggered, this, &TerminalPage::CopyToRequest);
    connect(clear, &QAction::triggered, this, &TerminalPage::ClearLog);

    connect(m_request, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_requestMenu->popup(m_request->mapToGlobal(at)); });
    connect(m_log, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_logMenu->popup(m_log->mapToGlobal(at)); });
    // Every text change, whether typed, pasted or from the history, passes through the check-byte
    // update.
    connect(m_request, &QLineEdit::textChanged, this, &TerminalPage::UpdateCheckByte);
    connect(m_send, &QPushButton::clicked, this, &TerminalPage::SendRequest);
    // Enter sends as the button does, and only when it could be pressed.
    connect(m_request, &RequestLineEdit::SendRequested, m_send, &QPushButton::click);
    connect(m_request, &RequestLineEdit::HistoryStepRequested, this, &TerminalPage::StepHistory);
}

void TerminalPage::ClearRequest()
{
    m_request->setText(RequestLineEdit::DefaultRequest());
    m_request->setFocus();
    // The first digit is selected, so the next digit typed replaces it.
    m_request->setSelection(FirstEditable, 1);
}

void TerminalPage::ApplyTexts()
{
    m_clearRequest->setToolTip(OwnMessage(772));
    m_clearRequest->setAccessibleName(OwnMessage(772));
}

void TerminalPage::AppendLine(const QString& line)
{
    m_pendingLines.emplace_back(line);
    QueueFlush();
}

void TerminalPage::AppendFrame(const LoggedFrame& frame)
{
    // The frame is kept as it is; FrameLine formats it only when the line is shown or saved.
    m_pendingLines.emplace_back(frame);
    QueueFlush();
}

void TerminalPage::QueueFlush()
{
    // One queued flush per turn: a thousand appends before the event loop runs cost a single
    // FlushLog.
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &TerminalPage::FlushLog, Qt::QueuedConnection);
}

void TerminalPage::FlushLog()
{
    // Cleared first, so appends made after this turn queue a new flush.
    m_flushQueued = false;
    // A log on a page nobody looks at is laid out when the page is shown:
    // on a fast line laying out each line would cost more than the
    // exchange that wrote it.
    if (isVisible())
        ShowPendingLines();
}

void TerminalPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Lines gathered while the page was hidden appear as soon as it is shown.
    ShowPendingLines();
}

QStringList TerminalPage::PendingLines() const
{
    QStringList lines;
    lines.reserve(qsizetype(m_pendingLines.size()));
    for (const auto& pending : m_pendingLines) {
        if (const auto* frame = std::get_if<LoggedFrame>(&pending))
            lines.append(FrameLine(*frame));
        else
            lines.append(std::get<QString>(pending));
    }
    return lines;
}

void TerminalPage::ShowPendingLines()
{
    // appendPlainText with an empty string would still add an empty paragraph.
    if (m_pendingLines.empty())
        return;
    // One paragraph per line: the view splits the text at each line feed.
    m_log->appendPlainText(PendingLines().join(QLatin1Char('\n')));
    m_pendingLines.clear();
    // Scrolls to the end so the newest line is in view.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

QPlainTextEdit& TerminalPage::Log()
{
    // Callers get every line given so far, even while the page is hidden.
    ShowPendingLines();
    return *m_log;
}

void TerminalPage::UpdateCheckByte()
{
    // The setText below emits textChanged again; the flag ends that re-entry.
    if (m_updating)
        return;
    QByteArray bytes;
    const QString text = m_request->text();
    // Each edit that leaves the line unparsable shows a warning and leaves the text untouched.
    if (const RequestTextError error = ParseRequestHex(text, bytes); error != RequestTextError::None) {
        ShowWarning(LangString(RequestTextErrorMessage(error)));
        return;
    }
    // With fewer than two bytes there is no check byte to set.
    if (bytes.size() < 2)
        return;
    SetRequestCheckByte(bytes);
    // The last byte as two upper-case hex digits, zero-padded: a value of 10 gives "0A", which
    // replaces the line's last two characters.
    const QString check = QStringLiteral("%1").arg(uchar(bytes.back()), 2, 16, QLatin1Char('0')).toUpper();
    const QString updated = text.left(text.size() - 2) + check;
    // An unchanged line is not set again, which keeps the caret and avoids a useless textChanged.
    if (updated == text)
        return;
    // setText moves the caret to the end; it is put back where the user was typing.
    const int caret = m_request->cursorPosition();
    m_updating = true;
    m_request->setText(updated);
    m_request->setCursorPosition(caret);
    m_updating = false;
}

void TerminalPage::SetRequestFromText(const QString& text)
{
    // An empty result means the text was not a single frame; the line then stays as it was.
    const QString line = RequestLineText(text);
    if (!line.isEmpty())
        m_request->setText(line);
}

void TerminalPage::CopyToRequest()
{
    SetRequestFromText(SelectedText(*m_log));
}

void TerminalPage::SendRequest()
{
    QByteArray frame;
    if (const RequestTextError error = ParseRequestHex(m_request->text(), frame); error != RequestTextError::None) {
        ShowWarning(LangString(RequestTextErrorMessage(error)));
        return;
    }
    SetRequestCheckByte(frame);
    // Stored in the layout RequestLineText gives, so one frame is kept once however it was typed,
    // in the form StepHistory compares with the line.
    RememberSent(RequestLineText(QString::fromLatin1(frame.toHex(' '))));
    m_engine.LogHeader(43);
    // The result shows in the log only; the reply is not validated. A port
    // that failed is told in a box, with the system's reason.
    if (m_engine.Exchange(frame, true) == Results::PortFailed)
        ShowError(m_engine.PortFailure());
}

void TerminalPage::RememberSent(const QString& line)
{
    if (line.isEmpty())
        return;
    // A repeated request moves to the end instead of being listed twice.
    m_history.removeAll(line);
    m_history.append(line);
    // The 101st entry drops the oldest one.
    if (m_history.size() > HistoryLimit)
        m_history.removeFirst();
    // After a send no entry is shown; the next Up starts again from the latest.
    m_historyAt = m_history.size();
}

void TerminalPage::StepHistory(int step)
{
    // History [A, B], none shown (at 2). Up with B still in the line skips B and shows A; with any
    // other line it shows B. Down from B returns to the draft.
    qsizetype at = m_historyAt;
    if (at == m_history.size()) {
        // The draft is captured each time browsing starts from "none shown".
        m_draft = m_request->text();
        // The line still shows the request just sent: Up brings the one
        // before it.
        if (step < 0 && !m_history.isEmpty() && m_draft == m_history.last())
            at = m_history.size() - 1;
    }
    const qsizetype to = at + step;
    // Valid targets are 0 to size; size stands for the draft, so Down past the latest restores it
    // and a further Down does nothing.
    if (to < 0 || to > m_history.size())
        return;
    m_historyAt = to;
    m_request->setText(to == m_history.size() ? m_draft : m_history[to]);
    m_request->setCursorPosition(FirstEditable);
}

void TerminalPage::ClearLog()
{
    // Pending lines are dropped too, or they would appear after the clear.
    m_pendingLines.clear();
    m_log->clear();
}

QString TerminalPage::ProposedLogName()
{
    return ProposedLogName(QDateTime::currentDateTime(), QLocale());
}

QString TerminalPage::ProposedLogName(const QDateTime& when, const QLocale& locale)
{
    // The long time format without its time zone: the zone is no part of a
    // file name.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes each run of the zone letter 't' together with the blanks around it: "HH:mm:ss t"
    // becomes "HH:mm:ss ".
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    timeFormat.replace(zone, QStringLiteral(" "));
    QString stamp = locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                    + locale.toString(when.time(), timeFormat.trimmed());
    // Colons are not allowed in file names on Windows; "14:05:09" becomes "14 05 09".
    stamp.replace(QLatin1Char(':'), QLatin1Char(' '));
    // A date written with slashes would name folders.
    stamp.replace(QLatin1Char('/'), QLatin1Char('.'));
    // Narrow and no-break blanks some locales put before "AM" become plain ones.
    stamp = stamp.simplified();
    return QStringLiteral("Log_M-40(") + stamp + QLatin1Char(')');
}

void TerminalPage::SaveLog()
{
    FileDialogRequest request;
    request.ObjectName = QStringLiteral("SaveDialog1");
    request.Filter = OwnMessage(317); // "Текстовые файлы (*.txt)"
    request.DefaultSuffix = QStringLiteral("txt");
    request.ProposedName = ProposedLogName() + QStringLiteral(".txt");
    const std::optional<QString> file = ChooseSaveFile(request);
    // A cancelled dialog writes nothing and shows nothing.
    if (!file)
        return;
    if (QString error; !WriteLog(*file, &error))
        ShowError(WithFailure(LangString(48), error));
}

bool TerminalPage::WriteLog(const QString& fileName, QString* error) const
{
    QStringList parts;
    // An empty view is skipped so the file does not begin with a blank line.
    if (!m_log->document()->isEmpty())
        parts.append(m_log->toPlainText());
    // Lines still pending are included, so a log saved while the page is hidden is whole.
    parts.append(PendingLines());
    QString text = parts.join(QLatin1Char('\n'));
    // A non-empty log ends with a line break.
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    // Done after the join, so every break, including those inside the view's text, becomes CR LF.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Written aside and renamed, so a failed save leaves an older file
    // whole; readable by its owner alone, as it holds the line's traffic.
    const QString failure = SaveWholeFile(fileName, ToCp1251(text), FileAccess::OwnerOnly);
    if (error)
        *error = failure;
    return failure.isEmpty();
}
