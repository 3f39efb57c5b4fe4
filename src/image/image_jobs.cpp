#include "image/image_jobs.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/progress_reporter.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "link/port.h"
#include "param_list/param_jobs.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"

#include <algorithm>

namespace {
// Read at the controller's own address to learn whether it still answers.
constexpr int ProbeCode = 3;

// The controller answered: a value, or an error code of its own.
bool Answered(ExchangeResult r)
{
    return r < Results::PortClosed;
}

// While a restore runs, a write that finds no password does not open the
// entry over the progress display: the password was asked before the job.
class NoPasswordPrompt
{
public:
    explicit NoPasswordPrompt(DeviceCommands& commands)
        : m_commands(commands)
        , m_saved(commands.PasswordPrompt())
    {
        m_commands.SetPasswordPrompt({});
    }
    ~NoPasswordPrompt() { m_commands.SetPasswordPrompt(m_saved); }
    NoPasswordPrompt(const NoPasswordPrompt&) = delete;
    NoPasswordPrompt& operator=(const NoPasswordPrompt&) = delete;

private:
    DeviceCommands& m_commands;
    std::function<void()> m_saved;
};

// The controller's line rate (an option index, 0 = 1200 ... 8 = 115200).
constexpr int RateCode = 42;

// After a write of the controller's line rate: the tool's port follows it as
// write all does, and the run says so. When the write failed after the
// request went out, the controller may be at either rate, and the run says
// that.
void FollowControllerRate(ImageJob& job, RestoreImageResult& result, const QString& value, ExchangeResult r)
{
    const int newRate = Code42Rate(StripLeadingZeros(value).toInt());
    const int oldRate = job.Commands.Engine().LinkPort().Settings().BaudRate;
    if (newRate <= 0 || !Code42MayHaveSwitched(r))
        return;
    if (newRate == oldRate)
        return;
    const QString refused = job.FollowRate ? job.FollowRate(newRate) : QString();
    if (!refused.isEmpty()) {
        // The port did not follow: the system's refusal, or a device
        // server's line that must be set at the server. Nothing is said of
        // the port's rate (a raw server's port keeps the new one in its
        // settings while the line stays at the old); the reason, a problem
        // of the run, says what to do.
        if (r == Results::Ok)
            result.Notes << FormatMessage(OwnMessage(656), QString::number(newRate));
        else
            result.AddProblem(FormatMessage(OwnMessage(657), QString::number(oldRate), QString::number(newRate)));
        result.PortFailure = refused;
        result.AddProblem(refused);
        return;
    }
    const int portRate = job.Commands.Engine().LinkPort().Settings().BaudRate;
    if (r == Results::Ok)
        result.Notes << FormatMessage(OwnMessage(645), QString::number(newRate), QString::number(portRate));
    else
        result.AddProblem(FormatMessage(OwnMessage(646), QString::number(oldRate), QString::number(newRate),
                                        QString::number(portRate)));
}

// The run ended at a port failure: its reason, how many values had been
// written by then, and what of the configuration (all of it once the values
// had begun).
void NotePortLoss(const DeviceCommands& commands, RestoreImageResult& result, const ConfigWritten& config)
{
    result.PortFailure = commands.ResultText(Results::PortFailed);
    result.Notes << FormatMessage(OwnMessage(683), QString::number(result.Done))
                 << FormatMessage(OwnMessage(684), QString::number(config.Counts), QString::number(config.SideAddresses),
                                  QString::number(config.Hoses));
}

CreateImageResult Failed(CreateImageResult result, const DeviceCommands& commands, ExchangeResult r)
{
    if (r == Results::Cancelled) {
        // Stopped by the user: no file, and the one there stays as it was.
        result.Fail(commands, r, OwnMessage(858));
        result.Kind = StatusKind::Warning;
        return result;
    }
    result.Fail(commands, r);
    return result;
}
} // namespace

QString UnansweredValue::Text() const
{
    return FormatMessage(OwnMessage(Level == 1 ? 483 : 484), QString::number(Address), QString::number(Code));
}

QString CreateImageResult::SuccessMessage() const
{
    QString text = LangString(192);
    if (!Unanswered.isEmpty())
        text += QStringLiteral(".\r\n") + FormatMessage(OwnMessage(481), QString::number(Unanswered.size()));
    return text;
}

bool ControllerAnswers(DeviceCommands& commands)
{
    QString value;
    return Answered(commands.ReadParam(0, ProbeCode, value, false, true));
}

CreateImageResult ReadImage(ImageJob& job)
{
    CreateImageResult result;
    ProgressReporter& progress = job.Progress;
    DeviceCommands& commands = job.Commands;
    DeviceImage& image = result.Image;

    progress.SetProgressRange(SideCountMax, LangString(187));
    ConfigJob configJob {static_cast<const JobContext&>(job), job.LastKnownSides};
    configJob.ShowErrorStatus = [](const QString&) {}; // the job reports the failure once
    if (const ExchangeResult r = ReadConfiguration(configJob, image.Config).Result; r != Results::Ok)
        return Failed(std::move(result), commands, r);

    QList<int> deviceCodes, sideCodes, hoseCodes;
    for (const TParam& param : ParDefs()) {
        switch (param.Level) {
        case LevelDevice: deviceCodes << param.Code; break;
        case LevelSide: sideCodes << param.Code; break;
        case LevelHose: hoseCodes << param.Code; break;
        default: break;
        }
    }

    // Reads one value; 0, or the result that ends the job. A parameter the
    // controller does not know is stored as "-//-"; so, for sides and hoses,
    // is a value that gets no answer (a side or hose may be missing).
    const auto read = [&](quint8 level, int address, int code, bool tolerateSilence) -> ExchangeResult {
        if (job.Cancelled())
            return Results::Cancelled;
        QString value;
        const ExchangeResult r = commands.ReadParam(address, code, value, false, true);
        if (r == Results::NoSuchParameter || (r == Results::NoReply && tolerateSilence)) {
            value = QString::fromLatin1(NotSupportedMark);
            if (r == Results::NoReply)
                result.Unanswered.append({level, quint32(address), quint32(code)});
        } else if (r != Results::Ok) {
            return r;
        }
        image.Params.Add(level, quint32(address), value, quint32(code));
        ++result.Done;
        return Results::Ok;
    };

    const int firstHose = FirstCheckedHoseAddr(image.Config);
    progress.SetProgressRange(int(deviceCodes.size()), LangString(188));
    for (int i = 0; i < deviceCodes.size(); ++i) {
        const int code = deviceCodes[i];
        // The write password is never read, never stored.
        if (code == PasswordCode)
            continue;
        const int address = ParamAddress(false, code, 0, firstHose);
        if (const ExchangeResult r = read(LevelDevice, address, code, false); r != Results::Ok)
            return Failed(std::move(result), commands, r);
        progress.ReportProgress(i + 1, QString());
    }

    // Every side number, whatever the configuration says.
    progress.SetProgressRange(SideCountMax * int(sideCodes.size()), LangString(189));
    for (int j = 0; j < sideCodes.size(); ++j) {
        for (int s = 1; s <= SideCountMax; ++s) {
            if (const ExchangeResult r = read(LevelSide, s, sideCodes[j], true); r != Results::Ok)
                return Failed(std::move(result), commands, r);
            progress.ReportProgress(SideCountMax * j + s, QString());
        }
    }

    int hoses = 0;
    for (const SideRecord& side : image.Config.Sides)
        hoses += qMin<int>(side.Count, SlotsPerSide);
    progress.SetProgressRange(int(hoseCodes.size()) * hoses, LangString(190));
    int counter = 0;
    for (const int code : hoseCodes) {
        for (const SideRecord& side : image.Config.Sides) {
            for (int h = 0; h < side.Count && h < SlotsPerSide; ++h) {
                if (const ExchangeResult r = read(LevelHose, side.Hoses[h].Addr, code, true); r != Results::Ok)
                    return Failed(std::move(result), commands, r);
                progress.ReportProgress(++counter, QString());
            }
        }
    }

    // Values that got no answer: a missing side or hose, or a controller
    // that went away halfway. Only the first is worth a file.
    if (!result.Unanswered.isEmpty()) {
        if (job.Cancelled())
            return Failed(std::move(result), commands, Results::Cancelled);
        if (!ControllerAnswers(commands)) {
            result.Fail(commands, Results::NoReply, FormatMessage(OwnMessage(482), ErrorText(Results::NoReply)));
            return result;
        }
    }

    // A Cancel during the last read still leaves no file.
    if (job.Cancelled())
        return Failed(std::move(result), commands, Results::Cancelled);
    return result;
}

CreateImageResult CreateImage(ImageJob& job, const QString& fileName)
{
    CreateImageResult result = ReadImage(job);
    if (result.Result != Results::Ok)
        return result;
    ProgressReporter& progress = job.Progress;
    const DeviceImage& image = result.Image;
    progress.SetProgressRange(100, LangString(220));
    QString error;
    if (!WriteImageFile(fileName, image, &error)) {
        result.Fail(job.Commands, Results::FileNotWritten,
                    error.isEmpty() ? LangString(191) : LangString(191) + QStringLiteral(":\r\n") + error);
        return result;
    }
    progress.ReportProgress(100, LangString(220));
    result.Written = true;
    result.Message = result.SuccessMessage();
    return result;
}

namespace {
// A text ended as a sentence: a point unless it has its own mark already.
QString Sentence(const QString& text)
{
    static const QString marks = QStringLiteral(".!?:");
    return !text.isEmpty() && marks.contains(text.back()) ? text : text + QLatin1Char('.');
}
} // namespace

QString RestoreImageResult::Errors() const
{
    QString text;
    for (const QString& line : Failed)
        text += line + QStringLiteral("\r\n");
    return text;
}

void RestoreImageResult::AddProblem(const QString& text)
{
    Failed << TrimBlanks(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QString RestoreImageResult::Question() const
{
    const QString reread = LangString(224, QStringLiteral("Перечитать конфигурацию?"));
    QString notes;
    for (const QString& note : Notes)
        notes += note + QStringLiteral("\r\n");
    if (Failed.isEmpty())
        return LangString(192) + QStringLiteral(".\r\n") + notes + reread;
    return LangString(196) + QStringLiteral(": \r\n\r\n") + Sentence(TrimBlanks(Errors())) + QStringLiteral("\r\n")
           + notes + reread;
}

RestoreImageResult RestoreImage(ImageJob& job, const QString& fileName)
{
    DeviceImage image;
    QString problem;
    if (!ReadImageFile(fileName, image, &problem)) {
        RestoreImageResult result;
        result.Refused = true;
        result.Result = Results::FileUnreadable;
        result.Kind = StatusKind::Error;
        result.AddProblem(LangString(193) + QStringLiteral(":\r\n") + problem);
        result.Message = result.Errors();
        return result;
    }
    return RestoreImage(job, image);
}

RestoreImageResult RestoreImage(ImageJob& job, const DeviceImage& image)
{
    RestoreImageResult result;
    // Checked whole before anything is sent: a value for a wrong address
    // would land on another hose.
    if (const QString problem = ImageProblem(image); !problem.isEmpty()) {
        result.Refused = true;
        result.Result = Results::DataRefused;
        result.Kind = StatusKind::Error;
        result.AddProblem(LangString(193) + QStringLiteral(":\r\n") + problem);
        result.Message = result.Errors();
        return result;
    }
    DeviceCommands& commands = job.Commands;
    ProgressReporter& progress = job.Progress;
    NoPasswordPrompt noPrompt(commands);

    // Every field is written: what the controller held before may belong to
    // another controller entirely.
    ConfigJob configJob {static_cast<const JobContext&>(job), job.LastKnownSides};
    configJob.SkipUnchanged = false;
    const JobOutcome config = WriteConfiguration(configJob, image.Config);
    if (config.Result == Results::ReadinessUnconfirmed) {
        result.ReadinessUnconfirmed = true;
        result.AddProblem(OwnMessage(308));
    } else if (config.Result != Results::Ok) {
        result.AddProblem(config.Message);
        result.Fail(commands, config.Result, config.Message);
        if (config.Result == Results::PortFailed)
            NotePortLoss(commands, result, configJob.Written);
        else if (config.Result == Results::Cancelled)
            result.Notes << FormatMessage(OwnMessage(856), QString::number(config.Done));
        return result;
    }

    // The controller's own line rate goes last: once it takes a new one it
    // no longer hears the old rate, and the tool's port follows it.
    const TParList& list = image.Params;
    QList<qsizetype> order;
    order.reserve(list.Count());
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Item(i).Code() != quint32(RateCode))
            order << i;
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Item(i).Code() == quint32(RateCode))
            order << i;

    // What was written, a line each: a run stopped by the user lists them.
    QStringList written;
    progress.SetProgressRange(int(list.Count()), LangString(194));
    for (qsizetype step = 0; step < order.size(); ++step) {
        progress.ReportProgress(int(step + 1), QString());
        if (job.Cancelled()) {
            result.AddProblem(LangString(218));
            if (result.Result == Results::Ok)
                result.Result = Results::Cancelled;
            const auto toWrite = std::count_if(list.Items().begin(), list.Items().end(), ImageValueWritten);
            result.Notes << FormatMessage(OwnMessage(855), QString::number(result.Done), QString::number(toWrite))
                         << written;
            break;
        }
        const TPar& par = list.Item(order[step]);
        if (!ImageValueWritten(par))
            continue;
        const QString value = ImageValue(par);
        const int address = int(par.Address() & 0xFF);
        const ExchangeResult r = commands.WriteParam(address, int(par.Code()), value, QString(), true, false);
        if (r == Results::Ok) {
            ++result.Done;
            written << FormatMessage(OwnMessage(857), QString::number(par.Address()), QString::number(par.Code()),
                                     TrimBlanks(value));
        } else {
            result.AddProblem(FormatMessage(LangString(195), QString::number(par.Address()), QString::number(par.Code()),
                                            TrimBlanks(value), commands.ResultText(r)));
        }
        if (par.Code() == quint32(RateCode))
            FollowControllerRate(job, result, value, r);
        if (r == Results::Ok)
            continue;
        if (result.Result == Results::Ok)
            result.Result = r;
        // A wrong or missing password, a closed port: nothing further can
        // be written. A side or hose that does not answer may simply be
        // missing; the job goes on while the controller itself answers.
        if (r == Results::WrongPassword || r == Results::NoPassword || r == Results::PortClosed)
            break;
        if (r == Results::PortFailed) {
            // The adapter went away or the system refused the port: what was
            // written before stays told, beside the port's reason.
            NotePortLoss(commands, result, configJob.Written);
            break;
        }
        if (r == Results::NoReply && (address == 0 || !ControllerAnswers(commands)))
            break;
    }
    // Every value written, but the configuration's readiness not confirmed.
    if (result.Result == Results::Ok && result.ReadinessUnconfirmed)
        result.Result = Results::ReadinessUnconfirmed;
    if (!result.Failed.isEmpty())
        result.Kind = StatusKind::Error;
    result.Message = result.Question();
    return result;
}
