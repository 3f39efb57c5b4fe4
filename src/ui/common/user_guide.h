#pragma once
// The user guide: HTML pages shipped with the program in the folder "guide"
// beside it (in the build, and through a link in the installed program's
// folder), one sub-folder per language ("guide/ru/index.html").
#include <QString>

// The guide's page in the language of the code ("RU", "EN"), else in
// English, else in Russian; empty when none is there. An empty programDir
// stands for the folder of the running program.
QString UserGuideFile(const QString& programDir, const QString& languageCode);

// Where the guide of that language would be: named when it is missing.
QString ExpectedUserGuideFile(const QString& programDir, const QString& languageCode);
