#include "ui/common/file_dialogs.h"

#include "ui/common/message_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace {
FileDialogService*& Installed()
{
    static FileDialogService* service = nullptr;
    return service;
}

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
    static WidgetFileDialogService widgets;
    return Installed() ? *Installed() : widgets;
}

void SetFileDialogService(FileDialogService* service)
{
    Installed() = service;
}

std::optional<QString> ChooseSaveFile(const FileDialogRequest& request)
{
    FileDialogRequest save = request;
    save.DialogMode = FileDialogRequest::Mode::Save;
    const std::optional<QStringList> files = FileDialogs().ChooseFiles(save);
    if (!files || files->isEmpty())
        return std::nullopt;
    return files->first();
}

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
    m_requests.append(request);
    if (m_answers.isEmpty())
        return std::nullopt;
    return m_answers.takeFirst();
}
