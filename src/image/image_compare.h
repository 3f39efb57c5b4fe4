#pragma once
// Comparing two device image files: byte for byte, as stored, and where they
// differ, what differs (configuration fields and parameter values), so an
// engineer sees at a glance whether only counters moved.
#include "image/image_file.h"

#include <QString>
#include <QStringList>

// One line per field or value that differs between two images, in file
// order; values of read-only parameters (counters) are marked. Ends with a
// note when only counters differ. Empty when nothing an engineer can see
// differs.
QStringList ImageDifferences(const DeviceImage& first, const DeviceImage& second);

struct ImageComparison
{
    // Unreadable: a file that cannot be read or is not an image.
    enum class Outcome { Identical, Different, Unreadable };
    Outcome Result = Outcome::Unreadable;
    // What differs, when the files differ.
    QStringList Differences;
    // Why a file is not an image ("Файл a.conf не является образом: ..."),
    // one line a file; for a file that could not be read at all, the file
    // and the system's reason.
    QStringList Problems;

    // The first line of the outcome: "Образы идентичны", "Образы различны",
    // "Ошибка при открытии файла образа".
    QString Heading() const;
    // The heading and the differences or problems, a line each (CR LF).
    QString Message() const;
};

// Reads both files whole and compares them: byte for byte, and where they
// differ, what differs. Both must be images.
ImageComparison CompareImageFiles(const QString& first, const QString& second);
