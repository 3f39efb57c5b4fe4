// nm40-cli: the help document of a parameter as plain text. Works without a
// port: nothing is sent.
#include "base/message_format.h"
#include "base/own_messages.h"
#include "cli/cli_run.h"
#include "params/param_catalogue.h"
#include "params/param_help.h"

#include <QRegularExpression>

#include <cstdio>

CliOutcome CliRun::ParamHelp(const QStringList& args)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (args.size() != 1 || !digits.match(args[0]).hasMatch())
        return Usage("param-help takes a parameter code, 0 to 999999");
    const int code = args[0].toInt();
    // The command line has only the built-in Russian texts, and help
    // documents exist in Russian.
    QString text;
    if (const std::optional<QByteArray> document = ParamHelpDocument(QString::number(code) + QStringLiteral("RU"))) {
        text = RtfToPlainText(*document);
    } else if (const int index = FindParam(code); index >= 0) {
        text = ParamHelpFallbackText(ParDefs()[index]);
    } else {
        return {CliEnd::NoHelp, {FormatMessage(OwnMessage(450), QString::number(code))}};
    }
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    return {};
}
