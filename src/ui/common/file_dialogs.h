#pragma once
// File open and save dialogs of the program. Like the message boxes they go
// through one replaceable service: the window uses the widget one, tests
// install a ScriptedFileDialogService and answer by script.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

struct FileDialogRequest
{
    enum class Mode { Save, Open, OpenMany };
    Mode DialogMode = Mode::Save;
    QString ObjectName;      // the dialog's name: "SaveDialog1", "OpenDialog1", ...
    QString Title;
    QString Filter;          // Qt form: "Текстовые файлы (*.txt)"
    QString DefaultSuffix;   // without the dot
    QString Directory;
    QString ProposedName;    // file name offered in the save dialog
};

class FileDialogService
{
public:
    virtual ~FileDialogService() = default;
    // The chosen files (one for Save and Open), or nullopt when cancelled. A
    // save dialog has already asked before overwriting; an open dialog only
    // gives existing files.
    virtual std::optional<QStringList> ChooseFiles(const FileDialogRequest& request) = 0;
};

class WidgetFileDialogService : public FileDialogService
{
public:
    std::optional<QStringList> ChooseFiles(const FileDialogRequest& request) override;
};

// The dialogs as every page asks for them. A request without a folder of
// its own opens in the folder last used for its kind of file (the pattern
// of its filter: image files, templates, text files), and the folder of the
// files chosen becomes that kind's folder, kept in the settings store given
// to RememberFoldersIn. The installed service (the widgets or a script)
// shows the dialog.
FileDialogService& FileDialogs();
// Installs a service (not owned); nullptr goes back to the widget one.
void SetFileDialogService(FileDialogService* service);
// The settings store (organisation, application) that keeps the last
// folder of each kind of file; empty names remember nothing.
void RememberFoldersIn(const QString& organisation, const QString& application);
// The last folder used for the files of a filter; empty when none is known.
QString RememberedFolder(const QString& filter);

// One file to save to, or nullopt when cancelled.
std::optional<QString> ChooseSaveFile(const FileDialogRequest& request);

// Answers by script and records what was asked; installs itself for its
// lifetime. Unscripted dialogs are cancelled.
class ScriptedFileDialogService : public FileDialogService
{
public:
    ScriptedFileDialogService();
    ~ScriptedFileDialogService() override;
    ScriptedFileDialogService(const ScriptedFileDialogService&) = delete;
    ScriptedFileDialogService& operator=(const ScriptedFileDialogService&) = delete;

    void Answer(std::optional<QStringList> files) { m_answers.append(std::move(files)); }
    const QList<FileDialogRequest>& Requests() const { return m_requests; }

    std::optional<QStringList> ChooseFiles(const FileDialogRequest& request) override;

private:
    QList<std::optional<QStringList>> m_answers;
    QList<FileDialogRequest> m_requests;
    FileDialogService* m_previous;
};
