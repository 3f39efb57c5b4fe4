/*
 * Builds the Censtar adapter dialog: one group per channel, each with an address spin box and read
 * and write buttons, laid out two groups per row, plus buttons that read or write every channel.
 * Every press goes through Run, which refuses a second job while one is under way, disables all
 * buttons and hands the action to the window job runner; its completion callback enables them
 * again. A successful outcome with an address of 1 or more is put into the channel's edit and
 * marked green through the "read" property, and a later change of the value clears that mark.
 * Writes are first checked by AddressesKnown, and writing all channels also needs a yes from the
 * engineer.
 */
#include "ui/service/censtar_dialog.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "session/session.h"
#include "ui/common/job_runner.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/shell_services.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QColor ReadColour {0, 255, 0}; // lime: the address came from the adapter
// The value of an address edit while no address is known for its channel:
// it shows a dash, never an address that was not read nor typed.
constexpr int AddressUnknown = 0;
} // namespace

TfCenstar::TfCenstar(Session& session, ShellServices& shell, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("fCenstar"));
    setWindowTitle(QStringLiteral("Работа с Viviri M-30 (Censtar)"));
    setModal(true);

    auto* channels = new QGridLayout;
    for (int channel = 1; channel <= CenstarChannelCount; ++channel) {
        auto* group = new QGroupBox(QStringLiteral(" Канал %1 ").arg(channel), this);
        group->setObjectName(QStringLiteral("GroupBox%1").arg(channel));
        auto* edit = new QSpinBox(group);
        edit->setObjectName(QStringLiteral("seAddr%1").arg(channel));
        // The range starts at AddressUnknown, and a spin box shows its special value text at its
        // minimum, so the dash stands for 0 and real addresses run from 1 to CenstarAddressMax.
        edit->setRange(AddressUnknown, CenstarAddressMax);
        edit->setSpecialValueText(QStringLiteral("—"));
        edit->setValue(AddressUnknown);
        edit->setAutoFillBackground(true);
        // Channels are numbered from 1 and the array from 0, so every lookup below uses channel -
        // 1.
        m_addresses[channel - 1] = edit;
        auto* label = new QLabel(QStringLiteral("Адрес"), group);
        label->setObjectName(QStringLiteral("lAddr%1").arg(channel));
        label->setBuddy(edit);
        auto* read = new QPushButton(QStringLiteral("Считать"), group);
        read->setObjectName(QStringLiteral("bbRead%1").arg(channel));
        read->setProperty("tag", channel);
        auto* write = new QPushButton(QStringLiteral("Записать"), group);
        write->setObjectName(QStringLiteral("bbWrite%1").arg(channel));
        write->setProperty("tag", channel);
        for (QPushButton* button : {read, write}) {
            // Not auto-default, so Enter in an address edit does not press a read or write button
            // that last had focus.
            button->setAutoDefault(false);
            m_buttons.append(button);
        }
        auto* row = new QHBoxLayout(group);
        row->addWidget(label);
        row->addWidget(edit);
        row->addWidget(read);
        row->addWidget(write);
        // Two groups per row: channel 3 goes to row 1, column 0, and channel 6 to row 2, column 1.
        channels->addWidget(group, (channel - 1) / 2, (channel - 1) % 2);

        connect(read, &QPushButton::clicked, this, [this, channel] { ReadOne(channel); });
        connect(write, &QPushButton::clicked, this, [this, channel] { WriteOne(channel); });
        // A typed address is no longer the one read.
        connect(edit, &QSpinBox::valueChanged, this, [this, channel] { SetMarked(channel, false); });
    }
    auto* readAll = new QPushButton(QStringLiteral("Чтение всех каналов"), this);
    readAll->setObjectName(QStringLiteral("bbReadAll"));
    auto* writeAll = new QPushButton(QStringLiteral("Запись всех каналов"), this);
    writeAll->setObjectName(QStringLiteral("bbWriteAll"));
    for (QPushButton* button : {readAll, writeAll}) {
        button->setAutoDefault(false);
        m_buttons.append(button);
    }
    auto* allRow = new QHBoxLayout;
    allRow->addStretch(1);
    allRow->addWidget(readAll);
    allRow->addWidget(writeAll);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(channels);
    layout->addLayout(allRow);

    connect(readAll, &QPushButton::clicked, this, &TfCenstar::ReadAll);
    connect(writeAll, &QPushButton::clicked, this, &TfCenstar::WriteAll);
}

bool TfCenstar::ShownAsRead(int channel) const
{
    // The mark is a dynamic property that SetMarked sets together with the background, so this and
    // the colour agree; an edit never marked reads false.
    return m_addresses[channel - 1]->property("read").toBool();
}

void TfCenstar::SetMarked(int channel, bool read)
{
    QSpinBox& edit = *m_addresses[channel - 1];
    edit.setProperty("read", read);
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, read ? ReadColour : QColor(Qt::white));
    edit.setPalette(palette);
}

void TfCenstar::ShowOutcome(int channel, const ChannelOutcome& outcome)
{
    // A failed exchange or an address below 1 leaves the edit and its mark as they were.
    if (outcome.Result != Results::Ok || outcome.Address < 1)
        return;
    // setValue fires valueChanged when the value differs, and its handler clears the mark, so the
    // mark must be set after this line.
    m_addresses[channel - 1]->setValue(outcome.Address);
    SetMarked(channel, true);
}

bool TfCenstar::AddressesKnown(const QList<int>& channels)
{
    QStringList unknown;
    // An edit still at 0 shows the dash and counts as unknown.
    for (const int channel : channels)
        if (m_addresses[channel - 1]->value() == AddressUnknown)
            unknown.append(QString::number(channel));
    if (unknown.isEmpty())
        return true;
    // An address never read nor typed is no address of the engineer's: it
    // is not written, and the engineer is told which channel lacks one.
    const QString message = channels.size() == 1 ? FormatMessage(OwnMessage(792), unknown.first())
                                                  : FormatMessage(OwnMessage(793), unknown.join(QStringLiteral(", ")));
    // Example: checking all channels with 2 and 5 at the dash gives message 793 with "2, 5"; a
    // check of one channel uses message 792 with that channel's number.
    m_shell.ShowStatus(message, StatusColour::Error, true);
    return false;
}

bool TfCenstar::ConfirmWriteAll()
{
    QList<int> channels;
    for (int channel = 1; channel <= CenstarChannelCount; ++channel)
        channels.append(channel);
    if (!AddressesKnown(channels))
        return false;
    // Each channel adds a line: channel 3 with address 17 adds LangString(73), a space, then "3:
    // 17".
    QString question = OwnMessage(794);
    for (const int channel : channels)
        question += QStringLiteral("\r\n") + LangString(73) + QLatin1Char(' ') + QString::number(channel) + QStringLiteral(": ")
                    + QString::number(m_addresses[channel - 1]->value());
    return AskYesNo(question);
}

void TfCenstar::reject()
{
    // While a job runs the dialog ignores reject, so Escape does not close it; it can close only
    // once Run's completion callback has cleared m_running.
    if (!m_running)
        QDialog::reject();
}

namespace {
// The outcome of a single channel's read or write, as the status line shows it.
JobOutcome ChannelJobOutcome(const ChannelOutcome& outcome, bool reading)
{
    JobOutcome shown;
    bool error = false;
    // ChannelMessage sets error through its third argument; that flag alone picks Error over Info,
    // while the result is copied unchanged.
    shown.Message = ChannelMessage(outcome, reading, error);
    shown.Result = outcome.Result;
    shown.Kind = error ? StatusKind::Error : StatusKind::Info;
    return shown;
}
} // namespace

template <typename Action>
void TfCenstar::Run(Action&& action)
{
    // A second action while one runs is dropped, not queued.
    if (m_running)
        return;
    m_running = true;
    for (QPushButton* button : m_buttons)
        button->setEnabled(false);
    RunWindowJob(
        m_shell, m_session, {.Where = WindowJobOptions::Display::None},
        [&](JobContext& context) -> JobOutcome { return action(context); },
        [this](const JobOutcome&) {
            // The completion callback is the only place that undoes Run's setup, so m_running
            // stays true until the runner calls it.
            for (QPushButton* button : m_buttons)
                button->setEnabled(true);
            m_running = false;
        });
}

void TfCenstar::ReadOne(int channel)
{
    Run([&](JobContext&) {
        const ChannelOutcome outcome = m_session.Censtar().ReadChannel(channel);
        // The edit is updated inside the action, before the job's outcome is returned.
        ShowOutcome(channel, outcome);
        return ChannelJobOutcome(outcome, true);
    });
}

void TfCenstar::WriteOne(int channel)
{
    // A channel at the dash is refused with a status message, and no job starts.
    if (!AddressesKnown({channel}))
        return;
    Run([&](JobContext&) {
        const ChannelOutcome outcome = m_session.Censtar().WriteChannel(channel, m_addresses[channel - 1]->value());
        ShowOutcome(channel, outcome);
        return ChannelJobOutcome(outcome, false);
    });
}

void TfCenstar::ReadAll()
{
    Run([&](JobContext& context) {
        // run.Done counts the channels handled from channel 1 on; only their outcomes are shown,
        // so channels past Done keep their values and marks.
        const ChannelRun run = m_session.Censtar().ReadAll(context);
        for (int channel = 1; channel <= run.Done; ++channel)
            ShowOutcome(channel, run.Channels[channel - 1]);
        return run;
    });
}

void TfCenstar::WriteAll()
{
    // ConfirmWriteAll checks every address, then asks; if either fails nothing starts.
    if (!ConfirmWriteAll())
        return;
    Run([&](JobContext& context) {
        // Copied from the edits into channel order, index channel - 1, when the action runs.
        std::array<int, CenstarChannelCount> addresses {};
        for (int channel = 1; channel <= CenstarChannelCount; ++channel)
            addresses[channel - 1] = m_addresses[channel - 1]->value();
        const ChannelRun run = m_session.Censtar().WriteAll(addresses, context);
        for (int channel = 1; channel <= run.Done; ++channel)
            ShowOutcome(channel, run.Channels[channel - 1]);
        return run;
    });
}
