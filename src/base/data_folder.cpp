/*
 * Chooses the folder for the program's own data: the program folder when writable, else the
 * platform's per-user application data folder.
 */
#include "base/data_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DefaultDataFolder(const QString& programDir)
{
    return DefaultDataFolder(programDir, QFileInfo(programDir).isWritable());
}

QString DefaultDataFolder(const QString& programDir, bool programDirWritable)
{
    if (programDirWritable)
        return programDir;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Called every time this branch runs; a folder that already exists is left as it is.
    QDir().mkpath(own);
    return own;
}
