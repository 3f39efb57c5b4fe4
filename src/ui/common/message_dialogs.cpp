/*
 * Shows message boxes and a one-line input dialog through a replaceable DialogService. Dialogs()
 * returns the installed service or a lasting WidgetDialogService. The helpers below build a
 * MessageRequest or InputRequest, with the owner window's title, and pass it on. A
 * ScriptedDialogService, installed for its own lifetime, therefore sees every box as it would be
 * shown and answers from queues. Both services rely on EscapeButton, so an unanswered scripted box
 * gives the same answer as a real box closed without a click.
 */
#include "ui/common/message_dialogs.h"

#include "base/lang_table.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {
struct DialogState
{
    DialogService* Installed = nullptr;
    // A QPointer, so an owner window that has been destroyed reads as null and OwnerWindow falls
    // back to searching.
    QPointer<QWidget> Owner;
};

DialogState& State()
{
    static DialogState state;
    return state;
}

WidgetDialogService& DefaultService()
{
    static WidgetDialogService service;
    return service;
}

// Returns the owner set by SetDialogOwner, else the first top-level widget named "Form1", else
// null.
QWidget* OwnerWindow()
{
    if (State().Owner)
        return State().Owner;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->objectName() == QLatin1String("Form1"))
            return window;
    return nullptr;
}

QMessageBox::Icon IconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QMessageBox::Warning;
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Information:
        return QMessageBox::Information;
    case MsgKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap
{
    MsgButton Button;
    QMessageBox::StandardButton Standard;
};

// Sets the order in which buttons are added and captions handed out. For example, a Yes|No|Cancel
// box with three captions gives the first to Yes, the second to No and the third to Cancel;
// missing captions leave the standard text.
constexpr ButtonMap ButtonOrder[] = {
    {MsgButton::Yes, QMessageBox::Yes},
    {MsgButton::No, QMessageBox::No},
    {MsgButton::Ok, QMessageBox::Ok},
    {MsgButton::Cancel, QMessageBox::Cancel},
};
} // namespace

MsgButton EscapeButton(MsgButtons buttons)
{
    // Gives what Escape or closing a box answers: Cancel if present, then No, then Ok. Yes|No
    // gives No, and Yes alone or no buttons gives None.
    if (buttons & MsgButton::Cancel)
        return MsgButton::Cancel;
    if (buttons & MsgButton::No)
        return MsgButton::No;
    if (buttons & MsgButton::Ok)
        return MsgButton::Ok;
    return MsgButton::None;
}

QString DialogLineBreaks(const QString& text)
{
    QString result = text;
    // Carriage-return pairs are replaced first, so each becomes one break: "a\r\nb" gives "a\nb",
    // while "a\r\rb" gives "a\n\nb".
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

MsgButton WidgetDialogService::ShowMessage(const MessageRequest& request)
{
    QMessageBox box(IconOf(request.Kind), request.Title, DialogLineBreaks(request.Text), QMessageBox::NoButton,
                    OwnerWindow());
    qsizetype captionIndex = 0;
    QList<QPair<QPushButton*, MsgButton>> made;
    for (const ButtonMap& map : ButtonOrder) {
        if (!(request.Buttons & map.Button))
            continue;
        QPushButton* button = box.addButton(map.Standard);
        if (captionIndex < request.Captions.size())
            button->setText(request.Captions.at(captionIndex++));
        made.append({button, map.Button});
    }
    const MsgButton escape = EscapeButton(request.Buttons);
    for (const auto& [button, which] : std::as_const(made)) {
        // One button can be both the escape and the default. A Default that is not among the
        // buttons sets no default.
        if (which == escape)
            box.setEscapeButton(button);
        if (which == request.Default)
            box.setDefaultButton(button);
    }
    box.exec();
    // When none of the created buttons was clicked, the escape answer is returned.
    for (const auto& [button, which] : std::as_const(made))
        if (box.clickedButton() == button)
            return which;
    return escape;
}

std::optional<QString> WidgetDialogService::ShowInput(const InputRequest& request)
{
    QDialog dialog(OwnerWindow(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                      | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("InputDialog"));
    dialog.setWindowTitle(request.Title);

    // Dialog units: h is a quarter of the average letter width, v an eighth
    // of the character height.
    const QFontMetrics metrics(dialog.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // For example, letters 364 px wide in total average 7 px, so h(164) is 287 and h(180) is 315.
    // With a 16 px line, v(14) is 28.
    const double averageWidth = metrics.horizontalAdvance(letters) / 52.0;
    const auto h = [&](int units) { return int(units * averageWidth / 4.0 + 0.5); };
    const auto v = [&](int units) { return int(units * metrics.height() / 8.0 + 0.5); };

    auto* label = new QLabel(request.Prompt, &dialog);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setWordWrap(true);
    label->setFixedWidth(h(164));
    label->move(h(8), v(8));
    // The label is sized after word wrap at its fixed width, so a long prompt pushes the edit and
    // the buttons down.
    label->adjustSize();

    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setMaxLength(request.MaxLength);
    edit->setText(request.Text);
    edit->selectAll();
    if (request.Masked) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    edit->setGeometry(h(8), label->y() + label->height() + 5, h(164), edit->sizeHint().height());

    const int buttonTop = edit->y() + edit->height() + 15;
    auto* ok = new QPushButton(request.OkCaption, &dialog);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setGeometry(h(38), buttonTop, h(50), v(14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(request.CancelCaption, &dialog);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(h(92), buttonTop, h(50), v(14));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    // The height follows the laid-out controls: the buttons' top, plus their height, plus a 13 px
    // margin. The dialog is then centred on its screen's available area.
    dialog.setFixedSize(h(180), buttonTop + v(14) + 13);
    if (const QScreen* screen = dialog.screen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    edit->setFocus();
    // The text is returned only on OK. Cancel, Escape and closing the dialog all give nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

DialogService& Dialogs()
{
    DialogService* installed = State().Installed;
    return installed ? *installed : DefaultService();
}

void SetDialogService(DialogService* service)
{
    State().Installed = service;
}

void SetDialogOwner(QWidget* mainWindow)
{
    State().Owner = mainWindow;
}

QString DialogTitle()
{
    const QWidget* owner = OwnerWindow();
    return owner ? owner->windowTitle() : QString();
}

MsgButton MessageDialog(const QString& text, MsgKind kind, MsgButtons buttons, const QStringList& captions,
                        MsgButton defaultButton)
{
    // The fields follow MessageRequest's order: the title from the owner window, then text, kind,
    // buttons, captions and default.
    return Dialogs().ShowMessage({DialogTitle(), text, kind, buttons, captions, defaultButton});
}

void ShowWarning(const QString& text)
{
    MessageDialog(text, MsgKind::Warning, MsgButton::Ok, {QStringLiteral("OK")});
}

void ShowInfo(const QString& text)
{
    MessageDialog(text, MsgKind::Information, MsgButton::Ok, {QStringLiteral("OK")});
}

void ShowError(const QString& text)
{
    MessageDialog(text, MsgKind::Error, MsgButton::Ok, {QStringLiteral("OK")});
}

bool AskYesNo(const QString& text, MsgKind kind, MsgButton defaultButton)
{
    // The first caption goes to Yes and the second to No. Any answer but Yes, including closing
    // the box, gives false.
    return MessageDialog(text, kind, MsgButton::Yes | MsgButton::No, {LangString(91), LangString(92)}, defaultButton)
        == MsgButton::Yes;
}

MsgButton AskYesNoCancel(const QString& text)
{
    const MsgButton pressed = MessageDialog(text, MsgKind::Confirmation,
                                            MsgButton::Yes | MsgButton::No | MsgButton::Cancel,
                                            {LangString(91), LangString(92), LangString(93)}, MsgButton::Cancel);
    // Any other answer, such as None from a scripted service, is reported as Cancel.
    return pressed == MsgButton::Yes || pressed == MsgButton::No ? pressed : MsgButton::Cancel;
}

bool InputDialog(const QString& caption, const QString& prompt, QString& text, bool masked)
{
    InputRequest request;
    request.Title = caption;
    request.Prompt = prompt;
    request.Text = text;
    request.Masked = masked;
    request.OkCaption = QStringLiteral("OK");
    request.CancelCaption = LangString(93);
    const std::optional<QString> entered = Dialogs().ShowInput(request);
    if (!entered)
        return false;
    // The entered text is cut to MaxLength, because a scripted answer is not bound by the edit's
    // limit. The caller's text changes only when the dialog was accepted.
    text = entered->left(request.MaxLength);
    return true;
}

// Keeps the service installed before and restores it on destruction, so scripted services nest
// when they end in reverse order.
ScriptedDialogService::ScriptedDialogService()
    : m_previous(State().Installed)
{
    SetDialogService(this);
}

ScriptedDialogService::~ScriptedDialogService()
{
    SetDialogService(m_previous);
}

MsgButton ScriptedDialogService::ShowMessage(const MessageRequest& request)
{
    m_messages.append(request);
    if (m_messageAnswers.isEmpty())
        return EscapeButton(request.Buttons);
    return m_messageAnswers.takeFirst();
}

std::optional<QString> ScriptedDialogService::ShowInput(const InputRequest& request)
{
    m_inputs.append(request);
    // With no scripted input left, the dialog counts as cancelled. Each request is recorded first
    // either way.
    if (m_inputAnswers.isEmpty())
        return std::nullopt;
    return m_inputAnswers.takeFirst();
}
