#include "app/main_window.h"
#include "base/shell_services.h"
#include "base/status_line.h"
#include "bench_operations.h"
#include "config/config_io.h"
#include "link/commands.h"
#include "session/session.h"

#include <QAbstractButton>

namespace {
void ReadOneParameter(Session& session)
{
    QString value;
    session.Commands().ReadParam(0, 3, value, false, true);
}

bool Click(TForm1& window, const char* button)
{
    auto* control = window.findChild<QAbstractButton*>(QLatin1String(button));
    if (!control || !control->isEnabled())
        return false;
    control->click();
    return window.Status().Colour() != StatusColour::Error;
}
} // namespace

std::vector<BenchOperation> BenchOperations()
{
    return {
        {"configuration read", ReadOneParameter,
         [](Session& session, ProgressReporter& progress) {
             ConfigJob job {session.Commands(), progress, session.LastKnownSides};
             job.ShowErrorStatus = [](const QString&) {};
             return ReadConfiguration(job, session.CurrentConfig) == 0;
         },
         [](TForm1& window) { return Click(window, "bbReadConfig"); }},
    };
}
