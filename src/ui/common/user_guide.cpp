#include "ui/common/user_guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString GuidePage(const QString& programDir, const QString& language)
{
    const QString folder = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    return QDir(folder).absoluteFilePath(QStringLiteral("guide/%1/index.html").arg(language));
}
} // namespace

QString ExpectedUserGuideFile(const QString& programDir, const QString& languageCode)
{
    return GuidePage(programDir, languageCode.trimmed().toLower());
}

QString UserGuideFile(const QString& programDir, const QString& languageCode)
{
    // A language of the user's own has no guide; English is the one most
    // readers of another language can read.
    const QString own = languageCode.trimmed().toLower();
    for (const QString& language : {own, QStringLiteral("en"), QStringLiteral("ru")}) {
        if (language.isEmpty() || language.contains(QLatin1Char('/')) || language.contains(QLatin1Char('.')))
            continue;
        const QString page = GuidePage(programDir, language);
        if (QFileInfo(page).isFile())
            return page;
    }
    return {};
}
