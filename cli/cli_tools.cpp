// nm40-cli: the service tools: the totalizer table, the link test and the
// Censtar adapter channels.
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "link/commands.h"
#include "service/censtar.h"
#include "service/link_test.h"
#include "service/totalizers.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {
QString DecimalPoint()
{
    return QLocale::system().decimalPoint();
}

// The table as the dialog's grid shows it: a header of hose captions, a line
// per side, tab-separated. A hose of the configuration the run did not reach
// (the port lost, Ctrl+C) is marked as not read.
void PrintTotalizers(const TotalizerTable& table, const ConfigRecord& config)
{
    QString header;
    for (int slot = 1; slot <= SlotsPerSide; ++slot)
        header += QLatin1Char('\t') + LangString(4) + QLatin1Char(' ') + QString::number(slot);
    PrintLine(header);
    for (int side = 1; side <= SideCountMax; ++side) {
        const SideRecord& record = config.Sides[side - 1];
        QString line = LangString(2) + QLatin1Char(' ') + QString::number(side);
        for (int slot = 1; slot <= SlotsPerSide; ++slot) {
            const TotalizerCell& cell = table.At(side, slot);
            const bool missed = cell.Pending && slot <= SlotsToRead(record) && HoseToRead(record.Hoses[slot - 1]);
            line += QLatin1Char('\t') + (missed ? OwnMessage(503) : CellText(cell, DecimalPoint()));
        }
        PrintLine(line);
    }
}

// A channel and its outcome: "Канал 3: 17", or its failure's message.
void PrintChannel(int channel, const ChannelOutcome& outcome)
{
    const QString result = outcome.Result == Results::Ok ? QString::number(outcome.Address) : ErrorText(outcome.Result);
    PrintLine(QStringLiteral("%1 %2: %3").arg(LangString(73), QString::number(channel), result));
}

bool ParseChannel(const QString& text, int& channel)
{
    return ParseCount(text, 1, CenstarChannelCount, channel);
}
} // namespace

CliOutcome CliRun::Totalizers(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage("totalizers takes no arguments (--csv FILE saves the table)");
    // The file is checked before anything is sent.
    const QString csv = m_parser.value(QStringLiteral("csv"));
    if (m_parser.isSet(QStringLiteral("csv"))) {
        if (csv.trimmed().isEmpty())
            return Usage("--csv takes a file name");
        const QFileInfo info(csv);
        if (info.isDir() || !info.absoluteDir().exists())
            return {CliEnd::CantCreate, {FormatMessage(OwnMessage(500), QDir::toNativeSeparators(csv))}};
    }
    if (auto failed = OpenPort())
        return *failed;

    // The window's run: the configuration, then the totalizers it names.
    TotalizerTable table;
    const TotalizersOutcome run = RunCliJob(*this, [&](const JobContext& context) {
        TotalizersJob job {context, m_session.LastKnownSides};
        return ReadConfigurationAndTotalizers(job, m_session.CurrentConfig, table);
    });
    // A port closed under the run (its device gone) is a lost port as much
    // as one that failed an exchange: 74 either way.
    const ExchangeResult ended = run.PortLost() ? Results::PortFailed : run.Result;
    if (!run.ConfigurationKnown)
        return Fail(ended, run.Result == Results::Cancelled ? QString() : run.Message);
    // What was read is shown and saved also when the port went meanwhile,
    // as the window keeps its table.
    PrintTotalizers(table, m_session.CurrentConfig);
    CliOutcome end;
    if (!csv.isEmpty()) {
        if (const FileOutcome saved = SaveTotalizersCsv(csv, table, DecimalPoint()); !saved.Ok())
            end = Fail(saved.Result, saved.Message);
    }
    if (run.PortLost()) {
        end.Result = ResultCode(ended);
        end.Messages << (run.PortFailure.isEmpty() ? m_session.Commands().ResultText(run.Result) : run.PortFailure);
        return end;
    }
    if (end.Result != 0)
        return end;
    if (run.Result == Results::Cancelled)
        return Fail(Results::Cancelled);
    if (!run.Message.isEmpty())
        Say(run.Message);
    if (run.Result != Results::Ok)
        return Fail(run.Result);
    return {};
}

CliOutcome CliRun::TestLink(const QStringList& args)
{
    bool ok = false;
    const int address = Address(args, 0, ok);
    if (args.size() != 1 || !ok)
        return Usage("test-link takes an address");
    if (auto failed = OpenPort())
        return *failed;
    // The three panels of the test dialog, a line each.
    const LinkTestOutcome outcome = RunCliJob(*this, [&](JobContext& context) { return RunLinkTest(context, address); });
    if (outcome.Result != Results::Ok)
        return Fail(outcome.Result);
    PrintLine(outcome.Connect);
    PrintLine(outcome.Status);
    PrintLine(outcome.Nozzle);
    return {};
}

CliOutcome CliRun::Censtar(const QStringList& args)
{
    const QString verb = args.value(0);
    const auto usage = [this] {
        return Usage("censtar takes read CH, write CH ADDR, read-all or write-all A1 A2 A3 A4 A5 A6 "
                     "(channels 1-6, addresses 1-32)");
    };
    int channel = 0;
    int address = 0;
    std::array<int, CenstarChannelCount> addresses {};
    if (verb == QLatin1String("read")) {
        if (args.size() != 2 || !ParseChannel(args[1], channel))
            return usage();
    } else if (verb == QLatin1String("write")) {
        if (args.size() != 3 || !ParseChannel(args[1], channel) || !ParseCount(args[2], 1, CenstarAddressMax, address))
            return usage();
    } else if (verb == QLatin1String("read-all")) {
        if (args.size() != 1)
            return usage();
    } else if (verb == QLatin1String("write-all")) {
        if (args.size() != 1 + CenstarChannelCount)
            return usage();
        for (int i = 0; i < CenstarChannelCount; ++i)
            if (!ParseCount(args[i + 1], 1, CenstarAddressMax, addresses[i]))
                return usage();
    } else {
        return usage();
    }
    if (auto failed = OpenPort())
        return *failed;

    CenstarAdapter& adapter = m_session.Censtar();
    const bool reading = verb.startsWith(QLatin1String("read"));
    if (channel != 0) {
        const ChannelOutcome outcome = reading ? adapter.ReadChannel(channel) : adapter.WriteChannel(channel, address);
        if (outcome.Result != Results::Ok)
            return Fail(outcome.Result);
        PrintChannel(channel, outcome);
        return {};
    }
    // Ctrl+C ends the run before the next channel.
    const ChannelRun run = RunCliJob(*this, [&](JobContext& context) {
        return reading ? adapter.ReadAll(context) : adapter.WriteAll(addresses, context);
    });
    for (int i = 0; i < run.Done; ++i)
        PrintChannel(i + 1, run.Channels[i]);
    bool error = false;
    const QString message = ChannelRunMessage(run, reading, error);
    if (!error) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return {};
    }
    const ChannelOutcome& failed = run.Channels[(run.Stopped ? run.StopChannel : run.FailedChannel) - 1];
    return {failed.Result, {message}};
}
