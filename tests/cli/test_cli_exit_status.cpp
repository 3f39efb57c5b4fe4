// nm40-cli's one exit-status table: every result of the core and every end
// of the command line maps to the status --help promises, and a long job's
// outcome becomes the command's.
#include "cli/cli_run.h"
#include "link/job.h"

#include <gtest/gtest.h>

TEST(CliExitStatus, EveryResultAndEndMapsToItsStatus)
{
    const struct { CliOutcome Outcome; int Status; } rows[] = {
        {CliOutcome {}, 0},
        // The controller's codes and the exchange results as they stand.
        {ResultFromCode(10), 10},
        {ResultFromCode(14), 14},
        {ResultFromCode(101), 101},
        {ResultFromCode(104), 104},
        {ResultFromCode(107), 107},
        {ResultFromCode(203), 203},
        // The tool's own outcomes.
        {ResultFromCode(110), 74},  // the port failed
        {ResultFromCode(111), 66},  // a file unreadable
        {ResultFromCode(112), 74},  // a file not written
        {ResultFromCode(113), 65},  // data refused before anything was sent
        {ResultFromCode(114), 75},  // written, readiness not confirmed
        {ResultFromCode(115), 69},  // the controller's critical-error report
        // The command line's own ends.
        {CliEnd::Incomplete, 1},
        {CliEnd::NoHelp, 1},
        {CliEnd::Usage, 64},
        {CliEnd::CantCreate, 73},
        {CliEnd::IoError, 74},
        {CliEnd::ImagesDiffer, 1},
        {CliEnd::CompareTrouble, 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ExitStatusOf(row.Outcome.Result), row.Status) << row.Outcome.Result;
}

TEST(CliExitStatus, ALongJobsOutcomeBecomesTheCommands)
{
    const auto failed = [](std::initializer_list<QString> lines) {
        JobOutcome outcome;
        outcome.Failed = lines;
        return outcome;
    };
    JobOutcome portGone;
    portGone.Result = Results::NoReply; // the last exchange's result when the port went
    portGone.PortFailure = QStringLiteral("device gone");
    JobOutcome stopped;
    stopped.Result = Results::Cancelled;
    stopped.Failed = {QStringLiteral("row 3")};
    const struct { const char* Name; JobOutcome Outcome; int Result; } rows[] = {
        {"done", JobOutcome {}, 0},
        {"rows failed", failed({QStringLiteral("row 3"), QStringLiteral("row 9")}), 1001},
        {"the port went", portGone, 110},
        {"stopped at a result", stopped, 107},
    };
    for (const auto& row : rows) {
        const CliOutcome outcome = CliOutcomeOf(row.Outcome);
        EXPECT_EQ(outcome.Result, row.Result) << row.Name;
        EXPECT_TRUE(outcome.Messages.isEmpty()) << row.Name;
    }
}
