/*
 * Tests IniFile, the reader and writer of profile files. Bytes enter through LoadFromBytes or
 * Load, and the lookups Value, Keys and Sections ignore case and settle on the first section and
 * first key of a name. ToBytes gives back every line that no edit touched, byte for byte. The
 * edits SetValue, DeleteKey, DeleteSection and RenameSection change only their own lines and
 * refuse text that a line cannot hold. A file is Windows-1251 unless it starts with a UTF-8 mark;
 * Load refuses files over MaxFileSize, and a profile whose load failed refuses to Save; ReadValue
 * reads one value straight from a file and must agree with a full Load.
 */
#include "base/ini_file.h"
#include "base/text1251.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Builds a profile the way a file on disk holds it, encoded to Windows-1251 first, so the tests
// can write readable strings while the parser still sees real file bytes.
IniFile FromText(const QString& text)
{
    IniFile ini;
    ini.LoadFromBytes(ToCp1251(text));
    return ini;
}
} // namespace

TEST(IniFile, LookupIgnoresCaseIncludingCyrillicAndFirstOccurrenceWins)
{
    // Two headers differ only by case, and the first holds a key twice by case, so the lookups
    // must settle on the first header and the first key. The spaces around 'English' show that
    // keys and values are trimmed on lookup.
    const IniFile ini = FromText(QStringLiteral("[Шаблон]\r\nКлюч=один\r\nключ=два\r\n"
                                                "[шаблон]\r\nДругой=три\r\n"
                                                "[Common]\r\nName = English \r\n"));
    struct Case
    {
        const char* Section;
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"ШАБЛОН", "КЛЮЧ", "один"},
        {"шаблон", "ключ", "один"},
        {"Шаблон", "Другой", ""}, // the second section of a name is not consulted
        {"COMMON", "name", "English"},
        {"Missing", "Name", ""},
    };
    // The section and key go into the failure message because the loop alone would not show which
    // case failed.
    for (const Case& c : cases)
        EXPECT_EQ(ini.Value(QString::fromUtf8(c.Section), QString::fromUtf8(c.Key)), QString::fromUtf8(c.Expected))
            << c.Section << "/" << c.Key;
    // Keys lists only the first section of the name and gives 'Ключ' once, in the file's spelling,
    // although 'ключ' follows it.
    EXPECT_EQ(ini.Keys(QStringLiteral("шаблон")), QStringList{QStringLiteral("Ключ")});
    // The third argument is the default that comes back when the section or key is missing.
    EXPECT_EQ(ini.Value(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST(IniFile, SectionsAndKeysKeepFileOrderAndValuesStayAsRead)
{
    // Values keep their quotes and semicolons as read, so 'нет";"да' is not split. The later
    // '[zeta]' header adds no third name to Sections.
    const IniFile ini = FromText(QStringLiteral("[Zeta]\nB=2\nA=1\n[Alpha]\nP0502=нет\";\"да\nQ=\"quoted\"\n[zeta]\nC=3\n"));
    // Sections and Keys follow file order, not sorted order: Zeta comes before Alpha, and B before
    // A.
    EXPECT_EQ(ini.Sections(), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    EXPECT_EQ(ini.Keys(QStringLiteral("Zeta")), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(ini.Value(QStringLiteral("Alpha"), QStringLiteral("P0502")), QStringLiteral("нет\";\"да"));
    EXPECT_EQ(ini.Value(QStringLiteral("Alpha"), QStringLiteral("Q")), QStringLiteral("\"quoted\""));
}

TEST(IniFile, MalformedLinesAreSkippedWithoutLosingTheRest)
{
    // The explicit length of 12 (3 escaped bytes, 7 letters, CR LF) keeps the leading NUL and what
    // follows it; without it the array would end at the NUL and be empty.
    QByteArray bytes("\x00\xff\x98garbage\r\n", 12);
    // A line with no '=', an empty key or a leading ';' makes no entry. A header missing its ']'
    // still opens a section, and the last line has no line end.
    bytes += "[Strings]\r\nno equals sign\r\n=no key\r\n; S001=comment\r\n"
             "S002=\xd1\xf2\xee\xf0\xee\xed\xe0\r\n[Broken\r\nKey=in broken\r\n[Params]\r\nP0301=x";
    IniFile ini;
    ini.LoadFromBytes(bytes);
    // Only S002 becomes a key in Strings; the comment and the key-less lines stay in the file as
    // text only.
    EXPECT_EQ(ini.Keys(QStringLiteral("Strings")), QStringList{QStringLiteral("S002")});
    EXPECT_EQ(ini.Value(QStringLiteral("Strings"), QStringLiteral("S002")), QStringLiteral("Сторона"));
    // A header without "]" still names its section by the rest of the line.
    EXPECT_EQ(ini.Value(QStringLiteral("Broken"), QStringLiteral("Key")), QStringLiteral("in broken"));
    EXPECT_EQ(ini.Value(QStringLiteral("Params"), QStringLiteral("P0301")), QStringLiteral("x"));
    // Loaded content, junk and missing final line end included, comes back unchanged, so a save
    // after an unrelated edit cannot alter lines the parser could not understand.
    EXPECT_EQ(ini.ToBytes(), bytes) << "unchanged content must round-trip byte for byte";

    IniFile noise;
    QByteArray random;
    for (int i = 0; i < 4096; ++i)
        random.append(char((i * 7919 + 13) % 256));
    noise.LoadFromBytes(random);
    EXPECT_EQ(noise.ToBytes(), random);
}

TEST(IniFile, WritingAndDeletingKeepEveryOtherLine)
{
    // Three sections, two of which share a name by case, with a blank line inside One and spaces
    // around '=' in 'B = 2'. Each case below starts again from this text.
    const QString original = QStringLiteral("; header comment\r\n[One]\r\nA=1\r\nB = 2\r\n\r\n[Two]\r\nX=9\r\n[one]\r\nA=old\r\n");
    // Replacing a key rewrites its line in the new call's spelling ('b=3' drops the old spacing).
    // A new key goes after the last entry of the first section, before the blank line, and a new
    // section goes at the end. DeleteSection removes every section of the name with its lines, and
    // a refused edit returns false and leaves the text as it was.
    struct Case
    {
        const char* Name;
        std::function<bool(IniFile&)> Edit;
        QString Expected;
    } cases[] = {
        {"replace first key", [](IniFile& i) { return i.SetValue(QStringLiteral("ONE"), QStringLiteral("b"), QStringLiteral("3")); },
         QStringLiteral("; header comment\r\n[One]\r\nA=1\r\nb=3\r\n\r\n[Two]\r\nX=9\r\n[one]\r\nA=old\r\n")},
        {"add key after the last entry", [](IniFile& i) { return i.SetValue(QStringLiteral("One"), QStringLiteral("C"), QStringLiteral("новое")); },
         QStringLiteral("; header comment\r\n[One]\r\nA=1\r\nB = 2\r\nC=новое\r\n\r\n[Two]\r\nX=9\r\n[one]\r\nA=old\r\n")},
        {"add section at the end", [](IniFile& i) { return i.SetValue(QStringLiteral("Three"), QStringLiteral("K"), QStringLiteral("v")); },
         original + QStringLiteral("[Three]\r\nK=v\r\n")},
        {"delete every section of a name", [](IniFile& i) { return i.DeleteSection(QStringLiteral("ONE")); },
         QStringLiteral("; header comment\r\n[Two]\r\nX=9\r\n")},
        {"delete key", [](IniFile& i) { return i.DeleteKey(QStringLiteral("two"), QStringLiteral("x")); },
         QStringLiteral("; header comment\r\n[One]\r\nA=1\r\nB = 2\r\n\r\n[Two]\r\n[one]\r\nA=old\r\n")},
        {"line break in a value is refused", [](IniFile& i) { return !i.SetValue(QStringLiteral("One"), QStringLiteral("A"), QStringLiteral("a\nb")); },
         original},
        {"equals sign in a key is refused", [](IniFile& i) { return !i.SetValue(QStringLiteral("One"), QStringLiteral("A=B"), QStringLiteral("x")); },
         original},
        {"bracket in a section name is refused", [](IniFile& i) { return !i.SetValue(QStringLiteral("a]b"), QStringLiteral("A"), QStringLiteral("x")); },
         original},
        {"rename every header of a name and nothing else", [](IniFile& i) { return i.RenameSection(QStringLiteral("ONE"), QStringLiteral("Один")); },
         QStringLiteral("; header comment\r\n[Один]\r\nA=1\r\nB = 2\r\n\r\n[Two]\r\nX=9\r\n[Один]\r\nA=old\r\n")},
        {"rename of a missing section is refused", [](IniFile& i) { return !i.RenameSection(QStringLiteral("A"), QStringLiteral("B")); },
         original},
        {"rename to a name a header cannot hold is refused", [](IniFile& i) { return !i.RenameSection(QStringLiteral("Two"), QStringLiteral("a]b")); },
         original},
    };
    // Each case loads its own copy, so no edit carries into the next case. Edit returns true on
    // success, or on a refusal where the case inverts the result with '!'.
    for (Case& c : cases) {
        IniFile ini = FromText(original);
        EXPECT_TRUE(c.Edit(ini)) << c.Name;
        // The expected text is the whole file, so any line that moved or was lost fails the case;
        // comparing decoded text keeps the failure output readable.
        EXPECT_EQ(FromCp1251(ini.ToBytes()), c.Expected) << c.Name;
    }
}

TEST(IniFile, AddingToAFileWithoutFinalLineEndKeepsLinesApart)
{
    // The text ends in 'K=1' with no line end. The writer adds one before it appends, and it
    // writes new lines with the file's LF ending, not CRLF.
    IniFile ini = FromText(QStringLiteral("[A]\nK=1"));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("A"), QStringLiteral("L"), QStringLiteral("2")));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("B"), QStringLiteral("M"), QStringLiteral("3")));
    EXPECT_EQ(FromCp1251(ini.ToBytes()), QStringLiteral("[A]\nK=1\nL=2\n[B]\nM=3\n"));
}

TEST(IniFile, SavesAtomicallyAndRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ParamTemplates.ini"));

    // A missing file loads as an empty profile, and Exists stays false until a save creates it. A
    // new file gets CRLF line ends, as the bytes checked below show.
    IniFile created;
    EXPECT_TRUE(created.Load(path)) << "a missing file is an empty profile";
    EXPECT_FALSE(created.Exists());
    ASSERT_TRUE(created.SetValue(QStringLiteral("Шаблон 1"), QStringLiteral("22"), QStringLiteral("2,55")));
    ASSERT_TRUE(created.Save());
    EXPECT_EQ(ReadAll(path), ToCp1251(QStringLiteral("[Шаблон 1]\r\n22=2,55\r\n")));

    IniFile reread;
    ASSERT_TRUE(reread.Load(path));
    EXPECT_EQ(reread.Value(QStringLiteral("шаблон 1"), QStringLiteral("22")), QStringLiteral("2,55"));

    // Saving where the file cannot be written leaves the old file whole.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // The target name is a folder that is not empty, which no file can be renamed over.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/sub")));
    // SaveAs fails there, and the file saved earlier at path keeps its bytes.
    EXPECT_FALSE(reread.SaveAs(blocked));
    EXPECT_EQ(ReadAll(path), ToCp1251(QStringLiteral("[Шаблон 1]\r\n22=2,55\r\n")));
}

TEST(IniFile, AFileThatCannotBeReadIsNeverOverwritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.ini"));
    // One byte past MaxFileSize; the first 8 bytes are valid INI text, so the refusal can only
    // come from the size.
    QByteArray big(IniFile::MaxFileSize + 1, 'x');
    big.replace(0, 8, "[A]\nK=1\n");
    WriteAll(path, big);
    big.clear();

    IniFile ini;
    // Load fails and keeps nothing, not even the leading [A] section.
    EXPECT_FALSE(ini.Load(path));
    EXPECT_TRUE(ini.Sections().isEmpty());
    // Whatever the edit returns, Save must refuse because the file was never read, and the size
    // check shows the large file is still there.
    ini.SetValue(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("2"));
    EXPECT_FALSE(ini.Save());
    EXPECT_EQ(QFileInfo(path).size(), IniFile::MaxFileSize + 1);
}

TEST(IniFile, ProfileFilesAreCappedAtTheirPurposesSize)
{
    // A language file is some 40 KB; a megabyte is far past any real one.
    EXPECT_EQ(IniFile::MaxFileSize, 1024 * 1024);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blank.lng"));
    // Two megabytes of blank lines would parse to nothing at all, yet Load and ReadValue both
    // refuse the file for its size.
    WriteAll(path, QByteArray(2 * 1024 * 1024, '\n'));
    IniFile ini;
    EXPECT_FALSE(ini.Load(path));
    EXPECT_EQ(IniFile::ReadValue(path, QStringLiteral("Common"), QStringLiteral("Name")), QString());
}

TEST(IniFile, ReadValueStopsAtTheFirstSectionOfTheName)
{
    QTemporaryDir dir;
    // Each case is read by ReadValue and by a full Load, so the one-value reader and the
    // whole-file reader must agree.
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        const char* Expected;
    } cases[] = {
        {"first section", "[Common]\r\nName = English \r\nCode=EN\r\n[Strings]\r\nS001=x\r\n", "English"},
        {"later section", "[Strings]\nName=no\n[common]\nNAME=Русский\n", "Русский"},
        {"lone CR ends lines", "[Common]\rCode=EN\rName=Cr\r", "Cr"},
        {"only the first section of the name counts", "[Common]\nCode=1\n[Common]\nName=late\n", ""},
        {"no such key", "[Common]\nCode=EN\n", ""},
        {"garbage", QByteArray("\x00\xff[\x01=\n=\n[", 9), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QStringLiteral("f.lng"));
        // Only the Cyrillic case is converted to Windows-1251, because the source literal is
        // UTF-8; the other cases are ASCII or raw bytes written as they stand.
        WriteAll(path, c.Name == std::string("later section") ? ToCp1251(QString::fromUtf8(c.Bytes)) : c.Bytes);
        // A lone CR counts as a line end. A second section named Common is never searched, so
        // 'late' is not found.
        EXPECT_EQ(IniFile::ReadValue(path, QStringLiteral("Common"), QStringLiteral("Name")), QString::fromUtf8(c.Expected));
        // The whole-file reader agrees.
        IniFile ini;
        ASSERT_TRUE(ini.Load(path));
        EXPECT_EQ(ini.Value(QStringLiteral("Common"), QStringLiteral("Name")), QString::fromUtf8(c.Expected));
    }
    // A missing file gives an empty string, not an error.
    EXPECT_EQ(IniFile::ReadValue(dir.filePath(QStringLiteral("none.lng")), QStringLiteral("Common"), QStringLiteral("Name")),
              QString());
}

TEST(IniFile, AUtf8ByteOrderMarkHidesNoSectionAndMakesTheFileUtf8)
{
    // As an editor saves a file "in UTF-8": the mark, then UTF-8 text.
    const QByteArray bom = "\xEF\xBB\xBF";
    IniFile ini;
    // The mark does not become part of the first header, so '[Азс №1]' is found under its own
    // name.
    ini.LoadFromBytes(bom + QStringLiteral("[Азс №1]\r\n05=Прямой пуск\r\n[Вторая]\r\n12=30\r\n").toUtf8());
    EXPECT_EQ(ini.Sections(), (QStringList {QStringLiteral("Азс №1"), QStringLiteral("Вторая")}));
    EXPECT_EQ(ini.Value(QStringLiteral("азс №1"), QStringLiteral("05")), QStringLiteral("Прямой пуск"));

    // Lines written into it are UTF-8 too; the mark and every other line stay.
    ASSERT_TRUE(ini.SetValue(QStringLiteral("Азс №1"), QStringLiteral("06"), QStringLiteral("Да")));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("Новый"), QStringLiteral("12"), QStringLiteral("5")));
    ASSERT_TRUE(ini.RenameSection(QStringLiteral("Вторая"), QStringLiteral("Третья")));
    // The mark stays in front and new lines are UTF-8. The rename changes only its header, and the
    // new section goes at the end.
    EXPECT_EQ(ini.ToBytes(), bom + QStringLiteral("[Азс №1]\r\n05=Прямой пуск\r\n06=Да\r\n[Третья]\r\n12=30\r\n"
                                                  "[Новый]\r\n12=5\r\n").toUtf8());

    // A header right behind the mark, and a key line behind it.
    ini.LoadFromBytes(bom + "Name=x\n[A]\nk=v\n");
    EXPECT_EQ(ini.Sections(), QStringList {QStringLiteral("A")});
    EXPECT_EQ(ini.Value(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("v"));

    // The same reading for one value of a file, and for the whole file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.lng"));
    WriteAll(path, bom + QStringLiteral("[Common]\r\nName=Русский\r\n").toUtf8());
    // ReadValue also sees the mark and reads the value as UTF-8.
    EXPECT_EQ(IniFile::ReadValue(path, QStringLiteral("Common"), QStringLiteral("Name")), QStringLiteral("Русский"));
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.Value(QStringLiteral("Common"), QStringLiteral("Name")), QStringLiteral("Русский"));

    // A file without the mark is Windows-1251 as ever, also after one with it.
    WriteAll(path, ToCp1251(QStringLiteral("[Common]\r\nName=Русский\r\n")));
    // Loading a file without the mark resets the encoding to Windows-1251. If the UTF-8 setting
    // from the earlier load were kept, Code would be written in the wrong encoding.
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.Value(QStringLiteral("Common"), QStringLiteral("Name")), QStringLiteral("Русский"));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("Common"), QStringLiteral("Code"), QStringLiteral("РУ")));
    EXPECT_EQ(ini.ToBytes(), ToCp1251(QStringLiteral("[Common]\r\nName=Русский\r\nCode=РУ\r\n")));
}

TEST(IniFile, LookupsFollowEveryChange)
{
    // The lookup index is rebuilt after each change: a stale one would find
    // keys at the lines they had before.
    IniFile ini = FromText(QStringLiteral("[A]\nk=1\n[B]\nk=2\n[C]\nk=3\n"));
    EXPECT_EQ(ini.Value(QStringLiteral("C"), QStringLiteral("k")), QStringLiteral("3"));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("A"), QStringLiteral("new"), QStringLiteral("n")));
    EXPECT_EQ(ini.Value(QStringLiteral("C"), QStringLiteral("k")), QStringLiteral("3"));
    EXPECT_EQ(ini.Value(QStringLiteral("A"), QStringLiteral("new")), QStringLiteral("n"));
    // DeleteSection, DeleteKey, HasKey and Value all match section and key names whatever their
    // case.
    ASSERT_TRUE(ini.DeleteSection(QStringLiteral("b")));
    EXPECT_EQ(ini.Value(QStringLiteral("C"), QStringLiteral("k")), QStringLiteral("3"));
    EXPECT_FALSE(ini.HasSection(QStringLiteral("B")));
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("A"), QStringLiteral("K")));
    EXPECT_FALSE(ini.HasKey(QStringLiteral("A"), QStringLiteral("k")));
    EXPECT_EQ(ini.Value(QStringLiteral("A"), QStringLiteral("new")), QStringLiteral("n"));
    ASSERT_TRUE(ini.SetValue(QStringLiteral("D"), QStringLiteral("k"), QStringLiteral("4")));
    // After B is deleted, A, C and the new D remain in file order.
    EXPECT_EQ(ini.Sections(), (QStringList {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
    EXPECT_EQ(ini.Value(QStringLiteral("d"), QStringLiteral("K")), QStringLiteral("4"));
}
