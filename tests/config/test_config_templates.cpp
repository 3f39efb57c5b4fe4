// Configuration template files: names, layout, defaults, round trip.
#include "base/text1251.h"
#include "config/config_templates.h"
#include "support/built_in_texts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ConfigTemplateNames, NineCharactersAreEncodedAndDecoded)
{
    const struct { const char* Name; const char* File; } rows[] = {
        {"A/B", "A%2F%B.ini"},
        {"Азс №3", "Азс №3.ini"},
        {"a\\b:c*d?e\"f<g>h|i", "a%5C%b%3A%c%2A%d%3F%e%22%f%3C%g%3E%h%7C%i.ini"},
        {"100%", "100%.ini"},
    };
    // Each row is checked both ways, so encoding and decoding undo each other for these names.
    for (const auto& row : rows) {
        EXPECT_EQ(TemplateFileName(QString::fromUtf8(row.Name)), QString::fromUtf8(row.File));
        EXPECT_EQ(TemplateName(QString::fromUtf8(row.File)), QString::fromUtf8(row.Name));
    }
    // Hex digits are read in either case: "%2f%" decodes to "/".
    EXPECT_EQ(TemplateName(QStringLiteral("A%2f%B.ini")), QStringLiteral("A/B")) << "letter case ignored";
}

namespace {
// Each test gets its own temporary folder in Dir; Path maps a template name to its encoded file
// name inside it.
class ConfigTemplateFileTest : public BuiltInTextsTest
{
protected:
    QString Path(const QString& name) const { return Dir.filePath(TemplateFileName(name)); }

    // Write stores raw text as CP1251 bytes, so tests can feed files that SaveConfigTemplate would
    // never produce.
    void Write(const QString& name, const QString& text)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ToCp1251(text));
    }

    QTemporaryDir Dir;
};

// Side 1 has two slots and side 2 has address 6 with count 0; the other ten sides stay reset.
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
    // An empty string means success; any other result is the message to show.
    ASSERT_EQ(SaveConfigTemplate(Path(QStringLiteral("A/B")), Sample()), QString());
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("A%2F%B.ini"))));
    // ListConfigTemplates finds the saved file and returns both the decoded template name and the
    // file name.
    EXPECT_EQ(ListConfigTemplates(Dir.path()),
              (QList<ConfigTemplateEntry> {{QStringLiteral("A/B"), QStringLiteral("A%2F%B.ini")}}));

    QFile file(Path(QStringLiteral("A/B")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The text is split on LF or CRLF with empty lines dropped, so the check holds whichever line
    // ending is written.
    const QStringList lines = FromCp1251(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 8);
    // Common comes first, then sections named by the 1-based side number, holding Addr, Count and
    // then KR<n>_Addr, _Checked and _Enabled for each slot.
    EXPECT_EQ(lines.mid(0, 8), QStringList({"[Common]", "AllowSideAddr=1", "[1]", "Addr=5", "Count=2",
                                            "KR1_Addr=21", "KR1_Checked=1", "KR1_Enabled=1"}));

    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_EQ(LoadConfigTemplate(Path(QStringLiteral("A/B")), allow, sides), QString());
    EXPECT_EQ(allow, 1);
    // The whole array must match, including the ten reset sides.
    EXPECT_EQ(sides, Sample().Sides);
}

TEST_F(ConfigTemplateFileTest, CountsAreStoredAsTheyAre)
{
    // A controller with fewer sides or fixed counts: the counts it has are
    // what a template must give back, never "unknown".
    ConfigRecord config = Sample();
    config.CountWritable = 0;
    // Sides 3–12 report count 0 instead of the reset value 255.
    for (int s = 2; s < 12; ++s)
        config.Sides[s].Count = 0;
    ASSERT_EQ(SaveConfigTemplate(Path(QStringLiteral("t")), config), QString());
    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_EQ(LoadConfigTemplate(Path(QStringLiteral("t")), allow, sides), QString());
    // Both the 2 and the zeros come back as saved, not as the 255 default.
    EXPECT_EQ(sides[0].Count, 2);
    for (int s = 1; s < 12; ++s)
        EXPECT_EQ(sides[s].Count, 0) << s;
}

TEST_F(ConfigTemplateFileTest, MissingAndOddValuesTakeDefaults)
{
    // The file has no Common section, has values that are out of range or not integers, and gives
    // side 2 its keys in reverse order.
    Write(QStringLiteral("odd"), QStringLiteral("[1]\r\nAddr=x\r\nKR1_Addr=127\r\nKR1_Checked=5\r\nKR1_Enabled=x\r\n"
                                                 "[2]\r\nCount=3\r\nAddr=99\r\n"));
    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_EQ(LoadConfigTemplate(Path(QStringLiteral("odd")), allow, sides), QString());
    // A missing AllowSideAddr gives 1.
    EXPECT_EQ(allow, 1) << "no Common section";
    EXPECT_EQ(sides[0].Addr, 255) << "not an integer";
    EXPECT_EQ(sides[0].Count, 255) << "no Count";
    // KR1_Checked=5 is read as 1, and the non-integer KR1_Enabled as 0.
    EXPECT_EQ(sides[0].Hoses[0], (HoseRecord {127, 1, 0}));
    EXPECT_EQ(sides[1].Count, 3);
    // Key order within a section does not matter.
    EXPECT_EQ(sides[1].Addr, 99);
}

TEST_F(ConfigTemplateFileTest, DamagedFilesAreRefusedWithTheFieldNamed)
{
    // Seven sides of 8 hoses make 56 hoses, over the 48 allowed.
    QString eights; // seven sides of eight hoses, the rest none
    for (int side = 1; side <= 12; ++side)
        eights += QStringLiteral("[%1]\nCount=%2\n").arg(side).arg(side <= 7 ? 8 : 0);
    // Each message names the file without its folder, the side number, and the key and value as
    // they were written.
    const struct
    {
        const char* Name;
        QString Text;
        QString Message;
    } cases[] = {
        {"side address wraps", QStringLiteral("[3]\nAddr=300\n"),
         QStringLiteral("Шаблон \"f.ini\": сторона 3, Addr=300, допускается 1..99 или 255.")},
        {"side address 100", QStringLiteral("[1]\nAddr=100\n"),
         QStringLiteral("Шаблон \"f.ini\": сторона 1, Addr=100, допускается 1..99 или 255.")},
        {"side address 0", QStringLiteral("[1]\nAddr=0\n"),
         QStringLiteral("Шаблон \"f.ini\": сторона 1, Addr=0, допускается 1..99 или 255.")},
        {"hose address 256", QStringLiteral("[2]\nKR1_Addr=256\n"),
         QStringLiteral("Шаблон \"f.ini\": сторона 2, KR1_Addr=256, допускается 1..127 или 255.")},
        {"hose address 128", QStringLiteral("[12]\nKR8_Addr=128\n"),
         QStringLiteral("Шаблон \"f.ini\": сторона 12, KR8_Addr=128, допускается 1..127 или 255.")},
        {"negative hose address", QStringLiteral("[1]\nKR2_Addr=-1\n"),
         QStringLiteral("Шаблон \"f.ini\": сторона 1, KR2_Addr=-1, допускается 1..127 или 255.")},
        {"nine hoses", QStringLiteral("[4]\nCount=9\n"),
         QStringLiteral("Шаблон \"f.ini\": сторона 4, Count=9, допускается 0..8 или 255.")},
        {"56 hoses", eights, QStringLiteral("Шаблон \"f.ini\": Всего рукавов 56, допускается не более 48.")},
        {"empty file", QString(),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
        {"only Common", QStringLiteral("[Common]\nAllowSideAddr=1\n"),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
        {"other keys", QStringLiteral("[1]\nName=x\n[Side]\nAddr=1\n"),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
        {"random bytes", QString::fromLatin1("\x01\x7f\xff=\x10[\x02]\n\x80\x81"),
         QStringLiteral("Файл \"f.ini\" не является шаблоном конфигурации: в нем нет ни одного поля шаблона.")},
    };
    // Every case starts from a known state (side 1 address 9, allow 7) and must leave it
    // untouched, so a refused file never fills part of the outputs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(QStringLiteral("f"), c.Text);
        Sides sides;
        ResetSides(sides);
        sides[0].Addr = 9;
        std::uint8_t allow = 7;
        EXPECT_EQ(LoadConfigTemplate(Path(QStringLiteral("f")), allow, sides), c.Message);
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
    const QString unreadable = QStringLiteral("При чтении файла шаблона возникла ошибка. Шаблон не считан.");
    EXPECT_EQ(LoadConfigTemplate(Path(QStringLiteral("none")), allow, sides), unreadable);
    // A folder named like a template cannot be read either and gives the same message as a missing
    // file.
    QDir(Dir.path()).mkdir(QStringLiteral("folder.ini"));
    EXPECT_EQ(LoadConfigTemplate(Dir.filePath(QStringLiteral("folder.ini")), allow, sides), unreadable);
    EXPECT_EQ(sides[0].Addr, 9);
    EXPECT_EQ(allow, 7);
}

TEST_F(ConfigTemplateFileTest, FailedSaveKeepsTheOldFile)
{
    ASSERT_EQ(SaveConfigTemplate(Path(QStringLiteral("keep")), Sample()), QString());
    // A save into a folder that does not exist fails with its own message, and the template saved
    // before it still loads.
    const QString missingFolder = Dir.filePath(QStringLiteral("no/such/folder/x.ini"));
    EXPECT_EQ(SaveConfigTemplate(missingFolder, Sample()),
              QStringLiteral("При сохранении шаблона возникла ошибка. Шаблон не сохранен."));
    std::uint8_t allow = 0;
    Sides sides;
    EXPECT_EQ(LoadConfigTemplate(Path(QStringLiteral("keep")), allow, sides), QString());
}

TEST_F(ConfigTemplateFileTest, CountsATemplateCannotHoldAreRefusedAtSave)
{
    // Seven sides of eight hoses, as a controller may report: a template of
    // them could never be loaded again.
    ConfigRecord config = Sample();
    for (int s = 0; s < 12; ++s)
        config.Sides[s].Count = s < 7 ? 8 : 0;
    // Counts over 48 are refused at save with two lines joined by \r, and no file is created.
    EXPECT_EQ(SaveConfigTemplate(Path(QStringLiteral("big")), config),
              QStringLiteral("Всего рукавов 56, допускается не более 48.\rШаблон не сохранен."));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("big"))));
}
