#pragma once
// The small services of the main window that pages, dialogs and long
// operations share: status messages, the progress display and the token of
// the job that holds the window, and hiding the in-place editors of the
// parameter list.
#include "base/cancel_token.h"
#include "base/progress_reporter.h"

#include <QColor>
#include <QString>

// Colours of a status message: red for errors, yellow for warnings, the
// button face (an invalid colour stands for it) for information.
namespace StatusColour {
inline const QColor Error{255, 0, 0};
inline const QColor Warning{255, 255, 0};
inline const QColor Info{};
} // namespace StatusColour

class ShellServices : public ProgressReporter
{
public:
    // An empty text forces the button-face colour and no auto-clear. With
    // auto-clear the message disappears a fixed time after the last call.
    virtual void ShowStatus(const QString& text, const QColor& colour, bool autoClear) = 0;
    // The token of the job that holds the window (one at a time): the
    // Cancel of the progress display, Esc, a close request and a
    // critical-error report of the controller request it.
    virtual CancelToken& JobCancel() = 0;
    // Resets the job's token and shows the progress panel.
    virtual void ShowProgressPanel() = 0;
    // The window's pending events (its repaint, the Cancel) are to run
    // soon: while the next exchange waits for its reply, when the line
    // carries the bytes anyway.
    virtual void ServeEventsSoon() {}
    virtual void HideProgressPanel() = 0;
    // While the modal progress window of the image jobs is open, the
    // progress calls address it. Opening it (under the title) resets the
    // job's token; closing it is the job's, never the user's.
    virtual void OpenProgressWindow(const QString& title) = 0;
    virtual void CloseProgressWindow() = 0;
    virtual void HideParamEditors() = 0;

    // The window is busy while a long operation runs: no input reaches it
    // but the Cancel of the progress display, a close request cancels
    // the operation and closes the window once it has ended, and a
    // critical-error report of the controller cancels it. Calls nest.
    virtual void SetBusy(bool busy) = 0;
    virtual bool Busy() const = 0;

    // A job that writes to the controller runs (calls nest): a close request
    // then asks first whether to stop the write after its current step.
    virtual void SetWriting(bool writing) { (void)writing; }
    // The engineer chose to stop a write and close the window: the write's
    // outcome is shown in a box, and the window closes once it was seen.
    virtual bool StopAndCloseAsked() const { return false; }
};

// Keeps the window busy for the life of the scope.
class BusyScope
{
public:
    explicit BusyScope(ShellServices& shell)
        : m_shell(shell)
    {
        m_shell.SetBusy(true);
    }
    ~BusyScope() { m_shell.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ShellServices& m_shell;
};
