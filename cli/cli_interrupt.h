#pragma once
// Ctrl+C in nm40-cli. While jobs that can be cancelled run (a dispenser
// command being followed, a configuration read or write with its readiness
// wait, ...), Ctrl+C does for every one of them what the window's Cancel
// button does: it sets the process's stop, which every job's token follows,
// so each job ends its own way at its next step (the interrupt request sent
// to the dispenser, "cancelled by the user"). The stop stays set: a job
// started afterwards stops at its first step. A second Ctrl+C, or one while
// no job runs, ends the tool at once.
#include <atomic>

// Installs the SIGINT handler; call once at start.
void InstallInterruptHandler();

// The stop the tokens of every job of the process follow: set once Ctrl+C
// was pressed while a cancellable job ran.
const std::atomic_bool& ProcessStop();

// While one of these lives, Ctrl+C sets the process's stop instead of
// ending the tool; jobs on several lines may each hold one.
class CancellableJob
{
public:
    CancellableJob();
    ~CancellableJob();
    CancellableJob(const CancellableJob&) = delete;
    CancellableJob& operator=(const CancellableJob&) = delete;
};
