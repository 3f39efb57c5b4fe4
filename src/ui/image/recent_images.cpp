#include "ui/image/recent_images.h"

#include "base/message_format.h"
#include "base/own_messages.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/settings_writes.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QSettings>

namespace {
const QString FilesKey = QStringLiteral("RecentImages");

// The message of a recent image no longer there.
constexpr int MsgRecentImageGone = 771;

// One spelling of a path, so the same file is listed once.
QString SamePath(const QString& file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}
} // namespace

RecentImages::RecentImages(const QString& organisation, const QString& application, QWidget& parentMenu)
    : QObject(&parentMenu)
    , m_organisation(organisation)
    , m_application(application)
    , m_menu(new QMenu(QStringLiteral("П&оследние образы"), &parentMenu))
{
    m_menu->setObjectName(QStringLiteral("miRecent"));
    m_menu->setToolTipsVisible(true);
    Rebuild(Files());
}

QStringList RecentImages::Files() const
{
    WaitForStoredSettings();
    QStringList files = QSettings(m_organisation, m_application).value(FilesKey).toStringList();
    files.removeAll(QString());
    return files.mid(0, Capacity);
}

void RecentImages::Store(const QStringList& files)
{
    StoreSettingSoon(m_organisation, m_application, FilesKey, files);
    Rebuild(files);
}

void RecentImages::Add(const QString& file)
{
    if (file.isEmpty())
        return;
    const QString path = SamePath(file);
    QStringList files = Files();
    files.removeAll(path);
    files.prepend(path);
    Store(files.mid(0, Capacity));
}

void RecentImages::Choose(const QString& file)
{
    if (QFileInfo(file).isFile()) {
        Add(file);
        emit Chosen(file);
        return;
    }
    QStringList files = Files();
    files.removeAll(file);
    Store(files);
    ShowWarning(FormatMessage(OwnMessage(MsgRecentImageGone), QDir::toNativeSeparators(file)));
}

void RecentImages::Rebuild(const QStringList& files)
{
    m_menu->clear();
    const QFontMetrics metrics(m_menu->font());
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files.at(i);
        // "&1 name (folder)": the number is the key; an "&" of the path is
        // shown as it is; a long folder loses its middle.
        const QFileInfo info(file);
        const QString folder = metrics.elidedText(QDir::toNativeSeparators(info.absolutePath()), Qt::ElideMiddle,
                                                  metrics.averageCharWidth() * 40);
        QString text = QStringLiteral("%1 (%2)").arg(info.fileName(), folder);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = m_menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(text));
        entry->setObjectName(QStringLiteral("miRecent%1").arg(i + 1));
        entry->setToolTip(QDir::toNativeSeparators(file));
        entry->setData(file);
        connect(entry, &QAction::triggered, this, [this, file] { Choose(file); });
    }
    // The menu itself, not only its item in the file menu: an empty menu's
    // item offers nothing, and a menu enabled again makes its item usable
    // again.
    m_menu->setEnabled(!files.isEmpty());
}
