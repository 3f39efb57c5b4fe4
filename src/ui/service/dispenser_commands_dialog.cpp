/*
 * Builds the dispenser commands dialog and runs its commands. Each lighting button sends one
 * broadcast command through the window job runner, with its outcome kept off the main window.
 * SendCommand sets m_running and disables the command and state buttons; the completion callback
 * reverses both and shows the outcome on the dialog's own status bar. The interrupt button and
 * Escape only request cancellation of that job. The state request is a direct exchange outside the
 * runner and is refused while a command runs.
 */
#include "ui/service/dispenser_commands_dialog.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "link/commands.h"
#include "service/dispenser_commands.h"
#include "session/session.h"
#include "ui/common/job_runner.h"
#include "ui/common/shell_services.h"
#include "ui/common/status_line.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Indexed by a light's Tag, so every tag in LightButtons must lie in 0..3.
const char* const ButtonCaptions[] = {
    "Включить подсветку",
    "Выключить подсветку",
    "Включить освещение",
    "Выключить освещение",
};
} // namespace

TfAztCmds::TfAztCmds(Session& session, ShellServices& shell, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_shell(shell)
    , m_bar(new QStatusBar(this))
    , m_status(new StatusLine(*m_bar))
    , m_getStatus(new QPushButton(QStringLiteral("Запрос статуса"), this))
{
    setObjectName(QStringLiteral("fAztCmds"));
    setWindowTitle(QStringLiteral("Передача команд колонке"));
    setModal(true);
    m_bar->setObjectName(QStringLiteral("StatusBar1"));
    m_bar->setSizeGripEnabled(false);
    // The status line's own clear timer gets its object name here, with the dialog's other
    // objects.
    m_status->ClearTimer().setObjectName(QStringLiteral("Timer1"));

    auto* group = new QGroupBox(QStringLiteral(" Широковещательные команды "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* groupLayout = new QVBoxLayout(group);
    for (const LightButton& light : LightButtons) {
        auto* button = new QPushButton(QString::fromUtf8(ButtonCaptions[light.Tag]), group);
        button->setObjectName(QLatin1String(light.Name));
        button->setProperty("tag", light.Tag);
        button->setAutoDefault(false);
        groupLayout->addWidget(button);
        // Buttons are appended in LightButtons order; SendCommand looks a caption up through
        // m_commandButtons[tag], which matches only while each Tag equals its position.
        m_commandButtons.append(button);
        connect(button, &QPushButton::clicked, this, [this, tag = light.Tag] { SendCommand(tag); });
    }
    m_getStatus->setObjectName(QStringLiteral("bGetStatus"));
    m_getStatus->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Прервать выполнение"), this);
    cancel->setObjectName(QStringLiteral("bCancel"));
    cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_getStatus);
    layout->addWidget(cancel);
    layout->addWidget(m_bar);
    setMinimumWidth(360);

    connect(m_getStatus, &QPushButton::clicked, this, &TfAztCmds::RequestStatus);
    // The command being followed is the job holding the window.
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Outside a command there is no job to cancel, so the press does nothing.
        if (m_running)
            m_shell.JobCancel().Request();
    });
}

void TfAztCmds::ShowCmdStatus(const QString& text, const QColor& colour, bool autoClear)
{
    m_status->ShowStatus(text, colour, autoClear);
}

void TfAztCmds::SetButtonsEnabled(bool enabled)
{
    for (QPushButton* button : m_commandButtons)
        button->setEnabled(enabled);
    m_getStatus->setEnabled(enabled);
}

void TfAztCmds::reject()
{
    // Escape while a command is followed interrupts it; the dialog closes
    // once the command has ended.
    if (m_running) {
        m_shell.JobCancel().Request();
        return;
    }
    QDialog::reject();
}

void TfAztCmds::SendCommand(int tag)
{
    // A tag outside 0..3 would index past LightButtons and the button list, so it is dropped, as
    // is any press while a command runs.
    if (m_running || tag < 0 || tag > 3)
        return;
    const LightButton& light = LightButtons[tag];
    m_running = true;
    // Only the interrupt button works while the command runs: another
    // command or a state request in between would cut into its following.
    SetButtonsEnabled(false);
    // Not auto-cleared, so this line stays up while the command is followed; the final message
    // replaces it.
    ShowCmdStatus(FormatMessage(LangString(217), m_commandButtons[tag]->text()), StatusColour::Info, false);
    // The dialog's status bar tells the outcome; the runner holds the window.
    const WindowJobOptions options {.Where = WindowJobOptions::Display::Own,
                                    .Info = OutcomeShown::Nothing,
                                    .Warning = OutcomeShown::Nothing,
                                    .Error = OutcomeShown::Nothing};
    RunWindowJob(
        m_shell, m_session, options,
        [&](JobContext& context) { return RunLightCommand(context, DispenserCommandAddress, light.Group, light.On); },
        [this](const JobOutcome& outcome) {
            // Cleared before the buttons come back, so a click right after finds the dialog free.
            m_running = false;
            SetButtonsEnabled(true);
            // An error outcome is shown in the error colour, any other in the info colour, and
            // both clear themselves.
            ShowCmdStatus(outcome.Message, outcome.Kind == StatusKind::Error ? StatusColour::Error : StatusColour::Info,
                          true);
        });
}

void TfAztCmds::RequestStatus()
{
    if (m_running)
        return;
    // An out value that the request fills; it starts at 0.
    int state = 0;
    // A direct call, not a job: it does not go through the runner and holds up the dialog until it
    // returns.
    const ExchangeResult result = m_session.Commands().RequestCommandStatus(DispenserCommandAddress, state);
    // The text and its error flag come from the result, the state and the result's own text.
    const CommandMessage message = CommandStateMessage(result, state, m_session.Commands().ResultText(result));
    ShowCmdStatus(message.Text, message.Error ? StatusColour::Error : StatusColour::Info, true);
}
