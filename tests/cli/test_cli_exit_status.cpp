// nm40-cli's one exit-status table: every result of the core and every end
// of the command line maps to the status --help promises, and a long job's
// outcome becomes the command's.
#include "cli/cli_run.h"
#include "link/job.h"

#include <gtest/gtest.h>

TEST(CliExitStatus, EveryResultAndEndMapsToItsStatus)
{
    const struct { int Result; int Status; } rows[] = {
        {0, 0},
        // The controller's codes and the exchange results as they stand.
        {10, 10},
        {14, 14},
        {101, 101},
        {104, 104},
        {107, 107},
        {203, 203},
        // The tool's own outcomes.
        {110, 74},  // the port failed
        {111, 66},  // a file unreadable
        {112, 74},  // a file not written
        {113, 65},  // data refused before anything was sent
        {114, 75},  // written, readiness not confirmed
        {115, 69},  // the controller's critical-error report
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
        EXPECT_EQ(ExitStatusOf(row.Result), row.Status) << row.Result;
}

TEST(CliExitStatus, ALongJobsOutcomeBecomesTheCommands)
{
    const auto failed = [](std::initializer_list<QString> lines) {
        JobOutcome outcome;
        outcome.Failed = lines;
        return outcome;
    };
    JobOutcome portGone;
    portGone.Result = 101; // the last exchange's result when the port went
    portGone.PortFailure = QStringLiteral("device gone");
    JobOutcome stopped;
    stopped.Result = 107;
    stopped.Failed = {QStringLiteral("row 3")};
    const struct { const char* Name; JobOutcome Outcome; int Result; } rows[] = {
        {"done", JobOutcome {}, 0},
        {"rows failed", failed({QStringLiteral("row 3"), QStringLiteral("row 9")}), CliEnd::Incomplete},
        {"the port went", portGone, 110},
        {"stopped at a result", stopped, 107},
    };
    for (const auto& row : rows) {
        const CliOutcome outcome = CliOutcomeOf(row.Outcome);
        EXPECT_EQ(outcome.Result, row.Result) << row.Name;
        EXPECT_TRUE(outcome.Messages.isEmpty()) << row.Name;
    }
}
