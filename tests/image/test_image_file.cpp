// The device image file: its bytes, the digest rule, what a reader refuses,
// and what a restore refuses.
#include "image/image_file.h"
#include "support/built_in_texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

namespace {
// This is the digest of an empty text, as the first row of the digest test shows. The last row
// shows that every image beginning with the length word 320 has this same digest, so the hand-made
// file ends with it.
const QByteArray EmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

// Four bytes of a value, least significant first, the order every length, address and code takes
// in the file.
QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A small sound image: side 1 with address 5 and two hoses (10 on, 11 off),
// every other side empty; a device value and a short hose value.
DeviceImage SmallImage()
{
    DeviceImage image;
    image.Config.AllowSideAddr = 1;
    image.Config.CountWritable = 0;
    image.Config.TotalHoses = 2;
    for (SideRecord& side : image.Config.Sides)
        side = SideRecord {NoAddress, 0, {}};
    image.Config.Sides[0].Addr = 5;
    image.Config.Sides[0].Count = 2;
    image.Config.Sides[0].Hoses[0] = {10, 1, 1};
    // The second field is the on flag, so hose 11 is off.
    image.Config.Sides[0].Hoses[1] = {11, 0, 1};
    image.Params.Add(0, 0, QStringLiteral("000012"), 12);
    image.Params.Add(2, 10, QStringLiteral("123"), 579);
    return image;
}

// The same image written out by hand, byte by byte.
QByteArray SmallImageByHand()
{
    // The length word holds the configuration's size, 320. That is 8 header bytes plus 12 sides of
    // 26 bytes each: an address, a count and eight 3-byte hose slots (8 + 312 = 320).
    QByteArray file = Le32(320);
    QByteArray config;
    config += '\x01';                     // side addresses in use
    config += '\x00';                     // counts not writable
    config += QByteArray(2, '\0');        // reserved
    config += Le32(2);                    // TotalHoses
    // A hose slot holds its address, its on flag and a third byte, in that order: hose 10 is on,
    // hose 11 is off, and both have third byte 1.
    config += "\x05\x02";                 // side 1: address 5, two hoses
    config += QByteArray("\x0A\x01\x01\x0B\x00\x01", 6);
    // Unused slots carry address 0xFF and two zero bytes, as do all slots of the eleven empty
    // sides below.
    for (int h = 2; h < 8; ++h)
        config += QByteArray("\xFF\x00\x00", 3);
    for (int s = 1; s < 12; ++s) {
        config += QByteArray("\xFF\x00", 2);
        for (int h = 0; h < 8; ++h)
            config += QByteArray("\xFF\x00\x00", 3);
    }
    EXPECT_EQ(config.size(), 320);
    file += config;
    // The record block's length word: two records of 16 bytes each.
    file += Le32(32);
    // A record is level (1 byte), address and code (4 bytes each), value length (1 byte) and six
    // value bytes: 1 + 4 + 4 + 1 + 6 = 16.
    file += QByteArray("\x00", 1) + Le32(0) + Le32(12) + QByteArray("\x06", 1) + "000012";
    // A shorter value is written with its real length, 3, and filled out to six bytes with zeros.
    file += QByteArray("\x02", 1) + Le32(10) + Le32(579) + QByteArray("\x03", 1) + QByteArray("123\0\0\0", 6);
    // The 32 hex characters of the digest close the file. The whole is 4 + 320 + 4 + 2 × 16 + 32 =
    // 392 bytes, which is 360 + 16 × n with n = 2.
    file += EmptyDigest;
    return file;
}

class ImageFileTest : public BuiltInTextsTest
{
};
} // namespace

// Each row pairs a text with the digest the files carry for it. Letters are lowered, Cyrillic
// included; characters such as - and byte 0xA8 are dropped; and the text ends at the first zero
// byte. In the last row, 0x40 and 0x01 are not kept and the third byte is zero, so the text is
// empty whatever follows.
TEST(ImageDigest, FollowsTheRuleOfTheFiles)
{
    const struct
    {
        QByteArray Text;
        QByteArray Digest;
    } rows[] = {
        {"", EmptyDigest},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"A-b", "187ef4436122d1cc2f40dc2b92f0eba0"},                       // capitals lowered, "-" dropped
        {QByteArray("ab\0cd", 5), "187ef4436122d1cc2f40dc2b92f0eba0"},    // stops at the zero byte
        {"\xC0\xE0", "77ed81858b92e5b3c393141ca1d2c898"},                  // Cyrillic А lowered to а
        {"a 1\xA8z!", "9502d5d403ed69ebfffbd7a3e66a77e3"},                 // Ё (0xA8) is not kept
        {QByteArray("\x40\x01\x00\x00" "abc", 7), EmptyDigest},            // every image begins so
    };
    // toHex names a failing row, since several texts hold bytes that do not print.
    for (const auto& row : rows)
        EXPECT_EQ(DigestText(row.Text), row.Digest) << row.Text.toHex().constData();
}

TEST_F(ImageFileTest, WritesTheLayoutByteForByte)
{
    const QByteArray expected = SmallImageByHand();
    // Hex dumps make a failing comparison point at the byte that differs.
    EXPECT_EQ(ImageBytes(SmallImage()).toHex(), expected.toHex());
    // An image without records takes 360 bytes, and each record adds 16.
    EXPECT_EQ(expected.size(), 360 + 2 * 16);

    DeviceImage read;
    QString problem;
    // The hand-made bytes parse back to the same configuration, so writer and reader agree on the
    // layout.
    ASSERT_TRUE(ParseImage(expected, read, &problem)) << qPrintable(problem);
    EXPECT_EQ(read.Config, SmallImage().Config);
    // Item is indexed from 0, so item 1 is the hose record.
    ASSERT_EQ(read.Params.Count(), 2);
    EXPECT_EQ(read.Params.Item(1).Level(), 2);
    EXPECT_EQ(read.Params.Item(1).Address(), 10u);
    EXPECT_EQ(read.Params.Item(1).Code(), 579u);
    // The zero bytes that fill a short value are not part of it.
    EXPECT_EQ(read.Params.Item(1).Value(), QStringLiteral("123"));
    // ImageValue gives the same three characters, since the reader kept only the bytes the value
    // length named.
    EXPECT_EQ(ImageValue(read.Params.Item(1)), QStringLiteral("123"));
}

TEST_F(ImageFileTest, ValueWithoutItsFillingZeros)
{
    // Zeros are dropped only where they end the value: 123 followed by three zeros becomes 123.
    EXPECT_EQ(ImageValue(TPar(0, 0, QString::fromLatin1("123\0\0\0", 6), 5)), QStringLiteral("123"));
    // A zero in the middle keeps the whole value as it is, the zero and the trailing 23 included.
    EXPECT_EQ(ImageValue(TPar(0, 0, QString::fromLatin1("1\0" "23", 4), 5)), QString::fromLatin1("1\0" "23", 4));
    // The -//- marker passes through unchanged.
    EXPECT_EQ(ImageValue(TPar(0, 0, QStringLiteral("-//-"), 5)), QStringLiteral("-//-"));
}

TEST_F(ImageFileTest, ReadAndWrittenAgainStaysTheSame)
{
    QByteArray file = SmallImageByHand();
    // Bytes the program does not use are carried over as they are.
    file[4 + 2] = '\xAB';
    file[4 + 3] = '\xCD';
    DeviceImage image;
    ASSERT_TRUE(ParseImage(file, image));
    // The reserved bytes at offsets 6 and 7 come back as they were set. The digest stays valid
    // without being computed again, because the file still begins with length word 320.
    EXPECT_EQ(ImageBytes(image).toHex(), file.toHex());

    // An image without records writes 360 bytes: the length word, the configuration, the block
    // length word and the digest.
    DeviceImage empty;
    empty.Config = SmallImage().Config;
    const QByteArray noRecords = ImageBytes(empty);
    EXPECT_EQ(noRecords.size(), 360);
    // The image held two records from the earlier parse; afterwards it holds none, so the reader
    // replaces records rather than appending to them.
    ASSERT_TRUE(ParseImage(noRecords, image));
    EXPECT_EQ(image.Params.Count(), 0);
}

TEST_F(ImageFileTest, RefusesAnythingButAWholeImage)
{
    const QByteArray good = SmallImageByHand();
    // Copies the sound file and applies one edit to the copy.
    const auto edited = [&](const std::function<void(QByteArray&)>& edit) {
        QByteArray bytes = good;
        edit(bytes);
        // The digest is recomputed, so only the edit itself is wrong.
        bytes.chop(32);
        return bytes + DigestText(bytes);
    };
    // The 31-byte row is shorter than a digest, and the 359-byte row shorter than an empty image.
    // good + 'x' is 393 bytes, not 360 + 16 n. "One record short" keeps a valid digest and block
    // length 32 but carries one record. A digest with one character changed, or written in
    // capitals, is refused, so the digest is matched exactly in lower case.
    const struct
    {
        const char* Name;
        // In the rows, offset 0 is the length word, 324 (4 + 320) the block length, and 328 the
        // first record. 328 + 16 + 9 is the second record's value length byte, after level,
        // address and code. That value is 123 with length 3: a length of 7 exceeds the six value
        // bytes, and a length of 2 leaves the nonzero 3 after the value.
        QByteArray Bytes;
    } rows[] = {
        {"empty", {}},
        {"31 bytes", QByteArray(31, 'a')},
        {"only the digest", EmptyDigest},
        {"359 bytes", good.left(359)},
        {"not 360 + 16 n", good + 'x'},
        {"one record short", good.left(good.size() - 32 - 16) + EmptyDigest},
        {"length word 321", edited([](QByteArray& b) { b.replace(0, 4, Le32(321)); })},
        {"length word 0", edited([](QByteArray& b) { b.replace(0, 4, Le32(0)); })},
        {"block length says one record", edited([](QByteArray& b) { b.replace(324, 4, Le32(16)); })},
        {"block length says three records", edited([](QByteArray& b) { b.replace(324, 4, Le32(48)); })},
        {"block length huge", edited([](QByteArray& b) { b.replace(324, 4, Le32(0xFFFFFFF0u)); })},
        {"wrong digest", good.left(good.size() - 1) + 'f'},
        {"digest in capitals", good.left(good.size() - 32) + EmptyDigest.toUpper()},
        {"value length 7", edited([](QByteArray& b) { b[328 + 16 + 9] = 7; })},
        {"bytes after the value length", edited([](QByteArray& b) { b[328 + 16 + 9] = 2; })},
    };
    // Every row must fail with a problem text and leave the target untouched, so SmallImage's two
    // records remain.
    for (const auto& row : rows) {
        DeviceImage image = SmallImage();
        QString problem;
        EXPECT_FALSE(ParseImage(row.Bytes, image, &problem)) << row.Name;
        EXPECT_FALSE(problem.isEmpty()) << row.Name;
        EXPECT_EQ(image.Params.Count(), 2) << row.Name << ": nothing is taken from a refused file";
    }
}

TEST_F(ImageFileTest, FilesOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dev.conf"));
    // The file on disk must equal the hand-made bytes exactly.
    ASSERT_TRUE(WriteImageFile(path, SmallImage()));
    QByteArray bytes;
    ASSERT_TRUE(LoadWholeFile(path, bytes));
    EXPECT_EQ(bytes, SmallImageByHand());

    DeviceImage image;
    ASSERT_TRUE(ReadImageFile(path, image));
    EXPECT_EQ(image.Params.Count(), 2);

    QString problem;
    // A missing file is refused with a problem made of language text 183, CRLF, the native path
    // and a colon.
    EXPECT_FALSE(ReadImageFile(dir.filePath(QStringLiteral("missing.conf")), image, &problem));
    EXPECT_TRUE(problem.startsWith(LangString(183) + QStringLiteral("\r\n")
                                   + QDir::toNativeSeparators(dir.filePath(QStringLiteral("missing.conf: ")))))
        << qPrintable(problem);
    QString error;
    // Writing into a folder that does not exist fails and fills the error text.
    EXPECT_FALSE(WriteImageFile(dir.filePath(QStringLiteral("no/such/folder.conf")), SmallImage(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LoadWholeFile(dir.path(), bytes)) << "a folder is no file";
}

TEST_F(ImageFileTest, RestoreRefusesAnImageThatWouldWriteTheWrongThings)
{
    using Edit = std::function<void(DeviceImage&)>;
    // Builds an edit that changes one byte of the configuration's serialized form and reads it
    // back. Offsets therefore count from the first header byte, not from the start of the file.
    const auto config = [](int offset, char value) -> Edit {
        return [=](DeviceImage& image) {
            QByteArray bytes = image.Config.ToBytes();
            bytes[offset] = value;
            image.Config.FromBytes(bytes);
        };
    };
    // Builds an edit that adds one record with value 000001.
    const auto record = [](quint8 level, quint32 address, quint32 code) -> Edit {
        return [=](DeviceImage& image) { image.Params.Add(level, address, QStringLiteral("000001"), code); };
    };
    // Side 2 starts after the 8 header bytes and side 1's 26 bytes.
    const int side2 = 8 + 26;
    // Within a side, offset 0 is the address and 1 the count, followed by 3-byte slots holding
    // address, on flag and third byte. So 8 + 2 + 7 × 3 + 2 is the third byte of side 1's eighth
    // slot, past its count of 2. Seven full sides give 56 hoses, over the 48 allowed.
    const struct
    {
        const char* Name;
        Edit Change;
    } refused[] = {
        {"count 9", config(8 + 1, 9)},
        {"count unknown", config(side2 + 1, char(255))},
        {"more than 48 hoses", [](DeviceImage& image) {
             for (int s = 0; s < 7; ++s) {
                 image.Config.Sides[s].Count = 8;
                 for (HoseRecord& hose : image.Config.Sides[s].Hoses)
                     hose = {std::uint8_t(s * 8 + 1), 0, 1};
             }
         }},
        {"total in the header 49", [](DeviceImage& image) { image.Config.TotalHoses = 49; }},
        {"hose address 0 within the count", config(8 + 2, 0)},
        {"hose address 128 within the count", config(8 + 2 + 3, char(128))},
        {"side address flag 2", config(0, 2)},
        {"counts flag 2", config(1, 2)},
        {"hose on flag 2", config(8 + 2 + 1, 2)},
        {"hose enabled flag 2 beyond the count", config(8 + 2 + 7 * 3 + 2, 2)},
        {"side address 0", config(8, 0)},
        {"side address 100", config(side2, 100)},
        {"record level 3", record(3, 0, 12)},
        {"side number 0", record(1, 0, 22)},
        {"side number 13", record(1, 13, 22)},
        {"hose address 0", record(2, 0, 579)},
        {"hose address 128", record(2, 128, 579)},
        {"controller address 256", record(0, 256, 12)},
        {"code of seven digits", record(0, 0, 1000000)},
    };
    // The sound image gives an empty problem text. Each refused row changes one thing and must
    // give a nonempty one.
    EXPECT_EQ(ImageProblem(SmallImage()), QString());
    for (const auto& row : refused) {
        DeviceImage image = SmallImage();
        row.Change(image);
        EXPECT_FALSE(ImageProblem(image).isEmpty()) << row.Name;
    }
    // What a controller may well hold.
    const struct
    {
        const char* Name;
        Edit Change;
    } accepted[] = {
        {"hose address 0 beyond the count", config(8 + 2 + 5 * 3, 0)},
        {"side without address", config(8, char(255))},
        {"side 12, hose 127, code 999999",
         [](DeviceImage& image) {
             image.Params.Add(1, 12, QStringLiteral("1"), 22);
             image.Params.Add(2, 127, QStringLiteral("1"), 579);
             image.Params.Add(0, 127, QStringLiteral("1"), 999999);
         }},
    };
    // These rows sit just inside the bounds: a side at 255, a zero hose address in a slot past the
    // count, side 12, hose 127, controller address 127 and code 999999.
    for (const auto& row : accepted) {
        DeviceImage image = SmallImage();
        row.Change(image);
        EXPECT_EQ(ImageProblem(image), QString()) << row.Name;
    }
}

TEST_F(ImageFileTest, RestoreRefusesRecordsAtTheWrongLevelTwiceOrBeyondWhatAControllerHolds)
{
    // The value defaults to 000001.
    const auto add = [](quint8 level, quint32 address, quint32 code, const char* value = "000001") {
        return [=](DeviceImage& image) { image.Params.Add(level, address, QLatin1String(value), code); };
    };
    // Records count from 1 and SmallImage has two, so an added record is record 3. A code at a
    // level other than its own is refused. A second record with the same level, address and code
    // is refused whatever its value, even -//-, and both record numbers are named. The same code
    // at another hose is accepted.
    const struct
    {
        const char* Name;
        std::function<void(DeviceImage&)> Change;
        const char* Problem; // empty: accepted
    } rows[] = {
        {"device code 36 in a hose record", add(2, 1, 36), "Запись 3 (параметр 36): уровень 2, а параметр относится к уровню 0."},
        {"side code 22 in a device record", add(0, 0, 22), "Запись 3 (параметр 22): уровень 0, а параметр относится к уровню 1."},
        {"hose code 579 in a side record", add(1, 10, 579), "Запись 3 (параметр 579): уровень 1, а параметр относится к уровню 2."},
        {"device code 36 where it lives", add(0, 0, 36), ""},
        {"a second value of code 12",
         add(0, 0, 12, "000030"),
         "Записи 1 и 3: один и тот же уровень 0, адрес 0 и параметр 12, допускается одна запись."},
        {"a second hose value, not written", add(2, 10, 579, "-//-"),
         "Записи 2 и 3: один и тот же уровень 2, адрес 10 и параметр 579, допускается одна запись."},
        {"code 579 at another hose", add(2, 11, 579), ""},
        {"two line rates",
         [](DeviceImage& image) {
             image.Params.Add(0, 0, QStringLiteral("000003"), 42);
             image.Params.Add(0, 0, QStringLiteral("000008"), 42);
         },
         "Записи 3 и 4: один и тот же уровень 0, адрес 0 и параметр 42, допускается одна запись."},
    };
    for (const auto& row : rows) {
        DeviceImage image = SmallImage();
        row.Change(image);
        EXPECT_EQ(ImageProblem(image), QString::fromUtf8(row.Problem)) << row.Name;
    }

    // As many distinct records as the catalogue's levels and addresses give
    // are taken; one more is refused at once, as is a flood of one record.
    const qint64 most = ImageRecordsMax();
    ASSERT_GT(most, 1000);
    DeviceImage full = SmallImage();
    full.Params.Clear();
    for (qint64 i = 0; i < most; ++i)
        full.Params.Add(0, 0, QStringLiteral("1"), quint32(900000 + i));
    EXPECT_EQ(ImageProblem(full), QString());
    // One record more, at a new address so that it repeats nothing, gives most + 1 against most.
    full.Params.Add(0, 1, QStringLiteral("1"), 900000);
    EXPECT_EQ(ImageProblem(full), QStringLiteral("Записей параметров в образе %1, допускается не более %2 "
                                                 "(по одной на параметр каталога и адрес его уровня).")
                                      .arg(most + 1)
                                      .arg(most));
    // SmallImage's two records plus 100000 copies of code 12 make 100002. The problem starts with
    // that count, before anything about the copies.
    DeviceImage flood = SmallImage();
    for (int i = 0; i < 100000; ++i)
        flood.Params.Add(0, 0, QStringLiteral("000012"), 12);
    EXPECT_TRUE(ImageProblem(flood).startsWith(QStringLiteral("Записей параметров в образе 100002,")))
        << qPrintable(ImageProblem(flood));
}
