#pragma once
// The stop of one long job. The face that runs the job requests it (the
// Cancel button, a close of the window, a critical-error report, Ctrl+C);
// the job asks between two exchanges and ends its own way. Any thread may
// request, and a signal handler may set the stop it follows.
#include <atomic>

class CancelToken
{
public:
    CancelToken() = default;
    // A token that also stops when the wider stop is set: every job of a
    // process cancelled at once.
    explicit CancelToken(const std::atomic_bool& wider)
        : m_wider(&wider)
    {
    }
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void Request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    // The token serves the next job (the window runs one job at a time).
    void Reset() noexcept { m_requested.store(false, std::memory_order_relaxed); }
    bool Requested() const noexcept
    {
        return m_requested.load(std::memory_order_relaxed)
               || (m_wider && m_wider->load(std::memory_order_relaxed));
    }

private:
    std::atomic_bool m_requested {false};
    const std::atomic_bool* m_wider = nullptr;
};
