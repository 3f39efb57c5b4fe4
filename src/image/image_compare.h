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
    enum class Outcome { Identical, Different, Unreadable };
    Outcome Result = Outcome::Unreadable;
    // What differs, when the files differ.
    QStringList Differences;

    // "Образы идентичны", "Образы различны" and the differences, or
    // "Ошибка при открытии файла образа".
    QString Message() const;
};

// Reads both files whole and compares them.
ImageComparison CompareImageFiles(const QString& first, const QString& second);
