#pragma once
// Message boxes and the one-line text entry of the program. Every box takes
// the main window's current caption as its title and its button captions
// from the language table at the moment it opens, so a language switch
// applies to the next box. All of them go through one replaceable service:
// the window installs nothing (the widget service is the default), tests
// install a ScriptedDialogService and answer by script.
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

enum class MsgKind { Warning, Error, Information, Confirmation };

// Buttons, always in this order when present: Yes, No, OK, Cancel.
enum class MsgButton { None = 0, Yes = 1, No = 2, Ok = 4, Cancel = 8 };
Q_DECLARE_FLAGS(MsgButtons, MsgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgButtons)

struct MessageRequest
{
    QString Title;
    QString Text;
    MsgKind Kind = MsgKind::Information;
    MsgButtons Buttons;
    QStringList Captions; // the k-th caption goes to the k-th present button
    // The button Enter presses; None leaves the choice to the platform (its
    // first accepting button). A question before anything is overwritten
    // names its No or Cancel here, so Enter never overwrites.
    MsgButton Default = MsgButton::None;
};

struct InputRequest
{
    QString Title;
    QString Prompt;
    QString Text;          // the text the edit box starts with, all selected
    bool Masked = false;   // typed characters show as "*" (password entry)
    int MaxLength = 255;
    QString OkCaption;
    QString CancelCaption;
};

class DialogService
{
public:
    virtual ~DialogService() = default;
    // Shows a box modally and gives the button pressed. Closing it otherwise
    // (Esc, the close box) counts as Cancel when present, else No, else OK.
    virtual MsgButton ShowMessage(const MessageRequest& request) = 0;
    // The text entered with OK, or nullopt when cancelled.
    virtual std::optional<QString> ShowInput(const InputRequest& request) = 0;
};

// The standard boxes and a small input dialog of widgets.
class WidgetDialogService : public DialogService
{
public:
    MsgButton ShowMessage(const MessageRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;
};

// The service in use; the widget one unless another was installed.
DialogService& Dialogs();
// Installs a service (not owned); nullptr goes back to the widget one.
void SetDialogService(DialogService* service);
// The window whose caption titles the boxes ("Form1" when none is set).
void SetDialogOwner(QWidget* mainWindow);
QString DialogTitle();

MsgButton MessageDialog(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions,
                        MsgButton defaultButton = MsgButton::None);
void ShowWarning(const QString& text);
void ShowInfo(const QString& text);
void ShowError(const QString& text);
// Yes = S091, No = S092; true exactly when Yes was pressed. Enter means
// No unless Yes is named the default: every question of the program but the
// harmless ones asks before something is written, overwritten or deleted.
bool AskYesNo(const QString& text, MsgKind kind = MsgKind::Confirmation, MsgButton defaultButton = MsgButton::No);
// Yes = S091, No = S092, Cancel = S093; gives Yes, No or Cancel. Enter means
// Cancel.
MsgButton AskYesNoCancel(const QString& text);
// OK = "OK", Cancel = S093. On OK the text takes the entered text and the
// result is true; otherwise the text stays as it was.
bool InputDialog(const QString& caption, const QString& prompt, QString& text, bool masked = false);

// A service that answers by script and records what was asked; installs
// itself for its lifetime. Unscripted boxes are closed as by Esc, unscripted
// inputs are cancelled.
class ScriptedDialogService : public DialogService
{
public:
    ScriptedDialogService();
    ~ScriptedDialogService() override;
    ScriptedDialogService(const ScriptedDialogService&) = delete;
    ScriptedDialogService& operator=(const ScriptedDialogService&) = delete;

    void AnswerMessage(MsgButton button) { m_messageAnswers.append(button); }
    void AnswerInput(std::optional<QString> text) { m_inputAnswers.append(std::move(text)); }

    const QList<MessageRequest>& Messages() const { return m_messages; }
    const QList<InputRequest>& Inputs() const { return m_inputs; }

    MsgButton ShowMessage(const MessageRequest& request) override;
    std::optional<QString> ShowInput(const InputRequest& request) override;

private:
    QList<MsgButton> m_messageAnswers;
    QList<std::optional<QString>> m_inputAnswers;
    QList<MessageRequest> m_messages;
    QList<InputRequest> m_inputs;
    DialogService* m_previous;
};

// Message texts break lines with CR (lists of failed parameters, duplicate
// addresses), which a box on screen would not show as breaks: CR LF and a
// lone CR become LF there.
QString DialogLineBreaks(const QString& text);

// The button a box closed without a click stands for.
MsgButton EscapeButton(MsgButtons buttons);
