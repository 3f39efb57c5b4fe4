// nm40-cli: the parameter list, read as the parameters page reads it.
#include "base/lang_table.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "config/config_record.h"
#include "param_list/param_jobs.h"
#include "param_list/param_list.h"
#include "params/param_catalogue.h"

#include <QRegularExpression>

#include <cstdio>

namespace {
// A side number or hose address option: digits only, within the limits;
// 1 when the option is not given.
bool ParseOption(const QCommandLineParser& parser, const QString& name, int maximum, int& value)
{
    // An absent option gives 1 and true. The pattern allows one to four digits, so a sign or space
    // fails at once, while "0" or a number above maximum fails after value is set.
    value = 1;
    if (!parser.isSet(name))
        return true;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    const QString text = parser.value(name);
    if (!digits.match(text).hasMatch())
        return false;
    value = text.toInt();
    return value >= 1 && value <= maximum;
}
} // namespace

QString CliSideAndHose(const QCommandLineParser& parser, int& side, int& hose)
{
    // Side is checked before hose, so when both are wrong only the side's message is returned.
    if (!ParseOption(parser, QStringLiteral("side"), SideCountMax, side))
        return QStringLiteral("--side takes a side number from 1 to %1, not \"%2\"")
            .arg(SideCountMax)
            .arg(parser.value(QStringLiteral("side")));
    if (!ParseOption(parser, QStringLiteral("hose"), HoseAddressMax, hose))
        return QStringLiteral("--hose takes a hose address from 1 to %1, not \"%2\"")
            .arg(HoseAddressMax)
            .arg(parser.value(QStringLiteral("hose")));
    return {};
}

// Works out where a parameter is sent, or returns a message saying why it cannot. address is set
// only when the returned text is empty.
QString CliParamAddress(const QCommandLineParser& parser, int code, int givenAddress, int& address)
{
    int side = 1;
    int hose = 1;
    if (const QString problem = CliSideAndHose(parser, side, hose); !problem.isEmpty())
        return problem;
    const bool addrGiven = parser.isSet(QStringLiteral("addr"));
    const bool sideGiven = parser.isSet(QStringLiteral("side"));
    const bool hoseGiven = parser.isSet(QStringLiteral("hose"));
    const bool direct = parser.isSet(QStringLiteral("direct"));
    const int index = FindParam(code);
    // The option conflicts are checked before the catalogue level, so a conflicting command line
    // is refused whatever the parameter is.
    if (addrGiven && (sideGiven || hoseGiven))
        return QStringLiteral("--addr names the address itself: give either --addr or --side/--hose");
    if (direct && (sideGiven || hoseGiven))
        return QStringLiteral("--direct sends to the address --addr gives: --side and --hose do not go with it");
    if (index < 0 && (sideGiven || hoseGiven))
        return QStringLiteral("parameter %1 is not in the catalogue, so its level is unknown: give its address with --addr")
            .arg(code);
    // Address 0 is the controller itself: a side or hose parameter sent
    // there would change the controller's own value, so one of them must
    // say where it goes.
    const AddressedBy by = index < 0 ? AddressedBy::Controller : ParamAddressedBy(ParDefs().at(index));
    if (by == AddressedBy::Side && !addrGiven && !sideGiven)
        return QStringLiteral("parameter %1 is a side parameter: give the side with --side (1-%2) or its address "
                              "with --addr")
            .arg(code)
            .arg(SideCountMax);
    if (by == AddressedBy::Hose && !addrGiven && !hoseGiven)
        return QStringLiteral("parameter %1 is a hose parameter: give the hose address with --hose (1-%2) or "
                              "--addr")
            .arg(code)
            .arg(HoseAddressMax);
    // --side or --hose replaces givenAddress only for its own level. For example, --side 2 passes
    // 2 as the side and givenAddress as the hose; how these combine into one address is left to
    // ParamAddress.
    address = ParamAddress(direct, code, sideGiven ? side : givenAddress, hoseGiven ? hose : givenAddress);
    return {};
}

CliOutcome CliRun::ReadParams(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage(QStringLiteral("read-params takes no arguments"));
    int side = 1;
    int hose = 1;
    if (const QString problem = CliSideAndHose(m_parser, side, hose); !problem.isEmpty())
        return Usage(problem);
    if (auto failed = OpenPort())
        return *failed;

    ParamListModel list;
    // Fill builds the rows before the job reads values into them.
    list.Fill();
    const JobOutcome end = RunCliJob(*this, [&](const JobContext& context) {
        ParamJob job = CliParamJob(context, list, side, hose);
        return ReadAllParams(job);
    });
    // Rows are printed after the job ends, even when it failed or was cancelled, so the values
    // read so far still appear. Rows without a code are skipped.
    for (int row = 0; row < list.RowCount(); ++row) {
        const ParamRow& r = list.Row(row);
        if (!r.CodeText.isEmpty())
            std::printf("%s=%s\n", qPrintable(r.CodeText), qPrintable(r.Value));
    }
    // Flushed so that the values reach standard output before the job's final message.
    std::fflush(stdout);
    Say(end.Message, true);
    // The exit code follows the job's outcome, not whether any values were printed.
    return CliOutcomeOf(end);
}

ParamJob CliRun::CliParamJob(const JobContext& context, ParamListModel& list, int side, int hose)
{
    ParamJob job {context, list};
    job.SideNumber = side;
    job.HoseAddr = hose;
    // Status texts from the job go through Say with the same flag as the final message, so
    // progress and result are reported alike.
    job.ShowStatus = [this](const QString& text, StatusKind) { Say(text, true); };
    return job;
}
