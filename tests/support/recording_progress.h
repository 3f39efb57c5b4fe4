#pragma once
// Progress and cancel for a job under test: it records every range and
// position the job reports, and requests its token by itself once a given
// position is reported, as a user pressing the cancel button halfway
// through would.
#include "base/cancel_token.h"
#include "base/progress_reporter.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class RecordingProgress : public ProgressReporter
{
public:
    void SetProgressRange(int maximum, const QString& text) override
    {
        Ranges << qMakePair(maximum, text);
        if (OnRange)
            OnRange(text);
    }
    bool ReportProgress(int position, const QString&) override
    {
        Positions << position;
        if (CancelAt > 0 && position >= CancelAt)
            Cancel.Request();
        if (OnReport)
            OnReport(position);
        return true;
    }

    // Back to nothing recorded, the token not requested.
    void Clear()
    {
        Ranges.clear();
        Positions.clear();
        CancelAt = 0;
        Cancel.Reset();
    }

    // The maximum and caption of the last range set; -1 and empty before any.
    int Maximum() const { return Ranges.isEmpty() ? -1 : Ranges.last().first; }
    QString Caption() const { return Ranges.isEmpty() ? QString() : Ranges.last().second; }
    // The last position reported; -1 before any.
    int Position() const { return Positions.isEmpty() ? -1 : Positions.last(); }

    QList<QPair<int, QString>> Ranges;
    QList<int> Positions;
    // The first position that requests the token; 0 for none.
    int CancelAt = 0;
    // The token of the job's context.
    CancelToken Cancel;
    // Called as each range is set, with its caption: faults that start as a
    // job enters a phase.
    std::function<void(const QString&)> OnRange;
    // Called as each position is reported, between two exchanges: a line
    // that fails at a given step of a phase (Caption() names the phase).
    std::function<void(int)> OnReport;
};
