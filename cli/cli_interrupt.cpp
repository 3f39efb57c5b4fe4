#include "cli/cli_interrupt.h"

#include <csignal>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
// Lock-free, so the signal handler may touch them.
std::atomic_int g_running {0};
std::atomic_bool g_stop {false};
static_assert(std::atomic_int::is_always_lock_free && std::atomic_bool::is_always_lock_free);

// Whether this Ctrl+C stops the running jobs (true) or should end the tool
// as it ends by default.
bool StopJobs()
{
    if (g_running.load() == 0 || g_stop.exchange(true))
        return false;
    // Only async-signal-safe calls here: the message is written directly.
    static const char note[] = "\nnm40-cli: cancelling (Ctrl+C again ends at once)\n";
#ifdef _WIN32
    [[maybe_unused]] const auto n = ::_write(2, note, sizeof note - 1);
#else
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, note, sizeof note - 1);
#endif
    return true;
}

#ifdef _WIN32
// Runs on a thread of its own that the system starts for the console's
// event; false hands the event on to the system, which ends the tool.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    return (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && StopJobs() ? TRUE : FALSE;
}
#else
void OnInterrupt(int)
{
    if (StopJobs())
        return;
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
}
#endif
} // namespace

void InstallInterruptHandler()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A blocking read of the port or the terminal goes on after the stop is
    // set; the job looks at its token when the exchange is over.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
#endif
}

const std::atomic_bool& ProcessStop()
{
    return g_stop;
}

CancellableJob::CancellableJob()
{
    ++g_running;
}

CancellableJob::~CancellableJob()
{
    --g_running;
}
