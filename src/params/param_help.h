#pragma once
// Help documents of the parameters: one RTF document in Windows-1251 per
// parameter code and language, kept zlib-compressed in the program under the
// name "PAR" + code + language code (for example "PAR22RU").
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

struct TParam;

// The inflated RTF document named "PAR" + suffix; nothing when the program
// has no such document or it cannot be inflated.
std::optional<QByteArray> ParamHelpDocument(const QString& suffix);

// An RTF document as rich text for a text view (HTML without links or
// images), and as plain text with line breaks.
QString RtfToRichText(const QByteArray& rtf);
QString RtfToPlainText(const QByteArray& rtf);

// The names of the documents built into the program ("PAR22RU", ...), sorted.
QStringList ParamHelpNames();

// The largest help document the program inflates; a stream that would grow
// beyond it counts as damaged.
inline constexpr qsizetype MaxHelpDocumentSize = 256 * 1024;

// Inflates a zlib stream; nothing when it is damaged, incomplete, followed by
// other bytes or larger than maxSize once inflated.
std::optional<QByteArray> InflateHelpDocument(QByteArrayView compressed, qsizetype maxSize = MaxHelpDocumentSize);

// The text shown for a parameter without a help document: "Параметр", its
// name in quotes, whether it is read-only (or, for the password, write-only),
// an empty line and the entry's description. Lines end with "\n".
QString ParamHelpFallbackText(const TParam& param);
