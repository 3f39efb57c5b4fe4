#pragma once
// The window's one way to run a long job: the window busy (only the Cancel
// of the progress display works), the progress panel or the progress window
// up while the job runs, then the display gone, the page's own settling (it
// shows what the job changed), and the outcome shown once, as the job asks.
#include "link/job.h"
#include "session/session.h"
#include "ui/common/shell_services.h"

#include <QString>

class QLabel;
class QProgressBar;

#include <optional>
#include <utility>

// How an outcome of a kind is shown: not at all, in the status line (kept:
// without auto-clear), or in a message box.
enum class OutcomeShown { Nothing, Status, KeptStatus, InfoBox, WarningBox, ErrorBox };

struct WindowJobOptions
{
    // The progress label and the gauge's maximum at the start.
    QString Caption {};
    int Maximum = 0;
    // Where the progress shows: the panel over the page, the modal progress
    // window (the image jobs), nowhere (a short run with a wait cursor), or
    // in a gauge of the dialog's own (OwnDisplay) that the job reports to.
    enum class Display { Panel, Window, None, Own } Where = Display::Panel;
    ProgressReporter* OwnDisplay = nullptr;
    // The progress window's title.
    QString Title {};
    // How the outcome's message is shown, by its kind.
    OutcomeShown Info = OutcomeShown::Status;
    OutcomeShown Warning = OutcomeShown::Status;
    OutcomeShown Error = OutcomeShown::Status;
    // The job writes to the controller: closing the window asks first, and
    // a write stopped for closing shows its outcome in a box before the
    // window closes.
    bool Writes = false;
};

// The part of a run around the job: made busy and displayed on
// construction; End (or the destructor) gives the window back.
class WindowJobScope
{
public:
    WindowJobScope(ShellServices& shell, const WindowJobOptions& options);
    ~WindowJobScope() { End(); }
    WindowJobScope(const WindowJobScope&) = delete;
    WindowJobScope& operator=(const WindowJobScope&) = delete;
    void End();

private:
    ShellServices& m_shell;
    WindowJobOptions::Display m_where;
    bool m_writes;
    bool m_running = true;
};

// Shows the outcome's message the way the options ask for its kind;
// nothing for an empty message.
void ShowJobOutcome(ShellServices& shell, const WindowJobOptions& options, const JobOutcome& outcome);
// The outcome of a write the engineer stopped to close the window, in a box
// of its kind: its message and, when that only says it was stopped, how
// many values had been written by then. An empty message shows nothing (the
// page's settling showed what the write did).
void ShowStoppedWriteOutcome(const JobOutcome& outcome);

// Runs job(context) with the window held and shown as the options ask, and
// gives back its outcome (a JobOutcome or a job's own kind of it). The
// session makes the context: the display the options name, the window's job
// token. settle(outcome) runs after the display is gone and before the
// outcome is shown: one repaint shows the window free again with what the
// job changed.
template <class Job, class Settle>
auto RunWindowJob(ShellServices& shell, Session& session, const WindowJobOptions& options, Job&& job, Settle&& settle)
{
    WindowJobScope scope(shell, options);
    ProgressReporter& display = options.OwnDisplay ? *options.OwnDisplay : static_cast<ProgressReporter&>(shell);
    JobContext context = session.MakeContext(display, shell.JobCancel());
    auto outcome = std::forward<Job>(job)(context);
    // A close asked during the write waits until its outcome was seen.
    std::optional<BusyScope> closeWaits;
    if (options.Writes && shell.StopAndCloseAsked())
        closeWaits.emplace(shell);
    scope.End();
    std::forward<Settle>(settle)(outcome);
    if (closeWaits)
        ShowStoppedWriteOutcome(outcome);
    else
        ShowJobOutcome(shell, options, outcome);
    return outcome;
}

template <class Job>
auto RunWindowJob(ShellServices& shell, Session& session, const WindowJobOptions& options, Job&& job)
{
    return RunWindowJob(shell, session, options, std::forward<Job>(job), [](const auto&) {});
}

// A dialog's own gauge (and label) as a job's progress display; the window
// serves its events (the dialog's Cancel among them) as it does for its own
// panel.
class GaugeProgress : public ProgressReporter
{
public:
    GaugeProgress(ShellServices& shell, QProgressBar& gauge, QLabel* label = nullptr)
        : m_shell(shell)
        , m_gauge(gauge)
        , m_label(label)
    {
    }
    void SetProgressRange(int maximum, const QString& text) override;
    bool ReportProgress(int position, const QString& text) override;
    void Waiting() override { m_shell.ServeEventsSoon(); }

private:
    ShellServices& m_shell;
    QProgressBar& m_gauge;
    QLabel* m_label;
};
