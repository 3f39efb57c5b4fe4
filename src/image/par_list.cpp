/*
 * Turns TPar values into fixed 16-byte records and back, and TParList blocks into lists of them.
 * SaveToString writes the records back to back. LoadFromString expects a 4-byte count in front and
 * checks it against the records before appending any. The constructor and ToRecord both limit the
 * value to six characters.
 */
#include "image/par_list.h"

#include "base/text1251.h"
#include "params/param_catalogue.h"

#include <QtEndian>

namespace {
constexpr int ValueSize = 6;
} // namespace

TPar::TPar(quint8 level, quint32 address, const QString& value, quint32 code)
    : m_level(level)
    , m_address(address)
    , m_code(code)
    , m_value(value.left(ValueSize))
{
}

std::optional<TPar> TPar::FromRecord(QByteArrayView record)
{
    if (record.size() != RecordSize())
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(record.data());
    return TPar(bytes[0], qFromLittleEndian<quint32>(bytes + 1), FromCp1251(record.sliced(10, ValueSize)),
                qFromLittleEndian<quint32>(bytes + 5));
}

QByteArray TPar::ToRecord() const
{
    QByteArray record(RecordSize(), '\0');
    auto* bytes = reinterpret_cast<uchar*>(record.data());
    bytes[0] = m_level;
    qToLittleEndian<quint32>(m_address, bytes + 1);
    qToLittleEndian<quint32>(m_code, bytes + 5);
    // The encoded bytes are cut to six after conversion, and byte 9 takes their length. For
    // example, "12.5" gives 4 in byte 9, the characters in bytes 10-13 and zeros in 14-15.
    const QByteArray value = ToCp1251(m_value).left(ValueSize);
    bytes[9] = uchar(value.size());
    record.replace(10, value.size(), value);
    return record;
}

QString TPar::GetName() const
{
    // Codes above 0xFFFF are not looked up, because FindParam takes an int code.
    const int index = m_code > 0xFFFF ? -1 : FindParam(int(m_code));
    return index < 0 ? QString() : ParDefs().at(index).Name;
}

void TParList::Add(quint8 level, quint32 address, const QString& value, quint32 code)
{
    m_items.append(TPar(level, address, value, code));
}

bool TParList::AddFromRecord(QByteArrayView record)
{
    const std::optional<TPar> par = TPar::FromRecord(record);
    if (!par)
        return false;
    m_items.append(*par);
    return true;
}

QByteArray TParList::SaveToString() const
{
    QByteArray block;
    block.reserve(m_items.size() * TPar::RecordSize());
    for (const TPar& par : m_items)
        block += par.ToRecord();
    return block;
}

int TParList::LoadFromString(QByteArrayView block)
{
    // Example: a 36-byte block is 4 count bytes plus two 16-byte records, so the count must read
    // 32.
    if (block.size() < 4 || (block.size() - 4) % TPar::RecordSize() != 0)
        return MalformedBlock;
    const quint32 count = qFromLittleEndian<quint32>(block.data());
    // The writer always makes the count equal to the records that follow; a
    // count that disagrees means a damaged block, not a shorter list.
    if (qint64(count) != qint64(block.size()) - 4)
        return MalformedBlock;
    for (qsizetype offset = 4; offset < block.size(); offset += TPar::RecordSize())
        AddFromRecord(block.sliced(offset, TPar::RecordSize()));
    return 0;
}
