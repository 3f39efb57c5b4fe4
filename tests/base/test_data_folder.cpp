// The data folder: the program's own folder where it may be written, the
// user's data folder for an installed program.
#include "base/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DataFolder, ProgramFolderWhenWritableElseTheUsersOwnMadeOnDemand)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Zarod"));
    QCoreApplication::setApplicationName(QStringLiteral("NM-40"));

    EXPECT_EQ(DefaultDataFolder(QStringLiteral("/opt/nm40"), true), QStringLiteral("/opt/nm40"));

#ifdef Q_OS_WIN
    // The user's roaming application data.
    const QString own = QDir(QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"))).filePath(QStringLiteral("Zarod/NM-40"));
#else
    const QString own = QDir(home.path()).filePath(QStringLiteral("Zarod/NM-40"));
#endif
    EXPECT_EQ(DefaultDataFolder(QStringLiteral("/usr/lib/nm40"), false), own);
    EXPECT_TRUE(QDir(own).exists());

    // A folder of its own that can be written keeps everything beside the program.
    QTemporaryDir carried;
    EXPECT_EQ(DefaultDataFolder(carried.path()), carried.path());
}
