#pragma once
// Help documents of the parameters: one RTF document in Windows-1251 per
// parameter code and language, kept zlib-compressed in the program under the
// name "PAR" + code + language code (for example "PAR22RU").
#include <QByteArray>
#include <QString>

#include <optional>

// The inflated RTF document named "PAR" + suffix; nothing when the program
// has no such document or it cannot be inflated.
std::optional<QByteArray> ParamHelpDocument(const QString& suffix);

// An RTF document as rich text for a text view (HTML without links or
// images), and as plain text with line breaks.
QString RtfToRichText(const QByteArray& rtf);
QString RtfToPlainText(const QByteArray& rtf);
