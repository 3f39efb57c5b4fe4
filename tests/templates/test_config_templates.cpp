// Configuration template files: names, layout, defaults, round trip.
#include "base/text1251.h"
#include "support/built_in_texts.h"
#include "support/config_template_text.h"
#include "templates/config_templates.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

TEST(ConfigTemplateNames, NineCharactersAreEncodedAndDecoded)
{
    const struct { const char* Name; const char* File; } rows[] = {
        {"A/B", "A%2F%B.ini"},
        {"Азс №3", "Азс №3.ini"},
        {"a\\b:c*d?e\"f<g>h|i", "a%5C%b%3A%c%2A%d%3F%e%22%f%3C%g%3E%h%7C%i.ini"},
        {"100%", "100%.ini"},
    };
    for (const auto& row : rows) {
        // Each row is checked both ways: the name must encode to exactly that file name, and the
        // file name must decode back to the name. For example, "A/B" becomes "A%2F%B.ini": the '/'
        // turns into '%', two upper-case hex digits and a closing '%'. "100%" stays "100%.ini",
        // since a lone '%' is not escaped.
        EXPECT_EQ(TemplateFileName(QString::fromUtf8(row.Name)), QString::fromUtf8(row.File));
        EXPECT_EQ(TemplateName(QString::fromUtf8(row.File)), QString::fromUtf8(row.Name));
    }
    // Decoding also accepts lower-case hex digits, so "%2f%" gives the same '/' as "%2F%".
    EXPECT_EQ(TemplateName(QStringLiteral("A%2f%B.ini")), QStringLiteral("A/B")) << "letter case ignored";
}

namespace {
// Each test gets its own temporary folder, Dir, which goes away with the fixture.
class ConfigTemplateFileTest : public BuiltInTextsTest
{
protected:
    // Maps a template name to its encoded file inside Dir. For example, "A/B" maps to
    // Dir/"A%2F%B.ini".
    QString Path(const QString& name) const { return Dir.filePath(TemplateFileName(name)); }

    // Writes hand-made Windows-1251 text without going through SaveConfigTemplate, so tests can
    // plant damaged templates. A failed ASSERT here ends only Write, not the calling test.
    void Write(const QString& name, const QString& text)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ToCp1251(text));
    }

    QTemporaryDir Dir;
};

// Side 1 gets address 5 and two hoses: address 21, checked and enabled; and address 120, enabled
// but not checked. Side 2 gets address 6 and no hoses. Every other side keeps what ResetSides gave
// it.
ConfigRecord Sample()
{
    ConfigRecord config;
    ResetSides(config.Sides);
    config.AllowSideAddr = 1;
    config.Sides[0] = {5, 2, {}};
    config.Sides[0].Hoses[0] = {21, 1, 1};
    config.Sides[0].Hoses[1] = {120, 0, 1};
    config.Sides[1] = {6, 0, {}};
    return config;
}
} // namespace

TEST_F(ConfigTemplateFileTest, KeysAreWrittenInOrderAndReadBack)
{
    ASSERT_EQ(SaveConfigTemplate(Path(QStringLiteral("A/B")), Sample()).Message, QString());
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("A%2F%B.ini"))));
    // The listing gives back the decoded name together with the encoded file name.
    EXPECT_EQ(ListConfigTemplates(Dir.path()),
              (QList<ConfigTemplateEntry> {{QStringLiteral("A/B"), QStringLiteral("A%2F%B.ini")}}));

    QFile file(Path(QStringLiteral("A/B")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines may end in CRLF or LF, and empty lines are dropped before the key order is compared.
    const QStringList lines = FromCp1251(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.mid(0, 8), QStringList({"[Common]", "AllowSideAddr=1", "[1]", "Addr=5", "Count=2",
                                            "KR1_Addr=21", "KR1_Checked=1", "KR1_Enabled=1"}));

    // allow starts at 0, so a 1 after loading can only have come from the file.
    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_EQ(LoadConfigTemplate(Path(QStringLiteral("A/B")), allow, sides).Message, QString());
    EXPECT_EQ(allow, 1);
    // The whole loaded side table must equal the saved one.
    EXPECT_EQ(sides, Sample().Sides);
}

TEST_F(ConfigTemplateFileTest, CountsAreStoredAsTheyAre)
{
    // A controller with fewer sides or fixed counts: the counts it has are
    // what a template must give back, never "unknown".
    ConfigRecord config = Sample();
    // A controller whose counts cannot be written still has its counts saved and loaded as they
    // are. Side 2 already has count 0 in Sample, so sides 2 to 12 all expect 0.
    config.CountWritable = 0;
    for (int s = 2; s < 12; ++s)
        config.Sides[s].Count = 0;
    ASSERT_EQ(SaveConfigTemplate(Path(QStringLiteral("t")), config).Message, QString());
    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_EQ(LoadConfigTemplate(Path(QStringLiteral("t")), allow, sides).Message, QString());
    EXPECT_EQ(sides[0].Count, 2);
    for (int s = 1; s < 12; ++s)
        EXPECT_EQ(sides[s].Count, 0) << s;
}

TEST_F(ConfigTemplateFileTest, TheWholeTemplateTextLoads)
{
    // The fixture the refusals below start from is a template that loads.
    Write(QStringLiteral("f"), ConfigTemplateText({{"2/Count", "3"}, {"2/Addr", "99"}, {"2/KR1_Addr", "127"}}));
    std::uint8_t allow = 0;
    Sides sides;
    // The overrides use "section/key", where section [2] is side index 1. The side address 99 and
    // the hose address 127 are the tops of their ranges, and they load.
    ASSERT_EQ(LoadConfigTemplate(Path(QStringLiteral("f")), allow, sides).Message, QString());
    EXPECT_EQ(allow, 1);
    EXPECT_EQ(sides[1].Count, 3);
    EXPECT_EQ(sides[1].Addr, 99);
    EXPECT_EQ(sides[1].Hoses[0].Addr, 127);
}

TEST_F(ConfigTemplateFileTest, OnlyCommonAndUnknownCountsTakeDefaults)
{
    // The one key a template may lack, and the count "unknown" that a
    // template of a controller with fixed counts holds.
    Write(QStringLiteral("odd"), ConfigTemplateText({{"Common/AllowSideAddr", ""}, {"1/Count", "255"}, {"1/KR1_Checked", "5"}}));
    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_EQ(LoadConfigTemplate(Path(QStringLiteral("odd")), allow, sides).Message, QString());
    // An empty AllowSideAddr is the one gap that takes a default, 1. Count 255 is kept as it is,
    // and a Checked value of 5 loads as 1.
    EXPECT_EQ(allow, 1) << "no AllowSideAddr";
    EXPECT_EQ(sides[0].Count, 255);
    EXPECT_EQ(sides[0].Hoses[0].Checked, 1) << "any non-zero number sets a flag";
}

TEST_F(ConfigTemplateFileTest, DamagedFilesAreRefusedWithTheFieldNamed)
{
    // Seven sides of eight hoses make 56 hoses, which is over the 48 that a template may hold.
    QMap<QString, QString> eights; // seven sides of eight hoses, the rest none
    for (int side = 1; side <= 7; ++side)
        eights.insert(QStringLiteral("%1/Count").arg(side), QStringLiteral("8"));
    // Each case names itself, gives the text written to f.ini, and gives the exact refusal message
    // expected. A blank count is reported trimmed ("Count="). 300 is refused rather than taken as
    // 300 mod 256 = 44, which would fall inside 1..99.
    const struct
    {
        const char* Name;
        QString Text;
        QString Message;
    } cases[] = {
        // Keys that are there but hold no number, sides and keys that are not
        // there: never the empty state, which would give a side four hoses.
        {"cut after side 4", ConfigTemplateText({}, 4),
         QStringLiteral("Шаблон \"f.ini\": нет секции [5], файл неполон или поврежден.")},
        {"no side 12", ConfigTemplateText({}, 11),
         QStringLiteral("Шаблон \"f.ini\": нет секции [12], файл неполон или поврежден.")},
        {"count is a word", ConfigTemplateText({{"3/Count", "two"}}),
         QStringLiteral("Шаблон \"f.ini\": в секции [3] Count=two, ожидается целое число.")},
        {"count is empty", ConfigTemplateText({{"6/Count", " "}}),
         QStringLiteral("Шаблон \"f.ini\": в секции [6] Count=, ожидается целое число.")},
        {"no count", ConfigTemplateText({{"7/Count", ""}}),
         QStringLiteral("Шаблон \"f.ini\": в секции [7] нет ключа Count, файл неполон или поврежден.")},
        {"no hose address", ConfigTemplateText({{"2/KR3_Addr", ""}}),
         QStringLiteral("Шаблон \"f.ini\": в секции [2] нет ключа KR3_Addr, файл неполон или поврежден.")},
        {"flag is a word", ConfigTemplateText({{"9/KR8_Checked", "yes"}}),
         QStringLiteral("Шаблон \"f.ini\": в секции [9] KR8_Checked=yes, ожидается целое число.")},
        {"AllowSideAddr is a word", ConfigTemplateText({{"Common/AllowSideAddr", "да"}}),
         QStringLiteral("Шаблон \"f.ini\": в секции [Common] AllowSideAddr=да, ожидается целое число.")},
        {"hexadecimal", ConfigTemplateText({{"1/Addr", "0x10"}}),
         QStringLiteral("Шаблон \"f.ini\": в секции [1] Addr=0x10, ожидается целое число.")},
        // Numbers outside their range.
        {"side address -1", ConfigTemplateText({{"1/Addr", "-1"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 1, Addr=-1, допускается 1..99 или 255.")},
        {"side address wraps", ConfigTemplateText({{"3/Addr", "300"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 3, Addr=300, допускается 1..99 или 255.")},
        {"side address 100", ConfigTemplateText({{"1/Addr", "100"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 1, Addr=100, допускается 1..99 или 255.")},
        {"side address 0", ConfigTemplateText({{"1/Addr", "0"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 1, Addr=0, допускается 1..99 или 255.")},
        {"hose address 256", ConfigTemplateText({{"2/KR1_Addr", "256"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 2, KR1_Addr=256, допускается 1..127 или 255.")},
        {"hose address 128", ConfigTemplateText({{"12/KR8_Addr", "128"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 12, KR8_Addr=128, допускается 1..127 или 255.")},
        {"negative hose address", ConfigTemplateText({{"1/KR2_Addr", "-1"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 1, KR2_Addr=-1, допускается 1..127 или 255.")},
        {"nine hoses", ConfigTemplateText({{"4/Count", "9"}}),
         QStringLiteral("Шаблон \"f.ini\": сторона 4, Count=9, допускается 0..8 или 255.")},
        {"56 hoses", ConfigTemplateText(eights), QStringLiteral("Шаблон \"f.ini\": Всего рукавов 56, допускается не более 48.")},
        // No template at all.
        {"empty file", QString(),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
        {"only Common", QStringLiteral("[Common]\nAllowSideAddr=1\n"),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
        {"other keys", QStringLiteral("[1]\nName=x\n[Side]\nAddr=1\n"),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
        {"random bytes", QString::fromLatin1("\x01\x7f\xff=\x10[\x02]\n\x80\x81"),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
    };
    for (const auto& c : cases) {
        // The trace names the failing case, because all cases share one loop.
        SCOPED_TRACE(c.Name);
        Write(QStringLiteral("f"), c.Text);
        Sides sides;
        // Side 1's address 9 and allow 7 act as markers. They must survive every refused load,
        // which proves that a refusal writes nothing into the caller's data.
        ResetSides(sides);
        sides[0].Addr = 9;
        std::uint8_t allow = 7;
        const FileOutcome loaded = LoadConfigTemplate(Path(QStringLiteral("f")), allow, sides);
        EXPECT_EQ(loaded.Message, c.Message);
        // A file that can be read but holds bad data is reported as DataRefused, not as
        // unreadable.
        EXPECT_EQ(loaded.Result, Results::DataRefused);
        EXPECT_EQ(sides[0].Addr, 9);
        EXPECT_EQ(allow, 7);
    }
}

TEST_F(ConfigTemplateFileTest, UnreadableFileLeavesTheSidesAlone)
{
    Sides sides;
    ResetSides(sides);
    sides[0].Addr = 9;
    std::uint8_t allow = 7;
    const QString unreadable = QStringLiteral("При чтении файла шаблона возникла ошибка. Шаблон не считан.\n");
    // A folder with a .ini name must be refused as not a regular file.
    const QString folder = Dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString pipe = Dir.filePath(QStringLiteral("pipe.ini"));
    // A named pipe; the test expects the not-regular reason for it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString device = Dir.filePath(QStringLiteral("device.ini"));
    // A link to /dev/zero, which would never reach its end if read; it must be refused as not a
    // regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString large = Path(QStringLiteral("large"));
    // The one-byte ';' filler pushes the file past 1048576 bytes, even though it starts as a valid
    // section.
    Write(QStringLiteral("large"), QStringLiteral("[1]\r\nAddr=1\r\n") + QString(1024 * 1024, QLatin1Char(';')));
    const QString notRegular = QStringLiteral("это не обычный файл");
    const struct
    {
        const char* Case;
        QString File;
        QString Reason;
    } rows[] = {
        {"missing", Path(QStringLiteral("none")), QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"a folder", folder, notRegular},
        {"a pipe", pipe, notRegular},
        {"a device", device, notRegular},
        {"larger than a profile", large, QStringLiteral("файл больше 1048576 байт")},
    };
    for (const auto& row : rows) {
        const FileOutcome loaded = LoadConfigTemplate(row.File, allow, sides);
        // The message is the fixed unreadable text, then the path, then ": " and the reason. For a
        // missing file the reason is the system's text for ENOENT.
        EXPECT_EQ(loaded.Message, unreadable + row.File + QStringLiteral(": ") + row.Reason) << row.Case;
        EXPECT_EQ(loaded.Result, Results::FileUnreadable) << row.Case;
    }
    // These markers are checked once, after all five failed loads.
    EXPECT_EQ(sides[0].Addr, 9);
    EXPECT_EQ(allow, 7);
}

TEST_F(ConfigTemplateFileTest, FailedSaveKeepsTheOldFile)
{
    // A good template is saved first, so the test can show it still loads after a later save
    // fails.
    ASSERT_EQ(SaveConfigTemplate(Path(QStringLiteral("keep")), Sample()).Message, QString());
    const QString missingFolder = Dir.filePath(QStringLiteral("no/such/folder/x.ini"));
    const FileOutcome failed = SaveConfigTemplate(missingFolder, Sample());
    // Only the prefix and the path are checked; the system's reason that follows them varies.
    EXPECT_TRUE(failed.Message.startsWith(QStringLiteral("При сохранении шаблона возникла ошибка. Шаблон не сохранен.\n")
                                          + missingFolder + QStringLiteral(": ")));
    EXPECT_EQ(failed.Result, Results::FileNotWritten);
    std::uint8_t allow = 0;
    Sides sides;
    // The earlier template must still load without an error message.
    EXPECT_EQ(LoadConfigTemplate(Path(QStringLiteral("keep")), allow, sides).Message, QString());
}

TEST_F(ConfigTemplateFileTest, CountsATemplateCannotHoldAreRefusedAtSave)
{
    // Seven sides of eight hoses, as a controller may report: a template of
    // them could never be loaded again.
    ConfigRecord config = Sample();
    // Sides 1 to 7 get eight hoses each, 56 in all, and the other sides get none.
    for (int s = 0; s < 12; ++s)
        config.Sides[s].Count = s < 7 ? 8 : 0;
    const FileOutcome refused = SaveConfigTemplate(Path(QStringLiteral("big")), config);
    // At save, the refusal text separates the count message from "not saved" with '\r', and it
    // carries no file name.
    EXPECT_EQ(refused.Message, QStringLiteral("Всего рукавов 56, допускается не более 48.\rШаблон не сохранен."));
    EXPECT_EQ(refused.Result, Results::DataRefused);
    // A refused save creates no file.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("big"))));
}
