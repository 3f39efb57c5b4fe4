// Comparing two image files and the list of what differs.
#include "image/image_compare.h"
#include "support/built_in_texts.h"

#include <QFile>
#include <QDir>
#include <QTemporaryDir>

namespace {
// Builds the reference image for every test here. Each side is first set empty with NoAddress.
// Side 1 then gets address 1 and two hoses, both on. Three records follow: one writable value and
// the two read-only counters the notes name.
DeviceImage Base()
{
    DeviceImage image;
    for (SideRecord& side : image.Config.Sides)
        side = SideRecord {NoAddress, 0, {}};
    image.Config.AllowSideAddr = 1;
    image.Config.TotalHoses = 2;
    image.Config.Sides[0] = SideRecord {1, 2, {}};
    image.Config.Sides[0].Hoses[0] = {1, 1, 1};
    image.Config.Sides[0].Hoses[1] = {2, 1, 1};
    image.Params.Add(0, 0, QStringLiteral("000012"), 12);  // writable
    image.Params.Add(0, 0, QStringLiteral("000412"), 15);  // read-only counter
    image.Params.Add(2, 1, QStringLiteral("000003"), 579); // read-only counter
    return image;
}

class ImageCompareTest : public BuiltInTextsTest
{
protected:
    // Writes the image into the fixture's folder and returns its path. EXPECT_TRUE is used rather
    // than ASSERT_TRUE because an ASSERT macro returns void and cannot sit in a function returning
    // QString. A failed write therefore shows up later as an unreadable file.
    QString Write(const char* name, const DeviceImage& image)
    {
        const QString path = Dir.filePath(QLatin1String(name));
        EXPECT_TRUE(WriteImageFile(path, image));
        return path;
    }
    // QTemporaryDir removes itself and its files when the fixture is destroyed, so each test
    // starts with an empty folder.
    QTemporaryDir Dir;
};
} // namespace

TEST_F(ImageCompareTest, IdenticalDifferentUnreadable)
{
    const QString a = Write("a.conf", Base());
    const QString b = Write("b.conf", Base());
    // Two files written from the same image compare as identical.
    ImageComparison same = CompareImageFiles(a, b);
    EXPECT_EQ(same.Result, ImageComparison::Outcome::Identical);
    EXPECT_EQ(same.Message(), QStringLiteral("Образы идентичны"));

    // Only the value of code 12 changes, from 000012 to 000013. The difference line gives level,
    // address and code, then the first file's value and the second's, separated by a slash.
    DeviceImage changed = Base();
    changed.Params = TParList();
    changed.Params.Add(0, 0, QStringLiteral("000013"), 12);
    changed.Params.Add(0, 0, QStringLiteral("000412"), 15);
    changed.Params.Add(2, 1, QStringLiteral("000003"), 579);
    const ImageComparison other = CompareImageFiles(a, Write("c.conf", changed));
    EXPECT_EQ(other.Result, ImageComparison::Outcome::Different);
    EXPECT_EQ(other.Message(), QStringLiteral("Образы различны:\r\nУровень 0, адрес 0, параметр 12: 000012 / 000013"));

    // A file that does not exist gives Unreadable. The message puts the native form of its path
    // after the heading, followed by a colon; the reason after it is not checked.
    const ImageComparison missing = CompareImageFiles(a, Dir.filePath(QStringLiteral("none.conf")));
    EXPECT_EQ(missing.Result, ImageComparison::Outcome::Unreadable);
    EXPECT_TRUE(missing.Message().startsWith(QStringLiteral("Ошибка при открытии файла образа:\r\n")
                                             + QDir::toNativeSeparators(Dir.filePath(QStringLiteral("none.conf: ")))))
        << qPrintable(missing.Message());

    // A file that is no image cannot be compared, even with itself; it is
    // named with what is wrong with it.
    QFile junk(Dir.filePath(QStringLiteral("junk.conf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    // With the sound file first, only the junk file is reported, giving one problem. With junk on
    // both sides each side reports it, giving two. The message lists the problems one per CRLF
    // line after the heading.
    for (const QString& first : {a, junk.fileName()}) {
        const ImageComparison notImage = CompareImageFiles(first, junk.fileName());
        EXPECT_EQ(notImage.Result, ImageComparison::Outcome::Unreadable);
        ASSERT_EQ(notImage.Problems.size(), first == a ? 1 : 2);
        EXPECT_EQ(notImage.Message(), QStringLiteral("Ошибка при открытии файла образа:\r\n") + notImage.Problems.join("\r\n"));
        // The problem names the file by its bare name and sets its 4 bytes against the 360 + 16 ×
        // n the layout needs.
        EXPECT_EQ(notImage.Problems[0],
                  QStringLiteral("Файл junk.conf не является образом: Длина файла 4 байт: образ занимает 360 + 16 x n байт."));
    }

    // Bytes the program does not read are all that differs.
    QByteArray bytes;
    ASSERT_TRUE(LoadWholeFile(a, bytes));
    // Byte 6 is the first reserved configuration byte, after the 4-byte length word and the two
    // flags. The digest is cut off and computed again over the edited bytes, so the file stays
    // valid and only that byte differs.
    bytes[6] = 1;
    bytes.chop(32);
    bytes += DigestText(bytes);
    QFile reserved(Dir.filePath(QStringLiteral("r.conf")));
    ASSERT_TRUE(reserved.open(QIODevice::WriteOnly));
    reserved.write(bytes);
    reserved.close();
    EXPECT_EQ(CompareImageFiles(a, reserved.fileName()).Differences,
              QStringList {QStringLiteral("Файлы различаются только служебными байтами.")});

    // The same records in another order: the order is what differs.
    DeviceImage reordered = Base();
    // Params is replaced by an empty list so the three records can be added again with the counter
    // first. The values are equal; only their positions move.
    reordered.Params = TParList();
    reordered.Params.Add(2, 1, QStringLiteral("000003"), 579);
    reordered.Params.Add(0, 0, QStringLiteral("000012"), 12);
    reordered.Params.Add(0, 0, QStringLiteral("000412"), 15);
    const ImageComparison order = CompareImageFiles(a, Write("o.conf", reordered));
    EXPECT_EQ(order.Result, ImageComparison::Outcome::Different);
    EXPECT_EQ(order.Differences, QStringList {QStringLiteral("Файлы содержат те же значения в другом порядке записей.")});
}

TEST_F(ImageCompareTest, TheListSaysWhatDiffers)
{
    // Each change lands in its own part of the list: the header flag, side 1's address, its hose
    // count, the first hose's address, the second hose's on flag, and then the records.
    DeviceImage other = Base();
    other.Config.AllowSideAddr = 0;
    other.Config.Sides[0].Addr = NoAddress;
    other.Config.Sides[0].Count = 1;
    other.Config.Sides[0].Hoses[1].Checked = 0;
    other.Config.Sides[0].Hoses[0].Addr = 9;
    other.Params = TParList();
    other.Params.Add(0, 0, QStringLiteral("000412"), 15);
    // The counter value is filled with zero bytes. The list shows it as 4, without its filling
    // zeros.
    other.Params.Add(2, 1, QString::fromLatin1("4\0\0\0\0\0", 6), 579);
    other.Params.Add(1, 3, QStringLiteral("000100"), 22);
    // Configuration lines come before record lines, and sides and hoses count from 1. NoAddress
    // shows as -, a record absent on one side shows as нет there, and a read-only counter is
    // marked so after its code.
    EXPECT_EQ(ImageDifferences(Base(), other), (QStringList {
                                                   "Адреса сторон: 1 / 0",
                                                   "Сторона 1: адрес 1 / -",
                                                   "Сторона 1: количество рукавов 2 / 1",
                                                   "Сторона 1, рукав 1: адрес 1 / 9",
                                                   "Сторона 1, рукав 2: включен 1 / 0",
                                                   "Уровень 0, адрес 0, параметр 12: 000012 / нет",
                                                   "Уровень 2, адрес 1, параметр 579 (счетчик, только чтение): 000003 / 4",
                                                   "Уровень 1, адрес 3, параметр 22: нет / 000100",
                                               }));
}

TEST_F(ImageCompareTest, OnlyCountersDiffer)
{
    // Codes 15 and 579 are Base's two read-only counters. Only they change, so two difference
    // lines are followed by the note as a third.
    DeviceImage later = Base();
    later.Params = TParList();
    later.Params.Add(0, 0, QStringLiteral("000012"), 12);
    later.Params.Add(0, 0, QStringLiteral("000413"), 15);
    later.Params.Add(2, 1, QStringLiteral("000004"), 579);
    const QStringList lines = ImageDifferences(Base(), later);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.last(), QStringLiteral("Различаются только счетчики (параметры только для чтения)."));

    // A writable value among them: no such note.
    later.Params.Add(0, 0, QStringLiteral("000001"), 13);
    // Code 13 is not one of the counters, so the difference it adds is not a counter's and the
    // note is left out.
    EXPECT_FALSE(ImageDifferences(Base(), later).contains(
        QStringLiteral("Различаются только счетчики (параметры только для чтения).")));

    // A value stored twice is matched occurrence by occurrence.
    DeviceImage twice = Base();
    // Base already holds one code-12 record. A second one is appended to each copy, 000012 in one
    // and 000014 in the other.
    twice.Params.Add(0, 0, QStringLiteral("000012"), 12);
    DeviceImage twiceChanged = Base();
    twiceChanged.Params.Add(0, 0, QStringLiteral("000014"), 12);
    // Occurrences pair in order: the first code-12 records match, and only the second pair gives a
    // line.
    EXPECT_EQ(ImageDifferences(twice, twiceChanged),
              QStringList {QStringLiteral("Уровень 0, адрес 0, параметр 12: 000012 / 000014")});
}
