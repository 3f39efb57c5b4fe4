#include "cli/cli_interrupt.h"

#include <csignal>

#include <unistd.h>

namespace {
// Lock-free, so the signal handler may touch them.
std::atomic_int g_running {0};
std::atomic_bool g_stop {false};
static_assert(std::atomic_int::is_always_lock_free && std::atomic_bool::is_always_lock_free);

void EndAsByDefault()
{
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
}

void OnInterrupt(int)
{
    if (g_running.load() == 0 || g_stop.exchange(true)) {
        EndAsByDefault();
        return;
    }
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
    // A blocking read of the port or the terminal goes on after the stop is
    // set; the job looks at its token when the exchange is over.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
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
