#pragma once
// Where the program keeps what the engineer makes: templates, images, the
// page of an image, and language files of the user's own.
#include <QString>

// The program's own folder when it may be written there (a copy of the
// program kept in a folder of its own, as it is usually carried), else the
// user's data folder (an installed program, whose folder belongs to the
// system); the user's folder is made when missing. --data-dir overrides both.
QString DefaultDataFolder(const QString& programDir);
QString DefaultDataFolder(const QString& programDir, bool programDirWritable);
