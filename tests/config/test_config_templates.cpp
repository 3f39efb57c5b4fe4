// Configuration template files: names, layout, defaults, round trip.
#include "base/text1251.h"
#include "config/config_templates.h"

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
    for (const auto& row : rows) {
        EXPECT_EQ(TemplateFileName(QString::fromUtf8(row.Name)), QString::fromUtf8(row.File));
        EXPECT_EQ(TemplateName(QString::fromUtf8(row.File)), QString::fromUtf8(row.Name));
    }
    EXPECT_EQ(TemplateName(QStringLiteral("A%2f%B.ini")), QStringLiteral("A/B")) << "letter case ignored";
}

namespace {
class ConfigTemplateFileTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return Dir.filePath(TemplateFileName(name)); }

    void Write(const QString& name, const QString& text)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ToCp1251(text));
    }

    QTemporaryDir Dir;
};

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
    std::array<bool, 12> enabled;
    enabled.fill(true);
    ASSERT_TRUE(SaveConfigTemplate(Path(QStringLiteral("A/B")), Sample(), enabled));
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("A%2F%B.ini"))));
    EXPECT_EQ(ListConfigTemplates(Dir.path()),
              (QList<ConfigTemplateEntry> {{QStringLiteral("A/B"), QStringLiteral("A%2F%B.ini")}}));

    QFile file(Path(QStringLiteral("A/B")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = FromCp1251(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.mid(0, 8), QStringList({"[Common]", "AllowSideAddr=1", "[1]", "Addr=5", "Count=2",
                                            "KR1_Addr=21", "KR1_Checked=1", "KR1_Enabled=1"}));

    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_TRUE(LoadConfigTemplate(Path(QStringLiteral("A/B")), allow, sides));
    EXPECT_EQ(allow, 1);
    EXPECT_EQ(sides, Sample().Sides);
}

TEST_F(ConfigTemplateFileTest, DisabledCountBoxesStoreCount255)
{
    std::array<bool, 12> enabled {};
    ASSERT_TRUE(SaveConfigTemplate(Path(QStringLiteral("t")), Sample(), enabled));
    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_TRUE(LoadConfigTemplate(Path(QStringLiteral("t")), allow, sides));
    for (const SideRecord& side : sides)
        EXPECT_EQ(side.Count, 255);
}

TEST_F(ConfigTemplateFileTest, MissingAndOddValuesTakeDefaults)
{
    Write(QStringLiteral("odd"), QStringLiteral("[1]\r\nAddr=300\r\nKR1_Addr=-1\r\nKR1_Checked=5\r\nKR1_Enabled=x\r\n"
                                                 "[2]\r\nCount=3\r\n"));
    std::uint8_t allow = 0;
    Sides sides;
    ASSERT_TRUE(LoadConfigTemplate(Path(QStringLiteral("odd")), allow, sides));
    EXPECT_EQ(allow, 1) << "no Common section";
    EXPECT_EQ(sides[0].Addr, 300 % 256);
    EXPECT_EQ(sides[0].Count, 255) << "no Count";
    EXPECT_EQ(sides[0].Hoses[0], (HoseRecord {255, 1, 0}));
    EXPECT_EQ(sides[1].Count, 3);
    EXPECT_EQ(sides[1].Addr, 255);
}

TEST_F(ConfigTemplateFileTest, UnreadableFileLeavesTheSidesAlone)
{
    Sides sides;
    ResetSides(sides);
    sides[0].Addr = 9;
    std::uint8_t allow = 7;
    EXPECT_FALSE(LoadConfigTemplate(Path(QStringLiteral("none")), allow, sides));
    QDir(Dir.path()).mkdir(QStringLiteral("folder.ini"));
    EXPECT_FALSE(LoadConfigTemplate(Dir.filePath(QStringLiteral("folder.ini")), allow, sides));
    EXPECT_EQ(sides[0].Addr, 9);
    EXPECT_EQ(allow, 7);
}

TEST_F(ConfigTemplateFileTest, FailedSaveKeepsTheOldFile)
{
    std::array<bool, 12> enabled;
    enabled.fill(true);
    ASSERT_TRUE(SaveConfigTemplate(Path(QStringLiteral("keep")), Sample(), enabled));
    const QString missingFolder = Dir.filePath(QStringLiteral("no/such/folder/x.ini"));
    EXPECT_FALSE(SaveConfigTemplate(missingFolder, Sample(), enabled));
    std::uint8_t allow = 0;
    Sides sides;
    EXPECT_TRUE(LoadConfigTemplate(Path(QStringLiteral("keep")), allow, sides));
}
