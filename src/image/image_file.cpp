#include "image/image_file.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "base/safe_file.h"
#include "base/text1251.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <iterator>

namespace {
constexpr int RecordSize = TPar::RecordSize();
constexpr int ValueOffset = 10;
constexpr int ValueSize = 6;
constexpr int ParamBlockOffset = 4 + ImageConfigBlockLength; // 324
constexpr quint32 CodeMax = 999999;

bool Fail(QString* problem, const QString& text)
{
    if (problem)
        *problem = text;
    return false;
}

// The length a record's value takes: six characters less the zero bytes that
// fill it up.
int StoredValueLength(QByteArrayView value)
{
    int length = int(value.size());
    while (length > 0 && value[length - 1] == '\0')
        --length;
    return length;
}

bool IsFlag(std::uint8_t value)
{
    return value <= 1;
}

// Codes the program writes only through operations of their own, each with
// its checks and its order: the configuration (27-29, a hose 101-148, a side
// address 201-212), the adapter channels (151-156), the write password (500)
// and the readiness flag (530). An image never holds them; written as plain
// values they would bypass the checked configuration phase.
bool IsOperationCode(quint32 code)
{
    return (code >= 27 && code <= 29) || (code >= 101 && code <= 148) || (code >= 151 && code <= 156)
        || (code >= 201 && code <= 212) || code == 500 || code == 530;
}

// The addresses a record of each level may name: the controller's own
// address or a hose address (device values of the codes below 5 are
// answered at a hose), a side number, a hose address.
constexpr quint64 AddressesOfLevel[] = {HoseAddressMax + 1, SideCountMax, HoseAddressMax};

// One record of a sound image per level, address and code.
quint64 RecordKey(const TPar& par)
{
    return (quint64(par.Level()) << 52) | (quint64(par.Address()) << 20) | quint64(par.Code());
}

// A stored value as a message shows it: control characters as "#" and their
// code, so that nothing invisible hides in the text.
QString VisibleValue(const QString& value)
{
    QString shown;
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QLatin1Char('#') + QString::number(c.unicode());
        else
            shown += c;
    }
    return shown;
}

// Why a value would not go to the controller as it stands; empty when it may.
QString ValueFault(quint32 code, const QString& value)
{
    const int asInt = code > quint32(CodeMax) ? -1 : int(code);
    switch (CheckRawValue(asInt, value)) {
    case RawValueFault::None:
        return {};
    case RawValueFault::Empty:
        return OwnMessage(641);
    case RawValueFault::NotDigits:
        return OwnMessage(642);
    case RawValueFault::NoSuchOption: {
        int lowest = 0, highest = 0;
        OptionWireRange(asInt, lowest, highest);
        return FormatMessage(OwnMessage(643), QString::number(lowest), QString::number(highest));
    }
    }
    return {};
}
} // namespace

QByteArray DigestText(QByteArrayView text)
{
    QByteArray kept;
    kept.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            break;
        if (b >= '0' && b <= '9')
            kept += char(b);
        else if (b >= 'A' && b <= 'Z')
            kept += char(b + ('a' - 'A'));
        else if (b >= 'a' && b <= 'z')
            kept += char(b);
        else if (b >= 0xC0 && b <= 0xDF)
            kept += char(b + 0x20); // Cyrillic capitals of Windows-1251
        else if (b >= 0xE0)
            kept += char(b);
    }
    return QCryptographicHash::hash(kept, QCryptographicHash::Md5).toHex();
}

QByteArray ImageBytes(const DeviceImage& image)
{
    QByteArray data;
    const QByteArray block = image.Params.SaveToString();
    data.reserve(ImageMinimumLength + block.size());
    uchar length[4];
    qToLittleEndian<quint32>(ImageConfigBlockLength, length);
    data.append(reinterpret_cast<const char*>(length), 4);
    QByteArray config = image.Config.ToBytes();
    if (image.ConfigReserved.size() == 2)
        config.replace(2, 2, image.ConfigReserved);
    data += config;
    qToLittleEndian<quint32>(quint32(block.size()), length);
    data.append(reinterpret_cast<const char*>(length), 4);
    data += block;
    data += DigestText(data);
    return data;
}

bool ParseImage(QByteArrayView bytes, DeviceImage& image, QString* problem)
{
    const qsizetype size = bytes.size();
    // The whole shape first: nothing is read from a file that cannot hold an
    // image, so a short file never makes a read run past its end.
    if (size < ImageMinimumLength || (size - ImageMinimumLength) % RecordSize != 0)
        return Fail(problem, FormatMessage(OwnMessage(470), QString::number(size)));
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const quint32 configLength = qFromLittleEndian<quint32>(data);
    if (configLength != quint32(ImageConfigBlockLength))
        return Fail(problem, FormatMessage(OwnMessage(471), QString::number(configLength)));
    const quint32 blockLength = qFromLittleEndian<quint32>(data + ParamBlockOffset);
    const qsizetype recordBytes = size - ImageMinimumLength;
    if (qint64(blockLength) != qint64(recordBytes))
        return Fail(problem, FormatMessage(OwnMessage(472), QString::number(blockLength)));
    const QByteArrayView body = bytes.first(size - ImageDigestLength);
    if (bytes.last(ImageDigestLength) != QByteArrayView(DigestText(body)))
        return Fail(problem, OwnMessage(473));

    const QByteArrayView records = bytes.sliced(ParamBlockOffset + 4, recordBytes);
    TParList list;
    for (qsizetype at = 0; at < recordBytes; at += RecordSize) {
        const QByteArrayView record = records.sliced(at, RecordSize);
        const int length = static_cast<unsigned char>(record[9]);
        const QByteArrayView value = record.sliced(ValueOffset, ValueSize);
        // The writer puts the value's length there and zero bytes after it;
        // anything else is a damaged record.
        if (length > ValueSize || StoredValueLength(value) > length)
            return Fail(problem, FormatMessage(OwnMessage(474), QString::number(at / RecordSize + 1),
                                               QString::number(length)));
        const auto* raw = reinterpret_cast<const uchar*>(record.data());
        list.Add(raw[0], qFromLittleEndian<quint32>(raw + 1), FromCp1251(value.first(length)),
                 qFromLittleEndian<quint32>(raw + 5));
    }
    ConfigRecord config;
    config.FromBytes(bytes.sliced(4, ImageConfigBlockLength).toByteArray());
    image.Config = config;
    image.ConfigReserved = bytes.sliced(4 + 2, 2).toByteArray();
    image.Params = list;
    return true;
}

bool WriteImageFile(const QString& fileName, const DeviceImage& image, QString* error)
{
    const QString failure = SaveWholeFile(fileName, ImageBytes(image));
    if (error)
        *error = failure;
    return failure.isEmpty();
}

bool LoadWholeFile(const QString& fileName, QByteArray& contents, QString* error)
{
    FileRead read = ReadRegularFile(fileName, ImageMaxFileSize);
    if (error)
        *error = read.Error;
    if (!read.Ok())
        return false;
    contents = std::move(read.Bytes);
    return true;
}

bool ReadImageFile(const QString& fileName, DeviceImage& image, QString* problem)
{
    QByteArray bytes;
    QString error;
    if (!LoadWholeFile(fileName, bytes, &error))
        return Fail(problem, LangString(183) + QStringLiteral("\r\n") + error);
    return ParseImage(bytes, image, problem);
}

QString ImageValue(const TPar& par)
{
    QString value = par.Value();
    while (!value.isEmpty() && value.back() == QChar(0))
        value.chop(1);
    return value;
}

QString ImageProblem(const DeviceImage& image)
{
    const ConfigRecord& config = image.Config;
    const QByteArray block = config.ToBytes();
    // The flags: AllowSideAddr, CountWritable, then each slot's Checked and
    // Enabled, named by their place in the configuration block.
    const auto flag = [&](int offset) -> QString {
        const auto value = static_cast<unsigned char>(block[offset]);
        if (IsFlag(value))
            return {};
        return FormatMessage(OwnMessage(475), offset, int(value));
    };
    for (const int offset : {0, 1})
        if (const QString p = flag(offset); !p.isEmpty())
            return p;
    int total = 0;
    for (int s = 1; s <= SideCountMax; ++s) {
        const SideRecord& side = config.Sides[s - 1];
        if (side.Count > SlotsPerSide)
            return FormatMessage(OwnMessage(300), s, int(side.Count));
        total += side.Count;
        if (side.Addr != NoAddress && (side.Addr < 1 || side.Addr > SideAddressMax))
            return FormatMessage(OwnMessage(303), s, int(side.Addr));
        for (int h = 0; h < SlotsPerSide; ++h) {
            const int at = 8 + (s - 1) * ConfigRecord::SideSize + 2 + h * 3;
            for (const int offset : {at + 1, at + 2})
                if (const QString p = flag(offset); !p.isEmpty())
                    return p;
        }
    }
    if (total > HosesMax)
        return FormatMessage(OwnMessage(301), total);
    if (config.TotalHoses > quint32(HosesMax))
        return FormatMessage(OwnMessage(476), QString::number(config.TotalHoses));
    if (const QString p = ConfigRecordProblem(config); !p.isEmpty())
        return p;

    // More records than levels, addresses and codes give cannot all be
    // distinct: told at once, before a record is looked at.
    if (const qint64 most = ImageRecordsMax(); most > 0 && image.Params.Count() > most)
        return FormatMessage(OwnMessage(654), QString::number(image.Params.Count()), QString::number(most));
    // Where each level, address and code was first met: a second record
    // would be written too, the later value winning.
    QHash<quint64, qsizetype> firstRecord;
    firstRecord.reserve(image.Params.Count());
    for (qsizetype i = 0; i < image.Params.Count(); ++i) {
        const TPar& par = image.Params.Item(i);
        const QString number = QString::number(i + 1);
        const QString code = QString::number(par.Code());
        if (par.Code() > CodeMax)
            return FormatMessage(OwnMessage(480), number, code);
        const QString address = QString::number(par.Address());
        switch (par.Level()) {
        case 0:
            // The controller's own address, or the hose address that
            // answers for the codes below 5.
            if (par.Address() > quint32(HoseAddressMax))
                return FormatMessage(OwnMessage(479), number, code, address, QStringLiteral("0..127"));
            break;
        case 1:
            if (par.Address() < 1 || par.Address() > quint32(SideCountMax))
                return FormatMessage(OwnMessage(478), number, code, address);
            break;
        case 2:
            if (par.Address() < 1 || par.Address() > quint32(HoseAddressMax))
                return FormatMessage(OwnMessage(479), number, code, address, QStringLiteral("1..127"));
            break;
        default:
            return FormatMessage(OwnMessage(477), number, code, QString::number(par.Level()));
        }

        // What the restore would send: every value of a code the program
        // writes, in a form the controller's field can hold. Checked here,
        // before anything is sent, so a damaged file is refused whole.
        const QString value = ImageValue(par);
        const auto record = [&](const QString& reason) {
            return FormatMessage(OwnMessage(640), QStringList {number, QString::number(par.Level()), address, code,
                                                                VisibleValue(value), reason});
        };
        if (IsOperationCode(par.Code()))
            return record(OwnMessage(644));
        // A code of the catalogue lives at one level: a record of another
        // level would send the value to a side or hose of that number.
        const int entry = FindParam(int(par.Code()));
        if (entry >= 0 && ParDefs()[entry].Level != par.Level())
            return FormatMessage(OwnMessage(652), QStringList {number, code, QString::number(par.Level()),
                                                                QString::number(ParDefs()[entry].Level)});
        if (const QString fault = ImageValueWritten(par) ? ValueFault(par.Code(), value) : QString(); !fault.isEmpty())
            return record(fault);
        const auto first = firstRecord.constFind(RecordKey(par));
        if (first != firstRecord.cend())
            return FormatMessage(OwnMessage(653), QStringList {QString::number(*first + 1), number,
                                                                QString::number(par.Level()), address, code});
        firstRecord.insert(RecordKey(par), i);
    }
    return {};
}

qint64 ImageRecordsMax()
{
    // Each code once per level it lives at; the catalogue may list a code
    // twice.
    QSet<int> codes[std::size(AddressesOfLevel)];
    for (const TParam& param : ParDefs())
        if (param.Level < std::size(AddressesOfLevel))
            codes[param.Level].insert(param.Code);
    qint64 most = 0;
    for (std::size_t level = 0; level < std::size(AddressesOfLevel); ++level)
        most += qint64(codes[level].size()) * qint64(AddressesOfLevel[level]);
    return most;
}

bool ImageValueWritten(const TPar& par)
{
    const int index = par.Code() > quint32(CodeMax) ? -1 : FindParam(int(par.Code()));
    if (index >= 0 && ParDefs()[index].ReadOnly)
        return false;
    return par.Code() != quint32(PasswordCode) && TrimBlanks(ImageValue(par)) != QLatin1String(NotSupportedMark);
}
