#pragma once
// Progress and cancel of a long operation, as the operations in the core see
// it: the window shows a gauge and a cancel button behind it, the command-line
// tool prints.
#include <QString>

class ProgressReporter
{
public:
    virtual ~ProgressReporter() = default;
    // Gauge to 0 with the new maximum, the label to the text.
    virtual void SetProgressRange(int maximum, const QString& text) = 0;
    // A negative position counts as 0; a non-empty text replaces the label.
    // Lets pending events run (repaint, the cancel button), in the window
    // while the next exchange is on the line; returns true.
    virtual bool ReportProgress(int position, const QString& text) = 0;
    // Set by the cancel button since the progress panel was shown.
    virtual bool CancelFlag() const = 0;
};
