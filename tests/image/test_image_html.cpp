// The HTML page of a device image: its lines, what it escapes, and the same
// page in a real browser.
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "base/text1251.h"
#include "image/image_html.h"
#include "support/built_in_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace {
// Three hoses on side 1 (the first and third switched on), side addresses
// not in use; device values among them a version "<123" and a value "<b>"
// of a code the catalogue lacks; two sides of one code; six hose values.
DeviceImage SixHoseImage()
{
    DeviceImage image;
    for (SideRecord& side : image.Config.Sides)
        side = SideRecord {NoAddress, 0, {}};
    image.Config.AllowSideAddr = 0;
    image.Config.TotalHoses = 3;
    image.Config.Sides[0].Count = 3;
    image.Config.Sides[0].Hoses[0] = {1, 1, 1};
    image.Config.Sides[0].Hoses[1] = {2, 0, 1};
    image.Config.Sides[0].Hoses[2] = {3, 1, 1};
    image.Params.Add(0, 1, QStringLiteral("<123"), 4);
    image.Params.Add(0, 0, QStringLiteral("000012"), 12);
    image.Params.Add(0, 0, QStringLiteral("<b>"), 77);
    image.Params.Add(0, 0, QStringLiteral("-//-"), 5);
    image.Params.Add(1, 1, QStringLiteral("000150"), 22);
    image.Params.Add(1, 2, QString::fromLatin1("15\0\0\0\0", 6), 22);
    for (int h = 1; h <= 6; ++h)
        image.Params.Add(2, quint32(h), QStringLiteral("00000") + QString::number(h), 579);
    return image;
}

// The lines from the caption of a table to its end.
QStringList Table(const QStringList& lines, const QString& caption)
{
    const qsizetype start = lines.indexOf(QStringLiteral("   <CAPTION ALIGN=\"top\">") + caption + QStringLiteral("</CAPTION>"));
    if (start < 1)
        return {};
    const qsizetype end = lines.indexOf(QStringLiteral("</table>"), start);
    return lines.mid(start - 1, end - start + 2);
}

// The text of every cell of a piece of HTML, in order.
QStringList Cells(const QString& html)
{
    // The pattern is non-greedy so neighbouring cells on one line stay apart. It is
    // case-insensitive for both TH and th, and dot matches newlines so a cell spread over lines is
    // still caught. Being static, it is compiled once.
    static const QRegularExpression cell(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    QStringList cells;
    for (auto it = cell.globalMatch(html); it.hasNext();)
        cells << it.next().captured(1).trimmed();
    return cells;
}

class ImageHtmlTest : public BuiltInTextsTest
{
};

// The opening tag every table on the page uses.
const QString TableStart = QStringLiteral(
    "<table style=\"text-align: center;\" align=\"center\" border=\"1\" cellpadding=\"1\" cellspacing=\"0\">");
} // namespace

TEST_F(ImageHtmlTest, HeadAndConfiguration)
{
    // Only dev.conf reaches the title; the folders of the path do not.
    const QStringList lines = ImageHtmlLines(SixHoseImage(), QStringLiteral("/data/backups/dev.conf"));
    EXPECT_EQ(lines.mid(0, 6), (QStringList {
                                   "<html>",
                                   "<head>",
                                   "  <meta content=\"text/html; charset=Windows-1251\" http-equiv=\"content-type\">",
                                   "  <title>dev.conf - Полная конфигурация устройства</title>",
                                   "</head>",
                                   "<body>",
                               }));
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList {"</body>", "</html>"}));

    const QStringList config = Table(lines, QStringLiteral("Конфигурация устройства"));
    ASSERT_FALSE(config.isEmpty());
    // The header row holds a blank cell, the address, eight hose columns and the count. That makes
    // 17 lines from the table tag to </thead>.
    EXPECT_EQ(config.mid(0, 7), (QStringList {TableStart, "   <CAPTION ALIGN=\"top\">Конфигурация устройства</CAPTION>",
                                              "  <thead align=\"center\" style=\"background: #fc0\">", "   <tr>",
                                              "    <th>&nbsp;</th>", "    <th>Адрес</th>", "    <th>Рукав 1</th>"}));
    EXPECT_EQ(config.mid(13, 4), (QStringList {"    <th>Рукав 8</th>", "    <th>Кол-во</th>", "   </tr>", "  </thead>"}));
    // Side 1: no side addresses, slots on, off, on, then beyond the count.
    EXPECT_EQ(config.mid(17, 13), (QStringList {
                                       "   <tr>",
                                       "    <td bgcolor=\"#eeeeee\">Сторона 1</td>",
                                       "    <td bgcolor=\"#eeeeee\">-</td>",
                                       "    <td><li>1</li></td>",
                                       "    <td>2</td>",
                                       "    <td><li>3</li></td>",
                                       "    <td>-</td>",
                                       "    <td>-</td>",
                                       "    <td>-</td>",
                                       "    <td>-</td>",
                                       "    <td>-</td>",
                                       "    <td bgcolor=\"#eeeeee\">3</td>",
                                       "   </tr>",
                                   }));
    // There are 17 header lines, then 12 sides of 13 lines each (row open, name, address, eight
    // slots, count, row close), then </table>: 17 + 156 + 1 = 174.
    EXPECT_EQ(config.size(), 17 + 12 * 13 + 1);
    // The line after the first </table> of the page must be a <br>.
    EXPECT_EQ(lines.at(lines.indexOf(config.last(), 1) + 1), QStringLiteral("<br>"));

    DeviceImage withAddresses = SixHoseImage();
    withAddresses.Config.AllowSideAddr = 1;
    withAddresses.Config.Sides[0].Addr = 7;
    const QStringList addressed = Table(ImageHtmlLines(withAddresses, "x.conf"), QStringLiteral("Конфигурация устройства"));
    // Index 19 is side 1's address cell: 17 header lines, then the row's opening line and its
    // name. With side addresses in use it shows 7. Side 2, 13 lines further on, shows its
    // NoAddress as 255 rather than -.
    EXPECT_EQ(addressed.at(19), QStringLiteral("    <td bgcolor=\"#eeeeee\">7</td>"));
    EXPECT_EQ(addressed.at(19 + 13), QStringLiteral("    <td bgcolor=\"#eeeeee\">255</td>"));
}

TEST_F(ImageHtmlTest, DeviceAndSideParameters)
{
    const QStringList lines = ImageHtmlLines(SixHoseImage(), QStringLiteral("dev.conf"));
    const QStringList device = Table(lines, QStringLiteral("Параметры устройства"));
    ASSERT_FALSE(device.isEmpty());
    EXPECT_EQ(device.mid(2, 7), (QStringList {"  <thead align=\"center\" style=\"background: #fc0\">", "   <tr>",
                                              "    <th>Код</th>", "    <th>Параметр</th>", "    <th>Значение</th>",
                                              "   </tr>", "  </thead>"}));
    // mid(3) skips the three header cells. Rows keep the records' order, and the record at address
    // 1 is listed too. Code 77, which the catalogue lacks, gets - as its name. 000012 shows as 12,
    // and -//- shows as the escaped not-supported text.
    EXPECT_EQ(Cells(device.join('\n')).mid(3),
              (QStringList {"4", "Протокол и версия ПО", "&lt;123",                     //
                            "12", "Тайм-аут потери связи", "12",  //
                            "77", "-", "&lt;b&gt;",                           //
                            "5", "Прямой пуск", "&lt; не поддерживается &gt;"}));
    // The name cell is left-aligned, checked here on the unknown code's row.
    EXPECT_TRUE(device.contains(QStringLiteral("    <td align=\"left\">-</td>")));

    const QStringList sides = Table(lines, QStringLiteral("Параметры сторон"));
    ASSERT_FALSE(sides.isEmpty());
    // The code-22 values 000150 and 15 with zero filling show as 1,50 and 0,15. The side cells
    // carry a doubled space before bgcolor and a space before the name.
    EXPECT_EQ(sides.mid(8), (QStringList {
                                "   <tr>",
                                "    <TH COLSPAN=4>Минимальная доза отпуска (Код 22)</TH>",
                                "   </tr>",
                                "   <tr>",
                                "    <td  bgcolor=\"#eeeeee\"> Сторона 1</td>",
                                "    <td>1,50</td>",
                                "   </tr>",
                                "   <tr>",
                                "    <td  bgcolor=\"#eeeeee\"> Сторона 2</td>",
                                "    <td>0,15</td>",
                                "   </tr>",
                                "</table>",
                            }));
}

TEST_F(ImageHtmlTest, HosesFourToARowInTheirOddOrder)
{
    const QStringList hoses = Table(ImageHtmlLines(SixHoseImage(), QStringLiteral("dev.conf")),
                                    QStringLiteral("Параметры рукавов"));
    ASSERT_FALSE(hoses.isEmpty());
    // Positions p0..p5 are hoses 1..6: rows of p0 p2 p4 p1 and p3 p5.
    const QString name = QStringLiteral("    <TH COLSPAN=8>Счетчик потерь связи с ТРК (Код 579)</TH>");
    // Each hose takes two cells: its address in bold on a grey cell, then its value, which here is
    // the same number.
    const auto hose = [](int address) {
        return QStringList {QStringLiteral("    <td bgcolor=\"#eeeeee\"><b>%1</b></td>").arg(address),
                            QStringLiteral("    <td>%1</td>").arg(address)};
    };
    // Six hoses in the order 1, 3, 5, 2, 4, 6 fill four per row. The second row gets 4 and 6 plus
    // four unindented - cells for its two empty hose places.
    QStringList expected {"   <tr>", name, "   </tr>", "   <tr>"};
    expected << hose(1) << hose(3) << hose(5) << hose(2) << "   </tr>" << "   <tr>" << hose(4) << hose(6);
    for (int i = 0; i < 4; ++i)
        expected << QStringLiteral("<td>-</td>");
    expected << QStringLiteral("</table>");
    // Four hoses per row, each with an address heading and a value heading.
    EXPECT_EQ(hoses.mid(2, 12), (QStringList {"  <thead align=\"center\" style=\"background: #fc0\">", "   <tr>",
                                              "    <th>Адрес рукава</th>", "    <th>Значение</th>",
                                              "    <th>Адрес рукава</th>", "    <th>Значение</th>",
                                              "    <th>Адрес рукава</th>", "    <th>Значение</th>",
                                              "    <th>Адрес рукава</th>", "    <th>Значение</th>", "   </tr>",
                                              "  </thead>"}));
    EXPECT_EQ(hoses.mid(14), expected);

    // Eight hoses: column by column, no padding.
    DeviceImage eight = SixHoseImage();
    // With eight hoses the order 1, 3, 5, 7, 2, 4, 6, 8 fills both rows exactly: odd addresses on
    // the first row, even on the second.
    eight.Params.Add(2, 7, QStringLiteral("000007"), 579);
    eight.Params.Add(2, 8, QStringLiteral("000008"), 579);
    const QStringList cells =
        Cells(Table(ImageHtmlLines(eight, "x.conf"), QStringLiteral("Параметры рукавов")).mid(14).join('\n'));
    EXPECT_EQ(cells, (QStringList {"Счетчик потерь связи с ТРК (Код 579)", "<b>1</b>", "1", "<b>3</b>", "3", "<b>5</b>", "5",
                                   "<b>7</b>", "7", "<b>2</b>", "2", "<b>4</b>", "4", "<b>6</b>", "6", "<b>8</b>", "8"}));
}

TEST_F(ImageHtmlTest, TextsAreEscapedAndCharactersOutsideTheCodePageAreReferences)
{
    // The characters <, >, & and the double quote are each replaced by an entity.
    EXPECT_EQ(HtmlEscape(QStringLiteral("<b> & \"x\"")), QStringLiteral("&lt;b&gt; &amp; &quot;x&quot;"));
    // Ж and € are in Windows-1251 and become single bytes. ✓ and 𝄞 are not, and become decimal
    // references to their code points, 10003 and 119070. The latter is one reference for the whole
    // surrogate pair.
    EXPECT_EQ(HtmlBytes1251(QStringLiteral("Ж✓€𝄞")), QByteArray("\xC6&#10003;\x88&#119070;"));

    const QStringList lines = ImageHtmlLines(SixHoseImage(), QStringLiteral("a<b>&✓.conf"));
    // The title is escaped, but ✓ is still a character in the lines; the page's file writes it as
    // a reference, as the Windows-1251 test shows.
    EXPECT_EQ(lines[3], QStringLiteral("  <title>a&lt;b&gt;&amp;✓.conf - Полная конфигурация устройства</title>"));
    // No line holds the value <123 or the not-supported text with its < left raw.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("<123")) || line.contains(QStringLiteral("< не"))) << qPrintable(line);
}

TEST_F(ImageHtmlTest, MarkupInALanguageFileIsShownAsText)
{
    // A language file is the user's to edit: its texts and the catalogue
    // names it gives are text on the page, never markup.
    IniFile language;
    // S208 gives the title text and S205 the device table's caption; P1201 gives a name that
    // appears in a device table cell, as the checks below find them.
    language.LoadFromBytes("[Strings]\r\nS205=<i>Device</i> & parameters\r\nS208=<script>alert(1)</script>\r\n"
                           "[Params]\r\nP1201=<b onclick=\"x()\">Time-out</b>\r\n");
    LoadLanguage(language);
    const QStringList lines = ImageHtmlLines(SixHoseImage(), QStringLiteral("dev.conf"));
    const QString page = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(lines[3], QStringLiteral("  <title>dev.conf - &lt;script&gt;alert(1)&lt;/script&gt;</title>"));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;i&gt;Device&lt;/i&gt; &amp; parameters"))) << qPrintable(page);
    const QStringList device = Table(lines, QStringLiteral("&lt;i&gt;Device&lt;/i&gt; &amp; parameters"));
    EXPECT_TRUE(Cells(device.join('\n')).contains(QStringLiteral("&lt;b onclick=&quot;x()&quot;&gt;Time-out&lt;/b&gt;")))
        << qPrintable(device.join('\n'));
    // None of the three tags appears raw anywhere on the page.
    for (const char* markup : {"<script", "<i>", "<b onclick"})
        EXPECT_FALSE(page.contains(QLatin1String(markup))) << markup;
}

TEST_F(ImageHtmlTest, WrittenAsWindows1251WithCrLfOrNotAtAll)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("Temp.html"));
    // The name ✓.conf puts a character outside the code page into the title.
    ASSERT_TRUE(BuildImageHtml(SixHoseImage(), page, QStringLiteral("✓.conf")));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("<html>\r\n<head>\r\n"));
    // The ✓ is written as &#10003;, and the title text as single code-page bytes.
    EXPECT_TRUE(bytes.contains("<title>&#10003;.conf - \xCF\xEE\xEB\xED\xE0\xFF"));
    // Lines are joined with CRLF and none follows the last one, so the CRLF count plus 1 equals
    // the line count.
    EXPECT_EQ(bytes.count("\r\n") + 1, ImageHtmlLines(SixHoseImage(), "✓.conf").size());
    // Every newline in the file is part of a CRLF.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));

    QString error;
    // A page in a folder that does not exist is not written, and an error text is set.
    EXPECT_FALSE(BuildImageHtml(SixHoseImage(), dir.filePath(QStringLiteral("none/Temp.html")), "x.conf", &error));
    EXPECT_FALSE(error.isEmpty());
}

// The page in a real browser: every cell there, and a value "<b>" shown as
// text.
TEST_F(ImageHtmlTest, ABrowserShowsEveryCellAndNoMarkupFromValues)
{
    // The test runs only where a browser is found at this path; otherwise it is skipped, not
    // failed.
    const QString browser = QStringLiteral("/usr/bin/chromium");
    if (!QFileInfo::exists(browser))
        GTEST_SKIP() << "no browser at /usr/bin/chromium (Debian package chromium); the page is not shown in one";
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("Temp.html"));
    const DeviceImage image = SixHoseImage();
    ASSERT_TRUE(BuildImageHtml(image, page, QStringLiteral("dev.conf")));

    QProcess chromium;
    chromium.setProgram(browser);
    // The browser runs headless, without sandbox or GPU, with its profile inside the temporary
    // folder. --dump-dom prints the DOM after the page has loaded.
    chromium.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + dir.filePath("profile"),
                           "--dump-dom", QUrl::fromLocalFile(page).toString()});
    chromium.start();
    // The wait lasts at most 120000 ms, two minutes.
    ASSERT_TRUE(chromium.waitForFinished(120000)) << "the browser did not finish";
    const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
    // Empty output makes the failure show the browser's error stream.
    ASSERT_FALSE(dom.isEmpty()) << chromium.readAllStandardError().constData();

    // The browser's cells are the page's cells, one for one (the page itself
    // is Windows-1251, the DOM comes back as UTF-8).
    const QStringList pageCells = Cells(ImageHtmlLines(image, "dev.conf").join('\n'));
    QStringList domCells = Cells(dom);
    // The browser must find exactly as many cells as the page's lines hold, neither dropping nor
    // merging any.
    EXPECT_EQ(domCells.size(), pageCells.size());
    EXPECT_TRUE(domCells.contains(QStringLiteral("&lt;b&gt;"))) << "the value is text";
    EXPECT_TRUE(domCells.contains(QStringLiteral("&lt;123")));
    EXPECT_TRUE(domCells.contains(QStringLiteral("Минимальная доза отпуска (Код 22)")));
    EXPECT_TRUE(domCells.contains(QStringLiteral("&lt; не поддерживается &gt;")));
    // Only the hose addresses are bold: six of them, none from a value.
    EXPECT_EQ(dom.count(QStringLiteral("<b>")), 6);
    // The title comes back from Windows-1251 as the same Cyrillic text.
    EXPECT_TRUE(dom.contains(QStringLiteral("<title>dev.conf - Полная конфигурация устройства</title>")));
}
