#include "ui/common/job_runner.h"

#include "ui/common/message_dialogs.h"

#include <QApplication>
#include <QCursor>

WindowJobScope::WindowJobScope(ShellServices& shell, const WindowJobSpec& spec)
    : m_shell(shell)
    , m_where(spec.Where)
{
    m_shell.SetBusy(true);
    switch (m_where) {
    case WindowJobSpec::Display::Panel:
        m_shell.SetProgressRange(spec.Maximum, spec.Caption);
        m_shell.ShowProgressPanel();
        break;
    case WindowJobSpec::Display::Window:
        m_shell.OpenProgressWindow(spec.Title);
        if (!spec.Caption.isEmpty())
            m_shell.SetProgressRange(spec.Maximum, spec.Caption);
        break;
    case WindowJobSpec::Display::None:
    case WindowJobSpec::Display::Own:
        // A Cancel left over from an earlier job does not stop this one.
        m_shell.ClearCancelFlag();
        if (m_where == WindowJobSpec::Display::None)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        break;
    }
    // The window shows itself busy before the first exchange.
    QApplication::processEvents();
}

void WindowJobScope::End()
{
    if (!m_running)
        return;
    m_running = false;
    switch (m_where) {
    case WindowJobSpec::Display::Panel: m_shell.HideProgressPanel(); break;
    case WindowJobSpec::Display::Window:
        m_shell.CloseProgressWindow();
        // Boxes come after the progress window has gone: it stays on top.
        QApplication::processEvents();
        QApplication::processEvents();
        break;
    case WindowJobSpec::Display::None: QApplication::restoreOverrideCursor(); break;
    case WindowJobSpec::Display::Own: break;
    }
    m_shell.SetBusy(false);
}

void ShowJobOutcome(ShellServices& shell, const WindowJobSpec& spec, const JobOutcome& outcome)
{
    if (outcome.Message.isEmpty())
        return;
    const OutcomeShown shown = outcome.Kind == StatusKind::Error     ? spec.Error
                               : outcome.Kind == StatusKind::Warning ? spec.Warning
                                                                     : spec.Info;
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
