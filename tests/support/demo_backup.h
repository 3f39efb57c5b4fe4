#pragma once
// A whole-controller image of a virtual controller, as save-image makes it:
// a session on its own demo line, made, used and ended on the calling thread.
#include "image/image_jobs.h"
#include "link/port_factory.h"
#include "session/session.h"
#include "sim/demo_port.h"
#include "support/recording_progress.h"

#include <QThread>

#include <functional>
#include <vector>

struct BackupRun
{
    CreateImageResult Result;
    std::vector<QByteArray> Requests;
    Qt::HANDLE Thread = nullptr;
};

// setUp edits the controller before the port opens; stop, when given, is
// the job's token.
inline BackupRun BackUp(const QString& file, const std::function<void(VirtualController&)>& setUp = {},
                        const CancelToken* stop = nullptr)
{
    BackupRun run;
    Session session(PortsByName(&DemoPort::Make));
    session.SetPortName(DemoPortName());
    auto& port = dynamic_cast<DemoPort&>(session.CurrentPort());
    if (setUp)
        setUp(port.Controller());
    port.Open();
    RecordingProgress progress;
    const JobContext context = session.MakeContext(progress, stop ? *stop : progress.Cancel);
    ImageJob job {context, session.LastKnownSides};
    run.Result = CreateImage(job, file);
    run.Requests = port.Controller().Requests();
    run.Thread = QThread::currentThreadId();
    return run;
}
