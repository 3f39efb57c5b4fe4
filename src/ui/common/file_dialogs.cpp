/*
 * Shows open and save dialogs through a replaceable service and remembers, for each kind of file,
 * the folder last chosen from. FileDialogs() returns one RememberingFileDialogs. When a request
 * has no folder of its own, it fills one in from a settings key derived from the filter. It then
 * hands the request to the installed service, or to its own widget service, and stores the first
 * chosen file's folder under that key. The installed pointer and the settings names are
 * function-local statics that every caller shares.
 */
#include "ui/common/file_dialogs.h"

#include "ui/common/message_dialogs.h"
#include "ui/common/settings_writes.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace {
FileDialogService*& Installed()
{
    static FileDialogService* service = nullptr;
    return service;
}

struct FolderStore
{
    QString Organisation;
    QString Application;
};

// Holds the organisation and application names for QSettings, set by RememberFoldersIn. An empty
// Application turns off both reading and storing of folders.
FolderStore& Folders()
{
    static FolderStore store;
    return store;
}

// The settings key of a kind of file: the patterns of the filter
// ("Файлы образов (*.conf)" gives "Folders/conf"); the language of the
// filter's words does not matter.
QString FolderKey(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    // For example, "Texts (*.txt *.log)" keeps "*.txt *.log", loses the stars and dots to give
    // "txt log", and becomes "Folders/txt_log". "All (*.*)" leaves nothing, so its key is empty
    // and no folder is remembered for it. A filter without parentheses is taken whole.
    patterns.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    patterns = patterns.simplified().replace(QLatin1Char(' '), QLatin1Char('_')).toLower();
    return patterns.isEmpty() ? QString() : QStringLiteral("Folders/") + patterns;
}

// Fills in the remembered folder and keeps the folder of what was chosen.
class RememberingFileDialogs : public FileDialogService
{
public:
    std::optional<QStringList> ChooseFiles(const FileDialogRequest& request) override
    {
        FileDialogRequest asked = request;
        // Only a request without its own folder gets the remembered one. The key comes from the
        // caller's filter, so reading and storing use the same key.
        if (asked.Directory.isEmpty())
            asked.Directory = RememberedFolder(request.Filter);
        // An installed service, scripted or not, still passes through this remembering, so its
        // answers are stored as folders too.
        FileDialogService& shown = Installed() ? *Installed() : m_widgets;
        std::optional<QStringList> files = shown.ChooseFiles(asked);
        const FolderStore& store = Folders();
        const QString key = FolderKey(request.Filter);
        // A cancel, an empty list, an unkeyed filter or a missing store saves nothing. Only the
        // first file's folder is kept: "/data/a/x.conf" stores "/data/a".
        if (files && !files->isEmpty() && !key.isEmpty() && !store.Application.isEmpty())
            StoreSettingSoon(store.Organisation, store.Application, key, QFileInfo(files->first()).absolutePath());
        return files;
    }

private:
    WidgetFileDialogService m_widgets;
};

// Finds the parent of the file dialog: the first top-level widget whose object name is "Form1", or
// null, which leaves the dialog without a parent.
QWidget* MainWindow()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->objectName() == QLatin1String("Form1"))
            return window;
    return nullptr;
}
} // namespace

std::optional<QStringList> WidgetFileDialogService::ChooseFiles(const FileDialogRequest& request)
{
    QFileDialog dialog(MainWindow(), request.Title.isEmpty() ? DialogTitle() : request.Title);
    dialog.setObjectName(request.ObjectName);
    dialog.setNameFilter(request.Filter);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    if (!request.Directory.isEmpty())
        dialog.setDirectory(request.Directory);
    switch (request.DialogMode) {
    // Save accepts names that do not exist yet and preselects ProposedName. Open and OpenMany keep
    // the default accept mode and allow only existing files.
    case FileDialogRequest::Mode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(request.ProposedName);
        break;
    case FileDialogRequest::Mode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Mode::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles();
}

FileDialogService& FileDialogs()
{
    static RememberingFileDialogs dialogs;
    return dialogs;
}

void SetFileDialogService(FileDialogService* service)
{
    Installed() = service;
}

void RememberFoldersIn(const QString& organisation, const QString& application)
{
    Folders() = {organisation, application};
}

QString RememberedFolder(const QString& filter)
{
    const FolderStore& store = Folders();
    const QString key = FolderKey(filter);
    if (key.isEmpty() || store.Application.isEmpty())
        return {};
    WaitForStoredSettings();
    const QString folder = QSettings(store.Organisation, store.Application).value(key).toString();
    // A folder gone since (a removed stick) is no place to start from.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

std::optional<QString> ChooseSaveFile(const FileDialogRequest& request)
{
    FileDialogRequest save = request;
    // The caller's mode is overridden. The call goes through FileDialogs(), so the folder is
    // remembered as for any other request.
    save.DialogMode = FileDialogRequest::Mode::Save;
    const std::optional<QStringList> files = FileDialogs().ChooseFiles(save);
    if (!files || files->isEmpty())
        return std::nullopt;
    return files->first();
}

// Keeps the service that was installed before, so the destructor can put it back. Scripted
// services therefore nest only when they end in reverse order.
ScriptedFileDialogService::ScriptedFileDialogService()
    : m_previous(Installed())
{
    SetFileDialogService(this);
}

ScriptedFileDialogService::~ScriptedFileDialogService()
{
    SetFileDialogService(m_previous);
}

std::optional<QStringList> ScriptedFileDialogService::ChooseFiles(const FileDialogRequest& request)
{
    // Every request is recorded, whether it is answered or not. Answers are used first in, first
    // out, and a scripted nullopt reads as a cancel, just as running out of answers does.
    m_requests.append(request);
    if (m_answers.isEmpty())
        return std::nullopt;
    return m_answers.takeFirst();
}
