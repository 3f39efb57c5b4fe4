#pragma once
// Saved raw parameter values of many addresses, as a device image holds
// them: TPar is one value, TParList an ordered list of them. Both serialise
// to 16-byte little-endian records:
//   0 level, 1-4 address, 5-8 code, 9 value length (0-6), 10-15 the value
//   characters (Windows-1251), unused positions zero.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

class TPar
{
public:
    static constexpr int RecordSize() { return 16; }

    // The value is cut to 6 characters.
    TPar(quint8 level, quint32 address, const QString& value, quint32 code);
    // From a record; nullopt unless it is exactly RecordSize bytes. The value
    // is always the six characters of the record, trailing zero bytes
    // included: the length byte is not consulted.
    static std::optional<TPar> FromRecord(QByteArrayView record);

    QByteArray ToRecord() const;
    // Catalogue name of the code; empty when the catalogue lacks it.
    QString GetName() const;

    quint8 Level() const { return m_level; }
    quint32 Address() const { return m_address; }
    quint32 Code() const { return m_code; }
    const QString& Value() const { return m_value; }

private:
    quint8 m_level;
    quint32 m_address;
    quint32 m_code;
    QString m_value;
};

class TParList
{
public:
    // Result of LoadFromString for a malformed block.
    static constexpr int MalformedBlock = 109;

    qsizetype Count() const { return m_items.size(); }
    const TPar& Item(qsizetype index) const { return m_items.at(index); }
    const QList<TPar>& Items() const { return m_items; }

    void Add(quint8 level, quint32 address, const QString& value, quint32 code);
    bool AddFromRecord(QByteArrayView record);
    void Clear() { m_items.clear(); }

    // The records of all items in list order, without a byte count.
    QByteArray SaveToString() const;
    // Reads a block of a 32-bit little-endian byte count followed by that many
    // bytes of records and appends their items. 0 on success; 109, adding
    // nothing, when the block is shorter than 4 bytes, its records are not
    // whole, or the count differs from the bytes that follow it.
    int LoadFromString(QByteArrayView block);

private:
    QList<TPar> m_items;
};
