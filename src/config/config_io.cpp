/*
 * Reads and writes the side and hose configuration with the controller through DeviceCommands.
 * ReadConfiguration walks sides 1..12, reading each side's address, its hose count and then its
 * hoses, which are numbered in one running sequence across all sides. It stores each value both in
 * the target record and in job.LastKnownSides, the baseline of what the controller holds.
 * WriteConfiguration checks the record, then writes counts, side addresses and hoses in that
 * order, updating the baseline and notifying a grid cell after each accepted value. With
 * SkipUnchanged, values equal to the baseline are not sent.
 */
#include "config/config_io.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/progress_reporter.h"
#include "link/commands.h"
#include "link/readiness.h"

#include <algorithm>
#include <numeric>

namespace {
// The CellChanged callback is optional; when it is unset, written values update the baseline
// without any cell notification.
void Notify(const ConfigJob& job, int column, int row)
{
    if (job.CellChanged)
        job.CellChanged(column, row);
}

// "Сторона 3, ...:" and the result's message. Numbers from 300 on are own
// messages.
// A failed step's message: what failed, then the result's message. A port
// that failed is told by the system's reason alone: the step it stopped is
// of no use to the user.
QString StepFailure(const DeviceCommands& commands, const QString& step, ExchangeResult result)
{
    if (result == Results::PortFailed)
        return commands.ResultText(result);
    return step + QLatin1Char(' ') + commands.ResultText(result);
}

// Message numbers from 300 up come from OwnMessage, lower ones from LangString; `arguments` fills
// the message as its single argument. For example, 306 with "3" formats own message 306 for side
// 3, then appends the result text.
QString Failure(const DeviceCommands& commands, int message, const QString& arguments, ExchangeResult result)
{
    const QString text = message >= 300 ? OwnMessage(message) : LangString(message);
    return StepFailure(commands, FormatMessage(text, QStringList {arguments}), result);
}

// The grid's count column: the same value as ConfigGridModel::CountColumn, used when notifying a
// changed count.
constexpr int CountColumn = 10;

// The hose counts the controller has now, read side by side: a side it does
// not have counts 0; a controller that keeps no counts has four hoses a side,
// as a read takes it. Empty on success, else the message of the failed read.
QString ReadControllerCounts(DeviceCommands& commands, std::array<int, SideCountMax>& counts, ExchangeResult& failed)
{
    // Zeroing first means every side after a NoSuchParameter answer keeps 0. For example, sides
    // 1..3 answer and side 4 does not, so sides 4..12 stay 0.
    counts.fill(0);
    for (int s = 1; s <= SideCountMax; ++s) {
        std::uint8_t count = 0;
        const ExchangeResult r = commands.ReadSideHoseCount(s, count);
        if (r == Results::NoSuchParameter) {
            // NoSuchParameter on side 1 means the controller keeps no counts at all, so every side
            // is taken as 4, as a read does.
            if (s == 1)
                counts.fill(4);
            return {};
        }
        if (r != Results::Ok) {
            // `failed` is written only on an error; on success the caller's value is left as it
            // was.
            failed = r;
            return Failure(commands, 306, QString::number(s), r);
        }
        counts[s - 1] = count;
    }
    return {};
}
} // namespace

JobOutcome ReadConfiguration(ConfigJob& job, ConfigRecord& target)
{
    DeviceCommands& commands = job.Commands;
    Sides& known = job.LastKnownSides;
    job.Progress.ReportProgress(0, QString());
    ResetSides(target.Sides);
    ResetSides(known);
    // Running hose number across sides. With counts 2 and 3, side 2's first hose is hose 3.
    int hoseNumber = 0;
    bool addressesSupported = true;
    bool countsSupported = true;
    // The probe for writable counts runs once, on the first side whose count is known.
    bool probeDone = false;
    int sidesDone = 0;
    int step = 0;
    ExchangeResult result = Results::Ok;

    for (int s = 1; s <= SideCountMax; ++s) {
        if (job.Cancelled()) {
            result = Results::Cancelled;
            break;
        }
        SideRecord& side = target.Sides[s - 1];
        SideRecord& knownSide = known[s - 1];

        std::uint8_t address = NoAddress;
        if (addressesSupported) {
            const ExchangeResult r = commands.ReadSideAddress(s, address);
            // Any error other than NoSuchParameter clears both records, shows the status and
            // leaves the loop; the failure is returned after the loop.
            if (r != Results::Ok && r != Results::NoSuchParameter) {
                ResetSides(target.Sides);
                ResetSides(known);
                if (job.ShowErrorStatus)
                    job.ShowErrorStatus(commands.ResultText(r));
                result = r;
                break;
            }
            // The first NoSuchParameter stops address reads for the remaining sides; those sides
            // keep NoAddress.
            if (r != Results::Ok) {
                address = NoAddress;
                addressesSupported = false;
                target.AllowSideAddr = 0;
            } else {
                target.AllowSideAddr = 1;
            }
        }
        side.Addr = knownSide.Addr = address;

        std::uint8_t count = CountUnknown;
        if (countsSupported) {
            const ExchangeResult r = commands.ReadSideHoseCount(s, count);
            if (r != Results::Ok && r != Results::NoSuchParameter) {
                ResetSides(target.Sides);
                ResetSides(known);
                if (job.ShowErrorStatus)
                    job.ShowErrorStatus(commands.ResultText(r));
                result = r;
                break;
            }
            // On side 1, a missing count leaves every side at CountUnknown, later shown as 4. On a
            // later side it ends the read before that side is counted in sidesDone.
            if (r != Results::Ok) {
                count = CountUnknown;
                countsSupported = false;
                if (s > 1)
                    break; // the controller has no more sides
            }
        }
        ++sidesDone;

        if (count == CountUnknown) {
            count = 4;
            target.CountWritable = 0;
        } else if (!probeDone) {
            probeDone = true;
            std::uint8_t newCount = 0;
            // Counts are taken as writable when the new-count parameter can be read; the
            // parameter-info check after the loop may override this.
            target.CountWritable = commands.ReadSideNewHoseCount(s, newCount) == Results::Ok ? 1 : 0;
        }
        side.Count = knownSide.Count = count;

        // A progress report returning false ends the read at once, leaving the sides read so far
        // in both records.
        if (!job.Progress.ReportProgress(++step, QString()))
            return FailedOutcome(commands, Results::Cancelled);

        for (int h = 1; h <= count; ++h) {
            if (job.Cancelled()) {
                result = Results::Cancelled;
                break;
            }
            ++hoseNumber;
            std::uint8_t hoseAddress = NoAddress;
            bool on = false;
            // A failed hose read clears both records and returns directly, so neither SideRead nor
            // the parameter-info read happens.
            if (const ExchangeResult r = commands.ReadHoseConfig(hoseNumber, hoseAddress, on); r != Results::Ok) {
                ResetSides(target.Sides);
                ResetSides(known);
                return FailedOutcome(commands, r);
            }
            side.Hoses[h - 1] = knownSide.Hoses[h - 1] = HoseRecord {hoseAddress, std::uint8_t(on ? 1 : 0), 1};
        }
        if (result == Results::Cancelled)
            break;
        // SideRead is called only for a side whose hoses were all read; a side cancelled midway is
        // not reported.
        if (job.SideRead)
            job.SideRead(s);
    }

    // Set even after a failure or cancel: the number of hoses read.
    target.TotalHoses = std::uint32_t(hoseNumber);
    QString info;
    // A read that failed or was cancelled ends here: nothing more is sent.
    if (result == Results::Ok && commands.ReadParamInfo(27, info) == Results::Ok)
        target.CountWritable = info.size() > 2 && info[2] == QChar(1) ? 0 : 1;
    if (result != Results::Ok)
        return FailedOutcome(commands, result);
    if (sidesDone < SideCountMax) {
        // `s` is zero-based here, so the loop starts with the first side not read. A controller
        // with 3 sides leaves sides 4..12 at 0, and counts become unwritable.
        for (int s = sidesDone; s < SideCountMax; ++s)
            target.Sides[s].Count = known[s].Count = 0;
        target.CountWritable = 0;
    }
    return {.Done = sidesDone};
}

JobOutcome WriteConfiguration(ConfigJob& job, const ConfigRecord& source)
{
    DeviceCommands& commands = job.Commands;
    ProgressReporter& progress = job.Progress;
    Sides& known = job.LastKnownSides;
    // Appended on a new line to every refusal message.
    const QString impossible = QLatin1Char('\r') + LangString(9);
    const auto refused = [&](const QString& problem) {
        return FailedOutcome(commands, Results::DataRefused, problem + impossible);
    };
    // Every failure reports this number as Done.
    int written = 0; // values written so far
    job.Written = {};
    const auto failed = [&](ExchangeResult r, const QString& message) {
        JobOutcome outcome = FailedOutcome(commands, r, message);
        outcome.Done = written;
        return outcome;
    };
    const auto cancelled = [&] { return failed(Results::Cancelled, LangString(218)); };

    if (!HoseAddressesUnique(source))
        return refused(LangString(7));
    if (!SideAddressesUnique(source))
        return refused(LangString(8));
    // A record whose counts or addresses a controller cannot take: its hose
    // numbers would be meaningless, its addresses would wrap.
    if (const QString problem = ConfigRecordProblem(source); !problem.isEmpty())
        return refused(problem);

    // Counts, smallest first, so the total never passes the controller's
    // limit on the way.
    std::array<int, SideCountMax> order {};
    // stable_sort keeps sides with equal counts in side order. Counts 4, 0, 2 on sides 1..3 are
    // written as side 2, side 3, side 1.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return source.Sides[a].Count < source.Sides[b].Count; });
    progress.SetProgressRange(SideCountMax, LangString(10));
    bool countWritten = false;
    ExchangeResult countsRefused = Results::Ok; // the controller's answer to the first count
    for (int i = 1; i <= SideCountMax; ++i) {
        const int s = order[i - 1] + 1;
        const std::uint8_t count = source.Sides[s - 1].Count;
        progress.ReportProgress(i, LangString(10));
        if (job.SkipUnchanged && count == known[s - 1].Count)
            continue;
        if (const ExchangeResult r = commands.WriteSideHoseCount(s, count); r != Results::Ok) {
            // A side the controller lacks still counts as done when 0 hoses are asked for.
            if (r == Results::NoSuchParameter && count == 0)
                continue; // a side the controller does not have: it has no hoses
            // Only a refusal of the very first count from a record marked unwritable is tolerated.
            // The counts are then checked against the controller below, instead of failing here.
            if (!countWritten && !source.CountWritable) {
                countsRefused = r; // the controller takes no counts
                break;
            }
            return failed(r, Failure(commands, 11, QString::number(s), r));
        }
        ++written;
        ++job.Written.Counts;
        // The baseline follows each accepted value, so after a later failure it still matches the
        // controller.
        known[s - 1].Count = count;
        Notify(job, CountColumn, s);
        countWritten = true;
        if (job.Cancelled())
            return cancelled();
    }
    if (countWritten) {
        // Counts are applied once, after all of them are written, and only if at least one was.
        if (const ExchangeResult r = commands.ApplySideHoseCounts(0); r != Results::Ok)
            return failed(r, StepFailure(commands, LangString(12), r));
    }
    if (countsRefused != Results::Ok) {
        // The hoses are numbered by the counts the controller keeps: write
        // on only when they are the ones asked for, or the settings of one
        // side's hoses would land on another's.
        std::array<int, SideCountMax> counts {};
        ExchangeResult readFailure = Results::Ok;
        if (const QString error = ReadControllerCounts(commands, counts, readFailure); !error.isEmpty())
            return failed(readFailure, error);
        for (int s = 1; s <= SideCountMax; ++s) {
            // The baseline takes the controller's counts even when they differ from the record, so
            // the grid shows what is really there.
            known[s - 1].Count = std::uint8_t(counts[s - 1]);
            Notify(job, CountColumn, s);
        }
        for (int s = 1; s <= SideCountMax; ++s) {
            if (counts[s - 1] != source.Sides[s - 1].Count)
                return failed(countsRefused,
                              FormatMessage(OwnMessage(305), s, counts[s - 1], int(source.Sides[s - 1].Count)) + impossible);
        }
    }

    if (source.AllowSideAddr) {
        progress.SetProgressRange(SideCountMax, LangString(13));
        for (int s = 1; s <= SideCountMax; ++s) {
            progress.ReportProgress(s, LangString(13));
            if (job.Cancelled())
                return cancelled();
            const std::uint8_t address = source.Sides[s - 1].Addr;
            if (job.SkipUnchanged && address == known[s - 1].Addr)
                continue;
            // NoAddress is not sent, but it still becomes the baseline for that side.
            if (address != NoAddress) {
                if (const ExchangeResult r = commands.WriteSideAddress(s, address); r != Results::Ok)
                    return failed(r, Failure(commands, 14, QString::number(s), r));
                ++written;
                ++job.Written.SideAddresses;
            }
            known[s - 1].Addr = address;
            Notify(job, 1, s);
        }
    }

    progress.SetProgressRange(SideCountMax, LangString(15));
    int hoseNumber = 0;
    for (int s = 1; s <= SideCountMax; ++s) {
        progress.ReportProgress(s, LangString(15));
        if (job.Cancelled())
            return cancelled();
        const SideRecord& side = source.Sides[s - 1];
        for (int h = 1; h <= side.Count; ++h) {
            if (job.Cancelled())
                return cancelled();
            // Numbering matches the read's running numbers; an unchanged hose that is skipped
            // still takes its number.
            ++hoseNumber;
            const HoseRecord& hose = side.Hoses[h - 1];
            if (job.SkipUnchanged && hose == known[s - 1].Hoses[h - 1])
                continue;
            if (const ExchangeResult r = commands.WriteHoseConfig(hoseNumber, hose.Addr, hose.Checked != 0);
                r != Results::Ok) {
                return failed(r, StepFailure(commands,
                                             FormatMessage(LangString(16), QStringList {QString::number(s), QString::number(h)}),
                                             r));
            }
            ++written;
            ++job.Written.Hoses;
            known[s - 1].Hoses[h - 1] = hose;
            // Hose slot h sits in grid column h + 1, because slots start at column 2.
            Notify(job, h + 1, s);
        }
    }
    // Once all values are written, the outcome comes from waiting for the device.
    // ReadinessUnconfirmed gets own message 308; results other than Ok keep WaitForDevice's
    // message.
    JobOutcome ready = WaitForDevice(job, false);
    ready.Done = written;
    if (ready.Result == Results::Ok)
        ready.Message = LangString(18);
    else if (ready.Result == Results::ReadinessUnconfirmed)
        ready.Message = OwnMessage(308);
    return ready;
}
