// nm40-cli: device images: save, restore, view as a page, compare.
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "image/image_compare.h"
#include "image/image_html.h"
#include "image/image_jobs.h"
#include "link/commands.h"
#include "params/param_values.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Messages hold CR LF as the boxes show them; the terminal takes LF.
QString Lines(const QString& text)
{
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void Out(const QString& text)
{
    std::printf("%s\n", qPrintable(Lines(text)));
}

} // namespace

CliOutcome CliRun::SaveImage(const QStringList& args)
{
    if (args.size() != 1 || args[0].trimmed().isEmpty())
        return Usage("save-image takes the image file to write");
    // The folder must be there before the controller is read for minutes.
    const QFileInfo target(args[0]);
    if (!target.absoluteDir().exists() || target.isDir())
        return {CliEnd::CantCreate, {LangString(191) + QStringLiteral(": ") + QDir::toNativeSeparators(target.absoluteFilePath())}};
    if (auto failed = OpenPort())
        return *failed;
    const CreateImageResult result = RunCliJob(*this, [&](const JobContext& context) {
        ImageJob job {context, m_session.LastKnownSides};
        return CreateImage(job, args[0]);
    });
    if (!result.Written) {
        for (const UnansweredValue& value : result.Unanswered)
            Say(value.Text());
        return Fail(result.Result != Results::Ok ? result.Result : Results::FileNotWritten, result.Message);
    }
    Out(result.SuccessMessage());
    for (const UnansweredValue& value : result.Unanswered)
        Out(value.Text());
    // Saved, but with values stored as "-//-": a backup with holes, which a
    // script must be able to tell.
    return result.Unanswered.isEmpty() ? CliOutcome {} : CliOutcome {CliEnd::Incomplete};
}

CliOutcome CliRun::RestoreImageCommand(const QStringList& args)
{
    if (args.size() != 1)
        return Usage("restore-image takes the image file to write to the controller");
    // The file is read and checked whole before anything is sent.
    DeviceImage image;
    QString problem;
    QByteArray bytes;
    if (QString error; !LoadWholeFile(args[0], bytes, &error))
        return {Results::FileUnreadable, {LangString(193) + QStringLiteral(":\n") + error}};
    if (!ParseImage(bytes, image, &problem))
        return {Results::DataRefused, {LangString(193) + QStringLiteral(":\n") + problem}};
    if (const QString refused = ImageProblem(image); !refused.isEmpty())
        return {Results::DataRefused, {LangString(193) + QStringLiteral(":\n") + refused}};
    // A missing password is asked once, now; the job never asks.
    if (m_session.Commands().WritePassword().isEmpty() && m_session.Commands().PasswordPrompt())
        m_session.Commands().PasswordPrompt()();
    if (auto failed = OpenPort())
        return *failed;
    // The controller now talks at the new rate: so does the port, for the
    // rest of the run (--reread: the session's context); a device server's
    // raw line is set at the server, and the run says so.
    const RestoreImageResult result = RunCliJob(*this, [&](const JobContext& context) {
        ImageJob job {context, m_session.LastKnownSides};
        return RestoreImage(job, image);
    });
    if (!result.Succeeded()) {
        Say(LangString(196) + QStringLiteral(":\n") + TrimBlanks(result.Errors()));
        for (const QString& note : result.Notes)
            Say(note);
        // A port lost halfway: the lines above tell what was written and
        // what failed by then.
        return CliOutcomeOf(result);
    }
    Out(LangString(192));
    for (const QString& note : result.Notes)
        Out(note);
    if (m_parser.isSet(QStringLiteral("reread")))
        return ReadConfig({});
    return {};
}

CliOutcome CliRun::ViewImage(const QStringList& args)
{
    if (args.size() != 1)
        return Usage("view-image takes the image file to show");
    const QString page = m_parser.isSet(QStringLiteral("output"))
                             ? m_parser.value(QStringLiteral("output"))
                             : QDir(CliDataFolder(m_parser)).filePath(QStringLiteral("Temp.html"));
    if (page.trimmed().isEmpty())
        return Usage("-o takes the file of the page");
    DeviceImage image;
    QString problem;
    if (!ReadImageFile(args[0], image, &problem))
        return {Results::FileUnreadable,
                {QStringLiteral("Ошибка при открытии файла: ") + QDir::toNativeSeparators(args[0]) + QStringLiteral("\n")
                 + problem}};
    if (QString error; !BuildImageHtml(image, page, args[0], &error))
        return {CliEnd::IoError, {FormatMessage(OwnMessage(485), error)}};
    Out(QDir::toNativeSeparators(QFileInfo(page).absoluteFilePath()));
    return {};
}

CliOutcome CliRun::CompareImages(const QStringList& args)
{
    if (args.size() != 2)
        return {CliEnd::CompareTrouble, {QStringLiteral("compare-images takes two image files")}};
    const ImageComparison comparison = CompareImageFiles(args[0], args[1]);
    switch (comparison.Result) {
    case ImageComparison::Outcome::Identical:
        Out(comparison.Message());
        return {};
    case ImageComparison::Outcome::Different:
        Out(comparison.Message());
        return {CliEnd::ImagesDiffer};
    case ImageComparison::Outcome::Unreadable:
        break;
    }
    return {CliEnd::CompareTrouble, {comparison.Message()}};
}
