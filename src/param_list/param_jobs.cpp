#include "param_list/param_jobs.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/progress_reporter.h"
#include "link/commands.h"
#include "link/password_change.h"
#include "link/readiness.h"
#include "params/param_catalogue.h"

namespace {
void Show(const ParamJob& job, const QString& text, StatusKind kind)
{
    if (job.ShowStatus)
        job.ShowStatus(text, kind);
}

// The port's refusal of the new rate; empty when it follows or need not.
QString FollowRate(const ParamJob& job, const QString& wire, ExchangeResult result)
{
    if (!job.FollowRate || !Code42MayHaveSwitched(result))
        return {};
    const int baud = Code42Rate(wire.toInt());
    return baud > 0 ? job.FollowRate(baud) : QString();
}

// Writes a checked value of a row; a written code 500 becomes the write
// password (result 12 when the controller turned out to keep only 16 bits
// of it and holds the old one again). A written line rate the port could not
// follow leaves the port's reason in rateRefused.
ExchangeResult WriteRow(ParamJob& job, int row, const RowValue& value, bool* takenBack = nullptr,
                        QString* rateRefused = nullptr)
{
    const TParam& entry = *job.List.Entry(row);
    const int address = ParamRowAddress(job, row);
    const QString oldPassword = job.Commands.WritePassword();
    const ExchangeResult result = job.Commands.WriteParam(address, entry.Code, value.Wire, QString(), false, false);
    if (entry.Code == LineRateCode) {
        const QString refused = FollowRate(job, value.Wire, result);
        if (rateRefused)
            *rateRefused = refused;
    }
    if (result != Results::Ok || entry.Code != PasswordCode)
        return result;
    const ExchangeResult settled = SettleNewWritePassword(job.Commands, address, oldPassword, value.Wire);
    if (takenBack)
        *takenBack = settled != Results::Ok;
    return settled;
}
} // namespace

QString WaitAfterWrites(ParamJob& job)
{
    const JobOutcome ready = WaitForDevice(job, true);
    if (ready.Result == Results::ReadinessUnconfirmed)
        return OwnMessage(404);
    return ready.Message;
}

int ParamRowAddress(const ParamJob& job, int row)
{
    const TParam* entry = job.List.Entry(row);
    return entry ? ParamAddress(false, *entry, job.SideNumber, job.HoseAddr) : job.HoseAddr;
}

ExchangeResult ReadParamRow(ParamJob& job, int row)
{
    const TParam* entry = job.List.Entry(row);
    if (!entry || entry->Code == PasswordCode)
        return Results::Ok;
    QString value;
    const ExchangeResult result = job.Commands.ReadParam(ParamRowAddress(job, row), entry->Code, value, true, false);
    if (result == Results::PortFailed) {
        Show(job, LangString(21) + QLatin1Char(' ') + job.Commands.ResultText(result), StatusKind::Error);
        return result;
    }
    if (result == Results::Ok) {
        job.List.TakeReadValue(row, value);
        return Results::Ok;
    }
    ExchangeResult shown = result;
    if (result == Results::NoSuchParameter) {
        job.List.TakeReadValue(row, LangString(19));
    } else if (result == Results::NoReply) {
        job.List.TakeReadValue(row, LangString(223));
        shown = Results::NoAnswer;
    }
    Show(job, LangString(21) + QLatin1Char(' ') + ErrorText(shown), StatusKind::Error);
    return result;
}

JobOutcome ReadAllParams(ParamJob& job)
{
    ParamListModel& list = job.List;
    JobOutcome end;
    job.Progress.SetProgressRange(list.RowCount(), LangString(28));
    for (int row = 0; row < list.RowCount(); ++row) {
        job.Progress.ReportProgress(row + 1, QString());
        if (job.Cancelled()) {
            end.Result = Results::Cancelled;
            break;
        }
        const TParam* entry = list.Entry(row);
        if (!entry || entry->Code == PasswordCode)
            continue;
        QString value;
        const ExchangeResult result =
            job.Commands.ReadParam(ParamRowAddress(job, row), entry->Code, value, true, false);
        end.Result = result;
        if (result == Results::Ok) {
            list.TakeReadValue(row, value);
            ++end.Done;
            continue;
        }
        const QString failure =
            FormatMessage(LangString(30), list.Row(row).CodeText) + QStringLiteral(": ") + ErrorText(result);
        if (result != Results::NoSuchParameter)
            end.Failed << failure;
        if (result == Results::PortFailed) {
            end.PortFailure = job.Commands.ResultText(result);
            break;
        }
        if (result == Results::PortClosed)
            break;
        Show(job, failure, StatusKind::Info);
        if (result == Results::NoSuchParameter)
            list.TakeReadValue(row, LangString(19));
        else if (result == Results::NoReply)
            list.TakeReadValue(row, LangString(223));
    }
    if (!end.PortFailure.isEmpty()) {
        end.Message = end.PortFailure;
        end.Kind = StatusKind::Error;
    } else if (end.Result != Results::Ok) {
        end.Message = ErrorText(end.Result);
        end.Kind = StatusKind::Warning;
    } else if (!end.Failed.isEmpty()) {
        end.Message = LangString(32);
        end.Kind = StatusKind::Error;
    } else {
        end.Message = LangString(31);
    }
    return end;
}

int RowsToWrite(const ParamListModel& list)
{
    int rows = 0;
    for (int row = 0; row < list.RowCount(); ++row)
        if (list.Writable(row) || (list.Row(row).TemplateRefused && list.Entry(row)))
            ++rows;
    return rows;
}

JobOutcome WriteAllParams(ParamJob& job)
{
    ParamListModel& list = job.List;
    JobOutcome end;
    QString failed = LangString(37) + QStringLiteral("\r\r");
    // The line of a failed row: its code and name, and what failed.
    const auto failedRow = [&](int row, const QString& text) {
        return list.Row(row).CodeText + QStringLiteral(" (") + list.Entry(row)->Name + QStringLiteral("): ") + text;
    };
    const auto listFailure = [&](int row, const QString& text) {
        const ParamRow& r = list.Row(row);
        end.Failed << failedRow(row, text);
        failed += end.Failed.last() + QLatin1Char('\r');
        list.SetFailed(row, true);
        Show(job, FormatMessage(LangString(38), r.CodeText) + QStringLiteral(": ") + text, StatusKind::Error);
    };

    job.Progress.SetProgressRange(list.RowCount(), LangString(36));
    for (int row = 0; row < list.RowCount(); ++row) {
        job.Progress.ReportProgress(row + 1, QString());
        if (job.Cancelled()) {
            end.Result = Results::Cancelled;
            break;
        }
        if (list.Row(row).TemplateRefused && list.Entry(row)) {
            // The cell still holds an older value: sending it would
            // pass for the template's value.
            const QString refused = list.Row(row).RefusedValue;
            listFailure(row, FormatMessage(OwnMessage(623), refused,
                                           RowValueMessage(list.CheckValue(row, refused), refused)));
            continue;
        }
        if (!list.Writable(row))
            continue;
        const QString cell = list.Row(row).Value;
        const RowValue value = list.CheckValue(row, cell);
        if (!value.Accepted()) {
            // Never sent: a value the editor would refuse does not reach
            // the controller from a cell or a template either.
            listFailure(row, RowValueMessage(value, cell));
            continue;
        }
        QString rateRefused;
        const ExchangeResult result = WriteRow(job, row, value, nullptr, &rateRefused);
        end.Result = result;
        if (!rateRefused.isEmpty()) {
            // The controller took the rate, the port could not follow:
            // nothing later can be heard.
            end.PortFailure = rateRefused;
            end.Failed << failedRow(row, rateRefused);
            break;
        }
        if (result == Results::Ok) {
            list.TakeEdit(row, value, false);
            ++end.Done;
            continue;
        }
        // Without a port, an answer or a valid password no later row
        // can be written either.
        if (result == Results::PortFailed) {
            end.PortFailure = job.Commands.ResultText(result);
            end.Failed << failedRow(row, end.PortFailure);
            break;
        }
        if (result == Results::PortClosed || result == Results::NoReply || result == Results::WrongPassword || result == Results::NoPassword) {
            list.SetFailed(row, true);
            end.Failed << failedRow(row, ErrorText(result));
            break;
        }
        listFailure(row, ErrorText(result));
    }

    const bool listed = failed.size() > LangString(37).size() + 2;
    if (listed && job.ShowFailedRows)
        job.ShowFailedRows(failed);
    if (!end.PortFailure.isEmpty()) {
        end.Message = end.PortFailure;
        end.Kind = StatusKind::Error;
        return end;
    }
    if (end.Result != Results::Ok) {
        end.Message = ErrorText(end.Result);
        end.Kind = StatusKind::Warning;
        return end;
    }
    QString wait;
    if (end.Done > 0)
        wait = WaitAfterWrites(job);
    if (!end.Failed.isEmpty()) {
        // Some rows were written, some not: never "written".
        end.Message = wait.isEmpty() ? OwnMessage(403) : OwnMessage(403) + QLatin1Char(' ') + wait;
        end.Kind = StatusKind::Error;
    } else if (!wait.isEmpty()) {
        // Everything written, but the controller did not say it applied it.
        end.Result = Results::ReadinessUnconfirmed;
        end.Message = wait;
        end.Kind = StatusKind::Warning;
    } else if (end.Done > 0) {
        end.Message = LangString(40);
    } else {
        end.Message = LangString(39);
    }
    return end;
}

ExchangeResult CommitParamEdit(ParamJob& job, int row, const RowValue& value, bool lazy)
{
    if (!job.List.Entry(row) || !value.Accepted())
        return Results::Ok;
    if (lazy) {
        job.List.TakeEdit(row, value, true);
        return Results::Ok;
    }
    bool takenBack = false;
    QString rateRefused;
    const ExchangeResult result = WriteRow(job, row, value, &takenBack, &rateRefused);
    if (takenBack) {
        // The controller keeps only 16 bits of a password: the new one
        // would lock the engineer out, so the old one was put back.
        Show(job, job.Commands.ResultText(result), StatusKind::Error);
        return result;
    }
    if (result != Results::Ok) {
        Show(job, LangString(26) + QLatin1Char(' ') + job.Commands.ResultText(result), StatusKind::Error);
        return result;
    }
    // Written: the row shows it now, whatever the readiness wait brings.
    job.List.TakeEdit(row, value, false);
    if (!rateRefused.isEmpty()) {
        // The controller took its new line rate and the port cannot follow
        // (or the rate must be set at a device server first): nothing more
        // is heard until then, so no readiness wait hides why.
        Show(job, rateRefused, StatusKind::Error);
        return result;
    }
    const QString wait = WaitAfterWrites(job);
    if (!wait.isEmpty())
        Show(job, wait, StatusKind::Warning);
    else
        Show(job, LangString(27), StatusKind::Info);
    return Results::Ok;
}
