/*
 * A modal dialog that reads or writes one parameter at any address and code the engineer types,
 * working directly through the session's commands rather than through the catalogue. RawValueEdit
 * holds the new value and lets through only digits and keys that type no printable character. Read
 * and write both report into the status panel through ShowStatus, whose colour shows the tone. A
 * non-empty message starts a two-second timer that clears the panel back to normal. keyPressEvent
 * sends Enter to the action of the focused field instead of letting it close the dialog.
 */
#include "ui/params/rparam_dialog.h"

#include "base/lang_table.h"
#include "link/commands.h"
#include "link/rate_follow.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"
#include "session/session.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Every address the link can reach and every code a field can carry.
constexpr int MaxAddress = 127;
constexpr int MaxCode = 999999;
} // namespace

RawValueEdit::RawValueEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void RawValueEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text().toUpper();
    // A key counts as a character only when it yields exactly one printable symbol. Editing keys,
    // arrows and control shortcuts such as Ctrl+C yield none or an unprintable one, so they reach
    // QLineEdit untouched. Thus "7" and Backspace pass, while "-" or "a" are swallowed.
    const bool character = text.size() == 1 && text[0].isPrint();
    if (!character || (text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept(); // any other character is dropped
}

TfRParam::TfRParam(Session& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("fRParam"));
    setWindowTitle(QStringLiteral("Произвольный параметр"));
    setModal(true);

    auto* addressLabel = new QLabel(QStringLiteral("Сетевой адрес"), this);
    addressLabel->setObjectName(QStringLiteral("Label1"));
    m_address = new QSpinBox(this);
    m_address->setObjectName(QStringLiteral("SpinEdit1"));
    m_address->setRange(0, MaxAddress);
    auto* codeLabel = new QLabel(QStringLiteral("Код параметра"), this);
    codeLabel->setObjectName(QStringLiteral("Label2"));
    m_code = new QSpinBox(this);
    m_code->setObjectName(QStringLiteral("SpinEdit2"));
    m_code->setRange(0, MaxCode);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("Edit1"));
    m_value->setReadOnly(true);
    // Read-only: Tab passes it by; a click still lets the value be copied.
    m_value->setFocusPolicy(Qt::ClickFocus);
    m_value->setBackgroundRole(QPalette::Window);
    QPalette panel = m_value->palette();
    // The field's base takes the window colour, so the read-only value looks like part of the
    // panel rather than an input.
    panel.setColor(QPalette::Base, panel.color(QPalette::Window));
    m_value->setPalette(panel);
    auto* read = new QPushButton(QStringLiteral("Считать"), this);
    read->setObjectName(QStringLiteral("BitBtn1"));
    // With auto-default off, a focused button does not become the dialog's default, so Enter
    // reaches keyPressEvent instead of clicking it.
    read->setAutoDefault(false);
    m_newValue = new RawValueEdit(this);
    m_newValue->setObjectName(QStringLiteral("Edit2"));
    m_newValue->setMaxLength(6);
    auto* write = new QPushButton(QStringLiteral("Записать"), this);
    write->setObjectName(QStringLiteral("BitBtn2"));
    write->setAutoDefault(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);
    m_status->setAutoFillBackground(true);
    m_status->setMinimumHeight(20);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // This interval is how long a non-empty status message stays before the timeout clears it.
    m_timer->setInterval(2000);

    auto* grid = new QGridLayout;
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(m_address, 0, 1);
    grid->addWidget(codeLabel, 1, 0);
    grid->addWidget(m_code, 1, 1);
    grid->addWidget(m_value, 2, 0);
    grid->addWidget(read, 2, 1);
    grid->addWidget(m_newValue, 3, 0);
    grid->addWidget(write, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_status);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(read, &QPushButton::clicked, this, &TfRParam::ReadValue);
    connect(write, &QPushButton::clicked, this, &TfRParam::WriteValue);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timer->stop();
        ShowStatus(QString(), Tone::Normal);
    });
}

QString TfRParam::StatusText() const
{
    return m_status->text();
}

void TfRParam::ShowStatus(const QString& text, Tone tone)
{
    QPalette palette = m_status->palette();
    const QPalette normal = this->palette();
    QColor colour = normal.color(QPalette::Window);
    // Colour applies only to a message. Empty text always restores the window colour whatever the
    // tone, which is how the timer's clear resets a yellow or red panel.
    if (!text.isEmpty() && tone == Tone::Warning)
        colour = QColor(255, 255, 0);
    else if (!text.isEmpty() && tone == Tone::Error)
        colour = QColor(255, 0, 0);
    palette.setColor(QPalette::Window, colour);
    m_status->setPalette(palette);
    m_status->setText(text);
    if (!text.isEmpty())
        m_timer->start(); // restarts a running interval
}

void TfRParam::ReadValue()
{
    const int address = m_address->value();
    const int code = m_code->value();
    // The password code is refused with a warning before anything is sent on the line.
    if (code == PasswordCode) {
        ShowStatus(LangString(159), Tone::Warning);
        return;
    }
    QString value;
    const ExchangeResult result = m_session.Commands().ReadParam(address, code, value, false, true);
    if (result != Results::Ok) {
        ShowStatus(m_session.Commands().ResultText(result), Tone::Error);
        return;
    }
    ShowStatus(LangString(160), Tone::Normal);
    m_value->setText(value);
}

void TfRParam::WriteValue()
{
    const QString value = TrimBlanks(m_newValue->text());
    // Text made only of blanks counts as empty: the warning is shown and no exchange takes place.
    if (value.isEmpty()) {
        ShowStatus(LangString(161), Tone::Warning);
        return;
    }
    const ExchangeResult result =
        m_session.Commands().WriteParam(m_address->value(), m_code->value(), value, QString(), true, false);
    // A new line rate (code 42 at the controller's own address) is followed
    // as every write of it is; why the port cannot follow is what the
    // engineer must see, as nothing more is heard until it does.
    const QString rateRefused =
        FollowWrittenRate(m_session.CurrentPort(), m_address->value(), m_code->value(), value, result);
    // FollowWrittenRate has already run with the result passed in, whether or not the write
    // succeeded. An exchange error is reported first, then a refused rate, and success only when
    // both are clean.
    if (result != Results::Ok)
        ShowStatus(m_session.Commands().ResultText(result, value), Tone::Error);
    else if (!rateRefused.isEmpty())
        ShowStatus(rateRefused, Tone::Error);
    else
        ShowStatus(LangString(27), Tone::Normal);
}

void TfRParam::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Enter never closes the dialog: in a field it does the field's own
    // action. The address and the code are typed to read; the new value is
    // typed to write it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QWidget* field = focusWidget();
        // A spin box keeps focus on its inner line edit, so a field matches when it is the box
        // itself or contains the focused widget. With no focus widget, nothing matches.
        const auto in = [field](const QWidget* box) { return field && (field == box || box->isAncestorOf(field)); };
        if (in(m_newValue))
            WriteValue();
        else if (in(m_address) || in(m_code))
            ReadValue();
        // Enter anywhere else, such as on the read-only value or a button, is consumed and does
        // nothing.
        return;
    }
    QDialog::keyPressEvent(event);
}
