/*
 * Runs a backup, check or restore over a list of stations, several at once, and gathers one result
 * per station into a report. RunFleet starts threads that take station indices from a shared
 * counter; each station goes through RunStation, which first plans a restore from the store's last
 * image when needed, then RunOnLine opens a session on the station's port and either restores that
 * image or reads one and compares it with the last stored. Every station's progress goes through
 * one callback serialised by a shared mutex, and backups and restores are added to the station's
 * history.
 */
#include "fleet/fleet_run.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/progress_reporter.h"
#include "image/image_compare.h"
#include "image/image_jobs.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

QString FleetCommandName(FleetCommand command)
{
    // Restore, and any value the switch does not name, gives "restore".
    switch (command) {
    case FleetCommand::Backup: return QStringLiteral("backup");
    case FleetCommand::Check: return QStringLiteral("check");
    case FleetCommand::Restore: break;
    }
    return QStringLiteral("restore");
}

// The restore plan is the station's last stored image, loaded and checked before any port is
// opened; Values counts the values it would write.
PlannedRestore PlanRestore(const FleetStation& station, const FleetStore& store)
{
    PlannedRestore plan;
    plan.Image = store.LastImage(station.Name);
    // No stored image: FileUnreadable, naming the station's folder.
    if (plan.Image.isEmpty()) {
        plan.Result = Results::FileUnreadable;
        plan.Problem = QStringLiteral("no image of this station in %1").arg(QDir::toNativeSeparators(store.StationFolder(station.Name)));
        return plan;
    }
    // As restore-image takes a file: read and checked whole, every value it
    // would write included, before anything is sent.
    QByteArray bytes;
    QString problem;
    if (!LoadWholeFile(plan.Image, bytes, &problem)) {
        plan.Result = Results::FileUnreadable;
        plan.Problem = LangString(193) + QStringLiteral(":\n") + problem;
        return plan;
    }
    // A parse failure and an ImageProblem both give DataRefused; the assignment inside the
    // condition runs only when parsing succeeded and keeps ImageProblem's message in problem.
    if (!ParseImage(bytes, plan.Contents, &problem) || !(problem = ImageProblem(plan.Contents)).isEmpty()) {
        plan.Result = Results::DataRefused;
        plan.Problem = LangString(193) + QStringLiteral(":\n") + problem;
        return plan;
    }
    plan.Values = int(std::count_if(plan.Contents.Params.Items().begin(), plan.Contents.Params.Items().end(), ImageValueWritten));
    return plan;
}

namespace {
using Clock = std::chrono::steady_clock;

// A station's progress as the run reports it: a step and its percent, told
// only when either changes.
class StationProgress : public ProgressReporter
{
public:
    // Holds references to the callback and mutex owned by RunFleet, so it must not outlive that
    // call.
    StationProgress(int station, const std::function<void(const FleetProgress&)>& tell, std::mutex& telling)
        : m_tell(tell)
        , m_telling(telling)
    {
        m_now.Station = station;
    }
    void SetProgressRange(int maximum, const QString& text) override
    {
        m_maximum = maximum;
        if (!text.isEmpty())
            m_now.Step = text;
        // A new range always restarts at 0 percent and is told even if nothing else changed.
        m_now.Percent = 0;
        Tell();
    }
    bool ReportProgress(int position, const QString& text) override
    {
        // Position clamped into the range: 30 of 120 gives 25, 150 of 120 gives 100; a range of 0
        // or less counts as done, 100.
        const int percent = m_maximum > 0 ? std::clamp(position, 0, m_maximum) * 100 / m_maximum : 100;
        // Told only when the percent moves or a non-empty step text differs, so many positions
        // within one percent make one call.
        if (percent != m_now.Percent || (!text.isEmpty() && text != m_now.Step)) {
            m_now.Percent = percent;
            if (!text.isEmpty())
                m_now.Step = text;
            Tell();
        }
        // Always true: progress never asks the job to stop.
        return true;
    }
    void Ended(const FleetStationResult& result)
    {
        m_now.Ended = true;
        m_now.Outcome = FleetOutcomeName(result.Outcome);
        // A failed station's outcome carries the first line of its message.
        if (!result.Succeeded())
            m_now.Outcome += QStringLiteral(": ") + result.Message.section(QLatin1Char('\n'), 0, 0);
        Tell();
    }

private:
    void Tell()
    {
        if (!m_tell)
            return;
        // The lock keeps calls from different station threads from overlapping in the one
        // callback.
        const std::lock_guard lock(m_telling);
        m_tell(m_now);
    }

    const std::function<void(const FleetProgress&)>& m_tell;
    std::mutex& m_telling;
    FleetProgress m_now;
    int m_maximum = 0;
};

// The images read from a station against its last stored one.
void Compare(FleetStationResult& result, const QByteArray& bytes, const DeviceImage& image, const QString& last)
{
    // No stored image yet: the station is new.
    if (last.isEmpty()) {
        result.Outcome = FleetOutcome::New;
        return;
    }
    QByteArray lastBytes;
    QString problem;
    // The unreadable file's problem becomes the message, and no changes are listed.
    if (!LoadWholeFile(last, lastBytes, &problem)) {
        // The last image cannot be read: the station's image counts as
        // changed, and the run says why.
        result.Outcome = FleetOutcome::Changed;
        result.Message = problem;
        return;
    }
    // Byte-identical: unchanged, and Image points at the stored file already holding these bytes.
    if (lastBytes == bytes) {
        result.Outcome = FleetOutcome::Unchanged;
        result.Image = last;
        return;
    }
    result.Outcome = FleetOutcome::Changed;
    DeviceImage lastImage;
    const ImageComparison comparison =
        CompareImageBytes(lastBytes, bytes, QFileInfo(last).fileName(), QStringLiteral("controller"));
    // Problems from the comparison become the message and no changes are listed.
    if (!comparison.Problems.isEmpty()) {
        result.Message = comparison.Problems.join(QLatin1Char('\n'));
        return;
    }
    ParseImage(lastBytes, lastImage);
    // The field-by-field differences between the stored image and the one just read.
    result.Changes = ImageChanges(lastImage, image);
    // Differences no field shows (the records' order, bytes kept unused):
    // told as compare-images tells them.
    if (result.Changes.isEmpty())
        result.Message = comparison.Differences.join(QLatin1Char('\n'));
}

struct StationRun
{
    const FleetStation& Station;
    const FleetRunOptions& Options;
    const FleetStore& Store;
    StationProgress& Progress;
};

// Only outcome, result and message are set; Image, Exchanges and the rest keep what they hold.
void Fail(FleetStationResult& result, ExchangeResult why, const QString& message)
{
    result.Outcome = FleetOutcome::Failed;
    result.Result = why;
    result.Message = message;
}

void RunOnLine(StationRun& run, FleetStationResult& result, const PlannedRestore* plan)
{
    const FleetStation& station = run.Station;
    const FleetRunOptions& options = run.Options;
    // A session per station: the run's line settings with this station's port and, when given, its
    // baud rate.
    Session session(options.Ports);
    PortSettings settings = options.Line;
    settings.Port = station.Port;
    if (station.Baud)
        settings.BaudRate = *station.Baud;
    if (const QString refused = session.SetPortSettings(settings); !refused.isEmpty())
        return Fail(result, Results::PortFailed, station.Port + QStringLiteral(": ") + refused);
    // The station's echo and password, when set, take precedence over the run's.
    session.Engine().EchoEnabled = station.Echo.value_or(options.Echo);
    session.Commands().EnterWritePassword(station.Password.isEmpty() ? options.Password : station.Password);

    // A critical-error report ends the station's job as it ends a run of
    // the command line: nothing more is sent to that controller.
    CancelToken cancel = options.Stop ? CancelToken(*options.Stop) : CancelToken();
    QString report;
    // The report is kept and the job cancelled; ended turns it into a DeviceReport failure
    // whatever outcome the job itself gives.
    session.Engine().SetFatalReportHandler([&](const QString& text) {
        report = text;
        cancel.Request();
    });
    if (const QString refused = session.CurrentPort().TryOpen(); !refused.isEmpty())
        return Fail(result, Results::PortFailed, station.Port + QStringLiteral(": ") + refused);

    const JobContext context = session.MakeContext(run.Progress, cancel);
    ImageJob job {context, session.LastKnownSides};
    // ended records the exchanges in every case; a critical-error report wins over the outcome; Ok
    // continues, and any other result fails the station, with Cut set only for Cancelled.
    const auto ended = [&](const JobOutcome& outcome) {
        result.Exchanges = session.Engine().ExchangeCount();
        if (!report.isEmpty()) {
            // CRLF pairs are turned into single newlines in the message.
            Fail(result, Results::DeviceReport, QString(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            return false;
        }
        if (outcome.Result == Results::Ok)
            return true;
        Fail(result, outcome.Result, outcome.Message.isEmpty() ? outcome.Failed.join(QLatin1Char('\n')) : outcome.Message);
        result.Cut = outcome.Result == Results::Cancelled;
        return false;
    };

    if (plan) {
        const RestoreImageResult restored = RestoreImage(job, plan->Contents);
        result.Image = plan->Image;
        if (!ended(restored))
            return;
        // A restore whose outcome is Ok may still not have succeeded; that station fails with
        // NotWritten and the restore's error text.
        if (!restored.Succeeded()) {
            Fail(result, restored.Result != Results::Ok ? restored.Result : Results::NotWritten, restored.Errors().trimmed());
            return;
        }
        result.Outcome = FleetOutcome::Restored;
        result.Message = restored.Notes.join(QLatin1Char('\n'));
        return;
    }

    const CreateImageResult read = ReadImage(job);
    if (!ended(read))
        return;
    // The port is closed as soon as the read is done; comparing and storing need only files.
    session.CurrentPort().Close();
    const QByteArray bytes = ImageBytes(read.Image);
    const QString last = run.Store.LastImage(station.Name);
    Compare(result, bytes, read.Image, last);
    // Notes in order: the comparison's message, then the count of unanswered values and each one's
    // text.
    QStringList notes;
    if (!result.Message.isEmpty())
        notes << result.Message;
    result.Unanswered = int(read.Unanswered.size());
    if (!read.Unanswered.isEmpty()) {
        notes << FormatMessage(OwnMessage(481), QString::number(read.Unanswered.size()));
        for (const UnansweredValue& value : read.Unanswered)
            notes << value.Text();
    }
    result.Message = notes.join(QLatin1Char('\n'));
    // Only a backup stores a file, and not when the image is unchanged; a check never writes
    // files.
    if (options.Command != FleetCommand::Backup || result.Outcome == FleetOutcome::Unchanged)
        return;
    QString error;
    result.Image = run.Store.StoreImage(station.Name, options.Now(), bytes, &error);
    if (result.Image.isEmpty()) {
        // A station whose image could not be stored lists no changes.
        result.Changes.clear();
        Fail(result, Results::FileNotWritten, LangString(191) + QStringLiteral(":\n") + error);
    }
}

FleetStationResult RunStation(StationRun& run)
{
    FleetStationResult result;
    result.Station = run.Station;
    const auto start = Clock::now();
    const FleetRunOptions& options = run.Options;
    // A stop requested before this station began fails it as cancelled without touching its port.
    const bool stopped = options.Stop && options.Stop->load();
    PlannedRestore plan;
    if (stopped) {
        Fail(result, Results::Cancelled, ErrorText(Results::Cancelled));
        result.Cut = true;
    } else if (options.Command == FleetCommand::Restore && (plan = PlanRestore(run.Station, run.Store)).Result != Results::Ok) {
        Fail(result, plan.Result, plan.Problem);
    } else {
        RunOnLine(run, result, options.Command == FleetCommand::Restore ? &plan : nullptr);
    }
    // Measured before the history is written, so Seconds covers planning and the line work only.
    result.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The store keeps what a backup or a restore did, failures included, so
    // the fleet's status tells which stations have gone unsaved.
    if (options.Command != FleetCommand::Check) {
        const FleetHistoryEntry entry {options.Now(), FleetCommandName(options.Command), FleetOutcomeName(result.Outcome),
                                       ResultCode(result.Result), QFileInfo(result.Image).fileName(), result.Message};
        // A history failure fails only a station that had succeeded; a failed station keeps its
        // own reason.
        if (const QString failure = run.Store.AddHistory(run.Station.Name, entry); !failure.isEmpty() && result.Succeeded())
            Fail(result, Results::FileNotWritten, failure);
    }
    // Told after the history step, so the final progress matches the returned result.
    run.Progress.Ended(result);
    return result;
}
} // namespace

FleetReport RunFleet(const QList<FleetStation>& stations, const FleetRunOptions& options)
{
    FleetReport report;
    report.Command = FleetCommandName(options.Command);
    report.Started = options.Now();
    // Each thread writes its own stations' rows; the list is made of them
    // once every thread is done.
    std::vector<FleetStationResult> rows(size_t(stations.size()));
    const FleetStore store(options.Store);
    std::mutex telling;
    std::atomic_int next {0};
    const auto work = [&] {
        // next++ hands each index to exactly one thread; a thread stops at the first index past
        // the list.
        for (int i = next++; i < stations.size(); i = next++) {
            StationProgress progress(i, options.Progress, telling);
            StationRun run {stations[i], options, store, progress};
            rows[size_t(i)] = RunStation(run);
        }
    };
    // Qt's threads: a serial port's driver watch needs a thread that could
    // serve events, even where none is ever served (the job reads on demand).
    const int threads = int(std::clamp<qsizetype>(options.Jobs, 1, std::max<qsizetype>(stations.size(), 1)));
    std::vector<std::unique_ptr<QThread>> lines;
    lines.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        lines.emplace_back(QThread::create(work));
        lines.back()->start();
    }
    // Every thread is waited for before the rows are read.
    for (const std::unique_ptr<QThread>& line : lines)
        line->wait();
    // Rows are copied in the stations' order, whatever order they finished in.
    report.Stations = QList<FleetStationResult>(rows.begin(), rows.end());
    report.Finished = options.Now();
    return report;
}
