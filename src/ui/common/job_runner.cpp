/*
 * Holds the window for a job and shows the job's outcome. WindowJobScope marks the window busy
 * (and writing, for a write) and raises the chosen progress display when constructed. Its End
 * takes the display down and runs only once, whether called directly or from the destructor.
 * RunWindowJob calls End before it settles and shows the outcome. GaugeProgress reports progress
 * to a dialog's own bar and label.
 */
#include "ui/common/job_runner.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "ui/common/message_dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QProgressBar>

WindowJobScope::WindowJobScope(ShellServices& shell, const WindowJobOptions& options)
    : m_shell(shell)
    , m_where(options.Where)
    , m_writes(options.Writes)
{
    // Busy is set before writing here, and End clears the two in reverse order.
    m_shell.SetBusy(true);
    if (m_writes)
        m_shell.SetWriting(true);
    switch (m_where) {
    case WindowJobOptions::Display::Panel:
        m_shell.SetProgressRange(options.Maximum, options.Caption);
        m_shell.ShowProgressPanel();
        break;
    case WindowJobOptions::Display::Window:
        // The progress window is given a range only when a caption is set; otherwise no range is
        // set here.
        m_shell.OpenProgressWindow(options.Title);
        if (!options.Caption.isEmpty())
            m_shell.SetProgressRange(options.Maximum, options.Caption);
        break;
    case WindowJobOptions::Display::None:
    case WindowJobOptions::Display::Own:
        // A Cancel left over from an earlier job does not stop this one.
        m_shell.JobCancel().Reset();
        // Only Display::None changes the cursor, and End restores it only in that same case, so
        // each override is paired with one restore.
        if (m_where == WindowJobOptions::Display::None)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        break;
    }
    // The window shows itself busy while the first exchange is on the line.
    m_shell.ServeEventsSoon();
}

void WindowJobScope::End()
{
    // A second call does nothing, so an explicit End followed by the destructor takes the display
    // down only once.
    if (!m_running)
        return;
    m_running = false;
    switch (m_where) {
    case WindowJobOptions::Display::Panel: m_shell.HideProgressPanel(); break;
    case WindowJobOptions::Display::Window:
        m_shell.CloseProgressWindow();
        // Boxes come after the progress window has gone: it stays on top.
        QApplication::processEvents();
        QApplication::processEvents();
        break;
    case WindowJobOptions::Display::None: QApplication::restoreOverrideCursor(); break;
    case WindowJobOptions::Display::Own: break;
    }
    if (m_writes)
        m_shell.SetWriting(false);
    m_shell.SetBusy(false);
}

void ShowJobOutcome(ShellServices& shell, const WindowJobOptions& options, const JobOutcome& outcome)
{
    if (outcome.Message.isEmpty())
        return;
    // Any kind other than Error or Warning uses the Info choice and colour. ShowStatus receives
    // true for Status and false for KeptStatus.
    const OutcomeShown shown = outcome.Kind == StatusKind::Error     ? options.Error
                               : outcome.Kind == StatusKind::Warning ? options.Warning
                                                                     : options.Info;
    const QColor colour = outcome.Kind == StatusKind::Error     ? StatusColour::Error
                          : outcome.Kind == StatusKind::Warning ? StatusColour::Warning
                                                                : StatusColour::Info;
    switch (shown) {
    case OutcomeShown::Nothing: break;
    case OutcomeShown::Status: shell.ShowStatus(outcome.Message, colour, true); break;
    case OutcomeShown::KeptStatus: shell.ShowStatus(outcome.Message, colour, false); break;
    case OutcomeShown::InfoBox: ShowInfo(outcome.Message); break;
    case OutcomeShown::WarningBox: ShowWarning(outcome.Message); break;
    case OutcomeShown::ErrorBox: ShowError(outcome.Message); break;
    }
}

void ShowStoppedWriteOutcome(const JobOutcome& outcome)
{
    // Nothing to say: the page showed what the write did.
    if (outcome.Message.isEmpty())
        return;
    // The appended part goes through the message box, where DialogLineBreaks turns each carriage
    // return into a new line, so the count follows an empty line.
    QString text = outcome.Message;
    // A stop that says no more than that it was stopped gains how far the
    // write had come.
    if (outcome.Result == Results::Cancelled && text == LangString(218))
        text += QStringLiteral("\r\r") + FormatMessage(OwnMessage(832), outcome.Done);
    switch (outcome.Kind) {
    case StatusKind::Error: ShowError(text); break;
    case StatusKind::Warning: ShowWarning(text); break;
    case StatusKind::Info: ShowInfo(text); break;
    }
}

void GaugeProgress::SetProgressRange(int maximum, const QString& text)
{
    if (m_label && !text.isEmpty())
        m_label->setText(text);
    // Setting a range also puts the bar back at zero. A negative maximum gives the range 0..0.
    m_gauge.setRange(0, qMax(0, maximum));
    m_gauge.setValue(0);
}

bool GaugeProgress::ReportProgress(int position, const QString& text)
{
    if (m_label && !text.isEmpty())
        m_label->setText(text);
    // Positions outside the range are clamped: on a 0..100 bar, 150 shows as 100 and -3 as 0.
    // Events are served on every report, and the call returns true each time.
    m_gauge.setValue(qBound(0, position, m_gauge.maximum()));
    m_shell.ServeEventsSoon();
    return true;
}
