#pragma once
// A device image as an HTML page for the browser: the configuration, the
// controller's, the sides' and the hoses' parameters, four tables in one
// Windows-1251 page.
#include "image/image_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text as HTML character data: "&", "<", ">" and the double quote
// escaped.
QString HtmlEscape(const QString& text);
// Windows-1251 bytes of a page; a character the code page lacks becomes a
// numeric character reference, so nothing turns into "?".
QByteArray HtmlBytes1251(const QString& text);

// The lines of the page of an image read from imageFileName (shown in the
// title without its folder). Every text from the file, the controller or
// the language is escaped.
QStringList ImageHtmlLines(const DeviceImage& image, const QString& imageFileName);

// Writes the page, lines joined by CR LF, replacing the previous one only
// when the new one is complete. False (with the reason) when it fails.
bool BuildImageHtml(const DeviceImage& image, const QString& pagePath, const QString& imageFileName,
                    QString* error = nullptr);
