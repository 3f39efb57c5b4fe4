/*
 * Builds an HTML page from a device image: a title from the image file's name, then four tables in
 * a fixed order. The tables are the configuration by side and hose slot, the device-level
 * parameters, the side-level parameters grouped by code, and the hose-level parameters four to a
 * row. Every text from the language table, the catalogue or a stored value passes through
 * HtmlEscape before it joins the lines. BuildImageHtml joins the lines, encodes them for the code
 * page the page's meta line declares and hands the bytes to SaveWholeFile.
 */
#include "image/image_html.h"

#include "base/lang_table.h"
#include "base/safe_file.h"
#include "base/text1251.h"
#include "params/param_catalogue.h"
#include "params/param_values.h"

#include <QFileInfo>

namespace {
// Every table opens with this through AddCaption, and each Add function closes it itself with its
// own closing tag.
const QString TableStart = QStringLiteral(
    "<table style=\"text-align: center;\" align=\"center\" border=\"1\" cellpadding=\"1\" cellspacing=\"0\">");
const QString Grey = QStringLiteral("    <td bgcolor=\"#eeeeee\">");

// Language strings are escaped here, so a caption or header text holding markup characters cannot
// break the page.
QString S(int number)
{
    return HtmlEscape(LangString(number));
}

QString Cell(const QString& html)
{
    return QStringLiteral("    <td>") + html + QStringLiteral("</td>");
}

void AddHeader(QStringList& lines, const QStringList& cells)
{
    lines << QStringLiteral("  <thead align=\"center\" style=\"background: #fc0\">") << QStringLiteral("   <tr>");
    for (const QString& cell : cells)
        lines << QStringLiteral("    <th>") + cell + QStringLiteral("</th>");
    lines << QStringLiteral("   </tr>") << QStringLiteral("  </thead>");
}

void AddCaption(QStringList& lines, int message)
{
    lines << TableStart << QStringLiteral("   <CAPTION ALIGN=\"top\">") + S(message) + QStringLiteral("</CAPTION>");
}

// The value loses the zero bytes that fill it to six characters, is turned into the display text
// of its code, and is then escaped.
QString ShownValue(const TPar& par)
{
    return HtmlEscape(ParamDisplayText(int(par.Code()), ImageValue(par)));
}

// A heading row spanning span columns, with the catalogue name and the code, shown above the
// records of one code.
QString GroupRow(const TPar& par, int span)
{
    return QStringLiteral("    <TH COLSPAN=%1>").arg(span) + HtmlEscape(CatalogueName(par.Code())) + QStringLiteral(" (")
           + S(167) + QLatin1Char(' ') + QString::number(par.Code()) + QStringLiteral(")</TH>");
}

void AddConfiguration(QStringList& lines, const ConfigRecord& config)
{
    AddCaption(lines, 204);
    QStringList header {QStringLiteral("&nbsp;"), S(3)};
    for (int h = 1; h <= SlotsPerSide; ++h)
        header << S(4) + QLatin1Char(' ') + QString::number(h);
    header << S(5);
    AddHeader(lines, header);
    for (int s = 1; s <= SideCountMax; ++s) {
        const SideRecord& side = config.Sides[s - 1];
        lines << QStringLiteral("   <tr>");
        lines << Grey + S(2) + QLatin1Char(' ') + QString::number(s) + QStringLiteral("</td>");
        // When the configuration has side addresses switched off, the address column shows "-"
        // instead of the stored number.
        lines << Grey + (config.AllowSideAddr ? QString::number(side.Addr) : QStringLiteral("-")) + QStringLiteral("</td>");
        for (const HoseRecord& hose : side.Hoses) {
            QString text = QStringLiteral("-");
            // A disabled hose shows "-"; an enabled one shows its address, wrapped in a list item
            // when it is checked.
            if (hose.Enabled) {
                text = QString::number(hose.Addr);
                if (hose.Checked)
                    text = QStringLiteral("<li>") + text + QStringLiteral("</li>");
            }
            lines << Cell(text);
        }
        lines << Grey + QString::number(side.Count) + QStringLiteral("</td>");
        lines << QStringLiteral("   </tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("<br>");
}

void AddDeviceParams(QStringList& lines, const TParList& list)
{
    AddCaption(lines, 205);
    AddHeader(lines, {S(167), S(33), S(168)});
    for (const TPar& par : list.Items()) {
        if (par.Level() != 0)
            continue;
        const QString name = CatalogueName(par.Code());
        // The bound keeps a code above 0xFFFF from wrapping in the int conversion before the
        // lookup; an unknown code shows "-" in place of a name.
        const bool known = par.Code() <= 0xFFFF && FindParam(int(par.Code())) >= 0;
        lines << QStringLiteral("   <tr>") << Cell(QString::number(par.Code()))
              << QStringLiteral("    <td align=\"left\">") + (known ? HtmlEscape(name) : QStringLiteral("-"))
                     + QStringLiteral("</td>")
              << Cell(ShownValue(par)) << QStringLiteral("   </tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("<br>");
}

void AddSideParams(QStringList& lines, const TParList& list)
{
    AddCaption(lines, 206);
    AddHeader(lines, {S(2), S(168)});
    quint32 lastCode = 0;
    for (const TPar& par : list.Items()) {
        if (par.Level() != 1)
            continue;
        // A new heading row appears whenever the code changes from the previous side record, so it
        // relies on records of one code lying together in list order.
        if (par.Code() != lastCode) {
            lines << QStringLiteral("   <tr>") << GroupRow(par, 4) << QStringLiteral("   </tr>");
            lastCode = par.Code();
        }
        lines << QStringLiteral("   <tr>")
              << QStringLiteral("    <td  bgcolor=\"#eeeeee\"> ") + S(2) + QLatin1Char(' ') + QString::number(par.Address())
                     + QStringLiteral("</td>")
              << Cell(ShownValue(par)) << QStringLiteral("   </tr>");
    }
    lines << QStringLiteral("</table>") << QStringLiteral("<br>");
}

void AddHoseParams(QStringList& lines, const TParList& list)
{
    AddCaption(lines, 207);
    AddHeader(lines, {S(209), S(168), S(209), S(168), S(209), S(168), S(209), S(168)});
    // Only the list positions of hose-level records are gathered, so the layout below indexes
    // hoses alone.
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Item(i).Level() == 2)
            positions << i;
    const qsizetype n = positions.size();
    // The row count is n divided by four, rounded up. For example, with n = 10 there are 3 rows,
    // and the order is 0,3,6,9, 1,4,7, 2,5,8; cut four at a time, the table rows become [0,3,6,9],
    // [1,4,7,2] and [5,8].
    const qsizetype rows = n / 4 + (n % 4 > 0 ? 1 : 0);
    // Four hoses a row, taken as rows apart: with a multiple of four this
    // lays the hoses out column by column.
    QList<qsizetype> order;
    for (qsizetype c = 0; c < rows; ++c)
        for (qsizetype k = c; k < n; k += rows)
            order << positions[k];

    quint32 lastCode = 0;
    int column = 0;
    for (const qsizetype position : order) {
        const TPar& par = list.Item(position);
        if (par.Code() != lastCode) {
            lines << QStringLiteral("   <tr>") << GroupRow(par, 8) << QStringLiteral("   </tr>");
            lastCode = par.Code();
        }
        if (column == 0)
            lines << QStringLiteral("   <tr>");
        lines << Grey + QStringLiteral("<b>") + QString::number(par.Address()) + QStringLiteral("</b></td>")
              << Cell(ShownValue(par));
        // A row closes after four hose pairs; the count runs on across heading rows.
        if (++column == 4) {
            lines << QStringLiteral("   </tr>");
            column = 0;
        }
    }
    // A last row left short is filled with "-" cell pairs up to four hoses, e.g. two more pairs
    // when column is 2.
    if (column > 0)
        for (int missing = column; missing < 4; ++missing)
            lines << QStringLiteral("<td>-</td>") << QStringLiteral("<td>-</td>");
    lines << QStringLiteral("</table>");
}
} // namespace

QString HtmlEscape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QStringLiteral("&amp;"); break;
        case '<': escaped += QStringLiteral("&lt;"); break;
        case '>': escaped += QStringLiteral("&gt;"); break;
        case '"': escaped += QStringLiteral("&quot;"); break;
        case 0: break; // a zero byte has no place in a page
        default: escaped += c;
        }
    }
    return escaped;
}

QByteArray HtmlBytes1251(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Working on UCS-4 code points makes a character outside the basic plane one reference, not
    // two surrogate halves.
    for (const char32_t point : text.toUcs4()) {
        if (const std::optional<char> byte = Cp1251Byte(point))
            bytes += *byte;
        else
            bytes += "&#" + QByteArray::number(quint32(point)) + ';';
    }
    return bytes;
}

QStringList ImageHtmlLines(const DeviceImage& image, const QString& imageFileName)
{
    QStringList lines {
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("  <meta content=\"text/html; charset=Windows-1251\" http-equiv=\"content-type\">"),
        QStringLiteral("  <title>") + HtmlEscape(QFileInfo(imageFileName).fileName()) + QStringLiteral(" - ") + S(208)
            + QStringLiteral("</title>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
    };
    AddConfiguration(lines, image.Config);
    AddDeviceParams(lines, image.Params);
    AddSideParams(lines, image.Params);
    AddHoseParams(lines, image.Params);
    lines << QStringLiteral("</body>") << QStringLiteral("</html>");
    return lines;
}

bool BuildImageHtml(const DeviceImage& image, const QString& pagePath, const QString& imageFileName, QString* error)
{
    // The page text is converted to bytes in one piece before anything touches the file.
    const QByteArray bytes = HtmlBytes1251(ImageHtmlLines(image, imageFileName).join(QStringLiteral("\r\n")));
    // SaveWholeFile returns its reason, empty on success; error receives it either way, so a
    // success leaves error empty.
    const QString failure = SaveWholeFile(pagePath, bytes);
    if (error)
        *error = failure;
    return failure.isEmpty();
}
