#include "config/config_io.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/progress_reporter.h"
#include "link/commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <numeric>

namespace {
class SystemClock : public WaitClock
{
public:
    SystemClock() { m_timer.start(); }
    qint64 NowMs() override { return m_timer.elapsed(); }
    void SleepMs(int ms) override { QThread::msleep(ulong(ms)); }

private:
    QElapsedTimer m_timer;
};

void LetEventsRun()
{
    QCoreApplication::processEvents();
}

void Notify(const ConfigJob& job, int column, int row)
{
    if (job.CellChanged)
        job.CellChanged(column, row);
}

QString Failure(int message, const QString& arguments, int result)
{
    return FormatMessage(LangString(message), QStringList {arguments}) + QLatin1Char(' ') + ErrorText(result);
}

constexpr int CountColumn = 10;
} // namespace

WaitClock& WaitClock::System()
{
    static SystemClock clock;
    return clock;
}

ExchangeResult ReadConfiguration(ConfigJob& job, ConfigRecord& target)
{
    DeviceCommands& commands = job.Commands;
    Sides& known = job.LastKnownSides;
    job.Progress.ReportProgress(0, QString());
    ResetSides(target.Sides);
    ResetSides(known);
    int hoseNumber = 0;
    bool addressesSupported = true;
    bool countsSupported = true;
    bool probeDone = false;
    int sidesDone = 0;
    int step = 0;
    ExchangeResult result = 0;

    for (int s = 1; s <= SideCountMax; ++s) {
        if (job.Progress.CancelFlag()) {
            result = 107;
            break;
        }
        SideRecord& side = target.Sides[s - 1];
        SideRecord& knownSide = known[s - 1];

        std::uint8_t address = NoAddress;
        if (addressesSupported) {
            const ExchangeResult r = commands.ReadSideAddress(s, address);
            if (r == 100 || r == 101) {
                ResetSides(target.Sides);
                ResetSides(known);
                if (job.ShowErrorStatus)
                    job.ShowErrorStatus(ErrorText(r));
                result = r;
                break;
            }
            if (r != 0) {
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
            if (r == 100) {
                ResetSides(target.Sides);
                ResetSides(known);
                result = 100;
                break;
            }
            if (r != 0) {
                count = CountUnknown;
                countsSupported = false;
                if (r == 10 && s > 1)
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
            target.CountWritable = commands.ReadSideNewHoseCount(s, newCount) == 0 ? 1 : 0;
        }
        side.Count = knownSide.Count = count;

        if (!job.Progress.ReportProgress(++step, QString()))
            return 107;

        for (int h = 1; h <= count; ++h) {
            if (job.Progress.CancelFlag()) {
                result = 107;
                break;
            }
            ++hoseNumber;
            std::uint8_t hoseAddress = NoAddress;
            bool on = false;
            if (const ExchangeResult r = commands.ReadHoseConfig(hoseNumber, hoseAddress, on)) {
                ResetSides(target.Sides);
                ResetSides(known);
                return r;
            }
            side.Hoses[h - 1] = knownSide.Hoses[h - 1] = HoseRecord {hoseAddress, std::uint8_t(on ? 1 : 0), 1};
        }
        if (result == 107)
            break;
    }

    target.TotalHoses = std::uint32_t(hoseNumber);
    QString info;
    if (commands.ReadParamInfo(27, info) == 0)
        target.CountWritable = info.size() > 2 && info[2] == QChar(1) ? 0 : 1;
    if (result != 0)
        return result;
    if (sidesDone < SideCountMax) {
        for (int s = sidesDone; s < SideCountMax; ++s)
            target.Sides[s].Count = known[s].Count = 0;
        target.CountWritable = 0;
    }
    return 0;
}

QString WriteConfiguration(ConfigJob& job, const ConfigRecord& source)
{
    DeviceCommands& commands = job.Commands;
    ProgressReporter& progress = job.Progress;
    Sides& known = job.LastKnownSides;
    const QString cancelled = LangString(218);

    if (!HoseAddressesUnique(source))
        return LangString(7) + QLatin1Char('\r') + LangString(9);
    if (!SideAddressesUnique(source))
        return LangString(8) + QLatin1Char('\r') + LangString(9);
    // A record that was never read (counts unknown) cannot be laid out on a
    // controller: its hose numbers would be meaningless.
    if (!CountsWritable(source))
        return LangString(9);

    // Counts, smallest first, so the total never passes the controller's
    // limit on the way.
    std::array<int, SideCountMax> order {};
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return source.Sides[a].Count < source.Sides[b].Count; });
    progress.SetProgressRange(SideCountMax, LangString(10));
    bool countWritten = false;
    for (int i = 1; i <= SideCountMax; ++i) {
        const int s = order[i - 1] + 1;
        const std::uint8_t count = source.Sides[s - 1].Count;
        progress.ReportProgress(i, LangString(10));
        if (job.SkipUnchanged && count == known[s - 1].Count)
            continue;
        if (const ExchangeResult r = commands.WriteSideHoseCount(s, count)) {
            if (i == 1 && !source.CountWritable) {
                known[s - 1].Count = count; // the controller takes no counts
                break;
            }
            return Failure(11, QString::number(s), r);
        }
        known[s - 1].Count = count;
        Notify(job, CountColumn, s);
        countWritten = true;
        if (progress.CancelFlag())
            return cancelled;
    }
    if (countWritten) {
        if (const ExchangeResult r = commands.ApplySideHoseCounts(0))
            return LangString(12) + QLatin1Char(' ') + ErrorText(r);
    }

    if (source.AllowSideAddr) {
        progress.SetProgressRange(SideCountMax, LangString(13));
        for (int s = 1; s <= SideCountMax; ++s) {
            progress.ReportProgress(s, LangString(13));
            LetEventsRun();
            if (progress.CancelFlag())
                return cancelled;
            const std::uint8_t address = source.Sides[s - 1].Addr;
            if (job.SkipUnchanged && address == known[s - 1].Addr)
                continue;
            if (address != NoAddress) {
                if (const ExchangeResult r = commands.WriteSideAddress(s, address))
                    return Failure(14, QString::number(s), r);
            }
            known[s - 1].Addr = address;
            Notify(job, 1, s);
        }
    }

    progress.SetProgressRange(SideCountMax, LangString(15));
    int hoseNumber = 0;
    for (int s = 1; s <= SideCountMax; ++s) {
        progress.ReportProgress(s, LangString(15));
        if (progress.CancelFlag())
            return cancelled;
        const SideRecord& side = source.Sides[s - 1];
        for (int h = 1; h <= side.Count; ++h) {
            if (progress.CancelFlag())
                return cancelled;
            ++hoseNumber;
            const HoseRecord& hose = side.Hoses[h - 1];
            if (job.SkipUnchanged && hose == known[s - 1].Hoses[h - 1])
                continue;
            if (const ExchangeResult r = commands.WriteHoseConfig(hoseNumber, hose.Addr, hose.Checked != 0)) {
                return FormatMessage(LangString(16), QStringList {QString::number(s), QString::number(h)})
                       + QLatin1Char(' ') + ErrorText(r);
            }
            known[s - 1].Hoses[h - 1] = hose;
            Notify(job, h + 1, s);
        }
    }
    return WaitForDevice(job, false);
}

QString WaitForDevice(ConfigJob& job, bool skipIfUnsupported)
{
    DeviceCommands& commands = job.Commands;
    ProgressReporter& progress = job.Progress;
    WaitClock& clock = *job.Clock;
    QString error;
    QString value;
    const ExchangeResult first = commands.ReadParam(0, 530, value, false, false);
    const QByteArray ready = "000001";
    int waitMs = 0;
    bool polling = false;
    if (first == 10) {
        if (skipIfUnsupported)
            return error;
        waitMs = 25000;
    } else if (first != 0) {
        return ErrorText(first);
    } else if (value == QLatin1String(ready)) {
        return error;
    } else {
        waitMs = 40000;
        polling = true;
    }

    progress.SetProgressRange(waitMs, LangString(17));
    if (job.WaitDisplay)
        job.WaitDisplay(true);
    const qint64 start = clock.NowMs();
    for (;;) {
        const qint64 elapsed = clock.NowMs() - start;
        if (elapsed >= waitMs || progress.CancelFlag())
            break;
        if (polling) {
            const ExchangeResult r = commands.ReadParam(0, 530, value, false, false);
            if (r != 0)
                error = ErrorText(r); // kept even if a later poll reports ready
            else if (value == QLatin1String(ready))
                break;
        }
        progress.ReportProgress(int(clock.NowMs() - start), LangString(17));
        LetEventsRun();
        clock.SleepMs(10);
    }
    if (job.WaitDisplay)
        job.WaitDisplay(false);
    return error;
}
