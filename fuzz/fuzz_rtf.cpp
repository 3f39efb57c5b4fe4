// Help documents: the RTF reader and the inflating of a compressed document.
// The rich text never carries a tag the reader did not write itself (no link,
// no image, no "<" from the document), and it says what the plain text says.
#include "params/param_help.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {
// The tags the reader writes; anything else in angle brackets came from the input.
const QStringList OwnTags = {
    QStringLiteral("<html><body style=\"white-space:pre-wrap\">"), QStringLiteral("</body></html>"),
    QStringLiteral("<br />"), QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<i>"),
    QStringLiteral("</i>"), QStringLiteral("<u>"), QStringLiteral("</u>"),
};

void Check(const QByteArray& rtf)
{
    const QString html = RtfToRichText(rtf);
    const QString plain = RtfToPlainText(rtf);
    if (html.contains(QStringLiteral("<a"), Qt::CaseInsensitive) || html.contains(QStringLiteral("<img"), Qt::CaseInsensitive))
        std::abort();
    QString text = html;
    text.replace(QStringLiteral("<br />"), QStringLiteral("\n"));
    for (const QString& tag : OwnTags)
        text.remove(tag);
    if (text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('>')))
        std::abort();
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (text != plain)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(input);
    // The same bytes as a compressed document: never more than the cap.
    constexpr qsizetype cap = 64 * 1024;
    if (const std::optional<QByteArray> inflated = InflateHelpDocument(input, cap)) {
        if (inflated->size() > cap)
            std::abort();
        Check(*inflated);
    }
    return 0;
}
