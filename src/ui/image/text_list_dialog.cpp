/*
 * Builds the modal list window from a TextListContent: an icon chosen by the message kind, the
 * heading, a read-only unwrapped text area with one entry a line, an optional question, and a row
 * of buttons. Copy and Save both go through Text(), so the clipboard and the file carry the
 * heading followed by the lines. The closing buttons follow Question: when it is empty a single
 * default Close rejects; otherwise Yes accepts and No rejects, and ShowTextList turns that outcome
 * into its boolean.
 */
#include "ui/image/text_list_dialog.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "base/text1251.h"
#include "ui/common/file_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Information, and any value the switch does not list, falls through to the information icon after
// the switch.
QStyle::StandardPixmap IconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning: return QStyle::SP_MessageBoxWarning;
    case MsgKind::Error: return QStyle::SP_MessageBoxCritical;
    case MsgKind::Confirmation: return QStyle::SP_MessageBoxQuestion;
    case MsgKind::Information: break;
    }
    return QStyle::SP_MessageBoxInformation;
}

QPushButton* AddButton(QHBoxLayout* row, QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // With auto-default off, a focused Copy or Save does not take Enter away from the one button
    // made default below (Close or Yes).
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}
} // namespace

TfTextList::TfTextList(const TextListContent& content, QWidget* parent)
    : QDialog(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("fTextList"));
    setWindowTitle(DialogTitle());
    setSizeGripEnabled(true);
    resize(640, 420);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("iKind"));
    // The icon is drawn at the style's message box icon size, so it matches the icons of the
    // application's message boxes.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(IconOf(content.Kind), nullptr, this).pixmap(side, side));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* heading = new QLabel(content.Heading, this);
    heading->setObjectName(QStringLiteral("lHeading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    top->addWidget(heading, 1);
    layout->addLayout(top);

    m_list = new QPlainTextEdit(this);
    m_list->setObjectName(QStringLiteral("mLines"));
    m_list->setReadOnly(true);
    // Read-only: Tab passes it by; a click still lets the text be copied.
    m_list->setFocusPolicy(Qt::ClickFocus);
    m_list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_list->setLineWrapMode(QPlainTextEdit::NoWrap);
    // An empty Lines list leaves the area empty; the entries are not wrapped, so long lines scroll
    // sideways.
    m_list->setPlainText(content.Lines.join(QLatin1Char('\n')));
    layout->addWidget(m_list, 1);

    if (!content.Question.isEmpty()) {
        auto* question = new QLabel(content.Question, this);
        question->setObjectName(QStringLiteral("lQuestion"));
        question->setTextFormat(Qt::PlainText);
        question->setWordWrap(true);
        layout->addWidget(question);
    }

    auto* buttons = new QHBoxLayout;
    connect(AddButton(buttons, this, "bbCopy", OwnMessage(648)), &QPushButton::clicked, this, &TfTextList::CopyAll);
    connect(AddButton(buttons, this, "bbSave", OwnMessage(649)), &QPushButton::clicked, this,
            &TfTextList::SaveAsText);
    buttons->addStretch(1);
    if (content.Question.isEmpty()) {
        QPushButton* close = AddButton(buttons, this, "bbClose", OwnMessage(650));
        close->setDefault(true);
        // Esc also rejects the dialog, so it ends the same way as Close.
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        QPushButton* yes = AddButton(buttons, this, "bbYes", LangString(91));
        QPushButton* no = AddButton(buttons, this, "bbNo", LangString(92));
        yes->setDefault(true);
        connect(yes, &QPushButton::clicked, this, &QDialog::accept);
        connect(no, &QPushButton::clicked, this, &QDialog::reject);
    }
    layout->addLayout(buttons);
}

// An empty heading is left out rather than giving a leading blank line: heading "A" with lines
// {"x","y"} gives "A\nx\ny", and no heading gives "x\ny".
QString TfTextList::Text() const
{
    QStringList all;
    if (!m_content.Heading.isEmpty())
        all << m_content.Heading;
    all += m_content.Lines;
    return all.join(QLatin1Char('\n'));
}

void TfTextList::CopyAll()
{
    QApplication::clipboard()->setText(Text());
}

void TfTextList::SaveAsText()
{
    FileDialogRequest request;
    request.DialogMode = FileDialogRequest::Mode::Save;
    request.ObjectName = QStringLiteral("SaveDialogList");
    request.Filter = OwnMessage(317); // "Текстовые файлы (*.txt)"
    request.DefaultSuffix = QStringLiteral("txt");
    request.ProposedName = m_content.ProposedName;
    const std::optional<QString> file = ChooseSaveFile(request);
    // A cancelled save dialog writes nothing.
    if (!file)
        return;
    // The trailing LF is added before the replace so the file ends with a line break: "A\nx"
    // becomes "A\r\nx\r\n". Any LF inside an entry is turned into CR LF too.
    QString text = Text() + QLatin1Char('\n');
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // An empty string from SaveWholeFile is taken as success; otherwise its text is put into the
    // error message.
    if (const QString failure = SaveWholeFile(*file, ToCp1251(text)); !failure.isEmpty())
        ShowError(FormatMessage(OwnMessage(651), failure));
}

bool ShowTextList(const TextListContent& content, QWidget* parent)
{
    TfTextList dialog(content, parent);
    // Close, No and Esc all reject, so true comes only from Yes. The dialog lives on the stack and
    // is gone once this returns.
    return dialog.exec() == QDialog::Accepted;
}
