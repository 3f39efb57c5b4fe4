/*
 * Compares two device images for the compare-images command. CompareImageFiles reads both files
 * whole and hands the bytes to CompareImageBytes. CompareImageBytes parses both images and gives
 * up if either fails to parse; identical bytes mean Identical. Otherwise ImageDifferences lists
 * changed configuration fields, then parameter values, pairing records by level, address, code and
 * repeat count. ImageComparison then joins the heading and the lines for display.
 */
#include "image/image_compare.h"

#include "base/lang_table.h"
#include "base/message_format.h"
#include "base/own_messages.h"
#include "params/param_catalogue.h"

#include <QFileInfo>
#include <QHash>

namespace {
QString Number(quint32 value)
{
    return QString::number(value);
}

// A stored address as the grid shows it: "-" for none.
QString AddressText(std::uint8_t address)
{
    return address == NoAddress ? QStringLiteral("-") : QString::number(address);
}

// Compares the shown texts, so two "-" addresses count as equal. The message gets the place
// arguments followed by the old and the new text, so a hose field's message receives side, hose,
// old and new.
void AddIfDifferent(QList<ImageChange>& changes, int message, const QStringList& place, const QString& field,
                    const QString& a, const QString& b)
{
    if (a == b)
        return;
    ImageChange change;
    change.Field = field;
    change.Old = a;
    change.New = b;
    change.Text = FormatMessage(OwnMessage(message), place + QStringList {a, b});
    changes << change;
}

// Walks every side and slot up to the fixed maxima, not just up to each Count, so a change in an
// unused slot still shows. For side 3, hose 2 the field names read "Sides[3].Hoses[2].Addr" and so
// on.
void ConfigDifferences(QList<ImageChange>& changes, const ConfigRecord& a, const ConfigRecord& b)
{
    AddIfDifferent(changes, 486, {}, QStringLiteral("AllowSideAddr"), Number(a.AllowSideAddr), Number(b.AllowSideAddr));
    AddIfDifferent(changes, 487, {}, QStringLiteral("CountWritable"), Number(a.CountWritable), Number(b.CountWritable));
    AddIfDifferent(changes, 488, {}, QStringLiteral("TotalHoses"), Number(a.TotalHoses), Number(b.TotalHoses));
    for (int s = 1; s <= SideCountMax; ++s) {
        const SideRecord& sa = a.Sides[s - 1];
        const SideRecord& sb = b.Sides[s - 1];
        const QString side = QString::number(s);
        const QString sideField = QStringLiteral("Sides[%1].").arg(s);
        AddIfDifferent(changes, 489, {side}, sideField + QStringLiteral("Addr"), AddressText(sa.Addr), AddressText(sb.Addr));
        AddIfDifferent(changes, 490, {side}, sideField + QStringLiteral("Count"), Number(sa.Count), Number(sb.Count));
        for (int h = 1; h <= SlotsPerSide; ++h) {
            const HoseRecord& ha = sa.Hoses[h - 1];
            const HoseRecord& hb = sb.Hoses[h - 1];
            const QStringList slot {side, QString::number(h)};
            const QString hoseField = sideField + QStringLiteral("Hoses[%1].").arg(h);
            AddIfDifferent(changes, 491, slot, hoseField + QStringLiteral("Addr"), AddressText(ha.Addr), AddressText(hb.Addr));
            AddIfDifferent(changes, 492, slot, hoseField + QStringLiteral("Checked"), Number(ha.Checked), Number(hb.Checked));
            AddIfDifferent(changes, 493, slot, hoseField + QStringLiteral("Enabled"), Number(ha.Enabled), Number(hb.Enabled));
        }
    }
}

// A value as it reads on the page: without the zero bytes of the record.
QString Shown(const TPar* par)
{
    return par ? ImageValue(*par) : OwnMessage(496);
}

// Codes above 0xFFFF and codes missing from the catalogue are never counted as counters. Only a
// catalogue entry marked ReadOnly makes a code a counter.
bool IsCounter(quint32 code)
{
    const int index = code > 0xFFFF ? -1 : FindParam(int(code));
    return index >= 0 && ParDefs().at(index).ReadOnly;
}

// Identifies a parameter record across the two images. Occurrence lets the second record with the
// same level, address and code pair with the second such record of the other image.
struct Key
{
    quint8 Level;
    quint32 Address;
    quint32 Code;
    int Occurrence; // the same value may be stored more than once

    friend bool operator==(const Key&, const Key&) = default;
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.Level, key.Address, key.Code, key.Occurrence);
}

QList<Key> Keys(const TParList& list)
{
    QHash<Key, int> seen;
    QList<Key> keys;
    for (const TPar& par : list.Items()) {
        Key key {par.Level(), par.Address(), par.Code(), 0};
        // The post-increment yields the earlier count. Three records with the same triple get
        // Occurrence 0, 1 and 2 in file order.
        key.Occurrence = seen[key]++;
        keys << key;
    }
    return keys;
}
} // namespace

QList<ImageChange> ImageChanges(const DeviceImage& first, const DeviceImage& second)
{
    QList<ImageChange> changes;
    ConfigDifferences(changes, first.Config, second.Config);

    const QList<Key> keysA = Keys(first.Params);
    const QList<Key> keysB = Keys(second.Params);
    // Keys are unique within one image because Occurrence separates repeats, so no insert
    // overwrites an earlier index.
    QHash<Key, qsizetype> indexB;
    for (qsizetype i = 0; i < keysB.size(); ++i)
        indexB.insert(keysB[i], i);
    QHash<Key, qsizetype> indexA;
    for (qsizetype i = 0; i < keysA.size(); ++i)
        indexA.insert(keysA[i], i);

    // Old or New stays unset for the image that lacks the record. In the text, Shown puts a
    // placeholder message in that spot.
    const auto add = [&](const Key& key, const TPar* a, const TPar* b) {
        ImageChange change;
        change.Level = key.Level;
        change.Address = key.Address;
        change.Code = key.Code;
        change.Counter = IsCounter(key.Code);
        if (a)
            change.Old = ImageValue(*a);
        if (b)
            change.New = ImageValue(*b);
        // The counter mark carries its own leading space, so an ordinary value leaves no gap in
        // the formatted line.
        const QString mark = change.Counter ? QLatin1Char(' ') + OwnMessage(495) : QString();
        change.Text = FormatMessage(OwnMessage(494), QStringList {Number(key.Level), Number(key.Address), Number(key.Code),
                                                                   mark, Shown(a), Shown(b)});
        changes << change;
    };
    // Follows the first image's order and reports records the second image lacks or holds with
    // another value. ImageValue drops trailing zero characters, so padding alone is never a
    // change.
    for (qsizetype i = 0; i < keysA.size(); ++i) {
        const TPar& a = first.Params.Item(i);
        const auto found = indexB.constFind(keysA[i]);
        if (found == indexB.constEnd())
            add(keysA[i], &a, nullptr);
        else if (ImageValue(a) != ImageValue(second.Params.Item(*found)))
            add(keysA[i], &a, &second.Params.Item(*found));
    }
    // Records found only in the second image come last, after every record of the first image.
    for (qsizetype i = 0; i < keysB.size(); ++i)
        if (!indexA.contains(keysB[i]))
            add(keysB[i], nullptr, &second.Params.Item(i));
    return changes;
}

// The counter note goes last, and only when there are lines, none of them a configuration field,
// and every one of them a counter.
QStringList ImageDifferences(const DeviceImage& first, const DeviceImage& second)
{
    const QList<ImageChange> changes = ImageChanges(first, second);
    QStringList lines;
    bool configChanged = false;
    bool onlyCounters = true;
    for (const ImageChange& change : changes) {
        lines << change.Text;
        configChanged = configChanged || !change.IsValue();
        onlyCounters = onlyCounters && change.Counter;
    }
    if (!configChanged && !lines.isEmpty() && onlyCounters)
        lines << OwnMessage(497);
    return lines;
}

QString ImageComparison::Heading() const
{
    // Unreadable, and any value outside the enum, fall through to the error heading.
    switch (Result) {
    case Outcome::Identical:
        return LangString(181);
    case Outcome::Different:
        return LangString(182);
    case Outcome::Unreadable:
        break;
    }
    return LangString(183);
}

QString ImageComparison::Message() const
{
    const QStringList& lines = Result == Outcome::Unreadable ? Problems : Differences;
    // An identical result, or one with no lines, shows the heading alone. Otherwise each line
    // follows the heading after CR LF.
    if (Result == Outcome::Identical || lines.isEmpty())
        return Heading();
    return Heading() + QStringLiteral(":\r\n") + lines.join(QStringLiteral("\r\n"));
}

namespace {
// The records of an image in file order, as the file holds them.
bool SameRecordsInOrder(const TParList& a, const TParList& b)
{
    // Compares pairwise by index with the same fields the keys use. Images with different record
    // counts are never the same.
    if (a.Count() != b.Count())
        return false;
    for (qsizetype i = 0; i < a.Count(); ++i) {
        const TPar& x = a.Item(i);
        const TPar& y = b.Item(i);
        if (x.Level() != y.Level() || x.Address() != y.Address() || x.Code() != y.Code()
            || ImageValue(x) != ImageValue(y))
            return false;
    }
    return true;
}
} // namespace

ImageComparison CompareImageFiles(const QString& first, const QString& second)
{
    ImageComparison comparison;
    QByteArray a, b;
    // Short-circuiting leaves the second file unread when the first fails, so only one error is
    // reported. Result then keeps its default, Unreadable.
    if (QString error; !LoadWholeFile(first, a, &error) || !LoadWholeFile(second, b, &error)) {
        comparison.Problems << error;
        return comparison;
    }
    // Problems name the files without their folders.
    return CompareImageBytes(a, b, QFileInfo(first).fileName(), QFileInfo(second).fileName());
}

ImageComparison CompareImageBytes(const QByteArray& a, const QByteArray& b, const QString& firstName,
                                  const QString& secondName)
{
    ImageComparison comparison;
    // Both must be images, even when they are the same bytes: a comparison
    // of two files that are no images says nothing about a controller.
    DeviceImage imageA, imageB;
    QString problemA, problemB;
    // Both images are parsed even if the first fails, so both problems can be reported together.
    if (!ParseImage(a, imageA, &problemA))
        comparison.Problems << FormatMessage(OwnMessage(499), firstName, problemA);
    if (!ParseImage(b, imageB, &problemB))
        comparison.Problems << FormatMessage(OwnMessage(499), secondName, problemB);
    if (!comparison.Problems.isEmpty())
        return comparison;
    if (a == b) {
        comparison.Result = ImageComparison::Outcome::Identical;
        return comparison;
    }
    comparison.Result = ImageComparison::Outcome::Different;
    comparison.Differences = ImageDifferences(imageA, imageB);
    // Here the bytes differ but nothing visible does. A different record order adds one note.
    // Differing reserved configuration bytes, or no other explanation at all, add another note. So
    // a Different result always carries at least one line.
    if (comparison.Differences.isEmpty()) {
        // The same values: stored in another order, or differing in bytes
        // the program keeps but does not use.
        if (!SameRecordsInOrder(imageA.Params, imageB.Params))
            comparison.Differences << OwnMessage(647);
        if (imageA.ConfigReserved != imageB.ConfigReserved || comparison.Differences.isEmpty())
            comparison.Differences << OwnMessage(498);
    }
    return comparison;
}
