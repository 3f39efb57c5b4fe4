#pragma once
// The operations the benchmark times, each through the core (as nm40-cli
// runs it) and through the window.
#include "base/progress_reporter.h"
#include "link/job.h"

#include <QStringList>

#include <functional>
#include <vector>

class Session;
class VirtualController;
class TForm1;

struct BenchOperation
{
    const char* Name;
    // The page the engineer is on to start it in the window: the one its
    // button is on.
    const char* Page;
    // One exchange before the timing starts.
    std::function<void(Session&)> Warm;
    // The operation as the command line runs it, in the session's context;
    // false when it failed.
    std::function<bool(Session&, const JobContext&)> Core;
    // Readies the operation in the window (its port open): finds the button
    // or menu item and answers the file dialog ahead, and gives back the
    // engineer's click, which is what is timed. The operation has ended
    // when the click returns; false when it failed. Empty: timed through
    // the core only.
    std::function<std::function<bool()>(TForm1&)> Window;
};

// Progress nobody watches, with a token nobody requests.
class SilentProgress : public ProgressReporter
{
public:
    CancelToken Never;
    void SetProgressRange(int, const QString&) override {}
    bool ReportProgress(int, const QString&) override { return true; }
};

// Gives the controller 12 sides of 4 hoses, every hose switched on, talking
// at baud as its line-rate parameter (code 42) says: write all writes that
// value back unchanged, and the tool's port stays at the rate.
void MakeFullController(VirtualController& controller, int baud);

// folder: where the operations may write files.
std::vector<BenchOperation> BenchOperations(const QString& folder);

// A program run to its end from a fresh, small process: wall time, peak
// resident memory and processor time (user and system); Ms < 0 when it
// failed. environment: NAME=VALUE entries added to this process's.
struct ProcessRun
{
    double Ms = -1;
    long PeakKb = -1;
    double CpuMs = -1;
};
ProcessRun RunProgram(const QString& program, const QStringList& arguments, const QStringList& environment);
