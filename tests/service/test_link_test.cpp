// The link test's three texts and the dispenser command messages against the
// virtual controller.
#include "link/commands.h"
#include "service/dispenser_commands.h"
#include "service/link_test.h"
#include "support/demo_link.h"
#include "support/recording_progress.h"

#include <gtest/gtest.h>

namespace {
// Fixture on DemoLinkTest: the dispenser commands go through the base fixture's Engine, and
// Context passes those commands, the recording progress and its cancel flag to the service jobs.
class ServiceToolsTest : public DemoLinkTest
{
protected:
    DeviceCommands Commands {Engine};
    RecordingProgress Progress;
    // Members are built in the order they are declared, so Context must stay below Commands and
    // Progress: it binds to both, and placed above them it would bind to members not yet
    // constructed.
    JobContext Context {.Commands = Commands, .Progress = Progress, .Cancel = Progress.Cancel};
};
} // namespace

TEST_F(ServiceToolsTest, LinkTestTextsFromTheStatusCode)
{
    // Link, Lifted and Status are written into the simulated dispenser; Connect, Red, StatusText
    // and Nozzle are the texts and colour the outcome must show.
    struct Row { bool Link; bool Lifted; int Status; const char* Connect; bool Red; const char* StatusText; const char* Nozzle; };
    const Row rows[] = {
        // Status 02: link, nozzle in place, an unknown dispenser status.
        {true, false, 2, "Связь контроллера с ТРК есть (адрес 5)", false, "Неизвестный статус: код 2", "Кран установлен"},
        // Status 31: no link, nozzle lifted, ready to start.
        {false, true, 1, "Связи контроллера с ТРК нет (адрес 5)", true, "Готовность к пуску", "Кран снят"},
    };
    // Each row rewrites dispenser 5's state before its run, so the second row's state fully
    // replaces the first one's.
    for (const Row& row : rows) {
        Sim().WithState([&](SimState& s) {
            SimDispenser& d = s.Dispensers.At(5);
            d.Link = row.Link;
            d.NozzleLifted = row.Lifted;
            d.Status = row.Status;
        });
        // The address given here is the one that appears inside the expected Connect text, "(адрес
        // 5)".
        const LinkTestOutcome outcome = RunLinkTest(Context, 5);
        EXPECT_EQ(outcome.Result, Results::Ok);
        EXPECT_EQ(outcome.Connect, QString::fromUtf8(row.Connect));
        EXPECT_EQ(outcome.ConnectRed, row.Red);
        EXPECT_EQ(outcome.Status, QString::fromUtf8(row.StatusText));
        EXPECT_EQ(outcome.Nozzle, QString::fromUtf8(row.Nozzle));
        EXPECT_EQ(outcome.Message, QStringLiteral("Тест связи выполнен"));
    }
    // Only the last request is checked: the second row's frame to address 5 with command 'T' and
    // all-zero fields.
    EXPECT_EQ(Sim().Requests().back(), BuildFrame(5, 'T', "000000", "000000", "00", "00"));
}

TEST_F(ServiceToolsTest, LinkTestFailureClearsStatusAndNozzle)
{
    // With the simulator silent, the job gets NoReply; the connect text becomes the failure text
    // in red, while status and nozzle stay empty rather than keeping older texts.
    SetFaults([](SimFaults& f) { f.Silent = true; });
    const LinkTestOutcome outcome = RunLinkTest(Context, 5);
    EXPECT_EQ(outcome.Result, Results::NoReply);
    EXPECT_EQ(outcome.Connect, QStringLiteral("Устройство не отвечает"));
    EXPECT_TRUE(outcome.ConnectRed);
    EXPECT_TRUE(outcome.Status.isEmpty());
    EXPECT_TRUE(outcome.Nozzle.isEmpty());
    EXPECT_EQ(outcome.Message, outcome.Connect);
}

TEST_F(ServiceToolsTest, DispenserCommandOutcomes)
{
    // A 60-second run keeps the command executing, so only the callback's cancel can end it.
    Sim().WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 60000; });
    // The first command runs until it is interrupted: state 3.
    int polls = 0;
    const ExchangeResult interrupted = Commands.SendLightCommand(
        DispenserCommandAddress, '5', true, false, [&](int, bool& cancel) { cancel = ++polls == 2; });
    EXPECT_EQ(interrupted, Results::CommandStateOf(3));
    CommandMessage message = LightCommandMessage(interrupted);
    EXPECT_EQ(message.Text, QStringLiteral("команда выполнена с ошибкой (или отменена), готов принять команду"));
    EXPECT_TRUE(message.Error);
    EXPECT_EQ(Sim().Requests().back(), BuildFrame(1, ':', "0", "0", "00", "99"));

    int state = -1;
    ASSERT_EQ(Commands.RequestCommandStatus(DispenserCommandAddress, state), Results::Ok);
    // The same state text as the light command, but from a successful status request it is not
    // flagged as an error, unlike LightCommandMessage for state 3.
    message = CommandStateMessage(Results::Ok, state);
    EXPECT_EQ(message.Text, QStringLiteral("команда выполнена с ошибкой (или отменена), готов принять команду"));
    EXPECT_FALSE(message.Error);

    // A command still executing: 15, and nothing else is sent.
    Commands.SendLightCommand(DispenserCommandAddress, '0', true, false, [](int, bool& cancel) { cancel = true; });
    // State 1 marks the controller as still executing a command, which the next send must see.
    Sim().WithState([](SimState& s) { s.Dispensers.At(1).CommandState = 1; });
    // Clearing here makes the size check below count only the frames of the next send.
    Sim().ClearRequests();
    // With a command still executing, the send stops after a single request and returns NotReady.
    const ExchangeResult busy = Commands.SendLightCommand(DispenserCommandAddress, '0', false, false, {});
    EXPECT_EQ(busy, Results::NotReady);
    EXPECT_EQ(Sim().Requests().size(), 1u);
    EXPECT_EQ(LightCommandMessage(busy).Text,
              QStringLiteral("Контроллер не готов к настройке (идет отпуск или выполнен вход в меню)"));

    // Message is a language-table index; each result must map to that text and to its error flag.
    struct Row { ExchangeResult Result; int Message; bool Error; };
    const Row rows[] = {{Results::Ok, 192, false},
                        {Results::CommandStateOf(2), 192, false},
                        {Results::Cancelled, 218, true},
                        {Results::NoReply, 112, true}};
    for (const Row& row : rows) {
        EXPECT_EQ(LightCommandMessage(row.Result).Text, LangString(row.Message)) << ResultCode(row.Result);
        EXPECT_EQ(LightCommandMessage(row.Result).Error, row.Error) << ResultCode(row.Result);
    }
    EXPECT_EQ(CommandStateMessage(Results::Ok, 0).Text, QStringLiteral("нет команды, готов принять команду"));
    // A failed status request is flagged as an error whatever state value it carries.
    EXPECT_TRUE(CommandStateMessage(Results::NoReply, 0).Error);
}
