// The stations file: what it takes, what it refuses and where, and who may
// read a file that holds passwords.
#include "fleet/stations_file.h"
#include "support/print_qstring.h"
#include "support/test_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
// Each message reads "file:line:column: text". Line counts every physical line, comments and blank
// ones too. Column 0 marks a problem with the whole line or the whole header; otherwise it is the
// field's 1-based place.
struct Refusal
{
    const char* Text;
    const char* Problem;
};

// No state of its own; each case comes from the list instantiated below.
class RefusedFile : public ::testing::TestWithParam<Refusal>
{
};
} // namespace

TEST_P(RefusedFile, NamesLineAndColumn)
{
    // The second argument is only the name put at the front of each message.
    const StationsFile file = ParseStationsFile(GetParam().Text, QStringLiteral("st.csv"));
    EXPECT_EQ(file.Problem, QString::fromUtf8(GetParam().Problem));
    // A single bad line refuses the whole file, not just that station.
    EXPECT_TRUE(file.Stations.isEmpty()) << "a refused file gives no station at all";
}

INSTANTIATE_TEST_SUITE_P(
    StationsFile, RefusedFile,
    ::testing::Values(
        // The header.
        Refusal {"name,baud\nA,9600\n", "st.csv:1:0: no column \"port\""},
        Refusal {"# the north depot\n\nport;baud\nCOM1;9600\n", "st.csv:3:0: no column \"name\""},
        Refusal {"name,port,speed\nA,COM1,9600\n",
                 "st.csv:1:3: unknown column \"speed\" (the columns are name, port, password, baud, echo)"},
        Refusal {"name,port,\nA,COM1,\n", "st.csv:1:3: a column without a name"},
        Refusal {"Name,port,NAME\nA,COM1,B\n", "st.csv:1:3: column \"name\" named twice (first as column 1)"},
        Refusal {"", "st.csv:1:0: no header line: the file holds no stations"},
        Refusal {"\xEF\xBB\xBF# nothing yet\r\n\r\n", "st.csv:1:0: no header line: the file holds no stations"},
        Refusal {"\n# none yet\nname;port\n# none yet\n", "st.csv:3:0: no stations below the header line"},
        Refusal {"na\xE9me,port\nA,COM1\n", "st.csv:1:1: text that is not UTF-8"},
        // The shape of a line.
        Refusal {"name,port\nA\n", "st.csv:2:0: 1 value where the header line names 2 columns"},
        Refusal {"name,port\nA,COM1,x\n", "st.csv:2:0: 3 values where the header line names 2 columns"},
        Refusal {"name;port\nA;COM1,x;y\n", "st.csv:2:0: 3 values where the header line names 2 columns"},
        Refusal {"name,port\n\"A,COM1\nB,COM2\n", "st.csv:2:1: a quote that is not closed on its line"},
        Refusal {"name,port\nA,\"COM1\n\"\n", "st.csv:2:2: a quote that is not closed on its line"},
        Refusal {"name,port\n\"A\"x,COM1\n", "st.csv:2:1: text after the closing quote; quote the whole value"},
        Refusal {"name,port\nA,CO\"M1\n",
                 "st.csv:2:2: a quote inside a value that does not start with one; quote the whole value and double "
                 "the quote inside it"},
        Refusal {"name,port\nA,COM1\nB,Sta\xE9tion\n", "st.csv:3:2: text that is not UTF-8"},
        Refusal {"name,port\nA,COM1\n\xC3,COM2\n", "st.csv:3:1: text that is not UTF-8"},
        // The values.
        Refusal {"name,port\n  ,COM1\n", "st.csv:2:1: empty name"},
        Refusal {"name,port\nA,\"\"\n", "st.csv:2:2: empty port"},
        Refusal {"port,name\nCOM1,a/b\n", "st.csv:2:2: name \"a/b\" holds \"/\", which no folder name may hold"},
        Refusal {"name,port\n..,COM1\n", "st.csv:2:1: name \"..\" is no folder name"},
        Refusal {"name,port\n\"North \",COM1\n", "st.csv:2:1: name \"North \" ends in a space, which Windows drops "
                                                 "from a folder's name"},
        Refusal {"name,port\nNorth-1,COM1\n# moved\nnorth-1,COM2\n",
                 "st.csv:4:1: station \"north-1\" named twice, on lines 2 and 4 (names that differ in case only "
                 "count as one)"},
        Refusal {"name,port\nЁлка,COM1\nёЛКА,COM2\n",
                 "st.csv:3:1: station \"ёЛКА\" named twice, on lines 2 and 3 (names that differ in case only "
                 "count as one)"},
        Refusal {"name,port\nA,COM3\nB,tcp://10.0.0.1:4001\nC,com3\n",
                 "st.csv:4:2: port \"com3\" named twice, on lines 2 and 4: each station has a line of its own"},
        Refusal {"name,port\nA,tcp://depot\n",
                 "st.csv:2:2: Адрес порта \"tcp://depot\": ожидается rfc2217://узел:порт или tcp://узел:порт"},
        Refusal {"name,port\nA,RFC2217://10.0.0.1:70000\n",
                 "st.csv:2:2: Адрес порта \"RFC2217://10.0.0.1:70000\": номер порта \"70000\", допускается 1..65535"},
        Refusal {"name,port\nA,\"COM\x01\"\n", "st.csv:2:2: the port name holds a control character"},
        Refusal {"name,port,baud\nA,COM1,0\n", "st.csv:2:3: baud \"0\" is no rate from 1 to 10000000"},
        Refusal {"name,port,baud\nA,COM1,10000001\n", "st.csv:2:3: baud \"10000001\" is no rate from 1 to 10000000"},
        Refusal {"name,port,baud\nA,COM1,+9600\n", "st.csv:2:3: baud \"+9600\" is no rate from 1 to 10000000"},
        Refusal {"name,port,baud\nA,COM1,9600 baud\n", "st.csv:2:3: baud \"9600 baud\" is no rate from 1 to 10000000"},
        Refusal {"name,port,baud\nA,COM1,%1\n", "st.csv:2:3: baud \"%1\" is no rate from 1 to 10000000"},
        Refusal {"name,port,echo\nA,COM1,on\n", "st.csv:2:3: echo \"on\" is neither yes nor no"}));

TEST(StationsFile, NamesThatCannotBeFolders)
{
    // 100 characters is the longest name accepted; the same name with one more character is
    // refused.
    const QString longest(100, QChar(u'ж'));
    // Reserved device names are refused in any case and even with an extension, as "nul.txt" and
    // "Com7" show, while "COM10" and "console" pass. A trailing dot is refused, while a leading
    // dot and an inner ".." pass.
    for (const QString& name : {QStringLiteral("a\\b"), QStringLiteral("."), QStringLiteral("a\tb"),
                                QStringLiteral("a\u0085b"), QStringLiteral("a<b"), QStringLiteral("a>b"),
                                QStringLiteral("C:x"), QStringLiteral("a\"b"), QStringLiteral("a|b"),
                                QStringLiteral("a?b"), QStringLiteral("a*b"), QStringLiteral("North."),
                                longest + QLatin1Char('x'), QStringLiteral("CON"), QStringLiteral("nul.txt"),
                                QStringLiteral("Com7")})
        EXPECT_FALSE(StationNameProblem(name).isEmpty()) << qPrintable(name);
    // A name of characters beyond 16 bits counts each as one.
    const QString clefs = QString(50, QChar(u'x')) + QString::fromUcs4(std::u32string(50, U'\U0001D11E').data(), 50);
    // Clefs lie outside 16 bits, each two UTF-16 units. The name is 150 units but 100 characters,
    // and it is accepted, so the limit counts characters.
    for (const QString& name : {longest, clefs, QStringLiteral("a..b"), QStringLiteral("Депо №3 (север)"),
                                QStringLiteral("console"), QStringLiteral("COM10"), QStringLiteral(".north")})
        EXPECT_EQ(StationNameProblem(name), QString()) << qPrintable(name);
}

TEST(StationsFile, SoundFilesWithEitherSeparator)
{
    // Semicolons, a byte order mark, CR LF, comments, blank lines and rows of
    // empty values anywhere, columns in any order and case, quoted values
    // with the separator and doubled quotes inside, spaces trimmed outside
    // quotes only.
    const QByteArray semicolons = "\xEF\xBB\xBF# the fleet\r\n"
                                  "\r\n"
                                  "PORT ; Name;Echo;BAUD;password\r\n"
                                  "rfc2217://10.0.4.20:4001 ; North-1 ;yes;9600; 12 34 \r\n"
                                  "   # a comment indented\r\n"
                                  " ; ;;\r\n"
                                  "\"tcp://[fe80::1]:4001\";\"Station 7; east\";NO;;\" 12 \"\"34\"\" \"\r\n"
                                  "/dev/ttyUSB0;Third;;;\r\n";
    // The header's separator rules the whole file: semicolons here, and the byte order mark before
    // the first comment is dropped.
    const StationsFile file = ParseStationsFile(semicolons, QStringLiteral("fleet.csv"));
    ASSERT_EQ(file.Problem, QString());
    // True because the header names a password column, even though one station leaves it empty.
    EXPECT_TRUE(file.HasPasswordColumn);
    ASSERT_EQ(file.Stations.size(), 3);
    const FleetStation& north = file.Stations[0];
    EXPECT_EQ(north.Name, QStringLiteral("North-1"));
    EXPECT_EQ(north.Port, QStringLiteral("rfc2217://10.0.4.20:4001"));
    // Unquoted, so the outer spaces are trimmed while the inner one stays.
    EXPECT_EQ(north.Password, QStringLiteral("12 34"));
    EXPECT_EQ(north.Baud, 9600);
    EXPECT_EQ(north.Echo, true);
    EXPECT_EQ(north.Line, 4);
    const FleetStation& east = file.Stations[1];
    EXPECT_EQ(east.Name, QStringLiteral("Station 7; east"));
    EXPECT_EQ(east.Port, QStringLiteral("tcp://[fe80::1]:4001"));
    // Quoted, so its outer spaces survive and each doubled quote becomes one.
    EXPECT_EQ(east.Password, QStringLiteral(" 12 \"34\" "));
    // An empty baud is no value, not zero. Echo reads "NO" in any case as false, and an empty echo
    // as no value.
    EXPECT_EQ(east.Baud, std::nullopt);
    EXPECT_EQ(east.Echo, false);
    EXPECT_EQ(east.Line, 7);
    const FleetStation& third = file.Stations[2];
    EXPECT_EQ(third.Name, QStringLiteral("Third"));
    EXPECT_EQ(third.Port, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(third.Password, QString());
    EXPECT_EQ(third.Echo, std::nullopt);
    EXPECT_EQ(third.Line, 8);

    // Commas, the header's choice even with a ";" in a value; no password
    // column; a quoted value starting with "#" is no comment; no newline at
    // the end.
    const StationsFile commas = ParseStationsFile(
        "name,port\nДепо;1,COM3\n\"#3\",COM4\n\"a,b\",\"rfc2217://depot-2.example:4001\"", QStringLiteral("f.csv"));
    ASSERT_EQ(commas.Problem, QString());
    EXPECT_FALSE(commas.HasPasswordColumn);
    ASSERT_EQ(commas.Stations.size(), 3);
    EXPECT_EQ(commas.Stations[0].Name, QStringLiteral("Депо;1"));
    EXPECT_EQ(commas.Stations[0].Port, QStringLiteral("COM3"));
    // A quoted "#3" is a station, not a comment.
    EXPECT_EQ(commas.Stations[1].Name, QStringLiteral("#3"));
    EXPECT_EQ(commas.Stations[2].Name, QStringLiteral("a,b"));
    EXPECT_EQ(commas.Stations[2].Port, QStringLiteral("rfc2217://depot-2.example:4001"));
    // The last line counts even without a newline after it.
    EXPECT_EQ(commas.Stations[2].Line, 4);
}

#ifndef Q_OS_WIN
TEST(StationsFile, APasswordFileOthersCanReadIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray withPasswords = "name,port,password\nNorth,COM1,123456\n";
    const QByteArray without = "name,port\nNorth,COM1\n";
    struct Case
    {
        // A reference to one of the two texts above, which outlive the loop.
        const QByteArray& Text;
        mode_t Mode;
        const char* Problem; // after the path; empty: accepted
    };
    // With a password column, any group or other permission bit is refused; owner read-only 0400
    // passes. The same modes are never checked on a file without passwords, so 0644 passes there.
    const Case cases[] = {
        {withPasswords, 0644, ": mode 0644 lets others read the passwords; run chmod 600 "},
        {withPasswords, 0640, ": mode 0640 lets others read the passwords; run chmod 600 "},
        {withPasswords, 0604, ": mode 0604 lets others read the passwords; run chmod 600 "},
        {withPasswords, 0600, ""},
        {withPasswords, 0400, ""},
        {without, 0644, ""},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("stations.csv"));
        // The file is removed first, so each case writes a new file and the chmod below sets its
        // whole mode.
        QFile::remove(path);
        WriteAll(path, c.Text);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.Mode), 0);
        const StationsFile file = ReadStationsFile(path);
        // A refusal starts with the path and ends with the advice naming it again. For 0644 that
        // is "<path>: mode 0644 lets others read the passwords; run chmod 600 <path>".
        const QString expected = *c.Problem ? path + QString::fromUtf8(c.Problem) + path : QString();
        // The mode is printed in octal, as the messages write it.
        EXPECT_EQ(file.Problem, expected) << std::oct << c.Mode;
        // A refused file gives no station; an accepted one gives its one station.
        EXPECT_EQ(file.Stations.size(), expected.isEmpty() ? 1 : 0) << std::oct << c.Mode;
    }

    // The command told works as given in a shell, spaces and quotes too.
    const QString odd = dir.filePath(QStringLiteral("it's my fleet.csv"));
    WriteAll(odd, withPasswords);
    // 0664 lets group and others read, so this file is refused too.
    ASSERT_EQ(::chmod(QFile::encodeName(odd).constData(), 0664), 0);
    // The path in the advice is put in single quotes, and each quote inside it becomes '\'', so
    // the command pastes into a shell as it stands.
    EXPECT_TRUE(ReadStationsFile(odd).Problem.endsWith(QStringLiteral("; run chmod 600 '") + dir.path()
                                                       + QStringLiteral("/it'\\''s my fleet.csv'")))
        << qPrintable(ReadStationsFile(odd).Problem);
}
#endif

TEST(StationsFile, FilesThatCannotBeReadAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.csv"));
    // The header plus MaxStationsFileSize bytes of comment takes the file past the size limit.
    WriteAll(large, QByteArray("name,port\n") + QByteArray(MaxStationsFileSize, '#'));
    const QString missing = dir.filePath(QStringLiteral("missing.csv"));
    // A missing file, a directory and an oversized file. Each is refused with a message starting
    // with the path in native separators, and gives no station.
    for (const QString& path : {missing, dir.path(), large}) {
        const StationsFile file = ReadStationsFile(path);
        EXPECT_TRUE(file.Problem.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")))
            << qPrintable(file.Problem);
        EXPECT_TRUE(file.Stations.isEmpty());
    }

    // A sound file read from the disk, and a refusal naming the path given.
    const QString sound = dir.filePath(QStringLiteral("sound.csv"));
    WriteAll(sound, QByteArray("name,port\nNorth,COM1\n"));
    const StationsFile read = ReadStationsFile(sound);
    ASSERT_EQ(read.Problem, QString());
    ASSERT_EQ(read.Stations.size(), 1);
    EXPECT_EQ(read.Stations[0].Name, QStringLiteral("North"));
    WriteAll(sound, QByteArray("name,port\nNorth,\n"));
    // Here the expected message starts with the path exactly as passed, with no native separators
    // applied.
    EXPECT_EQ(ReadStationsFile(sound).Problem, sound + QStringLiteral(":2:2: empty port"));
}
