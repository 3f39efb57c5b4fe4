#pragma once
// Ctrl+C in nm40-cli. While a job that can be cancelled runs (a dispenser
// command being followed, a configuration read or write with its readiness
// wait), Ctrl+C does what the window's Cancel button does: it sets the flag
// the job tests between exchanges, so the job ends its own way (the
// interrupt request sent to the dispenser, "cancelled by the user"). A
// second Ctrl+C, or one while nothing can be cancelled, ends the tool at once.

// Installs the SIGINT handler; call once at start.
void InstallInterruptHandler();

// True once Ctrl+C was pressed while a cancellable job ran.
bool InterruptRequested();

// The controller's critical-error report has been printed: it ends the run
// and stands alone, so no message of the job it cut short follows it.
void NoteCriticalReportShown();
bool CriticalReportShown();

// While one of these lives, Ctrl+C sets the flag instead of ending the tool.
class CancellableJob
{
public:
    CancellableJob();
    ~CancellableJob();
    CancellableJob(const CancellableJob&) = delete;
    CancellableJob& operator=(const CancellableJob&) = delete;
};
