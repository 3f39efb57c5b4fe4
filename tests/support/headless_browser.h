#pragma once
// A page as a real browser builds it: headless Chromium's document after
// loading a file, scripts and all. Tests that need it skip when the browser
// is not installed.
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

inline const QString HeadlessBrowser = QStringLiteral("/usr/bin/chromium");

inline bool HaveHeadlessBrowser()
{
    return QFileInfo::exists(HeadlessBrowser);
}

// The document the browser made of the page (serialised as HTML, UTF-8);
// profileDir is a folder of the test's own for the browser's profile.
// Empty, with a failed expectation, when the browser gave nothing.
inline QString BrowserDom(const QString& page, const QString& profileDir)
{
    QProcess chromium;
    chromium.setProgram(HeadlessBrowser);
    chromium.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profileDir, "--dump-dom",
                           QUrl::fromLocalFile(page).toString()});
    chromium.start();
    if (!chromium.waitForFinished(120000)) {
        chromium.kill();
        chromium.waitForFinished();
        ADD_FAILURE() << "the browser did not finish";
        return {};
    }
    const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
    EXPECT_FALSE(dom.isEmpty()) << chromium.readAllStandardError().constData();
    return dom;
}
