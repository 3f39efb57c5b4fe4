#include "ui/image/image_menu.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "image/image_compare.h"
#include "image/image_html.h"
#include "image/image_jobs.h"
#include "session/session.h"
#include "ui/common/desktop_open.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/job_runner.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shell_services.h"
#include "ui/image/text_list_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
const QString ImageFilter = QStringLiteral("Файлы образов (*.conf)");

FileDialogRequest ImageDialog(FileDialogRequest::Mode mode, const char* name)
{
    FileDialogRequest request;
    request.DialogMode = mode;
    request.ObjectName = QLatin1String(name);
    request.Filter = ImageFilter;
    request.DefaultSuffix = QStringLiteral("conf");
    return request;
}

// The question before a restore: the file, its date, the sides and hoses it
// holds and how many values it writes, all read from the file before
// anything is sent.
QString RestoreQuestion(const QString& fileName, const DeviceImage& image)
{
    QStringList sideLines;
    int sides = 0;
    int hoses = 0;
    for (int s = 1; s <= SideCountMax; ++s) {
        const SideRecord& side = image.Config.Sides[s - 1];
        const int count = qMin<int>(side.Count, SlotsPerSide);
        if (count == 0)
            continue;
        ++sides;
        hoses += count;
        QStringList addresses;
        for (int h = 0; h < count; ++h)
            addresses << QString::number(side.Hoses[h].Addr);
        sideLines << FormatMessage(OwnMessage(851), s, count, addresses.join(QStringLiteral(", ")));
    }
    const auto values = std::count_if(image.Params.Items().begin(), image.Params.Items().end(), ImageValueWritten);
    QStringList lines {OwnMessage(850), QString()};
    lines << FormatMessage(OwnMessage(861), QDir::toNativeSeparators(fileName))
          << FormatMessage(OwnMessage(862),
                           QFileInfo(fileName).lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm")))
          << FormatMessage(OwnMessage(863), sides, hoses, qlonglong(values)) << sideLines;
    return lines.join(QStringLiteral("\r\n"));
}

std::optional<QString> ChooseImageToOpen()
{
    const std::optional<QStringList> files =
        FileDialogs().ChooseFiles(ImageDialog(FileDialogRequest::Mode::Open, "OpenDialog1"));
    if (!files || files->isEmpty())
        return std::nullopt;
    return files->first();
}

} // namespace

ImageMenu::ImageMenu(Session& session, ShellServices& shell, Host host, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_shell(shell)
    , m_host(std::move(host))
    , m_openPage([](const QString& path) { OpenOnDesktop(path); })
{
}

QString ImageMenu::PagePath() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("Temp.html"));
}

void ImageMenu::miSaveImageClick()
{
    const std::optional<QString> file = ChooseSaveFile(ImageDialog(FileDialogRequest::Mode::Save, "SaveDialog2"));
    if (!file)
        return;
    // A file not written (cancelled, failed) is no recent image: an old
    // one of that name was not made now.
    if (CreateImageFile(*file))
        emit ImageFileUsed(*file);
}

void ImageMenu::miRestoreFromImageClick()
{
    const std::optional<QString> file = ChooseImageToOpen();
    if (!file)
        return;
    // The file is read and checked whole first: a file that is no sound
    // image is refused with nothing sent, and the question names what a
    // sound one holds.
    DeviceImage image;
    QString problem;
    if (!ReadImageFile(*file, image, &problem) || !(problem = ImageProblem(image)).isEmpty()) {
        ShowWarning(LangString(193) + QStringLiteral(":\r\n") + problem);
        return;
    }
    if (!AskYesNo(RestoreQuestion(*file, image), MsgKind::Warning))
        return;
    // Asked here, once: inside the job a write never opens the entry (it
    // would sit behind the progress window).
    if (m_session.Commands().WritePassword().isEmpty() && m_host.EnterPassword)
        m_host.EnterPassword();
    RunRestore(*file, image);
    emit ImageFileUsed(*file);
}

bool ImageMenu::CreateImageFile(const QString& fileName)
{
    const WindowJobOptions options {.Where = WindowJobOptions::Display::Window,
                              .Title = LangString(184),
                              .Info = OutcomeShown::InfoBox,
                              .Warning = OutcomeShown::WarningBox,
                              .Error = OutcomeShown::WarningBox};
    return RunWindowJob(m_shell, m_session, options, [&](const JobContext& context) {
               ImageJob job {context, m_session.LastKnownSides};
               CreateImageResult created = CreateImage(job, fileName);
               // The box says which file was made.
               if (created.Written)
                   created.Message += QStringLiteral("\r\n") + FormatMessage(OwnMessage(864), QDir::toNativeSeparators(fileName));
               return created;
           }).Written;
}

namespace {
// What a restore wrote and did not: its problems and notes, with the
// question below them (none: Close only).
TextListContent ProblemList(const RestoreImageResult& result, const QString& fileName, const QString& question)
{
    TextListContent list;
    const bool problems = !result.Failed.isEmpty();
    list.Heading = problems ? LangString(196) + QLatin1Char(':') : LangString(192);
    list.Lines = result.Failed + result.Notes;
    list.Question = question;
    list.Kind = problems ? MsgKind::Warning : MsgKind::Information;
    list.ProposedName = QFileInfo(fileName).completeBaseName() + QStringLiteral(".txt");
    return list;
}
} // namespace

void ImageMenu::RestoreImageFile(const QString& fileName)
{
    RunRestore(fileName, std::nullopt);
}

void ImageMenu::RunRestore(const QString& fileName, const std::optional<DeviceImage>& image)
{
    // The outcome is the closing question, asked below.
    const WindowJobOptions options {.Where = WindowJobOptions::Display::Window,
                              .Title = LangString(186),
                              .Info = OutcomeShown::Nothing,
                              .Warning = OutcomeShown::Nothing,
                              .Error = OutcomeShown::Nothing,
                              .Writes = true};
    const RestoreImageResult result = RunWindowJob(
        m_shell, m_session, options,
        [&](const JobContext& context) {
            // The controller now talks at the new rate: so does the port
            // (a device server's raw line is set at the server: the run
            // says so), as the session's context has it.
            ImageJob job {context, m_session.LastKnownSides};
            // A port lost halfway ends the run with what was written and
            // what failed by then, and the port's reason among the problems.
            RestoreImageResult restored = image ? RestoreImage(job, *image) : RestoreImage(job, fileName);
            // Stopped to close the window: the list below tells what was
            // written and what not, the runner nothing more.
            if (m_shell.StopAndCloseAsked())
                restored.Message.clear();
            return restored;
        },
        [&](const RestoreImageResult& restored) {
            if (m_host.PortSettingsChanged)
                m_host.PortSettingsChanged();
            // The window closes once this list was seen, with no question
            // after it.
            if (m_shell.StopAndCloseAsked())
                ShowTextList(ProblemList(restored, fileName, QString()), qobject_cast<QWidget*>(parent()));
        });
    if (m_shell.StopAndCloseAsked())
        return;
    bool reread = false;
    if (result.Succeeded()) {
        // Reading again changes nothing on the controller: Enter may say Yes.
        reread = AskYesNo(result.Question(), MsgKind::Information, MsgButton::Yes);
    } else {
        // The problems may run to hundreds of lines: a list that scrolls,
        // copies and saves, with the question below it.
        reread = ShowTextList(ProblemList(result, fileName, LangString(224, QStringLiteral("Перечитать конфигурацию?"))),
                              qobject_cast<QWidget*>(parent()));
    }
    if (reread && m_host.PostConfigReread)
        m_host.PostConfigReread();
}

void ImageMenu::miViewImageClick()
{
    if (const std::optional<QString> file = ChooseImageToOpen())
        ViewImage(*file);
}

void ImageMenu::ViewImage(const QString& file)
{
    DeviceImage image;
    if (!ReadImageFile(file, image)) {
        ShowInfo(QStringLiteral("Ошибка при открытии файла"));
        return;
    }
    emit ImageFileUsed(file);
    const QString page = PagePath();
    QString error;
    // A page that could not be written is not opened: the browser would
    // show the previous image's page.
    if (!BuildImageHtml(image, page, file, &error)) {
        ShowWarning(FormatMessage(OwnMessage(485), error));
        return;
    }
    m_openPage(page);
}

void ImageMenu::miCompareImagesClick()
{
    const std::optional<QStringList> files =
        FileDialogs().ChooseFiles(ImageDialog(FileDialogRequest::Mode::OpenMany, "OpenDialog2"));
    if (!files || files->size() != 2)
        return;
    const ImageComparison comparison = CompareImageFiles(files->at(0), files->at(1));
    switch (comparison.Result) {
    case ImageComparison::Outcome::Identical:
        ShowInfo(comparison.Message());
        return;
    case ImageComparison::Outcome::Unreadable:
        ShowWarning(comparison.Message());
        return;
    case ImageComparison::Outcome::Different:
        break;
    }
    // A real list runs to hundreds of lines: shown where it scrolls, copies
    // and saves.
    TextListContent list;
    list.Heading = comparison.Heading();
    list.Lines = comparison.Differences;
    list.ProposedName = QFileInfo(files->at(0)).completeBaseName() + QLatin1Char('-')
                        + QFileInfo(files->at(1)).completeBaseName() + QStringLiteral(".txt");
    ShowTextList(list, qobject_cast<QWidget*>(parent()));
}
