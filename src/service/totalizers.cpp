/*
 * Reads and shows the totalizer counters of the configured hoses. ReadConfigurationAndTotalizers
 * can read the configuration first; then ReadTotalizers resets the table and fills one cell for
 * each hose that SlotsToRead and HoseToRead select, in side and slot order. Quality,
 * ShownHundredths and CellText turn a cell into the grid's colour and text, and TotalizersCsv puts
 * the same numbers into the file that SaveTotalizersCsv saves. A cell stays Pending until the run
 * reaches it, so a stopped run shows where it ended.
 */
#include "service/totalizers.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/progress_reporter.h"
#include "base/safe_file.h"
#include "base/text1251.h"
#include "config/config_io.h"
#include "link/commands.h"

#include <QDir>

namespace {
// 1 000 000 litres in hundredths: a reading marked not valid is shown as
// what is left of it.
constexpr qint64 InvalidBase = 100000000;
} // namespace

void TotalizerTable::Reset()
{
    for (auto& side : m_cells)
        side.fill(TotalizerCell {});
}

CellQuality Quality(const TotalizerCell& cell)
{
    // Pending is tested first, so a cell not yet reached never shows a result.
    if (cell.Pending)
        return CellQuality::Pending;
    if (cell.Result == Results::Ok && cell.Counter)
        return CellQuality::Valid;
    if (cell.Result == Results::TotalizerInvalid && cell.Counter)
        return CellQuality::NotValid;
    // A failure, and a reading marked not valid without any counter: there
    // is no number to show, only the result.
    return CellQuality::Error;
}

std::optional<qint64> ShownHundredths(const TotalizerCell& cell)
{
    switch (Quality(cell)) {
    case CellQuality::Valid:
        return *cell.Counter;
    case CellQuality::NotValid:
        // Example: a counter of 2500 marked not valid is shown as 100000000 - 2500 = 99997500,
        // that is 999975.00 with a point.
        return *cell.Counter == 0 ? 0 : InvalidBase - *cell.Counter;
    default:
        return std::nullopt;
    }
}

QString HundredthsText(qint64 hundredths, const QString& decimalPoint)
{
    // The sign is split off so that / and % work on a non-negative value: -150 gives a magnitude
    // of 150, 150/100 = 1 and 150%100 = 50, so "-1.50". With the sign kept, the remainder would be
    // -50.
    const qint64 magnitude = hundredths < 0 ? -hundredths : hundredths;
    QString text = hundredths < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 100) + decimalPoint;
    text += QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
    return text;
}

QString CellText(const TotalizerCell& cell, const QString& decimalPoint)
{
    if (cell.Pending)
        return {};
    if (const auto shown = ShownHundredths(cell))
        return HundredthsText(*shown, decimalPoint);
    return QStringLiteral("Err: ") + QString::number(ResultCode(cell.Result));
}

int SlotsToRead(const SideRecord& side)
{
    // A count of 9 or more, such as 255 after a failed read, means no slot on that side is read.
    return side.Count <= SlotsPerSide ? side.Count : 0;
}

bool HoseToRead(const HoseRecord& hose)
{
    // A slot without an address (255 after a failed read) has no hose to ask.
    return hose.Checked && hose.Enabled && hose.Addr >= 1 && hose.Addr <= HoseAddressMax;
}

int HosesToRead(const ConfigRecord& config)
{
    // Uses the same two filters as ReadTotalizers' loop, so the gauge's range equals the number of
    // readings made.
    int count = 0;
    for (const SideRecord& side : config.Sides)
        for (int slot = 0; slot < SlotsToRead(side); ++slot)
            if (HoseToRead(side.Hoses[slot]))
                ++count;
    return count;
}

JobOutcome ReadTotalizers(JobContext& context, const ConfigRecord& config, TotalizerTable& table,
                          const QString& caption)
{
    DeviceCommands& commands = context.Commands;
    ProgressReporter& progress = context.Progress;
    JobOutcome run;
    progress.SetProgressRange(HosesToRead(config), caption);
    // Reset comes before any reading, so every hose that is skipped or not reached stays Pending.
    table.Reset();
    for (int side = 1; side <= SideCountMax; ++side) {
        const SideRecord& record = config.Sides[side - 1];
        for (int slot = 1; slot <= SlotsToRead(record); ++slot) {
            const HoseRecord& hose = record.Hoses[slot - 1];
            if (!HoseToRead(hose))
                continue;
            TotalizerCell& cell = table.At(side, slot);
            QString text;
            std::uint8_t status = 0;
            // The true flag accepts readings marked not valid; the text and status returned are
            // not used.
            cell.Result = commands.ReadTotalizer(hose.Addr, true, text, status, cell.Counter);
            // Cleared even on failure, so Quality shows Error rather than Pending.
            cell.Pending = false;
            // A reading marked not valid without a counter failed as well.
            const bool failed =
                cell.Result != Results::Ok && (cell.Result != Results::TotalizerInvalid || !cell.Counter);
            if (failed) {
                // Only the first failure sets the run's result, but every failure adds a line
                // naming its side, slot and result text.
                if (run.Result == Results::Ok)
                    run.Fail(commands, cell.Result);
                run.Failed << FormatMessage(OwnMessage(800), side, slot, commands.ResultText(cell.Result));
            }
            // The gauge also advances for failed readings.
            progress.ReportProgress(++run.Done, QString());
            // Without the port no later hose can be read.
            if (cell.Result == Results::PortFailed) {
                // The run ends here, and every later cell stays Pending.
                run.Fail(commands, cell.Result);
                return run;
            }
            // Tested only after the reading is stored, so the reading made just before a cancel is
            // kept.
            if (context.Cancelled()) {
                run.Fail(commands, Results::Cancelled);
                return run;
            }
        }
    }
    return run;
}

TotalizersOutcome ReadConfigurationAndTotalizers(TotalizersJob& job, ConfigRecord& config, TotalizerTable& table)
{
    TotalizersOutcome outcome;
    if (job.ReadConfigurationFirst) {
        job.Progress.SetProgressRange(SideCountMax, LangString(6));
        ConfigJob read {static_cast<JobContext&>(job), job.LastKnownSides};
        read.ShowErrorStatus = [](const QString&) {}; // told once, as the outcome
        JobOutcome configuration = ReadConfiguration(read, config);
        const bool known = configuration.Result == Results::Ok;
        // Called before the cancel check, so the caller learns the outcome of a cancelled read as
        // well.
        if (job.ConfigurationRead)
            job.ConfigurationRead(known);
        if (configuration.Result == Results::Cancelled) {
            outcome.Result = Results::Cancelled;
            return outcome;
        }
        // The table keeps its earlier contents: ReadTotalizers is never reached, so the table is
        // not reset.
        if (!known) {
            static_cast<JobOutcome&>(outcome) = configuration;
            outcome.Kind = StatusKind::Warning;
            outcome.Message = OwnMessage(860) + QStringLiteral("\r\n") + configuration.Message;
            return outcome;
        }
    }
    static_cast<JobOutcome&>(outcome) = ReadTotalizers(job, config, table, OwnMessage(501));
    outcome.ConfigurationKnown = true;
    // A failed reading shows in its cell; only a lost port is told apart.
    if (!outcome.PortFailure.isEmpty()) {
        outcome.Message = outcome.PortFailure;
        outcome.Kind = StatusKind::Error;
        return outcome;
    }
    // Otherwise there is no message, and Result still holds the first failed reading's result.
    outcome.Message = HosesToRead(config) == 0 ? OwnMessage(502) : QString();
    outcome.Kind = StatusKind::Info;
    return outcome;
}

QByteArray TotalizersCsv(const TotalizerTable& table, const QString& decimalPoint)
{
    const QString lineEnd = QStringLiteral("\r\n");
    // The leading ";" leaves the side-caption column empty in the header line.
    QString text = QStringLiteral(";");
    for (int slot = 1; slot <= SlotsPerSide; ++slot)
        text += LangString(4) + QLatin1Char(' ') + QString::number(slot) + QLatin1Char(';');
    text += lineEnd;
    for (int side = 1; side <= SideCountMax; ++side) {
        text += LangString(2) + QLatin1Char(' ') + QString::number(side) + QLatin1Char(';');
        for (int slot = 1; slot <= SlotsPerSide; ++slot) {
            // Pending and failed cells leave an empty field between semicolons, so every line
            // keeps eight fields.
            if (const auto shown = ShownHundredths(table.At(side, slot)))
                text += HundredthsText(*shown, decimalPoint);
            text += QLatin1Char(';');
        }
        text += lineEnd;
    }
    return ToCp1251(text);
}

FileOutcome SaveTotalizersCsv(const QString& path, const TotalizerTable& table, const QString& decimalPoint)
{
    // SaveWholeFile returns an empty string on success, and the system's reason otherwise.
    const QString failure = SaveWholeFile(path, TotalizersCsv(table, decimalPoint));
    if (failure.isEmpty())
        return {};
    return {Results::FileNotWritten,
            WithFailure(FormatMessage(OwnMessage(500), QDir::toNativeSeparators(path)), failure)};
}
