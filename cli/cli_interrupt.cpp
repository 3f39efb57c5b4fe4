#include "cli/cli_interrupt.h"

#include <csignal>

#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_armed = 0;
volatile std::sig_atomic_t g_requested = 0;
bool g_reportShown = false;

void EndAsByDefault()
{
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
}

void OnInterrupt(int)
{
    if (!g_armed || g_requested) {
        EndAsByDefault();
        return;
    }
    g_requested = 1;
    // Only async-signal-safe calls here: the message is written directly.
    static const char note[] = "\nnm40-cli: cancelling (Ctrl+C again ends at once)\n";
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, note, sizeof note - 1);
}
} // namespace

void InstallInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A blocking read of the port or the terminal goes on after the flag is
    // set; the job looks at the flag when the exchange is over.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested()
{
    return g_requested != 0;
}

void NoteCriticalReportShown()
{
    g_reportShown = true;
}

bool CriticalReportShown()
{
    return g_reportShown;
}

CancellableJob::CancellableJob()
{
    g_armed = 1;
}

CancellableJob::~CancellableJob()
{
    g_armed = 0;
}
