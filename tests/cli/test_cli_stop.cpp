// Ctrl+C in nm40-cli stops every job of the process, and keeps them stopped:
// the stop does not end with the first job that ends, as a fleet run holds
// a job on each of its lines.
#include "base/cancel_token.h"
#include "cli/cli_interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

TEST(CliStop, CtrlCStopsEveryRunningJobAndStaysSet)
{
    InstallInterruptHandler();
    CancelToken lineA(ProcessStop());
    CancelToken lineB(ProcessStop());
    CancelToken own; // a token of its own: not the process's
    std::optional<CancellableJob> jobA(std::in_place);
    CancellableJob jobB;
    ASSERT_FALSE(lineA.Requested() || lineB.Requested());

    // One job has ended, another still runs: Ctrl+C stops it rather than
    // ending the process, and stops the token of the job that ended too.
    jobA.reset();
    std::raise(SIGINT);
    EXPECT_TRUE(ProcessStop().load());
    EXPECT_TRUE(lineA.Requested());
    EXPECT_TRUE(lineB.Requested());
    EXPECT_FALSE(own.Requested());

    // A job started afterwards stops at its first step.
    CancelToken later(ProcessStop());
    EXPECT_TRUE(later.Requested());
}

TEST(CliStop, ATokenIsRequestedAloneAndServesTheNextJobOnceReset)
{
    std::atomic_bool wider {false};
    CancelToken token(wider);
    CancelToken other(wider);
    token.Request();
    EXPECT_TRUE(token.Requested());
    EXPECT_FALSE(other.Requested());
    token.Reset();
    EXPECT_FALSE(token.Requested());
    wider = true;
    EXPECT_TRUE(token.Requested());
    EXPECT_TRUE(other.Requested());
}
