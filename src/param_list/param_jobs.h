#pragma once
// What the parameter list does with the controller: read one row, read all
// rows, write all rows, and commit one edit. The parameters page and the
// command-line tool run these same functions; they pass in the command set,
// the progress-and-cancel interface and callbacks for what the user sees.
#include "link/job.h"
#include "link/rate_follow.h"
#include "param_list/param_list.h"

#include <QString>

#include <functional>

// A parameter job: the context (its FollowRate follows a written code 42,
// its WaitDisplay serves the readiness wait after writes) and the list.
struct ParamJob : JobContext
{
    ParamListModel& List;
    // Side parameters go to this side number, hose parameters (and the
    // device codes below 5) to this hose address, the rest to address 0.
    int SideNumber = 1;
    int HoseAddr = 1;
    // A message of one row or of the run.
    std::function<void(const QString& text, StatusKind kind)> ShowStatus {};
    // The list of rows write all could not write, one per line (CR).
    std::function<void(const QString& text)> ShowFailedRows {};
};

// Waits after writes until the controller has applied them (a controller
// without readiness is not waited for). Empty when it is ready or cannot
// tell; else the message to show.
QString WaitAfterWrites(ParamJob& job);

// The address a row is read and written at.
int ParamRowAddress(const ParamJob& job, int row);

// How read all or write all ended (JobOutcome): Result is the last
// exchange's result (Cancelled when cancelled; ReadinessUnconfirmed when
// write all wrote every row but the readiness wait did not confirm them); Failed a line for each row
// that failed (not the ones the controller lacks); Done the rows written by
// write all, read by read all; PortFailure the port's own error when it
// ended the run (or the port's refusal of a new rate); Message and Kind the
// end status.

// Reads one row (a double click on it) with display text; nothing for a row
// without entry and for the write-only code 500. Result 10 shows the
// not-supported marker, 101 the no-answer marker. Failures are shown red.
ExchangeResult ReadParamRow(ParamJob& job, int row);

// Reads every row but code 500, each at its address, one progress step per
// row; a closed port or the cancel flag ends the run. Per-row failures are
// shown plain; the end status is returned (and not shown).
JobOutcome ReadAllParams(ParamJob& job);

// Writes every writable row (an entry that is not read-only, a value that is
// neither empty nor a marker), marked or not. Each cell text runs the
// editor's checks first; a row that fails them is not sent and counts as
// failed, as does a row that refused a template's value (its cell holds an
// older value, which is not sent). A written row shows the display text of
// what was sent and loses its mark. The run ends on a closed port, a
// controller that does not answer and a wrong or missing password. A
// written code 500 becomes the run's write password at once. The failed
// rows go to ShowFailedRows; the end status is returned (and not shown).
JobOutcome WriteAllParams(ParamJob& job);
// The rows write all takes up: the writable rows and those holding a
// template's refused value (listed as failed, never sent).
int RowsToWrite(const ParamListModel& list);

// Commits an accepted edit of a row. Lazy: the row takes the value and is
// marked, nothing is sent. Otherwise the value is written; on success the
// row shows it at once, a code 500 becomes the write password (taken back
// with result 12 when the controller keeps only 16 bits of it), then the
// readiness wait runs; a new line rate (code 42) the port cannot follow is
// told instead, as nothing more is heard. Messages are shown through
// ShowStatus. Returns the write's result.
ExchangeResult CommitParamEdit(ParamJob& job, int row, const RowValue& value, bool lazy);
