#pragma once
// The progress display of a long operation, as the operations in the core
// see it: the window shows a gauge, the command-line tool prints. Cancelling
// is the job's CancelToken.
#include <QString>

class ProgressReporter
{
public:
    virtual ~ProgressReporter() = default;
    // Gauge to 0 with the new maximum, the label to the text.
    virtual void SetProgressRange(int maximum, const QString& text) = 0;
    // A negative position counts as 0; a non-empty text replaces the label.
    // The face may serve its pending events here (the window's repaint and
    // its Cancel, while the next exchange is on the line); returns true.
    virtual bool ReportProgress(int position, const QString& text) = 0;
    // The job waits on the line with no step to show (a dispenser command
    // followed to its end): the face may serve its pending events here, as
    // in ReportProgress, and shows nothing new.
    virtual void Waiting() {}
};
