#include "app/main_window.h"
#include "bench_operations.h"
#include "config/config_io.h"
#include "image/image_jobs.h"
#include "link/commands.h"
#include "param_list/param_jobs.h"
#include "param_list/param_list.h"
#include "session/session.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/shell_services.h"
#include "ui/common/status_line.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <memory>

namespace {
void ReadOneParameter(Session& session)
{
    QString value;
    session.Commands().ReadParam(0, 3, value, false, true);
}

// The click on a page's button; false when the button is missing or
// disabled, or the operation ended with an error in the status line.
std::function<bool()> Click(TForm1& window, const char* button)
{
    auto* control = window.findChild<QAbstractButton*>(QLatin1String(button));
    return [&window, control] {
        if (!control || !control->isEnabled())
            return false;
        control->click();
        return window.Status().Colour() != StatusColour::Error;
    };
}

// The choice of a menu item whose job runs from a timer (inside one turn of
// the event loop), with the file dialog answered by file; the click waits
// for the file the job writes.
std::function<bool()> TriggerJob(TForm1& window, const char* action, const QString& file)
{
    QFile::remove(file);
    auto* item = window.findChild<QAction*>(QLatin1String(action));
    auto files = std::make_shared<ScriptedFileDialogService>();
    files->Answer(QStringList {file});
    return [&window, item, file, files] {
        if (!item || !item->isEnabled())
            return false;
        item->trigger();
        QDeadlineTimer deadline(120000);
        while ((window.Busy() || !QFile::exists(file)) && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return QFile::exists(file);
    };
}
} // namespace

std::vector<BenchOperation> BenchOperations(const QString& folder)
{
    const QString image = QDir(folder).filePath(QStringLiteral("bench.conf"));
    // The values write all sends: the controller's own, read once before
    // the first timing (every run's controller starts with the same).
    auto written = std::make_shared<ParamListModel>();
    auto warmWrite = [written](Session& session) {
        session.Commands().EnterWritePassword(QStringLiteral("1234"));
        if (written->RowCount() > 0)
            return ReadOneParameter(session);
        written->Fill();
        SilentProgress progress;
        ParamJob job {session.MakeContext(progress, progress.Never), *written};
        job.ShowStatus = [](const QString&, StatusKind) {};
        ReadAllParams(job);
    };
    return {
        {"configuration read", "tsConfig", ReadOneParameter,
         [](Session& session, const JobContext& context) {
             ConfigJob job {context, session.LastKnownSides};
             job.ShowErrorStatus = [](const QString&) {};
             return ReadConfiguration(job, session.CurrentConfig).Result == Results::Ok;
         },
         [](TForm1& window) { return Click(window, "bbReadConfig"); }},
        {"read all parameters", "tsParams", ReadOneParameter,
         [](Session&, const JobContext& context) {
             ParamListModel list;
             list.Fill();
             ParamJob job {context, list};
             job.ShowStatus = [](const QString&, StatusKind) {};
             return ReadAllParams(job).Failed.isEmpty();
         },
         [](TForm1& window) { return Click(window, "bbReadAll"); }},
        {"image of the whole controller", "tsConfig", ReadOneParameter,
         [image](Session& session, const JobContext& context) {
             ImageJob job {context, session.LastKnownSides};
             return CreateImage(job, image).Written;
         },
         [image](TForm1& window) { return TriggerJob(window, "miSaveImage", image); }},
        // Every write is confirmed with the request's very bytes.
        {"write all parameters", "tsParams", warmWrite,
         [written](Session&, const JobContext& context) {
             ParamJob job {context, *written};
             job.ShowStatus = [](const QString&, StatusKind) {};
             job.ShowFailedRows = [](const QString&) {};
             return WriteAllParams(job).Failed.isEmpty();
         },
         {}},
    };
}
