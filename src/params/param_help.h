#pragma once
// Help documents of the parameters: one RTF document in Windows-1251 per
// parameter code and language, kept zlib-compressed in the program under the
// name "PAR" + code + language code (for example "PAR22RU" and "PAR22EN");
// the parameters page asks for the language code of the window's language.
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
// the values the catalogue allows on a line of their own when it states any,
// an empty line and the entry's description. Lines end with "\n".
QString ParamHelpFallbackText(const TParam& param);

// The values the catalogue allows for an entry, in the active language: the
// option texts of an option list joined by "; ", else the range of its
// limits ("от 0 до 60"; code 12 "0 или от 3 до 60", as its check refuses 1
// and 2; a digit pair as digits "от 1 / 0 до 6 / 0"); empty when the entry
// has no limits.
QString ParamAllowedText(const TParam& param);

// A refusal of a typed value followed by the values the entry allows
// ("... диапазона. Допустимо: от 0 до 60"); the refusal alone when the entry
// states none.
QString WithAllowedValues(const QString& refusal, const QString& allowed);
