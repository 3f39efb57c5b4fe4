// The command set against the virtual controller: what goes out on the wire,
// byte for byte where the behaviour lives in it, and what comes back.
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/text1251.h"
#include "link/commands.h"
#include "link/exchange.h"
#include "sim/demo_port.h"
#include "support/demo_link.h"

#include <QCoreApplication>
#include <QLocale>

#include <optional>

#include <gtest/gtest.h>

namespace {
// Builds the expected request through the same BuildFrame the commands use, so tests compare whole
// frames byte for byte. Fields 3 and 4 default to "00", which most requests in this file carry.
QByteArray Frame(int address, char command, const QByteArray& f1, const QByteArray& f2,
                 const QByteArray& f3 = "00", const QByteArray& f4 = "00")
{
    // The address is narrowed to std::uint8_t. The addresses used here run from 0 to 9, so nothing
    // is cut off.
    return BuildFrame(std::uint8_t(address), command, f1, f2, f3, f4);
}

// Fixture on DemoLinkTest, which supplies the Engine, Sim(), Port, Log and SetFaults used below.
class CommandsTest : public DemoLinkTest
{
protected:
    // Every request the simulator has received so far, in order. Tests call Sim().ClearRequests()
    // to start a fresh list.
    std::vector<QByteArray> Sent() { return Sim().Requests(); }

    // One DeviceCommands over the fixture's Engine for the whole test. Its write password and
    // password state carry across calls, and several tests rely on that: they enter a password
    // once and then write more than once.
    DeviceCommands Commands {Engine};
};
} // namespace

TEST_F(CommandsTest, ReadParamFormatsTheValueAndLogsItsHeader)
{
    QString value;
    // The fourth argument asks for display text instead of the raw six digits. The log starts with
    // an empty "| " line, then the header.
    ASSERT_EQ(Commands.ReadParam(0, 33, value, true, false), Results::Ok);
    EXPECT_EQ(value, QStringLiteral("2 / 2"));
    EXPECT_EQ(Log.Lines.mid(0, 2), QStringList({QStringLiteral("| "), QStringLiteral("| ----- Чтение параметра -----")}));
    // A side parameter goes to the side number given, a device one from code 5 on to 0.
    ASSERT_EQ(Commands.ReadParam(3, 22, value, false, false), Results::Ok);
    ASSERT_EQ(Commands.ReadParam(3, 12, value, false, false), Results::Ok);
    // Field 2 of a read is "0" here but "000000" in the ReadParamSending test. Both expectations
    // pass, so BuildFrame fills every field with leading zeros to six characters.
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(0, 'A', "33", "0"), Frame(3, 'A', "22", "0"), Frame(0, 'A', "12", "0")}));
}

TEST_F(CommandsTest, ReadParam47FallsBackTo26)
{
    // The simulator no longer knows code 47, so the command must try 26 on its own.
    Sim().ForgetParam(47);
    Sim().SetParamValue(0, 26, "1");
    QString value;
    ASSERT_EQ(Commands.ReadParam(0, 47, value, false, false), Results::Ok);
    // The raw value "1" comes back as the six-digit field "000001", because no display text was
    // asked for.
    EXPECT_EQ(value, QStringLiteral("000001"));
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(0, 'A', "47", "0"), Frame(0, 'A', "26", "0")}));
}

TEST_F(CommandsTest, ReadParamBelow5RetriesAtAddress0)
{
    // Address 5 stops answering while address 0 still does. This is what triggers the second
    // attempt for codes below 5.
    SetFaults([](SimFaults& f) { f.SilentAddress = 5; });
    QString value;
    // Ok even though address 5 was silent: the retry at address 0 answered. The frames below show
    // the order: 5 first, then 0.
    ASSERT_EQ(Commands.ReadParam(5, 3, value, false, false), Results::Ok);
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(5, 'A', "3", "0"), Frame(0, 'A', "3", "0")}));
    // The controller's own address lacking the code says nothing of the
    // hose: the read failed on the line, it is not "no such parameter".
    Sim().ForgetParam(3);
    Sim().ClearRequests();
    EXPECT_EQ(Commands.ReadParam(5, 3, value, false, false), Results::NoReply);
    // A failed read empties the output instead of leaving an older value in it.
    EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(5, 'A', "3", "0"), Frame(0, 'A', "3", "0")}));
    // A password that gets no answer ends a write at once.
    Sim().ClearRequests();
    Commands.EnterWritePassword(QStringLiteral("1234"));
    EXPECT_EQ(Commands.WriteParam(5, 3, QStringLiteral("1"), {}, false, false), Results::NoReply);
    // Only the password frame went out. The silent password is neither retried at address 0 nor
    // followed by the write frame.
    EXPECT_EQ(Sent().size(), 1u);
    // From code 5 on there is no second attempt.
    Sim().ClearRequests();
    EXPECT_EQ(Commands.ReadParam(5, 22, value, false, true), Results::NoReply);
    EXPECT_EQ(Sent().size(), 1u);
}

// Each fault maps to its own result. Code 999 is unknown, so it gives NoSuchParameter. A wrong
// checksum gives BadCheck. A reply from the wrong address gives BadReply.
TEST_F(CommandsTest, ReadParamResults)
{
    QString value;
    EXPECT_EQ(Commands.ReadParam(0, 999, value, false, false), Results::NoSuchParameter);
    SetFaults([](SimFaults& f) { f.WrongCheck = true; });
    EXPECT_EQ(Commands.ReadParam(0, 12, value, false, false), Results::BadCheck);
    // The lambda clears WrongCheck itself, so that only the address fault is in play for this
    // call.
    SetFaults([](SimFaults& f) { f.WrongCheck = false; f.WrongAddress = true; });
    EXPECT_EQ(Commands.ReadParam(0, 12, value, false, false), Results::BadReply);
}

TEST_F(CommandsTest, ReadParamGives105WhenTheValueHasNoDisplayText)
{
    // Option 10 of a list of ten: no text to show.
    Sim().SetParamValue(0, 7, "10");
    QString value;
    // Asking for display text of option 10 fails as BadData (105 in the result table) and leaves
    // the value empty.
    EXPECT_EQ(Commands.ReadParam(0, 7, value, true, false), Results::BadData);
    EXPECT_TRUE(value.isEmpty());
    // The raw value itself is fine.
    ASSERT_EQ(Commands.ReadParam(0, 7, value, false, false), Results::Ok);
    // The same stored value read raw is the zero-filled "000010".
    EXPECT_EQ(value, QStringLiteral("000010"));
    Sim().SetParamValue(0, 7, "9");
    ASSERT_EQ(Commands.ReadParam(0, 7, value, true, false), Results::Ok);
    EXPECT_EQ(value, QStringLiteral("автомат."));
}

TEST_F(CommandsTest, AReplyForAnotherParameterIsNotTaken)
{
    // Every reply now names a code other than the one requested.
    SetFaults([](SimFaults& f) { f.WrongParamCode = true; });
    Commands.EnterWritePassword(QStringLiteral("1234"));
    QString value = QStringLiteral("kept");
    std::uint8_t count = 0;
    EXPECT_EQ(Commands.ReadParam(0, 12, value, false, false), Results::BadReply);
    EXPECT_EQ(Commands.ReadSideHoseCount(1, count), Results::BadReply);
    // A failed hose-count read sets the count to 255 instead of leaving the 0 it held.
    EXPECT_EQ(count, 255);
    // A write whose reply names another code is not confirmed, even when
    // the controller reports no error.
    EXPECT_EQ(Commands.WriteParam(0, 12, QStringLiteral("30"), {}, false, false), Results::WriteIncomplete);
    EXPECT_EQ(Commands.WriteSideAddress(1, 7), Results::WriteIncomplete);
}

TEST_F(CommandsTest, WriteSendsThePasswordBeforeEveryWrite)
{
    ASSERT_EQ(Commands.EnterWritePassword(QStringLiteral("1234")), PasswordEntry::Accepted);
    ASSERT_EQ(Commands.WriteParam(0, 12, QStringLiteral("30"), {}, false, false), Results::Ok);
    ASSERT_EQ(Commands.WriteParam(0, 36, QStringLiteral("5"), {}, false, false), Results::Ok);
    // Each write is preceded by its own 'A' request for code 500 with the password in field 2. Two
    // writes therefore send four frames, even though the password was already entered and
    // accepted.
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(0, 'A', "500", "1234"), Frame(0, 'B', "12", "30"),
                                               Frame(0, 'A', "500", "1234"), Frame(0, 'B', "36", "5")}));
    // The simulator stores the written "30" in its six-digit form.
    EXPECT_EQ(Sim().ParamValue(0, 12), "000030");
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("| ----- Отправка пароля -----")));
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("| ----- Запись параметра -----")));
}

// Writing parameter 500 changes the password the controller asks for: the
// old one opens no write any more, the new one does; each confirmation is
// the request's own bytes.
TEST_F(CommandsTest, ANewPasswordIsTheOneTheControllerAsksForNext)
{
    // The password passed to the call opens this write. The write itself sets the controller's
    // password to 4321.
    ASSERT_EQ(Commands.WriteParam(0, 500, QStringLiteral("4321"), QStringLiteral("1234"), false, false), Results::Ok);
    EXPECT_EQ(Commands.WriteParam(0, 36, QStringLiteral("5"), QStringLiteral("1234"), false, false), Results::WrongPassword);
    EXPECT_EQ(Commands.WriteParam(0, 36, QStringLiteral("5"), QStringLiteral("4321"), false, false), Results::Ok);
    EXPECT_EQ(Sim().ParamValue(0, 36), QByteArray("000005"));
    // The old password can no longer even write code 500 back. The change holds until a write with
    // 4321 undoes it.
    EXPECT_EQ(Commands.WriteParam(0, 500, QStringLiteral("1"), QStringLiteral("1234"), false, false), Results::WrongPassword);
}

TEST_F(CommandsTest, WriteWithoutPasswordAsksAndGives16WhenNoneIsEntered)
{
    int asked = 0;
    Commands.SetPasswordPrompt([&] { ++asked; });
    // With no password in the run and none given, the prompt runs once. The result is NoPassword
    // (16 in the result table), and nothing reaches the line.
    EXPECT_EQ(Commands.WriteParam(0, 12, QStringLiteral("30"), {}, false, false), Results::NoPassword);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Sent().empty());

    // A prompt that enters a password lets the same write go on with it. No second WriteParam call
    // is needed.
    Commands.SetPasswordPrompt([&] { Commands.EnterWritePassword(QStringLiteral("1234")); });
    EXPECT_EQ(Commands.WriteParam(0, 12, QStringLiteral("30"), {}, false, false), Results::Ok);
    // A password given to the call wins over the one of the run.
    EXPECT_EQ(Commands.WriteParam(0, 12, QStringLiteral("31"), QStringLiteral("999"), false, false), Results::WrongPassword);
}

// A password of the run that the controller refuses is not kept: it is
// forgotten, asked for once more, and the write goes out once more with the
// answer. A password given to the call is never asked again.
TEST_F(CommandsTest, ARefusedPasswordIsForgottenAndAskedForOnce)
{
    struct Row
    {
        const char* Name;
        QString Stored;               // the run's password before the write
        QString Given;                // the password given to the call
        bool Prompt;                  // a password prompt is installed
        std::optional<QString> Answer; // the prompt's answer (nullopt: cancelled)
        // The result WriteParam must return for this row.
        ExchangeResult Result;
        // How many times the prompt must run during the write.
        int Asked;
        // The full list of frames the write must send, password requests included.
        std::vector<QByteArray> Sent;
        QString After;                // the run's password after the write
        PasswordState State;
    };
    // The write frame every row sends. After a refused password it is sent again in the same form.
    const QByteArray b12 = Frame(0, 'B', "12", "30");
    // Row 2 traced: "99" goes out, then the write, which the controller refuses. The password is
    // forgotten and the prompt answers 1234. The password frame and the write go out again, so
    // four frames in all, ending Accepted. In row 3 the second answer is refused as well, and
    // nothing is asked a third time.
    const Row rows[] = {
        {"right password, not asked", "1234", {}, true, {}, Results::Ok, 0, {Frame(0, 'A', "500", "1234"), b12}, "1234",
         PasswordState::Accepted},
        {"refused, the right one typed", "99", {}, true, QStringLiteral("1234"), Results::Ok, 1,
         {Frame(0, 'A', "500", "99"), b12, Frame(0, 'A', "500", "1234"), b12}, "1234", PasswordState::Accepted},
        {"refused twice: no third ask", "99", {}, true, QStringLiteral("98"), Results::WrongPassword, 1,
         {Frame(0, 'A', "500", "99"), b12, Frame(0, 'A', "500", "98"), b12}, "", PasswordState::None},
        {"refused, the entry cancelled", "99", {}, true, std::nullopt, Results::WrongPassword, 1, {Frame(0, 'A', "500", "99"), b12}, "",
         PasswordState::None},
        {"refused with nobody to ask", "99", {}, false, {}, Results::WrongPassword, 0, {Frame(0, 'A', "500", "99"), b12}, "",
         PasswordState::None},
        {"a given password is not the run's", "1234", QStringLiteral("99"), true, QStringLiteral("1234"), Results::WrongPassword, 0,
         {Frame(0, 'A', "500", "99"), b12}, "1234", PasswordState::Entered},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Sim().ClearRequests();
        // The run's password is cleared first. Retyping the password already accepted keeps the
        // Accepted state, so without this step the state left by the previous row could carry into
        // the next one.
        Commands.EnterWritePassword(QString());
        Commands.EnterWritePassword(row.Stored);
        int asked = 0;
        if (row.Prompt)
            Commands.SetPasswordPrompt([&] {
                ++asked;
                // The entry is told why it asks; the refused password is gone.
                EXPECT_TRUE(Commands.PasswordRefused());
                EXPECT_TRUE(Commands.WritePassword().isEmpty());
                if (row.Answer)
                    Commands.EnterWritePassword(*row.Answer);
            });
        else
            Commands.SetPasswordPrompt({});
        EXPECT_EQ(Commands.WriteParam(0, 12, QStringLiteral("30"), row.Given, false, false), row.Result);
        EXPECT_EQ(asked, row.Asked);
        EXPECT_EQ(Sent(), row.Sent);
        EXPECT_EQ(Commands.WritePassword(), row.After);
        EXPECT_EQ(Commands.WritePasswordState(), row.State);
    }
}

// The padlock's three states: none, entered, taken by the controller. The
// handler hears each change once.
TEST_F(CommandsTest, PasswordStateFollowsEntriesAndWrites)
{
    int changes = 0;
    // Counts every call of the state handler. The handler must fire only on real changes of state.
    Commands.SetPasswordStateHandler([&] { ++changes; });
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::None);
    Commands.EnterWritePassword(QStringLiteral("1234"));
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::Entered);
    ASSERT_EQ(Commands.WriteParam(0, 12, QStringLiteral("30"), {}, false, false), Results::Ok);
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::Accepted);
    // The same password typed again is still the one taken; another is not.
    Commands.EnterWritePassword(QStringLiteral("1234"));
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::Accepted);
    // The two changes so far are None to Entered, then Entered to Accepted. Retyping 1234 changed
    // nothing.
    EXPECT_EQ(changes, 2);
    // A write that fails for another reason leaves the state as it is.
    EXPECT_EQ(Commands.WriteParam(0, 15, QStringLiteral("1"), {}, false, false), Results::ReadOnly);
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::Accepted);
    Commands.EnterWritePassword(QStringLiteral("4321"));
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::Entered);
    // 1234 typed after 4321 is Entered, not Accepted again. The change count confirms that this
    // entry fired no handler call.
    Commands.EnterWritePassword(QStringLiteral("1234"));
    // Writing the password parameter leaves the controller asking for the
    // new value: the password of the run is not the one it takes now.
    ASSERT_EQ(Commands.WriteParam(0, 500, QStringLiteral("4321"), {}, false, false), Results::Ok);
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::Entered);
    Commands.EnterWritePassword(QString());
    EXPECT_EQ(Commands.WritePasswordState(), PasswordState::None);
    EXPECT_EQ(changes, 4);
}

TEST_F(CommandsTest, PasswordEntryRules)
{
    EXPECT_EQ(Commands.EnterWritePassword(QStringLiteral("123456")), PasswordEntry::Accepted);
    // Seven characters are refused as TooLong. The six-character password entered before stays in
    // place.
    EXPECT_EQ(Commands.EnterWritePassword(QStringLiteral("1234567")), PasswordEntry::TooLong);
    EXPECT_EQ(Commands.WritePassword(), QStringLiteral("123456"));
    // Six characters go out as they are.
    Sim().SetPassword("123456");
    ASSERT_EQ(Commands.WriteParam(0, 12, QStringLiteral("7"), {}, false, false), Results::Ok);
    // All six characters fill field 2 exactly.
    EXPECT_EQ(Sent()[0], Frame(0, 'A', "500", "123456"));
    // Entering an empty string reports Cleared and empties the run's password.
    EXPECT_EQ(Commands.EnterWritePassword(QString()), PasswordEntry::Cleared);
    EXPECT_TRUE(Commands.WritePassword().isEmpty());
}

// The password travels in Windows-1251 like every field: a character the
// code page lacks would go out as "?", so such a password is refused as a
// whole and the one of the run stays.
TEST_F(CommandsTest, PasswordEntryRefusesCharactersTheLineCannotCarry)
{
    // A known password is in place first, so the rows can show which entries replace it and which
    // leave it.
    ASSERT_EQ(Commands.EnterWritePassword(QStringLiteral("1234")), PasswordEntry::Accepted);
    // Row 4 holds both faults, seven characters and a character outside the code page. TooLong
    // wins, so length is checked before characters. In row 3 the refusal names the emoji whole,
    // not half of its UTF-16 surrogate pair. The typed "?" in the last row is accepted as an
    // ordinary character.
    const struct { QString Typed; PasswordEntry Entry; QString Refusal; } rows[] = {
        {QStringLiteral("12é4"), PasswordEntry::BadCharacter, QStringLiteral("Символ é нельзя использовать в пароле")},
        {QStringLiteral("a\u4E2Db"), PasswordEntry::BadCharacter, QStringLiteral("Символ \u4E2D нельзя использовать в пароле")},
        {QStringLiteral("1\U0001F600"), PasswordEntry::BadCharacter, QStringLiteral("Символ \U0001F600 нельзя использовать в пароле")},
        {QStringLiteral("1234567é"), PasswordEntry::TooLong, QStringLiteral("Неверная длина пароля")},
        {QStringLiteral("ёЁ№€?"), PasswordEntry::Accepted, QString()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Commands.EnterWritePassword(row.Typed), row.Entry) << row.Typed.toStdString();
        EXPECT_EQ(PasswordRefusal(row.Typed), row.Refusal) << row.Typed.toStdString();
    }
    // Only the last row was accepted, so it is the run's password now. The refused rows between
    // left the one before it in place until then.
    EXPECT_EQ(Commands.WritePassword(), QStringLiteral("ёЁ№€?"));
    // The simulator compares raw bytes, so it gets the password already converted with ToCp1251.
    Sim().SetPassword(ToCp1251(QStringLiteral("ёЁ№€?")));
    ASSERT_EQ(Commands.WriteParam(0, 12, QStringLiteral("7"), {}, false, false), Results::Ok);
    // Field 2 carries the password's Windows-1251 bytes, not UTF-8.
    EXPECT_EQ(Sent()[0], Frame(0, 'A', "500", "\xB8\xA8\xB9\x88?"));
}

TEST_F(CommandsTest, AValueLongerThanSixCharactersIsRefusedBeforeAnythingGoesOut)
{
    int asked = 0;
    Commands.SetPasswordPrompt([&] { ++asked; });
    // The length check comes before any password handling. A seven-character value is refused
    // without the prompt running, whether or not a password is present.
    EXPECT_EQ(Commands.WriteParam(0, 43, QStringLiteral("1234567"), {}, false, false), Results::ValueTooLong);
    Commands.EnterWritePassword(QStringLiteral("1234"));
    EXPECT_EQ(Commands.WriteParam(0, 43, QStringLiteral("1234567"), {}, false, false), Results::ValueTooLong);
    EXPECT_EQ(asked, 0) << "no password is asked for a write that cannot go out";
    EXPECT_TRUE(Sent().empty());
    // Nothing is logged either: not even the write header goes out for a refused value.
    EXPECT_TRUE(Log.Lines.isEmpty());
    // With the value passed as an argument, the message names it. Without one, a shorter text is
    // used.
    EXPECT_EQ(ErrorText(Results::ValueTooLong, QStringLiteral("1234567")), QStringLiteral("Значение 1234567 длиннее 6 символов"));
    EXPECT_EQ(ErrorText(Results::ValueTooLong), QStringLiteral("Значение длиннее 6 символов"));
    IniFile language;
    // A loaded language string replaces the built-in text, and its %s takes the value.
    language.LoadFromBytes("[Strings]\nS225=The value %s is longer than 6 characters\n");
    LoadLanguage(language);
    EXPECT_EQ(ErrorText(Results::ValueTooLong, QStringLiteral("1234567")), QStringLiteral("The value 1234567 is longer than 6 characters"));
    // The built-in Russian texts are restored, so tests that run later see them.
    FillDefaultLangTable();

    // Six characters go out as they are.
    EXPECT_EQ(Commands.WriteParam(0, 43, QStringLiteral("123456"), {}, false, false), Results::Ok);
    EXPECT_EQ(Sent().back(), Frame(0, 'B', "43", "123456"));
}

TEST_F(CommandsTest, WriteEchoMustMatch)
{
    Commands.EnterWritePassword(QStringLiteral("1234"));
    EXPECT_EQ(Commands.WriteParam(0, 12, QStringLiteral("12"), {}, false, false), Results::Ok);
    // The simulator now echoes a value different from the one written. The write is therefore
    // reported WriteIncomplete (106 in the result table) rather than Ok.
    SetFaults([](SimFaults& f) { f.WrongWriteEcho = true; });
    EXPECT_EQ(Commands.WriteParam(0, 12, QStringLiteral("12"), {}, false, false), Results::WriteIncomplete);
}

TEST_F(CommandsTest, Write47RestartsAs26WithAFreshPasswordAtTheSameAddress)
{
    Sim().ForgetParam(47);
    Commands.EnterWritePassword(QStringLiteral("1234"));
    // The address chosen for 47 is kept for 26, which has no entry of its
    // own and would otherwise go to the address given.
    const struct { int Given; bool Direct; int To; } rows[] = {{0, false, 0}, {5, false, 0}, {5, true, 5}};
    for (const auto& row : rows) {
        Sim().ClearRequests();
        EXPECT_EQ(Commands.WriteParam(row.Given, 47, QStringLiteral("1"), {}, row.Direct, false), Results::Ok) << row.Given;
        EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(row.To, 'A', "500", "1234"), Frame(row.To, 'B', "47", "1"),
                                                   Frame(row.To, 'A', "500", "1234"), Frame(row.To, 'B', "26", "1")}))
            << row.Given << (row.Direct ? " direct" : "");
    }
}

TEST_F(CommandsTest, WriteBelow5RetriesAtAddress0)
{
    // The hose takes the password but does not answer the write itself.
    SetFaults([](SimFaults& f) { f.SilentAddress = 5; f.SilentCommand = 'B'; });
    Commands.EnterWritePassword(QStringLiteral("1234"));
    // The second attempt is validated against address 0, whose controller
    // saw no password of its own.
    EXPECT_EQ(Commands.WriteParam(5, 3, QStringLiteral("1"), {}, false, false), Results::WrongPassword);
    // The retry at address 0 is only the 'B' frame, with no password frame of its own. That is why
    // the controller at address 0 refuses it.
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(5, 'A', "500", "1234"), Frame(5, 'B', "3", "1"),
                                               Frame(0, 'B', "3", "1")}));
}

TEST_F(CommandsTest, CenstarChannelWritesAreConfirmedWithZeros)
{
    Commands.EnterWritePassword(QStringLiteral("1234"));
    EXPECT_EQ(Commands.WriteParam(0, 153, QStringLiteral("7"), {}, false, true), Results::Ok);
    EXPECT_EQ(Commands.WriteParam(0, 153, QStringLiteral("7"), {}, false, false), Results::WriteIncomplete);
    // Code 153 is the third of the channels starting at 151, so its value lands in Channels[2].
    EXPECT_EQ(Sim().WithState([](SimState& s) { return s.Censtar.Channels[2]; }), 7);

    // The zero echo covers the six channels 151 to 156 and nothing beside
    // them: codes 150 and 157 must echo the value even with zero echo set.
    Sim().SetParamValue(0, 150, "0");
    Sim().SetParamValue(0, 157, "0");
    const struct { int Code; ExchangeResult Result; } rows[] = {
        {150, Results::Ok}, {151, Results::Ok}, {156, Results::Ok}, {157, Results::Ok},
    };
    // All four codes are Ok. Inside 151 to 156 the zeros confirm the write. Outside that range the
    // simulator echoes the value, which confirms it the ordinary way.
    for (const auto& row : rows)
        EXPECT_EQ(Commands.WriteParam(0, row.Code, QStringLiteral("7"), {}, false, true), row.Result) << row.Code;
    EXPECT_EQ(Sim().ParamValue(0, 150), "000007");
    EXPECT_EQ(Sim().ParamValue(0, 157), "000007");
}

TEST_F(CommandsTest, TotalizerCounterAndValidity)
{
    Sim().WithState([](SimState& s) { s.Dispensers.At(7).Totalizer = 1000; });
    QString text;
    std::uint8_t status = 0;
    ASSERT_EQ(Commands.ReadTotalizer(7, false, text, status), Results::Ok);
    // The counter 1000 is shown as 10 with two decimals, using the system locale's decimal point.
    EXPECT_EQ(text, QStringLiteral("10") + QLocale::system().decimalPoint() + QStringLiteral("00"));
    // The totalizer request goes to the dispenser's own address, with the command character '3'
    // and fixed fields.
    EXPECT_EQ(Sent().back(), Frame(7, '3', "000000", "000000", "00", "18"));

    Sim().WithState([](SimState& s) { s.Dispensers.At(7).TotalizerValid = false; });
    text.clear();
    // Once the simulator marks the total not valid, either value of the second argument gives
    // TotalizerInvalid (18 in the result table).
    EXPECT_EQ(Commands.ReadTotalizer(7, false, text, status), Results::TotalizerInvalid);
    EXPECT_EQ(Commands.ReadTotalizer(7, true, text, status), Results::TotalizerInvalid);
    // The text was cleared above, yet it holds the total again. An invalid total is still read and
    // shown.
    EXPECT_EQ(text, QStringLiteral("10") + QLocale::system().decimalPoint() + QStringLiteral("00"));
}

TEST_F(CommandsTest, TotalizerCounterIsExactlyEightHexDigits)
{
    // Field 1 as sent (its last two characters lead the counter), field 2.
    struct Row { const char* Field1; const char* Field2; ExchangeResult Result; std::optional<qint32> Counter; };
    // The counter is the last two characters of field 1 followed by field 2's six, read as a
    // signed 32-bit number. "7F"+"FFFFFF" gives 2147483647. "FF"+"FFFFFE" gives -2. "FF"+"FFFFFF"
    // would be -1 and is refused. Prefixes, signs and spaces are refused, while lower-case hex is
    // accepted.
    const Row rows[] = {
        {"E00000", "0003E8", Results::Ok, 1000},
        {"E00000", "0003e8", Results::Ok, 1000},
        {"E0007F", "FFFFFF", Results::Ok, 2147483647},
        {"E000FF", "FFFFFE", Results::Ok, -2},
        {"E000FF", "FFFFFF", Results::BadData, std::nullopt}, // -1 is no counter
        {"E00000", "0x03E8", Results::BadData, std::nullopt},
        {"E00000", "+003E8", Results::BadData, std::nullopt},
        {"E00000", " 003E8", Results::BadData, std::nullopt},
        {"E000 0", "0003E8", Results::BadData, std::nullopt},
        {"000000", "0003E8", Results::TotalizerInvalid, 1000},          // not valid, but a counter
        {"000000", "zzzzzz", Results::TotalizerInvalid, std::nullopt},
    };
    for (const Row& row : rows) {
        Sim().WithState([&](SimState& s) {
            s.Dispensers.At(7).TotalizerField1 = row.Field1;
            s.Dispensers.At(7).TotalizerField2 = row.Field2;
        });
        QString text;
        std::uint8_t status = 0;
        // The preset 12345 shows that every failing row overwrites the counter with nullopt
        // instead of leaving the old value.
        std::optional<qint32> counter = 12345;
        EXPECT_EQ(Commands.ReadTotalizer(7, true, text, status, counter), row.Result) << row.Field1 << " " << row.Field2;
        EXPECT_EQ(counter, row.Counter) << row.Field1 << " " << row.Field2;
    }
}

TEST_F(CommandsTest, ReadParamSendingPutsTheTextIntoField2)
{
    Sim().SetParamValue(0, 33, "000022");
    QString value;
    ASSERT_EQ(Commands.ReadParamSending(0, 33, QStringLiteral("7"), value, false, false), Results::Ok);
    EXPECT_EQ(value, QStringLiteral("000022"));
    ASSERT_EQ(Commands.ReadParam(0, 33, value, false, false), Results::Ok);
    // The text "7" is sent zero-filled as field 2. A plain ReadParam sends zeros in that place.
    EXPECT_EQ(Sent(), (std::vector<QByteArray> {Frame(0, 'A', "33", "000007"), Frame(0, 'A', "33", "000000")}));
    // A failed read leaves no value behind, not even the text sent.
    SetFaults([](SimFaults& f) { f.Silent = true; });
    EXPECT_EQ(Commands.ReadParamSending(0, 33, QStringLiteral("7"), value, false, false), Results::NoReply);
    // A failed read empties the value, so the "000022" read just before does not remain.
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(CommandsTest, LinkTestReadsTheStatusBits)
{
    // Each row sets the link flag, nozzle position and status digit in the simulator. TestLink
    // must report all three, with inPlace being the inverse of the nozzle being lifted.
    const struct { bool Link; bool Lifted; int Status; } rows[] = {{true, false, 1}, {false, true, 6}, {true, true, 3}};
    for (const auto& row : rows) {
        Sim().WithState([&](SimState& s) {
            SimDispenser& d = s.Dispensers.At(9);
            d.Link = row.Link;
            d.NozzleLifted = row.Lifted;
            d.Status = row.Status;
        });
        bool link = false, inPlace = false;
        int digit = -1;
        ASSERT_EQ(Commands.TestLink(9, link, inPlace, digit), Results::Ok);
        EXPECT_EQ(link, row.Link);
        EXPECT_EQ(inPlace, !row.Lifted);
        EXPECT_EQ(digit, row.Status);
    }
}

TEST(HoseConfigValue, BothDirections)
{
    // The text is thousands*1000 + (on ? 100 : 0) + address%100, where thousands is address/100.
    // For 120 off: 1000 + 0 + 20 = "1020". For 5 on: 0 + 100 + 5 = "105".
    EXPECT_EQ(HoseConfigText(5, true), QStringLiteral("105"));
    EXPECT_EQ(HoseConfigText(120, false), QStringLiteral("1020"));
    EXPECT_EQ(HoseConfigText(27, true), QStringLiteral("127"));
    EXPECT_EQ(HoseConfigText(100, true), QStringLiteral("1100"));

    // Parsing reverses the encoding. "001127" gives 1000 + 100 + 27, which is 127 and on. "001128"
    // would be address 128 and is refused, and so is address 0. Every failed row sets the address
    // to 255.
    const struct { const char* Value; ExchangeResult Result; int Address; bool On; } rows[] = {
        {"000105", Results::Ok, 5, true},        {"001020", Results::Ok, 120, false},
        {"000027", Results::Ok, 27, false},      {"00x1AB", Results::BadData, 255, true},
        {"000000", Results::BadData, 255, false}, {"001128", Results::BadData, 255, true},
        {"001127", Results::Ok, 127, true},      {"00", Results::BadData, 255, false},
    };
    for (const auto& row : rows) {
        std::uint8_t address = 0;
        bool on = false;
        EXPECT_EQ(ParseHoseConfig(QLatin1String(row.Value), address, on), row.Result) << row.Value;
        EXPECT_EQ(address, row.Address) << row.Value;
        EXPECT_EQ(on, row.On) << row.Value;
    }
}

TEST_F(CommandsTest, SideAndHoseConfiguration)
{
    Commands.EnterWritePassword(QStringLiteral("1234"));
    std::uint8_t count = 0, address = 0;
    bool on = false;
    ASSERT_EQ(Commands.ReadSideHoseCount(2, count), Results::Ok);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(Commands.ReadSideAddress(2, address), Results::Ok);
    EXPECT_EQ(address, 2);
    ASSERT_EQ(Commands.WriteHoseConfig(1, 120, false), Results::Ok);
    ASSERT_EQ(Commands.ReadHoseConfig(1, address, on), Results::Ok);
    EXPECT_EQ(address, 120);
    EXPECT_FALSE(on);
    ASSERT_EQ(Commands.WriteSideHoseCount(1, 2), Results::Ok);
    ASSERT_EQ(Commands.ApplySideHoseCounts(0), Results::Ok);
    ASSERT_EQ(Commands.ReadSideHoseCount(1, count), Results::Ok);
    EXPECT_EQ(count, 2);
    // The frames in order: the two reads, then password and hose write (index 3, code 101 for hose
    // 1), a read, then password and count write to side 1 at address 1 (index 6, code 28), then
    // password and the apply at address 0 (index 8, code 29).
    const std::vector<QByteArray> sent = Sent();
    EXPECT_EQ(sent[3], Frame(0, 'B', "101", "1020"));
    EXPECT_EQ(sent[6], Frame(1, 'B', "28", "2"));
    EXPECT_EQ(sent[8], Frame(0, 'B', "29", "0"));

    // A side the controller lacks, and no side addresses.
    Sim().WithState([](SimState& s) { s.Sides.Switches.SideCount = 3; s.Sides.Switches.SideAddresses = false; });
    EXPECT_EQ(Commands.ReadSideHoseCount(4, count), Results::NoSuchParameter);
    EXPECT_EQ(count, 255);
    EXPECT_EQ(Commands.ReadSideAddress(1, address), Results::NoSuchParameter);
    EXPECT_EQ(address, 255);
}

TEST_F(CommandsTest, HoseCountsAbove8AreRefused)
{
    const struct { int Count; ExchangeResult Result; int Shown; } rows[] = {
        {0, Results::Ok, 0}, {1, Results::Ok, 1}, {8, Results::Ok, 8}, {9, Results::BadData, 9}, {99, Results::BadData, 99},
    };
    for (const auto& row : rows) {
        // The sides array is counted from zero, so Sides[2] is side 3.
        Sim().WithState([&](SimState& s) { s.Sides.Sides[2].Count = row.Count; s.Sides.Sides[2].NewCount = row.Count; });
        std::uint8_t count = 0;
        EXPECT_EQ(Commands.ReadSideHoseCount(3, count), row.Result) << row.Count;
        // Counts above 8 are BadData, but the count still holds the value read. It is not replaced
        // by 255.
        EXPECT_EQ(count, row.Shown) << row.Count;
        count = 0;
        EXPECT_EQ(Commands.ReadSideNewHoseCount(3, count), row.Result) << row.Count;
        EXPECT_EQ(count, row.Shown) << row.Count;
    }
}

TEST_F(CommandsTest, SideAddressesAre1To99Or255)
{
    // Only 1 to 99 and 255 are accepted. Any other stored value is BadData and is reported as 255.
    const struct { int Stored; ExchangeResult Result; int Address; } rows[] = {
        {0, Results::BadData, 255},   {1, Results::Ok, 1},          {99, Results::Ok, 99},
        {100, Results::BadData, 255}, {254, Results::BadData, 255}, {255, Results::Ok, 255},
    };
    for (const auto& row : rows) {
        Sim().WithState([&](SimState& s) { s.Sides.Sides[4].Address = row.Stored; });
        // The preset 7 shows that every row overwrites the address.
        std::uint8_t address = 7;
        EXPECT_EQ(Commands.ReadSideAddress(5, address), row.Result) << row.Stored;
        EXPECT_EQ(address, row.Address) << row.Stored;
    }
    // Side 5's address is read as code 205 at address 0.
    EXPECT_EQ(Sent().back(), Frame(0, 'A', "205", "0"));
}

TEST_F(CommandsTest, ClosedPortRefusesWithoutSending)
{
    Port.Close();
    Commands.EnterWritePassword(QStringLiteral("1234"));
    QString value;
    std::uint8_t b = 0;
    bool on = false;
    const std::vector<std::function<ExchangeResult()>> operations = {
        [&] { return Commands.ReadParam(0, 12, value, false, false); },
        [&] { return Commands.WriteParam(0, 12, QStringLiteral("1"), {}, false, false); },
        [&] { return Commands.ReadSideHoseCount(1, b); },
        [&] { return Commands.ReadSideNewHoseCount(1, b); },
        [&] { return Commands.WriteSideHoseCount(1, 2); },
        [&] { return Commands.ApplySideHoseCounts(0); },
        [&] { return Commands.ReadSideAddress(1, b); },
        [&] { return Commands.WriteSideAddress(1, 2); },
        [&] { return Commands.ReadHoseConfig(1, b, on); },
        [&] { return Commands.WriteHoseConfig(1, 2, true); },
    };
    // Every operation returns PortClosed before doing anything else. Even writes send no password
    // frame and log no header.
    for (const auto& operation : operations)
        EXPECT_EQ(operation(), Results::PortClosed);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Log.Lines.isEmpty());
}

TEST_F(CommandsTest, DispenserCommandRunsToItsEnd)
{
    Sim().WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 30; });
    QList<int> states;
    EXPECT_EQ(Commands.SendLightCommand(4, '5', true, false, [&](int state, bool&) { states << state; }), Results::Ok);
    const std::vector<QByteArray> sent = Sent();
    ASSERT_GE(sent.size(), 3u);
    // The command is preceded by a status poll with zero fields.
    EXPECT_EQ(sent[0], Frame(4, ':', "0", "0", "00", "00"));
    // Field 2 carries the byte 0x01 itself, filled with "0" like any field.
    EXPECT_EQ(sent[1], Frame(4, ':', "5", QByteArray("\x01", 1), "00", "02"));
    EXPECT_EQ(sent[1].mid(11, 6), QByteArray("00000\x01", 6));
    EXPECT_FALSE(states.isEmpty());
    // The progress callback saw states until the command finished with state 2.
    EXPECT_EQ(states.last(), 2);

    Sim().ClearRequests();
    EXPECT_EQ(Commands.SendLightCommand(4, '0', false, true, {}), Results::Ok);
    // With the fourth argument true, the first frame is the command itself and no status poll
    // comes before it. The false third argument puts byte 0x00 in field 2.
    EXPECT_EQ(Sent()[0].mid(11, 6), QByteArray("00000\x00", 6)) << "no status check first";
}

TEST_F(CommandsTest, DispenserCommandBusyCancelledOrFailing)
{
    Sim().WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 10000; });
    QByteArray request;
    // Started, then cancelled on the first status: interrupted, state 3.
    EXPECT_EQ(Commands.SendDispenserCommand(6, 2, "5", "1", "00", false,
                                            [](int, bool& cancel) { cancel = true; }, request),
              Results::CommandStateOf(3));
    // Cancelling after the first status makes the command send a status frame with "99" in field
    // 4. The result is state 3 offset into the 200 range, which is 203.
    EXPECT_EQ(Sent().back(), Frame(6, ':', "0", "0", "00", "99"));

    // A command still running: 15, and the command is not sent.
    Commands.SendDispenserCommand(6, 2, "5", "1", "00", true, [](int, bool& cancel) { cancel = true; }, request);
    Sim().WithState([](SimState& s) { s.Dispensers.At(6).CommandState = 1; s.Dispensers.At(6).CommandEnds = std::chrono::steady_clock::now() + std::chrono::hours(1); });
    Sim().ClearRequests();
    EXPECT_EQ(Commands.SendDispenserCommand(6, 2, "5", "1", "00", false, {}, request), Results::NotReady);
    // A command still running at the dispenser makes the status poll answer NotReady (15 in the
    // result table). Only that poll goes out.
    EXPECT_EQ(Sent().size(), 1u);

    // The controller stops answering while the command runs: 200 + last state.
    Sim().WithState([](SimState& s) { s.Dispensers.At(8); });
    Sim().ClearRequests();
    int polls = 0;
    // After the second progress call the whole simulator goes silent. The result is 201: the 200
    // range plus state 1, the last state seen.
    EXPECT_EQ(Commands.SendDispenserCommand(8, 2, "5", "1", "00", true,
                                            [&](int, bool&) {
                                                if (++polls == 2)
                                                    SetFaults([](SimFaults& f) { f.Silent = true; });
                                            },
                                            request),
              Results::CommandStateOf(1));
}

TEST_F(CommandsTest, ACommandThatEndsInErrorIs203)
{
    Sim().WithState([](SimState& s) { s.Dispensers.Switches.CommandFails = true; s.Dispensers.Switches.CommandRunMs = 0; });
    // Ended already in the reply to the command itself.
    EXPECT_EQ(Commands.SendLightCommand(3, '5', true, false, {}), Results::CommandStateOf(3));

    // Ended while its state was being followed.
    Sim().WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 10000; });
    QList<int> states;
    // Each progress call ends the command in the simulator. The next status then shows the
    // failure.
    const auto progress = [&](int state, bool&) {
        states << state;
        Sim().WithState([](SimState& s) { s.Dispensers.At(3).CommandEnds = std::chrono::steady_clock::now(); });
    };
    EXPECT_EQ(Commands.SendLightCommand(3, '5', false, false, progress), Results::CommandStateOf(3));
    EXPECT_EQ(states.last(), 3);
    EXPECT_EQ(ErrorText(Results::CommandStateOf(3)), QStringLiteral("команда выполнена с ошибкой (или отменена), готов принять команду"));
}

TEST_F(CommandsTest, CancelAfterTheCommandEndedIs107)
{
    Sim().WithState([](SimState& s) { s.Dispensers.Switches.CommandRunMs = 10000; });
    QByteArray request;
    QList<int> states;
    const auto progress = [&](int state, bool& cancel) {
        states << state;
        // Cancel is pressed only once state 2 (done) is seen. By then there is nothing to stop, so
        // the result is Cancelled (107) and no "99" frame is sent.
        if (state == 1) // the command ends now; the next status shows it done
            Sim().WithState([](SimState& s) { s.Dispensers.At(6).CommandEnds = std::chrono::steady_clock::now(); });
        else
            cancel = true; // pressed too late
    };
    EXPECT_EQ(Commands.SendDispenserCommand(6, 2, "5", "1", "00", false, progress, request), Results::Cancelled);
    EXPECT_EQ(states, (QList<int> {1, 2}));
    // Nothing left to interrupt.
    for (const QByteArray& frame : Sent())
        EXPECT_NE(frame.mid(19, 2), "99");
}

TEST_F(CommandsTest, InterfaceModeFrameIsFixed)
{
    ASSERT_EQ(Commands.SendInterfaceModeCommand(), Results::Ok);
    // The whole frame is fixed, with no address of the caller's and sixteen 'E' characters as its
    // payload.
    QByteArray expected = QByteArray("\x01" "003" "\x02") + QByteArray(16, 'E') + "\x03" "2";
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], expected);
    // No reply is awaited, and the log says so in its last line.
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("<< ответ не ожидается"));
}

TEST_F(CommandsTest, ParamInfoAndCountWritability)
{
    QString info;
    ASSERT_EQ(Commands.ReadParamInfo(27, info), Results::Ok);
    EXPECT_EQ(info.size(), 4);
    // The third character flags the count as not writable. Here it is not 1, because the simulator
    // still allows count changes.
    EXPECT_NE(info[2], QChar(1));
    Sim().WithState([](SimState& s) { s.Sides.Switches.CountChanges = false; });
    ASSERT_EQ(Commands.ReadParamInfo(27, info), Results::Ok);
    EXPECT_EQ(info[2], QChar(1));
    // Parameter information is asked with command 'C' and a zero field 2.
    EXPECT_EQ(Sent()[0], Frame(0, 'C', "27", "000000"));
}

// The messages of the results, every row held against the built-in Russian
// texts written out here; everything else is "unknown" with its code.
TEST(ResultTexts, EveryRowAndTheUnknown)
{
    // The built-in Russian texts are loaded, so that a language loaded elsewhere cannot change the
    // expected texts.
    FillDefaultLangTable();
    const struct { int Result; const char* Text; } rows[] = {
        {0, "Нет ошибок"},
        {2, "Недопустимая команда ТРК при данном состоянии ТРК"},
        {10, "Параметр не существует"},
        {11, "Изменяемый параметр только для чтения"},
        {12, "Неверное значение параметра"},
        {13, "Параметр не может быть прочитан"},
        {14, "Не задан или неверный пароль для записи"},
        {15, "Контроллер не готов к настройке (идет отпуск или выполнен вход в меню)"},
        {16, "Не задан пароль для записи параметров"},
        {17, "Превышено максимальное число попыток чтения"},
        {18, "Контроллер не располагает достоверными данными о суммарном счетчике колонки"},
        {19, "нет ответа"},
        {100, "COM-порт закрыт"},
        {101, "Устройство не отвечает"},
        {102, "Ошибка записи в устройство"},
        {103, "Ошибка чтения из устройства"},
        {104, "Неверная контрольная сумма в ответе"},
        {105, "Ошибка преобразования данных"},
        {106, "Данные не записались в устройство"},
        {107, "Прервано пользователем"},
        {200, "нет команды, готов принять команду"},
        {201, "команда выполняется"},
        {202, "команда выполнена успешно, готов принять команду"},
        {203, "команда выполнена с ошибкой (или отменена), готов принять команду"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorText(ResultFromCode(row.Result)), QString::fromUtf8(row.Text)) << row.Result;
    // The gaps between known codes, and codes past them, all fall back to the unknown message,
    // which carries the number.
    for (int unknown : {1, 3, 9, 20, 57, 99, 109, 199, 204, 255})
        EXPECT_EQ(ErrorText(ResultFromCode(unknown)), QStringLiteral("Неизвестная ошибка: код ") + QString::number(unknown)) << unknown;
}

// The dispenser status by the units digit; the tens digit plays no part, and
// an unknown digit names the whole status byte.
TEST(StatusTexts, EveryDigit)
{
    FillDefaultLangTable();
    const struct { int Digit; const char* Text; } rows[] = {
        {1, "Готовность к пуску"},
        {3, "Пуск"},
        {4, "Останов"},
        {5, "Сброс (Дозы нет)"},
        {6, "Авария"},
        {7, "До полного бака останов"},
        {8, "Задана литровая доза с БМУ"},
        {9, "Задана денежная доза с БМУ"},
    };
    for (const auto& row : rows)
        for (int tens : {0, 10, 20, 30}) {
            // The status byte is tens plus the digit, for example 20 + 3 = 23. It must give the
            // same text as 3.
            const std::uint8_t status = std::uint8_t(tens + row.Digit);
            EXPECT_EQ(StatusText(status), QString::fromUtf8(row.Text)) << int(status);
        }
    // 0, 20 and 250 have units digit 0, and 2 and 32 have units digit 2. All are unknown, and the
    // message names the whole byte, not the digit.
    for (int status : {0, 2, 20, 32, 250})
        EXPECT_EQ(StatusText(std::uint8_t(status)), QStringLiteral("Неизвестный статус: код ") + QString::number(status))
            << status;
}
