// Parameter templates: the file's lines, saving and loading through the
// parameter list, comparing, "save as", import and rename.
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "base/text1251.h"
#include "param_list/param_list.h"
#include "support/built_in_texts.h"
#include "support/test_files.h"
#include "templates/param_templates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Fixture: each test gets its own temporary folder, a filled parameter list and the path of a
// templates file in that folder, and the file does not exist until a test writes it.
class ParamTemplatesTest : public BuiltInTextsTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first, and the list is filled after it.
        BuiltInTextsTest::SetUp();
        List.Fill();
        Path = Dir.filePath(QStringLiteral("ParamTemplates.ini"));
    }

    // These helpers find a row by the code text shown in the list, so "05" and "5" are different
    // codes; none of them checks that the code was found.
    void Set(const char* code, const QString& value) { List.SetValue(Row(code), value); }
    int Row(const char* code) const { return List.FindRowByCode(QLatin1String(code)); }
    QString Value(const char* code) const { return List.Row(Row(code)).Value; }

    // The lines a save writes for the list as filled, as "key=value" text.
    QString LinesText(const QString& header) const
    {
        // Every line, the header included, ends in CR LF. Because the lines come from
        // ParamListLines, the expected text follows the list's own row order instead of repeating
        // it by hand.
        QString text = QLatin1Char('[') + header + QStringLiteral("]\r\n");
        for (const IniFile::Entry& line : ParamListLines(List))
            text += line.first + QLatin1Char('=') + line.second + QStringLiteral("\r\n");
        return text;
    }

    // Returns the file even when loading fails: the EXPECT records the failure without stopping.
    // Several tests call this before the file exists, so a missing file must load as empty and
    // report success.
    IniFile Load() const
    {
        IniFile file;
        EXPECT_TRUE(file.Load(Path));
        return file;
    }

    // The folder and everything written into it are removed with the fixture, so tests do not see
    // each other's files.
    QTemporaryDir Dir;
    QString Path;
    ParamListModel List;
};
} // namespace

// Values are set out of code order, including a marker text in 14 and a typed password in 500. The
// save writes every coded row in list order, and a load under the name in other letter case brings
// back only the real values.
TEST_F(ParamTemplatesTest, SaveWritesEveryCodedRowInListOrderAndLoadsBack)
{
    Set("22", QStringLiteral("2,55"));
    Set("05", QStringLiteral("Тип 2"));
    Set("12", QStringLiteral("30"));
    Set("33", QStringLiteral("4 / 2"));
    Set("14", LangString(19));
    Set("500", QStringLiteral("4321")); // a lazily typed password
    IniFile file = Load();
    // The IniFile passed in is the one loaded before saving; the save writes through it to Path.
    ASSERT_EQ(SaveParamTemplate(file, QStringLiteral("АЗС №1"), List), TemplateSave::Saved);

    // The file is read back as cp1251, so the Cyrillic name and values must survive that encoding.
    const QString text = FromCp1251(ReadAll(Path));
    EXPECT_EQ(text, LinesText(QStringLiteral("АЗС №1")));
    // Rows without a value (32, 579, 03, 04) are still written, as empty keys, in list order
    // rather than sorted by code.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[АЗС №1]\r\n22=2,55\r\n32=\r\n579=\r\n03=\r\n04=\r\n05=Тип 2\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n14=< не поддерживается >\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n500=\r\n"))) << "the password never lands on disk";
    EXPECT_FALSE(text.contains(QStringLiteral("4321")));

    ParamListModel loaded;
    loaded.Fill();
    // The section is looked up as "азс №1" although it was saved as "АЗС №1", so the lookup must
    // ignore letter case.
    const TemplateLoadReport report = LoadParamTemplate(Load().Entries(QStringLiteral("азс №1")), loaded);
    for (const char* code : {"22", "05", "12", "33"})
        EXPECT_EQ(loaded.Row(loaded.FindRowByCode(QLatin1String(code))).Value, Value(code)) << code;
    // The marker was written to disk as it stood (see the "14=" check above) but is skipped on
    // load, so the fresh row stays empty.
    EXPECT_EQ(loaded.Row(loaded.FindRowByCode(QStringLiteral("14"))).Value, QString()) << "a marker is not loaded";
    EXPECT_TRUE(report.UnknownCodes.isEmpty());
    EXPECT_TRUE(report.Refused.isEmpty());
    EXPECT_FALSE(report.PasswordIgnored) << "an empty 500 is what every save writes";
}

// [Old] holds key 999, which has no row in the list, and [Other] is another template. Saving under
// "OLD" must update [Old] in place, keep its spelling and 999, and leave [Other] alone.
TEST_F(ParamTemplatesTest, SavingOverATemplateKeepsKeysTheListLacks)
{
    WriteAll(Path, QStringLiteral("[Old]\r\n22=1,00\r\n999=7\r\n[Other]\r\n12=5\r\n"));
    Set("22", QStringLiteral("2,00"));
    IniFile file = Load();
    ASSERT_EQ(SaveParamTemplate(file, QStringLiteral("OLD"), List), TemplateSave::Saved);
    const IniFile saved = Load();
    EXPECT_EQ(saved.Value(QStringLiteral("Old"), QStringLiteral("22")), QStringLiteral("2,00"));
    EXPECT_EQ(saved.Value(QStringLiteral("Old"), QStringLiteral("999")), QStringLiteral("7"));
    EXPECT_EQ(saved.Value(QStringLiteral("Other"), QStringLiteral("12")), QStringLiteral("5"));
    // Only two names are listed, so no third section "OLD" was added.
    EXPECT_EQ(ParamTemplateNames(saved), (QStringList {QStringLiteral("Old"), QStringLiteral("Other")}));
}

TEST_F(ParamTemplatesTest, NothingIsSavedBeforeAValueWasRead)
{
    // Each case leaves the list with nothing that counts as read: no values, marker texts only, or
    // only a typed password.
    const struct
    {
        const char* Case;
        std::function<void()> Fill;
    } cases[] = {
        {"empty list", [] {}},
        {"markers only", [this] {
             // Two different marker texts; neither counts as a value read from the device.
             Set("22", LangString(19));
             Set("12", LangString(223));
         }},
        {"a typed password only", [this] { Set("500", QStringLiteral("1234")); }},
    };
    for (const auto& c : cases) {
        // The fixture's list is shared by all cases, so it is cleared before each one fills it.
        List.ClearValues();
        c.Fill();
        IniFile file = Load();
        EXPECT_EQ(SaveParamTemplate(file, QStringLiteral("T"), List), TemplateSave::NothingRead) << c.Case;
        // NothingRead must also mean no file was created, not even an empty one.
        EXPECT_FALSE(QFile::exists(Path)) << c.Case;
    }
}

// A folder at Path makes loading fail; the result of Load is not checked here on purpose, because
// saving must see the failure itself.
TEST_F(ParamTemplatesTest, AFileThatCannotBeReadIsNotReplacedBySaving)
{
    ASSERT_TRUE(QDir().mkpath(Path)); // a folder where the file should be
    Set("12", QStringLiteral("5"));
    IniFile file;
    file.Load(Path);
    EXPECT_EQ(SaveParamTemplate(file, QStringLiteral("T"), List), TemplateSave::Failed);
    // A Failed save leaves the folder in place instead of writing over it.
    EXPECT_TRUE(QFileInfo(Path).isDir());
}

TEST_F(ParamTemplatesTest, LoadingChecksEachValueAsTheEditorDoes)
{
    // Rows 12, 06 and 22 get values first, so the table can show that a refused value leaves the
    // earlier value in its row.
    Set("12", QStringLiteral("7"));
    Set("06", QStringLiteral("включено"));
    Set("22", QStringLiteral("1,00"));
    const struct
    {
        const char* Code;
        const char* Value;
        const char* Expected; // the row afterwards
        bool Refused;
    } rows[] = {
        {"22", "2,5", "2,50", false},             // formatted with the entry's decimals
        {"32", "1,005", "", true},                 // more decimals than the format has
        {"12", "abc", "7", true},                  // not a number: the row keeps its value
        {"36", "1000", "", true},                  // above the range
        {"06", "enabled", "включено", true},       // an option text of another language
        {"05", "Тип 3", "Тип 3", false},
        {"33", "3/2", "3 / 2", false},
        {"579", "77", "77", false},                // read-only: taken as it stands
        {"03", "", "", false},                     // never read: stays empty
        {"47", "< НЕТ ОТВЕТА >", "", false},       // a marker in any letter case is skipped
    };
    // The template lines are built in table order, and the report must list refusals in that same
    // order.
    TemplateLines lines;
    for (const auto& row : rows)
        lines.append({QLatin1String(row.Code), QString::fromUtf8(row.Value)});
    const TemplateLoadReport report = LoadParamTemplate(lines, List);

    // In table order the refused codes are 32, 12, 36 and 06, so entry 0 is the decimals refusal
    // and entry 3 is the "enabled" refusal checked below.
    QStringList refused;
    for (const auto& row : rows) {
        EXPECT_EQ(Value(row.Code), QString::fromUtf8(row.Expected)) << row.Code;
        // A refused row must be shown with the Failed look, and a row that was not refused must
        // not be.
        EXPECT_EQ(List.Look(Row(row.Code)) == RowLook::Failed, row.Refused) << row.Code;
        if (row.Refused)
            refused.append(QLatin1String(row.Code));
    }
    ASSERT_EQ(report.Refused.size(), refused.size()) << report.Refused.join(QLatin1Char('|')).toStdString();
    for (qsizetype i = 0; i < refused.size(); ++i)
        EXPECT_TRUE(report.Refused.at(i).startsWith(refused.at(i) + QLatin1Char('='))) << report.Refused.at(i).toStdString();
    EXPECT_TRUE(report.Refused.at(0).endsWith(QStringLiteral("слишком много знаков после запятой"))) << report.Refused.at(0).toStdString();
    EXPECT_TRUE(report.Refused.at(3).contains(QStringLiteral("\"enabled\" отсутствует в списке")));

    const TemplateLoadMessages messages = LoadReportMessages(report);
    EXPECT_TRUE(messages.Unknown.isEmpty());
    ASSERT_EQ(messages.Warnings.size(), 1);
    // All refusals go into one warning. Split at CR it has 5 parts here: one leading line plus one
    // line for each of the 4 refused values.
    EXPECT_EQ(messages.Warnings.at(0).split(QLatin1Char('\r')).size(), 1 + refused.size()) << "one refused value a line";
}

TEST_F(ParamTemplatesTest, UnknownCodesAndAStoredPasswordAreReportedAndTheRestLoads)
{
    // The password row gets its own value first, so the test can show that the template's 9249 is
    // not taken.
    Set("500", QStringLiteral("1111"));
    const TemplateLoadReport report = LoadParamTemplate(
        {{QStringLiteral("3"), QStringLiteral("1")}, // codes compare as the "Код" column shows them
         {QStringLiteral("500"), QStringLiteral("9249")},
         {QStringLiteral("12"), QStringLiteral("9")},
         {QStringLiteral("7777"), QStringLiteral("1")}},
        List);
    // "3" does not match the list's "03", so it is reported as unknown together with 7777, in the
    // template's order.
    EXPECT_EQ(report.UnknownCodes, (QStringList {QStringLiteral("3"), QStringLiteral("7777")}));
    EXPECT_TRUE(report.PasswordIgnored);
    EXPECT_EQ(Value("500"), QStringLiteral("1111")) << "the password row is left alone";
    EXPECT_EQ(Value("12"), QStringLiteral("9"));
    // Only 12 counts as loaded: the unknown codes and the ignored password are not counted.
    EXPECT_EQ(report.Loaded, 1);

    const TemplateLoadMessages messages = LoadReportMessages(report);
    // The unknown codes get one message, and the ignored password gets a separate warning of its
    // own.
    EXPECT_EQ(messages.Unknown, LangString(59));
    EXPECT_EQ(messages.Warnings, QStringList {OwnMessage(MsgPasswordNotLoaded)});
}

TEST_F(ParamTemplatesTest, OnlySectionsWithKeysAreTemplates)
{
    // [Empty] holds only a comment and [B] holds nothing, so neither is a template. [a] has keys
    // but repeats "A" in other letter case.
    WriteAll(Path, QStringLiteral("[Empty]\r\n; nothing\r\n[A]\r\n12=1\r\n[B]\r\n[a]\r\n22=1\r\n[C]\r\n5=x\r\n"));
    const IniFile file = Load();
    // "A" is listed once, with the spelling of its first header, and "C" is listed even though its
    // key "5" is not a list code.
    EXPECT_EQ(ParamTemplateNames(file), (QStringList {QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_FALSE(HasParamTemplate(file, QStringLiteral("Empty")));
    // The check ignores letter case: "c" finds [C].
    EXPECT_TRUE(HasParamTemplate(file, QStringLiteral("c")));
}

TEST_F(ParamTemplatesTest, AFileSavedAsUtf8ByAnEditorListsItsFirstTemplate)
{
    // The UTF-8 byte order mark comes before the first header. The name list proves the mark did
    // not become part of the first name, and the load proves the Cyrillic value was decoded as
    // UTF-8.
    WriteAll(Path, "\xEF\xBB\xBF" + QStringLiteral("[АЗС №1]\r\n05=Тип 3\r\n[АЗС №2]\r\n12=30\r\n").toUtf8());
    const IniFile file = Load();
    EXPECT_EQ(ParamTemplateNames(file), (QStringList {QStringLiteral("АЗС №1"), QStringLiteral("АЗС №2")}));
    const TemplateLoadReport report = LoadParamTemplate(file.Entries(QStringLiteral("АЗС №1")), List);
    EXPECT_TRUE(report.Refused.isEmpty()) << report.Refused.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Value("05"), QStringLiteral("Тип 3"));
}

TEST_F(ParamTemplatesTest, NamesASectionHeaderCannotHoldAreRefused)
{
    const struct
    {
        const char* Name;
        bool Allowed;
    } rows[] = {
        {"АЗС №1", true}, {"[x", true}, {"a=b;c", true}, {"", false}, {"   ", false},
        {"a]b", false},   {"a\rb", false}, {"a\nb", false}, {"漢字", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParamTemplateNameProblem(QString::fromUtf8(row.Name)) == 0, row.Allowed) << row.Name;
    // Only outer blanks are trimmed; the inner space is kept.
    EXPECT_EQ(ParamTemplateName(QStringLiteral("  A B  ")), QStringLiteral("A B"));
}

TEST_F(ParamTemplatesTest, CompareListsEveryCodeOfEitherSideOnceWithDashesWhereOneLacksIt)
{
    // Row order: the first side's codes in its own order, then codes only the second side has, in
    // the second side's order. 12 and 22 appear once each although both sides hold them.
    const TemplateLines first {{QStringLiteral("12"), QStringLiteral("5")},
                               {QStringLiteral("22"), QStringLiteral("2,50")},
                               {QStringLiteral("77777"), QStringLiteral("1")}};
    const TemplateLines second {{QStringLiteral("33"), QStringLiteral("4 / 2")},
                                {QStringLiteral("22"), QStringLiteral("2,55")},
                                {QStringLiteral("12"), QStringLiteral("5")},
                                {QStringLiteral("x"), QString()}};
    // A side that lacks a code shows "-". An empty value is shown as "", so "x" differs because
    // "-" is not "".
    const QList<TemplateCompareRow> rows = CompareParamTemplates(first, second);
    const struct
    {
        const char* Code;
        const char* Value1;
        const char* Value2;
        bool Differs;
    } expected[] = {
        {"12", "5", "5", false},
        {"22", "2,50", "2,55", true},
        {"77777", "1", "-", true},
        {"33", "-", "4 / 2", true},
        {"x", "-", "", true},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(rows[i].Code, QLatin1String(expected[i].Code)) << i;
        EXPECT_EQ(rows[i].Value1, QLatin1String(expected[i].Value1)) << i;
        EXPECT_EQ(rows[i].Value2, QLatin1String(expected[i].Value2)) << i;
        EXPECT_EQ(rows[i].Differs(), expected[i].Differs) << i;
    }
    // A known code gets its name from the parameter list, and codes the list lacks (77777, "x")
    // share one fallback name.
    EXPECT_EQ(rows[0].Name, QStringLiteral("Тайм-аут потери связи"));
    EXPECT_EQ(rows[2].Name, LangString(141));
    EXPECT_EQ(rows[4].Name, LangString(141));
}

TEST_F(ParamTemplatesTest, SaveAsWritesTheSelectedTemplatesWholeAndNeverOverTheTemplatesFile)
{
    // [A] holds a password. The target file already has other contents, which saving must replace
    // completely.
    const QString original = QStringLiteral("[A]\r\n12=5\r\n500=1234\r\n[B]\r\n22=2,55\r\n[C]\r\n33=4 / 2\r\n");
    WriteAll(Path, original);
    const IniFile file = Load();
    const QString target = Dir.filePath(QStringLiteral("out.ini"));
    WriteAll(target, QStringLiteral("old contents"));

    // Templates are written in the order asked for (C before A, not file order), and 500 is
    // written empty.
    ASSERT_TRUE(SaveParamTemplatesAs(file, {QStringLiteral("C"), QStringLiteral("A")}, target).Ok());
    EXPECT_EQ(FromCp1251(ReadAll(target)), QStringLiteral("[C]\r\n33=4 / 2\r\n[A]\r\n12=5\r\n500=\r\n"));

    // This path leads back to the templates file through "sub/..", so paths must be compared as
    // resolved paths; "sub" is created so that the path goes through a real folder.
    const QString sameFile = Dir.filePath(QStringLiteral("sub/../ParamTemplates.ini"));
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("sub")));
    for (const QString& onto : {Path, sameFile}) {
        const FileOutcome refused = SaveParamTemplatesAs(file, {QStringLiteral("B")}, onto);
        EXPECT_EQ(refused.Result, Results::DataRefused);
        EXPECT_EQ(refused.Message, OwnMessage(MsgTargetIsTemplates));
        // A refused save must leave the templates file exactly as it was.
        EXPECT_EQ(FromCp1251(ReadAll(Path)), original);
    }
    // The message says whether one template or several were not saved.
    const QString missing = Dir.filePath(QStringLiteral("no/such/dir.ini"));
    // Two names get message 147 and one name gets 148. Either way the message continues with a
    // line break, the native path, ": " and the error text.
    const struct { QStringList Names; int Message; } failures[] = {
        {{QStringLiteral("A"), QStringLiteral("B")}, 147},
        {{QStringLiteral("A")}, 148},
    };
    for (const auto& row : failures) {
        const FileOutcome failed = SaveParamTemplatesAs(file, row.Names, missing);
        EXPECT_EQ(failed.Result, Results::FileNotWritten) << row.Message;
        EXPECT_TRUE(failed.Message.startsWith(LangString(row.Message) + QLatin1Char('\n') + QDir::toNativeSeparators(missing) + QStringLiteral(": ")))
            << qPrintable(failed.Message);
    }
}

TEST_F(ParamTemplatesTest, ImportAsksForEachExistingTemplateAndMergesKeys)
{
    // In the source, [keep] matches [Keep] only if letter case is ignored, [New] has a password,
    // and [Hollow] has no keys.
    WriteAll(Path, QStringLiteral("[Keep]\r\n12=1\r\n22=1,00\r\n"));
    const QString source = Dir.filePath(QStringLiteral("in.ini"));
    WriteAll(source, QStringLiteral("[New]\r\n12=2\r\n500=1234\r\n[keep]\r\n12=9\r\n[Hollow]\r\n"));

    struct Case
    {
        const char* Name;
        bool Overwrite;
        QStringList Imported;
        const char* Keep12;
    } cases[] = {
        {"answer no", false, {QStringLiteral("New")}, "1"},
        {"answer yes", true, {QStringLiteral("New"), QStringLiteral("keep")}, "9"},
    };
    for (const Case& c : cases) {
        // The previous case's import saved into Path, so the file is rewritten before each case.
        WriteAll(Path, QStringLiteral("[Keep]\r\n12=1\r\n22=1,00\r\n"));
        IniFile file = Load();
        QStringList asked;
        // The callback is asked once for each source template that already exists, and its answer
        // decides whether that template is overwritten.
        const TemplateImport result = ImportParamTemplates(file, source, [&](const QString& name) {
            asked.append(name);
            return c.Overwrite;
        });
        EXPECT_TRUE(result.Outcome.Ok()) << c.Name;
        EXPECT_EQ(asked, QStringList {QStringLiteral("keep")}) << c.Name;
        EXPECT_EQ(result.Imported, c.Imported) << c.Name;
        const IniFile saved = Load();
        // With "yes", Keep's 12 takes the source value 9 but 22, which the source lacks, stays:
        // keys are merged, not replaced.
        EXPECT_EQ(saved.Value(QStringLiteral("Keep"), QStringLiteral("12")), QLatin1String(c.Keep12)) << c.Name;
        EXPECT_EQ(saved.Value(QStringLiteral("Keep"), QStringLiteral("22")), QStringLiteral("1,00")) << c.Name;
        EXPECT_EQ(saved.Value(QStringLiteral("New"), QStringLiteral("12")), QStringLiteral("2")) << c.Name;
        // The imported password key is kept but emptied, as a save does.
        EXPECT_TRUE(saved.HasKey(QStringLiteral("New"), QStringLiteral("500"))) << c.Name;
        EXPECT_EQ(saved.Value(QStringLiteral("New"), QStringLiteral("500")), QString()) << c.Name;
        // A keyless source section is not imported.
        EXPECT_FALSE(saved.HasSection(QStringLiteral("Hollow"))) << c.Name;
    }

    IniFile file = Load();
    // Fails the test if called: a source that cannot be read must fail before any question is
    // asked.
    const auto never = [](const QString&) { ADD_FAILURE() << "asked"; return false; };
    EXPECT_EQ(ImportParamTemplates(file, Dir.filePath(QStringLiteral("missing.ini")), never).Outcome.Message,
              LangString(154));
    // A folder named like the source gives the same message as a missing file.
    ASSERT_TRUE(QDir().mkpath(Dir.filePath(QStringLiteral("folder.ini"))));
    EXPECT_EQ(ImportParamTemplates(file, Dir.filePath(QStringLiteral("folder.ini")), never).Outcome.Message,
              LangString(154));
}

TEST_F(ParamTemplatesTest, RenameChangesOnlyThatTemplatesHeader)
{
    // Both [Old] and [old] belong to the template, while "[Old]" and "Old" inside values must stay
    // as they are. [Пустой] has no keys.
    const QString original = QStringLiteral("[Old]\r\n12=[Old]\r\n[Другой]\r\n22=Old\r\n[Пустой]\r\n[old]\r\n33=1 / 1\r\n");
    const struct
    {
        const char* Case;
        const char* From;
        const char* To;
        ExchangeResult Result;
        QString Message;   // what the user is told
        const char* After; // nullptr: the file unchanged
    } rows[] = {
        {"a new name", "Old", "New", Results::Ok, {},
         "[New]\r\n12=[Old]\r\n[Другой]\r\n22=Old\r\n[Пустой]\r\n[New]\r\n33=1 / 1\r\n"},
        {"the same name in other letter case", "Old", "OLD", Results::Ok, {},
         "[OLD]\r\n12=[Old]\r\n[Другой]\r\n22=Old\r\n[Пустой]\r\n[OLD]\r\n33=1 / 1\r\n"},
        {"another template's name, case ignored", "Old", "ДРУГОЙ", Results::DataRefused,
         FormatMessage(OwnMessage(MsgNameTaken), QStringLiteral("ДРУГОЙ")), nullptr},
        {"a keyless section's name", "Old", "Пустой", Results::Ok, {},
         "[Пустой]\r\n12=[Old]\r\n[Другой]\r\n22=Old\r\n[Пустой]\r\n33=1 / 1\r\n"},
        {"a name a header cannot hold", "Old", "a]b", Results::DataRefused,
         FormatMessage(OwnMessage(MsgBadName), QStringLiteral("a]b")), nullptr},
        {"an empty name", "Old", " ", Results::DataRefused, FormatMessage(OwnMessage(MsgBadName), QStringLiteral(" ")),
         nullptr},
        {"a template that is gone", "Нет", "New", Results::FileNotWritten, LangString(86), nullptr},
    };
    // The file is written again before each row, so every rename starts from the same text.
    for (const auto& row : rows) {
        WriteAll(Path, original);
        // Rename works on the path directly: it reads, changes and writes the file itself.
        const FileOutcome renamed = RenameParamTemplate(Path, QString::fromUtf8(row.From), QString::fromUtf8(row.To));
        EXPECT_EQ(renamed.Result, row.Result) << row.Case;
        EXPECT_EQ(renamed.Message, row.Message) << row.Case;
        EXPECT_EQ(FromCp1251(ReadAll(Path)), row.After ? QString::fromUtf8(row.After) : original) << row.Case;
    }
    const FileOutcome missing =
        RenameParamTemplate(Dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(missing.Result, Results::FileUnreadable);
    EXPECT_EQ(missing.Message, LangString(149));
}

TEST_F(ParamTemplatesTest, ATemplateTheFileEndsInsideIsNotTaken)
{
    // The problem names the template as it was asked for and quotes the unfinished last line.
    const QString cutT = QStringLiteral("Шаблон \"T\": файл обрывается внутри строки \"%1\", файл неполон или поврежден.");
    struct Case
    {
        const char* Name;
        QString Text;
        QString Problem; // for template "T"
    } cases[] = {
        {"whole, CR LF", QStringLiteral("[T]\r\n12=1\r\n36=999\r\n"), QString()},
        {"whole, LF", QStringLiteral("[T]\n12=1\n36=999\n"), QString()},
        {"cut inside a value", QStringLiteral("[T]\r\n12=1\r\n36=99"), cutT.arg(QStringLiteral("36=99"))},
        {"cut inside a key", QStringLiteral("[T]\r\n12=1\r\n3"), cutT.arg(QStringLiteral("3"))},
        {"cut after the key", QStringLiteral("[T]\r\n12=1\r\n36="), cutT.arg(QStringLiteral("36="))},
        {"cut in the next template", QStringLiteral("[T]\r\n12=1\r\n[U]\r\n36=9"), QString()},
        {"cut in the next header", QStringLiteral("[T]\r\n12=1\r\n[U"), QString()},
        {"cut in a later section of the same name", QStringLiteral("[T]\r\n12=1\r\n[t]\r\n36=9"), QString()},
        {"ends in a comment", QStringLiteral("[T]\r\n12=1\r\n; end"), QString()},
        {"ends in blanks", QStringLiteral("[T]\r\n12=1\r\n  "), QString()},
    };
    for (const Case& c : cases) {
        WriteAll(Path, c.Text);
        EXPECT_EQ(ParamTemplateCutProblem(Load(), QStringLiteral("T")), c.Problem) << c.Name;
    }
    WriteAll(Path, QStringLiteral("[T]\r\n12=1\r\n[U]\r\n36=9"));
    // Asked as "u", the problem for [U] quotes "u", not the header's spelling.
    EXPECT_EQ(ParamTemplateCutProblem(Load(), QStringLiteral("u")),
              QStringLiteral("Шаблон \"u\": файл обрывается внутри строки \"36=9\", файл неполон или поврежден."));

    // An import stops at a template its source ends inside (copied, the cut
    // line would get a line end and look whole) and keeps what came before.
    const QString source = Dir.filePath(QStringLiteral("in.ini"));
    // [A] is whole and [B] is cut, and the callback accepts everything, so only the cut can stop
    // the import.
    WriteAll(source, QStringLiteral("[A]\r\n12=2\r\n[B]\r\n12=3\r\n36=99"));
    WriteAll(Path, QStringLiteral("[Keep]\r\n12=1\r\n"));
    IniFile file = Load();
    const TemplateImport result = ImportParamTemplates(file, source, [](const QString&) { return true; });
    // The import reports DataRefused with the cut problem attached to message 156, yet A, which
    // came before B, is imported and saved.
    EXPECT_EQ(result.Outcome.Result, Results::DataRefused);
    EXPECT_EQ(result.Outcome.Message,
              WithFailure(LangString(156), QStringLiteral("Шаблон \"B\": файл обрывается внутри строки \"36=99\", "
                                                          "файл неполон или поврежден.")));
    EXPECT_EQ(result.Imported, QStringList {QStringLiteral("A")});
    const IniFile saved = Load();
    EXPECT_TRUE(HasParamTemplate(saved, QStringLiteral("A")));
    // Nothing of B is written: if it were copied, its last line would get a line end and look
    // whole.
    EXPECT_FALSE(saved.HasSection(QStringLiteral("B")));
}
